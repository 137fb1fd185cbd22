#pragma once
// Vector kernels of rendering and measurement, for the processors that have the instructions.
// Internal to the pipeline (and its tests): callers use ComputeDisplayRange, PaletteMapper and
// MeasureArea.
#include "pipeline/FrameRenderer.h"

#include <cstddef>
#include <cstdint>

namespace pipeline::kernels {

bool HasAvx2();
bool HasAvx512Range(); // AVX-512 F and BW
bool HasAvx512Map();   // AVX-512 F, BW and VBMI

// The automatic range, as ComputeDisplayRangeScalar gives it.
DisplayRange RangeAvx2(const std::uint16_t* values, std::size_t count, RangeBounds bounds);
DisplayRange RangeAvx512(const std::uint16_t* values, std::size_t count, RangeBounds bounds);

// Adds the values v of one row segment with lower <= v <= upper to the statistics: their count,
// sum, lowest and highest value.
void AreaRowAvx2(
    const std::uint16_t* values, std::size_t count, std::uint16_t lower, std::uint16_t upper, AreaStatistics& s);

// Renders the leading whole blocks of 64 display pixels of `pixels` (display pixel j from raw
// value j, or count - 1 - j with `flip`) by the level formula and the palette planes (red,
// green, blue; 128 entries each). Returns how many display pixels it rendered; the caller
// renders the rest.
std::size_t MapAvx512(const std::uint16_t* raw, std::size_t count, std::size_t pixels, std::uint8_t* rgb, bool flip,
    DisplayRange range, const std::uint8_t (*planes)[kPaletteEntries]);

// The same for blocks of 32 display pixels, with AVX2.
std::size_t MapAvx2(const std::uint16_t* raw, std::size_t count, std::size_t pixels, std::uint8_t* rgb, bool flip,
    DisplayRange range, const std::uint8_t (*planes)[kPaletteEntries]);

} // namespace pipeline::kernels
