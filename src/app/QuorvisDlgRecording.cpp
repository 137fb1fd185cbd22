// Recording from the main window: the Save buttons only hand their requests to the worker, which
// writes the files (recording/RecordingWriter) with the frame it holds; "Save SEQ" starts a
// sequence after reading the frame count back; the log settings dialog; and the log step of the
// status tick. A recording that ends early is reported after the stream statistics.
#include "app/QuorvisDlg.h"

#include "kx/KxGenFloat.h"
#include "kx/KxGenParameterArray.h"
#include "pipeline/Thread.h"
#include "recording/CLogDlg.h"
#include "recording/RecordingWriter.h"
#include "recording/TemperatureLog.h"
#include "win/MessageBox.h"

#include <algorithm>
#include <limits>

using namespace res;

FrameRecorder* QuorvisDlg::RecorderForWorker()
{
    if (!recorder) {
        // Called on the worker: both notices only post to the window thread, which drops them if
        // the window is gone by then.
        recording::RecordingWriter::Notices notices;
        notices.bitmapFailed = [this](const std::string& code) {
            RunOnWindowThread([this, code] { win::MessageBox(this, QString::fromStdString(code), "Save BMP"); });
        };
        notices.recordingStopped = [this](const std::string& reason) {
            RunOnWindowThread([this, reason] { recordingNotice = "Recording stopped: " + reason; });
        };
        recorder = std::make_shared<recording::RecordingWriter>(std::move(notices));
    }
    return recorder.get();
}

void QuorvisDlg::OnSaveImg()
{
    ClearRecordingNotice();
    if (acquisitionThread)
        acquisitionThread->saveImgRequested = true;
}

void QuorvisDlg::OnSaveBmp()
{
    ClearRecordingNotice();
    if (acquisitionThread)
        acquisitionThread->saveBmpRequested = true;
}

void QuorvisDlg::OnSaveRaw()
{
    ClearRecordingNotice();
    if (acquisitionThread)
        acquisitionThread->saveRawRequested = true;
}

void QuorvisDlg::OnSaveSeq()
{
    // The frame count is read back first: a count that is not an unsigned integer is refused with
    // the dialog's message, and nothing starts.
    if (!UpdateData(true) || !acquisitionThread)
        return;
    ClearRecordingNotice();
    EnableItem(IdSaveSeq, false);
    if (saveSeqButton) {
        saveSeqButton->SetBackgroundColour(QColor(255, 0, 0));
        saveSeqButton->update();
    }
    seqInProgress = 1;
    Thread& worker = *acquisitionThread;
    // The worker's target is signed: a count beyond its range records as many frames as it holds.
    worker.seqFrameTarget = static_cast<std::int32_t>(
        std::min<std::uint32_t>(seqFrameCount, static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())));
    worker.seqFramesWritten = 0;
    worker.seqRecording = true;
}

int QuorvisDlg::RunLogSettings(CLogDlg& dialog)
{
    return dialog.DoModal();
}

void QuorvisDlg::OnLog()
{
    CLogDlg dialog(loggingActive, recording::LogIntervalSeconds(logIntervalTicks), this);
    if (RunLogSettings(dialog) != win::IdOk)
        return;
    loggingActive = dialog.loggingActive;
    logIntervalTicks = recording::LogIntervalTicks(dialog.intervalSeconds);
}

void QuorvisDlg::WriteTemperatureLogLine(const Thread& worker)
{
    // A feature the camera lacks, or a read that fails, logs 0.0.
    double sensor = 0.0, housing = 0.0;
    if (device) {
        KxGenParameterArray& parameters = *device->GetParameters();
        if (KxGenFloat* node = parameters.GetFloat("SensorTemperature"))
            node->GetValue(sensor).Ignore();
        if (KxGenFloat* node = parameters.GetFloat("HousingTemperature"))
            node->GetValue(housing).Ignore();
    }
    const double centre = recording::CentreCelsiusForLog(ConversionState(), irFormat, worker.centreValue.load());
    worker.WriteLogLine(sensor, housing, centre);
}
