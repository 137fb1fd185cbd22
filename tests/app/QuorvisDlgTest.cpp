#include "app/QuorvisDlg.h"
#include "app/ControlEnabling.h"
#include "app/MainLayout.h"
#include "app/Resource.h"
#include "connection/ConnectionRules.h"
#include "kx/KxMemoryParameterArray.h"
#include "kx/KxPipeline.h"
#include "pipeline/Thread.h"
#include "support/QtWait.h"
#include "win/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

using namespace res;

namespace {

// The main window with the connection state under the test's control.
class TestDlg : public QuorvisDlg {
public:
    bool connected = false;
    bool workerStartFails = false;
    std::function<void()> onAlarm; // runs in the per-frame alarm step, on the worker
    using QuorvisDlg::OnFormatNotification;
    using QuorvisDlg::OnSize;

    void EvaluateAlarm(const Thread& worker) override
    {
        QuorvisDlg::EvaluateAlarm(worker);
        if (onAlarm)
            onAlarm();
    }

protected:
    bool IsDeviceConnected() const override { return connected; }
    bool StartWorker(Thread& worker) override { return !workerStartFails && QuorvisDlg::StartWorker(worker); }
};

// Collects the message boxes shown meanwhile instead of showing them.
class MessageBoxes {
public:
    MessageBoxes()
    {
        win::SetMessageBoxHandler([this](const win::MessageBoxRequest& request) {
            texts.push_back(request.text.toStdString());
            return int(win::IdOk);
        });
    }
    ~MessageBoxes() { win::SetMessageBoxHandler({}); }
    std::vector<std::string> texts;
};

// A pipeline in memory: records what it is asked, and while started hands out one frame every
// few milliseconds. Start can be made to fail or to run out of memory above a buffer size.
class FakePipeline : public KxPipeline {
public:
    explicit FakePipeline(std::uint32_t frameBytes = 8 * 8 * 2) : frame(frameBytes) { }
    KxResult SetBufferSize(std::uint32_t bytes) override
    {
        std::lock_guard lock(mutex);
        calls.push_back("size " + std::to_string(bytes));
        size = bytes;
        return KxResult::OK();
    }
    KxResult SetBufferCount(std::uint32_t) override { return KxResult::OK(); }
    std::uint32_t GetBufferSize() const override
    {
        std::lock_guard lock(mutex);
        return size;
    }
    KxResult Start() override
    {
        std::lock_guard lock(mutex);
        calls.push_back("start");
        if (size > memoryBytes)
            throw std::bad_alloc();
        if (startFails)
            return {KxResult::Failed, "Stream not open"};
        started = true;
        return KxResult::OK();
    }
    KxResult Stop() override
    {
        std::lock_guard lock(mutex);
        calls.push_back("stop");
        started = false;
        return KxResult::OK();
    }
    bool IsStarted() const override
    {
        std::lock_guard lock(mutex);
        return started;
    }
    KxResult RetrieveNextBuffer(KxBuffer** buffer, std::uint32_t, KxResult* operation) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // the camera's frame period
        if (!IsStarted())
            return KxResult(KxResult::Timeout);
        *buffer = &frame;
        if (operation)
            *operation = KxResult::OK();
        return KxResult::OK();
    }
    KxResult ReleaseBuffer(KxBuffer*) override { return KxResult::OK(); }
    std::vector<std::string> Calls() const
    {
        std::lock_guard lock(mutex);
        return calls;
    }

    bool startFails = false;
    std::uint32_t memoryBytes = 0xFFFFFFFF; // Start throws std::bad_alloc above this buffer size

private:
    class Frame : public KxBuffer {
    public:
        explicit Frame(std::uint32_t bytes) : words(bytes / 2, 4000)
        {
            Attach(reinterpret_cast<std::uint8_t*>(words.data()), bytes, bytes);
        }

    private:
        std::vector<std::uint16_t> words;
    } frame;
    mutable std::mutex mutex; // guards everything below
    bool started = false;
    std::uint32_t size = 0;
    std::vector<std::string> calls;
};

// Every control the main window addresses by id, with the display window.
std::map<int, QRect> AllRects(const QuorvisDlg& dlg)
{
    std::map<int, QRect> rects;
    for (int id = 1000; id <= 1140; ++id) {
        if (dlg.GetItem(id))
            rects[id] = dlg.GetItemRect(id);
    }
    rects[IdDisplayWindow] = dlg.GetItemRect(IdDisplayWindow);
    return rects;
}

bool Moved(int id)
{
    return std::find(kControlsMovedDown.begin(), kControlsMovedDown.end(), id) != kControlsMovedDown.end();
}

TEST(QuorvisDlgStart, ControlsStartInTheirStates)
{
    TestDlg dlg;
    EXPECT_EQ(dlg.layoutFrozen, 1);
    EXPECT_FALSE(dlg.HasHandle());
    dlg.UpdateControlStates(); // no window yet: nothing to do
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(dlg.windowTitle(), "QUORVIS 1.10");
    EXPECT_EQ(dlg.layoutFrozen, 0);
    EXPECT_EQ(dlg.lastClientRect, dlg.rect());
    EXPECT_EQ(dlg.autoAdjust, 1);
    EXPECT_FALSE(dlg.sizeUpdatesSuppressed);
    EXPECT_EQ(dlg.minimumSize(), QSize(800, 497));

    // With no camera only these are enabled...
    for (int id : {IdSelectConnect, IdAbout, IdAlarmSetup, IdFrameCount})
        EXPECT_TRUE(dlg.IsItemEnabled(id)) << id;
    // ...and every control of the enabling rules, and those that wait for Play, is disabled.
    for (int id : {IdDisconnect, IdDeviceControl, IdCommunicationControl, IdStreamControl, IdPlay, IdStop,
             IdPixelFormat, IdTemperatureRange, IdAutoAdjust, IdNuc, IdObjectParameters, IdAutoFocus, IdFocusMinus,
             IdFocusPlus, IdFrameRate, IdLog, IdCalibrate, IdPresentation, IdPalette, IdSaveImg, IdAreaSetup, IdSaveBmp,
             IdSaveRaw, IdSaveSeq, IdAdjustOnce, IdScaleLow, IdScaleHigh})
        EXPECT_FALSE(dlg.IsItemEnabled(id)) << id;

    EXPECT_TRUE(dlg.IsItemChecked(IdAutoAdjust));
    EXPECT_EQ(dlg.ComboGetCurSel(IdPalette), 0);
    EXPECT_EQ(dlg.ComboGetItemText(IdPalette, 0), "Grey");
    EXPECT_EQ(dlg.ComboGetCount(IdPresentation), 4);
    EXPECT_EQ(dlg.ComboGetCount(IdPixelFormat), 3);
    EXPECT_EQ(dlg.ComboGetCount(IdFrameRate), 0);
    EXPECT_EQ(dlg.GetItemText(IdFrameCount), "10");
    EXPECT_EQ(dlg.GetItemText(IdScaleLow), "0");
    EXPECT_FALSE(dlg.IsItemShown(IdScaleUnit));
    EXPECT_TRUE(dlg.GetItemAs<QLineEdit>(IdIpAddress)->isReadOnly());
    EXPECT_FALSE(dlg.GetItemAs<QComboBox>(IdPresentation)->isEditable());
    EXPECT_NE(dlg.GetItemAs<QGroupBox>(IdDisplayGroup), nullptr);

    // The owner-drawn buttons, in their idle look.
    ASSERT_NE(dlg.alarmStatusButton, nullptr);
    ASSERT_NE(dlg.saveSeqButton, nullptr);
    EXPECT_EQ(dlg.GetItem(IdAlarmStatus), dlg.alarmStatusButton);
    EXPECT_EQ(dlg.alarmStatusButton->text(), "Inactive");
    for (CColorButton* button : {dlg.alarmStatusButton, dlg.saveSeqButton}) {
        EXPECT_EQ(button->BackgroundColour(), QColor(255, 255, 255));
        EXPECT_EQ(button->TextColour(), QColor(1, 1, 1));
        EXPECT_EQ(button->DisabledTextColour(), QColor(128, 128, 128));
        EXPECT_EQ(button->BevelWidth(), 2);
    }

    // The display window sits, grey, on the hidden placeholder.
    EXPECT_FALSE(dlg.IsItemShown(IdDisplayPlaceholder));
    EXPECT_FALSE(dlg.IsItemEnabled(IdDisplayPlaceholder));
    QWidget* display = dlg.displayWnd.GetHandle();
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(dlg.GetItem(IdDisplayWindow), display);
    EXPECT_EQ(display->parentWidget(), &dlg);
    EXPECT_EQ(dlg.displayWnd.GetPosition(), dlg.GetItemRect(IdDisplayPlaceholder));
    const QImage picture = display->grab().toImage();
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() / 2), QColor(128, 128, 128));
}

TEST(QuorvisDlgStart, ControlsSitWhereTheTemplatePutsThem)
{
    TestDlg dlg;
    dlg.Create();
    for (const win::ControlTemplate& control : dlg.Template().controls) {
        if (control.id == win::kNoId || control.kind == win::ControlKind::ComboBox || control.rect.isEmpty())
            continue;
        EXPECT_EQ(dlg.GetItemRect(control.id), dlg.MapDialogRect(control.rect)) << control.id;
    }
    // Combo boxes keep the template's left, top and width; the height of the closed box is the font's.
    const QRect palette = dlg.GetItemRect(IdPalette);
    EXPECT_EQ(palette.topLeft(), dlg.MapDialogRect(QRect(66, 363, 68, 52)).topLeft());
    EXPECT_EQ(palette.width(), dlg.MapDialogRect(QRect(66, 363, 68, 52)).width());
    EXPECT_EQ(dlg.size(), win::DluToPixels(QSize(577, 425), dlg.DialogBaseUnits()));
}

class QuorvisDlgLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        dlg.Create();
        before = AllRects(dlg);
        size = dlg.size();
    }
    TestDlg dlg;
    std::map<int, QRect> before;
    QSize size;
};

TEST_F(QuorvisDlgLayout, GrowingMovesTheLowerControlsAndGrowsTheDisplayThenRestores)
{
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    before = AllRects(dlg);
    size = dlg.size();

    dlg.resize(size + QSize(100, 50));
    ASSERT_TRUE(support::WaitForEvents([&] { return dlg.lastClientRect.size() == size + QSize(100, 50); }));
    const std::map<int, QRect> after = AllRects(dlg);
    int moved = 0;
    for (const auto& [id, rect] : before) {
        SCOPED_TRACE(id);
        if (Moved(id)) {
            EXPECT_EQ(after.at(id), rect.translated(0, 50));
            ++moved;
        } else if (id == IdDisplayGroup || id == IdDisplayPlaceholder || id == IdDisplayWindow) {
            EXPECT_EQ(after.at(id), QRect(rect.topLeft(), rect.size() + QSize(100, 50)));
        } else {
            EXPECT_EQ(after.at(id), rect);
        }
    }
    EXPECT_EQ(moved, 30);
    EXPECT_EQ(dlg.displayWnd.GetPosition(), dlg.GetItemRect(IdDisplayPlaceholder));

    dlg.resize(size);
    ASSERT_TRUE(support::WaitForEvents([&] { return dlg.lastClientRect.size() == size; }));
    EXPECT_EQ(AllRects(dlg), before);
}

TEST_F(QuorvisDlgLayout, MinimisingOrZeroSizeMovesNothing)
{
    const QRect last = dlg.lastClientRect;
    dlg.OnSize(win::SizeType::Minimized, 0, 0);
    dlg.OnSize(win::SizeType::Restored, 0, size.height() + 50);
    dlg.OnSize(win::SizeType::Restored, size.width() + 100, 0);
    EXPECT_EQ(dlg.lastClientRect, last);
    EXPECT_EQ(AllRects(dlg), before);
    // A real size change after that is measured from the last layout.
    dlg.OnSize(win::SizeType::Restored, size.width(), size.height() + 20);
    EXPECT_EQ(dlg.GetItemRect(IdStatusLine), before.at(IdStatusLine).translated(0, 20));
}

TEST(QuorvisDlgLayoutBeforeInit, ResizingBeforeInitialisationDoesNothing)
{
    TestDlg dlg;
    dlg.OnSize(win::SizeType::Restored, 900, 600);
    EXPECT_EQ(dlg.lastClientRect, QRect());
    dlg.Create();
    EXPECT_EQ(dlg.lastClientRect, dlg.rect());
    EXPECT_EQ(dlg.GetItemRect(IdStatusLine), dlg.MapDialogRect(QRect(203, 268, 362, 16)));
}

TEST(QuorvisDlgEnabling, AppliesTheRulesToTheControls)
{
    TestDlg dlg;
    dlg.Create();
    struct State {
        bool connected;
        int family;
        IrFormat irFormat;
        bool radiometry;
        bool frameRates;
    };
    for (const State& s : {State{true, 2, IrFormatSignal, true, false}, State{true, 0, IrFormatLinear01K, false, true},
             State{false, 1, IrFormatSignal, true, true}}) {
        dlg.connected = s.connected;
        dlg.cameraFamily = s.family;
        dlg.irFormat = s.irFormat;
        dlg.radiometricModel.SetRadiometryAvailable(s.radiometry);
        dlg.frameRateSelectable = s.frameRates;
        dlg.UpdateControlStates();
        for (const ControlEnabling& rule :
            ComputeControlEnabling(s.connected, s.family, s.irFormat, s.radiometry, s.frameRates))
            EXPECT_EQ(dlg.IsItemEnabled(rule.id), rule.enabled) << rule.id << " family " << s.family;
        // Controls outside the rules keep their states.
        EXPECT_FALSE(dlg.IsItemEnabled(IdPalette));
        EXPECT_FALSE(dlg.IsItemEnabled(IdSaveBmp));
        EXPECT_TRUE(dlg.IsItemEnabled(IdAbout));
    }
}

TEST(QuorvisDlgMessages, AcquisitionStateNotificationUpdatesTheControlsOnTheWindowThread)
{
    TestDlg dlg;
    dlg.Create();
    dlg.connected = true;
    std::thread camera([&] { dlg.OnAcquisitionStateNotify(nullptr, 1, 0, 0); });
    camera.join();
    EXPECT_FALSE(dlg.IsItemEnabled(IdPlay)); // posted, not yet handled
    QCoreApplication::processEvents();
    EXPECT_TRUE(dlg.IsItemEnabled(IdPlay));
    EXPECT_FALSE(dlg.IsItemEnabled(IdSelectConnect));
}

TEST(QuorvisDlgInput, FocusButtonsAreDrivenByPressAndReleaseOnly)
{
    TestDlg dlg;
    dlg.Create();
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    auto* minus = dlg.GetItemAs<QPushButton>(IdFocusMinus);
    minus->setEnabled(true);
    int clicks = 0;
    QObject::connect(minus, &QPushButton::clicked, [&] { ++clicks; });
    QTest::mousePress(minus, Qt::LeftButton);
    EXPECT_FALSE(minus->isDown()); // the pre-filter took the press
    QTest::mouseRelease(minus, Qt::LeftButton);
    EXPECT_EQ(clicks, 0);
    // Other buttons are not affected ("Play" does nothing without a camera; a button that opens
    // a modal dialog would wait here).
    auto* about = dlg.GetItemAs<QPushButton>(IdPlay);
    about->setEnabled(true);
    QTest::mousePress(about, Qt::LeftButton);
    EXPECT_TRUE(about->isDown());
    QTest::mouseRelease(about, Qt::LeftButton);
}

TEST(QuorvisDlgInput, EscapeKeepsTheWindowAndTheCloseBoxEndsIt)
{
    TestDlg dlg;
    dlg.Create();
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.close());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), win::IdCancel);
}

// --- The worker: its start, what it reads of the window, its stop -------------------------------

// A window configured for a camera, as a connection leaves it, without the camera.
void Configure(TestDlg& dlg, int family, IrFormat format, int width = 320, int height = 246)
{
    dlg.cameraFamily = family;
    dlg.irFormat = format;
    dlg.imageWidth = width;
    dlg.imageHeight = height;
    dlg.pixelFormat = static_cast<std::int32_t>(connection::kPixelFormatMono16);
}

// A new worker starts with the bounds of signal output whatever the camera sends; the window gives
// it those of the format it configured (at connect, and after every reconnection or recovery).
TEST(QuorvisDlgWorker, NewWorkerTakesTheWindowsPixelFormat)
{
    struct Case {
        int family;
        IrFormat format;
        pipeline::RangeBounds bounds;
    };
    for (const Case& c : {Case{0, IrFormatLinear01K, {2000, 62000}}, Case{1, IrFormatLinear001K, {3000, 62000}},
             Case{1, IrFormatSignal, {3000, 62000}}, Case{2, IrFormatSignal, {500, 65535}}}) {
        TestDlg dlg;
        Configure(dlg, c.family, c.format);
        std::string failure;
        ASSERT_TRUE(dlg.StartAcquisitionThread(&failure)) << failure;
        ASSERT_NE(dlg.acquisitionThread, nullptr);
        EXPECT_EQ(dlg.acquisitionThread->GetRangeBounds(), c.bounds) << "family " << c.family << " format " << c.format;
        EXPECT_FALSE(dlg.acquisitionThread->BaseFolder().empty());
        dlg.StopAcquisitionThread();
        EXPECT_EQ(dlg.acquisitionThread, nullptr);
    }
}

// Sizes a camera cannot send never reach a buffer: 65536 × 32768 × 2 bytes wraps to 0 in 32 bits,
// and a width of 0x7FFFFFFF overflows any "width - 1".
TEST(QuorvisDlgWorker, FormatsNoCameraCanSendAreRefusedBeforeAnythingIsSized)
{
    struct Case {
        int width, height;
        std::int64_t pixelFormat;
        const char* named;
    };
    for (const Case& c : {Case{65536, 32768, connection::kPixelFormatMono16, "65536 x 32768 pixels at 16 bits"},
             Case{0x7FFFFFFF, 246, connection::kPixelFormatMono16, "2147483647 x 246 pixels"},
             Case{320, 0, connection::kPixelFormatMono16, "320 x 0 pixels"},
             Case{320, 246, 0, "320 x 246 pixels at 0 bits"}}) {
        TestDlg dlg;
        Configure(dlg, 0, IrFormatSignal, c.width, c.height);
        dlg.pixelFormat = static_cast<std::int32_t>(c.pixelFormat);
        auto* pipe = new FakePipeline;
        dlg.pipeline = pipe;
        std::string failure;
        EXPECT_FALSE(dlg.StartAcquisitionThread(&failure));
        EXPECT_NE(failure.find(c.named), std::string::npos) << failure;
        EXPECT_EQ(dlg.acquisitionThread, nullptr);
        EXPECT_TRUE(pipe->Calls().empty());
        dlg.TearDownConnection();
    }
}

// A worker that does not start, a pipeline that does not start, or buffers that do not fit in
// memory are reported, never ignored: the caller then tears the connection down.
TEST(QuorvisDlgWorker, StartFailuresAreReported)
{
    struct Case {
        const char* label;
        bool workerFails, pipelineFails;
        std::uint32_t memoryBytes;
        const char* reported;
    };
    for (const Case& c : {Case{"worker", true, false, 0xFFFFFFFF, "The acquisition thread could not be started."},
             Case{"pipeline", false, true, 0xFFFFFFFF, "The image stream could not be started (Stream not open)."},
             Case{"memory", false, false, 1000,
                 "There is not enough memory for images of 320 x 246 pixels at 16 bits per pixel."},
             Case{"none", false, false, 0xFFFFFFFF, ""}}) {
        SCOPED_TRACE(c.label);
        TestDlg dlg;
        Configure(dlg, 0, IrFormatSignal);
        dlg.workerStartFails = c.workerFails;
        auto* pipe = new FakePipeline;
        pipe->startFails = c.pipelineFails;
        pipe->memoryBytes = c.memoryBytes;
        dlg.pipeline = pipe;
        std::string failure;
        EXPECT_EQ(dlg.StartAcquisitionThread(&failure), *c.reported == 0);
        EXPECT_EQ(failure, c.reported);
        // The worker starts before the pipeline, which is sized only for a running worker.
        const std::vector<std::string> sized{"size " + std::to_string(320 * 246 * 2), "start"};
        EXPECT_EQ(pipe->Calls(), c.workerFails ? std::vector<std::string>{} : sized);
        dlg.TearDownConnection();
        EXPECT_EQ(dlg.acquisitionThread, nullptr);
        EXPECT_EQ(dlg.pipeline, nullptr);
    }
}

// While connected, a size notification with a format no camera can send, or whose buffers do
// not fit in memory, leaves the window and the pipeline as they were and tells the operator.
TEST(QuorvisDlgWorker, SizeNotificationsBeyondWhatACameraSendsAreRefused)
{
    TestDlg dlg;
    Configure(dlg, 0, IrFormatSignal);
    dlg.bytesPerPixel = 2;
    auto* pipe = new FakePipeline;
    pipe->memoryBytes = 5'000'000;
    dlg.pipeline = pipe;
    ASSERT_TRUE(pipe->SetBufferSize(320 * 246 * 2).IsOK());
    ASSERT_TRUE(pipe->Start().IsOK());
    KxMemoryParameterArray camera;
    camera.AddInteger("Width", 320, 0, std::int64_t{1} << 40);
    camera.AddInteger("Height", 246, 0, std::int64_t{1} << 40);

    struct Case {
        const char* feature;
        std::int64_t value;
        const char* message; // empty: accepted
        std::uint32_t bufferSize;
    };
    const Case cases[] = {
        {"Width", 65536, "The camera reports an image of 65536 x 246 pixels at 16 bits per pixel", 320 * 246 * 2},
        {"Width", 0x80000000, "2147483648 x 246 pixels", 320 * 246 * 2},
        {"Width", 0x100000140, "4294967616 x 246 pixels", 320 * 246 * 2}, // 320 once narrowed to 32 bits
        {"Height", -5, "320 x -5 pixels", 320 * 246 * 2},
        {"Width", 16384, "There is not enough memory for images of 16384 x 246 pixels", 320 * 246 * 2},
        {"Width", 640, "", 640 * 246 * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const std::int32_t width = dlg.imageWidth, height = dlg.imageHeight;
        ASSERT_TRUE(camera.ChangeInteger(c.feature, c.value));
        MessageBoxes boxes;
        dlg.OnFormatNotification(c.feature, camera);
        EXPECT_EQ(pipe->GetBufferSize(), c.bufferSize);
        EXPECT_TRUE(pipe->IsStarted());
        if (*c.message == 0) {
            EXPECT_TRUE(boxes.texts.empty());
            EXPECT_EQ(dlg.imageWidth, c.value);
            continue;
        }
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_NE(boxes.texts[0].find(c.message), std::string::npos) << boxes.texts[0];
        EXPECT_NE(boxes.texts[0].find("The image size stays at 320 x 246."), std::string::npos) << boxes.texts[0];
        EXPECT_EQ(dlg.imageWidth, width);
        EXPECT_EQ(dlg.imageHeight, height);
        // Back to the size the window holds, so the next case starts from it.
        camera.ChangeInteger(c.feature, std::string(c.feature) == "Width" ? width : height);
    }
    dlg.TearDownConnection();
}

// The per-frame steps read the window through one published copy: a copy a step holds never
// changes, a new one replaces it whole, and an arming reaches the alarm's times on the worker.
TEST(QuorvisDlgWorker, PerFrameStepsReadThePublishedCopy)
{
    TestDlg dlg;
    const std::shared_ptr<const FrameStepSettings> held = dlg.FrameStepSettingsNow();
    ASSERT_NE(held, nullptr);
    dlg.acquisitionRunning = 1;
    dlg.irFormat = IrFormatLinear01K;
    dlg.alarmSettings.active = true;
    dlg.alarmArming = {1, 12345};
    EXPECT_FALSE(dlg.FrameStepSettingsNow()->acquisitionRunning); // not yet published
    dlg.PublishFrameStepSettings();
    EXPECT_FALSE(held->acquisitionRunning);
    EXPECT_EQ(held->irFormat, IrFormatSignal);
    const auto now = dlg.FrameStepSettingsNow();
    EXPECT_TRUE(now->acquisitionRunning);
    EXPECT_EQ(now->irFormat, IrFormatLinear01K);
    EXPECT_TRUE(now->alarm.active);

    // The alarm step on a worker restarts the alarm's times from the arming, once.
    Thread worker(nullptr, nullptr, nullptr, nullptr, 8, 8, 0, 0, false);
    std::thread([&] { dlg.EvaluateAlarm(worker); }).join();
    EXPECT_EQ(dlg.alarmRuntime.flashTick, 12345u);
    EXPECT_EQ(dlg.alarmRuntime.lastClearTick, 12345u);
    dlg.alarmRuntime.lastClearTick = 20000; // the evaluation moved on
    std::thread([&] { dlg.EvaluateAlarm(worker); }).join();
    EXPECT_EQ(dlg.alarmRuntime.lastClearTick, 20000u);

    // Stop publishes the acquisition's end.
    dlg.StopAcquisition();
    EXPECT_FALSE(dlg.FrameStepSettingsNow()->acquisitionRunning);

    // While the window publishes as fast as it can, a reader on another thread only ever sees
    // whole copies: the threshold and the format always belong together.
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, reads{0};
    std::thread reader([&] {
        while (!done) {
            const auto s = dlg.FrameStepSettingsNow();
            if ((s->alarm.thresholdCelsius == 10.0) != (s->irFormat == IrFormatLinear001K))
                ++torn;
            ++reads;
        }
    });
    for (int i = 0; i < 20000 || reads < 2000; ++i) {
        dlg.alarmSettings.thresholdCelsius = i % 2 ? 10.0 : 20.0;
        dlg.irFormat = i % 2 ? IrFormatLinear001K : IrFormatSignal;
        dlg.PublishFrameStepSettings();
    }
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0);
}

// A per-frame step that stops the worker it runs on (it cannot wait for itself, and destroying
// the worker there would end the process): the stop is carried out on the window thread.
TEST(QuorvisDlgWorker, StoppingTheWorkerFromItsOwnStepIsPostedToTheWindowThread)
{
    TestDlg dlg;
    Configure(dlg, 0, IrFormatSignal, 8, 8);
    dlg.cameraFamily = 2; // the image is the camera's height: 8 × 8
    auto* pipe = new FakePipeline(8 * 8 * 2);
    dlg.pipeline = pipe;
    std::atomic<int> steps{0};
    std::atomic<bool> returned{false};
    dlg.onAlarm = [&] {
        if (++steps == 1) {
            dlg.StopAcquisitionThread();
            returned = true;
        }
    };
    ASSERT_TRUE(dlg.StartAcquisitionThread());
    ASSERT_TRUE(support::WaitForEvents([&] { return dlg.acquisitionThread == nullptr; }));
    EXPECT_TRUE(returned);
    EXPECT_FALSE(pipe->IsStarted());
    dlg.TearDownConnection();
}

} // namespace
