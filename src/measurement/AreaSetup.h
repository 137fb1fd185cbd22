#pragma once
// The measurement area as the set-up dialog edits it, and as the worker measures and draws it.
#include "pipeline/Measurement.h"

#include <cstdint>

namespace measurement {

// The dialog's values: unsigned integers as typed, and the "Active" choice.
struct AreaSetupValues {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool active = true;
    bool operator==(const AreaSetupValues&) const = default;
};

// The worker's area for a frame of frameWidth × frameHeight: the rectangle clipped to the frame
// (a corner beyond the frame moves to its edge, a size beyond it shrinks to what fits), so every
// value fits a signed 32-bit coordinate and nothing outside the frame is ever measured or drawn.
pipeline::MeasurementArea AreaForFrame(const AreaSetupValues& values, int frameWidth, int frameHeight);

// The dialog's values for an area the worker holds (negative coordinates show as 0).
AreaSetupValues ValuesOfArea(const pipeline::MeasurementArea& area);

} // namespace measurement
