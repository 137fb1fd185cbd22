#pragma once
// Time services: the 32-bit millisecond tick count, sleeping, the millisecond multimedia timer,
// the wall clock with its time zone and daylight-saving flag, and the local calendar time.
#include <cstdint>

namespace sys {

// Milliseconds since an arbitrary start, from a steady clock. Wraps at 2^32 (about 49.7 days).
std::uint32_t GetTickCount();

// The low 32 bits of a 64-bit millisecond count: how the tick count wraps.
constexpr std::uint32_t TickFromMilliseconds(std::uint64_t ms)
{
    return static_cast<std::uint32_t>(ms);
}

// Milliseconds from tick `from` to tick `to`, correct across one wrap of the counter.
constexpr std::uint32_t TickElapsed(std::uint32_t from, std::uint32_t to)
{
    return to - from;
}

// Suspends the calling thread for at least `ms` milliseconds.
void Sleep(std::uint32_t ms);

// Multimedia timer. On Linux the steady clock already has millisecond resolution or better, so
// the period requests are counted (every begin needs its end) but change nothing else.
// They return 0 on success, as their desktop counterparts do; a period of 0 is refused with 97.
std::uint32_t timeBeginPeriod(std::uint32_t periodMs);
std::uint32_t timeEndPeriod(std::uint32_t periodMs);
// Milliseconds of the multimedia timer; wraps at 2^32 like the tick count.
std::uint32_t timeGetTime();
// Number of begin requests not yet ended (for tests and diagnostics).
int TimerPeriodRequests();

// A wall-clock reading: seconds since 1 January 1970 UTC, milliseconds, the time zone as
// minutes west of UTC for local standard time (Central European time gives -60), and a flag that
// is non-zero while daylight-saving time is in force at that instant.
struct WallClock {
    std::int64_t seconds = 0;
    std::uint16_t milliseconds = 0;
    std::int16_t timezoneMinutesWest = 0;
    std::int16_t dstFlag = 0;
};

// The wall clock now, in the process's time zone (TZ).
WallClock ReadWallClock();
// The wall-clock fields for a given instant, in the process's time zone (TZ).
WallClock WallClockAt(std::int64_t secondsSinceEpoch, std::uint16_t milliseconds);

// Local calendar time, as file names and log lines print it.
struct LocalTime {
    int year = 1970; // four digits
    int month = 1;   // 1..12
    int day = 1;     // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
};
LocalTime ReadLocalTime();
LocalTime LocalTimeAt(std::int64_t secondsSinceEpoch, int milliseconds = 0);

} // namespace sys
