#pragma once
// Turning 16-bit raw frames into the display image: the display range, the palette level of a
// raw value, the mapper that renders a frame, the measurement-area overlay, and the two forms a
// display image takes in memory.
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

inline std::int32_t RangeSpan(DisplayRange r)
{
    return std::int32_t{r.max} - std::int32_t{r.min} + 1;
}
inline std::int32_t RangeMid(DisplayRange r)
{
    return (std::int32_t{r.min} + std::int32_t{r.max}) / 2;
}

// The automatic range: the lowest value strictly above bounds.lower and the highest strictly
// below bounds.upper. With no qualifying value the result is {65535, 0}. Uses the processor's
// vector instructions where it has them.
DisplayRange ComputeDisplayRange(const std::uint16_t* values, std::size_t count, RangeBounds bounds);
// The same, one value at a time (the reference and the fallback).
DisplayRange ComputeDisplayRangeScalar(const std::uint16_t* values, std::size_t count, RangeBounds bounds);

// The palette level (0 to 127) of one raw value, by the single-precision formula
// q = float(v - min) / float(span) * 255, level = (low 8 bits of trunc(q)) >> 1; values below
// the range give 0, above it 127. This is the definition the level table reproduces.
int PaletteLevel(std::uint16_t v, DisplayRange range);

// How the pixels of a display image lie in memory, rows top to bottom without padding.
enum class PixelLayout {
    // 3 bytes: red, green, blue. The display image as saved to a bitmap.
    Rgb24,
    // 4 bytes: the 32-bit value 0xFFRRGGBB in little-endian order (blue, green, red, 255). What
    // the screen draws without converting it (an opaque 32-bit RGB image).
    Xrgb32,
};

constexpr std::size_t BytesPerPixel(PixelLayout layout)
{
    return layout == PixelLayout::Rgb24 ? 3 : 4;
}

// The 24-bit form of `pixels` pixels of a 32-bit image.
void ConvertXrgb32ToRgb24(const std::uint8_t* xrgb, std::size_t pixels, std::uint8_t* rgb);

// Renders raw frames through a palette for one display range, in either pixel layout, exactly as
// the per-pixel formula of PaletteLevel gives. The kernels produce the same bytes:
// - Table: a colour for every possible raw value, rebuilt per range or palette change (only the
//   part a range change touches), then one look-up per pixel. Runs everywhere.
// - Avx2, Avx512: the formula itself on 8 or 16 pixels at a time with the same single-precision
//   operations (so the same results), and the palette applied with byte shuffles or permutes; no
//   table to rebuild. Avx512 needs AVX-512 F, BW and VBMI.
// Auto picks Avx512 where the processor has it, Table otherwise (see SetKernel). All storage is
// allocated at construction.
class PaletteMapper {
public:
    enum class Kernel { Auto, Table, Avx2, Avx512 };

    PaletteMapper();
    ~PaletteMapper();
    PaletteMapper(const PaletteMapper&) = delete;
    PaletteMapper& operator=(const PaletteMapper&) = delete;

    // Whether the processor runs `kernel` (Auto and Table always).
    static bool KernelAvailable(Kernel kernel);
    // For tests and benchmarks; a request for a kernel the processor lacks falls back to Table.
    void SetKernel(Kernel kernel);
    Kernel ActiveKernel() const { return active; }

    void Prepare(DisplayRange range, const Palette& palette);

    // Renders min(outBytes / BytesPerPixel(layout), count) display pixels. Display pixel j takes
    // raw value j, or count - 1 - j when `flip` is set (the image turned by 180 degrees).
    void Map(const std::uint16_t* raw, std::size_t count, std::uint8_t* out, std::size_t outBytes, bool flip,
        PixelLayout layout = PixelLayout::Rgb24);

private:
    void PrepareTable();
    void Fill(std::uint32_t from, std::uint32_t to, std::uint32_t colour); // [from, to], clipped to the dirty span

    Kernel active = Kernel::Table;
    DisplayRange range;
    Palette palette{};
    bool haveRange = false;

    // Table kernel: colour of every raw value as 0xFFRRGGBB, and what it was built for.
    std::vector<std::uint32_t> table;
    bool tableValid = false;
    DisplayRange tableRange;
    Palette tablePalette{};
    std::uint32_t dirtyFrom = 0, dirtyTo = 0;

    // Vector kernels: the palette as three 128-byte planes.
    alignas(64) std::uint8_t planes[3][kPaletteEntries] = {};
};

// Draws the measurement area's red rectangle, two pixels thick, over an image of width × height
// pixels. It covers columns x to x + width and rows y to y + height of the area; pixels outside
// the image are skipped. Nothing is drawn when the area is inactive.
void DrawAreaOverlay(
    std::uint8_t* pixels, int width, int height, const MeasurementArea& area, PixelLayout layout = PixelLayout::Rgb24);

} // namespace pipeline
