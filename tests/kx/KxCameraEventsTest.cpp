// Trigger events of families 2 and 3 through the camera layer, against the simulated camera on
// 127.0.0.1: on the message channel (one notification per event, with that event's value), and
// by polling for a camera without one.
#include "camsim/SimulatedCamera.h"
#include "kx/KxDevice.h"
#include "kx/KxDeviceInfoGEV.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const char* const kAddress = "127.0.0.1";
// Slow enough that the inputs' own edges never come during a test: every event is one it made.
constexpr double kQuietTriggerHz = 0.001;

const char* CounterOf(int family)
{
    return family == 2 ? "PLC_Interrupt_FIFO0_IRQ_mask" : "PlcEventQueueLutInputs";
}

// Counts the notifications of one feature and reads the feature inside each, as the main window
// does with the trigger counters.
class CounterSink : public KxGenEventSink {
public:
    CounterSink(KxGenParameterArray* parameters, std::string feature)
        : parameters(parameters), feature(std::move(feature))
    {
    }
    void OnParameterChanged(KxGenParameter* parameter) override
    {
        if (parameter->Name() != feature)
            return;
        std::int64_t value = -1;
        const bool read = parameters->GetIntegerValue(KxString(feature), value).IsOK();
        std::lock_guard lock(mutex);
        ++count;
        read ? values.push_back(value) : void(++failedReads);
        changed.notify_all();
    }
    int Count()
    {
        std::lock_guard lock(mutex);
        return count;
    }
    std::vector<std::int64_t> Values()
    {
        std::lock_guard lock(mutex);
        return values;
    }
    int FailedReads()
    {
        std::lock_guard lock(mutex);
        return failedReads;
    }
    // Waits until `done` holds, checking at each notification and every 50 ms.
    bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::unique_lock lock(mutex);
        while (true) {
            lock.unlock();
            if (done())
                return true;
            lock.lock();
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            changed.wait_for(lock, 50ms);
        }
    }

private:
    KxGenParameterArray* parameters;
    std::string feature;
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    int failedReads = 0;
    std::vector<std::int64_t> values;
};

bool StartCamera(camsim::SimulatedCamera& camera)
{
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!camera.Start()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(250ms);
    }
    return true;
}

// What the connection writes so that the camera reports its trigger input.
void ProgramTriggerEvents(KxGenParameterArray& parameters, int family)
{
    const std::vector<std::pair<const char*, const char*>> program = family == 2
        ? std::vector<std::pair<const char*, const char*>>{{"PLC_Q7_Variable0", "PLC_I0"},
              {"EventSelector", "PLC_Interrupt_FIFO0_Q7"}, {"EventNotification", "GigEVisionEvent"}}
        : std::vector<std::pair<const char*, const char*>>{
              {"EventSelector", "PlcEventQueue0"}, {"EventNotification", "On"}};
    for (const auto& [feature, value] : program)
        ASSERT_TRUE(parameters.SetEnumValue(KxString(feature), KxString(value)).IsOK()) << feature;
}

std::int64_t Statistic(KxDevice* device, const char* name)
{
    std::int64_t value = -1;
    EXPECT_TRUE(device->GetCommunicationParameters()->GetIntegerValue(KxString(name), value).IsOK()) << name;
    return value;
}

struct Setup {
    int family;
    int window; // events the camera sends before it waits for acknowledgements
};

class KxCameraEvents : public ::testing::TestWithParam<Setup> {
protected:
    void Connect(bool messageChannel)
    {
        camsim::Options options{GetParam().family, kAddress, 0, kQuietTriggerHz};
        options.messageChannel = messageChannel;
        options.eventWindow = GetParam().window;
        camera = std::make_unique<camsim::SimulatedCamera>(options);
        ASSERT_TRUE(StartCamera(*camera));
        KxDeviceInfoGEV info{KxString(kAddress)};
        KxResult r;
        device = KxDevice::CreateAndConnect(&info, &r);
        ASSERT_NE(device, nullptr) << r.GetCodeString().GetUnicode();
        parameters = device->GetParameters();
        ProgramTriggerEvents(*parameters, GetParam().family);
        sink = std::make_unique<CounterSink>(parameters, CounterOf(GetParam().family));
        KxGenParameter* counter = parameters->Get(KxString(CounterOf(GetParam().family)));
        ASSERT_NE(counter, nullptr);
        // Registered twice, as the connection does for family 2: still one notification per change.
        ASSERT_TRUE(counter->RegisterEventSink(sink.get()).IsOK());
        ASSERT_TRUE(counter->RegisterEventSink(sink.get()).IsOK());
    }
    void TearDown() override
    {
        if (device && sink)
            parameters->Get(KxString(CounterOf(GetParam().family)))->UnregisterEventSink(sink.get()).Ignore();
        KxDevice::Free(device);
        camera.reset();
    }
    // Until the camera has every event acknowledged and the sink has as many notifications.
    bool AllDelivered()
    {
        return sink->WaitUntil(
            [&] {
                const camsim::EventCounts c = camera->GetEventCounts();
                return c.waiting == 0 && std::uint64_t(sink->Count()) >= c.sent;
            },
            60s);
    }

    std::unique_ptr<camsim::SimulatedCamera> camera;
    KxDevice* device = nullptr;
    KxGenParameterArray* parameters = nullptr;
    std::unique_ptr<CounterSink> sink;
};

TEST_P(KxCameraEvents, EveryEventNotifiesOnceAndReadsItsOwnValue)
{
    const int family = GetParam().family;
    ASSERT_NO_FATAL_FAILURE(Connect(true));
    EXPECT_GT(Statistic(device, "MessageChannelPort"), 0);

    // Bursts of identical values on input 1, on family 3 bursts on input 2 and single events
    // alternating between the inputs, all while earlier ones are still on their way.
    int raised = 0, expected = 0;
    for (int round = 0; round < 10; ++round) {
        raised += camera->PulseInput(0, 20);
        expected += 20;
        if (family == 3) {
            raised += camera->PulseInput(1, 7);
            expected += 7;
        }
        for (int k = 0; k < 6; ++k) {
            raised += camera->PulseInput(family == 3 ? k % 2 : 0, 1);
            ++expected;
        }
    }
    ASSERT_EQ(raised, expected);
    ASSERT_TRUE(AllDelivered()) << sink->Count() << " of " << camera->GetEventCounts().sent;

    const camsim::EventCounts sent = camera->GetEventCounts();
    EXPECT_EQ(sent.sent, std::uint64_t(expected));
    EXPECT_EQ(sent.unacknowledged, 0u);
    EXPECT_EQ(sent.lost, 0u);
    EXPECT_EQ(sink->Count(), expected);
    EXPECT_EQ(sink->FailedReads(), 0);
    // Each notification read the value of its own event, even with the next ones already queued.
    const std::vector<std::int64_t> values = sink->Values();
    if (family == 2) {
        EXPECT_EQ(std::count(values.begin(), values.end(), 0x80), expected);
    } else {
        const auto input1 = std::count_if(values.begin(), values.end(), [](std::int64_t v) { return (v & 0x4) != 0; });
        const auto input2 = std::count_if(values.begin(), values.end(), [](std::int64_t v) { return v == 0x8; });
        EXPECT_EQ(std::uint64_t(input1), sent.sentPerInput[0]);
        EXPECT_EQ(std::uint64_t(input2), sent.sentPerInput[1]);
        EXPECT_GT(sent.sentPerInput[1], 0u);
    }
    EXPECT_EQ(Statistic(device, "EventsReceived"), expected);
    EXPECT_EQ(Statistic(device, "EventRetriesDropped"), std::int64_t(sent.retransmissions));
    EXPECT_EQ(Statistic(device, "EventPacketsMalformed"), 0);
    EXPECT_EQ(Statistic(device, "EventPacketsForeign"), 0);
    EXPECT_EQ(Statistic(device, "EventsUnknown"), 0);
    // The camera's own count, through its feature.
    EXPECT_TRUE(sink->WaitUntil(
        [&] {
            std::int64_t reported = -1;
            return parameters->GetIntegerValue("SimulatorEventsSent", reported).IsOK() && reported == expected;
        },
        5s));
}

TEST_P(KxCameraEvents, LostAcknowledgementsAreRetriedAndCountedOnce)
{
    ASSERT_NO_FATAL_FAILURE(Connect(true));
    camera->LoseAcknowledgements(3);
    ASSERT_EQ(camera->PulseInput(0, 5), 5);
    ASSERT_TRUE(AllDelivered());
    const camsim::EventCounts sent = camera->GetEventCounts();
    EXPECT_EQ(sent.retransmissions, 3u);
    EXPECT_EQ(sent.unacknowledged, 0u);
    EXPECT_EQ(sink->Count(), 5);
    EXPECT_EQ(Statistic(device, "EventRetriesDropped"), 3);
    EXPECT_EQ(Statistic(device, "EventsReceived"), 5);
}

// The same per family only: the camera's window does not matter here.
class KxCameraEventRoads : public KxCameraEvents { };

TEST_P(KxCameraEventRoads, WithoutAMessageChannelPollingDeliversEachSpacedEvent)
{
    ASSERT_NO_FATAL_FAILURE(Connect(false));
    EXPECT_EQ(Statistic(device, "MessageChannelPort"), 0);
    // The first change polled after the sink came: from then on every event is one notification
    // when the next comes only after it was seen.
    ASSERT_TRUE(sink->WaitUntil([&] { return camera->PulseInput(0, 1) == 1 && sink->Count() > 0; }, 10s));
    const int before = sink->Count();
    const std::uint64_t sentBefore = camera->GetEventCounts().sent;
    for (int i = 1; i <= 5; ++i) {
        ASSERT_EQ(camera->PulseInput(0, 1), 1);
        ASSERT_TRUE(sink->WaitUntil([&] { return sink->Count() >= before + i; }, 10s)) << "event " << i;
    }
    EXPECT_EQ(sink->Count() - before, 5);
    EXPECT_EQ(camera->GetEventCounts().sent - sentBefore, 5u);
    EXPECT_EQ(sink->FailedReads(), 0);
}

TEST_P(KxCameraEventRoads, ChannelFollowsTheLinkAndClosesBeforeTheDevice)
{
    ASSERT_NO_FATAL_FAILURE(Connect(true));
    camera->Stop();
    // The channel closes when the layer handles the loss.
    ASSERT_TRUE(
        sink->WaitUntil([&] { return !device->IsConnected() && Statistic(device, "MessageChannelPort") == 0; }, 20s));

    // The camera comes back without the channel (a restart forgets it); the layer programs it again.
    ASSERT_TRUE(StartCamera(*camera));
    ASSERT_TRUE(sink->WaitUntil([&] { return device->IsConnected(); }, 20s));
    ASSERT_TRUE(sink->WaitUntil([&] { return camera->PulseInput(0, 1) == 1; }, 10s));
    ASSERT_EQ(camera->PulseInput(0, 3), 3);
    ASSERT_TRUE(AllDelivered());
    EXPECT_EQ(std::uint64_t(sink->Count()), camera->GetEventCounts().sent);

    // Freed: the camera was told to stop sending, its events go nowhere.
    parameters->Get(KxString(CounterOf(GetParam().family)))->UnregisterEventSink(sink.get()).Ignore();
    KxDevice::Free(device);
    device = nullptr;
    EXPECT_EQ(camera->PulseInput(0, 1), 0);
}

std::string SetupName(const ::testing::TestParamInfo<Setup>& info)
{
    return "Family" + std::to_string(info.param.family) + "Window" + std::to_string(info.param.window);
}

INSTANTIATE_TEST_SUITE_P(Families, KxCameraEvents, ::testing::Values(Setup{2, 1}, Setup{3, 1}, Setup{3, 8}), SetupName);
INSTANTIATE_TEST_SUITE_P(Families, KxCameraEventRoads, ::testing::Values(Setup{2, 1}, Setup{3, 1}), SetupName);

} // namespace
