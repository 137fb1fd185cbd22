// The scene renderer on its own: what a frame holds against what the camera says it holds, and
// where the scene's objects land.

#include "camsim/SceneRenderer.h"
#include "camsim/Calibration.h"
#include "camsim/CameraDescription.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace camsim {
namespace {

constexpr int kWidth = 64;
constexpr int kRows = 48;

RenderSettings Settings(uint32_t pixelFormat, bool offsetForm)
{
    RenderSettings s;
    s.width = kWidth;
    s.height = kRows;
    s.imageRows = kRows;
    s.pixelFormat = pixelFormat;
    SignalModel& m = s.signal;
    m.offsetForm = offsetForm;
    if (offsetForm) {
        m.R = kHighGain.R, m.B = kHighGain.B, m.F = kHighGain.F, m.O = kHighGain.offset;
    } else {
        m.R = kCases[0].R, m.B = kCases[0].B, m.F = kCases[0].F, m.J0 = kCases[0].J0, m.J1 = kCases[0].J1;
    }
    m.object.emissivity = 0.9; // compensation at work
    m.transmission = AtmosphericTransmission(m.object, m.atmosphere);
    return s;
}

struct RenderCase {
    std::string name;
    RenderSettings settings;
};

std::vector<RenderCase> RenderCases()
{
    std::vector<RenderCase> cases = {
        {"Mono16, gain and offset", Settings(kMono16, false)},
        {"Mono8", Settings(kMono8, false)},
        {"Mono14, offset form", Settings(kMono14, true)},
        {"temperature-linear", Settings(kMono16, false)},
        {"flipped", Settings(kMono16, false)},
    };
    cases[3].settings.meaning = PixelMeaning::Linear;
    cases[3].settings.kelvinPerCount = 0.01;
    cases[4].settings.flip = true;
    return cases;
}

TEST(CamsimRenderer, EveryPixelOfAFrameHoldsTheExpectedValue)
{
    // The default scene without noise (a soft-edged still disc, a disc circling) and a still
    // rectangle painted after the moving disc, so that both the field and the per-frame path count.
    Scene scene = Scene::Default();
    scene.noise = false;
    scene.AddRectangle(360.0, 5, 30, 12, 6);
    for (const RenderCase& c : RenderCases()) {
        SCOPED_TRACE(c.name);
        const RenderState state(c.settings, scene);
        const int bytes = c.settings.pixelFormat == kMono8 ? 1 : 2;
        std::vector<uint8_t> frame(size_t(kWidth) * kRows * bytes);
        for (double t : {0.0, 7.3}) {
            state.Render(frame.data(), frame.size(), t, t - 0.04, 17);
            int mismatches = 0;
            for (int row = 0; row < kRows; ++row)
                for (int column = 0; column < kWidth; ++column) {
                    const size_t i = size_t(row) * kWidth + column;
                    const uint32_t sent = bytes == 1 ? frame[i] : uint32_t(frame[2 * i] | frame[2 * i + 1] << 8);
                    const auto expected = state.ValueAt(row, column, t);
                    ASSERT_TRUE(expected);
                    if (sent != *expected && ++mismatches <= 3)
                        ADD_FAILURE() << "t " << t << " row " << row << " column " << column << ": sent " << sent
                                      << ", expected " << *expected;
                }
            EXPECT_EQ(mismatches, 0) << "t " << t;
        }
        EXPECT_FALSE(state.ValueAt(kRows, 0, 0.0));
        EXPECT_FALSE(state.ValueAt(0, kWidth, 0.0));
        EXPECT_FALSE(state.ValueAt(-1, 0, 0.0));
    }
}

TEST(CamsimRenderer, StillObjectsCoverExactlyTheirPixels)
{
    // A rectangle over columns 10..14 and rows 20..22, a disc of radius 2 about the centre of pixel
    // (row 30, column 40), and a later rectangle covering part of the first one.
    const Scene scene = Scene::Still(300.0)
                            .AddRectangle(320.0, 10, 20, 5, 3)
                            .AddDisc(350.0, 40.5, 30.5, 2.0)
                            .AddRectangle(330.0, 14, 22, 3, 3);
    const RenderState state(Settings(kMono16, false), scene);
    struct Probe {
        int row, column;
        double kelvin;
    };
    const Probe probes[] = {
        {20, 10, 320}, {21, 13, 320}, {19, 10, 300}, {20, 9, 300},                 // first rectangle and outside it
        {22, 14, 330}, {24, 16, 330}, {25, 16, 300}, {24, 17, 300},                // the later one covers the corner
        {30, 40, 350}, {30, 42, 350}, {28, 40, 350}, {30, 43, 300}, {32, 42, 300}, // the disc
        {0, 0, 300}, {kRows - 1, kWidth - 1, 300},                                 // background, no gradient
    };
    for (const Probe& p : probes) {
        const auto kelvin = state.KelvinAt(p.row, p.column, 0.0);
        ASSERT_TRUE(kelvin);
        EXPECT_NEAR(*kelvin, p.kelvin, 0.005) << "row " << p.row << " column " << p.column;
    }
}

TEST(CamsimRenderer, DefaultSceneKeepsItsLayout)
{
    const RenderState state(Settings(kMono16, false), Scene::Default());
    const double orbit = 0.36 * kRows;
    struct Probe {
        const char* what;
        double seconds;
        int row, column;
        double kelvin, tolerance;
    };
    const Probe probes[] = {
        {"hot disc at the centre", 0, kRows / 2, kWidth / 2, kHotKelvin, 0.005},
        {"background, top left", 0, 0, 0, kBackgroundKelvin - 0.5, 0.005},
        {"background, bottom right", 0, kRows - 1, kWidth - 1, kBackgroundKelvin + 0.5, 0.03},
        {"cold disc right of the centre at the start", 0, kRows / 2, kWidth / 2 + int(orbit), kColdKelvin, 0.005},
        {"cold disc below the centre a quarter turn later", 10, kRows / 2 + int(orbit), kWidth / 2, kColdKelvin, 0.005},
        {"its place at the start, left behind", 10, kRows / 2, kWidth / 2 + int(orbit), kBackgroundKelvin, 0.005},
    };
    for (const Probe& p : probes) {
        const auto kelvin = state.KelvinAt(p.row, p.column, p.seconds);
        ASSERT_TRUE(kelvin);
        EXPECT_NEAR(*kelvin, p.kelvin, p.tolerance) << p.what;
    }
}

} // namespace
} // namespace camsim
