#pragma once

// The camera's side of the GigE Vision message channel: sends each event as an EVENTDATA command
// to the host and port a client programmed in the bootstrap registers, asks for an
// acknowledgement, sends again after the programmed time-out as often as the programmed retry
// count allows, and counts what it did. Events raised while no client has opened the channel are
// lost, as on a real camera.
//
// One thread of its own sends, waits for acknowledgements and sends again; Raise only queues.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace camsim {

class EventSender {
public:
    // The camera's registers (the fake camera's memory), read and written by the sending thread.
    struct Registers {
        std::function<uint32_t(uint32_t address)> read;
        std::function<void(uint32_t address, uint32_t value)> write;
    };

    struct Counts {
        uint64_t sent = 0; // events sent (a retransmission is not another event)
        uint64_t sentPerInput[2] = {0, 0};
        uint64_t retransmissions = 0;      // sent again for want of an acknowledgement
        uint64_t unacknowledged = 0;       // given up after the last retry
        uint64_t acknowledgementsLost = 0; // acknowledgements ignored on request
        uint64_t lost = 0;                 // raised while the channel was closed, or closed while waiting
        uint64_t waiting = 0;              // raised or sent, not yet acknowledged
    };

    EventSender();
    ~EventSender();
    EventSender(const EventSender&) = delete;
    EventSender& operator=(const EventSender&) = delete;

    // Opens the camera's sending socket on `address` (a port of its own, written to the source-port
    // register) and starts the thread. `window`: events sent before waiting for acknowledgements.
    bool Start(const std::string& address, Registers registers, int window);
    void Stop();

    // Queues `count` events of `id`, each with four bytes of data (big-endian), for trigger input
    // `input` (0 or 1). Returns how many were queued: none when no client has opened the channel,
    // fewer when the queue is full; the others are lost.
    int64_t Raise(uint16_t id, uint32_t data, int input, int64_t count = 1);
    // Ignores the next `count` acknowledgements, as if they were lost on the way.
    void LoseAcknowledgements(int count);
    Counts GetCounts() const;

private:
    struct Pending {
        uint16_t id;
        uint32_t data;
        int input;
    };
    struct InFlight {
        uint16_t requestId;
        std::vector<uint8_t> packet;
        std::chrono::steady_clock::time_point sentAt;
        uint32_t retries;
    };

    void Run();
    void ReceiveAcknowledgements();
    std::vector<uint8_t> Packet(const Pending& event, uint16_t requestId) const;

    Registers registers_;
    int window_ = 1;
    int socket_ = -1;
    int wake_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::chrono::steady_clock::time_point start_;

    // Guards registers_ against Stop, pending_, inFlight_, counts_ and loseAcks_.
    mutable std::mutex mutex_;
    std::deque<Pending> pending_;
    std::vector<InFlight> inFlight_;
    Counts counts_;
    int loseAcks_ = 0;
    uint16_t nextRequestId_ = 1; // sending thread only
};

} // namespace camsim
