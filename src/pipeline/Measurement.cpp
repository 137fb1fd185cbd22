#include "pipeline/Measurement.h"

#include "pipeline/FrameKernels.h"

#include <algorithm>

namespace pipeline {

MeasurementArea DefaultArea(int imageWidth, int imageHeight)
{
    return {imageWidth / 2 - 5, imageHeight / 2 - 5, 10, 10, true};
}

AreaStatistics MeasureArea(const std::uint16_t* frame, int width, int height, const MeasurementArea& area, bool flip,
    std::uint16_t lower, std::uint16_t upper)
{
    AreaStatistics s;
    if (!frame || width <= 0 || height <= 0)
        return s;

    // 64-bit so that no coordinate the dialog accepts can overflow.
    std::int64_t x0 = area.x, y0 = area.y;
    const std::int64_t w = area.width, h = area.height;
    if (flip) {
        x0 = std::int64_t{width} - area.x - w;
        y0 = std::int64_t{height} - area.y - h;
    }
    const std::int64_t left = std::max<std::int64_t>(x0, 0);
    const std::int64_t top = std::max<std::int64_t>(y0, 0);
    const std::int64_t right = std::min<std::int64_t>(x0 + w, width);   // exclusive
    const std::int64_t bottom = std::min<std::int64_t>(y0 + h, height); // exclusive

    if (left >= right || top >= bottom)
        return s;

    const bool vector = kernels::HasAvx2();
    const auto n = static_cast<std::size_t>(right - left);
    for (std::int64_t row = top; row < bottom; ++row) {
        const std::uint16_t* p = frame + row * width + left;
        if (vector) {
            kernels::AreaRowAvx2(p, n, lower, upper, s);
            continue;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint16_t v = p[i];
            if (v < lower || v > upper)
                continue;
            s.min = std::min(s.min, v);
            s.max = std::max(s.max, v);
            s.sum += v;
            ++s.count;
        }
    }
    return s;
}

std::uint32_t CentreValue(const std::uint16_t* frame, int width, int height)
{
    const int r0 = height / 2 - 1, c0 = width / 2 + 1;
    if (!frame || r0 < 0 || r0 + 1 >= height || c0 + 1 >= width)
        return 0;
    const std::uint16_t* a = frame + static_cast<std::size_t>(r0) * width + c0;
    const std::uint16_t* b = a + width;
    return (std::uint32_t{a[0]} + a[1] + b[0] + b[1]) >> 2;
}

namespace {

int ScaleAxis(int pos, int windowSize, int frameSize)
{
    if (windowSize == 0 || frameSize <= 0)
        return 0;
    const float q = static_cast<float>(static_cast<std::int64_t>(pos) * frameSize) / static_cast<float>(windowSize);
    // Clamp before converting so that no quotient is out of the integer range.
    if (!(q > 0.0f))
        return 0;
    if (q >= static_cast<float>(frameSize - 1))
        return frameSize - 1;
    return static_cast<int>(q);
}

} // namespace

FramePixel MapPointerToFrame(int x, int y, int windowWidth, int windowHeight, int width, int height, bool flip)
{
    FramePixel p{ScaleAxis(x, windowWidth, width), ScaleAxis(y, windowHeight, height)};
    if (flip) {
        // A non-positive size maps to 0 (no "size - 1" that could overflow).
        p.column = width > 0 ? width - 1 - p.column : 0;
        p.row = height > 0 ? height - 1 - p.row : 0;
    }
    return p;
}

} // namespace pipeline
