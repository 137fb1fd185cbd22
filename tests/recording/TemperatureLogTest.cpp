// The temperature log: the line's format and its bound, appending to the file, the centre
// temperature by pixel format, and the interval's conversion between seconds and ticks.
#include "recording/TemperatureLog.h"
#include "recording/RecordingFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

using namespace recording;

namespace {

const sys::LocalTime kAt{2024, 1, 31, 14, 25, 3, 0};

TEST(LogLine, HoldsDateTimeAndThreeValuesEndingInCarriageReturnLineFeed)
{
    EXPECT_EQ(FormatLogLine(kAt, 35.126, 40.5, 22.374), "2024-01-31 14:25:03 35.13 40.50 22.37\r\n");
    EXPECT_EQ(FormatLogLine(kAt, 0.0, 0.0, -273.15), "2024-01-31 14:25:03 0.00 0.00 -273.15\r\n");
    // 79 characters fit; one more and the line is dropped rather than cut.
    const auto longest = FormatLogLine(kAt, 1e15, 1e15, 1e13);
    ASSERT_TRUE(longest);
    EXPECT_EQ(longest->size(), 79u);
    EXPECT_FALSE(FormatLogLine(kAt, 1e15, 1e15, 1e14));
    EXPECT_FALSE(FormatLogLine(kAt, 1e300, 0.0, 0.0));
}

TEST(LogLine, AppendsOneLinePerCallToTheNamedFile)
{
    char name[] = "/tmp/quorvis-log-XXXXXX";
    ASSERT_TRUE(::mkdtemp(name));
    const std::string base = name;
    EXPECT_TRUE(AppendLogLine(base, "Sensor_20240131_142503.log", kAt, 35.126, 40.5, 22.374));
    EXPECT_TRUE(AppendLogLine(base, "Sensor_20240131_142503.log", kAt, 1.0, 2.0, 3.0));
    EXPECT_FALSE(AppendLogLine(base, "Sensor_20240131_142503.log", kAt, 1e300, 2.0, 3.0));
    std::ifstream in(base + "/Quorvis/Sensor_20240131_142503.log", std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "2024-01-31 14:25:03 35.13 40.50 22.37\r\n2024-01-31 14:25:03 1.00 2.00 3.00\r\n");
    std::filesystem::remove_all(base);
}

TEST(LogLine, CentreTemperatureFollowsThePixelFormat)
{
    RadiometricState model;
    model.cameraFamily = 2;
    model.planck = {400000, 1428.0, 1.0, 500.0, 0, 1.0};
    model.object.objectDistance = 0.0;
    model.Recompute();
    const std::uint16_t signal = 12000;
    EXPECT_EQ(CentreCelsiusForLog(model, 0, signal), double(model.SignalToKelvinOffset(signal) - 273.15f));
    // Temperature-linear counts only when the camera offers them.
    EXPECT_EQ(CentreCelsiusForLog(model, 1, 750), 0.0);
    model.temperatureLinearAvailable = true;
    EXPECT_EQ(CentreCelsiusForLog(model, 1, 750), double(750.0f * 0.4f) - double(273.15f));
    EXPECT_EQ(CentreCelsiusForLog(model, 2, 7500), double(7500.0f * 0.04f) - double(273.15f));
    EXPECT_NEAR(CentreCelsiusForLog(model, 1, 750), 26.85, 1e-4);
    EXPECT_EQ(CentreCelsiusForLog(model, 3, 750), 0.0);
}

TEST(LogInterval, SecondsAndTicksConvertBothWaysAndSaturate)
{
    EXPECT_EQ(LogIntervalSeconds(120), 60u);
    EXPECT_EQ(LogIntervalSeconds(121), 60u);
    EXPECT_EQ(LogIntervalTicks(60), 120);
    EXPECT_EQ(LogIntervalTicks(0), 0);
    EXPECT_EQ(LogIntervalTicks(0x80000000u), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(LogIntervalTicks(0xFFFFFFFFu), std::numeric_limits<std::int32_t>::max());
}

} // namespace
