#pragma once
// The alarm's run-time state. It belongs to the thread that evaluates the alarm on every frame
// (the worker); nothing else writes it once the main window has built it.
#include "measurement/AlarmSettings.h"

#include <cstdint>

struct AlarmRuntime {
    int alarmState = 0;              // result of the last evaluation
    std::uint32_t flashTick = 0;     // last colour change of a flashing alarm, or the arming time
    std::uint32_t lastClearTick = 0; // last time the condition was false, or the arming time
    std::uint32_t armingsSeen = 0;   // the arming count last followed

    // Restarts both times from the arming's tick when `arming` is one this state has not seen
    // yet; returns whether it did. Called by the evaluating thread before each evaluation.
    bool FollowArming(const AlarmArming& arming);
};
