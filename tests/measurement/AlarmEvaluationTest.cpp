// The alarm's per-frame decision: the watched value, its conversion with the precision of each
// family and format, the strict comparison, the pulse of the output and the flashing; and the
// camera writes of the output.
#include "measurement/AlarmEvaluation.h"

#include "kx/KxMemoryParameterArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace measurement;

namespace {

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

AlarmSettings Watching(int function, int result)
{
    AlarmSettings s;
    s.function = function;
    s.result = result;
    return s;
}

TEST(AlarmValue, SpotWatchesTheCentreAndAreaItsResultOnceMeasured)
{
    AlarmInputs in{true, 100, 12, 200, 150, 250};
    EXPECT_EQ(AlarmRawValue(Watching(0, 0), in), 100);
    EXPECT_EQ(AlarmRawValue(Watching(1, 0), in), 200);
    EXPECT_EQ(AlarmRawValue(Watching(1, 1), in), 150);
    EXPECT_EQ(AlarmRawValue(Watching(1, 2), in), 250);
    EXPECT_EQ(AlarmRawValue(Watching(1, 7), in), 250); // any other result is the maximum

    // Nothing rendered yet, no area statistics yet, or an area without a counted pixel: the
    // zeros the worker starts with are no measurement.
    in.centreMeasured = false;
    EXPECT_EQ(AlarmRawValue(Watching(0, 0), in), std::nullopt);
    EXPECT_EQ(AlarmRawValue(Watching(1, 0), in), 200); // the area does not need the centre
    in.areaCounted = 0;
    for (int result : {0, 1, 2})
        EXPECT_EQ(AlarmRawValue(Watching(1, result), in), std::nullopt) << result;
}

struct ConversionCase {
    const char* label;
    std::uint16_t raw;
    int irFormat;
    RadiometricState state;
    double expected;
};

std::ostream& operator<<(std::ostream& os, const ConversionCase& c)
{
    return os << c.label;
}

class AlarmConversion : public testing::TestWithParam<ConversionCase> { };

TEST_P(AlarmConversion, MatchesTheFormulaOfItsFamilyAndFormatExactly)
{
    const ConversionCase& c = GetParam();
    EXPECT_EQ(AlarmCelsius(c.raw, c.irFormat, c.state), c.expected);
}

const RadiometricState kFamily0 = Camera(0);
const RadiometricState kFamily2 = Camera(2);

INSTANTIATE_TEST_SUITE_P(Formats, AlarmConversion,
    testing::Values(
        // Signal with radiometry: family 2 in single precision (273.15 too), the others in double.
        ConversionCase{"family 2 signal", 9000, 0, kFamily2, double(kFamily2.SignalToKelvinOffset(9000) - 273.15f)},
        ConversionCase{"family 0 signal", 9000, 0, kFamily0, kFamily0.SignalToKelvinGainOffset(9000) - 273.15},
        // Without radiometry: tenths of a kelvin in single precision.
        ConversionCase{"no radiometry", 2981, 0, Camera(1, false), double(2981.0f / 10.0f - 273.15f)},
        ConversionCase{"family 2 no radiometry", 2981, 0, Camera(2, false), double(2981.0f / 10.0f - 273.15f)},
        // Temperature-linear pixels by their resolution, whatever the radiometry.
        ConversionCase{"0.1 K", 2981, 1, kFamily0, double(2981.0f / 10.0f) - 273.15},
        ConversionCase{"0.01 K", 29815, 2, kFamily0, double(29815.0f / 100.0f) - 273.15},
        ConversionCase{"family 2 0.4 K", 750, 1, Camera(2, true, true), double(750 * 0.4f) - 273.15},
        ConversionCase{"family 2 0.04 K", 7500, 2, Camera(2, true, true), double(7500 * 0.04f) - 273.15}),
    [](const auto& info) {
        std::string name = info.param.label;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(AlarmCondition, StrictComparisonsAndNanNeverAlarms)
{
    AlarmSettings above;
    above.thresholdCelsius = 25.0;
    AlarmSettings below = above;
    below.condition = 1;
    EXPECT_TRUE(AlarmConditionHolds(above, 25.001));
    EXPECT_FALSE(AlarmConditionHolds(above, 25.0));
    EXPECT_FALSE(AlarmConditionHolds(above, 24.9));
    EXPECT_TRUE(AlarmConditionHolds(below, 24.999));
    EXPECT_FALSE(AlarmConditionHolds(below, 25.0));
    EXPECT_FALSE(AlarmConditionHolds(below, 25.1));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(AlarmConditionHolds(above, nan));
    EXPECT_FALSE(AlarmConditionHolds(below, nan));
}

// One evaluation at a tick: hot (alarm) or not, and what came of it.
struct Step {
    std::uint32_t tick;
    bool hot;
    const char* caption;
    std::optional<AlarmColour> colour;
    std::optional<bool> output;
};

// Runs the steps from an arming at `armedAt` and checks each decision.
void RunSteps(const AlarmSettings& settings, std::uint32_t armedAt, const std::vector<Step>& steps)
{
    AlarmRuntime runtime;
    ASSERT_TRUE(runtime.FollowArming({1, armedAt}));
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "tick " << step.tick);
        const AlarmDecision d = DecideAlarm(settings, step.hot ? 40.0 : 20.0, step.tick, runtime);
        EXPECT_STREQ(d.caption, step.caption);
        EXPECT_EQ(d.alarmState, step.hot ? 1 : 0);
        EXPECT_EQ(d.colour, step.colour);
        EXPECT_EQ(d.output, step.output);
    }
}

constexpr auto Red = AlarmColour::Red;
constexpr auto Yellow = AlarmColour::Yellow;
constexpr auto Green = AlarmColour::Green;

TEST(AlarmDecision, PulseRunsFromTheLastClearAndRestartsOnlyAfterAClearFrame)
{
    AlarmSettings s;
    s.digitalOutput = 1;
    s.pulseTimeMs = 100;
    RunSteps(s, 1000,
        {
            {1050, true, "ALARM", Red, true},       // already hot at arming: the pulse runs from it
            {1100, true, "ALARM", Red, true},       // the last millisecond of the pulse
            {1101, true, "ALARM", Red, false},      // over, although the alarm persists
            {1500, true, "ALARM", Red, false},      //
            {1600, false, "Waiting", Green, false}, // cleared
            {1650, true, "ALARM", Red, true},       // a new pulse from the clear frame
            {1700, true, "ALARM", Red, true},
            {1701, true, "ALARM", Red, false},
        });
}

TEST(AlarmDecision, PulseZeroLastsOnlyWithinTheMillisecondOfTheClear)
{
    AlarmSettings s;
    s.digitalOutput = 2;
    s.pulseTimeMs = 0;
    RunSteps(s, 1000,
        {{1000, true, "ALARM", Red, true}, {1001, true, "ALARM", Red, false}, {2000, false, "Waiting", Green, false},
            {2000, true, "ALARM", Red, true}});
}

TEST(AlarmDecision, FlashTurnsRedAfterHalfASecondThenAlternates)
{
    AlarmSettings s;
    s.flash = 1;
    RunSteps(s, 1000,
        {
            {1200, true, "ALARM", std::nullopt, std::nullopt}, // green still: 500 ms not passed
            {1500, true, "ALARM", std::nullopt, std::nullopt}, // exactly 500: not more
            {1501, true, "ALARM", Red, std::nullopt}, {1900, true, "ALARM", std::nullopt, std::nullopt},
            {2002, true, "ALARM", Yellow, std::nullopt}, {2503, true, "ALARM", Red, std::nullopt},
            {2600, false, "Waiting", Green, std::nullopt},
            {2700, true, "ALARM", std::nullopt, std::nullopt}, // 197 since the last change
            {3004, true, "ALARM", Red, std::nullopt},          // 501: from green to red
        });
}

TEST(AlarmDecision, TimesWrapWithTheTickCount)
{
    AlarmSettings s;
    s.digitalOutput = 1;
    s.pulseTimeMs = 100;
    s.flash = 1;
    const std::uint32_t armed = 0xFFFFFFF0u;
    RunSteps(s, armed,
        {{0x00000010u, true, "ALARM", std::nullopt, true}, {0x00000060u, true, "ALARM", std::nullopt, false},
            {0x00000200u, true, "ALARM", Red, false}});
}

// A node map with the ports of families 0, 1, 3 that records every write in order.
struct PortCamera {
    PortCamera()
    {
        map.AddInteger("CurrentPort", 0, 0, 3);
        map.AddEnum("CurrentIOState", {{"Low", 0}, {"High", 1}}, 0);
        map.AddEnum("CurrentIOConfig", {{"GeneralPurpose", 0}, {"Inverted", 1}, {"Disabled", 2}}, 2);
        map.AddBoolean("UserOutputValue", false);
        map.SetWriteObserver([this](const std::string& name) {
            std::int64_t v = 0;
            bool b = false;
            if (map.GetIntegerValue(name, v).IsOK() || map.GetEnumValue(name, v).IsOK())
                writes.push_back(name + "=" + std::to_string(v));
            else if (map.GetBooleanValue(name, b).IsOK())
                writes.push_back(name + "=" + (b ? "1" : "0"));
        });
    }
    KxMemoryParameterArray map;
    std::vector<std::string> writes;
};

TEST(AlarmOutput, PortsSelectOutputPlusOneAndFamilyTwoItsUserOutput)
{
    PortCamera cam;
    WriteAlarmOutput(cam.map, 0, 2, true);
    WriteAlarmOutput(cam.map, 3, 1, false);
    ConfigureAlarmOutput(cam.map, 1, 1);
    EXPECT_EQ(cam.writes,
        (std::vector<std::string>{"CurrentPort=3", "CurrentIOState=1", "CurrentPort=2", "CurrentIOState=0",
            "CurrentPort=2", "CurrentIOConfig=0"}));

    cam.writes.clear();
    WriteAlarmOutput(cam.map, 2, 1, true);
    ConfigureAlarmOutput(cam.map, 2, 1);   // family 2 configures its output at connect
    WriteAlarmOutput(cam.map, 0, 0, true); // no output chosen
    ConfigureAlarmOutput(cam.map, 0, 0);
    EXPECT_EQ(cam.writes, (std::vector<std::string>{"UserOutputValue=1"}));

    KxMemoryParameterArray bare; // a camera without the features: skipped, no failure
    WriteAlarmOutput(bare, 0, 1, true);
    WriteAlarmOutput(bare, 2, 1, true);
    ConfigureAlarmOutput(bare, 0, 1);
}

} // namespace
