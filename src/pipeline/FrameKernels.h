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

// The level formula in the form the vector kernels evaluate, with the same single-precision
// operations: the offset d = v - origin clamped to 0 .. cap, then
// level = trunc(float(d) / span * 127.5). It gives PaletteLevel for every value:
// - Inside the range (origin min, span max - min + 1) it is the formula itself: multiplying by
//   127.5 instead of 255 halves the product exactly (a power of two), truncating half of a
//   non-negative number is halving its truncation (the formula's shift), and the product stays
//   below 255, so the formula's "low 8 bits" change nothing.
// - Below the range the clamped offset is 0: level 0. Above it the offset is clamped to the
//   span, the quotient is exactly 1 and the level 127.
// - With min above max (every value from min up lies above max), origin min - 1 with span 1
//   gives 0 below min and 127 from min on.
// cap is the span where it fits 16 bits; the one span that does not (65536, the whole range)
// has no value above it.
struct LevelRule {
    std::uint16_t origin = 0;
    std::uint16_t cap = 0;
    float span = 1.0f;
};
LevelRule LevelRuleFor(DisplayRange range);

// Render the leading whole blocks of 64 (AVX-512) or 32 (AVX2) display pixels of `pixels`
// (display pixel j from raw value j, or count - 1 - j with `flip`) into `out` in `layout`, by
// the level rule and the palette planes (red, green, blue; 128 entries each). They return how
// many display pixels they rendered; the caller renders the rest.
std::size_t MapAvx512(const std::uint16_t* raw, std::size_t count, std::size_t pixels, std::uint8_t* out,
    PixelLayout layout, bool flip, DisplayRange range, const std::uint8_t (*planes)[kPaletteEntries]);
std::size_t MapAvx2(const std::uint16_t* raw, std::size_t count, std::size_t pixels, std::uint8_t* out,
    PixelLayout layout, bool flip, DisplayRange range, const std::uint8_t (*planes)[kPaletteEntries]);

} // namespace pipeline::kernels
