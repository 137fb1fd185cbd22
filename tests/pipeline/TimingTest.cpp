// Frame stamps: the base wall clock advanced by the millisecond timer.
#include "pipeline/CMMTiming.h"

#include <gtest/gtest.h>

namespace {

sys::WallClock NewBase()
{
    sys::WallClock w;
    w.seconds = 2'000'000'000;
    w.milliseconds = 250;
    w.timezoneMinutesWest = 300;
    w.dstFlag = 0;
    return w;
}

} // namespace

TEST(CMMTiming, HoldsTheTimerResolutionForItsLifetime)
{
    const int before = sys::TimerPeriodRequests();
    {
        CMMTiming t;
        EXPECT_EQ(sys::TimerPeriodRequests(), before + 1);
    }
    EXPECT_EQ(sys::TimerPeriodRequests(), before);
}

TEST(CMMTiming, StampAdvancesTheBaseByTheTimer)
{
    CMMTiming t;
    t.baseTick = 5000;
    t.baseTime = {1'700'000'000, 900, -60, 0};
    struct Case {
        std::uint32_t now;
        std::uint64_t seconds;
        std::uint32_t ms;
    };
    // The base's own milliseconds count: 900 ms plus 100 ms of timer is the next second.
    const Case cases[] = {{5000, 1'700'000'000, 900}, {5099, 1'700'000'000, 999}, {5100, 1'700'000'001, 0},
        {5000 + 3'600'123, 1'700'003'601, 23}};
    for (const Case& c : cases) {
        t.StampAt(c.now, &NewBase);
        EXPECT_EQ(t.stampSeconds, c.seconds) << c.now;
        EXPECT_EQ(t.stampMilliseconds, c.ms) << c.now;
        EXPECT_EQ(t.stampTimezone, -60); // Central European time: one hour east of UTC
    }
    EXPECT_EQ(t.baseTick, 5000u);

    // Daylight-saving time at the base reading adds one hour.
    t.baseTime.dstFlag = 1;
    t.StampAt(5100, &NewBase);
    EXPECT_EQ(t.stampSeconds, 1'700'000'001u + 3600);
}

TEST(CMMTiming, TimerWrapTakesANewBase)
{
    CMMTiming t;
    t.baseTick = 0xFFFFFF00u;
    t.baseTime = {1'700'000'000, 0, 0, 0};
    t.StampAt(0xFFFFFFF0u, &NewBase); // before the wrap: 240 ms after the base
    EXPECT_EQ(t.stampSeconds, 1'700'000'000u);
    EXPECT_EQ(t.stampMilliseconds, 240u);

    t.StampAt(10, &NewBase); // the timer wrapped
    EXPECT_EQ(t.baseTick, 10u);
    EXPECT_EQ(t.baseTime.seconds, 2'000'000'000);
    EXPECT_EQ(t.stampSeconds, 2'000'000'000u);
    EXPECT_EQ(t.stampMilliseconds, 250u);
    EXPECT_EQ(t.stampTimezone, 300);
}
