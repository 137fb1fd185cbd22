#include "app/ControlEnabling.h"
#include "app/Resource.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>

using namespace res;

namespace {

struct EnablingCase {
    const char* name;
    bool connected;
    int family;
    int irFormat;
    bool radiometry;
    bool frameRates;
    // Expected states of the controls that depend on more than the connection.
    bool focus;        // 1060, 1136, 1137
    bool frameRate;    // 1064
    bool log;          // 1109
    bool calibrate;    // 1116
    bool presentation; // 1118
};

void PrintTo(const EnablingCase& c, std::ostream* os)
{
    *os << c.name;
}

class ControlEnablingTable : public ::testing::TestWithParam<EnablingCase> { };

TEST_P(ControlEnablingTable, EnablesExactlyWhatTheStateAllows)
{
    const EnablingCase& c = GetParam();
    const auto rules = ComputeControlEnabling(c.connected, c.family, c.irFormat, c.radiometry, c.frameRates);
    std::map<int, bool> enabled;
    for (const ControlEnabling& rule : rules)
        EXPECT_TRUE(enabled.emplace(rule.id, rule.enabled).second) << "control " << rule.id << " twice";

    std::map<int, bool> expected = {
        {IdSelectConnect, !c.connected},
        {IdAutoFocus, c.focus},
        {IdFocusMinus, c.focus},
        {IdFocusPlus, c.focus},
        {IdFrameRate, c.frameRate},
        {IdLog, c.log},
        {IdCalibrate, c.calibrate},
        {IdPresentation, c.presentation},
    };
    for (int id : {IdDisconnect, IdDeviceControl, IdCommunicationControl, IdStreamControl, IdPlay, IdStop,
             IdPixelFormat, IdTemperatureRange, IdAutoAdjust, IdNuc, IdObjectParameters})
        expected[id] = c.connected;
    EXPECT_EQ(enabled, expected);
}

INSTANTIATE_TEST_SUITE_P(States, ControlEnablingTable,
    ::testing::Values(
        // name, connected, family, irFormat, radiometry, frameRates -> focus, frameRate, log, calibrate, presentation
        EnablingCase{"Disconnected", false, 2, 0, true, true, false, false, false, false, false},
        EnablingCase{"Family0SignalNoRadiometry", true, 0, 0, false, false, true, false, false, false, false},
        EnablingCase{"Family0SignalRadiometry", true, 0, 0, true, true, true, true, false, false, true},
        EnablingCase{"Family1Linear01NoRadiometry", true, 1, 1, false, true, true, true, false, false, true},
        EnablingCase{"Family3Linear001NoRadiometry", true, 3, 2, false, false, true, false, false, false, true},
        EnablingCase{"Family2SignalRadiometry", true, 2, 0, true, false, false, false, true, true, true},
        EnablingCase{"Family2LinearRadiometry", true, 2, 1, true, true, false, true, true, false, true},
        EnablingCase{"Family2LinearNoRadiometry", true, 2, 1, false, false, false, false, true, false, false},
        EnablingCase{"Family2SignalNoRadiometry", true, 2, 0, false, false, false, false, true, false, false}),
    [](const ::testing::TestParamInfo<EnablingCase>& info) { return std::string(info.param.name); });

} // namespace
