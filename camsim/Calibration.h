#pragma once

// Calibration data held by the simulated cameras: the calibration cases of families 0, 1 and 3
// and the two gain modes of family 2, each with its own constants.

#include <array>
#include <cstdint>

namespace camsim {

struct CalibrationCase {
    double lowKelvin;
    double highKelvin;
    bool enabled;
    double R;
    double B;
    double F;
    int32_t J0;
    double J1;
};

// Case 1 is disabled: a camera may not switch to it.
inline constexpr std::array<CalibrationCase, 3> kCases = {{
    {253.15, 393.15, true, 500000.0, 1428.0, 1.0, -4000, 4.5},
    {373.15, 923.15, false, 40000.0, 1390.0, 1.0, 2000, 2.0},
    {273.15, 623.15, true, 100000.0, 1410.0, 1.0, 1000, 5.0},
}};

struct GainMode {
    int64_t value; // "SensorGainMode": 2 high gain, 1 low gain
    int32_t R;
    double B;
    double F;
    int32_t offset; // "OInt" (and "O") at power-up
};

inline constexpr GainMode kHighGain = {2, 400000, 1428.0, 1.0, 500};
inline constexpr GainMode kLowGain = {1, 100000, 1400.0, 1.0, 800};

// How long a family-2 camera takes to load the constants of a new gain mode.
inline constexpr int kGainSwitchDelayMs = 700;

} // namespace camsim
