#include "kx/KxMessageChannel.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kx {

namespace {

bool ParseIpv4(const std::string& text, std::uint32_t& hostOrder)
{
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1)
        return false;
    hostOrder = ntohl(a.s_addr);
    return true;
}

void CloseFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

MessageChannel::MessageChannel(Delivery delivery) : delivery(std::move(delivery))
{
}

MessageChannel::~MessageChannel()
{
    Close(nullptr);
}

KxResult MessageChannel::Open(const RegisterAccess& registers, const std::string& localAddress,
    const std::string& cameraAddress, const Settings& wanted)
{
    std::lock_guard control(controlMutex);
    if (open)
        return {KxResult::Failed, "Message channel already open"};
    std::uint32_t channels = 0;
    if (!registers.read || !registers.write || !registers.read(mc::kChannelCount, channels))
        return {KxResult::Failed, "The number of message channels cannot be read"};
    if (channels == 0)
        return {KxResult::NotFound, "The camera has no message channel"};
    if (!ParseIpv4(localAddress, localIpv4) || !ParseIpv4(cameraAddress, cameraIpv4))
        return {KxResult::Failed, "No IPv4 address for the message channel"};
    settings = wanted;

    socketFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(localIpv4);
    socklen_t length = sizeof local;
    // Room for a burst of events while the receiving thread is not scheduled.
    const int buffer = 1 << 20;
    if (socketFd < 0 || wakeFd < 0 || ::bind(socketFd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(socketFd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        const int error = errno;
        CloseFd(socketFd);
        CloseFd(wakeFd);
        return {KxResult::Failed,
            "Cannot open a socket for the message channel on " + localAddress + ": " + std::string(strerror(error))};
    }
    ::setsockopt(socketFd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    port = ntohs(local.sin_port);

    KxResult r = Program(registers);
    if (r.IsFailure()) {
        // Whatever part of the programming the camera took is undone.
        registers.write(mc::kPort, 0);
        CloseFd(socketFd);
        CloseFd(wakeFd);
        port = 0;
        return r;
    }
    seen.reset();
    historyNext = 0;
    forgetHistory = false;
    {
        std::lock_guard lock(queueMutex);
        stopping = false;
        queue.clear();
    }
    open = true;
    receiver = std::thread([this] { ReceiveLoop(); });
    eventThread = std::thread([this] { DeliveryLoop(); });
    return KxResult::OK();
}

KxResult MessageChannel::Program(const RegisterAccess& registers)
{
    // The destination first, the port last: a port opens the channel.
    if (!registers.write(mc::kDestination, localIpv4))
        return {KxResult::AccessDenied, "The camera refused the message channel's destination"};
    // Time-out and retry count are the camera's to refuse; its defaults serve then.
    registers.write(mc::kTimeout, settings.timeoutMs);
    registers.write(mc::kRetryCount, settings.retryCount);
    if (!registers.write(mc::kPort, port))
        return {KxResult::AccessDenied, "The camera refused the message channel's port"};
    std::uint32_t destination = 0, programmed = 0;
    if (!registers.read(mc::kDestination, destination) || !registers.read(mc::kPort, programmed))
        return {KxResult::Failed, "The message channel's registers cannot be read back"};
    if (destination != localIpv4 || (programmed & 0xFFFF) != port)
        return {KxResult::AccessDenied, "The camera did not keep the message channel's programming"};
    std::uint32_t source = 0;
    cameraPort = registers.read(mc::kSourcePort, source) ? std::uint16_t(source & 0xFFFF) : 0;
    return KxResult::OK();
}

KxResult MessageChannel::Reprogram(const RegisterAccess& registers)
{
    std::lock_guard control(controlMutex);
    if (!open)
        return {KxResult::Failed, "Message channel not open"};
    forgetHistory = true;
    return Program(registers);
}

std::optional<bool> MessageChannel::StillProgrammed(const RegisterAccess& registers) const
{
    std::uint32_t programmed = 0;
    if (!registers.read || !registers.read(mc::kPort, programmed))
        return std::nullopt;
    return open && (programmed & 0xFFFF) == port;
}

void MessageChannel::Close(const RegisterAccess* registers)
{
    std::lock_guard control(controlMutex);
    if (!open)
        return;
    if (registers && registers->write)
        registers->write(mc::kPort, 0);
    {
        std::lock_guard lock(queueMutex);
        stopping = true;
        queue.clear();
    }
    queued.notify_all();
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
    if (receiver.joinable())
        receiver.join();
    if (eventThread.joinable())
        eventThread.join();
    CloseFd(socketFd);
    CloseFd(wakeFd);
    open = false;
    port = 0;
}

void MessageChannel::ReceiveLoop()
{
    // One byte more than the largest control datagram, so that a longer one shows as such.
    std::uint8_t buffer[gvcp::kMaxPacketSize + 1];
    pollfd fds[2] = {{socketFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        // Everything that arrived, a burst at a time.
        for (int i = 0; i < 64; ++i) {
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            // MSG_TRUNC: the datagram's real length, even when it did not fit.
            const ssize_t received = ::recvfrom(socketFd, buffer, sizeof buffer, MSG_TRUNC | MSG_DONTWAIT,
                reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (received < 0)
                break;
            if (std::size_t(received) > gvcp::kMaxPacketSize)
                ++counters.malformed;
            else
                Handle(buffer, std::size_t(received), from);
        }
    }
}

void MessageChannel::Handle(const std::uint8_t* data, std::size_t size, const sockaddr_in& from)
{
    const std::uint16_t expectedPort = cameraPort;
    if (from.sin_family != AF_INET || ntohl(from.sin_addr.s_addr) != cameraIpv4 ||
        (expectedPort != 0 && ntohs(from.sin_port) != expectedPort)) {
        ++counters.foreign;
        return;
    }
    gvcp::EventPacket packet = gvcp::DecodeEventPacket(data, size);
    if (packet.fault != gvcp::PacketFault::None) {
        ++counters.malformed;
        return;
    }
    if (forgetHistory.exchange(false)) {
        seen.reset();
        historyNext = 0;
    }
    const auto acknowledge = [&] {
        if (!packet.acknowledge)
            return;
        const auto ack = gvcp::EncodeEventAck(packet.command, packet.requestId);
        ::sendto(socketFd, ack.data(), ack.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&from), sizeof from);
    };
    if (SeenBefore(packet.requestId)) {
        // Our acknowledgement was lost: the camera sent it again. Acknowledge again, deliver once.
        ++counters.retries;
        acknowledge();
        return;
    }
    bool wasEmpty = false;
    {
        std::lock_guard lock(queueMutex);
        if (queue.size() + packet.events.size() > settings.queueLimit) {
            // No acknowledgement: the camera sends the packet again once the event thread caught up.
            counters.deferred += packet.events.size();
            return;
        }
        wasEmpty = queue.empty();
        for (gvcp::Event& event : packet.events)
            queue.push_back(std::move(event));
    }
    counters.events += packet.events.size();
    Remember(packet.requestId);
    acknowledge();
    // The event thread waits only on an empty queue.
    if (wasEmpty)
        queued.notify_one();
}

bool MessageChannel::SeenBefore(std::uint16_t requestId) const
{
    return seen.test(requestId);
}

void MessageChannel::Remember(std::uint16_t requestId)
{
    if (historyNext >= kHistory)
        seen.reset(history[historyNext % kHistory]);
    history[historyNext % kHistory] = requestId;
    seen.set(requestId);
    ++historyNext;
}

void MessageChannel::DeliveryLoop()
{
    for (;;) {
        gvcp::Event event;
        {
            std::unique_lock lock(queueMutex);
            queued.wait(lock, [&] { return stopping || !queue.empty(); });
            if (stopping)
                return;
            event = std::move(queue.front());
            queue.pop_front();
        }
        if (!delivery || !delivery(event))
            ++counters.unknown;
    }
}

} // namespace kx
