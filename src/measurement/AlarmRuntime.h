#pragma once
// The alarm's run-time state. It belongs to the thread that evaluates the alarm on every frame
// (the worker); nothing else writes it once the main window has built it.
#include "measurement/AlarmSettings.h"

#include <cstdint>

// Background colours of the alarm's status button.
enum class AlarmColour { White, Green, Red, Yellow };

struct AlarmRuntime {
    int alarmState = 0;              // result of the last evaluation
    std::uint32_t flashTick = 0;     // last colour change of a flashing alarm, or the arming time
    std::uint32_t lastClearTick = 0; // last time the condition was false, or the arming time
    std::uint32_t armingsSeen = 0;   // the arming count last followed
    // The background the evaluation last gave the button; an arming shows green. Flashing
    // alternates from it, so the worker never reads the button.
    AlarmColour colour = AlarmColour::White;

    // Restarts both times from the arming's tick (and the colour at green) when `arming` is one this state has not seen
    // yet; returns whether it did. Called by the evaluating thread before each evaluation.
    bool FollowArming(const AlarmArming& arming);
};
