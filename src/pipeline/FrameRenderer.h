#pragma once
// Turning 16-bit raw frames into the RGB display image: the display range, the palette level of
// a raw value, the level table that renders a frame, and the measurement-area overlay.
#include "pipeline/FrameGeometry.h"
#include "pipeline/Measurement.h"
#include "pipeline/Palette.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pipeline {

// Raw values shown as palette entries 0 (min) and 127 (max). min may lie above max.
struct DisplayRange {
    std::uint16_t min = 0;
    std::uint16_t max = 0;
    bool operator==(const DisplayRange&) const = default;
};

inline std::int32_t RangeSpan(DisplayRange r) { return std::int32_t{r.max} - std::int32_t{r.min} + 1; }
inline std::int32_t RangeMid(DisplayRange r) { return (std::int32_t{r.min} + std::int32_t{r.max}) / 2; }

// The automatic range: the lowest value strictly above bounds.lower and the highest strictly
// below bounds.upper. With no qualifying value the result is {65535, 0}.
DisplayRange ComputeDisplayRange(const std::uint16_t* values, std::size_t count, RangeBounds bounds);

// The palette level (0 to 127) of one raw value, by the single-precision formula
// q = float(v - min) / float(span) * 255, level = (low 8 bits of trunc(q)) >> 1; values below
// the range give 0, above it 127. This is the definition the level table reproduces.
int PaletteLevel(std::uint16_t v, DisplayRange range);

// Maps every possible raw value to its RGB colour for one range and palette, so that rendering
// a frame is one table look-up per pixel. Prepare only redoes the part of the table that a range
// change touches; the storage is allocated once.
class LevelTable {
public:
    LevelTable();

    void Prepare(DisplayRange range, const Palette& palette);

    // Colour of raw value v: byte 0 red, byte 1 green, byte 2 blue, byte 3 zero.
    std::uint32_t Colour(std::uint16_t v) const { return table[v]; }

    // Renders min(rgbBytes / 3, count) display pixels. Display pixel j takes raw value j, or
    // count - 1 - j when `flip` is set (the image turned by 180 degrees).
    void Map(const std::uint16_t* raw, std::size_t count, std::uint8_t* rgb, std::size_t rgbBytes, bool flip) const;

private:
    void Fill(std::uint32_t from, std::uint32_t to, std::uint32_t colour); // [from, to], clipped to the dirty span
    std::vector<std::uint32_t> table; // 65536 entries
    bool valid = false;
    DisplayRange builtRange;
    Palette builtPalette{};
    std::uint32_t dirtyFrom = 0, dirtyTo = 0;
};

// Draws the measurement area's red rectangle, two pixels thick, over an RGB image of
// width × height pixels (rows width × 3 bytes apart). It covers columns x to x + width and rows
// y to y + height of the area; pixels outside the image are skipped. Nothing is drawn when the
// area is inactive.
void DrawAreaOverlay(std::uint8_t* rgb, int width, int height, const MeasurementArea& area);

} // namespace pipeline
