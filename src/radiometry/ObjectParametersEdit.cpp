#include "radiometry/ObjectParametersEdit.h"

#include "kx/KxGenParameterArray.h"

#include <array>
#include <cstddef>
#include <utility>

namespace radiometry {

namespace {

constexpr double kZeroCelsius = 273.15;

// Looks up every name as a float feature and writes the group in its order; nothing is written
// when one of them is missing or of another kind.
template<std::size_t N>
void WriteGroup(KxGenParameterArray& parameters, const std::array<std::pair<const char*, double>, N>& group)
{
    std::array<KxGenFloat*, N> nodes{};
    for (std::size_t i = 0; i < N; ++i) {
        nodes[i] = parameters.GetFloat(group[i].first);
        if (!nodes[i])
            return;
    }
    for (std::size_t i = 0; i < N; ++i)
        nodes[i]->SetValue(group[i].second).Ignore();
}

} // namespace

ObjectParameterEntries EntriesFromModel(const ObjectParameters& p)
{
    ObjectParameterEntries e;
    e.reflectedCelsius = p.reflectedTemperature - kZeroCelsius;
    e.emissivity = p.emissivity;
    e.objectDistance = p.objectDistance;
    e.humidityPercent = p.relativeHumidity * 100.0;
    e.atmosphericCelsius = p.atmosphericTemperature - kZeroCelsius;
    e.opticsCelsius = p.extOpticsTemperature - kZeroCelsius;
    e.opticsTransmission = p.extOpticsTransmission;
    return e;
}

void ApplyEntries(RadiometricModel& model, const ObjectParameterEntries& e)
{
    model.Update([&](RadiometricState& s) {
        ObjectParameters& p = s.object;
        p.emissivity = e.emissivity;
        p.reflectedTemperature = e.reflectedCelsius + kZeroCelsius;
        p.objectDistance = e.objectDistance;
        p.relativeHumidity = e.humidityPercent / 100.0;
        p.atmosphericTemperature = e.atmosphericCelsius + kZeroCelsius;
        p.extOpticsTransmission = e.opticsTransmission;
        p.extOpticsTemperature = e.opticsCelsius + kZeroCelsius;
    });
}

void WriteObjectParameters(RadiometricModel& model, KxGenParameterArray& parameters, int cameraFamily)
{
    // The values written are one copy: notifications of the writes change the model meanwhile.
    const ObjectParameters p = model.GetObjectParameters();
    if (cameraFamily == 2) {
        WriteGroup<5>(parameters,
            {{{"ObjectEmissivity", p.emissivity}, {"ReflectedTemperature", p.reflectedTemperature},
                {"AtmosphericTemperature", p.atmosphericTemperature}, {"WindowTemperature", p.extOpticsTemperature},
                {"WindowTransmission", p.extOpticsTransmission}}});
        if (!model.RadiometryAvailable())
            return;
        KxGenFloat* transmission = parameters.GetFloat("AtmosphericTransmission");
        double tau = 1.0;
        model.Update([&](RadiometricState& s) {
            s.Recompute();
            tau = s.transmission;
        });
        if (transmission)
            transmission->SetValue(tau).Ignore();
        return;
    }
    WriteGroup<7>(parameters,
        {{{"ObjectEmissivity", p.emissivity}, {"ExtOpticsTransmission", p.extOpticsTransmission},
            {"RelativeHumidity", p.relativeHumidity}, {"ObjectDistance", p.objectDistance},
            {"ReflectedTemperature", p.reflectedTemperature}, {"AtmosphericTemperature", p.atmosphericTemperature},
            {"ExtOpticsTemperature", p.extOpticsTemperature}}});
    if (model.RadiometryAvailable())
        model.Recompute();
}

} // namespace radiometry
