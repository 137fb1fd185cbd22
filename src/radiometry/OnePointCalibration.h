#pragma once
// One-point calibration of a family-2 camera's offset: the offset that makes the centre signal
// read as the blackbody temperature the operator entered. The new offset goes to the camera's
// integer "OInt" first, and only when the camera took it to the model, so that the model never
// holds an offset the camera refused.
#include <cstdint>
#include <optional>
#include <string>

class KxGenParameterArray;
class RadiometricModel;
struct PlanckConstants;

namespace radiometry {

// Blackbody temperature in kelvin from whole degrees Celsius, formed in single precision.
double BlackbodyKelvin(std::int32_t celsius);

// The offset that puts `centreSignal` at `kelvin`: S − R / (exp(B/T) − F). Empty when no
// meaningful offset exists: T not positive, exp(B/T) overflowing, exp(B/T) − F not positive, or a
// result that is not finite or lies outside the 64-bit integer range.
std::optional<double> CalibratedOffset(double kelvin, std::uint16_t centreSignal, const PlanckConstants& constants);

struct CalibrationOutcome {
    bool applied = false; // the camera and the model hold the new offset
    double offset = 0.0;  // the new offset when applied
    std::string message;  // what the operator is told
};

constexpr const char* kOffsetRefused = "Unable to set offset value";

// Runs the calibration against `parameters` (the device's node map) and `model`. `centreSignal`
// is the centre value of the last rendered frame, empty when the connection has rendered none.
CalibrationOutcome Calibrate(RadiometricModel& model, KxGenParameterArray* parameters, std::int32_t celsius,
    std::optional<std::uint16_t> centreSignal);

} // namespace radiometry
