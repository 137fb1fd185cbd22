#pragma once
// The alarm's settings record, held by the main window and changed by the set-up dialog, and the
// request that comes with arming: the per-frame evaluation on the worker sees both only in the
// window's published copy.
#include <cstdint>

struct AlarmSettings {
    bool active = false;              // armed
    int function = 0;                 // 0 centre spot, 1 measurement area
    int result = 0;                   // area: 0 average, 1 minimum, 2 maximum; spot: 0
    int condition = 0;                // 0 above, 1 below
    std::uint32_t pulseTimeMs = 2000; // how long the digital output stays on
    int digitalOutput = 0;            // 0 none, 1 output 1, 2 output 2
    double thresholdCelsius = 25.0;
    int flash = 0; // flash the status button while the alarm is on
    bool operator==(const AlarmSettings&) const = default;
};

// Arming asks the worker to restart the alarm's times from the moment of arming. The window
// counts its armings and publishes the count with the tick of the last one; the worker restarts
// the times once per new count (AlarmRuntime::FollowArming), so the window never writes the
// run-time state the worker owns.
struct AlarmArming {
    std::uint32_t count = 0; // armings so far
    std::uint32_t tick = 0;  // millisecond tick count of the last arming
    bool operator==(const AlarmArming&) const = default;
};
