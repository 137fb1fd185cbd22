// The message channel against a camera made of a register map and a UDP socket on 127.0.0.1:
// programming, acknowledgements, retransmissions, and what it drops.
#include "kx/KxMessageChannel.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
namespace mc = kx::mc;
namespace gvcp = kx::gvcp;

constexpr std::uint32_t kLoopback = 0x7F000001;

// A UDP socket on an address of the loopback network.
class Socket {
public:
    explicit Socket(const char* address = "127.0.0.1")
    {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, address, &a.sin_addr);
        socklen_t length = sizeof a;
        bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0;
        port = ntohs(a.sin_port);
    }
    ~Socket() { ::close(fd); }
    void SendTo(std::uint16_t to, const Bytes& datagram) const
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(kLoopback);
        a.sin_port = htons(to);
        ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // The next datagram within the time given.
    std::optional<Bytes> Receive(std::chrono::milliseconds timeout = 5000ms) const
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(timeout.count())) != 1)
            return std::nullopt;
        Bytes b(2048);
        const ssize_t n = ::recv(fd, b.data(), b.size(), 0);
        if (n < 0)
            return std::nullopt;
        b.resize(std::size_t(n));
        return b;
    }

    int fd = -1;
    bool bound = false;
    std::uint16_t port = 0;
};

// An EVENTDATA command with four bytes of data, or an EVENT command of bare events.
Bytes EventData(std::uint16_t requestId, std::uint16_t eventId, std::uint32_t data, bool acknowledge = true)
{
    Bytes b{gvcp::kKey, std::uint8_t(acknowledge ? 1 : 0), 0x00, 0xC2, 0, 20, std::uint8_t(requestId >> 8),
        std::uint8_t(requestId)};
    const Bytes event{0, 0, std::uint8_t(eventId >> 8), std::uint8_t(eventId), 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
        std::uint8_t(data >> 24), std::uint8_t(data >> 16), std::uint8_t(data >> 8), std::uint8_t(data)};
    b.insert(b.end(), event.begin(), event.end());
    return b;
}

Bytes Events(std::uint16_t requestId, std::initializer_list<std::uint16_t> ids, bool acknowledge)
{
    Bytes b{gvcp::kKey, std::uint8_t(acknowledge ? 1 : 0), 0x00, 0xC0, 0, std::uint8_t(16 * ids.size()),
        std::uint8_t(requestId >> 8), std::uint8_t(requestId)};
    for (std::uint16_t id : ids) {
        const Bytes event{0, 0, std::uint8_t(id >> 8), std::uint8_t(id), 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        b.insert(b.end(), event.begin(), event.end());
    }
    return b;
}

Bytes AckFor(std::uint16_t command, std::uint16_t requestId)
{
    const auto a = gvcp::EncodeEventAck(command, requestId);
    return Bytes(a.begin(), a.end());
}

// The camera: bootstrap registers (with a message channel) and the socket it sends from.
class MessageChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(camera.bound);
        registers[mc::kChannelCount] = 1;
        registers[mc::kSourcePort] = camera.port;
    }
    void TearDown() override { channel.Close(nullptr); }

    kx::RegisterAccess Access()
    {
        kx::RegisterAccess access;
        access.read = [this](std::uint32_t address, std::uint32_t& value) {
            std::lock_guard lock(mutex);
            value = registers[address];
            return true;
        };
        access.write = [this](std::uint32_t address, std::uint32_t value) {
            std::lock_guard lock(mutex);
            if (refused.count(address))
                return false;
            if (!forgotten.count(address))
                registers[address] = value;
            return true;
        };
        return access;
    }
    std::uint32_t Register(std::uint32_t address)
    {
        std::lock_guard lock(mutex);
        return registers[address];
    }
    KxResult Open(std::size_t queueLimit = 4096)
    {
        kx::MessageChannel::Settings settings;
        settings.timeoutMs = 150;
        settings.retryCount = 2;
        settings.queueLimit = queueLimit;
        return channel.Open(Access(), "127.0.0.1", "127.0.0.1", settings);
    }
    // Waits until `done` holds (it takes the test's lock itself), looking again every 10 ms.
    bool WaitUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::unique_lock lock(mutex);
            changed.wait_for(lock, 10ms);
        }
        return true;
    }
    std::vector<std::uint16_t> Delivered()
    {
        std::lock_guard lock(mutex);
        return delivered;
    }
    // Delivery: events of ids from 0x9000 up carry features; a closed gate holds the event thread.
    bool Deliver(const gvcp::Event& event)
    {
        std::unique_lock lock(mutex);
        delivered.push_back(event.id);
        changed.notify_all();
        changed.wait(lock, [&] { return gateOpen; });
        return event.id >= 0x9000;
    }

    Socket camera;
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::uint32_t, std::uint32_t> registers;
    std::set<std::uint32_t> refused;   // writes the camera refuses
    std::set<std::uint32_t> forgotten; // writes the camera takes without keeping them
    std::vector<std::uint16_t> delivered;
    bool gateOpen = true;
    kx::MessageChannel channel{[this](const gvcp::Event& e) { return Deliver(e); }};
};

TEST_F(MessageChannelTest, ProgramsTheCameraAcknowledgesAndDeliversInOrder)
{
    ASSERT_TRUE(Open().IsOK());
    ASSERT_TRUE(channel.IsOpen());
    EXPECT_EQ(Register(mc::kDestination), kLoopback);
    EXPECT_EQ(Register(mc::kPort), channel.Port());
    EXPECT_EQ(Register(mc::kTimeout), 150u);
    EXPECT_EQ(Register(mc::kRetryCount), 2u);
    EXPECT_EQ(channel.StillProgrammed(Access()), true);

    camera.SendTo(channel.Port(), EventData(1, 0x9010, 0x80));
    EXPECT_EQ(camera.Receive(), AckFor(gvcp::kEventDataCommand, 1));
    // Several events in one command, no acknowledgement asked; then one that asks: the next
    // datagram the camera gets is that one's acknowledgement.
    camera.SendTo(channel.Port(), Events(2, {0x9011, 0x9012, 0x9013}, false));
    camera.SendTo(channel.Port(), Events(3, {0x9014}, true));
    EXPECT_EQ(camera.Receive(), AckFor(gvcp::kEventCommand, 3));
    ASSERT_TRUE(WaitUntil([&] { return Delivered().size() == 5; }));
    EXPECT_EQ(Delivered(), (std::vector<std::uint16_t>{0x9010, 0x9011, 0x9012, 0x9013, 0x9014}));
    EXPECT_EQ(channel.Counters().events, 5u);

    // Closed: the camera is told to stop sending.
    const kx::RegisterAccess access = Access();
    channel.Close(&access);
    EXPECT_FALSE(channel.IsOpen());
    EXPECT_EQ(Register(mc::kPort), 0u);
    EXPECT_EQ(channel.Port(), 0);
}

TEST_F(MessageChannelTest, RetransmissionsAreAcknowledgedAgainAndDeliveredOnce)
{
    ASSERT_TRUE(Open().IsOK());
    for (int copy = 0; copy < 3; ++copy) {
        camera.SendTo(channel.Port(), EventData(7, 0x9010, 0x80));
        EXPECT_EQ(camera.Receive(), AckFor(gvcp::kEventDataCommand, 7)) << "copy " << copy;
    }
    camera.SendTo(channel.Port(), EventData(8, 0x9010, 0x80));
    EXPECT_EQ(camera.Receive(), AckFor(gvcp::kEventDataCommand, 8));
    ASSERT_TRUE(WaitUntil([&] { return Delivered().size() == 2; }));
    EXPECT_EQ(channel.Counters().retries, 2u);
    EXPECT_EQ(channel.Counters().events, 2u);
}

// A camera that lost its channel and was programmed again counts its requests from 1 again: ids
// seen before the new programming are new events.
TEST_F(MessageChannelTest, AReprogrammedChannelForgetsEarlierRequestIds)
{
    ASSERT_TRUE(Open().IsOK());
    camera.SendTo(channel.Port(), EventData(1, 0x9010, 1));
    ASSERT_EQ(camera.Receive(), AckFor(gvcp::kEventDataCommand, 1));
    {
        std::lock_guard lock(mutex);
        registers[mc::kPort] = 0; // the camera restarted
    }
    EXPECT_EQ(channel.StillProgrammed(Access()), false);
    ASSERT_TRUE(channel.Reprogram(Access()).IsOK());
    EXPECT_EQ(channel.StillProgrammed(Access()), true);
    camera.SendTo(channel.Port(), EventData(1, 0x9010, 2));
    ASSERT_EQ(camera.Receive(), AckFor(gvcp::kEventDataCommand, 1));
    ASSERT_TRUE(WaitUntil([&] { return Delivered().size() == 2; }));
    EXPECT_EQ(channel.Counters().retries, 0u);
}

TEST_F(MessageChannelTest, BadPacketsAndStrangersAreDroppedAndCounted)
{
    ASSERT_TRUE(Open().IsOK());
    Bytes truncated = EventData(1, 0x9010, 1);
    truncated.resize(12);
    Bytes oversized = EventData(2, 0x9010, 1);
    oversized.resize(700, 0);
    Bytes malformed = EventData(3, 0x9010, 1);
    malformed[5] = 200; // a length beyond the datagram
    const Bytes readRegister{gvcp::kKey, 1, 0x00, 0x80, 0, 4, 0, 4, 0, 0, 0, 0};
    for (const Bytes& bad : {truncated, oversized, malformed, readRegister, Bytes{}})
        camera.SendTo(channel.Port(), bad);
    // From another address, and from the camera's address but another port than it announced.
    Socket stranger("127.0.0.2");
    ASSERT_TRUE(stranger.bound);
    stranger.SendTo(channel.Port(), EventData(5, 0x9010, 1));
    Socket otherPort;
    otherPort.SendTo(channel.Port(), EventData(6, 0x9010, 1));
    // An event of an id that no feature is bound to: acknowledged, counted as unknown.
    camera.SendTo(channel.Port(), EventData(7, 0x0001, 1));
    EXPECT_EQ(camera.Receive(), AckFor(gvcp::kEventDataCommand, 7));
    EXPECT_FALSE(stranger.Receive(100ms)) << "strangers get no acknowledgement";

    ASSERT_TRUE(WaitUntil([&] { return channel.Counters().unknown == 1; }));
    EXPECT_EQ(channel.Counters().malformed, 5u);
    EXPECT_EQ(channel.Counters().foreign, 2u);
    EXPECT_EQ(channel.Counters().events, 1u);
    EXPECT_EQ(Delivered(), (std::vector<std::uint16_t>{0x0001}));
}

TEST_F(MessageChannelTest, AFullQueueLeavesEventsForTheCameraToSendAgain)
{
    ASSERT_TRUE(Open(2).IsOK());
    {
        std::lock_guard lock(mutex);
        gateOpen = false;
    }
    // The first event holds the event thread; two fill the queue; the fourth finds no room.
    camera.SendTo(channel.Port(), EventData(1, 0x9001, 0));
    ASSERT_EQ(camera.Receive(), AckFor(gvcp::kEventDataCommand, 1));
    ASSERT_TRUE(WaitUntil([&] { return Delivered().size() == 1; }));
    for (std::uint16_t id : {2, 3}) {
        camera.SendTo(channel.Port(), EventData(id, std::uint16_t(0x9000 + id), 0));
        ASSERT_EQ(camera.Receive(), AckFor(gvcp::kEventDataCommand, id));
    }
    camera.SendTo(channel.Port(), EventData(4, 0x9004, 0));
    ASSERT_TRUE(WaitUntil([&] { return channel.Counters().deferred == 1; }));
    {
        std::lock_guard lock(mutex);
        gateOpen = true;
    }
    changed.notify_all();
    ASSERT_TRUE(WaitUntil([&] { return Delivered().size() == 3; }));
    // Sent again by the camera: now taken, once.
    camera.SendTo(channel.Port(), EventData(4, 0x9004, 0));
    EXPECT_EQ(camera.Receive(), AckFor(gvcp::kEventDataCommand, 4));
    ASSERT_TRUE(WaitUntil([&] { return Delivered().size() == 4; }));
    EXPECT_EQ(Delivered(), (std::vector<std::uint16_t>{0x9001, 0x9002, 0x9003, 0x9004}));
    EXPECT_EQ(channel.Counters().retries, 0u);
}

TEST_F(MessageChannelTest, ACameraThatRefusesTheChannelLeavesNothingOpen)
{
    struct Case {
        const char* what;
        std::uint32_t channels;
        std::set<std::uint32_t> refused, forgotten;
        int code;
    };
    const Case cases[] = {
        {"no message channel", 0, {}, {}, KxResult::NotFound},
        {"destination refused", 1, {mc::kDestination}, {}, KxResult::AccessDenied},
        {"port refused", 1, {mc::kPort}, {}, KxResult::AccessDenied},
        {"port not kept", 1, {}, {mc::kPort}, KxResult::AccessDenied},
        {"destination not kept", 1, {}, {mc::kDestination}, KxResult::AccessDenied},
    };
    for (const Case& c : cases) {
        {
            std::lock_guard lock(mutex);
            registers = {{mc::kChannelCount, c.channels}};
            refused = c.refused;
            forgotten = c.forgotten;
        }
        const KxResult r = Open();
        EXPECT_EQ(r.GetCode(), c.code) << c.what;
        EXPECT_FALSE(channel.IsOpen()) << c.what;
        EXPECT_EQ(channel.Port(), 0) << c.what;
        EXPECT_EQ(Register(mc::kPort), 0u) << c.what;
    }
    // The same channel opens on a camera that takes it.
    {
        std::lock_guard lock(mutex);
        refused.clear();
        forgotten.clear();
        registers = {{mc::kChannelCount, 1}};
    }
    ASSERT_TRUE(Open().IsOK());
    camera.SendTo(channel.Port(), EventData(1, 0x9010, 1));
    EXPECT_EQ(camera.Receive(), AckFor(gvcp::kEventDataCommand, 1));
}

} // namespace
