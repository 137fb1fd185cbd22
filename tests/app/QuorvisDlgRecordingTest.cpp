// The main window's recording handlers with a worker that is built but not started: the Save
// buttons' requests, "Save SEQ" and its frame count, the log settings and the log step of the
// status tick.
#include "app/QuorvisDlg.h"
#include "app/Resource.h"
#include "pipeline/Thread.h"
#include "recording/CLogDlg.h"
#include "win/MessageBox.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace res;

namespace {

// Replaces the two steps that need hardware or an operator: a device always counts as connected,
// and the log dialog is answered by a callback instead of being run modally.
class RecordingDlg : public QuorvisDlg {
public:
    RecordingDlg()
    {
        Create();
        UpdateControlStates();
    }
    // Installs a worker without starting it, so no thread consumes the request flags or changes
    // the counters that the tests set and read directly.
    Thread& AddWorker(int family, const std::string& folder)
    {
        cameraFamily = family;
        acquisitionThread = new Thread(this, &displaySink, nullptr, nullptr, 320, 240, family, 0, false);
        acquisitionThread->SetBaseFolder(folder);
        return *acquisitionThread;
    }
    // Must be set before OnLog() runs, because calling an empty std::function throws
    // std::bad_function_call.
    std::function<int(CLogDlg&)> onLogSettings; // what the operator does in the dialog

protected:
    bool IsDeviceConnected() const override { return true; }
    int RunLogSettings(CLogDlg& dialog) override
    {
        // The window has to be created first, since the callback reads and changes its controls.
        dialog.Create();
        return onLogSettings(dialog);
    }
};

// Collects message box texts and answers each box with OK, so a test never waits for an operator.
class MessageBoxes {
public:
    MessageBoxes()
    {
        win::SetMessageBoxHandler([this](const win::MessageBoxRequest& request) {
            texts.push_back(request.text.toStdString());
            return int(win::IdOk);
        });
    }
    // The handler captures this object, so it has to be removed before the object goes away.
    ~MessageBoxes() { win::SetMessageBoxHandler({}); }
    std::vector<std::string> texts;
};

class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp overwrites the X characters in place, so the name must be a writable array and
        // not a pointer to a literal.
        char name[] = "/tmp/quorvis-dlg-XXXXXX";
        path = ::mkdtemp(name) ? name : "";
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::string path;
};

TEST(RecordingButtons, SaveButtonsOnlyRequest)
{
    // Declared before the dialog and therefore destroyed after it, so the folder is there for the
    // dialog's whole life.
    TempFolder folder;
    RecordingDlg dlg;
    Thread& worker = dlg.AddWorker(0, folder.path);
    dlg.OnSaveImg();
    dlg.OnSaveBmp();
    dlg.OnSaveRaw();
    EXPECT_TRUE(worker.saveImgRequested);
    EXPECT_TRUE(worker.saveBmpRequested);
    EXPECT_TRUE(worker.saveRawRequested);
    EXPECT_FALSE(worker.seqRecording);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path)); // the worker writes, with its next frame
}

TEST(RecordingButtons, SaveSeqReadsTheFrameCountBackBeforeAnythingStarts)
{
    TempFolder folder;
    RecordingDlg dlg;
    Thread& worker = dlg.AddWorker(2, folder.path);
    // Enabled by hand so that the later check can show that a refused count leaves the button
    // enabled.
    dlg.EnableItem(IdSaveSeq, true);
    {
        MessageBoxes boxes;
        dlg.SetItemText(IdFrameCount, "ten");
        dlg.OnSaveSeq();
        EXPECT_EQ(boxes.texts, std::vector<std::string>{"Enter a positive integer."});
        EXPECT_FALSE(worker.seqRecording);
        EXPECT_EQ(dlg.seqInProgress, 0);
        EXPECT_TRUE(dlg.IsItemEnabled(IdSaveSeq));
    }
    const struct {
        const char* text;
        std::int32_t target;
    } cases[] = {{"100", 100}, {"0", 0}, {"4294967295", std::numeric_limits<std::int32_t>::max()}};
    // The last count, 4294967295, does not fit in 32 signed bits and is expected to be held at
    // 2147483647 instead of wrapping to -1.
    for (const auto& c : cases) {
        worker.seqRecording = false;
        // A leftover count other than 0, so the check below proves that OnSaveSeq() resets it.
        worker.seqFramesWritten = 7;
        dlg.EnableItem(IdSaveSeq, true);
        dlg.SetItemText(IdFrameCount, c.text);
        dlg.OnSaveSeq();
        EXPECT_EQ(worker.seqFrameTarget, c.target) << c.text;
        EXPECT_EQ(worker.seqFramesWritten, 0);
        EXPECT_TRUE(worker.seqRecording);
        EXPECT_EQ(dlg.seqInProgress, 1);
        EXPECT_FALSE(dlg.IsItemEnabled(IdSaveSeq));
        EXPECT_EQ(dlg.saveSeqButton->BackgroundColour(), QColor(255, 0, 0));
    }
    // The end of the recording gives the button back at the next tick.
    worker.seqRecording = false;
    // Clearing seqRecording by hand stands in for the worker finishing; the tick notices it and
    // resets both the button and seqInProgress.
    dlg.OnStatusTick();
    EXPECT_TRUE(dlg.IsItemEnabled(IdSaveSeq));
    EXPECT_EQ(dlg.seqInProgress, 0);
}

// Two ticks make one second: 120 ticks are 60 s, 121 also show as 60 because the half second is
// dropped, and 5 s are stored as 10 ticks.
TEST(LogSettings, TheDialogShowsSecondsAndStoresTicks)
{
    RecordingDlg dlg;
    EXPECT_EQ(dlg.logIntervalTicks, 120);
    dlg.logIntervalTicks = 121; // an odd count shows as whole seconds
    dlg.onLogSettings = [](CLogDlg& d) {
        EXPECT_EQ(d.GetItemText(CLogDlg::IdInterval), "60");
        EXPECT_FALSE(d.IsItemChecked(CLogDlg::IdActivate));
        d.CheckItem(CLogDlg::IdActivate, true);
        d.DispatchCommand(CLogDlg::IdActivate); // the click's handler, as a click runs it
        d.SetItemText(CLogDlg::IdInterval, "5");
        // Cancel must discard both edits and keep 121 exactly, not the 120 that converting the
        // displayed 60 back would give.
        return int(win::IdCancel);
    };
    dlg.OnLog();
    EXPECT_EQ(dlg.loggingActive, 0);
    EXPECT_EQ(dlg.logIntervalTicks, 121);

    dlg.onLogSettings = [](CLogDlg& d) {
        d.CheckItem(CLogDlg::IdActivate, true);
        d.DispatchCommand(CLogDlg::IdActivate);
        d.SetItemText(CLogDlg::IdInterval, "5");
        return int(win::IdOk);
    };
    dlg.OnLog();
    EXPECT_EQ(dlg.loggingActive, 1);
    EXPECT_EQ(dlg.logIntervalTicks, 10);
}

// A file that cannot be opened gives an empty list. getline removes only the line feed, so a
// carriage return stays at the end of each line.
std::vector<std::string> LogLines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

TEST(LogStep, WritesALinePerIntervalForFamilyTwoOnly)
{
    for (int family : {0, 1, 2, 3}) {
        SCOPED_TRACE(family);
        TempFolder folder;
        RecordingDlg dlg;
        Thread& worker = dlg.AddWorker(family, folder.path);
        dlg.radiometricModel.Update([](RadiometricState& s) {
            s.planck = PlanckConstants{400000, 1428.0, 1.0, 500.0, 0, 1.0};
            s.object.objectDistance = 0.0;
            s.cameraFamily = 2;
            // Comes after the assignments so that whatever it derives is based on the new values.
            s.Recompute();
        });
        // Set by hand, because a worker that is not running receives no frames to take a centre
        // value from.
        worker.centreValue = 12000;
        dlg.loggingActive = 1;
        dlg.logIntervalTicks = 3;
        // With an interval of 3, ticks 3 and 6 each write a line and restart the counter, so tick
        // 7 leaves it at 1. Where no line is written it is not restarted and reaches 7.
        for (int tick = 0; tick < 7; ++tick)
            dlg.OnStatusTick();
        const auto lines = LogLines(folder.path + "/Quorvis/" + worker.logFileName);
        if (family != 2) {
            EXPECT_TRUE(lines.empty());
            EXPECT_EQ(dlg.logTickCounter, 7); // counted all the same
            continue;
        }
        ASSERT_EQ(lines.size(), 2u); // at ticks 3 and 6
        EXPECT_EQ(dlg.logTickCounter, 1);
        // No camera: sensor and housing read 0.00; the centre by the signal form.
        const double centre = double(dlg.radiometricModel.SignalToKelvinOffset(12000) - 273.15f);
        char expected[64];
        std::snprintf(expected, sizeof expected, " 0.00 0.00 %.2f\r", centre);
        for (const std::string& line : lines) {
            // The first 19 characters are checked by length alone; everything from offset 19 must
            // match exactly.
            EXPECT_EQ(line.size(), 19 + std::strlen(expected)) << line;
            EXPECT_EQ(line.substr(19), expected);
        }
    }
}

} // namespace
