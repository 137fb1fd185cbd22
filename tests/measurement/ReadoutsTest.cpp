#include "measurement/Readouts.h"
#include "measurement/ScaleEntry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <string>

using namespace measurement;

namespace {

// A camera of the family with plausible constants, looking through no air and no window
// (G = 1, Q = 0), so that a signal stands for one object temperature.
RadiometricState Camera(int family, bool radiometry = true, bool temperatureLinear = false)
{
    RadiometricState s;
    if (family == 2) {
        s.planck.R = 400000;
        s.planck.O = 500.0;
    } else {
        s.planck.R = 500000;
        s.planck.J0 = -4000;
        s.planck.J1 = 4.5;
    }
    s.planck.B = 1428.0;
    s.planck.F = 1.0;
    s.object.objectDistance = 0.0;
    s.cameraFamily = family;
    s.radiometryAvailable = radiometry;
    s.temperatureLinearAvailable = temperatureLinear;
    s.Recompute();
    return s;
}

// An object at 310.03 K: 36.88 °C, 98.38 °F.
constexpr double kObject = 310.03;

struct TextCase {
    const char* label;
    int family;
    bool radiometry;
    bool temperatureLinear;
    IrFormat format;
    PresentationUnit unit;
    int raw; // -1: the signal of kObject
    const char* measured;
    const char* scale;
};

std::ostream& operator<<(std::ostream& os, const TextCase& c)
{
    return os << c.label;
}

class ReadoutText : public testing::TestWithParam<TextCase> { };

TEST_P(ReadoutText, ShapesAndValues)
{
    const TextCase& c = GetParam();
    const RadiometricState state = Camera(c.family, c.radiometry, c.temperatureLinear);
    const auto raw = static_cast<std::uint16_t>(c.raw >= 0 ? c.raw : state.KelvinToSignal(kObject));
    EXPECT_EQ(MeasuredValueText(raw, c.unit, c.format, state), c.measured);
    EXPECT_EQ(ScaleValueText(raw, c.unit, c.format, state), c.scale);
}

INSTANTIATE_TEST_SUITE_P(Readouts, ReadoutText,
    testing::Values(
        // Signal shows the raw number for every format, with or without radiometry.
        TextCase{"signal_raw", 0, true, false, IrFormatSignal, PresentationSignal, 4321, "4321", "4321"},
        TextCase{"signal_linear", 1, false, false, IrFormatLinear001K, PresentationSignal, 65535, "65535", "65535"},
        TextCase{"signal_f2", 2, false, false, IrFormatSignal, PresentationSignal, 0, "0", "0"},
        // Signal pixels of families 0, 1 and 3: one decimal, no unit; family 2 adds the unit.
        TextCase{"f0_celsius", 0, true, false, IrFormatSignal, PresentationCelsius, -1, "36.9", "36.9"},
        TextCase{"f3_fahrenheit", 3, true, false, IrFormatSignal, PresentationFahrenheit, -1, "98.4", "98.4"},
        TextCase{"f1_kelvin", 1, true, false, IrFormatSignal, PresentationKelvin, -1, "310.0", "310.0"},
        TextCase{"f2_celsius", 2, true, false, IrFormatSignal, PresentationCelsius, -1, "36.9 \u00B0C", "36.9"},
        TextCase{"f2_fahrenheit", 2, true, false, IrFormatSignal, PresentationFahrenheit, -1, "98.4 \u00B0F", "98.4"},
        // Without radiometry, signal pixels have no temperature.
        TextCase{"f0_no_radiometry", 0, false, false, IrFormatSignal, PresentationCelsius, 30000, "", ""},
        TextCase{"f2_no_radiometry", 2, false, false, IrFormatSignal, PresentationKelvin, 3000, "", ""},
        // Temperature-linear pixels carry the unit, radiometry or not, scaled in single precision
        // (in double precision these would read -72.9, 20.1 and 527.7).
        TextCase{"linear01_celsius", 0, false, false, IrFormatLinear01K, PresentationCelsius, 2002, "-73.0 \u00B0C",
            "-73.0"},
        TextCase{"linear001_kelvin", 1, true, false, IrFormatLinear001K, PresentationKelvin, 2005, "20.0 K", "20.0"},
        TextCase{"linear01_fahrenheit", 3, false, false, IrFormatLinear01K, PresentationFahrenheit, 2981,
            "76.9 \u00B0F", "76.9"},
        // Family 2 with temperature-linear output: 0.4 K and 0.04 K per count; without it, as
        // the other families.
        TextCase{"f2_linear04", 2, false, true, IrFormatLinear01K, PresentationCelsius, 2002, "527.6 \u00B0C", "527.6"},
        TextCase{"f2_linear004", 2, true, true, IrFormatLinear001K, PresentationKelvin, 7330, "293.2 K", "293.2"},
        TextCase{
            "f2_linear_without_mode", 2, true, false, IrFormatLinear01K, PresentationKelvin, 2931, "293.1 K", "293.1"}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.label); });

TEST(Readouts, EachValueGoesToItsText)
{
    const RadiometricState state = Camera(2, true, true);
    const RawReadouts raw{1000, 2000, 3000, 4000, 5000, 6000, 7000};
    const ReadoutTexts texts = FormatReadouts(raw, PresentationKelvin, IrFormatLinear01K, state);
    EXPECT_EQ(texts, (ReadoutTexts{"400.0 K", "800.0 K", "1200.0 K", "1600.0 K", "2000.0 K", "2400.0", "2800.0"}));
}

TEST(Readouts, KelvinBehindARawValue)
{
    EXPECT_NEAR(*RawToKelvin(static_cast<std::uint16_t>(Camera(0).KelvinToSignal(kObject)), IrFormatSignal, Camera(0)),
        kObject, 0.01);
    EXPECT_FALSE(RawToKelvin(30000, IrFormatSignal, Camera(0, false)).has_value());
    EXPECT_DOUBLE_EQ(*RawToKelvin(2931, IrFormatLinear01K, Camera(0, false)), double(2931.0f / 10.0f));
    EXPECT_DOUBLE_EQ(*RawToPresentation(1234, PresentationSignal, IrFormatSignal, Camera(0, false)), 1234.0);
}

TEST(Readouts, StreamStatisticsLine)
{
    struct Case {
        std::int32_t frames;
        std::uint32_t start, now;
        bool acquiring;
        const char* text;
    };
    for (const Case& c : {
             Case{300, 1000, 11000, true, "Stream: 300 images 30.0 FPS"},
             Case{300, 1000, 11000, false, "Stream: 300 images N/A FPS"},
             Case{0, 5000, 5000, true, "Stream: 0 images N/A FPS"}, // no millisecond yet: no rate
             Case{7, 5000, 5000, true, "Stream: 7 images N/A FPS"},
             Case{15, 0xFFFFFF00u, 0x100u, true, "Stream: 15 images 29.3 FPS"}, // across the tick wrap
         })
        EXPECT_EQ(StreamStatisticsText(c.frames, c.start, c.now, c.acquiring), c.text);
}

TEST(Readouts, TriggerTexts)
{
    EXPECT_EQ(CountText(0), "0");
    EXPECT_EQ(CountText(std::numeric_limits<std::int32_t>::min()), "-2147483648");
    EXPECT_EQ(LevelText(0), "Low");
    EXPECT_EQ(LevelText(1), "High");
    EXPECT_EQ(UnitSuffix(PresentationSignal), "");
}

// ---- Typed scale limits ----

struct ScaleCase {
    const char* label;
    int family;
    bool temperatureLinear;
    IrFormat format;
    PresentationUnit unit;
    double typed;
    int raw;
};

std::ostream& operator<<(std::ostream& os, const ScaleCase& c)
{
    return os << c.label;
}

class ScaleLimit : public testing::TestWithParam<ScaleCase> { };

TEST_P(ScaleLimit, ConvertsAndSaturates)
{
    const ScaleCase& c = GetParam();
    EXPECT_EQ(ScaleLimitToRaw(c.typed, c.unit, c.format, Camera(c.family, true, c.temperatureLinear)), c.raw);
}

INSTANTIATE_TEST_SUITE_P(Scale, ScaleLimit,
    testing::Values(ScaleCase{"signal_truncates", 0, false, IrFormatSignal, PresentationSignal, 1234.9, 1234},
        ScaleCase{"signal_over", 0, false, IrFormatSignal, PresentationSignal, 70000, 65535},
        ScaleCase{"signal_under", 0, false, IrFormatLinear01K, PresentationSignal, -5, 0},
        ScaleCase{"signal_huge", 2, false, IrFormatSignal, PresentationSignal, 3.0e38, 65535},
        ScaleCase{"signal_huge_negative", 2, false, IrFormatSignal, PresentationSignal, -3.0e38, 0},
        ScaleCase{"signal_infinite", 0, false, IrFormatSignal, PresentationSignal, HUGE_VAL, 65535},
        ScaleCase{"celsius_01K", 0, false, IrFormatLinear01K, PresentationCelsius, 25, 2981},
        ScaleCase{"celsius_f2_04K", 2, true, IrFormatLinear01K, PresentationCelsius, 25, 745},
        ScaleCase{"fahrenheit_01K", 0, false, IrFormatLinear01K, PresentationFahrenheit, 77, 2981},
        ScaleCase{"kelvin_001K", 1, false, IrFormatLinear001K, PresentationKelvin, 300, 30000},
        ScaleCase{"linear_over", 0, false, IrFormatLinear001K, PresentationCelsius, 7000, 65535},
        ScaleCase{"linear_under", 0, false, IrFormatLinear01K, PresentationCelsius, -300, 0},
        ScaleCase{"linear_huge", 3, false, IrFormatLinear01K, PresentationFahrenheit, 3.0e38, 65535},
        ScaleCase{"signal_pixels_hot", 0, false, IrFormatSignal, PresentationCelsius, 5000, 65535},
        ScaleCase{"signal_pixels_huge", 2, false, IrFormatSignal, PresentationKelvin, -3.0e38, 500}),
    [](const testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.label); });

// A limit typed for signal pixels reads back as the temperature typed, in each family's form, up to
// the truncation to a whole count.
TEST(ScaleLimit, SignalPixelsReadBackAsTyped)
{
    for (int family : {0, 2}) {
        const RadiometricState state = Camera(family);
        for (PresentationUnit unit : {PresentationCelsius, PresentationFahrenheit, PresentationKelvin}) {
            const double typed = FromKelvin(kObject, TemperatureUnitForPresentation(unit));
            const std::uint16_t raw = ScaleLimitToRaw(typed, unit, IrFormatSignal, state);
            EXPECT_NEAR(*RawToPresentation(raw, unit, IrFormatSignal, state), typed, 0.05)
                << "family " << family << " unit " << unit;
        }
    }
}

} // namespace
