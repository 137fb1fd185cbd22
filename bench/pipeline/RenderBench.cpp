// Rendering one 1024 × 768 frame (automatic range, mapping into the display image, overlay) and
// the area statistics over a full frame, each timed against a plain pass over the same bytes in
// the same run. The ratio counters are what to compare across machines.
//
// Each benchmark alternates the measured work with its baseline inside one loop, so both see the
// same machine state; both are timed in thread CPU time. The reported time is the measured
// work's, and the counters give both means and their ratio. One thread, one core.
#include "pipeline/FrameKernels.h"
#include "pipeline/FrameRenderer.h"
#include "pipeline/Measurement.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

using namespace pipeline;

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr std::size_t kPixels = std::size_t(kWidth) * kHeight;
constexpr int kFrames = 8; // frames with different noise, so the range changes from frame to frame

// A thermal scene in raw signal counts: a background with a vertical gradient, a warm object,
// a hot spot and a cold one, a few dead pixels at the extremes, and sensor noise.
std::vector<std::vector<std::uint16_t>> MakeScene()
{
    std::mt19937 rng(2024);
    std::normal_distribution<float> noise(0.0f, 12.0f);
    std::vector<std::vector<std::uint16_t>> frames(kFrames, std::vector<std::uint16_t>(kPixels));
    for (int f = 0; f < kFrames; ++f) {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                float v = 7200.0f + 1.2f * float(y);
                const float dx = float(x - 400), dy = float(y - 300);
                v += 3500.0f * std::exp(-(dx * dx + dy * dy) / (2 * 90.0f * 90.0f)); // warm body
                const float hx = float(x - 700), hy = float(y - 500);
                v += 9000.0f * std::exp(-(hx * hx + hy * hy) / (2 * 12.0f * 12.0f)); // hot spot
                const float cx = float(x - 150), cy = float(y - 600);
                v -= 1500.0f * std::exp(-(cx * cx + cy * cy) / (2 * 40.0f * 40.0f)); // cold object
                v += noise(rng);
                frames[f][std::size_t(y) * kWidth + x] = static_cast<std::uint16_t>(std::lround(v));
            }
        }
        frames[f][12345] = 0; // dead pixels, ignored by the automatic range
        frames[f][54321] = 65535;
    }
    return frames;
}

const std::vector<std::vector<std::uint16_t>>& Scene()
{
    static const auto scene = MakeScene();
    return scene;
}

// CPU time of this thread: the machine is shared, and wall time would count the moments
// another process had the core.
struct Clock {
    using time_point = double;
    static double now()
    {
        timespec ts;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    }
};

double Seconds(double a, double b)
{
    return b - a;
}

// The baseline for rendering: read the frame's 1.5 MiB and write the image's 2.25 MiB (24-bit) or
// 3 MiB (32-bit), as plain copies.
void CopyBaseline(const std::uint16_t* raw, std::uint8_t* out, std::size_t outBytes)
{
    const std::size_t in = kPixels * 2;
    for (std::size_t at = 0; at < outBytes; at += in)
        std::memcpy(out + at, raw, std::min(in, outBytes - at));
    benchmark::ClobberMemory();
}

void ReportRatio(benchmark::State& state, double work, double baseline)
{
    const double n = static_cast<double>(state.iterations());
    state.counters["baseline_us"] = baseline / n * 1e6;
    state.counters["work_us"] = work / n * 1e6;
    state.counters["ratio"] = work / baseline;
}

// A rendering path: the mapping kernel and the automatic range's scan that a processor runs.
struct RenderPath {
    const char* name;
    PaletteMapper::Kernel kernel;
    bool avx2Scan; // the AVX2 scan of the automatic range, as a processor without AVX-512 runs it
};

// The worker's rendering path: range (automatic or held), mapping, overlay; the display image in
// `layout`. Each iteration renders the next of the frames, so the range changes from frame to
// frame and the frame comes from memory as a newly received one does, not from the cache.
// Two baselines copy as many bytes: "baseline" from the frame half the set away, which has been
// out of use as long as the work's; "warm_baseline" from the work's frame right after the work,
// which finds it in the cache. ratio is the work's time over the first, ratio_warm over the
// second (the stricter figure).
void BM_RenderFrame(benchmark::State& state, RenderPath path, PixelLayout layout)
{
    const bool flip = state.range(0) != 0;
    const bool held = state.range(1) != 0;
    if (!PaletteMapper::KernelAvailable(path.kernel) || (path.avx2Scan && !kernels::HasAvx2())) {
        state.SkipWithError("this processor lacks the kernel");
        return;
    }
    const auto& frames = Scene();
    const std::size_t bytes = kPixels * BytesPerPixel(layout);
    std::vector<std::uint8_t> image(bytes), scratch(bytes);
    PaletteMapper mapper;
    mapper.SetKernel(path.kernel);
    const MeasurementArea area{kWidth / 2 - 5, kHeight / 2 - 5, 10, 10, true};
    const DisplayRange heldRange{7000, 12000};
    const auto autoRange = path.avx2Scan ? kernels::RangeAvx2 : ComputeDisplayRange;
    double work = 0, baseline = 0, warmBaseline = 0;
    int f = 0;
    for (auto _ : state) {
        const std::uint16_t* raw = frames[f].data();
        const std::uint16_t* other = frames[(f + kFrames / 2) % kFrames].data();
        f = (f + 1) % kFrames;

        auto t0 = Clock::now();
        const DisplayRange r = held ? heldRange : autoRange(raw, kPixels, {3000, 62000});
        mapper.Prepare(r, IronPalette());
        mapper.Map(raw, kPixels, image.data(), image.size(), flip, layout);
        DrawAreaOverlay(image.data(), kWidth, kHeight, area, layout);
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
        auto t1 = Clock::now();
        CopyBaseline(other, scratch.data(), bytes);
        auto t2 = Clock::now();
        CopyBaseline(raw, scratch.data(), bytes);
        auto t3 = Clock::now();

        work += Seconds(t0, t1);
        baseline += Seconds(t1, t2);
        warmBaseline += Seconds(t2, t3);
        state.SetIterationTime(Seconds(t0, t1));
    }
    ReportRatio(state, work, baseline);
    const double n = static_cast<double>(state.iterations());
    state.counters["warm_baseline_us"] = warmBaseline / n * 1e6;
    state.counters["ratio_warm"] = work / warmBaseline;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kPixels * 2);
}

// One row per path and layout; the display draws the xrgb32 image, a saved bitmap is rgb24.
// "avx512" is what a processor with AVX-512 (F, BW, VBMI) runs, "table+avx2scan" what one with
// AVX2 alone runs; "avx2" is the formula kernel such a processor could run instead (measured
// slower), "table" the portable path.
const int kRegistered = [] {
    const RenderPath paths[] = {
        {"avx512", PaletteMapper::Kernel::Avx512, false},
        {"avx2", PaletteMapper::Kernel::Avx2, true},
        {"table+avx2scan", PaletteMapper::Kernel::Table, true},
        {"table", PaletteMapper::Kernel::Table, false},
    };
    for (PixelLayout layout : {PixelLayout::Xrgb32, PixelLayout::Rgb24}) {
        for (const RenderPath& path : paths) {
            const std::string name =
                std::string("BM_RenderFrame/") + path.name + (layout == PixelLayout::Xrgb32 ? "/xrgb32" : "/rgb24");
            benchmark::RegisterBenchmark(name.c_str(), BM_RenderFrame, path, layout)
                ->ArgNames({"flip", "held"})
                ->Args({0, 0})
                ->Args({1, 0})
                ->Args({0, 1})
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
        }
    }
    return 0;
}();

// The per-pixel formula as written (division per pixel, three palette bytes per pixel): what the
// level table replaces.
void BM_RenderFrameByFormula(benchmark::State& state)
{
    const auto& frames = Scene();
    std::vector<std::uint8_t> rgb(kPixels * 3), scratch(kPixels * 3);
    const Palette& palette = IronPalette();
    double work = 0, baseline = 0;
    int f = 0;
    for (auto _ : state) {
        const std::uint16_t* raw = frames[f].data();
        f = (f + 1) % kFrames;
        auto t0 = Clock::now();
        const DisplayRange r = ComputeDisplayRange(raw, kPixels, {3000, 62000});
        for (std::size_t j = 0; j < kPixels; ++j) {
            const int level = PaletteLevel(raw[j], r);
            std::memcpy(&rgb[3 * j], &palette[3 * level], 3);
        }
        benchmark::DoNotOptimize(rgb.data());
        benchmark::ClobberMemory();
        auto t1 = Clock::now();
        CopyBaseline(raw, scratch.data(), scratch.size());
        auto t2 = Clock::now();
        work += Seconds(t0, t1);
        baseline += Seconds(t1, t2);
        state.SetIterationTime(Seconds(t0, t1));
    }
    ReportRatio(state, work, baseline);
}
BENCHMARK(BM_RenderFrameByFormula)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Area statistics over the whole frame beside a plain pass (the sum of all values).
void BM_AreaStatisticsFullFrame(benchmark::State& state)
{
    const auto& frames = Scene();
    const MeasurementArea area{0, 0, kWidth, kHeight, true};
    double work = 0, baseline = 0;
    int f = 0;
    for (auto _ : state) {
        const std::uint16_t* raw = frames[f].data();
        f = (f + 1) % kFrames;
        auto t0 = Clock::now();
        AreaStatistics s = MeasureArea(raw, kWidth, kHeight, area, false, 3000, 62000);
        benchmark::DoNotOptimize(s);
        auto t1 = Clock::now();
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < kPixels; ++i)
            sum += raw[i];
        benchmark::DoNotOptimize(sum);
        auto t2 = Clock::now();
        work += Seconds(t0, t1);
        baseline += Seconds(t1, t2);
        state.SetIterationTime(Seconds(t0, t1));
    }
    ReportRatio(state, work, baseline);
}
BENCHMARK(BM_AreaStatisticsFullFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The baseline on its own.
void BM_CopyBaseline(benchmark::State& state)
{
    const auto& frames = Scene();
    std::vector<std::uint8_t> rgb(kPixels * 3);
    int f = 0;
    for (auto _ : state) {
        CopyBaseline(frames[f].data(), rgb.data(), rgb.size());
        f = (f + 1) % kFrames;
    }
}
BENCHMARK(BM_CopyBaseline)->Unit(benchmark::kMicrosecond);

} // namespace
