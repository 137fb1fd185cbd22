#include "pipeline/FrameRenderer.h"

#include "pipeline/FrameKernels.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pipeline {

DisplayRange ComputeDisplayRange(const std::uint16_t* values, std::size_t count, RangeBounds bounds)
{
    if (kernels::HasAvx512Range())
        return kernels::RangeAvx512(values, count, bounds);
    if (kernels::HasAvx2())
        return kernels::RangeAvx2(values, count, bounds);
    return ComputeDisplayRangeScalar(values, count, bounds);
}

DisplayRange ComputeDisplayRangeScalar(const std::uint16_t* values, std::size_t count, RangeBounds bounds)
{
    // A value that does not qualify takes the neutral element instead (branch-free).
    std::uint16_t lo = 65535, hi = 0;
    const std::uint16_t lower = bounds.lower, upper = bounds.upper;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t v = values[i];
        lo = std::min<std::uint16_t>(lo, v > lower ? v : 65535);
        hi = std::max<std::uint16_t>(hi, v < upper ? v : 0);
    }
    return {lo, hi};
}

namespace {

// The level of offset d = v - min (0 <= d < span) by the single-precision formula.
inline int LevelOfOffset(std::int32_t d, std::int32_t span)
{
    const float q = static_cast<float>(d) / static_cast<float>(span) * 255.0f;
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(q)) >> 1;
}

// Palette entry `level` as 0xFFRRGGBB: the bytes of a 32-bit pixel.
inline std::uint32_t PackColour(const Palette& p, int level)
{
    return 0xFF000000u | std::uint32_t{p[3 * level]} << 16 | std::uint32_t{p[3 * level + 1]} << 8 |
        std::uint32_t{p[3 * level + 2]};
}

// The same colour with red, green, blue in its three low bytes: the bytes of a 24-bit pixel.
inline std::uint32_t Rgb24Word(std::uint32_t colour)
{
    return __builtin_bswap32(colour) >> 8;
}

inline void StorePixel(std::uint8_t* out, std::size_t j, std::uint32_t colour, PixelLayout layout)
{
    if (layout == PixelLayout::Xrgb32) {
        std::memcpy(out + 4 * j, &colour, 4);
    } else {
        const std::uint32_t rgb = Rgb24Word(colour);
        std::memcpy(out + 3 * j, &rgb, 3);
    }
}

// The table kernel's loop; the orientation and the layout are template arguments, so that each
// variant compiles to straight-line code at any optimisation level.
template<bool Flip, PixelLayout L>
void MapByTable(
    const std::uint16_t* raw, std::size_t count, std::size_t pixels, std::uint8_t* out, const std::uint32_t* lut)
{
    std::size_t j = 0;
    // Raw values are read four at a time as one 64-bit word and split by shifts, which assumes
    // little-endian order (as do the colours). With flip, display pixels j .. j + 3 are raw values
    // count - 1 - j down to count - 4 - j: the four in the word are taken from the top down.
    const auto word = [raw, count](std::size_t at) {
        std::uint64_t w;
        std::memcpy(&w, Flip ? raw + (count - at - 4) : raw + at, 8);
        return w;
    };
    const auto value = [](std::uint64_t w, int k) {
        return static_cast<std::size_t>((w >> (Flip ? 16 * (3 - k) : 16 * k)) & 0xFFFF);
    };
    if constexpr (std::endian::native == std::endian::little) {
        if constexpr (L == PixelLayout::Xrgb32) {
            for (; j + 4 <= pixels; j += 4) {
                const std::uint64_t w = word(j);
                std::memcpy(out + 4 * j, &lut[value(w, 0)], 4);
                std::memcpy(out + 4 * j + 4, &lut[value(w, 1)], 4);
                std::memcpy(out + 4 * j + 8, &lut[value(w, 2)], 4);
                std::memcpy(out + 4 * j + 12, &lut[value(w, 3)], 4);
            }
        } else {
            // Eight pixels per step, each colour written as a 4-byte store whose fourth byte the
            // next pixel's store overwrites. The loop stops while at least one pixel is left, so
            // no store reaches past the image.
            for (; j + 8 < pixels; j += 8) {
                const std::uint64_t a = word(j), b = word(j + 4);
                std::uint8_t* o = out + 3 * j;
#pragma GCC unroll 4
                for (int k = 0; k < 4; ++k) {
                    const std::uint32_t c = Rgb24Word(lut[value(a, k)]);
                    std::memcpy(o + 3 * k, &c, 4);
                }
#pragma GCC unroll 4
                for (int k = 0; k < 4; ++k) {
                    const std::uint32_t c = Rgb24Word(lut[value(b, k)]);
                    std::memcpy(o + 12 + 3 * k, &c, 4);
                }
            }
        }
    }
    for (; j < pixels; ++j)
        StorePixel(out, j, lut[Flip ? raw[count - 1 - j] : raw[j]], L);
}

} // namespace

int PaletteLevel(std::uint16_t v, DisplayRange range)
{
    if (v < range.min)
        return 0;
    if (v > range.max)
        return kPaletteEntries - 1;
    return LevelOfOffset(std::int32_t{v} - range.min, RangeSpan(range));
}

void ConvertXrgb32ToRgb24(const std::uint8_t* xrgb, std::size_t pixels, std::uint8_t* rgb)
{
    for (std::size_t j = 0; j < pixels; ++j) {
        rgb[3 * j] = xrgb[4 * j + 2];
        rgb[3 * j + 1] = xrgb[4 * j + 1];
        rgb[3 * j + 2] = xrgb[4 * j];
    }
}

PaletteMapper::PaletteMapper() : table(65536, 0)
{
    SetKernel(Kernel::Auto);
}

PaletteMapper::~PaletteMapper() = default;

bool PaletteMapper::KernelAvailable(Kernel kernel)
{
    switch (kernel) {
    case Kernel::Avx2: return kernels::HasAvx2();
    case Kernel::Avx512: return kernels::HasAvx512Map();
    default: return true;
    }
}

void PaletteMapper::SetKernel(Kernel kernel)
{
    // Auto leaves out Avx2: measured, it renders a frame more slowly than Table (see the
    // rendering benchmark).
    if (kernel == Kernel::Auto)
        kernel = KernelAvailable(Kernel::Avx512) ? Kernel::Avx512 : Kernel::Table;
    active = KernelAvailable(kernel) ? kernel : Kernel::Table;
}

void PaletteMapper::Prepare(DisplayRange newRange, const Palette& newPalette)
{
    range = newRange;
    palette = newPalette;
    haveRange = true;
    if (active != Kernel::Table) {
        for (int k = 0; k < kPaletteEntries; ++k)
            for (int c = 0; c < 3; ++c)
                planes[c][k] = palette[3 * k + c];
    } else {
        PrepareTable();
    }
}

void PaletteMapper::Fill(std::uint32_t from, std::uint32_t to, std::uint32_t colour)
{
    from = std::max(from, dirtyFrom);
    to = std::min(to, dirtyTo);
    if (from > to)
        return;
    std::fill(table.begin() + from, table.begin() + to + 1, colour);
}

void PaletteMapper::PrepareTable()
{
    if (tableValid && range == tableRange && palette == tablePalette)
        return;

    // Entries below both the old and the new minimum show entry 0 either way, entries above
    // every old and new limit show entry 127; only the values between can change.
    if (tableValid && palette == tablePalette) {
        dirtyFrom = std::min(range.min, tableRange.min);
        dirtyTo = std::max({range.min, range.max, tableRange.min, tableRange.max});
    } else {
        dirtyFrom = 0;
        dirtyTo = 65535;
    }
    tableRange = range;
    tablePalette = palette;
    tableValid = true;

    const std::uint32_t lowColour = PackColour(palette, 0);
    const std::uint32_t highColour = PackColour(palette, kPaletteEntries - 1);
    if (range.min > 0)
        Fill(0, range.min - 1u, lowColour);
    if (range.min > range.max) {
        // Every value from min upwards lies above max.
        Fill(range.min, 65535, highColour);
        return;
    }
    if (range.max < 65535)
        Fill(range.max + 1u, 65535, highColour);

    // Inside the range the level never decreases as v grows (each step of the formula is
    // monotonic), so the range splits into at most 128 runs of one level. Find where each level
    // starts: an estimate from the exact quotient, corrected with the formula itself.
    const std::int32_t span = RangeSpan(range);
    std::int32_t start = 0; // offset where the current level begins
    for (int level = 0; level < kPaletteEntries; ++level) {
        std::int32_t next = span; // offset where level + 1 begins
        if (level + 1 < kPaletteEntries) {
            const std::int64_t guess = (std::int64_t{2} * (level + 1) * span + 254) / 255;
            next = static_cast<std::int32_t>(std::clamp<std::int64_t>(guess, start, span));
            while (next > start && LevelOfOffset(next - 1, span) > level)
                --next;
            while (next < span && LevelOfOffset(next, span) <= level)
                ++next;
        }
        if (next > start) {
            Fill(range.min + static_cast<std::uint32_t>(start), range.min + static_cast<std::uint32_t>(next - 1),
                PackColour(palette, level));
        }
        start = next;
    }
}

void PaletteMapper::Map(
    const std::uint16_t* raw, std::size_t count, std::uint8_t* out, std::size_t outBytes, bool flip, PixelLayout layout)
{
    const std::size_t pixels = std::min(outBytes / BytesPerPixel(layout), count);
    if (pixels == 0 || !haveRange)
        return;

    if (active != Kernel::Table) {
        const std::size_t done = active == Kernel::Avx512
            ? kernels::MapAvx512(raw, count, pixels, out, layout, flip, range, planes)
            : kernels::MapAvx2(raw, count, pixels, out, layout, flip, range, planes);
        // The last pixels (fewer than one block) by the formula itself.
        for (std::size_t j = done; j < pixels; ++j)
            StorePixel(out, j, PackColour(palette, PaletteLevel(raw[flip ? count - 1 - j : j], range)), layout);
        return;
    }

    if (flip) {
        layout == PixelLayout::Xrgb32 ? MapByTable<true, PixelLayout::Xrgb32>(raw, count, pixels, out, table.data())
                                      : MapByTable<true, PixelLayout::Rgb24>(raw, count, pixels, out, table.data());
    } else {
        layout == PixelLayout::Xrgb32 ? MapByTable<false, PixelLayout::Xrgb32>(raw, count, pixels, out, table.data())
                                      : MapByTable<false, PixelLayout::Rgb24>(raw, count, pixels, out, table.data());
    }
}

void DrawAreaOverlay(std::uint8_t* pixels, int width, int height, const MeasurementArea& area, PixelLayout layout)
{
    if (!area.active || !pixels || width <= 0 || height <= 0)
        return;
    const std::size_t bytes = BytesPerPixel(layout);
    const std::int64_t stride = std::int64_t{width} * static_cast<std::int64_t>(bytes);
    std::uint8_t red[4] = {255, 0, 0, 0};
    if (layout == PixelLayout::Xrgb32) {
        const std::uint32_t colour = 0xFFFF0000u;
        std::memcpy(red, &colour, 4);
    }
    auto plot = [&](std::int64_t col, std::int64_t row) {
        if (col < 0 || col >= width || row < 0 || row >= height)
            return;
        std::memcpy(pixels + row * stride + col * static_cast<std::int64_t>(bytes), red, bytes);
    };
    const std::int64_t x = area.x, y = area.y, w = area.width, h = area.height;
    // Only the part of each edge that can fall inside the image is walked.
    const std::int64_t colFrom = std::max<std::int64_t>(x, 0), colTo = std::min<std::int64_t>(x + w - 1, width - 1);
    const std::int64_t rowFrom = std::max<std::int64_t>(y, 0), rowTo = std::min<std::int64_t>(y + h, height - 1);
    for (std::int64_t col = colFrom; col <= colTo; ++col) { // top and bottom edges
        plot(col, y);
        plot(col, y + 1);
        plot(col, y + h - 1);
        plot(col, y + h);
    }
    for (std::int64_t row = rowFrom; row <= rowTo; ++row) { // left and right edges
        plot(x, row);
        plot(x + 1, row);
        plot(x + w - 1, row);
        plot(x + w, row);
    }
}

} // namespace pipeline
