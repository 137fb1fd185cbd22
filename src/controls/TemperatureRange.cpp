#include "controls/TemperatureRange.h"

#include "kx/KxGenParameterArray.h"
#include "kx/KxOptionalFeatures.h"

namespace controls {

GainModeChange PlanGainModeChange(int position, bool temperatureLinearAvailable, IrFormat irFormat)
{
    const bool high = position == 0;
    GainModeChange change;
    change.reference = high ? GainReference{573.0, 1542.0} : GainReference{303.0, 150.0};
    change.sensorGainMode = high ? 2 : 1;
    change.irFormat = irFormat;
    if (temperatureLinearAvailable && irFormat != IrFormatSignal) {
        change.linearResolution = high ? 1 : 0;
        change.irFormat = high ? IrFormatLinear001K : IrFormatLinear01K;
    }
    return change;
}

std::optional<OffsetConstants> AwaitOffsetConstants(
    const KxGenParameterArray& parameters, std::int32_t heldR, const std::function<void(std::uint32_t)>& pause)
{
    if (!parameters.GetInteger("R"))
        return std::nullopt;
    for (int i = 0; i < kGainSwitchTries; ++i) {
        pause(kGainSwitchPauseMs);
        const std::optional<std::int64_t> r = kx::ReadInteger(parameters, "R");
        if (r && static_cast<std::int32_t>(static_cast<std::uint32_t>(*r)) != heldR)
            break;
    }
    if (!parameters.GetFloat("B") || !parameters.GetFloat("F") || !parameters.GetFloat("O"))
        return std::nullopt;
    OffsetConstants c;
    c.R = static_cast<std::int32_t>(static_cast<std::uint32_t>(kx::ReadInteger(parameters, "R").value_or(0)));
    c.B = kx::ReadFloat(parameters, "B").value_or(0.0);
    c.F = kx::ReadFloat(parameters, "F").value_or(0.0);
    c.O = kx::ReadFloat(parameters, "O").value_or(0.0);
    return c;
}

void ApplyOffsetConstants(RadiometricState& state, const OffsetConstants& constants)
{
    state.planck.R = constants.R;
    state.planck.B = constants.B;
    state.planck.F = constants.F;
    state.planck.O = constants.O;
    state.Recompute();
}

} // namespace controls
