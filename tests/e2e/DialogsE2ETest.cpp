// The main window's dialogs against the simulated camera over GigE Vision on 127.0.0.1: the
// one-point calibration and the object parameters reach the camera and the readouts, and the
// parameter browsers edit the camera and survive a link loss with recovery.
// The camera library's header comes before Qt's, whose keyword macros clash with it.
#include <arv.h>

#include "app/QuorvisDlg.h"
#include "camsim/SimulatedCamera.h"
#include "kx/KxDeviceInfoGEV.h"
#include "kx/KxGenBrowserWnd.h"
#include "kx/KxStream.h"
#include "pipeline/Thread.h"
#include "radiometry/CCalibrationDlg.h"
#include "radiometry/CObjectParametersDlg.h"
#include "support/QtWait.h"
#include "win/MessageBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTreeWidget>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace res;
using namespace std::chrono_literals;
using support::WaitForEvents;

namespace {

// Every message box is recorded instead of shown.
class QtEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        win::SetMessageBoxHandler([](const win::MessageBoxRequest& request) {
            messages.push_back(request.text.toStdString());
            return int(win::IdOk);
        });
    }
    void TearDown() override { win::SetMessageBoxHandler({}); }
    static inline std::vector<std::string> messages;
};

testing::Environment* const qtEnvironment = testing::AddGlobalTestEnvironment(new QtEnvironment);

// The main window with its dialogs filled in by the test: each entry sets the edits by control id
// and presses a button.
class Window : public QuorvisDlg {
public:
    std::map<int, QString> entries; // control id -> text
    int button = win::IdOk;

protected:
    int RunDialog(win::Dialog& dialog) override
    {
        dialog.Create();
        dialog.show();
        for (const auto& [id, text] : entries)
            dialog.SetItemText(id, text);
        dialog.DispatchCommand(button);
        return dialog.isVisible() ? win::IdCancel : dialog.result();
    }
};

constexpr double kBlackbody = 340.15; // 67 °C

class Rig {
public:
    explicit Rig(int family) : family(family)
    {
        QtEnvironment::messages.clear();
        camsim::Options options;
        options.family = family;
        camera = std::make_unique<camsim::SimulatedCamera>(options);
        window = std::make_unique<Window>();
        window->Create();
        window->show();
    }
    ~Rig()
    {
        window->TearDownConnection();
        window.reset();
        camera.reset();
    }

    // Serves the camera, connects and plays; the centre of the image looks at `centreKelvin`.
    void Start(double centreKelvin)
    {
        ASSERT_TRUE(camera->Start());
        KxDeviceInfoGEV info("127.0.0.1");
        window->ConnectDevice(&info);
        ASSERT_TRUE(window->device && window->acquisitionThread);
        Thread* worker = window->acquisitionThread;
        width = worker->width;
        rows = worker->height;
        camera->SetScene(camsim::Scene::Still(295.0).AddRectangle(centreKelvin, width / 2 - 20, rows / 2 - 20, 40, 40));
        window->DispatchCommand(IdPlay);
        ASSERT_TRUE(WaitForEvents([&] { return worker->framesReceived >= 3; }, 15s));
    }

    std::uint32_t CameraCentre() const { return *camera->ExpectedRawValue(rows / 2, width / 2); }
    // The worker shows what the camera sends now at the centre.
    bool Settled()
    {
        return WaitForEvents(
            [&] {
                const Thread* worker = window->acquisitionThread;
                return worker && worker->centreMeasured && worker->centreValue == CameraCentre();
            },
            10s);
    }
    // The centre readout in degrees Celsius.
    double CentreCelsius()
    {
        window->ComboSetCurSel(IdPresentation, PresentationCelsius);
        window->OnPresentationChanged();
        window->OnStatusTick();
        const std::string text = window->GetItemText(IdCenterSpot).toStdString();
        // Signal pixels of families 0, 1 and 3 show without a unit.
        EXPECT_EQ(text.find("\u00B0C") != std::string::npos, family == 2) << text;
        return std::strtod(text.c_str(), nullptr);
    }
    // Object parameters through the dialog: emissivity 1, distance 0, optics transmission 1.
    void NeutralScene()
    {
        window->entries = {{CObjectParametersDlg::IdEmissivity, "1"}, {CObjectParametersDlg::IdObjectDistance, "0"},
            {CObjectParametersDlg::IdOpticsTransmission, "1"}};
        window->DispatchCommand(IdObjectParameters);
        window->entries.clear();
    }

    const int family;
    std::unique_ptr<camsim::SimulatedCamera> camera;
    std::unique_ptr<Window> window;
    int width = 0, rows = 0;
};

// Family 2 with gain 1 and compensation 0: a calibration at the centre's whole-degree temperature
// makes the centre read it, and the camera holds the truncated offset.
TEST(CalibrationE2E, CentreReadsTheBlackbodyAndTheCameraHoldsTheTruncatedOffset)
{
    Rig rig(2);
    ASSERT_NO_FATAL_FAILURE(rig.Start(kBlackbody));
    QuorvisDlg& dlg = *rig.window;
    rig.NeutralScene();
    EXPECT_EQ(rig.camera->GetFloat("ObjectEmissivity"), 1.0);
    EXPECT_EQ(rig.camera->GetFloat("WindowTransmission"), 1.0);
    EXPECT_EQ(rig.camera->GetFloat("AtmosphericTransmission"), 1.0);
    ASSERT_DOUBLE_EQ(dlg.radiometricModel.Gain(), 1.0);
    ASSERT_DOUBLE_EQ(dlg.radiometricModel.Compensation(), 0.0);
    ASSERT_TRUE(rig.Settled());

    // Cancel changes nothing.
    const double before = dlg.radiometricModel.GetPlanckConstants().O;
    rig.window->button = CCalibrationDlg::IdCancelButton;
    dlg.DispatchCommand(IdCalibrate);
    EXPECT_TRUE(QtEnvironment::messages.empty());
    EXPECT_EQ(dlg.radiometricModel.GetPlanckConstants().O, before);

    rig.window->button = CCalibrationDlg::IdOkButton;
    rig.window->entries = {{CCalibrationDlg::IdTemperature, "67"}};
    dlg.DispatchCommand(IdCalibrate);
    const double offset = dlg.radiometricModel.GetPlanckConstants().O;
    char expected[64];
    std::snprintf(expected, sizeof expected, "New calculated offset = %.2f", offset);
    EXPECT_EQ(QtEnvironment::messages, std::vector<std::string>{expected});
    EXPECT_EQ(rig.camera->GetInteger("OInt"), static_cast<std::int64_t>(std::trunc(offset)));

    // The camera renders with its new offset; once the worker shows that, the centre reads 67 °C.
    ASSERT_TRUE(rig.Settled());
    EXPECT_NEAR(rig.CentreCelsius(), 67.0, 0.1);
    // The camera's own centre value follows at its next register poll (late in a slow build).
    const auto cameraKelvin = [&] {
        return dlg.radiometricModel.SignalToKelvin(static_cast<std::uint16_t>(rig.CameraCentre()));
    };
    EXPECT_TRUE(WaitForEvents([&] { return std::abs(cameraKelvin() - kBlackbody) <= 0.1; }, 5s));
    EXPECT_NEAR(cameraKelvin(), kBlackbody, 0.1);
}

// Families 0, 1, 3: the object parameters reach the camera's features, the camera renders the scene
// with them, and the readout the model converts stays on the scene's temperature.
TEST(ObjectParametersE2E, ReachTheCameraAndTheReadouts)
{
    Rig rig(0);
    ASSERT_NO_FATAL_FAILURE(rig.Start(340.0));
    QuorvisDlg& dlg = *rig.window;
    ASSERT_TRUE(rig.Settled());
    EXPECT_NEAR(rig.CentreCelsius(), 340.0 - 273.15, 0.5);
    const std::uint32_t signalBefore = rig.CameraCentre();

    rig.window->entries = {{CObjectParametersDlg::IdEmissivity, "0.6"},
        {CObjectParametersDlg::IdReflectedTemperature, "35"}, {CObjectParametersDlg::IdObjectDistance, "50"},
        {CObjectParametersDlg::IdRelativeHumidity, "80"}};
    dlg.DispatchCommand(IdObjectParameters);
    EXPECT_TRUE(QtEnvironment::messages.empty());
    EXPECT_EQ(rig.camera->GetFloat("ObjectEmissivity"), 0.6);
    EXPECT_EQ(rig.camera->GetFloat("ReflectedTemperature"), 35.0 + 273.15);
    EXPECT_EQ(rig.camera->GetFloat("ObjectDistance"), 50.0);
    EXPECT_EQ(rig.camera->GetFloat("RelativeHumidity"), 0.8);
    const ObjectParameters model = dlg.radiometricModel.GetObjectParameters();
    EXPECT_EQ(model.emissivity, 0.6);
    EXPECT_EQ(model.relativeHumidity, 0.8);

    ASSERT_TRUE(WaitForEvents([&] { return rig.CameraCentre() != signalBefore; }, 5s));
    ASSERT_TRUE(rig.Settled());
    EXPECT_NEAR(rig.CentreCelsius(), 340.0 - 273.15, 0.5);
}

// Edits one feature of a browser's tree: opens the editor of its value and finishes it.
void EditInBrowser(KxGenBrowserWnd& browser, const QString& feature, const QString& text)
{
    auto* tree = browser.GetHandle()->findChild<QTreeWidget*>("nodes");
    ASSERT_NE(tree, nullptr);
    const auto items = tree->findItems(feature, Qt::MatchExactly | Qt::MatchRecursive, 0);
    ASSERT_FALSE(items.isEmpty()) << feature.toStdString();
    emit tree->itemDoubleClicked(items.front(), 2);
    auto* editor = qobject_cast<QLineEdit*>(tree->itemWidget(items.front(), 2));
    ASSERT_NE(editor, nullptr);
    editor->setText(text);
    emit editor->editingFinished();
}

TEST(BrowsersE2E, OpenEditReopenAndSurviveALinkLoss)
{
    Rig rig(0);
    ASSERT_NO_FATAL_FAILURE(rig.Start(340.0));
    QuorvisDlg& dlg = *rig.window;

    // One browser per button, titled, on its node map; a second press keeps the one open.
    dlg.DispatchCommand(IdDeviceControl);
    ASSERT_NE(dlg.deviceBrowser, nullptr);
    QWidget* deviceWindow = dlg.deviceBrowser->GetHandle();
    ASSERT_NE(deviceWindow, nullptr);
    EXPECT_EQ(deviceWindow->windowTitle(), "GEV Device Control");
    KxGenBrowserWnd* first = dlg.deviceBrowser;
    dlg.DispatchCommand(IdDeviceControl);
    EXPECT_EQ(dlg.deviceBrowser, first);
    EXPECT_EQ(dlg.deviceBrowser->GetHandle(), deviceWindow);
    EXPECT_TRUE(deviceWindow->isVisible());
    dlg.DispatchCommand(IdCommunicationControl);
    ASSERT_NE(dlg.communicationBrowser, nullptr);
    EXPECT_EQ(dlg.communicationBrowser->GetHandle()->windowTitle(), "Communication Control");
    dlg.DispatchCommand(IdStreamControl);
    ASSERT_NE(dlg.streamBrowser, nullptr);
    EXPECT_EQ(dlg.streamBrowser->GetHandle()->windowTitle(), "Image Stream Control");

    // An edit in the device browser reaches the camera.
    ASSERT_NO_FATAL_FAILURE(EditInBrowser(*dlg.deviceBrowser, "ObjectEmissivity", "0.8"));
    EXPECT_EQ(rig.camera->GetFloat("ObjectEmissivity"), 0.8);

    // Closed by the operator: the next press opens a fresh browser.
    deviceWindow->close();
    ASSERT_TRUE(WaitForEvents([&] { return dlg.deviceBrowser->GetHandle() == nullptr; }));
    dlg.DispatchCommand(IdDeviceControl);
    ASSERT_NE(dlg.deviceBrowser->GetHandle(), nullptr);
    EXPECT_TRUE(dlg.deviceBrowser->GetHandle()->isVisible());

    // The link goes: with recovery on, every browser closes.
    rig.camera->Stop();
    ASSERT_TRUE(WaitForEvents([&] { return dlg.GetItemText(IdStatusLine) == "Connection to device lost..."; }, 30s));
    EXPECT_EQ(dlg.deviceBrowser, nullptr);
    EXPECT_EQ(dlg.communicationBrowser, nullptr);
    EXPECT_EQ(dlg.streamBrowser, nullptr);

    // A stream browser opened while the link is down shows the stream about to be replaced: it
    // closes when the stream is opened again.
    ASSERT_NE(dlg.stream, nullptr);
    dlg.DispatchCommand(IdStreamControl);
    ASSERT_NE(dlg.streamBrowser, nullptr);
    ASSERT_TRUE(rig.camera->Start());
    ASSERT_TRUE(
        WaitForEvents([&] { return dlg.acquisitionThread && dlg.acquisitionThread->framesReceived >= 3; }, 40s));
    EXPECT_EQ(dlg.streamBrowser, nullptr);
    // The browsers of the restored link work on its node maps.
    dlg.DispatchCommand(IdStreamControl);
    ASSERT_NE(dlg.streamBrowser, nullptr);
    dlg.DispatchCommand(IdDeviceControl);
    ASSERT_NO_FATAL_FAILURE(EditInBrowser(*dlg.deviceBrowser, "ObjectEmissivity", "0.7"));
    EXPECT_EQ(rig.camera->GetFloat("ObjectEmissivity"), 0.7);
    (void)WaitForEvents([] { return false; }, 1200ms); // a few refreshes of the open browsers

    dlg.DispatchCommand(IdDisconnect);
    EXPECT_EQ(dlg.deviceBrowser, nullptr);
    EXPECT_EQ(dlg.streamBrowser, nullptr);
    EXPECT_EQ(dlg.communicationBrowser, nullptr);
}

} // namespace
