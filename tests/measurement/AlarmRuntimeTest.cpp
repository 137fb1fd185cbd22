// The alarm's run-time state follows the window's armings: each new arming restarts both times
// once, from the arming's own tick, and a repeated or old request changes nothing.
#include "measurement/AlarmRuntime.h"

#include <gtest/gtest.h>

TEST(AlarmRuntime, EachArmingRestartsTheTimesOnce)
{
    AlarmRuntime runtime;
    runtime.flashTick = 500; // the window's construction time
    runtime.lastClearTick = 0;

    // Nothing armed yet: the start values stay.
    EXPECT_FALSE(runtime.FollowArming(AlarmArming{}));
    EXPECT_EQ(runtime.flashTick, 500u);

    EXPECT_TRUE(runtime.FollowArming({1, 10'000}));
    EXPECT_EQ(runtime.flashTick, 10'000u);
    EXPECT_EQ(runtime.lastClearTick, 10'000u);

    // The evaluation moves the times on; the same arming seen again must not pull them back.
    runtime.flashTick = 10'600;
    runtime.lastClearTick = 10'700;
    runtime.alarmState = 1;
    EXPECT_FALSE(runtime.FollowArming({1, 10'000}));
    EXPECT_EQ(runtime.flashTick, 10'600u);
    EXPECT_EQ(runtime.lastClearTick, 10'700u);

    // Two armings published before the worker looked: it restarts once, from the later one.
    EXPECT_TRUE(runtime.FollowArming({3, 20'000}));
    EXPECT_EQ(runtime.flashTick, 20'000u);
    EXPECT_EQ(runtime.lastClearTick, 20'000u);
    EXPECT_EQ(runtime.alarmState, 1); // the last result stands until the next evaluation
}
