// Temperature range of the main window: the calibration case (families 0, 1, 3) or the sensor
// gain mode (family 2). The rules are controls/'s; this file applies them to the camera, the
// radiometric model and the worker.
#include "app/QuorvisDlg.h"

#include "controls/TemperatureRange.h"
#include "pipeline/Thread.h"
#include "sys/SysTime.h"
#include "win/Cursor.h"

using namespace res;

void QuorvisDlg::OnTemperatureRangeChanged()
{
    const int position = ComboGetCurSel(IdTemperatureRange);
    KxGenParameterArray* parameters = device ? device->GetParameters() : nullptr;

    if (cameraFamily != 2) {
        if (parameters && position >= 0)
            parameters->SetIntegerValue("CurrentCase", ComboGetItemData(IdTemperatureRange, position)).Ignore();
        radiometricModel.SetRefreshCountdown(controls::kRangeChangeRefreshTicks);
        return;
    }

    const controls::GainModeChange change =
        controls::PlanGainModeChange(position, radiometricModel.TemperatureLinearAvailable(), irFormat);
    radiometricModel.SetGainReference(change.reference);
    if (parameters)
        parameters->SetEnumValue("SensorGainMode", change.sensorGainMode).Ignore();

    if (parameters && radiometricModel.RadiometryAvailable()) {
        // The camera loads the gain's constants a moment later. The window waits without taking
        // events (nothing else may run in between); the worker goes on with the old constants.
        win::WaitCursor wait;
        const std::optional<controls::OffsetConstants> constants = controls::AwaitOffsetConstants(
            *parameters, radiometricModel.GetPlanckConstants().R, [](std::uint32_t ms) { sys::Sleep(ms); });
        if (constants)
            radiometricModel.Update(
                [&](RadiometricState& state) { controls::ApplyOffsetConstants(state, *constants); });
    }

    if (change.linearResolution) {
        if (parameters)
            parameters->SetEnumValue("TemperatureLinearResolution", *change.linearResolution).Ignore();
        irFormat = change.irFormat;
        PublishFrameStepSettings();
        if (acquisitionThread)
            acquisitionThread->SetIrFormat(irFormat);
    }
    radiometricModel.SetRefreshCountdown(controls::kRangeChangeRefreshTicks);
}
