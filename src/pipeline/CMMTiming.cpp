#include "pipeline/CMMTiming.h"

CMMTiming::CMMTiming()
{
    sys::timeBeginPeriod(1);
    baseTick = sys::timeGetTime();
    baseTime = sys::ReadWallClock();
}

CMMTiming::~CMMTiming()
{
    sys::timeEndPeriod(1);
}

void CMMTiming::Stamp()
{
    StampAt(sys::timeGetTime(), &sys::ReadWallClock);
}

void CMMTiming::StampAt(std::uint32_t now, sys::WallClock (*readWallClock)())
{
    std::uint32_t e = now + baseTime.milliseconds;
    if (e < baseTick) {
        // The 32-bit timer wrapped: take a new base.
        baseTick = now;
        baseTime = readWallClock();
        e = now + baseTime.milliseconds;
    }
    const std::uint32_t elapsed = e - baseTick;
    stampSeconds = static_cast<std::uint64_t>(baseTime.seconds) + elapsed / 1000;
    stampTimezone = baseTime.timezoneMinutesWest;
    if (baseTime.dstFlag != 0)
        stampSeconds += 3600;
    stampMilliseconds = elapsed % 1000;
}
