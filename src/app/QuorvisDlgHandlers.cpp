// Handlers of the main window whose work belongs to other subsystems. Most do nothing yet; each
// subsystem gives its handlers a body in QuorvisDlg<Subsystem>.cpp, with the logic in its folder.
#include "app/QuorvisDlg.h"
#include "pipeline/Thread.h"

// Parameter browsers.
void QuorvisDlg::OnDeviceControl()
{
}
void QuorvisDlg::OnCommunicationControl()
{
}
void QuorvisDlg::OnStreamControl()
{
}

// Palette: the worker maps with the chosen palette from its next rendered frame on.
void QuorvisDlg::OnPaletteChanged()
{
    if (acquisitionThread)
        acquisitionThread->SetPalette(ComboGetCurSel(res::IdPalette));
}

// Temperature range.
void QuorvisDlg::OnTemperatureRangeChanged()
{
}

// Focus and NUC. The focus buttons act on press and release only: the pre-filter consumes both,
// so the buttons never send a click.
void QuorvisDlg::OnAutoFocus()
{
}
void QuorvisDlg::OnNuc()
{
}
bool QuorvisDlg::OnFocusButtonPress(int)
{
    return true;
}
bool QuorvisDlg::OnFocusButtonRelease(int)
{
    return true;
}

// Alarm. Its per-frame step runs on the worker and reads the window only through its published
// copy. The evaluation itself comes with the alarm; what runs already is the hand-over of an
// arming: the worker, which owns the alarm's times, restarts them from the arming's tick once per
// new arming.
void QuorvisDlg::OnAlarmSetup()
{
}
void QuorvisDlg::EvaluateAlarm(const Thread&)
{
    const std::shared_ptr<const FrameStepSettings> settings = FrameStepSettingsNow();
    alarmRuntime.FollowArming(settings->alarmArming);
}

// Calibration and object parameters.
void QuorvisDlg::OnCalibrate()
{
}
void QuorvisDlg::OnObjectParameters()
{
}

// About.
void QuorvisDlg::OnAbout()
{
}
