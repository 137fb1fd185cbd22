// Display range, palette levels, the mapper's kernels and pixel layouts (against the per-pixel
// formula), the flip and the area overlay.
#include "pipeline/FrameKernels.h"
#include "pipeline/FrameRenderer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

using namespace pipeline;

namespace {

// A palette is a flat run of red, green, blue byte triples, so entry k starts at byte 3k. Entry
// 37, for example, is bytes 111 to 113. There is no range check: k must be a valid level.
std::array<std::uint8_t, 3> Entry(const Palette& p, int k)
{
    return {p[3 * k], p[3 * k + 1], p[3 * k + 2]};
}

// Reads pixel j of a tightly packed 24-bit image. A 32-bit image has to go through
// ConvertXrgb32ToRgb24 first, because its stride and colour order differ.
std::array<std::uint8_t, 3> PixelAt(const std::vector<std::uint8_t>& rgb, std::size_t j)
{
    return {rgb[3 * j], rgb[3 * j + 1], rgb[3 * j + 2]};
}

// The reference renderer: the per-pixel formula, one pixel at a time, in either layout (24-bit:
// red, green, blue; 32-bit: blue, green, red, 255).
std::vector<std::uint8_t> RenderReference(const std::vector<std::uint16_t>& raw, DisplayRange r, const Palette& p,
    bool flip, PixelLayout layout = PixelLayout::Rgb24)
{
    const std::size_t n = raw.size();
    const std::size_t bytes = BytesPerPixel(layout);
    std::vector<std::uint8_t> out(n * bytes);
    for (std::size_t j = 0; j < n; ++j) {
        // Reversing the linear index turns the image by 180 degrees without needing its width:
        // with n = 15, output pixel 0 takes raw[14] and output pixel 14 takes raw[0].
        const auto e = Entry(p, PaletteLevel(raw[flip ? n - 1 - j : j], r));
        std::uint8_t* px = &out[bytes * j];
        if (layout == PixelLayout::Rgb24) {
            std::memcpy(px, e.data(), 3);
        } else {
            // The palette entry holds red first, so it is written backwards here to put blue in
            // the lowest byte.
            px[0] = e[2];
            px[1] = e[1];
            px[2] = e[0];
            px[3] = 255;
        }
    }
    return out;
}

// The order matters to RandomRangeWalksStayExact, which indexes this array with step % 2: even
// steps use 24 bits and odd steps 32 bits.
constexpr PixelLayout kLayouts[] = {PixelLayout::Rgb24, PixelLayout::Xrgb32};

const char* LayoutName(PixelLayout layout)
{
    return layout == PixelLayout::Rgb24 ? "rgb24" : "xrgb32";
}

std::vector<std::uint16_t> AllValues()
{
    std::vector<std::uint16_t> v(65536);
    // The counter is wider than 16 bits on purpose. A uint16_t would wrap from 65535 to 0 and the
    // loop would not end.
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<std::uint16_t>(i);
    return v;
}

} // namespace

// ---- Palettes ----

TEST(Palettes, GreyIsARampToMidGrey)
{
    // All three channels equal the entry number, so the brightest grey, at entry 127, is (127,
    // 127, 127) and not white.
    const Palette& g = GreyPalette();
    for (int k = 0; k < kPaletteEntries; ++k) {
        const std::uint8_t v = static_cast<std::uint8_t>(k);
        EXPECT_EQ(Entry(g, k), (std::array<std::uint8_t, 3>{v, v, v})) << k;
    }
}

TEST(Palettes, TabledEntriesAtTheLandmarks)
{
    struct Case {
        const Palette* p;
        int k;
        std::array<std::uint8_t, 3> rgb;
    };
    const Case cases[] = {
        {&IronPalette(), 0, {0, 0, 0}},
        {&IronPalette(), 2, {0, 0, 36}},
        {&IronPalette(), 37, {175, 1, 152}},
        {&IronPalette(), 63, {234, 78, 12}},
        {&IronPalette(), 101, {255, 219, 15}},
        {&IronPalette(), 119, {255, 254, 239}},
        {&IronPalette(), 127, {255, 255, 249}},
        {&RainbowPalette(), 1, {0, 0, 0}},
        {&RainbowPalette(), 17, {255, 0, 255}},
        {&RainbowPalette(), 33, {0, 0, 180}},
        {&RainbowPalette(), 49, {0, 255, 255}},
        {&RainbowPalette(), 65, {0, 110, 0}},
        {&RainbowPalette(), 82, {255, 255, 0}},
        {&RainbowPalette(), 99, {200, 0, 0}},
        {&RainbowPalette(), 100, {202, 11, 11}},
        {&RainbowPalette(), 127, {252, 243, 243}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Entry(*c.p, c.k), c.rgb) << "entry " << c.k;
    // The top eight entries of both tables repeat one colour.
    for (int k = 120; k < 128; ++k) {
        // Entry 127 of both tables is checked against a literal colour above, so this comparison
        // ties entries 120 to 127 to that colour too.
        EXPECT_EQ(Entry(IronPalette(), k), Entry(IronPalette(), 127));
        EXPECT_EQ(Entry(RainbowPalette(), k), Entry(RainbowPalette(), 127));
    }
}

// The comparisons are between addresses, so the palette functions must hand out the same object on
// repeated calls. An index just outside 0 to 2, on either side, must give a null pointer and not a
// default palette.
TEST(Palettes, SelectionIndices)
{
    EXPECT_EQ(PaletteForIndex(0), &GreyPalette());
    EXPECT_EQ(PaletteForIndex(1), &IronPalette());
    EXPECT_EQ(PaletteForIndex(2), &RainbowPalette());
    EXPECT_EQ(PaletteForIndex(-1), nullptr);
    EXPECT_EQ(PaletteForIndex(3), nullptr);
}

// ---- Display range ----

struct RangeCase {
    const char* name;
    std::vector<std::uint16_t> values;
    // Both bounds are exclusive: a value equal to lower cannot become the minimum, and a value
    // equal to upper cannot become the maximum.
    RangeBounds bounds;
    DisplayRange expected;
    // Span is max - min + 1 and mid is (min + max) / 2 rounded down. Both are signed 32-bit
    // because min can exceed max: {65535, 0} gives a span of -65534 and a mid of 32767.
    std::int32_t span, mid;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the same
// namespace as RangeCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const RangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class DisplayRangeTest : public testing::TestWithParam<RangeCase> { };

TEST_P(DisplayRangeTest, MinAndMaxOfQualifyingValues)
{
    const RangeCase& c = GetParam();
    // The empty case passes a length of zero, and the data pointer of an empty vector may be null,
    // so the scan must not read through it.
    const DisplayRange r = ComputeDisplayRange(c.values.data(), c.values.size(), c.bounds);
    EXPECT_EQ(r.min, c.expected.min);
    EXPECT_EQ(r.max, c.expected.max);
    EXPECT_EQ(RangeSpan(r), c.span);
    EXPECT_EQ(RangeMid(r), c.mid);
}

// The two bounds act separately: min is the smallest value above lower, starting from 65535, and
// max is the largest value below upper, starting from 0. That is why AllAtOrBelowLower expects
// {65535, 3000}: nothing exceeds 3000, so min keeps its start value, while 3000 is still below
// 62000 and becomes max.
INSTANTIATE_TEST_SUITE_P(Cases, DisplayRangeTest,
    testing::Values(RangeCase{"Uniform", std::vector<std::uint16_t>(64, 5000), {3000, 62000}, {5000, 5000}, 1, 5000},
        RangeCase{"AllZeros", std::vector<std::uint16_t>(64, 0), {0, 65535}, {65535, 0}, -65534, 32767},
        RangeCase{"AllAtOrBelowLower", {3000, 2999, 0, 3000}, {3000, 62000}, {65535, 3000}, -62534, 34267},
        RangeCase{"BoundsExcluded", {3000, 3001, 61999, 62000, 65535}, {3000, 62000}, {3001, 61999}, 58999, 32500},
        RangeCase{"ExtremesNeverQualify", {0, 65535, 7, 9}, {0, 65535}, {7, 9}, 3, 8},
        RangeCase{"Empty", {}, {3000, 62000}, {65535, 0}, -65534, 32767},
        // Long enough for the vectorised scan, with the extremes in the tail.
        RangeCase{"ExtremesInTail",
            [] {
                // With blocks of 16 or 32 values, 1001 leaves a remainder of nine starting at
                // index 992. Both extremes then lie in the remainder, and a scan that dropped it
                // would report 8000 for both ends.
                std::vector<std::uint16_t> v(1001, 8000);
                v[999] = 3002;
                v[1000] = 61000;
                return v;
            }(),
            {3000, 62000}, {3002, 61000}, 57999, 32001}),
    [](const testing::TestParamInfo<RangeCase>& i) { return std::string(i.param.name); });

// ---- Levels ----

TEST(PaletteLevel, WorkedValues)
{
    // Values outside the range clamp to level 0 or 127, so any raw value yields a valid palette
    // index. The cases also fix the rounding: 1500, 500 steps into a span of 1000, gives 63 and
    // not 64, while 1998 already gives 127.
    const DisplayRange r{1000, 1999};
    const std::pair<std::uint16_t, int> cases[] = {
        {0, 0}, {999, 0}, {1000, 0}, {1500, 63}, {1998, 127}, {1999, 127}, {2000, 127}, {65535, 127}};
    for (auto [v, level] : cases)
        EXPECT_EQ(PaletteLevel(v, r), level) << v;
    // Span 1: the one value maps to level 0; min above max: below min 0, everything else 127.
    EXPECT_EQ(PaletteLevel(5000, {5000, 5000}), 0);
    EXPECT_EQ(PaletteLevel(99, {100, 50}), 0);
    EXPECT_EQ(PaletteLevel(100, {100, 50}), 127);
    // 75 is below min and also above max. The expected 0 shows that the test against min takes
    // precedence; testing against max first would give 127.
    EXPECT_EQ(PaletteLevel(75, {100, 50}), 0);
    // {65535, 0} is the range that an all-zero frame produces, so such a frame must land on level
    // 0.
    EXPECT_EQ(PaletteLevel(0, {65535, 0}), 0);
}

// Every kernel the processor offers, so that each is held to the formula.
std::vector<PaletteMapper::Kernel> Kernels()
{
    // Unavailable kernels are left out because SetKernel replaces them with the table kernel.
    // Keeping them would test the table again under another name.
    std::vector<PaletteMapper::Kernel> k;
    for (auto kernel : {PaletteMapper::Kernel::Table, PaletteMapper::Kernel::Avx2, PaletteMapper::Kernel::Avx512})
        if (PaletteMapper::KernelAvailable(kernel))
            k.push_back(kernel);
    return k;
}

const char* KernelName(PaletteMapper::Kernel k)
{
    switch (k) {
    case PaletteMapper::Kernel::Table: return "table";
    case PaletteMapper::Kernel::Avx2: return "avx2";
    case PaletteMapper::Kernel::Avx512: return "avx512";
    default: return "auto";
    }
}

TEST(PaletteMapper, KernelSelection)
{
    using K = PaletteMapper::Kernel;
    PaletteMapper m;
    // Auto picks between AVX-512 and the table. AVX2 is not an automatic choice even where the
    // processor has it, so it runs only when asked for by name.
    const K best = PaletteMapper::KernelAvailable(K::Avx512) ? K::Avx512 : K::Table;
    EXPECT_EQ(m.ActiveKernel(), best); // Auto from construction
    EXPECT_TRUE(PaletteMapper::KernelAvailable(K::Table));
    EXPECT_EQ(PaletteMapper::KernelAvailable(K::Avx2), kernels::HasAvx2());
    EXPECT_EQ(PaletteMapper::KernelAvailable(K::Avx512), kernels::HasAvx512Map());
    for (K k : {K::Table, K::Avx2, K::Avx512}) {
        m.SetKernel(k);
        // Asking for a kernel the processor lacks is not an error and does not keep the previous
        // kernel: the mapper falls back to the table.
        EXPECT_EQ(m.ActiveKernel(), PaletteMapper::KernelAvailable(k) ? k : K::Table) << KernelName(k);
    }
    // Auto must choose afresh here, whatever kernel the loop above left active.
    m.SetKernel(K::Auto);
    EXPECT_EQ(m.ActiveKernel(), best);
}

// Rendering an image that holds every raw value once must give the reference image byte for
// byte, in both orientations and both layouts, for fresh mappers and for mappers carried from one
// range to the next (the table kernel rewrites only the part of its table a change touches).
// The 32-bit image converted to 24 bits, as a saved bitmap is made, must give the 24-bit
// reference as well.
TEST(PaletteMapper, MatchesTheFormulaForEveryValue)
{
    // The order is part of the test, since the carried mapper moves from one range to the next.
    // The list mixes wide, narrow and inverted ranges; {100, 99} has a span of exactly 0, a hazard
    // for any division by the span, and {1000, 1999} comes back later to check a return to an
    // earlier range.
    const std::vector<DisplayRange> ranges = {
        {1000, 1999},
        {5000, 5000},
        {0, 0},
        {65535, 65535},
        {65535, 0},
        {100, 99},
        {40000, 7},
        {0, 65535},
        {1, 65534},
        {3001, 61999},
        {40000, 40001},
        {7, 300},
        {0, 126},
        {0, 127},
        {0, 254},
        {1000, 1999},
        {65534, 65535},
        {1, 65535},
        {65535, 65534},
    };
    const Palette* palettes[] = {&GreyPalette(), &IronPalette(), &RainbowPalette()};
    const std::vector<std::uint16_t> all = AllValues();
    // Sized for the wider layout and shared by both. The comparisons run over the length of the
    // reference image, so in 24-bit passes the unused end of the buffer is ignored.
    std::vector<std::uint8_t> out(all.size() * 4), converted(all.size() * 3);

    for (PaletteMapper::Kernel kernel : Kernels()) {
        for (PixelLayout layout : kLayouts) {
            const std::size_t bytes = all.size() * BytesPerPixel(layout);
            // This mapper lives through all palettes and ranges of one kernel and layout. At a
            // palette change it goes from {65535, 65534} to {1000, 1999}, so colours and range
            // change in a single Prepare call.
            PaletteMapper carried;
            carried.SetKernel(kernel);
            // Stops the test if the mapper fell back to another kernel, since the results below
            // would then be credited to the wrong one.
            ASSERT_EQ(carried.ActiveKernel(), kernel);
            for (const Palette* p : palettes) {
                for (const DisplayRange r : ranges) {
                    // For the second orientation the carried mapper is prepared again with an
                    // unchanged range and palette, and that repeated call must leave its output
                    // correct.
                    for (bool flip : {false, true}) {
                        const auto want = RenderReference(all, r, *p, flip, layout);
                        const std::string what = std::string(KernelName(kernel)) + " " + LayoutName(layout) + " " +
                            std::to_string(r.min) + ".." + std::to_string(r.max) + " flip " + std::to_string(flip);
                        PaletteMapper fresh;
                        fresh.SetKernel(kernel);
                        fresh.Prepare(r, *p);
                        fresh.Map(all.data(), all.size(), out.data(), bytes, flip, layout);
                        EXPECT_TRUE(std::equal(want.begin(), want.end(), out.begin())) << what << " fresh";
                        carried.Prepare(r, *p);
                        carried.Map(all.data(), all.size(), out.data(), bytes, flip, layout);
                        EXPECT_TRUE(std::equal(want.begin(), want.end(), out.begin())) << what << " carried";
                        if (layout == PixelLayout::Xrgb32) {
                            ConvertXrgb32ToRgb24(out.data(), all.size(), converted.data());
                            EXPECT_EQ(converted, RenderReference(all, r, *p, flip)) << what << " converted";
                        }
                    }
                }
            }
        }
    }
}

TEST(PaletteMapper, RandomRangeWalksStayExact)
{
    // Small steps as frame noise makes them, and jumps, including min above max.
    const std::vector<std::uint16_t> all = AllValues();
    for (PaletteMapper::Kernel kernel : Kernels()) {
        // Seeding inside the kernel loop gives all kernels the same walk, so a step number in a
        // failure message means the same range for each of them.
        std::mt19937 rng(12345);
        PaletteMapper mapper;
        mapper.SetKernel(kernel);
        DisplayRange r{7000, 9000};
        for (int step = 0; step < 60; ++step) {
            // The layout alternates on one mapper, so state kept between calls must not depend on
            // the layout used last.
            const PixelLayout layout = kLayouts[step % 2];
            if (step % 10 == 9) {
                r = {static_cast<std::uint16_t>(rng()), static_cast<std::uint16_t>(rng())};
            } else {
                // The remainder is made a signed int before 20 is subtracted, giving steps of -20
                // to 20. Clamping comes before narrowing: from 10, a step of -20 gives -10 and
                // then 0, where a bare cast would wrap to 65526. The ends move independently, so
                // they may cross.
                r.min = static_cast<std::uint16_t>(std::clamp<int>(r.min + int(rng() % 41) - 20, 0, 65535));
                r.max = static_cast<std::uint16_t>(std::clamp<int>(r.max + int(rng() % 41) - 20, 0, 65535));
            }
            const Palette& p = step < 30 ? IronPalette() : RainbowPalette();
            mapper.Prepare(r, p);
            std::vector<std::uint8_t> out(all.size() * BytesPerPixel(layout));
            mapper.Map(all.data(), all.size(), out.data(), out.size(), false, layout);
            // ASSERT ends the test at the first mismatch, because later steps build on the same
            // mapper state and would add little to the diagnosis.
            ASSERT_EQ(out, RenderReference(all, r, p, false, layout))
                << KernelName(kernel) << " step " << step << " range " << r.min << ".." << r.max;
        }
    }
}

// ---- Mapping a frame ----

TEST(Mapping, FlipShowsTheFrameTurnedBy180Degrees)
{
    // 5 × 3 frame of distinct values; odd pixel count and sizes not a multiple of any vector width.
    const int w = 5, h = 3;
    std::vector<std::uint16_t> raw(w * h);
    for (int i = 0; i < w * h; ++i)
        raw[i] = static_cast<std::uint16_t>(1000 + 70 * i);
    // The maximum is the value of the last pixel, 1000 + 70 * 14 = 1980, so the frame fills the
    // range exactly.
    const DisplayRange r{1000, 1000 + 70 * 14};
    PaletteMapper t;
    t.Prepare(r, RainbowPalette());

    std::vector<std::uint8_t> plain(w * h * 3), turned(w * h * 3);
    t.Map(raw.data(), raw.size(), plain.data(), plain.size(), false);
    t.Map(raw.data(), raw.size(), turned.data(), turned.size(), true);
    EXPECT_EQ(plain, RenderReference(raw, r, RainbowPalette(), false));
    EXPECT_EQ(turned, RenderReference(raw, r, RainbowPalette(), true));
    // First display pixel shows the last raw value, last display pixel the first; a pixel at
    // (x, y) appears at (w-1-x, h-1-y).
    EXPECT_EQ(PixelAt(turned, 0), PixelAt(plain, w * h - 1));
    EXPECT_EQ(PixelAt(turned, w * h - 1), PixelAt(plain, 0));
    // Pixel (3, 1) has index 8 in the plain image and must appear at (1, 1), index 6, in the
    // turned one; the two indices add up to 14, the last index.
    EXPECT_EQ(PixelAt(turned, (h - 1 - 1) * w + (w - 1 - 3)), PixelAt(plain, 1 * w + 3));
}

TEST(Mapping, FramesOfAnyLengthMatchTheReferenceAndStayInside)
{
    // Lengths around the vector block sizes leave tails of every size; guard bytes after the
    // image must stay untouched.
    std::mt19937 rng(7);
    for (PaletteMapper::Kernel kernel : Kernels()) {
        for (std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t{17}, std::size_t{63}, std::size_t{64},
                 std::size_t{65}, std::size_t{128}, std::size_t{133}, std::size_t{1024 * 3 + 13}}) {
            std::vector<std::uint16_t> raw(n);
            // Values run from 6000 to 9999 while the range is 6500 to 9500, so clamping at both
            // ends is exercised along with the levels between.
            for (auto& v : raw)
                v = static_cast<std::uint16_t>(6000 + rng() % 4000);
            const DisplayRange r{6500, 9500};
            PaletteMapper t;
            t.SetKernel(kernel);
            // One Prepare serves four Map calls, covering both layouts and both orientations: what
            // it prepares depends on range and palette alone.
            t.Prepare(r, IronPalette());
            for (PixelLayout layout : kLayouts) {
                for (bool flip : {false, true}) {
                    const std::size_t bytes = n * BytesPerPixel(layout);
                    // The guard is 64 bytes, the width of one 512-bit store, and Map is told only
                    // the image size. A full vector store used for a short tail would therefore
                    // change the 0xAB bytes.
                    std::vector<std::uint8_t> out(bytes + 64, 0xAB);
                    t.Map(raw.data(), n, out.data(), bytes, flip, layout);
                    const auto want = RenderReference(raw, r, IronPalette(), flip, layout);
                    EXPECT_TRUE(std::equal(want.begin(), want.end(), out.begin()))
                        << KernelName(kernel) << " " << LayoutName(layout) << " n " << n << " flip " << flip;
                    for (std::size_t i = bytes; i < out.size(); ++i)
                        ASSERT_EQ(out[i], 0xAB) << KernelName(kernel) << " wrote past the image, n " << n;
                }
            }
        }
    }
}

TEST(Mapping, EmptyDisplayBufferIsLeftAlone)
{
    const std::vector<std::uint16_t> raw(10, 5);
    for (PaletteMapper::Kernel kernel : Kernels()) {
        PaletteMapper t;
        t.SetKernel(kernel);
        t.Prepare({0, 10}, GreyPalette());
        // The buffer sizes passed below are all smaller than one pixel of their layout, although
        // the frame has ten. Map must go by the display size and must not write part of a pixel.
        std::uint8_t guard[4] = {0x5A, 0x5A, 0x5A, 0x5A};
        t.Map(raw.data(), raw.size(), guard, 0, false);
        t.Map(raw.data(), raw.size(), guard, 2, true);
        t.Map(raw.data(), raw.size(), guard, 3, false, PixelLayout::Xrgb32); // less than one 32-bit pixel
        EXPECT_EQ(guard[0], 0x5A);
        EXPECT_EQ(guard[3], 0x5A);
    }
}

TEST(Mapping, UniformAndZeroFramesShowEntryZero)
{
    for (std::uint16_t v : {std::uint16_t{0}, std::uint16_t{5000}}) {
        const std::vector<std::uint16_t> raw(200, v);
        // For the zero frame nothing exceeds 3000, so the range is {65535, 0} and raw 0 falls
        // below min. For 5000 the range is {5000, 5000}, whose single value has level 0. Both
        // routes end at entry 0.
        const DisplayRange r = ComputeDisplayRange(raw.data(), raw.size(), {3000, 62000});
        PaletteMapper t;
        t.Prepare(r, IronPalette());
        // Entry 0 of the iron palette is black, so the buffer starts white; a pixel that Map
        // skipped would then show up as a mismatch.
        std::vector<std::uint8_t> rgb(raw.size() * 3, 0xFF);
        t.Map(raw.data(), raw.size(), rgb.data(), rgb.size(), false);
        for (std::size_t j = 0; j < raw.size(); ++j)
            EXPECT_EQ(PixelAt(rgb, j), Entry(IronPalette(), 0)) << v;
    }
}

// The vector scans of the automatic range agree with the one-value-at-a-time rule.
TEST(DisplayRangeKernels, AgreeWithTheScalarScan)
{
    std::mt19937 rng(99);
    // Bounds of 65535 matter to vector code because that bit pattern reads as -1 in a signed
    // 16-bit comparison. The list also has inverted and equal bounds, and {7000, 7001}, which has
    // no value strictly between.
    const RangeBounds bounds[] = {
        {3000, 62000}, {0, 65535}, {500, 65535}, {65535, 0}, {65535, 65535}, {0, 0}, {7000, 7001}};
    for (std::size_t n :
        {std::size_t{0}, std::size_t{5}, std::size_t{31}, std::size_t{64}, std::size_t{200}, std::size_t{4099}}) {
        std::vector<std::uint16_t> v(n);
        for (auto& x : v) {
            // One value in eight is 0, one is 65535 and one is arbitrary, on average. The other
            // five lie in 6990 to 7009, close around the narrow bounds 7000 and 7001, where an
            // off-by-one comparison would show.
            const unsigned pick = rng() % 8;
            x = pick == 0   ? 0
                : pick == 1 ? 65535
                : pick == 2 ? static_cast<std::uint16_t>(rng())
                            : static_cast<std::uint16_t>(6990 + rng() % 20);
        }
        for (RangeBounds b : bounds) {
            const DisplayRange want = ComputeDisplayRangeScalar(v.data(), n, b);
            EXPECT_EQ(ComputeDisplayRange(v.data(), n, b), want) << n;
            // The vector scans are called directly as well, because ComputeDisplayRange need not
            // use both. The checks must come first: running instructions the processor lacks would
            // crash the test program. The AVX-512 scan has its own check, separate from the one
            // for the mapper.
            if (kernels::HasAvx2()) {
                EXPECT_EQ(kernels::RangeAvx2(v.data(), n, b), want) << "avx2 " << n << " " << b.lower << "/" << b.upper;
            }
            if (kernels::HasAvx512Range()) {
                EXPECT_EQ(kernels::RangeAvx512(v.data(), n, b), want)
                    << "avx512 " << n << " " << b.lower << "/" << b.upper;
            }
        }
    }
}

// ---- Overlay ----

namespace {

// Pixels of an image that are the overlay's red; the 32-bit form is read through the conversion.
std::vector<std::pair<int, int>> RedPixels(
    const std::vector<std::uint8_t>& image, int w, int h, PixelLayout layout = PixelLayout::Rgb24)
{
    // Sized for the image alone, so guard bytes that a caller keeps after it are not searched. The
    // cast widens the product before it is formed.
    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
    if (layout == PixelLayout::Xrgb32)
        ConvertXrgb32ToRgb24(image.data(), rgb.size() / 3, rgb.data());
    else
        std::copy(image.begin(), image.begin() + rgb.size(), rgb.begin());
    // Pixels are collected row by row, left to right, the same order as in ExpectedOutline, so the
    // two lists can be compared directly without sorting.
    std::vector<std::pair<int, int>> red;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (PixelAt(rgb, std::size_t(y) * w + x) == std::array<std::uint8_t, 3>{255, 0, 0})
                red.emplace_back(x, y);
    return red;
}

// The outline the overlay draws: columns x..x+w, rows y..y+h, two pixels thick, clipped.
std::vector<std::pair<int, int>> ExpectedOutline(MeasurementArea area, int w, int h)
{
    // Widened to 64 bits because an edge can pass the int limit: 2147483000 + 2000 is 2147485000,
    // above 2147483647.
    const std::int64_t ax = area.x, ay = area.y, aw = area.width, ah = area.height;
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Horizontal lines stop one column short of x + w; the vertical test below supplies
            // that column, corners included. For x = 155 and a width of 10 this part covers
            // columns 155 to 164.
            const bool horizontal =
                x >= ax && x <= ax + aw - 1 && (y == ay || y == ay + 1 || y == ay + ah - 1 || y == ay + ah);
            // A zero-size area at (0, 0) still has an outline: the horizontal test finds nothing,
            // but this one accepts row 0 with columns 0 and 1, so two pixels are expected.
            const bool vertical =
                y >= ay && y <= ay + ah && (x == ax || x == ax + 1 || x == ax + aw - 1 || x == ax + aw);
            if (horizontal || vertical)
                out.emplace_back(x, y);
        }
    return out;
}

} // namespace

TEST(Overlay, TenByTenAreaOn320x240)
{
    const int w = 320, h = 240;
    std::vector<std::uint8_t> rgb(w * h * 3, 0);
    const MeasurementArea a{155, 115, 10, 10, true};
    DrawAreaOverlay(rgb.data(), w, h, a);
    const auto red = RedPixels(rgb, w, h);
    EXPECT_EQ(red, ExpectedOutline(a, w, h));
    // Columns 155 to 165 and rows 115 to 125, two pixels thick.
    int minX = w, maxX = 0, minY = h, maxY = 0;
    for (auto [x, y] : red) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    EXPECT_EQ(minX, 155);
    EXPECT_EQ(maxX, 165);
    EXPECT_EQ(minY, 115);
    EXPECT_EQ(maxY, 125);
    // (156, 116) is the inner pixel of the two-pixel corner, and (157, 117) is the first pixel
    // inside the outline.
    EXPECT_EQ(PixelAt(rgb, 116 * w + 156), (std::array<std::uint8_t, 3>{255, 0, 0}));
    EXPECT_EQ(PixelAt(rgb, 117 * w + 157), (std::array<std::uint8_t, 3>{0, 0, 0})); // inside stays
    EXPECT_EQ(red.size(), 11u * 4 + 7u * 4); // two double rows of 11, two double columns of 7 between
}

TEST(Overlay, ClippedToTheImageAndSkippedWhenInactive)
{
    const int w = 20, h = 12;
    // The last case runs from far left up to x = 0, with its right edge in columns -1 and 0. After
    // clipping, just column 0 in rows 5 to 8 remains, so edge positions must be worked out before
    // they are clipped.
    const MeasurementArea cases[] = {
        {15, 8, 10, 10, true},                      // runs off the right and bottom
        {-3, -4, 6, 7, true},                       // starts above and left of the image
        {19, 11, 1, 1, true},                       // on the last pixel
        {0, 0, 20, 12, true},                       // the whole image: right and bottom edges one past
        {0, 0, 0, 0, true},                         // zero size
        {2147483000, 2147483000, 2000, 2000, true}, // coordinates near the integer limit
        {-2147483000, 5, 2147483000, 3, true},
    };
    for (PixelLayout layout : kLayouts) {
        const std::size_t bytes = std::size_t(w) * h * BytesPerPixel(layout);
        for (const MeasurementArea& a : cases) {
            std::vector<std::uint8_t> image(bytes + 8, 0); // 2 guard pixels
            DrawAreaOverlay(image.data(), w, h, a, layout);
            EXPECT_EQ(RedPixels(image, w, h, layout), ExpectedOutline(a, w, h))
                << LayoutName(layout) << " " << a.x << "," << a.y << " " << a.width << "x" << a.height;
            for (std::size_t i = bytes; i < image.size(); ++i)
                ASSERT_EQ(image[i], 0) << "wrote past the image";
        }
        std::vector<std::uint8_t> image(bytes, 0);
        // This area lies wholly inside the image, so its false flag is the sole reason for nothing
        // being drawn.
        DrawAreaOverlay(image.data(), w, h, {2, 2, 5, 5, false}, layout);
        EXPECT_TRUE(RedPixels(image, w, h, layout).empty());
    }
    // The 32-bit red is opaque: blue, green, red, 255.
    std::vector<std::uint8_t> image(std::size_t(w) * h * 4, 0);
    // RedPixels reads 32-bit images through a conversion that drops the fourth byte, so that byte
    // is checked directly here. The image starts as zeros, which means the 255 must come from the
    // overlay.
    DrawAreaOverlay(image.data(), w, h, {0, 0, 4, 4, true}, PixelLayout::Xrgb32);
    EXPECT_EQ((std::array<std::uint8_t, 4>{image[0], image[1], image[2], image[3]}),
        (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
}
