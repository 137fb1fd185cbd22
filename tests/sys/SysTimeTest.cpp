#include "sys/SysTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <ostream>
#include <string>

namespace {

// Sets TZ for one test and restores it afterwards.
class ScopedTz {
public:
    explicit ScopedTz(const char* tz)
    {
        if (const char* old = std::getenv("TZ")) {
            had = true;
            previous = old;
        }
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTz()
    {
        if (had)
            setenv("TZ", previous.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had = false;
    std::string previous;
};

TEST(TickCount, WrapsAtTwoToThe32)
{
    EXPECT_EQ(sys::TickFromMilliseconds(0xFFFFFFFFull), 0xFFFFFFFFu);
    EXPECT_EQ(sys::TickFromMilliseconds(0x100000000ull), 0u);
    EXPECT_EQ(sys::TickFromMilliseconds(0x100000005ull), 5u);
    // Elapsed time across the wrap stays right in unsigned arithmetic.
    EXPECT_EQ(sys::TickElapsed(0xFFFFFFF0u, 0x10u), 0x20u);
    EXPECT_EQ(sys::TickElapsed(100u, 150u), 50u);
}

TEST(TickCount, AdvancesWithSleep)
{
    const std::uint32_t t0 = sys::GetTickCount();
    const std::uint32_t m0 = sys::timeGetTime();
    sys::Sleep(20);
    EXPECT_GE(sys::TickElapsed(t0, sys::GetTickCount()), 20u);
    EXPECT_GE(sys::TickElapsed(m0, sys::timeGetTime()), 20u);
}

TEST(MultimediaTimer, PeriodRequestsBalance)
{
    const int before = sys::TimerPeriodRequests();
    EXPECT_EQ(sys::timeBeginPeriod(1), 0u);
    EXPECT_EQ(sys::TimerPeriodRequests(), before + 1);
    EXPECT_EQ(sys::timeEndPeriod(1), 0u);
    EXPECT_EQ(sys::TimerPeriodRequests(), before);
    EXPECT_NE(sys::timeBeginPeriod(0), 0u);
}

struct ZoneCase {
    const char* tz;
    std::int64_t instant; // seconds since 1970 UTC
    std::int16_t minutesWest;
    std::int16_t dst;
    int localHour;
};

void PrintTo(const ZoneCase& c, std::ostream* os)
{
    *os << c.tz << " at " << c.instant;
}

class WallClockZones : public testing::TestWithParam<ZoneCase> { };

TEST_P(WallClockZones, ZoneAndDaylightSavingFields)
{
    const ZoneCase& c = GetParam();
    ScopedTz tz(c.tz);
    const sys::WallClock wc = sys::WallClockAt(c.instant, 250);
    EXPECT_EQ(wc.seconds, c.instant);
    EXPECT_EQ(wc.milliseconds, 250);
    EXPECT_EQ(wc.timezoneMinutesWest, c.minutesWest);
    EXPECT_EQ(wc.dstFlag, c.dst);
    EXPECT_EQ(sys::LocalTimeAt(c.instant).hour, c.localHour);
}

// 2024-07-01 12:00:00 UTC and 2024-01-15 12:00:00 UTC.
constexpr std::int64_t kSummer = 1719835200;
constexpr std::int64_t kWinter = 1705320000;

INSTANTIATE_TEST_SUITE_P(Zones, WallClockZones,
    testing::Values(ZoneCase{"UTC", kSummer, 0, 0, 12}, ZoneCase{"UTC", kWinter, 0, 0, 12},
        ZoneCase{"Europe/Berlin", kSummer, -60, 1, 14}, ZoneCase{"Europe/Berlin", kWinter, -60, 0, 13},
        ZoneCase{"America/New_York", kSummer, 300, 1, 8}, ZoneCase{"America/New_York", kWinter, 300, 0, 7}));

TEST(LocalTime, CalendarFields)
{
    ScopedTz tz("UTC");
    const sys::LocalTime lt = sys::LocalTimeAt(1706711103, 7); // 2024-01-31 14:25:03 UTC
    EXPECT_EQ(lt.year, 2024);
    EXPECT_EQ(lt.month, 1);
    EXPECT_EQ(lt.day, 31);
    EXPECT_EQ(lt.hour, 14);
    EXPECT_EQ(lt.minute, 25);
    EXPECT_EQ(lt.second, 3);
    EXPECT_EQ(lt.milliseconds, 7);
}

} // namespace
