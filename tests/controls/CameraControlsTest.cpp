#include "controls/FrameRate.h"
#include "controls/PixelFormat.h"
#include "controls/Presentation.h"

#include "kx/KxMemoryParameterArray.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace controls;

namespace {

TEST(FrameRate, FamilyTwoSetsItsVideoStandardAndRestartsTheStatistics)
{
    EXPECT_EQ(PlanFrameRateChange(2, 4), (FrameRateChange{"SensorVideoStandard", 4, true}));
    for (int family : {0, 1, 3})
        EXPECT_EQ(PlanFrameRateChange(family, 6), (FrameRateChange{"IRFrameRate", 6, false})) << family;
}

struct FormatCase {
    const char* label;
    PixelFormatInputs in;
    PixelFormatChange out;
};

std::ostream& operator<<(std::ostream& os, const FormatCase& c)
{
    return os << c.label;
}

PixelFormatInputs Inputs(
    CameraFamily family, int position, PresentationUnit unit, bool radiometry = true, bool temperatureLinear = true)
{
    PixelFormatInputs in;
    in.family = family;
    in.position = position;
    in.presentationUnit = unit;
    in.radiometryAvailable = radiometry;
    in.temperatureLinearAvailable = temperatureLinear;
    in.presentationEntries = family == 2 && !radiometry ? 1 : 4;
    in.acquisitionRunning = true;
    return in;
}

PixelFormatChange Change(std::vector<FeatureWrite> writes, IrFormat format)
{
    PixelFormatChange c;
    c.writes = std::move(writes);
    c.irFormat = format;
    return c;
}

class PixelFormatPlan : public testing::TestWithParam<FormatCase> { };

TEST_P(PixelFormatPlan, WritesAndWindowState)
{
    EXPECT_EQ(PlanPixelFormatChange(GetParam().in), GetParam().out);
}

const std::vector<FormatCase> kFormatCases = [] {
    std::vector<FormatCase> cases;
    // Families 0, 1, 3: the position is the format; temperature-linear shows Celsius whatever was
    // chosen, signal shows Signal (the list usable only with radiometry).
    {
        PixelFormatChange c = Change({{"IRFormat", 2}}, IrFormatLinear001K);
        c.presentationSelection = 1;
        c.presentationUnit = PresentationCelsius;
        c.presentationEnabled = true;
        cases.push_back({"f0_linear_from_fahrenheit", Inputs(0, 2, PresentationFahrenheit, false), c});
    }
    {
        PixelFormatChange c = Change({{"IRFormat", 0}}, IrFormatSignal);
        c.presentationSelection = 0;
        c.presentationUnit = PresentationSignal;
        c.presentationEnabled = false;
        c.saveImgEnabled = c.saveSeqEnabled = true;
        cases.push_back({"f1_signal_without_radiometry", Inputs(1, 0, PresentationCelsius, false), c});
    }
    {
        PixelFormatInputs in = Inputs(3, 0, PresentationKelvin);
        in.recording = true; // "Save SEQ" stays off during a recording
        PixelFormatChange c = Change({{"IRFormat", 0}}, IrFormatSignal);
        c.presentationSelection = 0;
        c.presentationUnit = PresentationSignal;
        c.presentationEnabled = true;
        c.saveImgEnabled = true;
        cases.push_back({"f3_signal_while_recording", in, c});
    }
    // Family 2 with temperature-linear output: the mode, then the resolution of the gain.
    {
        PixelFormatChange c = Change(
            {{"IRFormat", 1}, {"TemperatureLinearMode", 1}, {"TemperatureLinearResolution", 1}}, IrFormatLinear001K);
        c.presentationEnabled = true; // Kelvin stays
        cases.push_back({"f2_linear_high_gain_keeps_kelvin", Inputs(2, 1, PresentationKelvin), c});
    }
    {
        PixelFormatInputs in = Inputs(2, 1, PresentationSignal);
        in.temperatureRangePosition = 1; // "Low Gain"
        PixelFormatChange c = Change(
            {{"IRFormat", 1}, {"TemperatureLinearMode", 1}, {"TemperatureLinearResolution", 0}}, IrFormatLinear01K);
        c.presentationSelection = 1;
        c.runPresentationHandler = true;
        c.presentationEnabled = true;
        cases.push_back({"f2_linear_low_gain_from_signal", in, c});
    }
    {
        // No radiometry: the list holds "Signal" alone, so the unit stays Signal.
        PixelFormatChange c = Change(
            {{"IRFormat", 1}, {"TemperatureLinearMode", 1}, {"TemperatureLinearResolution", 1}}, IrFormatLinear001K);
        c.presentationEnabled = true;
        cases.push_back({"f2_linear_without_radiometry", Inputs(2, 1, PresentationSignal, false), c});
    }
    {
        PixelFormatChange c = Change({{"IRFormat", 0}, {"TemperatureLinearMode", 0}}, IrFormatSignal);
        c.presentationEnabled = true;
        c.calibrateEnabled = true;
        c.saveImgEnabled = c.saveSeqEnabled = true;
        cases.push_back({"f2_back_to_signal", Inputs(2, 0, PresentationCelsius), c});
    }
    {
        // Without temperature-linear output: nothing but the format itself.
        PixelFormatChange c = Change({{"IRFormat", 0}}, IrFormatSignal);
        c.calibrateEnabled = true;
        c.saveImgEnabled = c.saveSeqEnabled = true;
        cases.push_back({"f2_without_linear_mode", Inputs(2, 0, PresentationCelsius, true, false), c});
    }
    {
        PixelFormatInputs in = Inputs(0, 5, PresentationCelsius);
        in.acquisitionRunning = false;
        PixelFormatChange c = Change({{"IRFormat", 5}}, IrFormatSignal); // unknown: taken as signal
        c.presentationSelection = 0;
        c.presentationUnit = PresentationSignal;
        c.presentationEnabled = true;
        cases.push_back({"f0_unknown_position_stopped", in, c});
    }
    return cases;
}();

INSTANTIATE_TEST_SUITE_P(PixelFormat, PixelFormatPlan, testing::ValuesIn(kFormatCases),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.label); });

TEST(PixelFormat, WritesGoToTheCameraAndMissingFeaturesAreSkipped)
{
    KxMemoryParameterArray camera;
    camera.AddEnum("IRFormat", {{"Radiometric", 0}, {"Linear100mK", 1}, {"Linear10mK", 2}}, 0);
    camera.AddEnum("TemperatureLinearResolution", {{"Low", 0}, {"High", 1}}, 0);
    std::vector<std::string> written;
    camera.SetWriteObserver([&](const std::string& name) { written.push_back(name); });
    ApplyFeatureWrites(camera, {{"IRFormat", 2}, {"TemperatureLinearMode", 1}, {"TemperatureLinearResolution", 1}});
    EXPECT_EQ(written, (std::vector<std::string>{"IRFormat", "TemperatureLinearResolution"}));
    std::int64_t value = 0;
    ASSERT_TRUE(camera.GetEnumValue("IRFormat", value).IsOK());
    EXPECT_EQ(value, 2);
}

TEST(Presentation, UnitLabelAndListPositions)
{
    EXPECT_EQ(UnitLabelFor(0), (UnitLabel{false, ""}));
    EXPECT_EQ(UnitLabelFor(1), (UnitLabel{true, "\u00B0C"}));
    EXPECT_EQ(UnitLabelFor(2), (UnitLabel{true, "\u00B0F"}));
    EXPECT_EQ(UnitLabelFor(3), (UnitLabel{true, "K"}));
    EXPECT_EQ(UnitLabelFor(4), std::nullopt);
    EXPECT_EQ(UnitLabelFor(-1), std::nullopt);
    EXPECT_EQ(PresentationUnitAt(2), PresentationFahrenheit);
    EXPECT_EQ(PresentationUnitAt(-1), std::nullopt);
}

} // namespace
