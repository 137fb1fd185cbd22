#include "radiometry/OnePointCalibration.h"

#include "kx/KxGenParameterArray.h"
#include "radiometry/RadiometricModel.h"

#include <cmath>
#include <cstdio>

namespace radiometry {

double BlackbodyKelvin(std::int32_t celsius)
{
    const float kelvin = static_cast<float>(celsius) + 273.15f;
    return static_cast<double>(kelvin);
}

std::optional<double> CalibratedOffset(double kelvin, std::uint16_t centreSignal, const PlanckConstants& constants)
{
    if (!(kelvin > 0.0))
        return std::nullopt;
    const double e = std::exp(constants.B / kelvin);
    if (!std::isfinite(e) || !(e - constants.F > 0.0))
        return std::nullopt;
    const double offset = static_cast<double>(centreSignal) - constants.R / (e - constants.F);
    // The camera takes the offset truncated into a 64-bit integer: ±2^63 bound what converts.
    constexpr double kLimit = 9223372036854775808.0;
    if (!std::isfinite(offset) || !(offset > -kLimit && offset < kLimit))
        return std::nullopt;
    return offset;
}

CalibrationOutcome Calibrate(RadiometricModel& model, KxGenParameterArray* parameters, std::int32_t celsius,
    std::optional<std::uint16_t> centreSignal)
{
    CalibrationOutcome outcome;
    outcome.message = kOffsetRefused;
    if (!centreSignal || !parameters)
        return outcome;
    const std::optional<double> offset =
        CalibratedOffset(BlackbodyKelvin(celsius), *centreSignal, model.GetPlanckConstants());
    if (!offset)
        return outcome;
    KxGenInteger* node = parameters->GetInteger("OInt");
    if (!node || node->SetValue(static_cast<std::int64_t>(std::trunc(*offset))).IsFailure())
        return outcome;
    // O enters neither the gain nor the compensation: no recomputation.
    model.Update([&](RadiometricState& s) { s.planck.O = *offset; });
    outcome.applied = true;
    outcome.offset = *offset;
    char text[64];
    std::snprintf(text, sizeof text, "New calculated offset = %.2f", *offset);
    outcome.message = text;
    return outcome;
}

} // namespace radiometry
