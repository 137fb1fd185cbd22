#pragma once
// The alarm's settings record and its run-time state, held by the main window.
#include <cstdint>

struct AlarmSettings {
    bool active = false;             // armed
    int function = 0;                // 0 centre spot, 1 measurement area
    int result = 0;                  // area: 0 average, 1 minimum, 2 maximum; spot: 0
    int condition = 0;               // 0 above, 1 below
    std::uint32_t pulseTimeMs = 2000; // how long the digital output stays on
    int digitalOutput = 0;           // 0 none, 1 output 1, 2 output 2
    double thresholdCelsius = 25.0;
    int flash = 0;                   // flash the status button while the alarm is on
};

struct AlarmRuntime {
    int alarmState = 0;              // result of the last evaluation
    std::uint32_t flashTick = 0;     // last colour change of a flashing alarm, or the arming time
    std::uint32_t lastClearTick = 0; // last time the condition was false, or the arming time
};
