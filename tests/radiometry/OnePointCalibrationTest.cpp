#include "radiometry/OnePointCalibration.h"

#include "kx/KxMemoryParameterArray.h"
#include "radiometry/RadiometricModel.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using radiometry::BlackbodyKelvin;
using radiometry::Calibrate;

// Constants for which a blackbody at 25 °C has a radiance of exactly R / 2: exp(B/T) − F = 2.
PlanckConstants HalfRadianceAt25(std::int32_t r)
{
    PlanckConstants c;
    c.R = r;
    c.B = 357.78; // exp(B/T) between 2 and 4, so that F = exp(B/T) − 2 and the difference are exact
    c.F = std::exp(c.B / BlackbodyKelvin(25)) - 2.0;
    c.O = 777.0;
    return c;
}

struct Camera {
    explicit Camera(std::int64_t min = -1000000, std::int64_t max = 1000000)
    {
        map.AddInteger("OInt", 777, min, max);
        map.SetWriteObserver([this](const std::string& name) { writes.push_back(name); });
    }
    std::int64_t OInt() const
    {
        std::int64_t v = 0;
        EXPECT_TRUE(map.GetIntegerValue("OInt", v).IsOK());
        return v;
    }
    KxMemoryParameterArray map;
    std::vector<std::string> writes;
};

TEST(OnePointCalibration, BlackbodyTemperatureIsFormedInSinglePrecision)
{
    EXPECT_EQ(BlackbodyKelvin(25), static_cast<double>(298.15f));
    EXPECT_NE(BlackbodyKelvin(25), 298.15);
    EXPECT_EQ(BlackbodyKelvin(67), static_cast<double>(67.0f + 273.15f));
    EXPECT_EQ(BlackbodyKelvin(-273), static_cast<double>(-273.0f + 273.15f));
}

// A negative offset with a half: shown with two decimals, written truncated toward zero, held by
// the model whole; O reproduces the centre signal at the blackbody temperature.
TEST(OnePointCalibration, NewOffsetGoesToTheCameraTruncatedAndToTheModel)
{
    RadiometricModel model;
    model.SetPlanckConstants(HalfRadianceAt25(225)); // radiance 112.5
    Camera camera;
    const radiometry::CalibrationOutcome outcome = Calibrate(model, &camera.map, 25, std::uint16_t{100});
    EXPECT_TRUE(outcome.applied);
    EXPECT_EQ(outcome.message, "New calculated offset = -12.50");
    EXPECT_EQ(camera.OInt(), -12);
    EXPECT_EQ(model.GetPlanckConstants().O, -12.5);
    EXPECT_EQ(camera.writes, std::vector<std::string>{"OInt"});

    // Positive offsets truncate down.
    model.SetPlanckConstants(HalfRadianceAt25(225));
    EXPECT_EQ(Calibrate(model, &camera.map, 25, std::uint16_t{1000}).message, "New calculated offset = 887.50");
    EXPECT_EQ(camera.OInt(), 887);
}

// Every refusal: the operator reads "Unable to set offset value", the camera gets no write and
// the model keeps its offset.
struct Refusal {
    const char* what;
    PlanckConstants constants;
    std::int32_t celsius;
    std::optional<std::uint16_t> centre;
    bool withOInt = true;
    bool oIntAsFloat = false;
};

PlanckConstants Constants(std::int32_t r, double b, double f)
{
    PlanckConstants c;
    c.R = r;
    c.B = b;
    c.F = f;
    c.O = 777.0;
    return c;
}

class CalibrationRefusal : public testing::TestWithParam<Refusal> { };

TEST_P(CalibrationRefusal, WritesNothingAndKeepsTheOffset)
{
    const Refusal& r = GetParam();
    RadiometricModel model;
    model.SetPlanckConstants(r.constants);
    KxMemoryParameterArray map;
    if (r.withOInt && r.oIntAsFloat)
        map.AddFloat("OInt", 777, -1e6, 1e6);
    else if (r.withOInt)
        map.AddInteger("OInt", 777, -1000000, 1000000);
    std::vector<std::string> writes;
    map.SetWriteObserver([&](const std::string& name) { writes.push_back(name); });

    const radiometry::CalibrationOutcome outcome = Calibrate(model, &map, r.celsius, r.centre);
    EXPECT_FALSE(outcome.applied);
    EXPECT_EQ(outcome.message, "Unable to set offset value");
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(model.GetPlanckConstants().O, 777.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, CalibrationRefusal,
    testing::Values(Refusal{"no OInt", Constants(400000, 1428, 1), 25, 6000, false},
        Refusal{"OInt not an integer", Constants(400000, 1428, 1), 25, 6000, true, true},
        Refusal{"no frame rendered yet", Constants(400000, 1428, 1), 25, std::nullopt},
        Refusal{"below absolute zero", Constants(400000, 1428, 1), -274, 6000},
        Refusal{"exp(B/T) overflows", Constants(400000, 1428, 1), -273, 6000},
        Refusal{"exp(B/T) - F not positive", Constants(400000, 1428, 200), 25, 6000},
        Refusal{"beyond the 64-bit range", Constants(2000000000, 1e-9, 1), 25, 6000}),
    [](const testing::TestParamInfo<Refusal>& info) {
        std::string name;
        for (const char* c = info.param.what; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// The camera refuses the value (outside the feature's range): the model keeps its offset and the
// operator is not told of a success.
TEST(OnePointCalibration, RefusedWriteLeavesTheModelAndReportsFailure)
{
    RadiometricModel model;
    model.SetPlanckConstants(HalfRadianceAt25(225));
    Camera camera(0, 1000); // −12 is out of range
    const radiometry::CalibrationOutcome outcome = Calibrate(model, &camera.map, 25, std::uint16_t{100});
    EXPECT_FALSE(outcome.applied);
    EXPECT_EQ(outcome.message, "Unable to set offset value");
    EXPECT_EQ(camera.OInt(), 777);
    EXPECT_EQ(model.GetPlanckConstants().O, 777.0);
}

// With gain 1 and compensation 0 the new offset converts the centre signal back to the blackbody
// temperature (within the single precision of the offset form).
TEST(OnePointCalibration, CentreSignalReadsBackAsTheBlackbody)
{
    RadiometricModel model;
    model.SetPlanckConstants(Constants(400000, 1428, 1));
    model.SetCameraFamily(2);
    ObjectParameters scene;
    scene.emissivity = 1.0;
    scene.objectDistance = 0.0;
    scene.extOpticsTransmission = 1.0;
    model.SetObjectParameters(scene);
    model.Recompute();
    ASSERT_DOUBLE_EQ(model.Gain(), 1.0);
    ASSERT_DOUBLE_EQ(model.Compensation(), 0.0);
    Camera camera;
    const std::uint16_t centre = 7000;
    ASSERT_TRUE(Calibrate(model, &camera.map, 67, centre).applied);
    EXPECT_NEAR(model.SignalToKelvin(centre), BlackbodyKelvin(67), 1e-3);
}

} // namespace
