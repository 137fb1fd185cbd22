// The alarm, the temperature range, focus and NUC against the simulated camera over GigE Vision
// on 127.0.0.1. The camera looks at a still scene the test sets, so the centre's temperature is
// known; its output history shows what the alarm drove and when.
// The camera library's header comes before Qt's, whose keyword macros clash with it.
#include <arv.h>

#include "app/QuorvisDlg.h"
#include "camsim/Calibration.h"
#include "camsim/SimulatedCamera.h"
#include "kx/KxDeviceInfoGEV.h"
#include "measurement/CAlarmSetupDlg.h"
#include "pipeline/Thread.h"
#include "win/MessageBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace res;
using Clock = std::chrono::steady_clock;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The camera renders in this process: instrumented, it cannot keep its rates, so times are not held
// to the bounds of a normal build.
constexpr bool kInstrumented = true;
#else
constexpr bool kInstrumented = false;
#endif

// The program's QApplication comes from the test support; a message box is a failure here.
class MessageBoxesFail : public testing::Environment {
public:
    void SetUp() override
    {
        win::SetMessageBoxHandler([](const win::MessageBoxRequest& request) {
            ADD_FAILURE() << "message box: " << request.text.toStdString();
            return int(win::IdOk);
        });
    }
    void TearDown() override { win::SetMessageBoxHandler({}); }
};

testing::Environment* const messageBoxes = testing::AddGlobalTestEnvironment(new MessageBoxesFail);

// Checks every millisecond (the shared wait checks every 10 ms): the alarm's 0.2 s and ±50 ms
// bounds are measured from the moment a wait returns.
bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QThread::msleep(1);
    }
    return true;
}

constexpr double kBackground = 295.0;
constexpr double kHot = 340.0;

// The main window, with the alarm set-up dialog filled by the test.
class Window : public QuorvisDlg {
public:
    AlarmSettings wanted;
    std::string Caption() const { return GetItemText(IdAlarmStatus).toStdString(); }
    QColor Colour() const { return alarmStatusButton->BackgroundColour(); }

protected:
    int RunAlarmSetup(CAlarmSetupDlg& dialog) override
    {
        dialog.Create();
        using D = CAlarmSetupDlg;
        const auto choose = [&](int id, int index) {
            dialog.ComboSetCurSel(id, index);
            emit dialog.GetItemAs<QComboBox>(id)->activated(index);
        };
        choose(D::IdFunction, wanted.function);
        choose(D::IdResult, wanted.result);
        choose(D::IdCondition, wanted.condition);
        choose(D::IdOutput, wanted.digitalOutput);
        dialog.SetItemText(D::IdThreshold, QString::number(wanted.thresholdCelsius));
        dialog.SetItemText(D::IdPulseTime, QString::number(wanted.pulseTimeMs));
        dialog.CheckItem(D::IdFlash, wanted.flash != 0);
        if (dialog.IsItemChecked(D::IdActive) != wanted.active)
            dialog.GetItemAs<QCheckBox>(D::IdActive)->click();
        dialog.DispatchCommand(D::IdOkButton);
        return dialog.isVisible() ? win::IdCancel : dialog.result();
    }
};

const QColor kGreen(0, 255, 0), kRed(255, 0, 0), kYellow(255, 255, 0), kWhite(255, 255, 255);

class Rig {
public:
    explicit Rig(int family)
    {
        camsim::Options options;
        options.family = family;
        camera = std::make_unique<camsim::SimulatedCamera>(options);
        window = std::make_unique<Window>();
        window->Create();
        window->show();
    }
    ~Rig()
    {
        if (window)
            window->TearDownConnection();
        window.reset();
        camera.reset();
    }

    void Start()
    {
        QElapsedTimer timer;
        timer.start();
        while (!camera->Start()) {
            ASSERT_LT(timer.elapsed(), 60000) << "GVCP port 3956 stays busy";
            QThread::msleep(200);
        }
        camera->SetScene(camsim::Scene::Still(kBackground));
        KxDeviceInfoGEV info("127.0.0.1");
        window->ConnectDevice(&info);
        ASSERT_TRUE(window->device && window->acquisitionThread);
        worker = window->acquisitionThread;
        window->DispatchCommand(IdPlay);
        ASSERT_TRUE(WaitFor([&] { return worker->framesReceived >= 3; }, 15000));
    }

    // The hot square over the centre of the image, or nothing but the background.
    void HotAtCentre(bool hot)
    {
        camsim::Scene scene = camsim::Scene::Still(kBackground);
        if (hot)
            scene.AddRectangle(kHot, worker->width / 2 - 20, worker->height / 2 - 20, 40, 40);
        camera->SetScene(scene);
    }

    void Arm(AlarmSettings settings)
    {
        window->wanted = settings;
        window->DispatchCommand(IdAlarmSetup);
        ASSERT_EQ(window->alarmSettings, settings);
    }

    std::vector<camsim::OutputChange> Outputs() const { return camera->OutputHistory(); }

    std::unique_ptr<camsim::SimulatedCamera> camera;
    std::unique_ptr<Window> window;
    Thread* worker = nullptr;
};

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

class FamilyAlarm : public testing::TestWithParam<int> { };

TEST_P(FamilyAlarm, SpotAboveThresholdShowsAlarmPulsesTheOutputAndFlashes)
{
    const int family = GetParam();
    Rig rig(family);
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    Window& dlg = *rig.window;

    // Above 40 °C on the centre spot, output 1 for 300 ms. The background keeps it waiting.
    AlarmSettings alarm;
    alarm.active = true;
    alarm.thresholdCelsius = 40.0;
    alarm.digitalOutput = 1;
    alarm.pulseTimeMs = 300;
    ASSERT_NO_FATAL_FAILURE(rig.Arm(alarm));
    EXPECT_EQ(dlg.Caption(), "Waiting");
    ASSERT_TRUE(WaitFor([&] { return rig.worker->centreMeasured.load(); }, 5000));
    QTest::qWait(200); // evaluations of a cool centre meanwhile leave it waiting
    EXPECT_EQ(dlg.Caption(), "Waiting");
    EXPECT_EQ(dlg.Colour(), kGreen);
    EXPECT_TRUE(rig.Outputs().empty());

    // The hot object reaches the centre: "ALARM" on red within 0.2 s.
    const Clock::time_point reached = Clock::now();
    rig.HotAtCentre(true);
    ASSERT_TRUE(WaitFor([&] { return dlg.Caption() == "ALARM"; }, 5000));
    const double shownAfter = Ms(Clock::now() - reached);
    EXPECT_EQ(dlg.Colour(), kRed);
    if (!kInstrumented) {
        EXPECT_LE(shownAfter, 200.0);
    }

    // Output 1 on for the pulse time, then off although the alarm persists.
    ASSERT_TRUE(WaitFor([&] { return rig.Outputs().size() >= 2; }, 5000));
    QTest::qWait(300); // a persisting alarm switches the output on no second time
    std::vector<camsim::OutputChange> outputs = rig.Outputs();
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0].output, 1);
    EXPECT_TRUE(outputs[0].on);
    EXPECT_FALSE(outputs[1].on);
    const double pulse = Ms(outputs[1].time - outputs[0].time);
    if (!kInstrumented) {
        // The camera sees each end at its register poll (5 ms, later on a busy machine), and the
        // end waits for the next frame after 300 ms.
        EXPECT_GE(pulse, 300.0 - 60.0);
        EXPECT_LE(pulse, 300.0 + 150.0);
    }
    EXPECT_EQ(dlg.Caption(), "ALARM");

    // The object moves away: "Waiting" on green.
    rig.HotAtCentre(false);
    ASSERT_TRUE(WaitFor([&] { return dlg.Caption() == "Waiting"; }, 5000));
    EXPECT_EQ(dlg.Colour(), kGreen);

    // Flashing: red and yellow alternate while the alarm lasts.
    alarm.flash = 1;
    ASSERT_NO_FATAL_FAILURE(rig.Arm(alarm));
    rig.HotAtCentre(true);
    ASSERT_TRUE(WaitFor([&] { return dlg.Colour() == kRed; }, 5000));
    ASSERT_TRUE(WaitFor([&] { return dlg.Colour() == kYellow; }, 5000));
    ASSERT_TRUE(WaitFor([&] { return dlg.Colour() == kRed; }, 5000));
    EXPECT_EQ(dlg.Caption(), "ALARM");

    // Disarming switches a running output off: a long pulse, then "Inactive".
    alarm.flash = 0;
    alarm.pulseTimeMs = 60000;
    rig.HotAtCentre(false);
    // The flashing phase's pulse may still be running: let the cold scene reach the evaluation and
    // that pulse end before counting, or its "off" would be taken for this phase's write.
    ASSERT_TRUE(WaitFor([&] { return dlg.Caption() == "Waiting"; }, 5000));
    ASSERT_TRUE(WaitFor([&] { return rig.Outputs().empty() || !rig.Outputs().back().on; }, 5000));
    ASSERT_NO_FATAL_FAILURE(rig.Arm(alarm));
    rig.HotAtCentre(true);
    const std::size_t before = rig.Outputs().size();
    ASSERT_TRUE(WaitFor([&] { return rig.Outputs().size() == before + 1; }, 5000));
    EXPECT_TRUE(rig.Outputs().back().on);
    alarm.active = false;
    ASSERT_NO_FATAL_FAILURE(rig.Arm(alarm));
    ASSERT_TRUE(WaitFor([&] { return rig.Outputs().size() == before + 2; }, 2000));
    EXPECT_FALSE(rig.Outputs().back().on);
    EXPECT_EQ(dlg.Caption(), "Inactive");
    EXPECT_EQ(dlg.Colour(), kWhite);
    QTest::qWait(300); // no late evaluation brings it back
    EXPECT_EQ(rig.Outputs().size(), before + 2);
    EXPECT_EQ(dlg.Caption(), "Inactive");
}

INSTANTIATE_TEST_SUITE_P(Families, FamilyAlarm, testing::Values(0, 1, 2, 3),
    [](const auto& info) { return "Family" + std::to_string(info.param); });

// An output left on is switched off when acquisition stops and when the connection ends.
TEST(AlarmOutput, StopAndDisconnectSwitchItOff)
{
    Rig rig(0);
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    AlarmSettings alarm;
    alarm.active = true;
    alarm.thresholdCelsius = 40.0;
    alarm.digitalOutput = 2;
    alarm.pulseTimeMs = 60000;
    ASSERT_NO_FATAL_FAILURE(rig.Arm(alarm));
    rig.HotAtCentre(true);
    ASSERT_TRUE(WaitFor([&] { return rig.Outputs().size() == 1; }, 5000));
    EXPECT_EQ(rig.Outputs()[0].output, 2);
    rig.window->DispatchCommand(IdStop);
    ASSERT_TRUE(WaitFor([&] { return rig.Outputs().size() == 2; }, 2000));
    EXPECT_FALSE(rig.Outputs().back().on);

    rig.window->DispatchCommand(IdPlay);
    ASSERT_TRUE(WaitFor([&] { return rig.Outputs().size() == 3; }, 5000)); // still hot: on again
    rig.window->DispatchCommand(IdDisconnect);
    ASSERT_TRUE(WaitFor([&] { return rig.Outputs().size() == 4; }, 2000));
    EXPECT_FALSE(rig.Outputs().back().on);
}

// Every temperature range changes the camera's constants, and the centre of a still scene reads
// within 0.5 K in each range that contains it.
class FamilyRange : public testing::TestWithParam<int> { };

TEST_P(FamilyRange, ConstantsFollowAndReadoutsStayRight)
{
    const int family = GetParam();
    Rig rig(family);
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    Window& dlg = *rig.window;
    rig.HotAtCentre(true);
    dlg.ComboSetCurSel(IdPresentation, PresentationKelvin);
    dlg.OnPresentationChanged();

    const auto centreKelvin = [&] {
        dlg.OnStatusTick();
        return std::strtod(dlg.GetItemText(IdCenterSpot).toStdString().c_str(), nullptr);
    };
    const int items = dlg.ComboGetCount(IdTemperatureRange);
    ASSERT_EQ(items, 2); // families 0, 1, 3: the two enabled cases; family 2: both gains
    std::vector<std::int32_t> seenR;
    for (int pass = 0; pass < 2; ++pass) {
        for (int item = items - 1; item >= 0; --item) {
            SCOPED_TRACE(testing::Message() << "item " << item);
            const std::int64_t data = dlg.ComboGetItemData(IdTemperatureRange, item);
            if (dlg.ComboGetCurSel(IdTemperatureRange) == item && family == 2)
                continue; // the same gain again: the camera never changes R, a five-second wait
            dlg.ComboSetCurSel(IdTemperatureRange, item);
            dlg.OnTemperatureRangeChanged();
            EXPECT_EQ(dlg.radiometricModel.RefreshCountdown(), 10);
            std::int32_t cameraR = 0;
            if (family == 2) {
                // The handler waited for the camera and took its new constants at once.
                EXPECT_EQ(rig.camera->GetInteger("SensorGainMode"), item == 0 ? 2 : 1);
                cameraR = static_cast<std::int32_t>(*rig.camera->GetInteger("R"));
                EXPECT_EQ(dlg.radiometricModel.GetPlanckConstants().R, cameraR);
                EXPECT_EQ(dlg.radiometricModel.GetGainReference(),
                    item == 0 ? (GainReference{573.0, 1542.0}) : (GainReference{303.0, 150.0}));
            } else {
                EXPECT_EQ(rig.camera->GetInteger("CurrentCase"), data);
                cameraR = static_cast<std::int32_t>(camsim::kCases[static_cast<std::size_t>(data)].R);
                // The status ticks re-read the constants.
                ASSERT_TRUE(WaitFor(
                    [&] {
                        dlg.OnStatusTick();
                        return dlg.radiometricModel.GetPlanckConstants().R == cameraR;
                    },
                    5000));
            }
            seenR.push_back(cameraR);
            // The worker renders the camera's new frames; the centre reads the scene.
            ASSERT_TRUE(WaitFor(
                [&] {
                    return rig.worker->centreValue ==
                        *rig.camera->ExpectedRawValue(rig.worker->height / 2, rig.worker->width / 2);
                },
                5000));
            // Frames and constants settle on their own paces (the camera's poll, the status tick):
            // the reading must come to the scene's temperature and stay there.
            EXPECT_TRUE(WaitFor([&] { return std::abs(centreKelvin() - kHot) <= 0.5; }, 5000));
            const PlanckConstants held = dlg.radiometricModel.GetPlanckConstants();
            EXPECT_NEAR(centreKelvin(), kHot, 0.5)
                << dlg.GetItemText(IdCenterSpot).toStdString() << " R " << held.R << " B " << held.B << " J0 "
                << held.J0 << " J1 " << held.J1 << " raw " << rig.worker->centreValue << " irFormat " << dlg.irFormat;
        }
    }
    ASSERT_GE(seenR.size(), 2u);
    EXPECT_NE(seenR[0], seenR[1]);
}

INSTANTIATE_TEST_SUITE_P(Families, FamilyRange, testing::Values(0, 1, 2, 3),
    [](const auto& info) { return "Family" + std::to_string(info.param); });

// Focus buttons and NUC reach the camera; a press on a disabled button does nothing, and a release
// anywhere after a press stops the motor.
TEST(FocusAndNuc, ReachTheCamera)
{
    Rig rig(0);
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    Window& dlg = *rig.window;
    auto* minus = dlg.GetItemAs<QPushButton>(IdFocusMinus);
    auto* plus = dlg.GetItemAs<QPushButton>(IdFocusPlus);
    ASSERT_TRUE(minus && plus && dlg.IsItemEnabled(IdFocusMinus));
    const auto direction = [&] { return rig.camera->GetInteger("FocusDirection").value_or(-1); };

    QTest::mousePress(minus, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return direction() == 2; }, 2000));
    EXPECT_EQ(rig.camera->GetInteger("FocusSpeed"), 50);
    EXPECT_FALSE(minus->isDown());                            // consumed: no pressed look
    QTest::mouseRelease(dlg.GetItem(IdPlay), Qt::LeftButton); // released off the button
    EXPECT_TRUE(WaitFor([&] { return direction() == 0; }, 2000));

    QTest::mousePress(plus, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return direction() == 1; }, 2000));
    QTest::mouseRelease(minus, Qt::LeftButton); // over the other focus button
    EXPECT_TRUE(WaitFor([&] { return direction() == 0; }, 2000));

    // Disabled: Qt still delivers the press, which must not move the lens.
    dlg.EnableItem(IdFocusPlus, false);
    QTest::mousePress(plus, Qt::LeftButton);
    QTest::qWait(100);
    EXPECT_EQ(direction(), 0);
    QTest::mouseRelease(plus, Qt::LeftButton);
    dlg.EnableItem(IdFocusPlus, true);

    const std::int64_t nucs = rig.camera->GetInteger("NUCCount").value_or(-1);
    dlg.DispatchCommand(IdNuc);
    EXPECT_TRUE(WaitFor([&] { return rig.camera->GetInteger("NUCCount") == nucs + 1; }, 2000));
    dlg.DispatchCommand(IdAutoFocus);
    EXPECT_TRUE(WaitFor([&] { return rig.camera->GetInteger("FocusPosition") == 2500; }, 2000));
}

} // namespace
