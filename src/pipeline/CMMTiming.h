#pragma once
// Time base of the frame stamps: the wall clock read once, advanced by the millisecond timer.
#include "sys/SysTime.h"

#include <cstdint>

class CMMTiming {
public:
    // Raises the timer resolution to 1 ms for the object's lifetime and reads the base.
    CMMTiming();
    virtual ~CMMTiming();
    CMMTiming(const CMMTiming&) = delete;
    CMMTiming& operator=(const CMMTiming&) = delete;

    // Stamps a frame with the current time.
    void Stamp();
    // Stamps with timer value `now`; when the timer has wrapped past the base, the base is read
    // again from `now` and `readWallClock`.
    void StampAt(std::uint32_t now, sys::WallClock (*readWallClock)());

    std::uint32_t baseTick = 0; // timer value at the base reading
    sys::WallClock baseTime;    // wall clock at baseTick
    std::uint64_t stampSeconds = 0;
    std::uint32_t stampMilliseconds = 0;
    std::int16_t stampTimezone = 0; // minutes west of UTC
};
