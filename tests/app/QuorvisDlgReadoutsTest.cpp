// The main window's measurement and camera-control handlers and its status refresh, driven by
// control id, with a worker that is built but not started: the test sets its live values.
#include "app/QuorvisDlg.h"
#include "app/Resource.h"
#include "kx/KxMemoryParameterArray.h"
#include "measurement/CAreaSetupDlg.h"
#include "pipeline/Thread.h"
#include "sys/SysTime.h"
#include "win/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace res;

namespace {

// The window in a connected state without a camera; the area dialog is driven by the test.
class ReadoutDlg : public QuorvisDlg {
public:
    ReadoutDlg()
    {
        Create();
        connected = true;
        UpdateControlStates();
    }
    // A worker for the window's image size, not started: its live values are the test's.
    Thread& AddWorker(int family = 0, int width = 320, int height = 246)
    {
        cameraFamily = family;
        radiometricModel.SetCameraFamily(family);
        acquisitionThread =
            new Thread(this, &displaySink, nullptr, nullptr, width, height, family, 0, family == 3 && flipped);
        return *acquisitionThread;
    }
    std::string Text(int id) const { return GetItemText(id).toStdString(); }
    void Select(int comboId, int index, void (QuorvisDlg::*handler)())
    {
        ComboSetCurSel(comboId, index);
        (this->*handler)();
    }

    bool connected = false;
    bool flipped = false;
    std::function<void(CAreaSetupDlg&)> onAreaSetup; // what the operator does in the dialog
    using QuorvisDlg::OnTriggerNotification;

protected:
    bool IsDeviceConnected() const override { return connected; }
    int RunAreaSetup(CAreaSetupDlg& dialog) override
    {
        dialog.Create();
        dialog.show();
        if (onAreaSetup)
            onAreaSetup(dialog);
        return dialog.isVisible() ? win::IdCancel : dialog.result();
    }
};

class MessageBoxes {
public:
    explicit MessageBoxes(std::function<void()> whileShown = {}) : whileShown(std::move(whileShown))
    {
        win::SetMessageBoxHandler([this](const win::MessageBoxRequest& request) {
            texts.push_back(request.text.toStdString());
            if (this->whileShown)
                this->whileShown();
            return int(win::IdOk);
        });
    }
    ~MessageBoxes() { win::SetMessageBoxHandler({}); }
    std::vector<std::string> texts;
    std::function<void()> whileShown;
};

// Radiometric constants of a gain-offset camera (family 0) with a neutral scene.
void GiveRadiometry(QuorvisDlg& dlg, int family)
{
    dlg.radiometricModel.Update([family](RadiometricState& s) {
        s.planck = PlanckConstants{500000, 1428.0, 1.0, 500.0, -4000, 4.5};
        s.object.objectDistance = 0.0;
        s.cameraFamily = family;
        s.radiometryAvailable = true;
        s.Recompute();
    });
}

void SetLiveValues(Thread& worker)
{
    worker.spotValue = 2931;   // 293.1 K in 0.1 K counts
    worker.centreValue = 3401; // 340.1 K
    worker.areaAverage = 3000;
    worker.areaMin = 2900;
    worker.areaMax = 3100;
    worker.SetRange({2700, 3500});
    worker.port1Count = 5;
    worker.port2Count = 7;
    worker.framesReceived = 60;
}

// ---- Status refresh ----

TEST(StatusRefresh, ReadoutsFollowUnitFormatAndTheirFlags)
{
    ReadoutDlg dlg;
    Thread& worker = dlg.AddWorker(0);
    SetLiveValues(worker);
    dlg.irFormat = IrFormatLinear01K;
    dlg.presentationUnit = PresentationCelsius;

    dlg.OnStatusTick();
    EXPECT_EQ(dlg.Text(IdFlyingSpot), ""); // the pointer has not been over the image
    EXPECT_EQ(dlg.Text(IdCenterSpot), "67.0 \u00B0C");
    EXPECT_EQ(dlg.Text(IdAreaAverage), "26.9 \u00B0C");
    EXPECT_EQ(dlg.Text(IdAreaMin), "16.9 \u00B0C");
    EXPECT_EQ(dlg.Text(IdAreaMax), "36.9 \u00B0C");
    EXPECT_EQ(dlg.Text(IdScaleLow), "-3.1"); // never a suffix: the label shows the unit
    EXPECT_EQ(dlg.Text(IdScaleHigh), "76.9");
    EXPECT_EQ(dlg.Text(IdPort1Count), "5");
    EXPECT_EQ(dlg.Text(IdPort2Count), "7");
    EXPECT_EQ(dlg.Text(IdStatusLine), "Stream: 60 images N/A FPS");

    // Signal: raw numbers; the flying spot once the pointer is over the image.
    dlg.presentationUnit = PresentationSignal;
    dlg.flyingSpotActive = 1;
    dlg.OnStatusTick();
    EXPECT_EQ(dlg.Text(IdFlyingSpot), "2931");
    EXPECT_EQ(dlg.Text(IdCenterSpot), "3401");
    EXPECT_EQ(dlg.Text(IdScaleLow), "2700");

    // With auto adjust off the typed limits stay, except once when a refresh is pending; an
    // inactive area keeps its texts.
    dlg.autoAdjust = 0;
    dlg.areaActive = 0;
    dlg.SetItemText(IdScaleLow, "typed");
    dlg.SetItemText(IdAreaMin, "");
    worker.SetRange({2800, 3500});
    dlg.OnStatusTick();
    EXPECT_EQ(dlg.Text(IdScaleLow), "typed");
    EXPECT_EQ(dlg.Text(IdAreaMin), "");
    dlg.scaleRefreshPending = 1;
    dlg.OnStatusTick();
    EXPECT_EQ(dlg.Text(IdScaleLow), "2800");
    EXPECT_EQ(dlg.scaleRefreshPending, 0);
    dlg.SetItemText(IdScaleLow, "typed");
    dlg.OnStatusTick();
    EXPECT_EQ(dlg.Text(IdScaleLow), "typed");
}

TEST(StatusRefresh, SignalPixelsWithoutRadiometryHaveNoTemperature)
{
    ReadoutDlg dlg;
    Thread& worker = dlg.AddWorker(0);
    SetLiveValues(worker);
    dlg.flyingSpotActive = 1;
    dlg.presentationUnit = PresentationKelvin;
    dlg.OnStatusTick();
    for (int id : {IdFlyingSpot, IdCenterSpot, IdAreaAverage, IdAreaMin, IdAreaMax, IdScaleLow, IdScaleHigh})
        EXPECT_EQ(dlg.Text(id), "") << id;

    // With the constants, signal pixels of family 0 show one decimal and no unit.
    GiveRadiometry(dlg, 0);
    worker.centreValue = static_cast<std::uint32_t>(dlg.radiometricModel.KelvinToSignal(340.03));
    dlg.OnStatusTick();
    EXPECT_EQ(dlg.Text(IdCenterSpot), "340.0");
}

TEST(StatusRefresh, CountsStatisticsRecordingEndAndLogTicks)
{
    ReadoutDlg dlg;
    Thread& worker = dlg.AddWorker(2, 640, 512);
    SetLiveValues(worker);
    dlg.SetItemText(IdPort1Count, "");
    // Families 2 and 3 never get their counts from the tick.
    dlg.OnStatusTick();
    EXPECT_EQ(dlg.Text(IdPort1Count), "");
    EXPECT_EQ(dlg.Text(IdPort1Level), "--");

    // The rate since the count last restarted, while acquiring.
    dlg.acquisitionRunning = 1;
    worker.startTick = sys::GetTickCount() - 2000;
    dlg.OnStatusTick();
    const std::string line = dlg.Text(IdStatusLine);
    float rate = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "Stream: 60 images %f FPS", &rate), 1) << line;
    EXPECT_NEAR(rate, 30.0, 0.2);

    // The end of a recording gives "Save SEQ" back, white.
    dlg.seqInProgress = 1;
    dlg.saveSeqButton->SetBackgroundColour(QColor(255, 0, 0));
    worker.seqRecording = true;
    dlg.OnStatusTick();
    EXPECT_FALSE(dlg.IsItemEnabled(IdSaveSeq));
    worker.seqRecording = false;
    dlg.OnStatusTick();
    EXPECT_TRUE(dlg.IsItemEnabled(IdSaveSeq));
    EXPECT_EQ(dlg.saveSeqButton->BackgroundColour(), QColor(255, 255, 255));
    EXPECT_EQ(dlg.seqInProgress, 0);

    // A family-2 camera logging every 3 ticks starts the count again at the third.
    dlg.loggingActive = 1;
    dlg.logIntervalTicks = 3;
    dlg.logTickCounter = 0;
    std::vector<int> counts;
    for (int i = 0; i < 4; ++i) {
        dlg.OnStatusTick();
        counts.push_back(dlg.logTickCounter);
    }
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 0, 1}));
    // Other families count on; past the largest count the counter wraps.
    dlg.cameraFamily = 0;
    dlg.logTickCounter = 2147483647;
    dlg.OnStatusTick();
    EXPECT_EQ(dlg.logTickCounter, -2147483647 - 1);
}

// ---- Pixel format, presentation unit, frame rate ----

TEST(CameraControls, PixelFormatSwitchesUnitLabelWorkerAndButtons)
{
    ReadoutDlg dlg;
    Thread& worker = dlg.AddWorker(0);
    dlg.acquisitionRunning = 1;
    dlg.Select(IdPresentation, 2, &QuorvisDlg::OnPresentationChanged);
    EXPECT_EQ(dlg.presentationUnit, PresentationFahrenheit);
    EXPECT_EQ(dlg.Text(IdScaleUnit), "\u00B0F");

    dlg.Select(IdPixelFormat, 2, &QuorvisDlg::OnPixelFormatChanged);
    EXPECT_EQ(dlg.irFormat, IrFormatLinear001K);
    EXPECT_EQ(dlg.FrameStepSettingsNow()->irFormat, IrFormatLinear001K);
    EXPECT_EQ(dlg.presentationUnit, PresentationCelsius);
    EXPECT_EQ(dlg.ComboGetCurSel(IdPresentation), 1);
    EXPECT_TRUE(dlg.IsItemShown(IdScaleUnit));
    EXPECT_EQ(dlg.Text(IdScaleUnit), "\u00B0C");
    EXPECT_TRUE(dlg.IsItemEnabled(IdPresentation));
    EXPECT_FALSE(dlg.IsItemEnabled(IdSaveImg));
    EXPECT_FALSE(dlg.IsItemEnabled(IdSaveSeq));
    EXPECT_EQ(worker.GetRangeBounds(), (pipeline::RangeBounds{3000, 62000}));
    EXPECT_TRUE(worker.rangeRecomputeOnce);
    EXPECT_EQ(dlg.scaleRefreshPending, 1);

    // Back to signal without radiometry: Signal, and no temperature unit to choose.
    dlg.Select(IdPixelFormat, 0, &QuorvisDlg::OnPixelFormatChanged);
    EXPECT_EQ(dlg.presentationUnit, PresentationSignal);
    EXPECT_EQ(dlg.ComboGetCurSel(IdPresentation), 0);
    EXPECT_FALSE(dlg.IsItemShown(IdScaleUnit));
    EXPECT_FALSE(dlg.IsItemEnabled(IdPresentation));
    EXPECT_TRUE(dlg.IsItemEnabled(IdSaveImg));
    EXPECT_TRUE(dlg.IsItemEnabled(IdSaveSeq));

    // During a recording "Save SEQ" stays off whatever the format does.
    dlg.seqInProgress = 1;
    dlg.Select(IdPixelFormat, 1, &QuorvisDlg::OnPixelFormatChanged);
    EXPECT_EQ(worker.GetRangeBounds(), (pipeline::RangeBounds{2000, 62000}));
    dlg.Select(IdPixelFormat, 0, &QuorvisDlg::OnPixelFormatChanged);
    EXPECT_TRUE(dlg.IsItemEnabled(IdSaveImg));
    EXPECT_FALSE(dlg.IsItemEnabled(IdSaveSeq));
}

// The family-2 lists as a connection fills them: "Temp. linear" when the camera has it, the
// temperature units only with radiometry.
void FillFamilyTwoLists(ReadoutDlg& dlg, bool radiometry)
{
    dlg.ComboResetContent(IdPixelFormat);
    dlg.ComboAddString(IdPixelFormat, "Signal", 0);
    dlg.ComboAddString(IdPixelFormat, "Temp. linear", 1);
    dlg.ComboResetContent(IdPresentation);
    for (const char* unit : {"Signal", "Celsius", "Fahrenheit", "Kelvin"}) {
        dlg.ComboAddString(IdPresentation, unit);
        if (!radiometry)
            break;
    }
    dlg.ComboSetCurSel(IdPresentation, 0);
    dlg.ComboResetContent(IdTemperatureRange);
    dlg.ComboAddString(IdTemperatureRange, "High Gain", 0);
    dlg.ComboAddString(IdTemperatureRange, "Low Gain", 1);
    dlg.ComboSetCurSel(IdTemperatureRange, 1);
    dlg.radiometricModel.SetTemperatureLinearAvailable(true);
    dlg.radiometricModel.SetRadiometryAvailable(radiometry);
}

TEST(CameraControls, FamilyTwoLinearModeTurnsSignalToCelsiusWhereTheListHasIt)
{
    {
        ReadoutDlg dlg;
        Thread& worker = dlg.AddWorker(2, 640, 512);
        FillFamilyTwoLists(dlg, true);
        dlg.Select(IdPixelFormat, 1, &QuorvisDlg::OnPixelFormatChanged);
        EXPECT_EQ(dlg.irFormat, IrFormatLinear01K); // low gain: 0.4 K per count
        EXPECT_EQ(dlg.ComboGetCurSel(IdPresentation), 1);
        EXPECT_EQ(dlg.presentationUnit, PresentationCelsius);
        EXPECT_EQ(dlg.Text(IdScaleUnit), "\u00B0C");
        EXPECT_FALSE(dlg.IsItemEnabled(IdCalibrate));
        EXPECT_EQ(worker.GetRangeBounds(), (pipeline::RangeBounds{500, 65535}));
        dlg.Select(IdPixelFormat, 0, &QuorvisDlg::OnPixelFormatChanged);
        EXPECT_TRUE(dlg.IsItemEnabled(IdCalibrate));
        EXPECT_EQ(dlg.presentationUnit, PresentationCelsius); // kept
    }
    {
        // No radiometry: the list holds "Signal" alone; it stays selected and the unit Signal.
        ReadoutDlg dlg;
        dlg.AddWorker(2, 640, 512);
        FillFamilyTwoLists(dlg, false);
        dlg.Select(IdPixelFormat, 1, &QuorvisDlg::OnPixelFormatChanged);
        EXPECT_EQ(dlg.ComboGetCurSel(IdPresentation), 0);
        EXPECT_EQ(dlg.presentationUnit, PresentationSignal);
        EXPECT_FALSE(dlg.IsItemShown(IdScaleUnit));
    }
}

TEST(CameraControls, PresentationChangeAsksForTheScaleOnlyWhenHeld)
{
    ReadoutDlg dlg;
    dlg.AddWorker(0);
    dlg.Select(IdPresentation, 3, &QuorvisDlg::OnPresentationChanged);
    EXPECT_EQ(dlg.Text(IdScaleUnit), "K");
    EXPECT_EQ(dlg.scaleRefreshPending, 0); // auto adjust rewrites the edits on every tick
    dlg.autoAdjust = 0;
    dlg.Select(IdPresentation, 0, &QuorvisDlg::OnPresentationChanged);
    EXPECT_FALSE(dlg.IsItemShown(IdScaleUnit));
    EXPECT_EQ(dlg.scaleRefreshPending, 1);
}

TEST(CameraControls, FamilyTwoRateChangeRestartsTheStatistics)
{
    for (int family : {2, 0}) {
        ReadoutDlg dlg;
        Thread& worker = dlg.AddWorker(family);
        worker.framesReceived = 500;
        worker.startTick = 1;
        dlg.ComboAddString(IdFrameRate, "60.0  Hz", 4);
        dlg.Select(IdFrameRate, 0, &QuorvisDlg::OnFrameRateChanged);
        EXPECT_EQ(worker.framesReceived, family == 2 ? 0 : 500) << family;
        EXPECT_EQ(worker.startTick != 1u, family == 2) << family;
    }
}

// ---- Display scale ----

TEST(DisplayScale, AutoAdjustAndAdjustOnce)
{
    ReadoutDlg dlg;
    dlg.OnAdjustOnce(); // no worker: nothing
    EXPECT_EQ(dlg.scaleRefreshPending, 0);
    Thread& worker = dlg.AddWorker(0);
    dlg.CheckItem(IdAutoAdjust, false);
    dlg.OnAutoAdjust();
    EXPECT_EQ(dlg.autoAdjust, 0);
    EXPECT_TRUE(worker.rangeHeld);
    for (int id : {IdScaleLow, IdScaleHigh, IdAdjustOnce})
        EXPECT_TRUE(dlg.IsItemEnabled(id)) << id;
    dlg.OnAdjustOnce();
    EXPECT_TRUE(worker.rangeRecomputeOnce);
    EXPECT_EQ(dlg.scaleRefreshPending, 1);
    dlg.CheckItem(IdAutoAdjust, true);
    dlg.OnAutoAdjust();
    EXPECT_FALSE(worker.rangeHeld);
    for (int id : {IdScaleLow, IdScaleHigh, IdAdjustOnce})
        EXPECT_FALSE(dlg.IsItemEnabled(id)) << id;
}

class ScaleEntry : public ::testing::Test {
protected:
    void SetUp() override
    {
        dlg.AddWorker(0);
        dlg.irFormat = IrFormatLinear01K;
        dlg.presentationUnit = PresentationCelsius;
        dlg.CheckItem(IdAutoAdjust, false);
        dlg.OnAutoAdjust();
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    }
    QLineEdit* Edit(int id) { return dlg.GetItemAs<QLineEdit>(id); }
    void Type(int id, const char* text)
    {
        Edit(id)->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Edit(id)->hasFocus(); }));
        Edit(id)->clear();
        QTest::keyClicks(Edit(id), text);
    }
    pipeline::DisplayRange Range() { return dlg.acquisitionThread->GetRange(); }

    ReadoutDlg dlg;
};

TEST_F(ScaleEntry, EnterAndFocusLossStoreTheConvertedLimit)
{
    Type(IdScaleHigh, "25");
    QTest::keyClick(Edit(IdScaleHigh), Qt::Key_Return);
    EXPECT_EQ(Range().max, 2981); // 298.15 K in 0.1 K counts
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(Edit(IdScaleHigh)->hasFocus());

    dlg.presentationUnit = PresentationFahrenheit;
    Type(IdScaleLow, "77");
    dlg.FocusItem(IdFrameCount);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Range().min == 2981; })) << Range().min;

    // Beyond the raw range: saturated.
    dlg.presentationUnit = PresentationSignal;
    Type(IdScaleLow, "70000");
    QTest::keyClick(Edit(IdScaleLow), Qt::Key_Enter);
    Type(IdScaleHigh, "-5");
    QTest::keyClick(Edit(IdScaleHigh), Qt::Key_Return);
    EXPECT_EQ(Range(), (pipeline::DisplayRange{65535, 0}));
}

// The box takes the focus, which runs the focus-loss entry again: it must not stack a second box.
TEST_F(ScaleEntry, TextThatIsNotANumberIsReportedOnceAndThePreviousValueApplies)
{
    Type(IdScaleLow, "30");
    QTest::keyClick(Edit(IdScaleLow), Qt::Key_Return);
    const std::uint16_t before = Range().min;
    Type(IdScaleLow, "abc");
    MessageBoxes boxes([&] {
        dlg.FocusItem(IdFrameCount); // the box takes the focus from the edit
        QCoreApplication::processEvents();
    });
    QTest::keyClick(Edit(IdScaleLow), Qt::Key_Return);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"Enter a number."});
    EXPECT_EQ(dlg.scaleLow, 30.0f);
    EXPECT_EQ(Range().min, before);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Edit(IdScaleLow)->hasFocus(); })); // back on the failing edit
}

// ---- Measurement area ----

TEST(AreaSetup, OkHandsTheClippedAreaOverAndAnInactiveAreaEmptiesItsReadouts)
{
    ReadoutDlg dlg;
    Thread& worker = dlg.AddWorker(0);
    std::vector<std::string> shown;
    dlg.onAreaSetup = [&](CAreaSetupDlg& d) {
        for (int id : {CAreaSetupDlg::IdX, CAreaSetupDlg::IdY, CAreaSetupDlg::IdWidth, CAreaSetupDlg::IdHeight})
            shown.push_back(d.GetItemText(id).toStdString());
        d.SetItemText(CAreaSetupDlg::IdX, "300");
        d.SetItemText(CAreaSetupDlg::IdY, "4294967295");
        d.SetItemText(CAreaSetupDlg::IdWidth, "100");
        d.SetItemText(CAreaSetupDlg::IdHeight, "7");
        d.DispatchCommand(CAreaSetupDlg::IdOkButton);
    };
    dlg.OnAreaSetup();
    EXPECT_EQ(shown, (std::vector<std::string>{"155", "115", "10", "10"}));
    EXPECT_EQ(worker.GetArea(), (pipeline::MeasurementArea{300, 240, 20, 0, true}));

    dlg.SetItemText(IdAreaAverage, "3000");
    dlg.onAreaSetup = [&](CAreaSetupDlg& d) {
        QTest::mouseClick(d.GetItemAs<QCheckBox>(CAreaSetupDlg::IdActive), Qt::LeftButton);
        d.DispatchCommand(CAreaSetupDlg::IdOkButton);
    };
    dlg.OnAreaSetup();
    EXPECT_EQ(dlg.areaActive, 0);
    EXPECT_FALSE(worker.GetArea().active);
    EXPECT_EQ(dlg.Text(IdAreaAverage), "");

    // Cancel after changing the values and "Active" leaves everything as it was.
    dlg.onAreaSetup = [&](CAreaSetupDlg& d) {
        QTest::mouseClick(d.GetItemAs<QCheckBox>(CAreaSetupDlg::IdActive), Qt::LeftButton);
        d.SetItemText(CAreaSetupDlg::IdX, "1");
        d.DispatchCommand(CAreaSetupDlg::IdCancelButton);
    };
    dlg.OnAreaSetup();
    EXPECT_EQ(dlg.areaActive, 0);
    EXPECT_EQ(worker.GetArea(), (pipeline::MeasurementArea{300, 240, 20, 0, false}));
}

TEST(AreaSetup, WithoutAWorkerOnlyTheActiveChoiceSurvives)
{
    ReadoutDlg dlg;
    std::vector<std::string> shown;
    dlg.onAreaSetup = [&](CAreaSetupDlg& d) {
        shown.push_back(d.GetItemText(CAreaSetupDlg::IdWidth).toStdString());
        d.SetItemText(CAreaSetupDlg::IdWidth, "50");
        QTest::mouseClick(d.GetItemAs<QCheckBox>(CAreaSetupDlg::IdActive), Qt::LeftButton);
        d.DispatchCommand(CAreaSetupDlg::IdOkButton);
    };
    dlg.OnAreaSetup();
    EXPECT_EQ(shown, std::vector<std::string>{"0"});
    EXPECT_EQ(dlg.areaActive, 0);
}

// A new worker takes what the window shows: a held range (taken once from its first frame) and
// an inactive area.
TEST(AreaSetup, ANewWorkerTakesTheWindowsChoices)
{
    ReadoutDlg dlg;
    dlg.imageWidth = 320;
    dlg.imageHeight = 246;
    dlg.pixelFormat = 0x01100007;
    dlg.autoAdjust = 0;
    dlg.areaActive = 0;
    ASSERT_TRUE(dlg.StartAcquisitionThread());
    EXPECT_TRUE(dlg.acquisitionThread->rangeHeld);
    EXPECT_TRUE(dlg.acquisitionThread->rangeRecomputeOnce);
    EXPECT_FALSE(dlg.acquisitionThread->GetArea().active);
    EXPECT_EQ(dlg.scaleRefreshPending, 1);
    dlg.StopAcquisitionThread();
}

// ---- Flying spot ----

TEST(FlyingSpot, FollowsThePointerOverTheImageAndResetsElsewhere)
{
    ReadoutDlg dlg;
    Thread& worker = dlg.AddWorker(0);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QWidget* image = dlg.displayWnd.GetHandle();
    ASSERT_NE(image, nullptr);
    const QSize size = image->size();

    // Stopped: the spot is mapped, but no crosshair and no live readout.
    const QPoint quarter(size.width() / 4, size.height() / 2);
    QTest::mouseMove(image, quarter);
    const int column = int(float(quarter.x() * 320) / float(size.width()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return worker.spotX == column; })) << worker.spotX;
    EXPECT_EQ(worker.spotY, int(float(quarter.y() * 240) / float(size.height())));
    EXPECT_EQ(dlg.flyingSpotActive, 0);

    dlg.acquisitionRunning = 1;
    QTest::mouseMove(image, QPoint(size.width() - 1, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.flyingSpotActive == 1; }));
    EXPECT_EQ(image->cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(worker.spotX, 319);
    EXPECT_EQ(worker.spotY, 0);

    // Over another window of the program: the arrow again, and no flying-spot readout.
    QTest::mouseMove(dlg.GetItem(IdFrameCount), QPoint(2, 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.flyingSpotActive == 0; }));
    EXPECT_EQ(image->cursor().shape(), Qt::ArrowCursor);
}

// ---- Trigger inputs ----

TEST(TriggerInputs, FamilyThreeShowsInputOneAfterEveryFrameFromTheWorker)
{
    ReadoutDlg dlg;
    Thread& worker = dlg.AddWorker(3, 1024, 770);
    worker.port1Count = 12;
    worker.port1Level = 1;
    std::thread([&] { dlg.ShowTriggerInputs(worker); }).join();
    EXPECT_EQ(dlg.Text(IdPort1Count), ""); // posted to the window thread, not done on the worker
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.Text(IdPort1Count), "12");
    EXPECT_EQ(dlg.Text(IdPort1Level), "High");

    ReadoutDlg other;
    Thread& family0 = other.AddWorker(0);
    family0.port1Count = 3;
    other.ShowTriggerInputs(family0);
    QCoreApplication::processEvents();
    EXPECT_EQ(other.Text(IdPort1Count), "");
}

// Camera notifications count program-wide and show on the window thread.
TEST(TriggerInputs, NotificationsCountForTheWholeProgram)
{
    KxMemoryParameterArray camera;
    camera.AddInteger("PLC_Interrupt_FIFO0_IRQ_mask", 0, 0, 1 << 30);
    camera.AddInteger("PlcEventQueueLutInputs", 0, 0, 1 << 30);
    ReadoutDlg dlg;
    for (const char* name : {"PLC_Interrupt_FIFO0_IRQ_mask", "PlcEventQueueLutInputs"})
        ASSERT_TRUE(camera.Get(KxString(name))->RegisterEventSink(&dlg).IsOK());
    const std::int32_t port1 = dlg.triggerEventCounters.port1, port2 = dlg.triggerEventCounters.port2;

    std::thread([&] {
        camera.ChangeInteger("PLC_Interrupt_FIFO0_IRQ_mask", 1);
        camera.ChangeInteger("PlcEventQueueLutInputs", 0x108);
        camera.ChangeInteger("PlcEventQueueLutInputs", 0x20C);
    }).join();
    EXPECT_EQ(dlg.Text(IdPort1Count), "");
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.Text(IdPort1Count), std::to_string(port1 + 2));
    EXPECT_EQ(dlg.Text(IdPort2Count), std::to_string(port2 + 1));
    EXPECT_EQ(dlg.Text(IdPort2Level), "--");

    // A later window (a reconnection) goes on from there.
    ReadoutDlg later;
    ASSERT_TRUE(camera.Get(KxString("PLC_Interrupt_FIFO0_IRQ_mask"))->RegisterEventSink(&later).IsOK());
    camera.Get(KxString("PLC_Interrupt_FIFO0_IRQ_mask"))->UnregisterEventSink(&dlg).Ignore();
    camera.Get(KxString("PlcEventQueueLutInputs"))->UnregisterEventSink(&dlg).Ignore();
    camera.ChangeInteger("PLC_Interrupt_FIFO0_IRQ_mask", 2);
    EXPECT_EQ(later.Text(IdPort1Count), std::to_string(port1 + 3));
    camera.Get(KxString("PLC_Interrupt_FIFO0_IRQ_mask"))->UnregisterEventSink(&later).Ignore();
}

} // namespace
