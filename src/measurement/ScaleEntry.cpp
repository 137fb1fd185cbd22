#include "measurement/ScaleEntry.h"

#include <algorithm>
#include <cmath>

namespace measurement {

namespace {

std::uint16_t SaturateToRaw(double value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<std::uint16_t>(std::clamp(std::trunc(value), 0.0, 65535.0));
}

} // namespace

std::uint16_t ScaleLimitToRaw(double typed, PresentationUnit unit, IrFormat irFormat, const RadiometricState& state)
{
    if (unit == PresentationSignal)
        return SaturateToRaw(typed);
    const double kelvin = ToKelvin(typed, TemperatureUnitForPresentation(unit));
    // Both conversions saturate to 32 bits themselves.
    const std::int32_t raw =
        irFormat == IrFormatSignal ? state.KelvinToSignal(kelvin) : state.KelvinToLinearCounts(kelvin, irFormat);
    return SaturateToRaw(raw);
}

} // namespace measurement
