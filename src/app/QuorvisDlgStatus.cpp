// The status refresh of the main window: every tick of timer 64 turns the worker's raw values into
// the readouts, shows the trigger inputs of families 0 and 1 and the stream statistics, counts the
// ticks of the temperature log and notices the end of a sequence recording. The texts are
// measurement/'s; this file reads the worker and writes the controls, in the order of the steps.
#include "app/QuorvisDlg.h"

#include "measurement/Readouts.h"
#include "measurement/TriggerCounters.h"
#include "pipeline/Thread.h"
#include "sys/SysTime.h"

using namespace res;

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

void QuorvisDlg::OnStatusTick()
{
    // 1. The calibration constants follow the camera for a while after a range change.
    if (device)
        radiometricModel.RefreshConstantsTick(*device->GetParameters());
    // 2.
    if (!acquisitionThread)
        return;
    Thread& worker = *acquisitionThread;

    // 3. and 4. Each value is read once; one tick may combine values of consecutive frames.
    const pipeline::DisplayRange range = worker.GetRange();
    const measurement::RawReadouts raw{static_cast<std::uint16_t>(worker.spotValue.load()),
        static_cast<std::uint16_t>(worker.centreValue.load()), worker.areaAverage, worker.areaMin, worker.areaMax,
        range.min, range.max};
    measurement::ReadoutTexts texts = measurement::FormatReadouts(raw, presentationUnit, irFormat, ConversionState());
    // 5. and 6.
    if (!flyingSpotActive)
        texts.flyingSpot.clear();
    SetItemText(IdFlyingSpot, Q(texts.flyingSpot));
    SetItemText(IdCenterSpot, Q(texts.centreSpot));
    // 7.
    if (autoAdjust || scaleRefreshPending) {
        SetItemText(IdScaleLow, Q(texts.scaleLow));
        SetItemText(IdScaleHigh, Q(texts.scaleHigh));
        scaleRefreshPending = 0;
    }
    // 8.
    if (areaActive) {
        SetItemText(IdAreaAverage, Q(texts.areaAverage));
        SetItemText(IdAreaMin, Q(texts.areaMin));
        SetItemText(IdAreaMax, Q(texts.areaMax));
    }
    // 9. Families 0 and 1 count from the frames' status blocks and poll the levels while
    // acquiring; "CurrentPort" is shared with the alarm's port sequences.
    if (cameraFamily == 0 || cameraFamily == 1) {
        SetItemText(IdPort1Count, Q(measurement::CountText(worker.port1Count)));
        SetItemText(IdPort2Count, Q(measurement::CountText(worker.port2Count)));
        if (acquisitionRunning && device) {
            std::lock_guard lock(deviceFeatureLock);
            const measurement::InputLevels levels = measurement::PollInputLevels(*device->GetParameters());
            SetItemText(IdPort1Level, Q(measurement::LevelText(levels.port1 != 0)));
            SetItemText(IdPort2Level, Q(measurement::LevelText(levels.port2 != 0)));
        }
    }
    // 10. The temperature log counts ticks for every family; a family-2 camera with logging on
    // gets a line every logIntervalTicks ticks.
    logTickCounter = static_cast<std::int32_t>(static_cast<std::uint32_t>(logTickCounter) + 1u);
    if (cameraFamily == 2 && loggingActive && logTickCounter >= logIntervalTicks) {
        WriteTemperatureLogLine(worker);
        logTickCounter = 0;
    }
    // 11. A recording that ended early says so after the statistics.
    std::string statusLine = measurement::StreamStatisticsText(
        worker.framesReceived, worker.startTick, sys::GetTickCount(), acquisitionRunning != 0);
    if (!recordingNotice.empty())
        statusLine += (statusLine.empty() ? "" : "   ") + recordingNotice;
    SetItemText(IdStatusLine, Q(statusLine));
    // 12.
    if (seqInProgress && !worker.seqRecording) {
        EnableItem(IdSaveSeq, true);
        if (saveSeqButton) {
            saveSeqButton->SetBackgroundColour(QColor(255, 255, 255));
            saveSeqButton->update();
        }
        seqInProgress = 0;
    }
}
