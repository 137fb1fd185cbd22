#include "radiometry/RadiometricModel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <ostream>
#include <thread>
#include <vector>

namespace {

// A plausible camera: signals of a few thousand counts at room temperature.
PlanckConstants Camera0()
{
    PlanckConstants c;
    c.R = 600000;
    c.B = 1400.0;
    c.F = 1.2;
    c.J0 = 1000;
    c.J1 = 2.0;
    c.O = -200.0;
    return c;
}

// A scene with every compensation term active. Reference values below were computed
// independently from the model's formulas in double precision.
ObjectParameters BusyScene()
{
    ObjectParameters p;
    p.emissivity = 0.9;
    p.objectDistance = 10.0;
    p.atmosphericTemperature = 300.0;
    p.reflectedTemperature = 310.0;
    p.extOpticsTemperature = 305.0;
    p.extOpticsTransmission = 0.8;
    p.relativeHumidity = 0.4;
    return p;
}

// Emissivity 1, no optics window, no air: G = 1 and Q = 0.
ObjectParameters NeutralScene()
{
    ObjectParameters p;
    p.objectDistance = 0.0;
    return p;
}

RadiometricState MakeState(const PlanckConstants& c, const ObjectParameters& p, int family)
{
    RadiometricState s;
    s.planck = c;
    s.object = p;
    s.cameraFamily = family;
    s.Recompute();
    return s;
}

TEST(FastLn, MatchesLibraryLogarithmWithin3e8)
{
    double worst = 0.0;
    double worstAt = 0.0;
    auto check = [&](double a) {
        const double err = std::abs(FastLn(a) - std::log(a));
        if (err > worst) {
            worst = err;
            worstAt = a;
        }
    };
    // Dense over two octaves (the error pattern repeats per octave), then every octave of the
    // normal doubles, and the floor that the conversions use.
    for (double a = 0.5; a < 2.0; a += 1.0 / 1048576.0) {
        check(a);
    }
    for (int e = -1021; e <= 1023; ++e) {
        for (double m : {0.5, 0.6, 0.70710678, 0.8, 0.9, 0.99999999}) {
            check(std::ldexp(m, e));
        }
    }
    check(1.0002);
    check(1.0002 * 1.2);
    EXPECT_LT(worst, 3e-8) << "at " << worstAt;
    EXPECT_NEAR(FastLn(1.0), 0.0, 3e-8);
}

struct TransmissionCase {
    const char* name;
    double distance;
    double humidity;
    double airKelvin;
    AtmosphereConstants atmosphere;
    double expected;
    double tolerance;
};

void PrintTo(const TransmissionCase& c, std::ostream* os)
{
    *os << c.name;
}

class Transmission : public testing::TestWithParam<TransmissionCase> { };

TEST_P(Transmission, ValidatedValue)
{
    const TransmissionCase& c = GetParam();
    RadiometricState s;
    s.object.objectDistance = c.distance;
    s.object.relativeHumidity = c.humidity;
    s.object.atmosphericTemperature = c.airKelvin;
    s.atmosphere = c.atmosphere;
    EXPECT_NEAR(s.ComputeAtmosphericTransmission(), c.expected, c.tolerance) << c.name;
}

// Model coefficients chosen so that the raw value leaves the valid band in each way.
constexpr AtmosphereConstants kStandard{};
constexpr AtmosphereConstants kAboveOneFallsBack{2.0, 0.001, 0.003, 0.0, 0.0}; // > 1 near, < 1 far
constexpr AtmosphereConstants kAboveOneGrows{0.5, -0.01, -0.01, 0.0, 0.0};     // > 1 and growing
constexpr AtmosphereConstants kRising{0.5, -0.1, 2.0, 0.0, 0.0};               // < 1 but rising

INSTANTIATE_TEST_SUITE_P(Cases, Transmission,
    testing::Values(TransmissionCase{"start values, 2 m", 2.0, 0.5, 293.15, kStandard, 0.9914216885313856, 1e-12},
        TransmissionCase{"distance 0", 0.0, 0.5, 293.15, kStandard, 1.0, 0.0},
        TransmissionCase{"1000 m", 1000.0, 0.5, 293.15, kStandard, 0.7860852143556862, 1e-12},
        TransmissionCase{"10000 m falls below the floor", 10000.0, 0.5, 293.15, kStandard, 0.4, 0.0},
        TransmissionCase{"humidity 1 at 40 C, root capped", 2.0, 1.0, 313.15, kStandard, 0.9829515961527289, 1e-12},
        TransmissionCase{"humidity 0.5 at 40 C, not capped", 2.0, 0.5, 313.15, kStandard, 0.9860590018510742, 1e-12},
        TransmissionCase{"above 1, at most 1 far away", 1.0, 0.0, 293.15, kAboveOneFallsBack, 1.0, 0.0},
        TransmissionCase{"above 1 and above 1 far away", 1.0, 0.0, 293.15, kAboveOneGrows, 0.4, 0.0},
        TransmissionCase{"rising with distance", 16.0, 0.0, 293.15, kRising, 0.4, 0.0},
        TransmissionCase{"rising model at distance 0", 0.0, 0.0, 293.15, kRising, 1.0, 0.0}),
    [](const testing::TestParamInfo<TransmissionCase>& info) { return "Case" + std::to_string(info.index); });

TEST(Transmission, AirTemperatureClampedAndHumidityRootCapped)
{
    auto tau = [](double humidity, double celsius) {
        RadiometricState s;
        s.object.objectDistance = 500.0;
        s.object.relativeHumidity = humidity;
        s.object.atmosphericTemperature = celsius + 273.15;
        return s.ComputeAtmosphericTransmission();
    };
    EXPECT_EQ(tau(0.05, 100.0), tau(0.05, 90.0)); // dry enough to stay below the cap
    EXPECT_EQ(tau(0.5, -40.0), tau(0.5, -30.0));
    EXPECT_NE(tau(0.5, -20.0), tau(0.5, -30.0));
    EXPECT_NE(tau(0.05, 80.0), tau(0.05, 90.0)); // inside the band the temperature counts
    EXPECT_EQ(tau(1.0, 40.0), tau(0.9, 40.0));   // both roots above the cap
    EXPECT_NE(tau(0.5, 40.0), tau(0.9, 40.0));
}

TEST(Radiance, ValuesAndZeroCases)
{
    RadiometricState s = MakeState(Camera0(), ObjectParameters{}, 0);
    EXPECT_NEAR(s.Radiance(300.0), 5706.531603155957, 1e-9);
    EXPECT_EQ(s.Radiance(0.0), 0.0);
    EXPECT_EQ(s.Radiance(-5.0), 0.0);
    EXPECT_EQ(s.Radiance(1400.0 / 709.78), 0.0); // exponent at the overflow guard
    EXPECT_GT(s.Radiance(1400.0 / 709.0), 0.0);  // just inside it
    // Very hot: exp(B/T) approaches 1 and the floor 1.0002 * F keeps the denominator positive.
    EXPECT_NEAR(s.Radiance(1e9), 600000.0 / (1.0002 * 1.2 - 1.2), 1e-3);
    s.planck.F = 1.0;
    EXPECT_NEAR(s.Radiance(1e9), 600000.0 / (1.0002 - 1.0), 1e-3);
}

TEST(Recompute, DerivedTerms)
{
    const RadiometricState busy = MakeState(Camera0(), BusyScene(), 0);
    EXPECT_NEAR(busy.transmission, 0.9791960522094931, 1e-12);
    EXPECT_NEAR(busy.gain, 1.4183971491254996, 1e-12);
    EXPECT_NEAR(busy.compensation, 2622.2664689697604, 1e-8);

    const RadiometricState neutral = MakeState(Camera0(), NeutralScene(), 0);
    EXPECT_EQ(neutral.gain, 1.0);
    EXPECT_EQ(neutral.compensation, 0.0);

    ObjectParameters black = BusyScene();
    black.emissivity = 0.0;
    const RadiometricState zeroEmissivity = MakeState(Camera0(), black, 0);
    EXPECT_EQ(zeroEmissivity.gain, 0.0);
    EXPECT_EQ(zeroEmissivity.compensation, 0.0);

    // The optics term needs 0 < optics transmission < 1: at 1 and at 0 only air and reflection
    // remain, and at 0 the gain holds the zero product.
    ObjectParameters clear = BusyScene();
    clear.extOpticsTransmission = 1.0;
    ObjectParameters opaque = BusyScene();
    opaque.extOpticsTransmission = 0.0;
    const RadiometricState clearState = MakeState(Camera0(), clear, 0);
    const RadiometricState opaqueState = MakeState(Camera0(), opaque, 0);
    EXPECT_EQ(opaqueState.gain, 0.0);
    EXPECT_DOUBLE_EQ(clearState.compensation, opaqueState.compensation);
    EXPECT_LT(clearState.compensation, busy.compensation);
    EXPECT_GT(clearState.compensation, 0.0);
}

TEST(SignalToKelvin, ReferenceValuesOfBothForms)
{
    const RadiometricState gainOffset = MakeState(Camera0(), BusyScene(), 0);
    EXPECT_NEAR(gainOffset.SignalToKelvin(30000), 394.9328524989683, 1e-5); // FastLn error only
    const RadiometricState offset = MakeState(Camera0(), BusyScene(), 2);
    EXPECT_EQ(offset.SignalToKelvinOffset(8000), static_cast<float>(331.30011968131237));
    EXPECT_EQ(offset.SignalToKelvin(8000), static_cast<double>(static_cast<float>(331.30011968131237)));
}

// SignalToKelvin(KelvinToSignal(T)) gives T up to the truncation: T lies between the
// temperatures of the truncated signal and of the next one.
struct RoundTripCase {
    const char* name;
    int family;
    ObjectParameters scene;
};

void PrintTo(const RoundTripCase& c, std::ostream* os)
{
    *os << c.name;
}

class RoundTrip : public testing::TestWithParam<RoundTripCase> { };

TEST_P(RoundTrip, TemperatureBracketedByTruncatedSignal)
{
    const RoundTripCase& c = GetParam();
    const RadiometricState s = MakeState(Camera0(), c.scene, c.family);
    for (double t = 240.0; t <= 420.0; t += 0.37) {
        const std::int32_t signal = s.KelvinToSignal(t);
        ASSERT_GT(signal, 0);
        ASSERT_LT(signal, 65535);
        const double low = s.SignalToKelvin(static_cast<std::uint16_t>(signal));
        const double high = s.SignalToKelvin(static_cast<std::uint16_t>(signal + 1));
        // 1e-4 K covers FastLn and the single-precision result of the offset form.
        EXPECT_LE(low, t + 1e-4) << c.name << " T=" << t << " signal=" << signal;
        EXPECT_GE(high, t - 1e-4) << c.name << " T=" << t << " signal=" << signal;
        EXPECT_LT(high - low, 0.2) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, RoundTrip,
    testing::Values(RoundTripCase{"gain-offset, G 1, Q 0", 0, NeutralScene()},
        RoundTripCase{"gain-offset, busy scene", 0, BusyScene()},
        RoundTripCase{"offset, G 1, Q 0", 2, NeutralScene()}));

TEST(SignalToKelvin, EdgeCases)
{
    RadiometricState s = MakeState(Camera0(), NeutralScene(), 0);
    // Below the signal offset the radiance is negative: 0 K.
    EXPECT_EQ(s.SignalToKelvin(999), 0.0);
    EXPECT_EQ(s.SignalToKelvin(1000), 0.0);
    EXPECT_GT(s.SignalToKelvin(1001), 0.0);

    // A huge radiance drives the log argument to its floor: B / ln(1.0002 F) for F > 1,
    // B / ln(1.0002) for F <= 1 (about 5000 B).
    s.planck.R = 1;
    EXPECT_NEAR(s.SignalToKelvin(65535), 1400.0 / std::log(1.0002 * 1.2), 1400.0 / std::log(1.0002 * 1.2) * 2e-4);
    s.planck.F = 0.5;
    EXPECT_NEAR(s.SignalToKelvin(65535), 1400.0 / std::log(1.0002), 1400.0 / std::log(1.0002) * 2e-4);
    s.cameraFamily = 2;
    s.planck.O = 0.0;
    EXPECT_FLOAT_EQ(s.SignalToKelvinOffset(65535), static_cast<float>(1400.0 / std::log(1.0002)));
    EXPECT_EQ(s.SignalToKelvinOffset(0), 0.0f);

    // Emissivity 0: every signal is 0 K, and the inverse falls back to a radiance of 100000.
    ObjectParameters black = NeutralScene();
    black.emissivity = 0.0;
    RadiometricState b = MakeState(Camera0(), black, 0);
    b.planck.J1 = 1.5;
    for (std::uint16_t signal : {0, 1000, 30000, 65535}) {
        EXPECT_EQ(b.SignalToKelvin(signal), 0.0) << signal;
    }
    EXPECT_EQ(b.KelvinToSignal(300.0), 151000);
}

TEST(KelvinToSignal, ZeroRadianceGivesTheOffsets)
{
    const RadiometricState busy = MakeState(Camera0(), BusyScene(), 0);
    const auto expected = static_cast<std::int32_t>(2.0 * busy.compensation / busy.gain + 1000.0);
    EXPECT_EQ(busy.KelvinToSignal(0.0), expected);
    EXPECT_EQ(busy.KelvinToSignal(-10.0), expected);
    EXPECT_EQ(busy.KelvinToSignal(1.0), expected); // B / T above the exponent guard

    RadiometricState offset = MakeState(Camera0(), BusyScene(), 2);
    offset.planck.O = -150.7;
    EXPECT_EQ(offset.KelvinToSignal(0.0), -150); // truncation toward zero
    offset.planck.O = 150.7;
    EXPECT_EQ(offset.KelvinToSignal(0.0), 150);
    // The offset form leaves gain and compensation out of this direction.
    EXPECT_EQ(offset.KelvinToSignal(300.0), 5857); // trunc(5706.53 + 150.7)
}

TEST(KelvinToSignal, SaturatesInsteadOfOverflowing)
{
    RadiometricState s = MakeState(Camera0(), NeutralScene(), 0);
    s.planck.J1 = 1e12;
    EXPECT_EQ(s.KelvinToSignal(300.0), 2147483647);
    s.planck.J1 = -1e12;
    EXPECT_EQ(s.KelvinToSignal(300.0), -2147483647 - 1);
}

struct LinearCase {
    int family;
    bool linearAvailable;
    int irFormat;
    std::int64_t count;
    float kelvin;
};

TEST(LinearCounts, ResolutionsOfBothFamilyGroups)
{
    const LinearCase cases[] = {
        {0, true, 1, 2931, 293.1f},
        {1, true, 2, 29310, 293.1f},
        {3, false, 1, 2931, 293.1f},
        {2, true, 1, 733, 293.2f},
        {2, true, 2, 7330, 293.2f},
        {2, false, 1, 2931, 293.1f}, // family 2 without temperature-linear output: 0.1 K
        {0, false, 2, 0, 0.0f},
    };
    for (const LinearCase& c : cases) {
        RadiometricState s;
        s.cameraFamily = c.family;
        s.temperatureLinearAvailable = c.linearAvailable;
        EXPECT_FLOAT_EQ(s.LinearCountsToKelvin(c.count, c.irFormat), c.kelvin)
            << "family " << c.family << " format " << c.irFormat << " count " << c.count;
    }

    struct Inverse {
        int family;
        int irFormat;
        double kelvin;
        std::int32_t count;
    };
    const Inverse inverses[] = {
        {0, 1, 298.15, 2981},
        {2, 1, 298.15, 745},
        {2, 2, 298.15, 7453},
        {1, 2, 300.0, 30000},
    };
    for (const Inverse& c : inverses) {
        RadiometricState s;
        s.cameraFamily = c.family;
        s.temperatureLinearAvailable = true;
        EXPECT_EQ(s.KelvinToLinearCounts(c.kelvin, c.irFormat), c.count) << "family " << c.family;
    }
}

TEST(Units, ConversionsAndRoundTrips)
{
    EXPECT_DOUBLE_EQ(FromKelvin(273.15, TemperatureUnit::Fahrenheit), 32.0);
    EXPECT_DOUBLE_EQ(FromKelvin(373.15, TemperatureUnit::Fahrenheit), 212.0);
    EXPECT_DOUBLE_EQ(FromKelvin(373.15, TemperatureUnit::Celsius), 100.0);
    EXPECT_DOUBLE_EQ(FromKelvin(373.15, TemperatureUnit::Kelvin), 373.15);
    EXPECT_DOUBLE_EQ(ToKelvin(-40.0, TemperatureUnit::Fahrenheit), 233.15);
    EXPECT_DOUBLE_EQ(ToKelvin(25.0, TemperatureUnit::Celsius), 298.15);
    for (TemperatureUnit u : {TemperatureUnit::Kelvin, TemperatureUnit::Celsius, TemperatureUnit::Fahrenheit}) {
        for (double t : {0.0, 77.3, 273.15, 300.0, 1500.25}) {
            EXPECT_NEAR(ToKelvin(FromKelvin(t, u), u), t, 1e-12) << static_cast<int>(u);
        }
    }
    EXPECT_EQ(TemperatureUnitForPresentation(0), TemperatureUnit::Kelvin);
    EXPECT_EQ(TemperatureUnitForPresentation(1), TemperatureUnit::Celsius);
    EXPECT_EQ(TemperatureUnitForPresentation(2), TemperatureUnit::Fahrenheit);
    EXPECT_EQ(TemperatureUnitForPresentation(3), TemperatureUnit::Kelvin);
}

TEST(RadiometricModel, StartValues)
{
    RadiometricModel model;
    EXPECT_EQ(model.GetObjectParameters(), ObjectParameters{});
    EXPECT_EQ(model.GetAtmosphereConstants(), AtmosphereConstants{});
    EXPECT_EQ(model.GetPlanckConstants().J1, 1.0);
    EXPECT_EQ(model.GetPlanckConstants().J0, 0);
    EXPECT_EQ(model.GetGainReference(), (GainReference{573.0, 1542.0}));
    EXPECT_FALSE(model.RadiometryAvailable());
    EXPECT_FALSE(model.TemperatureLinearAvailable());
    EXPECT_EQ(model.RefreshCountdown(), 0);
    // The derived terms belong to the start values, not to placeholders.
    EXPECT_NEAR(model.Transmission(), 0.9914216885313856, 1e-12);
    EXPECT_DOUBLE_EQ(model.Gain(), 1.0 / 0.9914216885313856);
}

TEST(RadiometricModel, SettersDoNotRecompute)
{
    RadiometricModel model;
    model.SetPlanckConstants(Camera0());
    model.SetObjectParameters(BusyScene());
    const double gainBefore = model.Gain();
    model.SetEmissivity(0.5);
    model.SetRBFO(610000, 1410.0, 1.1, 7.0);
    model.SetO(42.0);
    EXPECT_EQ(model.Gain(), gainBefore);
    EXPECT_EQ(model.GetPlanckConstants().O, 42.0);
    model.Recompute();
    ObjectParameters expectedScene = BusyScene();
    expectedScene.emissivity = 0.5;
    PlanckConstants expectedConstants = Camera0();
    expectedConstants.R = 610000;
    expectedConstants.B = 1410.0;
    expectedConstants.F = 1.1;
    expectedConstants.O = 42.0;
    const RadiometricState expected = MakeState(expectedConstants, expectedScene, 0);
    EXPECT_EQ(model.Gain(), expected.gain);
    EXPECT_EQ(model.Compensation(), expected.compensation);
    EXPECT_EQ(model.SignalToKelvin(30000), expected.SignalToKelvin(30000));
}

// Readers on other threads see either the whole old or the whole new state.
TEST(RadiometricModel, ReadersNeverSeeAMixedState)
{
    PlanckConstants other = Camera0();
    other.R = 900000;
    other.B = 1500.0;
    other.J0 = 3000;
    ObjectParameters otherScene = BusyScene();
    otherScene.emissivity = 0.6;
    otherScene.objectDistance = 100.0;
    const RadiometricState a = MakeState(Camera0(), BusyScene(), 0);
    const RadiometricState b = MakeState(other, otherScene, 0);
    ASSERT_NE(a.SignalToKelvin(30000), b.SignalToKelvin(30000));

    RadiometricModel model;
    model.Update([&](RadiometricState& s) { s = a; });
    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0};
    std::atomic<int> reads{0};
    auto reader = [&] {
        while (!stop.load()) {
            const RadiometricState s = model.Snapshot();
            const bool isA =
                s.planck == a.planck && s.object == a.object && s.gain == a.gain && s.compensation == a.compensation;
            const bool isB =
                s.planck == b.planck && s.object == b.object && s.gain == b.gain && s.compensation == b.compensation;
            const double t = model.SignalToKelvin(30000);
            if (!(isA || isB) || !(t == a.SignalToKelvin(30000) || t == b.SignalToKelvin(30000))) {
                mixed.fetch_add(1);
            }
            reads.fetch_add(1);
        }
    };
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i) {
        readers.emplace_back(reader);
    }
    // Keep writing until the readers have had a fair share of the time, however busy the machine.
    for (int i = 0; i < 20000 || reads.load() < 5000; ++i) {
        const PlanckConstants& c = (i % 2 == 0) ? other : a.planck;
        const ObjectParameters& p = (i % 2 == 0) ? otherScene : a.object;
        model.Update([&](RadiometricState& s) {
            s.planck = c;
            s.object = p;
            s.Recompute();
        });
    }
    stop = true;
    for (std::thread& t : readers) {
        t.join();
    }
    EXPECT_EQ(mixed.load(), 0);
}

} // namespace
