// Signal-to-temperature conversion per call, for both forms, beside a plain pass that reads the
// same 1024 x 768 signals and writes one double each. Every iteration times both passes, so the
// ratio holds on a busy machine.
#include "radiometry/RadiometricModel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

RadiometricState MakeState(int family)
{
    RadiometricState s;
    s.planck.R = 600000;
    s.planck.B = 1400.0;
    s.planck.F = 1.2;
    s.planck.J0 = 1000;
    s.planck.J1 = 2.0;
    s.planck.O = -200.0;
    s.object.emissivity = 0.95;
    s.object.objectDistance = 3.0;
    s.cameraFamily = family;
    s.Recompute();
    return s;
}

// A thermal scene: a background near 295 K with a gradient, a hot and a cold disc, and noise.
std::vector<std::uint16_t> MakeFrame(const RadiometricState& s)
{
    std::vector<std::uint16_t> frame(static_cast<std::size_t>(kWidth) * kHeight);
    std::uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            double t = 290.0 + 10.0 * x / kWidth;
            const double dh = std::hypot(x - 300.0, y - 300.0);
            const double dc = std::hypot(x - 700.0, y - 500.0);
            if (dh < 80.0) {
                t = 340.0;
            } else if (dc < 60.0) {
                t = 270.0;
            }
            noise = noise * 1664525u + 1013904223u;
            t += ((noise >> 24) - 128) / 256.0;
            frame[static_cast<std::size_t>(y) * kWidth + x] = static_cast<std::uint16_t>(s.KelvinToSignal(t));
        }
    }
    return frame;
}

using Clock = std::chrono::steady_clock;

template<typename Convert>
void RunAgainstPlainPass(benchmark::State& state, const std::vector<std::uint16_t>& frame, Convert convert)
{
    std::vector<double> out(frame.size());
    double plainSeconds = 0.0;
    double convertSeconds = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (std::size_t i = 0; i < frame.size(); ++i) {
            out[i] = static_cast<double>(frame[i]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        for (std::size_t i = 0; i < frame.size(); ++i) {
            out[i] = convert(frame[i]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        const double plain = std::chrono::duration<double>(t1 - t0).count();
        const double converted = std::chrono::duration<double>(t2 - t1).count();
        plainSeconds += plain;
        convertSeconds += converted;
        state.SetIterationTime(converted);
    }
    const double calls = static_cast<double>(state.iterations()) * static_cast<double>(frame.size());
    state.counters["ns_per_call"] = convertSeconds / calls * 1e9;
    state.counters["plain_ns_per_value"] = plainSeconds / calls * 1e9;
    state.counters["ratio_to_plain"] = convertSeconds / plainSeconds;
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
}

void BM_SignalToKelvinGainOffset(benchmark::State& state)
{
    const RadiometricState s = MakeState(0);
    const auto frame = MakeFrame(s);
    RunAgainstPlainPass(state, frame, [&](std::uint16_t v) { return s.SignalToKelvinGainOffset(v); });
}
BENCHMARK(BM_SignalToKelvinGainOffset)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SignalToKelvinOffset(benchmark::State& state)
{
    const RadiometricState s = MakeState(2);
    const auto frame = MakeFrame(s);
    RunAgainstPlainPass(state, frame, [&](std::uint16_t v) { return static_cast<double>(s.SignalToKelvinOffset(v)); });
}
BENCHMARK(BM_SignalToKelvinOffset)->UseManualTime()->Unit(benchmark::kMillisecond);

// Through the shared model: one lock per call, as a reader on another thread pays it.
void BM_ModelSignalToKelvinLocked(benchmark::State& state)
{
    RadiometricModel model;
    const RadiometricState s = MakeState(0);
    model.Update([&](RadiometricState& m) { m = s; });
    const auto frame = MakeFrame(s);
    RunAgainstPlainPass(state, frame, [&](std::uint16_t v) { return model.SignalToKelvin(v); });
}
BENCHMARK(BM_ModelSignalToKelvinLocked)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
