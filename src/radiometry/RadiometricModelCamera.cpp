// The parts of the model that read the camera's node map. Camera reads happen before the model's
// lock is taken; only the results are applied under it.
#include "radiometry/RadiometricModel.h"

#include "kx/KxGenParameterArray.h"
#include "kx/KxOptionalFeatures.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>

namespace {

using kx::ReadFloat;
using kx::ReadInteger;

bool AllFloats(const KxGenParameterArray& p, std::initializer_list<const char*> names)
{
    return std::all_of(names.begin(), names.end(), [&](const char* n) { return p.GetFloat(n) != nullptr; });
}

// An integer feature stored in 32 bits keeps its low 32 bits.
std::optional<std::int32_t> Low32(std::optional<std::int64_t> v)
{
    if (!v) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(*v)));
}

// A float feature stored as an integer is truncated toward zero (saturating, NaN as 0).
std::optional<std::int32_t> Truncated(std::optional<double> v)
{
    if (!v) {
        return std::nullopt;
    }
    if (std::isnan(*v)) {
        return 0;
    }
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(std::trunc(*v), lo, hi));
}

template<typename T> void Take(T& field, const std::optional<T>& value)
{
    if (value) {
        field = *value;
    }
}

// Values read from the camera; unset members keep the model's values.
struct CameraReads {
    std::optional<std::int32_t> R, J0;
    std::optional<double> B, F, O, J1;
    std::optional<double> X, alpha1, alpha2, beta1, beta2;
    std::optional<double> emissivity, distance, atmospheric, reflected, opticsTemperature, opticsTransmission, humidity;
    bool makesAvailable = false;

    void ApplyTo(RadiometricState& s) const
    {
        Take(s.planck.R, R);
        Take(s.planck.B, B);
        Take(s.planck.F, F);
        Take(s.planck.O, O);
        Take(s.planck.J0, J0);
        Take(s.planck.J1, J1);
        Take(s.atmosphere.X, X);
        Take(s.atmosphere.alpha1, alpha1);
        Take(s.atmosphere.alpha2, alpha2);
        Take(s.atmosphere.beta1, beta1);
        Take(s.atmosphere.beta2, beta2);
        Take(s.object.emissivity, emissivity);
        Take(s.object.objectDistance, distance);
        Take(s.object.atmosphericTemperature, atmospheric);
        Take(s.object.reflectedTemperature, reflected);
        Take(s.object.extOpticsTemperature, opticsTemperature);
        Take(s.object.extOpticsTransmission, opticsTransmission);
        Take(s.object.relativeHumidity, humidity);
        if (makesAvailable) {
            s.radiometryAvailable = true;
        }
    }
};

// Family 2: "R" (integer), "B", "F", "O" (floats). Reading the group makes radiometry available
// whatever the individual reads return.
void ReadOffsetConstants(const KxGenParameterArray& p, CameraReads& r)
{
    if (p.GetInteger("R") == nullptr || !AllFloats(p, {"B", "F", "O"})) {
        return;
    }
    r.R = Low32(ReadInteger(p, "R"));
    r.B = ReadFloat(p, "B");
    r.F = ReadFloat(p, "F");
    r.O = ReadFloat(p, "O");
    r.makesAvailable = true;
}

// Families 0, 1, 3: "R", "B", "F" (floats, R truncated).
void ReadPlanckFloats(const KxGenParameterArray& p, CameraReads& r)
{
    if (!AllFloats(p, {"R", "B", "F"})) {
        return;
    }
    r.R = Truncated(ReadFloat(p, "R"));
    r.B = ReadFloat(p, "B");
    r.F = ReadFloat(p, "F");
}

// Families 0, 1, 3: "J1" (float) first, then "J0" (integer, low 32 bits).
void ReadGainOffset(const KxGenParameterArray& p, CameraReads& r)
{
    if (p.GetInteger("J0") == nullptr || p.GetFloat("J1") == nullptr) {
        return;
    }
    r.J1 = ReadFloat(p, "J1");
    r.J0 = Low32(ReadInteger(p, "J0"));
}

} // namespace

void RadiometricModel::LoadFromCamera(const KxGenParameterArray& p, int cameraFamily, LoadPart part)
{
    const bool constants = part != LoadPart::AllButConstants;
    const bool rest = part != LoadPart::ConstantsOnly;
    CameraReads r;
    if (cameraFamily == 2) {
        if (constants) {
            ReadOffsetConstants(p, r);
        }
        if (rest &&
            AllFloats(p,
                {"ObjectEmissivity", "ReflectedTemperature", "AtmosphericTemperature", "WindowTemperature",
                    "WindowTransmission"})) {
            r.emissivity = ReadFloat(p, "ObjectEmissivity");
            r.reflected = ReadFloat(p, "ReflectedTemperature");
            r.atmospheric = ReadFloat(p, "AtmosphericTemperature");
            r.opticsTemperature = ReadFloat(p, "WindowTemperature");
            r.opticsTransmission = ReadFloat(p, "WindowTransmission");
        }
    } else {
        if (rest &&
            AllFloats(p,
                {"ObjectEmissivity", "ExtOpticsTransmission", "RelativeHumidity", "ObjectDistance",
                    "ReflectedTemperature", "AtmosphericTemperature", "ExtOpticsTemperature"})) {
            r.emissivity = ReadFloat(p, "ObjectEmissivity");
            r.opticsTransmission = ReadFloat(p, "ExtOpticsTransmission");
            r.humidity = ReadFloat(p, "RelativeHumidity");
            r.distance = ReadFloat(p, "ObjectDistance");
            r.reflected = ReadFloat(p, "ReflectedTemperature");
            r.atmospheric = ReadFloat(p, "AtmosphericTemperature");
            r.opticsTemperature = ReadFloat(p, "ExtOpticsTemperature");
        }
        if (constants) {
            ReadPlanckFloats(p, r);
            ReadGainOffset(p, r);
            r.makesAvailable = r.R.has_value() || r.J1.has_value();
        }
        if (rest && AllFloats(p, {"X", "alpha1", "alpha2", "beta1", "beta2"})) {
            r.X = ReadFloat(p, "X");
            r.alpha1 = ReadFloat(p, "alpha1");
            r.alpha2 = ReadFloat(p, "alpha2");
            r.beta1 = ReadFloat(p, "beta1");
            r.beta2 = ReadFloat(p, "beta2");
            r.makesAvailable = r.makesAvailable || r.X.has_value();
        }
    }

    Modify([&](RadiometricState& s) {
        s.cameraFamily = cameraFamily;
        r.ApplyTo(s);
        if (cameraFamily == 2 && rest) {
            s.atmosphere = AtmosphereConstants{};
        }
        if (rest && s.radiometryAvailable) {
            s.Recompute();
        }
    });
}

void RadiometricModel::RefreshConstantsTick(const KxGenParameterArray& p)
{
    const RadiometricState current = Snapshot();
    if (!current.radiometryAvailable || current.refreshCountdown <= 0) {
        return;
    }
    CameraReads r;
    if (current.cameraFamily == 2) {
        ReadOffsetConstants(p, r);
        r.makesAvailable = false; // already available; a tick never changes the flag
    } else {
        ReadPlanckFloats(p, r);
        ReadGainOffset(p, r);
    }
    Modify([&](RadiometricState& s) {
        r.ApplyTo(s);
        s.Recompute();
        s.refreshCountdown = std::max(s.refreshCountdown - 1, 0);
    });
}

bool RadiometricModel::ApplyObjectParameterUpdate(const KxGenParameterArray& p, const std::string& name)
{
    double ObjectParameters::*field = nullptr;
    if (name == "ObjectEmissivity") {
        field = &ObjectParameters::emissivity;
    } else if (name == "ExtOpticsTransmission" || name == "WindowTransmission") {
        field = &ObjectParameters::extOpticsTransmission;
    } else if (name == "ExtOpticsTemperature" || name == "WindowTemperature") {
        field = &ObjectParameters::extOpticsTemperature;
    } else if (name == "RelativeHumidity") {
        field = &ObjectParameters::relativeHumidity;
    } else if (name == "ObjectDistance") {
        field = &ObjectParameters::objectDistance;
    } else if (name == "ReflectedTemperature") {
        field = &ObjectParameters::reflectedTemperature;
    } else if (name == "AtmosphericTemperature") {
        field = &ObjectParameters::atmosphericTemperature;
    } else {
        return false;
    }
    const std::optional<double> value = ReadFloat(p, name.c_str());
    Modify([&](RadiometricState& s) {
        if (value) {
            s.object.*field = *value;
        }
        s.Recompute();
    });
    return true;
}
