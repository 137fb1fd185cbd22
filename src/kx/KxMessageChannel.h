#pragma once
// The GigE Vision message channel of one camera: a UDP socket of ours that the camera sends its
// events to, programmed through the camera's bootstrap registers.
//
// Threads:
// - the receiving thread reads the socket, drops what does not come from the camera or does not
//   decode, acknowledges at once what the camera asks to be acknowledged, drops retransmissions
//   by their request id and queues the events. It never takes the device lock and never waits for
//   a notification, so a slow receiver of notifications cannot hold up the camera's events;
// - the event thread takes the events from the queue one by one and hands each to the delivery
//   function (the device stores it and notifies the features it carries).
// Open, Reprogram and Close use the camera's registers (the caller's access takes the device lock
// for each call); they run on the caller's thread, one at a time.
#include "kx/KxEventPacket.h"
#include "kx/KxResult.h"

#include <netinet/in.h>

#include <atomic>
#include <bitset>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace kx {

// Bootstrap registers of the message channel.
namespace mc {
constexpr std::uint32_t kChannelCount = 0x0900; // number of message channels (0 or 1)
constexpr std::uint32_t kPort = 0x0B00;         // host port in the low 16 bits; 0 closes the channel
constexpr std::uint32_t kDestination = 0x0B10;  // host IPv4 address
constexpr std::uint32_t kTimeout = 0x0B14;      // ms the camera waits for an acknowledgement
constexpr std::uint32_t kRetryCount = 0x0B18;   // times it sends again without one
constexpr std::uint32_t kSourcePort = 0x0B1C;   // the camera's own port (0 when it does not say)
} // namespace mc

// The camera's registers as the channel reaches them. Each call takes the device lock itself.
struct RegisterAccess {
    std::function<bool(std::uint32_t address, std::uint32_t& value)> read;
    std::function<bool(std::uint32_t address, std::uint32_t value)> write;
};

// What the channel saw, for the communication statistics. Retransmissions are not events.
struct MessageChannelCounters {
    std::atomic<std::uint64_t> events{0};    // events taken for delivery
    std::atomic<std::uint64_t> retries{0};   // retransmissions dropped by request id
    std::atomic<std::uint64_t> malformed{0}; // truncated, oversized or malformed packets, other commands
    std::atomic<std::uint64_t> foreign{0};   // packets from another address or port than the camera's
    std::atomic<std::uint64_t> unknown{0};   // events of an id that carries no feature
    std::atomic<std::uint64_t> deferred{0};  // events left unacknowledged for the camera to send again
};

class MessageChannel {
public:
    // Called on the event thread with each event, in the order they arrived; returns whether any
    // feature took the event (false counts it as unknown).
    using Delivery = std::function<bool(const gvcp::Event&)>;

    struct Settings {
        std::uint32_t timeoutMs = 200; // written to the camera
        std::uint32_t retryCount = 3;  // written to the camera
        std::size_t queueLimit = 4096; // events waiting for the event thread; beyond: not acknowledged
    };

    explicit MessageChannel(Delivery delivery);
    ~MessageChannel();
    MessageChannel(const MessageChannel&) = delete;
    MessageChannel& operator=(const MessageChannel&) = delete;

    // Opens a socket on `localAddress` (the address of this computer that reaches the camera),
    // programs the camera at `cameraAddress` to send its events there and starts both threads.
    // NotFound when the camera has no message channel; another failure when it does not take the
    // programming. On failure nothing stays open.
    KxResult Open(const RegisterAccess& registers, const std::string& localAddress, const std::string& cameraAddress,
        const Settings& settings);
    // Programs the camera again for the open socket, for a camera that forgot its channel.
    KxResult Reprogram(const RegisterAccess& registers);
    // Whether the camera's port register still names this channel: nullopt when it did not answer.
    // A cheap read that also tells the camera still answers.
    std::optional<bool> StillProgrammed(const RegisterAccess& registers) const;
    // Stops both threads and closes the socket; events not yet delivered are dropped. With
    // `registers`, first tells the camera to stop sending. Safe to call when not open.
    void Close(const RegisterAccess* registers);

    bool IsOpen() const { return open.load(); }
    std::uint16_t Port() const { return port.load(); }
    const MessageChannelCounters& Counters() const { return counters; }

private:
    KxResult Program(const RegisterAccess& registers);
    void ReceiveLoop();
    void DeliveryLoop();
    void Handle(const std::uint8_t* data, std::size_t size, const sockaddr_in& from);
    bool SeenBefore(std::uint16_t requestId) const;
    void Remember(std::uint16_t requestId);

    Delivery delivery;
    MessageChannelCounters counters;

    // Guards the life of the socket and the threads: Open, Reprogram and Close one at a time.
    std::mutex controlMutex;
    int socketFd = -1;
    int wakeFd = -1; // wakes the receiving thread to stop
    std::thread receiver;
    std::thread eventThread;
    std::atomic<bool> open{false};
    std::atomic<std::uint16_t> port{0};
    std::uint32_t localIpv4 = 0;              // host order
    std::uint32_t cameraIpv4 = 0;             // host order
    std::atomic<std::uint16_t> cameraPort{0}; // the camera's source port, 0 when it does not say
    Settings settings;

    // Receiving thread only: the latest request ids, to drop retransmissions. A new programming
    // (a camera that restarted counts from 1 again) asks for them to be forgotten.
    static constexpr std::size_t kHistory = 256;
    std::bitset<65536> seen;
    std::uint16_t history[kHistory] = {};
    std::size_t historyNext = 0;
    std::atomic<bool> forgetHistory{false};

    // Guards `queue` and `stopping`; `queued` wakes the event thread.
    std::mutex queueMutex;
    std::condition_variable queued;
    std::deque<gvcp::Event> queue;
    bool stopping = false;
};

} // namespace kx
