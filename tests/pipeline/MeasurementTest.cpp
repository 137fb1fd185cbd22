// Area statistics, the centre block and the pointer-to-pixel mapping.
#include "pipeline/Measurement.h"
#include "pipeline/FrameKernels.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

using namespace pipeline;

namespace {

// A frame whose value encodes its position: v = 10000 + 100 * row + column.
std::vector<std::uint16_t> PositionFrame(int w, int h)
{
    std::vector<std::uint16_t> f(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f[std::size_t(y) * w + x] = static_cast<std::uint16_t>(10000 + 100 * y + x);
    return f;
}

} // namespace

TEST(AreaStatistics, MeasuresTheRectangleAsShown)
{
    const int w = 40, h = 30;
    const auto f = PositionFrame(w, h);
    struct Case {
        MeasurementArea area;
        bool flip;
        std::uint16_t min, max;
        std::uint32_t count;
    };
    const Case cases[] = {
        {{2, 3, 4, 2, true}, false, 10302, 10405, 8},
        // Turned by 180 degrees, an area at the top left covers the frame's bottom right.
        {{0, 0, 10, 10, true}, true, 10000 + 100 * 20 + 30, 10000 + 100 * 29 + 39, 100},
        {{0, 0, w, h, true}, false, 10000, 10000 + 100 * 29 + 39, 1200},
        // Clipped to the frame: nothing outside it is read.
        {{35, 25, 10, 10, true}, false, 10000 + 100 * 25 + 35, 10000 + 100 * 29 + 39, 25},
        {{35, 25, 10, 10, true}, true, 10000, 10000 + 100 * 4 + 4, 25}, // turned: x0 = -5, y0 = -5
        {{-5, -5, 7, 6, true}, false, 10000, 10000 + 100 * 0 + 1, 2},
    };
    for (const Case& c : cases) {
        const AreaStatistics s = MeasureArea(f.data(), w, h, c.area, c.flip, 0, 65535);
        EXPECT_EQ(s.min, c.min) << c.area.x << "," << c.area.y << " flip " << c.flip;
        EXPECT_EQ(s.max, c.max);
        EXPECT_EQ(s.count, c.count);
    }
}

TEST(AreaStatistics, BoundsAreInclusiveAndAverageTruncates)
{
    // Family 0 signal bounds: 2999 and 62001 are left out, 3000 and 62000 count.
    const std::vector<std::uint16_t> f = {2999, 3000, 62000, 62001};
    AreaStatistics s = MeasureArea(f.data(), 4, 1, {0, 0, 4, 1, true}, false, 3000, 62000);
    EXPECT_EQ(s.count, 2u);
    EXPECT_EQ(s.min, 3000);
    EXPECT_EQ(s.max, 62000);
    EXPECT_EQ(s.Average(), 32500);

    const std::vector<std::uint16_t> g = {1000, 1001};
    EXPECT_EQ(MeasureArea(g.data(), 2, 1, {0, 0, 2, 1, true}, false, 0, 65535).Average(), 1000);
}

TEST(AreaStatistics, EmptyAreasGiveTheEmptyExtremes)
{
    const auto f = PositionFrame(8, 8);
    for (MeasurementArea a :
        {MeasurementArea{2, 2, 0, 5, true}, MeasurementArea{2, 2, 5, 0, true}, MeasurementArea{100, 100, 5, 5, true}}) {
        const AreaStatistics s = MeasureArea(f.data(), 8, 8, a, false, 0, 65535);
        EXPECT_EQ(s.min, 65535);
        EXPECT_EQ(s.max, 0);
        EXPECT_EQ(s.count, 0u);
    }
    // No value inside the bounds.
    const AreaStatistics s = MeasureArea(f.data(), 8, 8, {0, 0, 8, 8, true}, false, 0, 9999);
    EXPECT_EQ(s.min, 65535);
    EXPECT_EQ(s.max, 0);
    EXPECT_EQ(s.count, 0u);
}

TEST(AreaStatistics, FullFrameSumDoesNotOverflow)
{
    const std::vector<std::uint16_t> f(1024 * 768, 65535);
    const AreaStatistics s = MeasureArea(f.data(), 1024, 768, {0, 0, 1024, 768, true}, false, 0, 65535);
    EXPECT_EQ(s.sum, 65535ull * 1024 * 768);
    EXPECT_EQ(s.Average(), 65535);
}

// The vector row scan against a plain one, with rows long enough to empty its per-lane counters.
TEST(AreaStatistics, VectorRowScanAgreesWithAPlainScan)
{
    if (!kernels::HasAvx2())
        GTEST_SKIP() << "no AVX2 on this processor";
    std::mt19937 rng(5);
    for (std::size_t n :
        {std::size_t{0}, std::size_t{15}, std::size_t{16}, std::size_t{17}, std::size_t{1000}, std::size_t{1100001}}) {
        std::vector<std::uint16_t> v(n);
        for (auto& x : v)
            x = rng() % 3 ? static_cast<std::uint16_t>(60000 + rng() % 5536) : static_cast<std::uint16_t>(rng());
        for (auto [lower, upper] :
            {std::pair<std::uint16_t, std::uint16_t>{0, 65535}, {3000, 62000}, {65535, 65535}, {10, 5}}) {
            AreaStatistics want;
            for (std::uint16_t x : v) {
                if (x < lower || x > upper)
                    continue;
                want.min = std::min(want.min, x);
                want.max = std::max(want.max, x);
                want.sum += x;
                ++want.count;
            }
            AreaStatistics got;
            kernels::AreaRowAvx2(v.data(), n, lower, upper, got);
            EXPECT_EQ(got.min, want.min) << n << " " << lower << ".." << upper;
            EXPECT_EQ(got.max, want.max) << n;
            EXPECT_EQ(got.sum, want.sum) << n;
            EXPECT_EQ(got.count, want.count) << n;
        }
    }
}

TEST(CentreValue, TwoByTwoBlockRightOfCentre)
{
    // 320 × 240: rows 119 and 120, columns 161 and 162.
    std::vector<std::uint16_t> f(320 * 240, 0);
    f[119 * 320 + 161] = 1000;
    f[119 * 320 + 162] = 1001;
    f[120 * 320 + 161] = 1002;
    f[120 * 320 + 162] = 1004;
    f[119 * 320 + 160] = 60000; // neighbours do not count
    f[121 * 320 + 161] = 60000;
    EXPECT_EQ(CentreValue(f.data(), 320, 240), (1000u + 1001 + 1002 + 1004) >> 2);
    // Frames too small to hold the block.
    EXPECT_EQ(CentreValue(f.data(), 2, 2), 0u);
    EXPECT_EQ(CentreValue(f.data(), 8, 1), 0u);
}

TEST(FlyingSpot, PointerToFramePixel)
{
    struct Case {
        int x, y, ww, wh;
        bool flip;
        FramePixel p;
    };
    const Case cases[] = {
        {0, 0, 640, 480, false, {0, 0}}, {320, 240, 640, 480, false, {160, 120}},
        {639, 479, 640, 480, false, {319, 239}}, {640, 480, 640, 480, false, {319, 239}}, // right and bottom edge
        {-5, -1, 640, 480, false, {0, 0}},                                                // captured outside the window
        {100000, 32767, 640, 480, false, {319, 239}}, {0, 0, 640, 480, true, {319, 239}}, // top-left of a turned image
        {639, 479, 640, 480, true, {0, 0}}, {200, 100, 0, 0, false, {0, 0}},              // zero-sized window
        {200, 100, 0, 0, true, {319, 239}}, {1, 1, 3, 3, false, {106, 80}},               // 320/3 = 106.67, 240/3 = 80
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapPointerToFrame(c.x, c.y, c.ww, c.wh, 320, 240, c.flip), c.p)
            << c.x << "," << c.y << " in " << c.ww << "x" << c.wh;

    // Sizes a camera cannot have (a width of 0x80000000 read into 32 bits): no "size - 1" may
    // overflow on the way; the sanitized build checks it.
    const int huge = std::numeric_limits<int>::max(), wrapped = std::numeric_limits<int>::min();
    EXPECT_EQ(MapPointerToFrame(5, 5, 640, 480, wrapped, wrapped, true), (FramePixel{0, 0}));
    EXPECT_EQ(MapPointerToFrame(640, 480, 640, 480, huge, huge, true), (FramePixel{0, 0}));
    EXPECT_EQ(MapPointerToFrame(0, 0, 640, 480, huge, 1, true), (FramePixel{huge - 1, 0}));
}
