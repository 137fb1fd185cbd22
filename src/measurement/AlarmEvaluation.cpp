#include "measurement/AlarmEvaluation.h"

#include "kx/KxGenParameterArray.h"

#include <cmath>

namespace measurement {

std::optional<std::uint16_t> AlarmRawValue(const AlarmSettings& settings, const AlarmInputs& inputs)
{
    if (settings.function != 1)
        return inputs.centreMeasured ? std::optional<std::uint16_t>(inputs.centreValue) : std::nullopt;
    if (inputs.areaCounted == 0)
        return std::nullopt;
    switch (settings.result) {
    case 0: return inputs.areaAverage;
    case 1: return inputs.areaMin;
    default: return inputs.areaMax;
    }
}

double AlarmCelsius(std::uint16_t raw, int irFormat, const RadiometricState& state)
{
    constexpr float kZeroCelsiusSingle = 273.15f;
    if (irFormat == 1 || irFormat == 2)
        return static_cast<double>(state.LinearCountsToKelvin(raw, irFormat)) - 273.15;
    if (!state.radiometryAvailable)
        return static_cast<double>(static_cast<float>(raw) / 10.0f - kZeroCelsiusSingle);
    if (state.cameraFamily == 2)
        return static_cast<double>(state.SignalToKelvinOffset(raw) - kZeroCelsiusSingle);
    return state.SignalToKelvinGainOffset(raw) - 273.15;
}

bool AlarmConditionHolds(const AlarmSettings& settings, double celsius)
{
    if (std::isnan(celsius))
        return false;
    return settings.condition == 0 ? celsius > settings.thresholdCelsius : celsius < settings.thresholdCelsius;
}

AlarmDecision DecideAlarm(const AlarmSettings& settings, double celsius, std::uint32_t now, AlarmRuntime& runtime)
{
    AlarmDecision decision;
    runtime.alarmState = AlarmConditionHolds(settings, celsius) ? 1 : 0;
    decision.alarmState = runtime.alarmState;
    if (runtime.alarmState) {
        decision.caption = "ALARM";
        if (settings.flash) {
            // Unsigned difference: right across the wrap of the tick count.
            if (now - runtime.flashTick > 500u) {
                runtime.flashTick = now;
                runtime.colour = runtime.colour == AlarmColour::Red ? AlarmColour::Yellow : AlarmColour::Red;
                decision.colour = runtime.colour;
            }
        } else {
            runtime.colour = AlarmColour::Red;
            decision.colour = runtime.colour;
        }
        if (settings.digitalOutput > 0)
            decision.output = now - runtime.lastClearTick <= settings.pulseTimeMs;
    } else {
        decision.caption = "Waiting";
        runtime.colour = AlarmColour::Green;
        decision.colour = runtime.colour;
        runtime.lastClearTick = now;
        if (settings.digitalOutput > 0)
            decision.output = false;
    }
    return decision;
}

void WriteAlarmOutput(KxGenParameterArray& parameters, int family, int digitalOutput, bool on)
{
    if (digitalOutput <= 0)
        return;
    if (family == 2) {
        parameters.SetBooleanValue("UserOutputValue", on).Ignore();
        return;
    }
    parameters.SetIntegerValue("CurrentPort", digitalOutput + 1).Ignore();
    parameters.SetEnumValue("CurrentIOState", std::int64_t{on ? 1 : 0}).Ignore();
}

void ConfigureAlarmOutput(KxGenParameterArray& parameters, int family, int digitalOutput)
{
    if (family == 2 || digitalOutput <= 0)
        return;
    parameters.SetIntegerValue("CurrentPort", digitalOutput + 1).Ignore();
    parameters.SetEnumValue("CurrentIOConfig", std::int64_t{0}).Ignore();
}

} // namespace measurement
