#include "measurement/TriggerCounters.h"

#include "kx/KxMemoryParameterArray.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace measurement;

namespace {

// Records each notification's count the way the main window does: on the notifying thread.
class CountingSink : public KxGenEventSink {
public:
    explicit CountingSink(TriggerEventCounters& counters) : counters(counters) { }
    void OnParameterChanged(KxGenParameter* parameter) override
    {
        if (auto counted = CountTriggerEvent(*parameter, counters))
            seen.push_back(*counted);
    }
    TriggerEventCounters& counters;
    std::vector<CountedTriggerEvent> seen;
};

TEST(TriggerCounters, NotificationsCountByFeatureAndInputBits)
{
    KxMemoryParameterArray camera;
    camera.AddInteger("PLC_Interrupt_FIFO0_IRQ_mask", 0, 0, 1 << 30);
    camera.AddInteger("PlcEventQueueLutInputs", 0, 0, 1 << 30);
    camera.AddInteger("OtherCounter", 0, 0, 1 << 30);
    TriggerEventCounters counters;
    CountingSink sink(counters);
    for (const char* name : {"PLC_Interrupt_FIFO0_IRQ_mask", "PlcEventQueueLutInputs", "OtherCounter"})
        ASSERT_TRUE(camera.Get(KxString(name))->RegisterEventSink(&sink).IsOK());

    // Family 2: every report of the mask is one event on input 1, whatever its value.
    camera.ChangeInteger("PLC_Interrupt_FIFO0_IRQ_mask", 7);
    camera.ChangeInteger("PLC_Interrupt_FIFO0_IRQ_mask", 8);
    // Family 3: bit 2 is input 1, bit 3 input 2, both set count input 1 only, neither nothing;
    // the bits from 8 up (the camera's own count) do not matter.
    camera.ChangeInteger("PlcEventQueueLutInputs", 0x104);
    camera.ChangeInteger("PlcEventQueueLutInputs", 0x208);
    camera.ChangeInteger("PlcEventQueueLutInputs", 0x30C);
    camera.ChangeInteger("PlcEventQueueLutInputs", 0x403);
    camera.ChangeInteger("OtherCounter", 4);
    EXPECT_EQ(sink.seen, (std::vector<CountedTriggerEvent>{{1, 1}, {1, 2}, {1, 3}, {2, 1}, {1, 4}}));
    EXPECT_EQ(counters.port1, 4);
    EXPECT_EQ(counters.port2, 1);
}

TEST(TriggerCounters, ANodeOfAnotherKindOrAnUnreadableOneCountsNothing)
{
    KxMemoryParameterArray camera;
    camera.AddFloat("PlcEventQueueLutInputs", 4.0, 0, 100);
    TriggerEventCounters counters;
    EXPECT_FALSE(CountTriggerEvent(*camera.Get(KxString("PlcEventQueueLutInputs")), counters));

    KxMemoryParameterArray unreadable;
    unreadable.AddInteger("PlcEventQueueLutInputs", 4, 0, 100);
    unreadable.SetAccess("PlcEventQueueLutInputs", false, false);
    EXPECT_FALSE(CountTriggerEvent(*unreadable.Get(KxString("PlcEventQueueLutInputs")), counters));
    EXPECT_EQ(counters.port1 + counters.port2, 0);
}

// Notifications come on the camera layer's threads, several at once; no event is lost and the
// count wraps past the largest value without undefined behaviour.
TEST(TriggerCounters, CountsFromManyThreadsAndWraps)
{
    KxMemoryParameterArray camera;
    KxGenInteger* mask = camera.AddInteger("PLC_Interrupt_FIFO0_IRQ_mask", 0, 0, 1 << 30);
    TriggerEventCounters counters;
    counters.port1 = std::numeric_limits<std::int32_t>::max() - 1000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i)
                ASSERT_TRUE(CountTriggerEvent(*mask, counters));
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counters.port1, std::numeric_limits<std::int32_t>::min() + 2999);

    counters.port1 = std::numeric_limits<std::int32_t>::max();
    EXPECT_EQ(CountTriggerEvent(*mask, counters)->count, std::numeric_limits<std::int32_t>::min());
}

TEST(TriggerCounters, TheProgramsCountersAreOne)
{
    EXPECT_EQ(&ProgramTriggerEventCounters(), &ProgramTriggerEventCounters());
}

// The levels: port 0 then port 1 selected, each state read after its selection; nothing without
// both features.
TEST(InputLevels, SelectsEachPortThenReadsItsState)
{
    KxMemoryParameterArray camera;
    camera.AddInteger("CurrentPort", 3, 0, 3);
    camera.AddEnum("CurrentIOState", {{"Low", 0}, {"High", 1}}, 0);
    const std::int64_t stateOfPort[] = {1, 0, 1, 1};
    std::vector<std::string> writes;
    camera.SetWriteObserver([&](const std::string& name) {
        writes.push_back(name);
        std::int64_t port = 0;
        ASSERT_TRUE(camera.GetIntegerValue("CurrentPort", port).IsOK());
        camera.ChangeEnum("CurrentIOState", stateOfPort[port]);
    });
    EXPECT_EQ(PollInputLevels(camera), (InputLevels{1, 0}));
    EXPECT_EQ(writes, (std::vector<std::string>{"CurrentPort", "CurrentPort"}));

    KxMemoryParameterArray withoutState;
    withoutState.AddInteger("CurrentPort", 3, 0, 3);
    EXPECT_EQ(PollInputLevels(withoutState), (InputLevels{0, 0}));
    std::int64_t port = 0;
    ASSERT_TRUE(withoutState.GetIntegerValue("CurrentPort", port).IsOK());
    EXPECT_EQ(port, 3); // untouched
}

} // namespace
