#include "sys/SysTime.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace sys {
namespace {

std::atomic<int> periodRequests{0};

std::uint64_t SteadyMilliseconds()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

std::uint32_t GetTickCount()
{
    return TickFromMilliseconds(SteadyMilliseconds());
}

void Sleep(std::uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::uint32_t timeBeginPeriod(std::uint32_t periodMs)
{
    if (periodMs == 0)
        return 97; // no such resolution
    ++periodRequests;
    return 0;
}

std::uint32_t timeEndPeriod(std::uint32_t periodMs)
{
    if (periodMs == 0)
        return 97;
    int expected = periodRequests.load();
    while (expected > 0 && !periodRequests.compare_exchange_weak(expected, expected - 1)) { }
    return expected > 0 ? 0 : 97;
}

std::uint32_t timeGetTime()
{
    return TickFromMilliseconds(SteadyMilliseconds());
}

int TimerPeriodRequests()
{
    return periodRequests.load();
}

WallClock WallClockAt(std::int64_t secondsSinceEpoch, std::uint16_t milliseconds)
{
    tzset();
    const std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm local{};
    localtime_r(&t, &local);

    WallClock wc;
    wc.seconds = secondsSinceEpoch;
    wc.milliseconds = milliseconds;
    wc.dstFlag = local.tm_isdst > 0 ? 1 : 0;
    // tm_gmtoff is seconds east of UTC at that instant, daylight saving included; the zone field
    // is that of standard time, so take the daylight-saving hour back out.
    long eastSeconds = local.tm_gmtoff;
    if (wc.dstFlag)
        eastSeconds -= 3600;
    wc.timezoneMinutesWest = static_cast<std::int16_t>(-eastSeconds / 60);
    return wc;
}

WallClock ReadWallClock()
{
    using namespace std::chrono;
    const auto now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return WallClockAt(now / 1000, static_cast<std::uint16_t>(now % 1000));
}

LocalTime LocalTimeAt(std::int64_t secondsSinceEpoch, int milliseconds)
{
    tzset();
    const std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm local{};
    localtime_r(&t, &local);
    LocalTime lt;
    lt.year = local.tm_year + 1900;
    lt.month = local.tm_mon + 1;
    lt.day = local.tm_mday;
    lt.hour = local.tm_hour;
    lt.minute = local.tm_min;
    lt.second = local.tm_sec;
    lt.milliseconds = milliseconds;
    return lt;
}

LocalTime ReadLocalTime()
{
    using namespace std::chrono;
    const auto now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return LocalTimeAt(now / 1000, static_cast<int>(now % 1000));
}

} // namespace sys
