#pragma once
// Measurement geometry and values taken from raw frames: the measurement area and its
// statistics, the centre block, and the mapping of a pointer position to a frame pixel.
#include <cstdint>

namespace pipeline {

// The measurement area in display coordinates (the frame as shown, after any rotation).
struct MeasurementArea {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool active = false;
    bool operator==(const MeasurementArea&) const = default;
};

// The centred 10 × 10 area a new worker starts with.
MeasurementArea DefaultArea(int imageWidth, int imageHeight);

struct AreaStatistics {
    std::uint16_t min = 65535;
    std::uint16_t max = 0;
    std::uint64_t sum = 0;
    std::uint32_t count = 0; // values that lay within the bounds
    // Mean truncated toward zero; only meaningful when count > 0.
    std::uint16_t Average() const { return count ? static_cast<std::uint16_t>(sum / count) : 0; }
};

// Scans the frame pixels under `area` (display coordinates; with `flip` the frame is shown
// rotated by 180 degrees). Values count when lower <= v <= upper. The rectangle is clipped to
// the frame, so nothing outside it is read.
AreaStatistics MeasureArea(const std::uint16_t* frame, int width, int height, const MeasurementArea& area, bool flip,
    std::uint16_t lower, std::uint16_t upper);

// Mean of the 2 × 2 block at rows h/2 - 1 and h/2, columns w/2 + 1 and w/2 + 2 (integer halves),
// or 0 when the frame is too small to hold it.
std::uint32_t CentreValue(const std::uint16_t* frame, int width, int height);

struct FramePixel {
    int column = 0;
    int row = 0;
    bool operator==(const FramePixel&) const = default;
};

// Maps a pointer position relative to a display window of windowWidth × windowHeight to the
// frame pixel under it: scaled in single precision, truncated, clamped to the frame, then turned
// by 180 degrees when `flip` is set. A window of zero width (height) maps to column (row) 0.
FramePixel MapPointerToFrame(int x, int y, int windowWidth, int windowHeight, int width, int height, bool flip);

} // namespace pipeline
