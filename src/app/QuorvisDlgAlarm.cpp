// The alarm of the main window: the set-up dialog and its result, the per-frame evaluation on the
// worker, the status button and the digital output. The decisions are measurement/'s; this file
// takes the worker's values, shows the result and writes the camera.
//
// The output is switched on only by the evaluation and only while the window's current settings
// still ask for it: the window publishes a disarming or a stop first and then switches the output
// off under deviceFeatureLock, and the evaluation checks the current settings under the same lock
// before it switches on, so an evaluation that took its copy earlier cannot turn it back on.
#include "app/QuorvisDlg.h"

#include "measurement/AlarmEvaluation.h"
#include "measurement/CAlarmSetupDlg.h"
#include "pipeline/Thread.h"
#include "sys/SysTime.h"
#include "win/MessageBox.h"

using namespace res;

namespace {

QColor ColourOf(AlarmColour colour)
{
    switch (colour) {
    case AlarmColour::Green: return QColor(0, 255, 0);
    case AlarmColour::Red: return QColor(255, 0, 0);
    case AlarmColour::Yellow: return QColor(255, 255, 0);
    case AlarmColour::White: break;
    }
    return QColor(255, 255, 255);
}

} // namespace

int QuorvisDlg::RunAlarmSetup(CAlarmSetupDlg& dialog)
{
    return dialog.DoModal();
}

void QuorvisDlg::OnAlarmSetup()
{
    CAlarmSetupDlg dialog(alarmSettings, cameraFamily == 2 ? 1 : 2, this);
    if (RunAlarmSetup(dialog) != win::IdOk)
        return;
    alarmSettings = dialog.Settings();
    if (alarmSettings.active) {
        // The worker restarts the flash and clear times from this tick before its next evaluation.
        alarmArming = {alarmArming.count + 1, sys::GetTickCount()};
        ShowAlarmStatus("Waiting", AlarmColour::Green);
    } else {
        ShowAlarmStatus("Inactive", AlarmColour::White);
    }
    PublishFrameStepSettings();

    if (!device || !IsDeviceConnected())
        return; // the port is configured at the next arming with a camera
    KxGenParameterArray& parameters = *device->GetParameters();
    std::lock_guard lock(deviceFeatureLock);
    // An output the alarm drives no more goes off: a siren or a machine stop must not stay on.
    if (alarmOutputOn != 0 && (!alarmSettings.active || alarmSettings.digitalOutput != alarmOutputOn)) {
        measurement::WriteAlarmOutput(parameters, cameraFamily, alarmOutputOn, false);
        alarmOutputOn = 0;
    }
    if (alarmSettings.active)
        measurement::ConfigureAlarmOutput(parameters, cameraFamily, alarmSettings.digitalOutput);
}

void QuorvisDlg::ShowAlarmStatus(const char* caption, AlarmColour colour)
{
    SetItemText(IdAlarmStatus, QString::fromLatin1(caption));
    if (alarmStatusButton)
        alarmStatusButton->SetBackgroundColour(ColourOf(colour));
}

void QuorvisDlg::SwitchAlarmOutputOff()
{
    // A camera already known lost is not written: the window must not wait on it.
    if (!device || !IsDeviceConnected())
        return;
    std::lock_guard lock(deviceFeatureLock);
    if (alarmOutputOn == 0)
        return;
    measurement::WriteAlarmOutput(*device->GetParameters(), cameraFamily, alarmOutputOn, false);
    alarmOutputOn = 0;
}

void QuorvisDlg::EvaluateAlarm(const Thread& worker)
{
    const std::shared_ptr<const FrameStepSettings> settings = FrameStepSettingsNow();
    alarmRuntime.FollowArming(settings->alarmArming);
    const AlarmSettings& alarm = settings->alarm;
    if (!alarm.active || !settings->acquisitionRunning)
        return;

    measurement::AlarmInputs inputs;
    inputs.centreMeasured = worker.centreMeasured.load();
    inputs.centreValue = static_cast<std::uint16_t>(worker.centreValue.load());
    inputs.areaCounted = worker.areaCounted.load();
    inputs.areaAverage = worker.areaAverage.load();
    inputs.areaMin = worker.areaMin.load();
    inputs.areaMax = worker.areaMax.load();
    const std::optional<std::uint16_t> raw = measurement::AlarmRawValue(alarm, inputs);
    if (!raw)
        return; // nothing measured yet: no caption, no output

    RadiometricState state = radiometricModel.Snapshot();
    state.cameraFamily = settings->cameraFamily;
    const double celsius = measurement::AlarmCelsius(*raw, settings->irFormat, state);
    const measurement::AlarmDecision decision =
        measurement::DecideAlarm(alarm, celsius, sys::GetTickCount(), alarmRuntime);

    // The caption and colour go to the window thread, before any lock is taken. One that arrives
    // after the operator disarmed or armed again belongs to the old alarm and is dropped.
    const std::uint32_t arming = settings->alarmArming.count;
    RunOnWindowThread([this, caption = decision.caption, colour = decision.colour, arming] {
        if (!alarmSettings.active || alarmArming.count != arming)
            return;
        SetItemText(IdAlarmStatus, QString::fromLatin1(caption));
        if (colour && alarmStatusButton)
            alarmStatusButton->SetBackgroundColour(ColourOf(*colour));
    });

    if (!decision.output || !settings->device)
        return;
    std::lock_guard lock(deviceFeatureLock);
    if (*decision.output) {
        // Switched on only while the current settings still ask for it (see the top of the file).
        const std::shared_ptr<const FrameStepSettings> now = FrameStepSettingsNow();
        if (!now->alarm.active || !now->acquisitionRunning || now->alarmArming.count != arming ||
            now->device != settings->device)
            return;
    }
    measurement::WriteAlarmOutput(
        *settings->device->GetParameters(), settings->cameraFamily, alarm.digitalOutput, *decision.output);
    alarmOutputOn = *decision.output ? alarm.digitalOutput : 0;
}
