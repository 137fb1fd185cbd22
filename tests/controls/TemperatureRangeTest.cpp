// The family-2 gain change: the pair and mode it writes, the resolution it follows with in a
// temperature-linear format, the bounded wait for the camera's new R, and the constants taken
// together with their derived terms.
#include "controls/TemperatureRange.h"

#include "kx/KxMemoryParameterArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace controls;

namespace {

TEST(GainModeChange, PositionChoosesPairModeAndLinearResolution)
{
    const GainReference high{573.0, 1542.0}, low{303.0, 150.0};
    EXPECT_EQ(PlanGainModeChange(0, true, IrFormatSignal), (GainModeChange{high, 2, std::nullopt, IrFormatSignal}));
    EXPECT_EQ(PlanGainModeChange(1, true, IrFormatSignal), (GainModeChange{low, 1, std::nullopt, IrFormatSignal}));
    EXPECT_EQ(PlanGainModeChange(0, true, IrFormatLinear01K), (GainModeChange{high, 2, 1, IrFormatLinear001K}));
    EXPECT_EQ(PlanGainModeChange(1, true, IrFormatLinear001K), (GainModeChange{low, 1, 0, IrFormatLinear01K}));
    // Without temperature-linear output the format stays whatever it is.
    EXPECT_EQ(
        PlanGainModeChange(1, false, IrFormatLinear001K), (GainModeChange{low, 1, std::nullopt, IrFormatLinear001K}));
    EXPECT_EQ(PlanGainModeChange(-1, false, IrFormatSignal).sensorGainMode, 1); // no selection: not position 0
}

// A family-2 node map whose R changes to `newR` after `switchAfter` pauses (never when negative).
struct GainCamera {
    GainCamera(int switchAfter, std::int64_t newR) : switchAfter(switchAfter), newR(newR)
    {
        map.AddInteger("R", 400000, -2'147'483'648LL, 4'294'967'295LL);
        map.AddFloat("B", 1430.0, 0, 1e6);
        map.AddFloat("F", 1.5, 0, 1e6);
        map.AddFloat("O", -600.0, -1e6, 1e6);
    }
    std::function<void(std::uint32_t)> Pause()
    {
        return [this](std::uint32_t ms) {
            pauses.push_back(ms);
            if (static_cast<int>(pauses.size()) == switchAfter) {
                map.ChangeInteger("R", newR);
                map.ChangeFloat("B", 1500.0);
            }
        };
    }
    int switchAfter;
    std::int64_t newR;
    KxMemoryParameterArray map;
    std::vector<std::uint32_t> pauses;
};

TEST(GainModeChange, WaitsUntilRChangesThenReadsTheFourConstants)
{
    GainCamera cam(3, 120000);
    const auto c = AwaitOffsetConstants(cam.map, 400000, cam.Pause());
    ASSERT_TRUE(c);
    EXPECT_EQ(cam.pauses, (std::vector<std::uint32_t>{100, 100, 100}));
    EXPECT_EQ(c->R, 120000);
    EXPECT_EQ(c->B, 1500.0);
    EXPECT_EQ(c->F, 1.5);
    EXPECT_EQ(c->O, -600.0);

    // The low 32 bits are compared and kept: 2^32 + 400000 is no change.
    GainCamera wrapped(1, 4'294'967'295LL);
    const auto w = AwaitOffsetConstants(wrapped.map, 400000, wrapped.Pause());
    ASSERT_TRUE(w);
    EXPECT_EQ(wrapped.pauses.size(), 1u);
    EXPECT_EQ(w->R, -1);
}

TEST(GainModeChange, AnRThatNeverChangesCostsFiftyPausesThenIsReadAnyway)
{
    GainCamera cam(-1, 0);
    const auto c = AwaitOffsetConstants(cam.map, 400000, cam.Pause());
    ASSERT_TRUE(c);
    EXPECT_EQ(cam.pauses.size(), 50u);
    EXPECT_EQ(c->R, 400000);
}

TEST(GainModeChange, MissingConstantsAreNotRead)
{
    KxMemoryParameterArray noR;
    noR.AddFloat("B", 1430.0, 0, 1e6);
    int pauses = 0;
    EXPECT_FALSE(AwaitOffsetConstants(noR, 0, [&](std::uint32_t) { ++pauses; }));
    EXPECT_EQ(pauses, 0); // no R: no wait

    KxMemoryParameterArray noO;
    noO.AddInteger("R", 1, 0, 10);
    noO.AddFloat("B", 1430.0, 0, 1e6);
    noO.AddFloat("F", 1.0, 0, 1e6);
    EXPECT_FALSE(AwaitOffsetConstants(noO, 0, [&](std::uint32_t) { ++pauses; }));
    EXPECT_EQ(pauses, 1); // R changed at once; O missing
}

TEST(GainModeChange, ConstantsAndDerivedTermsChangeTogether)
{
    RadiometricState state;
    state.cameraFamily = 2;
    state.radiometryAvailable = true;
    state.object.emissivity = 0.5;
    state.Recompute();
    RadiometricState expected = state;
    expected.planck.R = 120000;
    expected.planck.B = 1500.0;
    expected.planck.F = 1.25;
    expected.planck.O = -700.0;
    expected.Recompute();
    ApplyOffsetConstants(state, {120000, 1500.0, 1.25, -700.0});
    EXPECT_EQ(state.planck, expected.planck);
    EXPECT_EQ(state.gain, expected.gain);
    EXPECT_EQ(state.compensation, expected.compensation);
    EXPECT_EQ(state.SignalToKelvin(9000), expected.SignalToKelvin(9000));
}

} // namespace
