#pragma once
// The alarm's per-frame decision: which measured value it watches, that value in degrees Celsius,
// whether the condition holds, how the status button looks and whether the digital output is on.
// Plain functions of the settings, the worker's values and the run-time state, so that the
// precision rules, the pulse and the flashing are tested without a camera or a window.
#include "measurement/AlarmRuntime.h"
#include "measurement/AlarmSettings.h"
#include "radiometry/RadiometricModel.h"

#include <cstdint>
#include <optional>

class KxGenParameterArray;

namespace measurement {

// The worker's live values the alarm reads, as taken for one frame. A value not measured yet
// (nothing rendered, no area statistics, an area without a counted pixel) does not take part.
struct AlarmInputs {
    bool centreMeasured = false; // a frame has been rendered since the worker started
    std::uint16_t centreValue = 0;
    std::uint32_t areaCounted = 0; // pixels counted by the last area statistics (0: none yet)
    std::uint16_t areaAverage = 0;
    std::uint16_t areaMin = 0;
    std::uint16_t areaMax = 0;
};

// The watched raw value: the centre spot, or the area's average, minimum or maximum (any result
// above 1 is the maximum); nullopt while it has not been measured.
std::optional<std::uint16_t> AlarmRawValue(const AlarmSettings& settings, const AlarmInputs& inputs);

// The raw value in degrees Celsius for the pixel format. Signal pixels convert with the camera's
// constants when radiometry is available (family 2 in single precision, the others in double),
// otherwise as tenths of a kelvin in single precision; temperature-linear pixels by their
// resolution. The state's camera family selects the forms.
double AlarmCelsius(std::uint16_t raw, int irFormat, const RadiometricState& state);

// Strict comparison with the threshold; a value that is not a number never alarms.
bool AlarmConditionHolds(const AlarmSettings& settings, double celsius);

// What one evaluation does.
struct AlarmDecision {
    int alarmState = 0;
    const char* caption = "Waiting";   // "ALARM" or "Waiting"
    std::optional<AlarmColour> colour; // set: the background changes (and the button repaints)
    std::optional<bool> output;        // set when an output is chosen: its state to write
};

// Evaluates one frame at tick `now` (wrapping milliseconds) with the watched value in degrees
// Celsius, and moves the run-time state on: the result, the flash tick and colour, the last clear.
AlarmDecision DecideAlarm(const AlarmSettings& settings, double celsius, std::uint32_t now, AlarmRuntime& runtime);

// Camera writes of the alarm; the caller holds the window's port lock (deviceFeatureLock), since
// "CurrentPort" selects the port the next write goes to. Family 2 drives "UserOutputValue"; the
// other families select port digitalOutput + 1 with "CurrentPort" and write its "CurrentIOState"
// (1 on, 0 off). Nothing without an output; a missing feature is skipped.
void WriteAlarmOutput(KxGenParameterArray& parameters, int family, int digitalOutput, bool on);
// At arming, families other than 2: the chosen output's port gets "CurrentIOConfig" 0 (general
// purpose). Nothing for family 2 or without an output. Caller holds the port lock.
void ConfigureAlarmOutput(KxGenParameterArray& parameters, int family, int digitalOutput);

} // namespace measurement
