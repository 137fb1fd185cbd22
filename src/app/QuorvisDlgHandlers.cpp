// Handlers of the main window whose work belongs to other subsystems. Each does nothing yet; its
// subsystem gives it a body (and may move it to its own folder).
#include "app/QuorvisDlg.h"
#include "pipeline/Thread.h"

// Parameter browsers.
void QuorvisDlg::OnDeviceControl() {}
void QuorvisDlg::OnCommunicationControl() {}
void QuorvisDlg::OnStreamControl() {}

// Palette: the worker maps with the chosen palette from its next rendered frame on.
void QuorvisDlg::OnPaletteChanged()
{
    if (acquisitionThread)
        acquisitionThread->SetPalette(ComboGetCurSel(res::IdPalette));
}

// Frame rate, pixel format, presentation unit, temperature range.
void QuorvisDlg::OnFrameRateChanged() {}
void QuorvisDlg::OnPixelFormatChanged() {}
void QuorvisDlg::OnPresentationChanged() {}
void QuorvisDlg::OnTemperatureRangeChanged() {}

// Focus and NUC. The focus buttons act on press and release only: the pre-filter consumes both,
// so the buttons never send a click.
void QuorvisDlg::OnAutoFocus() {}
void QuorvisDlg::OnNuc() {}
bool QuorvisDlg::OnFocusButtonPress(int) { return true; }
bool QuorvisDlg::OnFocusButtonRelease(int) { return true; }

// Display scale, flying spot and measurement area.
void QuorvisDlg::OnAutoAdjust() {}
void QuorvisDlg::OnAdjustOnce() {}
void QuorvisDlg::OnScaleKillFocus() {}
bool QuorvisDlg::OnScaleEnter(int) { return false; }
bool QuorvisDlg::OnDisplayPointerMove(const QPoint&) { return false; }
void QuorvisDlg::OnAreaSetup() {}

// Alarm and trigger inputs (the per-frame steps run on the worker).
void QuorvisDlg::OnAlarmSetup() {}
void QuorvisDlg::EvaluateAlarm() {}
void QuorvisDlg::ShowTriggerInputs() {}

// Recording.
void QuorvisDlg::OnSaveImg() {}
void QuorvisDlg::OnSaveSeq() {}
void QuorvisDlg::OnSaveBmp() {}
void QuorvisDlg::OnSaveRaw() {}
void QuorvisDlg::OnLog() {}

// Calibration and object parameters.
void QuorvisDlg::OnCalibrate() {}
void QuorvisDlg::OnObjectParameters() {}

// About.
void QuorvisDlg::OnAbout() {}

// Status refresh.
void QuorvisDlg::OnStatusTick() {}
