#include "camsim/EventSender.h"

#include "camsim/CameraDescription.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace camsim {

namespace {

constexpr uint8_t kKey = 0x42;
constexpr uint8_t kAcknowledge = 0x01;
constexpr uint16_t kEventDataCommand = 0x00C2;
constexpr uint16_t kEventDataAck = 0x00C3;
constexpr uint16_t kNoStreamChannel = 0xFFFF;
// The time-out when a client leaves the register at 0.
constexpr uint32_t kDefaultTimeoutMs = 100;
// Events queued beyond this are lost, as in a camera whose event queue overflows.
constexpr size_t kMaxPending = 1 << 16;

void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v)
{
    out[at] = uint8_t(v >> 8);
    out[at + 1] = uint8_t(v);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    Put16(out, at, uint16_t(v >> 16));
    Put16(out, at + 2, uint16_t(v));
}

} // namespace

EventSender::EventSender() = default;

EventSender::~EventSender()
{
    Stop();
}

bool EventSender::Start(const std::string& address, Registers registers, int window)
{
    if (thread_.joinable())
        return true;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1)
        local.sin_addr.s_addr = htonl(INADDR_ANY); // an interface name: any of this computer's addresses
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    socklen_t length = sizeof local;
    if (socket_ < 0 || wake_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        if (socket_ >= 0)
            ::close(socket_);
        if (wake_ >= 0)
            ::close(wake_);
        socket_ = wake_ = -1;
        return false;
    }
    registers_ = std::move(registers);
    window_ = std::max(window, 1);
    registers_.write(reg::MessageChannelSourcePort, ntohs(local.sin_port));
    start_ = std::chrono::steady_clock::now();
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void EventSender::Stop()
{
    if (!thread_.joinable())
        return;
    stop_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
    thread_.join();
    ::close(socket_);
    ::close(wake_);
    socket_ = wake_ = -1;
    std::lock_guard lock(mutex_);
    counts_.lost += pending_.size() + inFlight_.size();
    pending_.clear();
    inFlight_.clear();
    registers_ = {};
}

int64_t EventSender::Raise(uint16_t id, uint32_t data, int input, int64_t count)
{
    if (count <= 0)
        return 0;
    std::unique_lock lock(mutex_);
    const bool open = registers_.read && (registers_.read(reg::MessageChannelPort) & 0xFFFF) != 0 &&
        registers_.read(reg::MessageChannelDestination) != 0;
    const int64_t queued = open ? std::min<int64_t>(count, int64_t(kMaxPending - pending_.size())) : 0;
    for (int64_t i = 0; i < queued; ++i)
        pending_.push_back({id, data, std::clamp(input, 0, 1)});
    counts_.lost += uint64_t(count - queued);
    lock.unlock();
    if (queued > 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
    }
    return queued;
}

void EventSender::LoseAcknowledgements(int count)
{
    std::lock_guard lock(mutex_);
    loseAcks_ += std::max(count, 0);
}

EventSender::Counts EventSender::GetCounts() const
{
    std::lock_guard lock(mutex_);
    Counts c = counts_;
    c.waiting = pending_.size() + inFlight_.size();
    return c;
}

std::vector<uint8_t> EventSender::Packet(const Pending& event, uint16_t requestId) const
{
    // Command header, then the event: reserved, id, stream channel, block id, time stamp, data.
    std::vector<uint8_t> p(8 + 16 + 4, 0);
    p[0] = kKey;
    p[1] = kAcknowledge;
    Put16(p, 2, kEventDataCommand);
    Put16(p, 4, uint16_t(p.size() - 8));
    Put16(p, 6, requestId);
    Put16(p, 10, event.id);
    Put16(p, 12, kNoStreamChannel);
    const auto ns = uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count());
    Put32(p, 16, uint32_t(ns >> 32));
    Put32(p, 20, uint32_t(ns));
    Put32(p, 24, event.data);
    return p;
}

void EventSender::Run()
{
    using Clock = std::chrono::steady_clock;
    while (!stop_) {
        const uint32_t port = registers_.read(reg::MessageChannelPort) & 0xFFFF;
        const uint32_t host = registers_.read(reg::MessageChannelDestination);
        const uint32_t timeoutRegister = registers_.read(reg::MessageChannelTimeout);
        const auto timeout = std::chrono::milliseconds(timeoutRegister != 0 ? timeoutRegister : kDefaultTimeoutMs);
        const uint32_t retries = registers_.read(reg::MessageChannelRetryCount);
        int waitMs = -1;
        {
            std::lock_guard lock(mutex_);
            if (port == 0 || host == 0) {
                // The client closed the channel: what was on its way is lost.
                counts_.lost += pending_.size() + inFlight_.size();
                pending_.clear();
                inFlight_.clear();
            } else {
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_addr.s_addr = htonl(host);
                to.sin_port = htons(uint16_t(port));
                auto send = [&](const std::vector<uint8_t>& packet) {
                    ::sendto(
                        socket_, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
                };
                const auto now = Clock::now();
                for (auto it = inFlight_.begin(); it != inFlight_.end();) {
                    if (now - it->sentAt < timeout) {
                        ++it;
                    } else if (it->retries < retries) {
                        send(it->packet);
                        ++it->retries;
                        it->sentAt = now;
                        ++counts_.retransmissions;
                        ++it;
                    } else {
                        ++counts_.unacknowledged;
                        it = inFlight_.erase(it);
                    }
                }
                while (int(inFlight_.size()) < window_ && !pending_.empty()) {
                    const Pending event = pending_.front();
                    pending_.pop_front();
                    InFlight f{nextRequestId_, Packet(event, nextRequestId_), now, 0};
                    // Request ids count from 1 and skip 0 when they wrap.
                    if (++nextRequestId_ == 0)
                        nextRequestId_ = 1;
                    send(f.packet);
                    ++counts_.sent;
                    ++counts_.sentPerInput[event.input];
                    inFlight_.push_back(std::move(f));
                }
                for (const InFlight& f : inFlight_) {
                    const auto left = std::chrono::ceil<std::chrono::milliseconds>(f.sentAt + timeout - now).count();
                    const int ms = int(std::clamp<int64_t>(left, 1, INT_MAX));
                    waitMs = waitMs < 0 ? ms : std::min(waitMs, ms);
                }
            }
        }
        pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(fds, 2, waitMs) <= 0)
            continue;
        if (fds[1].revents) {
            uint64_t drained = 0;
            [[maybe_unused]] const ssize_t read = ::read(wake_, &drained, sizeof drained);
        }
        if (fds[0].revents & POLLIN)
            ReceiveAcknowledgements();
    }
}

void EventSender::ReceiveAcknowledgements()
{
    uint8_t buffer[64];
    for (;;) {
        const ssize_t n = ::recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0)
            return;
        if (n < 8 || uint16_t((buffer[2] << 8) | buffer[3]) != kEventDataAck)
            continue;
        const uint16_t requestId = uint16_t((buffer[6] << 8) | buffer[7]);
        std::lock_guard lock(mutex_);
        auto it = std::find_if(
            inFlight_.begin(), inFlight_.end(), [&](const InFlight& f) { return f.requestId == requestId; });
        if (it == inFlight_.end())
            continue; // a late acknowledgement of a retransmission
        if (loseAcks_ > 0) {
            --loseAcks_;
            ++counts_.acknowledgementsLost;
            continue;
        }
        inFlight_.erase(it);
    }
}

} // namespace camsim
