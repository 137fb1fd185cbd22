#include "radiometry/RadiometricModel.h"

#include "kx/KxMemoryParameterArray.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <set>
#include <string>

namespace {

constexpr double kBig = 1e9;

// Node map of a family 0/1/3 camera, leaving out the features named in `without`.
void AddGainOffsetCamera(KxMemoryParameterArray& map, const std::set<std::string>& without = {})
{
    auto addFloat = [&](const char* name, double v) {
        if (!without.count(name)) {
            map.AddFloat(name, v, -kBig, kBig);
        }
    };
    addFloat("ObjectEmissivity", 0.95);
    addFloat("ExtOpticsTransmission", 0.9);
    addFloat("RelativeHumidity", 0.3);
    addFloat("ObjectDistance", 5.0);
    addFloat("ReflectedTemperature", 300.0);
    addFloat("AtmosphericTemperature", 295.0);
    addFloat("ExtOpticsTemperature", 290.0);
    addFloat("R", 612345.9);
    addFloat("B", 1420.0);
    addFloat("F", 1.1);
    addFloat("J1", 2.5);
    if (!without.count("J0")) {
        map.AddInteger("J0", 1234, -kBig, kBig);
    }
    addFloat("X", 1.8);
    addFloat("alpha1", 0.005);
    addFloat("alpha2", 0.011);
    addFloat("beta1", -0.002);
    addFloat("beta2", -0.006);
}

void AddOffsetCamera(KxMemoryParameterArray& map, std::int64_t r = 16000)
{
    map.AddInteger("R", r, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
    map.AddFloat("B", 1500.0, -kBig, kBig);
    map.AddFloat("F", 1.0, -kBig, kBig);
    map.AddFloat("O", -300.0, -kBig, kBig);
    map.AddFloat("ObjectEmissivity", 0.97, 0, 1);
    map.AddFloat("ReflectedTemperature", 301.0, 0, kBig);
    map.AddFloat("AtmosphericTemperature", 296.0, 0, kBig);
    map.AddFloat("WindowTemperature", 291.0, 0, kBig);
    map.AddFloat("WindowTransmission", 0.85, 0, 1);
}

// What a recompute of the model's current inputs gives.
RadiometricState Recomputed(const RadiometricModel& model)
{
    RadiometricState s = model.Snapshot();
    s.Recompute();
    return s;
}

TEST(LoadFromCamera, GainOffsetFamilyReadsEveryGroup)
{
    KxMemoryParameterArray map;
    AddGainOffsetCamera(map);
    RadiometricModel model;
    model.LoadFromCamera(map, 1);

    const PlanckConstants c = model.GetPlanckConstants();
    EXPECT_EQ(c.R, 612345); // truncated
    EXPECT_EQ(c.B, 1420.0);
    EXPECT_EQ(c.F, 1.1);
    EXPECT_EQ(c.J0, 1234);
    EXPECT_EQ(c.J1, 2.5);
    const ObjectParameters p = model.GetObjectParameters();
    EXPECT_EQ(p.emissivity, 0.95);
    EXPECT_EQ(p.extOpticsTransmission, 0.9);
    EXPECT_EQ(p.relativeHumidity, 0.3);
    EXPECT_EQ(p.objectDistance, 5.0);
    EXPECT_EQ(p.reflectedTemperature, 300.0);
    EXPECT_EQ(p.atmosphericTemperature, 295.0);
    EXPECT_EQ(p.extOpticsTemperature, 290.0);
    EXPECT_EQ(model.GetAtmosphereConstants(), (AtmosphereConstants{1.8, 0.005, 0.011, -0.002, -0.006}));
    EXPECT_TRUE(model.RadiometryAvailable());
    EXPECT_EQ(model.CameraFamily(), 1);

    const RadiometricState expected = Recomputed(model);
    EXPECT_EQ(model.Gain(), expected.gain);
    EXPECT_EQ(model.Compensation(), expected.compensation);
    EXPECT_NE(model.Compensation(), 0.0);
}

// A group is read only when all its features exist with their type; availability comes from a
// successful read of "R", "J1" or "X".
struct GroupCase {
    const char* name;
    std::set<std::string> without;
    const char* unreadable; // a feature that exists but cannot be read, or nullptr
    bool sceneRead;
    bool planckRead;
    bool gainOffsetRead;
    bool atmosphereRead;
    bool available;
};

void PrintTo(const GroupCase& c, std::ostream* os)
{
    *os << c.name;
}

class LoadGroups : public testing::TestWithParam<GroupCase> { };

TEST_P(LoadGroups, MissingFeatureKeepsItsGroup)
{
    const GroupCase& g = GetParam();
    KxMemoryParameterArray map;
    AddGainOffsetCamera(map, g.without);
    if (g.unreadable != nullptr) {
        map.SetAccess(g.unreadable, false, true);
    }
    RadiometricModel model;
    model.LoadFromCamera(map, 0);
    const PlanckConstants start;
    EXPECT_EQ(model.GetObjectParameters().objectDistance != ObjectParameters{}.objectDistance, g.sceneRead) << g.name;
    EXPECT_EQ(model.GetPlanckConstants().B != start.B, g.planckRead) << g.name;
    EXPECT_EQ(model.GetPlanckConstants().J0 != start.J0, g.gainOffsetRead) << g.name;
    EXPECT_EQ(model.GetAtmosphereConstants().X != AtmosphereConstants{}.X, g.atmosphereRead) << g.name;
    EXPECT_EQ(model.RadiometryAvailable(), g.available) << g.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadGroups,
    testing::Values(GroupCase{"no humidity", {"RelativeHumidity"}, nullptr, false, true, true, true, true},
        GroupCase{"only J0/J1 make it available", {"F", "X"}, nullptr, true, false, true, false, true},
        GroupCase{"only X makes it available", {"B", "J1"}, nullptr, true, false, false, true, true},
        GroupCase{"nothing radiometric", {"B", "J0", "alpha2"}, nullptr, true, false, false, false, false},
        GroupCase{"R unreadable: B, F still read, not available", {"J1", "X"}, "R", true, true, false, false, false},
        GroupCase{"J1 unreadable: J0 still read", {"R", "X"}, "J1", true, false, true, false, false}),
    [](const testing::TestParamInfo<GroupCase>& info) { return "Case" + std::to_string(info.index); });

TEST(LoadFromCamera, GainOffsetFamilyWantsFloatR)
{
    KxMemoryParameterArray map;
    AddGainOffsetCamera(map, {"R"});
    map.AddInteger("R", 5000, 0, 100000); // an integer "R" counts as missing for these families
    RadiometricModel model;
    model.LoadFromCamera(map, 3);
    EXPECT_EQ(model.GetPlanckConstants().R, 0);
    EXPECT_EQ(model.GetPlanckConstants().B, 0.0);
    EXPECT_TRUE(model.RadiometryAvailable()); // J1 and X were read
}

TEST(LoadFromCamera, OffsetFamily)
{
    // A previous gain-offset camera left its atmosphere constants, distance and humidity.
    KxMemoryParameterArray previous;
    AddGainOffsetCamera(previous);
    RadiometricModel model;
    model.LoadFromCamera(previous, 0);

    KxMemoryParameterArray map;
    AddOffsetCamera(map, 0x1'0000'3E80LL); // low 32 bits: 16000
    model.LoadFromCamera(map, 2, RadiometricModel::LoadPart::ConstantsOnly);
    const PlanckConstants c = model.GetPlanckConstants();
    EXPECT_EQ(c.R, 16000);
    EXPECT_EQ(c.B, 1500.0);
    EXPECT_EQ(c.F, 1.0);
    EXPECT_EQ(c.O, -300.0);
    EXPECT_EQ(model.GetObjectParameters().emissivity, 0.95); // not yet read

    model.LoadFromCamera(map, 2, RadiometricModel::LoadPart::AllButConstants);
    const ObjectParameters p = model.GetObjectParameters();
    EXPECT_EQ(p.emissivity, 0.97);
    EXPECT_EQ(p.reflectedTemperature, 301.0);
    EXPECT_EQ(p.atmosphericTemperature, 296.0);
    EXPECT_EQ(p.extOpticsTemperature, 291.0);
    EXPECT_EQ(p.extOpticsTransmission, 0.85);
    EXPECT_EQ(p.objectDistance, 5.0);   // kept: no such feature on this family
    EXPECT_EQ(p.relativeHumidity, 0.3); // kept
    EXPECT_EQ(model.GetAtmosphereConstants(), AtmosphereConstants{});
    EXPECT_EQ(model.CameraFamily(), 2);
    const RadiometricState expected = Recomputed(model);
    EXPECT_EQ(model.Gain(), expected.gain);
    EXPECT_EQ(model.Compensation(), expected.compensation);
}

TEST(LoadFromCamera, OffsetConstantsMakeRadiometryAvailableWhateverTheReads)
{
    KxMemoryParameterArray map;
    AddOffsetCamera(map);
    map.SetAccess("R", false, false);
    RadiometricModel model;
    model.LoadFromCamera(map, 2);
    EXPECT_TRUE(model.RadiometryAvailable());
    EXPECT_EQ(model.GetPlanckConstants().R, 0);
    EXPECT_EQ(model.GetPlanckConstants().B, 1500.0);

    KxMemoryParameterArray noO;
    noO.AddInteger("R", 16000, 0, 100000);
    noO.AddFloat("B", 1500.0, 0, kBig);
    noO.AddFloat("F", 1.0, 0, kBig);
    RadiometricModel other;
    other.LoadFromCamera(noO, 2);
    EXPECT_FALSE(other.RadiometryAvailable());
    EXPECT_EQ(other.GetPlanckConstants().B, 0.0);
}

TEST(RefreshConstantsTick, RereadsWhileCountingDown)
{
    KxMemoryParameterArray map;
    AddGainOffsetCamera(map);
    RadiometricModel model;
    model.LoadFromCamera(map, 0);

    // Countdown 0: nothing is read.
    map.ChangeFloat("R", 700000.0);
    model.RefreshConstantsTick(map);
    EXPECT_EQ(model.GetPlanckConstants().R, 612345);

    model.SetRefreshCountdown(2);
    const double compensationBefore = model.Compensation();
    map.ChangeInteger("J0", 2000);
    map.ChangeFloat("ObjectEmissivity", 0.5); // object parameters are not re-read by the tick
    model.RefreshConstantsTick(map);
    EXPECT_EQ(model.GetPlanckConstants().R, 700000);
    EXPECT_EQ(model.GetPlanckConstants().J0, 2000);
    EXPECT_EQ(model.GetObjectParameters().emissivity, 0.95);
    EXPECT_NE(model.Compensation(), compensationBefore); // recomputed with the new R
    EXPECT_EQ(model.Compensation(), Recomputed(model).compensation);
    EXPECT_EQ(model.RefreshCountdown(), 1);

    model.RefreshConstantsTick(map);
    EXPECT_EQ(model.RefreshCountdown(), 0);
    map.ChangeFloat("B", 1.0);
    model.RefreshConstantsTick(map);
    EXPECT_EQ(model.GetPlanckConstants().B, 1420.0);
    EXPECT_EQ(model.RefreshCountdown(), 0);
}

TEST(RefreshConstantsTick, NeedsRadiometryAndReadsTheFamilyGroup)
{
    KxMemoryParameterArray map;
    AddOffsetCamera(map);
    RadiometricModel model;
    model.SetCameraFamily(2);
    model.SetRefreshCountdown(10);
    model.RefreshConstantsTick(map); // not available yet: nothing happens
    EXPECT_EQ(model.GetPlanckConstants().R, 0);
    EXPECT_EQ(model.RefreshCountdown(), 10);

    model.LoadFromCamera(map, 2);
    map.ChangeInteger("R", 17000);
    map.ChangeFloat("O", -250.0);
    model.RefreshConstantsTick(map);
    EXPECT_EQ(model.GetPlanckConstants().R, 17000);
    EXPECT_EQ(model.GetPlanckConstants().O, -250.0);
    EXPECT_EQ(model.RefreshCountdown(), 9);
}

TEST(ApplyObjectParameterUpdate, EachFeatureReachesItsField)
{
    struct Case {
        const char* feature;
        double ObjectParameters::*field;
    };
    const Case cases[] = {
        {"ObjectEmissivity", &ObjectParameters::emissivity},
        {"ExtOpticsTransmission", &ObjectParameters::extOpticsTransmission},
        {"WindowTransmission", &ObjectParameters::extOpticsTransmission},
        {"ExtOpticsTemperature", &ObjectParameters::extOpticsTemperature},
        {"WindowTemperature", &ObjectParameters::extOpticsTemperature},
        {"RelativeHumidity", &ObjectParameters::relativeHumidity},
        {"ObjectDistance", &ObjectParameters::objectDistance},
        {"ReflectedTemperature", &ObjectParameters::reflectedTemperature},
        {"AtmosphericTemperature", &ObjectParameters::atmosphericTemperature},
    };
    for (const Case& c : cases) {
        KxMemoryParameterArray map;
        map.AddFloat(c.feature, 0.7, -kBig, kBig);
        RadiometricModel model;
        model.SetPlanckConstants(PlanckConstants{600000, 1400.0, 1.2, 0.0, 0, 1.0});
        ObjectParameters expected = model.GetObjectParameters();
        expected.*(c.field) = 0.7;
        EXPECT_TRUE(model.ApplyObjectParameterUpdate(map, c.feature));
        EXPECT_EQ(model.GetObjectParameters(), expected) << c.feature;
        // Recomputed even though no camera made radiometry available.
        EXPECT_FALSE(model.RadiometryAvailable());
        EXPECT_EQ(model.Gain(), Recomputed(model).gain) << c.feature;
        EXPECT_EQ(model.Compensation(), Recomputed(model).compensation) << c.feature;
    }
}

TEST(ApplyObjectParameterUpdate, OtherNamesAreIgnored)
{
    KxMemoryParameterArray map;
    map.AddFloat("R", 1.0, 0, kBig);
    map.AddFloat("objectemissivity", 0.3, 0, 1);
    RadiometricModel model;
    const RadiometricState before = model.Snapshot();
    EXPECT_FALSE(model.ApplyObjectParameterUpdate(map, "R"));
    EXPECT_FALSE(model.ApplyObjectParameterUpdate(map, "objectemissivity")); // exact match only
    EXPECT_EQ(model.GetObjectParameters(), before.object);
    EXPECT_EQ(model.GetPlanckConstants(), before.planck);
}

} // namespace
