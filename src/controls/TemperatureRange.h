#pragma once
// The temperature-range list's choice. Families 0, 1 and 3 write the chosen calibration case;
// family 2 switches its sensor gain mode, waits for the camera to load the gain's constants and
// reads them, and in a temperature-linear format follows with the resolution. Every change starts
// the refresh countdown of the radiometric model, which re-reads the constants on the next ticks.
#include "app/QuorvisTypes.h"
#include "radiometry/RadiometricModel.h"

#include <cstdint>
#include <functional>
#include <optional>

class KxGenParameterArray;

namespace controls {

// Status ticks on which the constants are re-read after a range change.
inline constexpr int kRangeChangeRefreshTicks = 10;
// The wait for a family-2 camera's new constants: this many pauses of this length at most.
inline constexpr int kGainSwitchTries = 50;
inline constexpr std::uint32_t kGainSwitchPauseMs = 100;

// Family 2, for the selected position (0 high gain, any other low gain): the gain reference,
// the "SensorGainMode" value, and in a temperature-linear format ("TemperatureLinearResolution",
// the new irFormat).
struct GainModeChange {
    GainReference reference;
    std::int64_t sensorGainMode = 2;
    std::optional<std::int64_t> linearResolution; // set: write it and take irFormat
    IrFormat irFormat = IrFormatSignal;
    bool operator==(const GainModeChange&) const = default;
};
GainModeChange PlanGainModeChange(int position, bool temperatureLinearAvailable, IrFormat irFormat);

// Family 2 after the gain write, with radiometry available: while "R" exists, pauses (through
// `pause`) and reads it until its low 32 bits differ from `heldR`, at most kGainSwitchTries times;
// then reads R (low 32 bits), B, F and O when all four exist. nullopt when any is missing.
struct OffsetConstants {
    std::int32_t R = 0;
    double B = 0.0;
    double F = 0.0;
    double O = 0.0;
};
std::optional<OffsetConstants> AwaitOffsetConstants(
    const KxGenParameterArray& parameters, std::int32_t heldR, const std::function<void(std::uint32_t)>& pause);

// Stores the constants in the state and recomputes its derived terms: the model's Update runs it
// as one locked step, so no reader converts with new constants and old derived terms.
void ApplyOffsetConstants(RadiometricState& state, const OffsetConstants& constants);

} // namespace controls
