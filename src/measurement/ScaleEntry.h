#pragma once
// Display-scale limits typed by the operator, turned into the raw values the palette spans.
#include "app/QuorvisTypes.h"
#include "radiometry/RadiometricModel.h"

#include <cstdint>

namespace measurement {

// The raw limit for a value typed in the presentation unit: the value itself, truncated toward
// zero, for Signal; otherwise the temperature converted to kelvin and then to a signal (by the
// camera family's radiometric form, signal pixels) or to counts (temperature-linear pixels).
// The result saturates to the 16-bit range of raw values (70000 gives 65535, -5 gives 0); a value
// that is not a number gives 0.
std::uint16_t ScaleLimitToRaw(double typed, PresentationUnit unit, IrFormat irFormat, const RadiometricState& state);

} // namespace measurement
