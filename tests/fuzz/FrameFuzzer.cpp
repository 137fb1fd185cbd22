// A camera frame with hostile geometry, a short frame, a hostile measurement area and pointer:
// rendering, the automatic range, the area statistics, the overlay, the status block and the
// pointer mapping must never read or write outside their buffers, and every kernel must give the
// bytes of the per-pixel formula.
//
// Input: a 24-byte header, then raw pixel values (little-endian, as many as there are).
//   0  width (1..96)   1 height (1..96)   2 flags: bit 0 flip, bits 1-2 palette
//   3  padding         4 range min (u16)  6 range max (u16)
//   8  area x, y, width, height (i16 each; any value)
//   16 pointer x, y (i16), window width, height (i16)
#include "pipeline/FrameGeometry.h"
#include "pipeline/FrameRenderer.h"
#include "pipeline/Measurement.h"
#include "pipeline/Palette.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void Check(bool promise)
{
    if (!promise)
        __builtin_trap();
}

std::uint16_t U16(const std::uint8_t* p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

std::int16_t I16(const std::uint8_t* p)
{
    return std::int16_t(U16(p));
}

constexpr std::size_t kHeader = 24;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < kHeader)
        return 0;
    const int width = 1 + data[0] % 96;
    const int height = 1 + data[1] % 96;
    const bool flip = data[2] & 1;
    const pipeline::Palette* palette = pipeline::PaletteForIndex((data[2] >> 1) & 3);
    if (!palette)
        palette = &pipeline::GreyPalette();
    const pipeline::DisplayRange range{U16(data + 4), U16(data + 6)};
    const pipeline::MeasurementArea area{I16(data + 8), I16(data + 10), I16(data + 12), I16(data + 14), true};

    // The pixels the frame brought, exactly as long as it was: a short frame stays short.
    const std::size_t count = (size - kHeader) / 2;
    std::vector<std::uint16_t> raw(count);
    for (std::size_t i = 0; i < count; ++i)
        raw[i] = U16(data + kHeader + 2 * i);

    // The automatic range: the vector code agrees with the scalar reference.
    const pipeline::RangeBounds bounds{U16(data + 4), U16(data + 6)};
    const pipeline::DisplayRange fast = pipeline::ComputeDisplayRange(raw.data(), count, bounds);
    const pipeline::DisplayRange reference = pipeline::ComputeDisplayRangeScalar(raw.data(), count, bounds);
    Check(fast.min == reference.min && fast.max == reference.max);

    // Rendering into a picture of the frame's geometry, whatever the frame's length: every
    // kernel the processor runs gives the formula's colour for each pixel it renders.
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    for (const pipeline::PixelLayout layout : {pipeline::PixelLayout::Xrgb32, pipeline::PixelLayout::Rgb24}) {
        const std::size_t bytes = pixels * pipeline::BytesPerPixel(layout);
        std::vector<std::uint8_t> expected;
        for (const auto kernel : {pipeline::PaletteMapper::Kernel::Table, pipeline::PaletteMapper::Kernel::Avx2,
                 pipeline::PaletteMapper::Kernel::Avx512}) {
            if (!pipeline::PaletteMapper::KernelAvailable(kernel))
                continue;
            // One mapper per kernel for the whole run, as the worker keeps one: its table is
            // rebuilt only where a range or palette change touches it.
            static pipeline::PaletteMapper mappers[3];
            pipeline::PaletteMapper& mapper = mappers[int(kernel) - 1];
            mapper.SetKernel(kernel);
            mapper.Prepare(range, *palette);
            std::vector<std::uint8_t> out(bytes, 0xA5);
            mapper.Map(raw.data(), count, out.data(), out.size(), flip, layout);
            const std::size_t rendered = std::min(pixels, count);
            for (std::size_t j = 0; j < rendered; ++j) {
                const std::uint16_t v = raw[flip ? count - 1 - j : j];
                const std::uint8_t* colour = palette->data() + 3 * std::size_t(pipeline::PaletteLevel(v, range));
                const std::uint8_t* p = out.data() + j * pipeline::BytesPerPixel(layout);
                if (layout == pipeline::PixelLayout::Rgb24)
                    Check(p[0] == colour[0] && p[1] == colour[1] && p[2] == colour[2]);
                else
                    Check(p[0] == colour[2] && p[1] == colour[1] && p[2] == colour[0] && p[3] == 0xFF);
            }
            for (std::size_t b = rendered * pipeline::BytesPerPixel(layout); b < bytes; ++b)
                Check(out[b] == 0xA5); // nothing beyond what the frame held
            if (expected.empty())
                expected = out;
            else
                Check(out == expected);
        }
        // The overlay stays inside the picture whatever the area.
        std::vector<std::uint8_t> picture(bytes, 0);
        pipeline::DrawAreaOverlay(picture.data(), width, height, area, layout);
    }

    // Measurement reads a whole frame of the geometry (the worker measures only frames that hold
    // one); the area is clipped to it.
    std::vector<std::uint16_t> frame(pixels, 0);
    std::copy_n(raw.begin(), std::min(pixels, count), frame.begin());
    const pipeline::AreaStatistics s =
        pipeline::MeasureArea(frame.data(), width, height, area, flip, bounds.lower, bounds.upper);
    Check(s.count <= pixels);
    if (s.count > 0)
        Check(s.min <= s.max && s.Average() >= s.min && s.Average() <= s.max);
    pipeline::CentreValue(frame.data(), width, height);

    // The pointer lands on a pixel of the frame, wherever it is and whatever the window's size.
    const pipeline::FramePixel at = pipeline::MapPointerToFrame(
        I16(data + 16), I16(data + 18), I16(data + 20), I16(data + 22), width, height, flip);
    Check(at.column >= 0 && at.column < width && at.row >= 0 && at.row < height);

    // The status block after the pixel rows, where the frame is long enough to hold one.
    if (count * 2 >= pixels * 2 + pipeline::kFrameStatusSize)
        pipeline::DecodeFrameStatus(data + kHeader + pixels * 2);
    return 0;
}
