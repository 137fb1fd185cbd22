#include "radiometry/ObjectParametersEdit.h"

#include "kx/KxMemoryParameterArray.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using radiometry::ObjectParameterEntries;

constexpr const char* kGainOffsetGroup[] = {"ObjectEmissivity", "ExtOpticsTransmission", "RelativeHumidity",
    "ObjectDistance", "ReflectedTemperature", "AtmosphericTemperature", "ExtOpticsTemperature"};
constexpr const char* kOffsetGroup[] = {
    "ObjectEmissivity", "ReflectedTemperature", "AtmosphericTemperature", "WindowTemperature", "WindowTransmission"};

// A camera's node map that records the order of the writes made through it.
class RecordingCamera {
public:
    RecordingCamera(int family, const std::set<std::string>& without = {})
    {
        auto add = [&](const char* name) {
            if (!without.count(name))
                map.AddFloat(name, -1.0, -1e6, 1e6);
        };
        if (family == 2) {
            for (const char* name : kOffsetGroup)
                add(name);
            add("AtmosphericTransmission");
        } else {
            for (const char* name : kGainOffsetGroup)
                add(name);
        }
        map.SetWriteObserver([this](const std::string& name) { writes.push_back(name); });
    }
    double Value(const char* name) const
    {
        double v = 0;
        EXPECT_TRUE(map.GetFloatValue(name, v).IsOK()) << name;
        return v;
    }
    KxMemoryParameterArray map;
    std::vector<std::string> writes;
};

ObjectParameterEntries Entries()
{
    ObjectParameterEntries e;
    e.reflectedCelsius = 30.0;
    e.emissivity = 0.9;
    e.objectDistance = 5.0;
    e.humidityPercent = 65.0;
    e.atmosphericCelsius = 25.0;
    e.opticsCelsius = 35.0;
    e.opticsTransmission = 0.8;
    return e;
}

TEST(ObjectParametersEdit, EntriesAreTheModelInTheDialogsUnits)
{
    ObjectParameters p; // start values
    const ObjectParameterEntries e = radiometry::EntriesFromModel(p);
    EXPECT_NEAR(e.reflectedCelsius, 20.0, 1e-9);
    EXPECT_NEAR(e.atmosphericCelsius, 20.0, 1e-9);
    EXPECT_NEAR(e.opticsCelsius, 20.0, 1e-9);
    EXPECT_EQ(e.humidityPercent, 50.0);
    EXPECT_EQ(e.objectDistance, 2.0);

    RadiometricModel model;
    radiometry::ApplyEntries(model, Entries());
    const ObjectParameters taken = model.GetObjectParameters();
    EXPECT_EQ(taken.reflectedTemperature, 30.0 + 273.15);
    EXPECT_EQ(taken.emissivity, 0.9);
    EXPECT_EQ(taken.objectDistance, 5.0);
    EXPECT_EQ(taken.relativeHumidity, 0.65);
    EXPECT_EQ(taken.atmosphericTemperature, 25.0 + 273.15);
    EXPECT_EQ(taken.extOpticsTemperature, 35.0 + 273.15);
    EXPECT_EQ(taken.extOpticsTransmission, 0.8);
    EXPECT_EQ(radiometry::EntriesFromModel(taken).humidityPercent, 65.0);
}

TEST(ObjectParametersEdit, GainOffsetFamiliesGetAllSevenInTheirOrder)
{
    for (int family : {0, 1, 3}) {
        SCOPED_TRACE(family);
        RadiometricModel model;
        model.SetRadiometryAvailable(true);
        radiometry::ApplyEntries(model, Entries());
        RecordingCamera camera(family);
        radiometry::WriteObjectParameters(model, camera.map, family);
        EXPECT_EQ(camera.writes, std::vector<std::string>(std::begin(kGainOffsetGroup), std::end(kGainOffsetGroup)));
        EXPECT_EQ(camera.Value("RelativeHumidity"), 0.65);
        EXPECT_EQ(camera.Value("ObjectDistance"), 5.0);
        EXPECT_EQ(camera.Value("ReflectedTemperature"), 30.0 + 273.15);
        EXPECT_EQ(camera.Value("ExtOpticsTemperature"), 35.0 + 273.15);
        // Recomputed: the transmission follows the new distance and humidity.
        RadiometricState expected = model.Snapshot();
        expected.Recompute();
        EXPECT_EQ(model.Transmission(), expected.transmission);
        EXPECT_LT(model.Transmission(), 1.0);
    }
}

// Family 2: the five scene features, then the transmission the model computes, never distance or
// humidity; the transmission only with radiometry.
TEST(ObjectParametersEdit, FamilyTwoGetsTheComputedTransmissionAfterTheScene)
{
    RadiometricModel model;
    model.SetCameraFamily(2);
    model.SetRadiometryAvailable(true);
    ObjectParameterEntries far = radiometry::EntriesFromModel(ObjectParameters{});
    far.objectDistance = 10000.0; // the transmission model's floor
    radiometry::ApplyEntries(model, far);
    RecordingCamera camera(2);
    radiometry::WriteObjectParameters(model, camera.map, 2);
    std::vector<std::string> expected(std::begin(kOffsetGroup), std::end(kOffsetGroup));
    expected.push_back("AtmosphericTransmission");
    EXPECT_EQ(camera.writes, expected);
    EXPECT_EQ(camera.Value("AtmosphericTransmission"), 0.4);
    EXPECT_EQ(model.Transmission(), 0.4);

    // Changing only distance and humidity changes only the transmission written.
    far.objectDistance = 100.0;
    far.humidityPercent = 90.0;
    radiometry::ApplyEntries(model, far);
    camera.writes.clear();
    radiometry::WriteObjectParameters(model, camera.map, 2);
    EXPECT_EQ(camera.writes, expected);
    EXPECT_GT(camera.Value("AtmosphericTransmission"), 0.4);
    EXPECT_LT(camera.Value("AtmosphericTransmission"), 1.0);

    // Without radiometry: the scene, no transmission, no recomputation.
    RadiometricModel unready;
    unready.SetCameraFamily(2);
    radiometry::ApplyEntries(unready, far);
    RecordingCamera second(2);
    radiometry::WriteObjectParameters(unready, second.map, 2);
    EXPECT_EQ(second.writes, std::vector<std::string>(std::begin(kOffsetGroup), std::end(kOffsetGroup)));
    EXPECT_EQ(unready.Transmission(), RadiometricModel().Transmission());
}

// A missing member of a write group: none of the group is written; the model still recomputes.
TEST(ObjectParametersEdit, AMissingFeatureWithholdsItsGroup)
{
    for (const char* missing : kGainOffsetGroup) {
        SCOPED_TRACE(missing);
        RadiometricModel model;
        model.SetRadiometryAvailable(true);
        radiometry::ApplyEntries(model, Entries());
        RecordingCamera camera(0, {missing});
        radiometry::WriteObjectParameters(model, camera.map, 0);
        EXPECT_TRUE(camera.writes.empty());
        RadiometricState expected = model.Snapshot();
        expected.Recompute();
        EXPECT_EQ(model.Gain(), expected.gain);
    }
    // Family 2 without "AtmosphericTransmission": the scene still goes.
    RadiometricModel model;
    model.SetCameraFamily(2);
    model.SetRadiometryAvailable(true);
    RecordingCamera camera(2, {"AtmosphericTransmission"});
    radiometry::WriteObjectParameters(model, camera.map, 2);
    EXPECT_EQ(camera.writes, std::vector<std::string>(std::begin(kOffsetGroup), std::end(kOffsetGroup)));
    // A feature of another kind counts as missing.
    KxMemoryParameterArray wrongKind;
    for (const char* name : kOffsetGroup)
        if (std::string(name) == "WindowTemperature")
            wrongKind.AddInteger(name, 0, 0, 10000);
        else
            wrongKind.AddFloat(name, 0, -1e6, 1e6);
    std::vector<std::string> writes;
    wrongKind.SetWriteObserver([&](const std::string& name) { writes.push_back(name); });
    radiometry::WriteObjectParameters(model, wrongKind, 2);
    EXPECT_TRUE(writes.empty());
}

} // namespace
