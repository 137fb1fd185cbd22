#include "kx/KxLinkProbe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace kx::gvcp {

namespace {

void Put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}

std::uint16_t Get16(const std::uint8_t* p)
{
    return std::uint16_t((p[0] << 8) | p[1]);
}

} // namespace

std::array<std::uint8_t, 12> EncodeReadRegister(std::uint16_t requestId, std::uint32_t address)
{
    std::array<std::uint8_t, 12> packet{};
    packet[0] = 0x42; // command key
    packet[1] = 0x01; // acknowledge
    Put16(&packet[2], kReadRegisterCommand);
    Put16(&packet[4], 4);
    Put16(&packet[6], requestId);
    Put16(&packet[8], std::uint16_t(address >> 16));
    Put16(&packet[10], std::uint16_t(address));
    return packet;
}

bool IsReadRegisterAck(const std::uint8_t* data, std::size_t size, std::uint16_t requestId)
{
    // Status, answer, length, request id.
    return data && size >= 8 && Get16(data + 2) == kReadRegisterAck && Get16(data + 6) == requestId;
}

std::optional<std::uint32_t> DecodeReadRegisterAck(const std::uint8_t* data, std::size_t size, std::uint16_t requestId)
{
    // The header, then the 32-bit value.
    if (!IsReadRegisterAck(data, size, requestId) || size < 12 || Get16(data) != 0 || Get16(data + 4) < 4)
        return std::nullopt;
    return (std::uint32_t(Get16(data + 8)) << 16) | Get16(data + 10);
}

} // namespace kx::gvcp

namespace kx {

namespace {

// Request ids of probes; any non-zero value, different from one probe to the next.
std::atomic<std::uint16_t> nextRequestId{1};

bool ToSocketAddress(const std::string& text, std::uint16_t port, sockaddr_in& out)
{
    out = {};
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    return inet_pton(AF_INET, text.c_str(), &out.sin_addr) == 1;
}

} // namespace

ProbeResult ProbeCamera(const std::string& local, const std::string& remote, const ProbeSettings& settings,
    const std::function<bool()>& cancelled)
{
    sockaddr_in localAddress{}, remoteAddress{};
    if (!ToSocketAddress(local, 0, localAddress) || !ToSocketAddress(remote, gvcp::kControlPort, remoteAddress))
        return ProbeResult::Silent;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return ProbeResult::Silent;
    ProbeResult result = ProbeResult::Silent;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&localAddress), sizeof localAddress) == 0) {
        using Clock = std::chrono::steady_clock;
        for (int attempt = 0; attempt < settings.attempts && result == ProbeResult::Silent; ++attempt) {
            std::uint16_t id = nextRequestId++;
            if (id == 0)
                id = nextRequestId++;
            const auto packet = gvcp::EncodeReadRegister(id, settings.address);
            if (::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&remoteAddress),
                    sizeof remoteAddress) < 0)
                break;
            const auto end = Clock::now() + settings.attemptTimeout;
            while (result == ProbeResult::Silent) {
                if (cancelled && cancelled()) {
                    result = ProbeResult::Cancelled;
                    break;
                }
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
                if (left.count() <= 0)
                    break;
                // Short slices, so that a cancellation takes effect at once.
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, int(std::min<std::int64_t>(left.count(), 20))) <= 0)
                    continue;
                std::uint8_t buffer[64];
                const ssize_t received = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (received > 0 && gvcp::IsReadRegisterAck(buffer, std::size_t(received), id))
                    result = ProbeResult::Answered;
            }
        }
    }
    ::close(fd);
    return result;
}

} // namespace kx
