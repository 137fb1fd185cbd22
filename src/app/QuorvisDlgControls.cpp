// Frame rate, pixel format and presentation unit of the main window. The rules are controls/'s;
// this file applies them to the controls, the camera and the worker.
#include "app/QuorvisDlg.h"

#include "controls/FrameRate.h"
#include "controls/PixelFormat.h"
#include "controls/Presentation.h"
#include "pipeline/Thread.h"
#include "sys/SysTime.h"

using namespace res;

void QuorvisDlg::OnFrameRateChanged()
{
    const int selection = ComboGetCurSel(IdFrameRate);
    if (selection < 0)
        return;
    const controls::FrameRateChange change =
        controls::PlanFrameRateChange(cameraFamily, ComboGetItemData(IdFrameRate, selection));
    if (device)
        device->GetParameters()->SetEnumValue(change.feature, change.value).Ignore();
    if (change.restartStatistics && acquisitionThread) {
        acquisitionThread->startTick = sys::GetTickCount();
        acquisitionThread->framesReceived = 0;
    }
}

void QuorvisDlg::OnPixelFormatChanged()
{
    controls::PixelFormatInputs in;
    in.family = cameraFamily;
    in.position = ComboGetCurSel(IdPixelFormat);
    in.temperatureLinearAvailable = radiometricModel.TemperatureLinearAvailable();
    in.radiometryAvailable = radiometricModel.RadiometryAvailable();
    in.temperatureRangePosition = ComboGetCurSel(IdTemperatureRange);
    in.presentationUnit = presentationUnit;
    in.presentationEntries = ComboGetCount(IdPresentation);
    in.acquisitionRunning = acquisitionRunning != 0;
    in.recording = seqInProgress != 0;
    const controls::PixelFormatChange change = controls::PlanPixelFormatChange(in);

    if (device)
        controls::ApplyFeatureWrites(*device->GetParameters(), change.writes);
    irFormat = change.irFormat;
    PublishFrameStepSettings();
    if (change.presentationSelection)
        ComboSetCurSel(IdPresentation, *change.presentationSelection);
    if (change.runPresentationHandler)
        OnPresentationChanged();
    if (acquisitionThread)
        acquisitionThread->SetIrFormat(irFormat);
    if (change.presentationUnit)
        presentationUnit = *change.presentationUnit;
    if (change.presentationEnabled)
        EnableItem(IdPresentation, *change.presentationEnabled);
    UpdateUnitLabel();

    EnableItem(IdCalibrate, change.calibrateEnabled);
    EnableItem(IdSaveImg, change.saveImgEnabled);
    EnableItem(IdSaveSeq, change.saveSeqEnabled);

    // The display range and the scale edits follow the new meaning of the pixels.
    if (acquisitionThread) {
        acquisitionThread->rangeRecomputeOnce = true;
        scaleRefreshPending = 1;
    }
}

void QuorvisDlg::OnPresentationChanged()
{
    if (const auto unit = controls::PresentationUnitAt(ComboGetCurSel(IdPresentation)))
        presentationUnit = *unit;
    UpdateUnitLabel();
    if (!autoAdjust)
        scaleRefreshPending = 1;
}

void QuorvisDlg::UpdateUnitLabel()
{
    const auto label = controls::UnitLabelFor(presentationUnit);
    if (!label)
        return;
    if (label->visible)
        SetItemText(IdScaleUnit, QString::fromStdString(label->text));
    ShowItem(IdScaleUnit, label->visible);
}
