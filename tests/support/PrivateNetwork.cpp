// Linked into every test program that serves or discovers cameras. Before main, the process moves
// into a network namespace of its own that holds nothing but a loopback interface, so that:
// - discovery broadcasts reach only the test's own simulated cameras, never a real network;
// - test programs running side by side each have their own 127.0.0.1:3956.
// Without the privilege to do so (not root), the process stays where it is and the tests rely on
// CTest's resource lock to keep camera tests apart.
#include <cstdio>
#include <cstring>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool BringLoopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (ok) {
        request.ifr_flags |= IFF_UP | IFF_RUNNING;
        ok = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    ::close(fd);
    return ok;
}

bool EnterPrivateNetwork()
{
    if (::unshare(CLONE_NEWNET) != 0)
        return false;
    if (!BringLoopbackUp()) {
        std::fprintf(stderr, "test network: loopback could not be brought up in the private namespace\n");
        return false;
    }
    return true;
}

// Runs before main, while the process has a single thread: a namespace change only applies to the
// calling thread and the threads it starts afterwards.
const bool privateNetwork = EnterPrivateNetwork();

} // namespace
