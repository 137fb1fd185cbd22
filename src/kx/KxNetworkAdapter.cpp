#include "kx/KxNetworkAdapter.h"

#include "kx/KxSystem.h"

#include <linux/if_ether.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

KxNetworkAdapter::KxNetworkAdapter(KxString name, KxString address, KxString netmask)
    : name(std::move(name)), address(std::move(address)), netmask(std::move(netmask))
{
}

bool KxNetworkAdapter::IsVarnelDriverInstalled() const
{
    // The fast receive path is Aravis's packet socket, which the kernel grants to root or to a
    // process with CAP_NET_RAW: try to open one.
    const int fd = ::socket(AF_PACKET, SOCK_RAW, htons(ETH_P_IP));
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

KxString KxNetworkAdapter::GetVarnelDriverVersion() const
{
    if (!IsVarnelDriverInstalled())
        return {};
    return KxString("packet socket, " + KxSystem::GetVersion().GetUnicode());
}
