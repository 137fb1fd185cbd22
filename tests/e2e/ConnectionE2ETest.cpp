// The main window against the simulated thermal camera over GigE Vision on 127.0.0.1: connect,
// configure, play, stop, lose the link and disconnect, for each camera family, and the faults.
// The camera library's header comes before Qt's, whose keyword macros clash with it.
#include <arv.h>

#include "app/QuorvisDlg.h"
#include "camsim/SimulatedCamera.h"
#include "connection/ConnectionRules.h"
#include "kx/KxDeviceInfoGEV.h"
#include "kx/KxDeviceInfoU3V.h"
#include "kx/KxPipeline.h"
#include "kx/KxStreamGEV.h"
#include "pipeline/Thread.h"
#include "support/QtWait.h"
#include "win/MessageBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace res;

namespace {

// The program's message boxes (the QApplication comes from the test support): no modal box may
// block a test; every request is recorded instead.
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

using namespace std::chrono_literals;
using support::WaitForEvents;

std::string Text(const QuorvisDlg& dlg, int id)
{
    return dlg.GetItemText(id).toStdString();
}

std::vector<std::string> Entries(const QuorvisDlg& dlg, int id)
{
    std::vector<std::string> texts;
    for (int i = 0; i < dlg.ComboGetCount(id); ++i)
        texts.push_back(dlg.ComboGetItemText(id, i).toStdString());
    return texts;
}

std::string EnumText(QuorvisDlg& dlg, const char* feature)
{
    KxString text;
    EXPECT_TRUE(dlg.device->GetParameters()->GetEnumValue(feature, text).IsOK()) << feature;
    return text.GetUnicode();
}

std::string StreamStatistics(QuorvisDlg& dlg)
{
    std::string text;
    if (!dlg.stream)
        return "no stream";
    for (const char* name :
        {"GevSCPHostPort", "GevSCDA", "TLParamsLocked", "GevSCPSPacketSize", "GevHeartbeatTimeout"}) {
        std::int64_t v = 0;
        const bool read = dlg.device->GetParameters()->GetIntegerValue(name, v).IsOK();
        text += std::string(name) + "=" + (read ? std::to_string(v) : "?") + " ";
    }
    if (auto* gev = dynamic_cast<KxStreamGEV*>(dlg.stream))
        text += "local=" + gev->GetLocalIPAddress().GetUnicode() + ":" + std::to_string(gev->GetLocalPort()) + " ";
    for (const char* name : {"FramesCompleted", "FramesFailed", "FramesUnderrun", "PacketsMissing"}) {
        std::int64_t v = 0;
        const bool read = dlg.stream->GetParameters()->GetIntegerValue(name, v).IsOK();
        text += std::string(name) + "=" + (read ? std::to_string(v) : "?") + " ";
    }
    return text;
}

int Frames(const QuorvisDlg& dlg)
{
    return dlg.acquisitionThread ? dlg.acquisitionThread->framesReceived.load() : -1;
}

const int kIdentityBoxes[] = {IdIpAddress, IdMacAddress, IdManufacturer, IdModel, IdDeviceName};

// A main window, created offscreen, with a simulated camera of one family on 127.0.0.1.
class WindowWithCamera {
public:
    explicit WindowWithCamera(int family) : camera(std::make_unique<camsim::SimulatedCamera>(Options(family)))
    {
        QtEnvironment::messages.clear();
        dlg = std::make_unique<QuorvisDlg>();
        dlg->Create();
        dlg->show();
    }
    ~WindowWithCamera()
    {
        if (dlg)
            dlg->TearDownConnection();
        dlg.reset();
        camera.reset();
    }
    static camsim::Options Options(int family)
    {
        camsim::Options o;
        o.family = family;
        return o;
    }
    void Connect()
    {
        KxDeviceInfoGEV info("127.0.0.1");
        dlg->ConnectDevice(&info);
    }
    bool Connected() const { return dlg->device && dlg->device->IsConnected(); }
    void Play()
    {
        dlg->DispatchCommand(IdPlay);
        ASSERT_TRUE(WaitForEvents([&] { return Frames(*dlg) >= 5; }))
            << "frames: " << Frames(*dlg) << " " << StreamStatistics(*dlg);
    }

    std::unique_ptr<camsim::SimulatedCamera> camera;
    std::unique_ptr<QuorvisDlg> dlg;
};

// What a connection shows and writes, per family, with the simulated camera as it starts.
struct FamilyExpectation {
    int width, height; // the geometry written at connect (0: the camera's own is kept)
    int rows;          // image rows shown (0: every row)
    std::int64_t pixelFormat;
    bool addresses; // IP and MAC address read from the camera
    std::vector<std::string> frameRates;
    std::string frameRate; // selected: the camera's rate
    std::vector<std::string> pixelFormats;
    std::vector<std::string> ranges; // the camera's enabled calibration cases, or family 2's gain modes
    std::string range;               // selected: the current case or gain mode
    int enabled;                     // a control that the family's lists enable
    // Event programming: enumerations set, as text; "LineDebounceFactor" 65535; "PlcEquation2".
    std::vector<std::pair<const char*, const char*>> events = {};
    bool debounced = false;
    const char* equation = nullptr;
};

const std::vector<std::string> kStandardFormats{"Signal", "Temp. linear 0.1K", "Temp. linear 0.01K"};
const std::vector<std::string> kCalibrationCases{"-20 - 120 C", "0 - 350 C"};

const FamilyExpectation kFamilies[] = {
    {.width = 320,
        .height = 246,
        .rows = 240,
        .pixelFormat = 0x01100007,
        .addresses = true,
        .frameRates = {"60.0  Hz", "30.0  Hz", "15.0  Hz", "9.0   Hz", "7.5   Hz", "3.75  Hz"},
        .frameRate = "60.0  Hz",
        .pixelFormats = kStandardFormats,
        .ranges = kCalibrationCases,
        .range = "-20 - 120 C",
        .enabled = IdFrameRate},
    {.width = 640,
        .height = 483,
        .rows = 480,
        .pixelFormat = 0x01100007,
        .addresses = true,
        .frameRates = {"50.0  Hz", "25.0  Hz", "12.5  Hz", "6.25  Hz", "3.125 Hz"},
        .frameRate = "50.0  Hz",
        .pixelFormats = kStandardFormats,
        .ranges = kCalibrationCases,
        .range = "-20 - 120 C",
        .enabled = IdFrameRate},
    {.width = 0,
        .height = 0,
        .rows = 0,
        .pixelFormat = 0x01100025,
        .addresses = true,
        .frameRates = {"60.0  Hz", "30.0  Hz"},
        .frameRate = "30.0  Hz",
        .pixelFormats = {"Signal", "Temp. linear"},
        .ranges = {"High Gain", "Low Gain"},
        .range = "High Gain",
        .enabled = IdLog,
        .events = {{"PLC_Q7_Variable0", "PLC_I0"}, {"PLC_Q7_Operator2", "Or"}, {"PLC_Q7_Variable3", "Zero"},
            {"EventSelector", "PLC_Interrupt_FIFO0_Q7"}, {"EventNotification", "GigEVisionEvent"}},
        .debounced = true},
    {.width = 1024,
        .height = 770,
        .rows = 768,
        .pixelFormat = 0x01100007,
        .addresses = false,
        .frameRates = {"30.0  Hz", "120.0  Hz", "240.0  Hz"},
        .frameRate = "30.0  Hz",
        .pixelFormats = kStandardFormats,
        .ranges = kCalibrationCases,
        .range = "-20 - 120 C",
        .enabled = IdFrameRate,
        .events = {{"EventSelector", "PlcEventQueue0"}, {"EventNotification", "On"}, {"LineSelector", "GpioIn1"}},
        .debounced = true,
        .equation = "event0=GpioIn1"},
};

std::string Selected(const QuorvisDlg& dlg, int id)
{
    const int selection = dlg.ComboGetCurSel(id);
    return selection < 0 ? "(none)" : dlg.ComboGetItemText(id, selection).toStdString();
}

class FamilyE2E : public testing::TestWithParam<int> { };

TEST_P(FamilyE2E, ConnectPlayStopDisconnect)
{
    const int family = GetParam();
    const FamilyExpectation& e = kFamilies[family];
    WindowWithCamera w(family);
    ASSERT_TRUE(w.camera->Start());
    QuorvisDlg& dlg = *w.dlg;
    w.Connect();
    ASSERT_TRUE(w.Connected());

    // Connected state: enabling, family, geometry and pixel format written to the camera.
    EXPECT_FALSE(dlg.IsItemEnabled(IdSelectConnect));
    EXPECT_TRUE(dlg.IsItemEnabled(IdDisconnect));
    EXPECT_TRUE(dlg.IsItemEnabled(IdPlay));
    EXPECT_EQ(dlg.cameraFamily, family);
    const int width = e.width ? e.width : w.camera->SensorWidth();
    const int height = e.height ? e.height : w.camera->SensorHeight();
    EXPECT_EQ(w.camera->GetInteger("Width"), width);
    EXPECT_EQ(w.camera->GetInteger("Height"), height);
    EXPECT_EQ(w.camera->GetInteger("PixelFormat"), e.pixelFormat);
    EXPECT_EQ(dlg.imageWidth, width);
    EXPECT_EQ(dlg.imageHeight, height);
    EXPECT_EQ(dlg.pixelFormat, e.pixelFormat);

    // Identity fields.
    EXPECT_EQ(Text(dlg, IdManufacturer), w.camera->VendorName());
    EXPECT_EQ(Text(dlg, IdModel), w.camera->ModelName());
    EXPECT_EQ(Text(dlg, IdDeviceName), w.camera->UserId());
    EXPECT_EQ(Text(dlg, IdIpAddress), e.addresses ? "127.0.0.1" : "");
    const auto mac = w.camera->GetInteger("GevMACAddress");
    ASSERT_TRUE(mac.has_value() || !e.addresses);
    EXPECT_EQ(Text(dlg, IdMacAddress), e.addresses ? connection::FormatMacAddress(*mac) : "");
    EXPECT_EQ(Text(dlg, IdMacAddress).size(), e.addresses ? 17u : 0u);

    // Lists and their selections.
    EXPECT_EQ(Entries(dlg, IdFrameRate), e.frameRates);
    EXPECT_EQ(Selected(dlg, IdFrameRate), e.frameRate);
    EXPECT_EQ(Entries(dlg, IdPixelFormat), e.pixelFormats);
    EXPECT_EQ(Selected(dlg, IdPixelFormat), "Signal");
    EXPECT_EQ(Entries(dlg, IdPresentation), (std::vector<std::string>{"Signal", "Celsius", "Fahrenheit", "Kelvin"}));
    EXPECT_EQ(Selected(dlg, IdPresentation), "Signal");
    EXPECT_EQ(Entries(dlg, IdTemperatureRange), e.ranges);
    EXPECT_EQ(Selected(dlg, IdTemperatureRange), e.range);
    EXPECT_TRUE(dlg.IsItemEnabled(e.enabled));
    EXPECT_TRUE(dlg.radiometricModel.RadiometryAvailable());

    // Event programming.
    for (const auto& [feature, text] : e.events)
        EXPECT_EQ(EnumText(dlg, feature), text) << feature;
    if (e.debounced) {
        EXPECT_EQ(w.camera->GetInteger("LineDebounceFactor"), 65535);
    }
    if (e.equation) {
        KxString equation;
        EXPECT_TRUE(dlg.device->GetParameters()->GetStringValue("PlcEquation2", equation).IsOK());
        EXPECT_EQ(equation.GetUnicode(), e.equation);
    }

    // The status timer, the worker and the started pipeline; the camera is not sending yet.
    EXPECT_TRUE(dlg.HasTimer(kStatusTimerId));
    ASSERT_NE(dlg.acquisitionThread, nullptr);
    ASSERT_NE(dlg.pipeline, nullptr);
    EXPECT_TRUE(dlg.pipeline->IsStarted());
    EXPECT_EQ(dlg.pipeline->GetBufferCount(), 8u);
    EXPECT_EQ(dlg.pipeline->GetBufferSize(), std::uint32_t(width * height * 2));
    QTest::qWait(300); // nothing may arrive meanwhile
    EXPECT_EQ(Frames(dlg), 0);

    // Play: frames are counted and rendered.
    w.Play();
    EXPECT_EQ(dlg.acquisitionRunning, 1);
    EXPECT_EQ(w.camera->GetInteger("TLParamsLocked"), 1);
    EXPECT_TRUE(dlg.IsItemEnabled(IdSaveBmp));
    EXPECT_TRUE(dlg.IsItemEnabled(IdPalette));
    ASSERT_TRUE(WaitForEvents([&] { return !dlg.displayWnd.GetLastImage().isNull(); }));
    const QImage shown = dlg.displayWnd.GetLastImage();
    EXPECT_EQ(shown.width(), width);
    EXPECT_EQ(shown.height(), e.rows ? e.rows : height);
    std::set<QRgb> colours;
    for (int y = 0; y < shown.height(); y += 7)
        for (int x = 0; x < shown.width(); x += 7)
            colours.insert(shown.pixel(x, y));
    EXPECT_GT(colours.size(), 8u) << "the thermal scene shows in more than a few grey levels";
    const auto isIronOrange = [](QRgb c) {
        return qRed(c) > 200 && qGreen(c) >= 60 && qGreen(c) <= 230 && qBlue(c) < 60;
    };
    EXPECT_TRUE(std::none_of(colours.begin(), colours.end(), isIronOrange)) << "a new worker starts grey";

    // The operator picks "Iron": the next rendered frames use it (saturated, not grey).
    auto* palette = dlg.GetItemAs<QComboBox>(IdPalette);
    ASSERT_NE(palette, nullptr);
    palette->setCurrentIndex(1);
    emit palette->activated(1);
    EXPECT_TRUE(WaitForEvents([&] {
        const QImage img = dlg.displayWnd.GetLastImage();
        for (int y = 0; y < img.height(); y += 5)
            for (int x = 0; x < img.width(); x += 5)
                if (isIronOrange(img.pixel(x, y)))
                    return true;
        return false;
    }));

    // Stop: the camera stops sending, the worker keeps running. What the pipeline's buffers still
    // held, and a frame on its way, may yet be counted; a camera still sending would add a
    // second's worth (30 to 60 frames).
    dlg.DispatchCommand(IdStop);
    EXPECT_EQ(dlg.acquisitionRunning, 0);
    EXPECT_EQ(w.camera->GetInteger("TLParamsLocked"), 0);
    EXPECT_FALSE(dlg.IsItemEnabled(IdSaveBmp));
    const int stopped = Frames(dlg);
    QTest::qWait(1000); // nothing more may arrive meanwhile
    EXPECT_LE(Frames(dlg) - stopped, int(dlg.pipeline->GetBufferCount()) + 1);
    EXPECT_NE(dlg.acquisitionThread, nullptr);

    // Disconnect.
    dlg.DispatchCommand(IdDisconnect);
    EXPECT_EQ(dlg.device, nullptr);
    EXPECT_EQ(dlg.stream, nullptr);
    EXPECT_EQ(dlg.pipeline, nullptr);
    EXPECT_EQ(dlg.acquisitionThread, nullptr);
    EXPECT_EQ(dlg.acquisitionManager, nullptr);
    EXPECT_FALSE(dlg.HasTimer(kStatusTimerId));
    EXPECT_EQ(dlg.statusTimerId, 0u);
    for (int id : kIdentityBoxes)
        EXPECT_EQ(Text(dlg, id), "") << id;
    EXPECT_TRUE(dlg.IsItemEnabled(IdSelectConnect));
    EXPECT_FALSE(dlg.IsItemEnabled(IdPlay));
    EXPECT_TRUE(QtEnvironment::messages.empty());
}

TEST_P(FamilyE2E, LinkLossWithRecoveryAcquiresAgain)
{
    WindowWithCamera w(GetParam());
    ASSERT_TRUE(w.camera->Start());
    QuorvisDlg& dlg = *w.dlg;
    w.Connect();
    ASSERT_TRUE(w.Connected());
    w.Play();
    const std::string ip = Text(dlg, IdIpAddress);

    w.camera->Stop();
    ASSERT_TRUE(WaitForEvents([&] { return Text(dlg, IdStatusLine) == "Connection to device lost..."; }, 30s));
    // Waiting: the stream is closed and the worker gone; device and identity stay.
    EXPECT_EQ(dlg.acquisitionThread, nullptr);
    ASSERT_NE(dlg.stream, nullptr);
    EXPECT_FALSE(dlg.stream->IsOpen());
    EXPECT_NE(dlg.device, nullptr);
    EXPECT_EQ(Text(dlg, IdIpAddress), ip);
    EXPECT_FALSE(dlg.IsItemEnabled(IdSelectConnect));

    if (GetParam() == 0) {
        // A second loss while waiting finds the stream closed and changes nothing.
        dlg.PostMessage(MSG_LINK_LOST);
        QCoreApplication::sendPostedEvents(&dlg, QEvent::MetaCall); // handled now
        EXPECT_EQ(Text(dlg, IdStatusLine), "Connection to device lost...");
        EXPECT_EQ(dlg.acquisitionThread, nullptr);
        EXPECT_NE(dlg.device, nullptr);
    }

    ASSERT_TRUE(w.camera->Start());
    ASSERT_TRUE(WaitForEvents([&] { return Frames(dlg) >= 5; }, 40s)) << "status: " << Text(dlg, IdStatusLine);
    // The loss message is gone: the line is empty, or the status tick shows the statistics.
    const std::string status = Text(dlg, IdStatusLine);
    EXPECT_TRUE(status.empty() || status.rfind("Stream: ", 0) == 0) << status;
    EXPECT_TRUE(dlg.stream->IsOpen());
    EXPECT_EQ(w.camera->GetInteger("PixelFormat"), kFamilies[GetParam()].pixelFormat);
    EXPECT_EQ(Text(dlg, IdIpAddress), GetParam() == 3 ? "127.0.0.1" : ip);

    dlg.DispatchCommand(IdDisconnect);
    EXPECT_EQ(dlg.device, nullptr);
}

TEST_P(FamilyE2E, LinkLossWithoutRecoveryEndsDisconnected)
{
    WindowWithCamera w(GetParam());
    ASSERT_TRUE(w.camera->Start());
    QuorvisDlg& dlg = *w.dlg;
    w.Connect();
    ASSERT_TRUE(w.Connected());
    ASSERT_TRUE(dlg.device->GetCommunicationParameters()->SetBooleanValue("LinkRecoveryEnabled", false).IsOK());
    w.Play();

    w.camera->Stop();
    ASSERT_TRUE(WaitForEvents([&] { return dlg.device == nullptr; }, 30s));
    EXPECT_EQ(Text(dlg, IdStatusLine), "");
    EXPECT_EQ(dlg.acquisitionThread, nullptr);
    EXPECT_EQ(dlg.stream, nullptr);
    EXPECT_TRUE(dlg.IsItemEnabled(IdSelectConnect));
    for (int id : kIdentityBoxes)
        EXPECT_EQ(Text(dlg, id), "") << id;
}

INSTANTIATE_TEST_SUITE_P(Families, FamilyE2E, testing::Values(0, 1, 2, 3),
    [](const auto& info) { return "Family" + std::to_string(info.param); });

// --- Selection through the device finder -------------------------------------------------------

// Acts on the device finder once it is shown modally (it runs its own event loop), and records
// its title.
class FinderDriver {
public:
    explicit FinderDriver(std::function<void(QDialog*)> action) : action(std::move(action))
    {
        timer.setInterval(50);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* finder = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!finder)
                return;
            timer.stop();
            title = finder->windowTitle().toStdString();
            this->action(finder);
        });
        timer.start();
    }
    std::string title;

private:
    std::function<void(QDialog*)> action;
    QTimer timer;
};

TEST(Selection, CancelChangesNothingAndAChosenCameraConnects)
{
    WindowWithCamera w(0);
    ASSERT_TRUE(w.camera->Start());
    QuorvisDlg& dlg = *w.dlg;

    FinderDriver cancel([](QDialog* finder) { finder->reject(); });
    dlg.DispatchCommand(IdSelectConnect);
    EXPECT_EQ(cancel.title, "GEV Device Selection");
    EXPECT_EQ(dlg.device, nullptr);
    EXPECT_TRUE(dlg.IsItemEnabled(IdSelectConnect));
    EXPECT_TRUE(QtEnvironment::messages.empty());

    int listed = 0;
    FinderDriver choose([&](QDialog* finder) {
        auto* list = finder->findChild<QTreeWidget*>();
        if (!list) {
            finder->reject();
            return;
        }
        // Discovery may still be under way when the finder shows.
        WaitForEvents([&] { return list->topLevelItemCount() > 0; });
        for (int i = 0; i < list->topLevelItemCount() && listed == 0; ++i) {
            QTreeWidgetItem* item = list->topLevelItem(i);
            for (int column = 0; column < item->columnCount() && listed == 0; ++column) {
                if (item->text(column) == "127.0.0.1") {
                    list->setCurrentItem(item);
                    ++listed;
                }
            }
        }
        finder->accept();
    });
    dlg.DispatchCommand(IdSelectConnect);
    ASSERT_EQ(listed, 1);
    ASSERT_TRUE(w.Connected());
    EXPECT_EQ(dlg.cameraFamily, 0);
    EXPECT_EQ(Text(dlg, IdModel), w.camera->ModelName());
    EXPECT_FALSE(dlg.IsItemEnabled(IdSelectConnect));
    EXPECT_TRUE(QtEnvironment::messages.empty());
}

// --- Acquisition control ----------------------------------------------------------------------

// Records every value written to a node, with the window's size-update flag at that moment.
class WriteRecorder : public KxGenEventSink {
public:
    explicit WriteRecorder(const QuorvisDlg& dlg) : dlg(dlg) { }
    void OnParameterChanged(KxGenParameter* parameter) override
    {
        std::string value;
        if (parameter->GetValueText(value).IsFailure())
            value = "(unreadable)";
        std::lock_guard lock(mutex);
        writes.push_back(value + (dlg.sizeUpdatesSuppressed ? " suppressed" : ""));
    }
    std::vector<std::string> Writes()
    {
        std::lock_guard lock(mutex);
        return writes;
    }
    const QuorvisDlg& dlg;

private:
    std::mutex mutex; // guards writes: notifications may come from the camera layer's thread
    std::vector<std::string> writes;
};

TEST(AcquisitionControl, PlayLocksOrPulsesTheTransportParametersByMode)
{
    WindowWithCamera w(0);
    ASSERT_TRUE(w.camera->Start());
    QuorvisDlg& dlg = *w.dlg;
    w.Connect();
    ASSERT_TRUE(w.Connected());
    KxGenParameterArray* parameters = dlg.device->GetParameters();
    KxGenParameter* locked = parameters->Get(KxString("TLParamsLocked"));
    ASSERT_NE(locked, nullptr);

    struct Case {
        const char* mode;
        std::vector<std::string> writes;
        int running;
    };
    for (const Case& c : {Case{"SingleFrame", {"1 suppressed", "0 suppressed"}, 0},
             Case{"MultiFrame", {"1 suppressed", "0 suppressed"}, 0}, Case{"Continuous", {"1"}, 1}}) {
        ASSERT_TRUE(parameters->SetEnumValue("AcquisitionMode", c.mode).IsOK()) << c.mode;
        WriteRecorder recorder(dlg);
        ASSERT_TRUE(locked->RegisterEventSink(&recorder).IsOK());
        dlg.DispatchCommand(IdPlay);
        ASSERT_TRUE(locked->UnregisterEventSink(&recorder).IsOK());
        EXPECT_EQ(recorder.Writes(), c.writes) << c.mode;
        EXPECT_EQ(dlg.acquisitionRunning, c.running) << c.mode;
        EXPECT_FALSE(dlg.sizeUpdatesSuppressed);
        dlg.DispatchCommand(IdStop);
        EXPECT_EQ(dlg.acquisitionRunning, 0);
        EXPECT_EQ(w.camera->GetInteger("TLParamsLocked"), 0);
    }
}

TEST(AcquisitionControl, PipelineBuffersFollowTheCamerasImageSize)
{
    WindowWithCamera w(0);
    ASSERT_TRUE(w.camera->Start());
    QuorvisDlg& dlg = *w.dlg;
    w.Connect();
    ASSERT_TRUE(w.Connected());
    w.Play();
    ASSERT_EQ(dlg.pipeline->GetBufferSize(), 320u * 246u * 2u);

    // The camera changes its height on its own: the running pipeline is resized and keeps running.
    ASSERT_TRUE(w.camera->SetInteger("Height", 240));
    ASSERT_TRUE(WaitForEvents([&] { return dlg.pipeline->GetBufferSize() == 320u * 240u * 2u; }));
    EXPECT_EQ(dlg.imageHeight, 240);
    EXPECT_TRUE(dlg.pipeline->IsStarted());

    // Back to the larger size: once the buffers are resized, whole frames flow again at once (within
    // 2 s; the camera sends 30 a second).
    ASSERT_TRUE(w.camera->SetInteger("Height", 246));
    ASSERT_TRUE(WaitForEvents([&] { return dlg.pipeline->GetBufferSize() == 320u * 246u * 2u; }));
    const int resizedAt = dlg.acquisitionThread->framesReceived;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const auto flowing = 10s; // the camera in this process slows down with the sanitizers
#else
    const auto flowing = 2s;
#endif
    EXPECT_TRUE(WaitForEvents([&] { return dlg.acquisitionThread->framesReceived >= resizedAt + 10; }, flowing))
        << dlg.acquisitionThread->framesReceived - resizedAt << " frames";

    // While size updates are suppressed a change is ignored. The recorder, registered after the
    // window, sees the notification once the window has handled it.
    WriteRecorder recorder(dlg);
    KxGenParameter* height = dlg.device->GetParameters()->Get(KxString("Height"));
    ASSERT_NE(height, nullptr);
    ASSERT_TRUE(height->RegisterEventSink(&recorder).IsOK());
    dlg.sizeUpdatesSuppressed = true;
    ASSERT_TRUE(w.camera->SetInteger("Height", 200));
    const bool delivered = WaitForEvents([&] { return !recorder.Writes().empty(); });
    ASSERT_TRUE(height->UnregisterEventSink(&recorder).IsOK());
    ASSERT_TRUE(delivered);
    EXPECT_EQ(recorder.Writes().front(), "200 suppressed");
    EXPECT_EQ(dlg.imageHeight, 246);
    EXPECT_EQ(dlg.pipeline->GetBufferSize(), 320u * 246u * 2u);
    dlg.sizeUpdatesSuppressed = false;
}

// A hostile camera while streaming: it reports a geometry or format that does not match what it
// sends, or that no camera can send. The window refuses what cannot be and says so, adapts to the
// rest, never reads outside a buffer (the sanitized run checks), and once the camera reports what
// it sends again, whole frames flow within 2 s.
TEST(HostileCamera, ReportsThatDoNotMatchTheFramesAreRefusedOrSurvived)
{
    struct Case {
        const char* name;
        const char* feature;
        std::int64_t value;     // reported by the camera, which goes on sending its own frames
        bool ignoreSizeUpdates; // the window does not follow the camera's sizes meanwhile
        bool framesCounted;     // frames still reach the worker meanwhile
        std::vector<std::string> told;
    };
    const std::vector<Case> cases{
        // 320 × 1000 is taken; the frames of 246 rows are shorter than the image.
        {"frames shorter than the image", "Height", 1000, false, true, {}},
        // A pixel of 6 bytes: the buffers grow, the frames are a third of them.
        {"a pixel format no camera has", "PixelFormat", 0x12345678, false, true, {}},
        {"an image no camera can send", "Width", 65536, false, true,
            {"The camera reports an image of 65536 x 246 pixels at 16 bits per pixel, which no camera can send (at "
             "most 16384 x 16384 pixels at 16 bits per pixel). The image size stays at 320 x 246."}},
        // The camera shrinks to 240 rows and grows back to 246 while the window keeps its buffers
        // of 240: every frame is longer than its buffer and is dropped by the stream.
        {"frames longer than the buffers", "Height", 246, true, false, {}},
    };
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const auto flowing = 10s; // the camera in this process slows down with the sanitizers
#else
    const auto flowing = 2s;
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowWithCamera w(0);
        ASSERT_TRUE(w.camera->Start());
        QuorvisDlg& dlg = *w.dlg;
        w.Connect();
        ASSERT_TRUE(w.Connected());
        w.Play();
        if (c.ignoreSizeUpdates) {
            ASSERT_TRUE(w.camera->SetInteger("Height", 240));
            ASSERT_TRUE(WaitForEvents([&] { return dlg.pipeline->GetBufferSize() == 320u * 240u * 2u; }));
        }
        const std::optional<std::int64_t> sent = w.camera->GetInteger(c.feature);
        ASSERT_TRUE(sent.has_value());

        dlg.sizeUpdatesSuppressed = c.ignoreSizeUpdates;
        ASSERT_TRUE(w.camera->SetInteger(c.feature, c.value));
        if (!c.told.empty()) {
            EXPECT_TRUE(WaitForEvents([&] { return !QtEnvironment::messages.empty(); }));
        }
        const int before = Frames(dlg);
        QTest::qWait(700); // the camera sends about 20 frames meanwhile
        EXPECT_EQ(QtEnvironment::messages, c.told);
        if (c.framesCounted) {
            EXPECT_GT(Frames(dlg), before + 5);
        }
        EXPECT_EQ(dlg.imageWidth.load(), 320);
        EXPECT_TRUE(dlg.pipeline->IsStarted());

        // The camera reports what it sends again.
        dlg.sizeUpdatesSuppressed = false;
        const std::int64_t restored = c.ignoreSizeUpdates ? 245 : *sent;
        ASSERT_TRUE(w.camera->SetInteger(c.feature, restored));
        const std::uint32_t bytes = 320u * (c.ignoreSizeUpdates ? 245u : 246u) * 2u;
        ASSERT_TRUE(WaitForEvents([&] { return dlg.pipeline->GetBufferSize() == bytes; }));
        const int restoredAt = Frames(dlg);
        EXPECT_TRUE(WaitForEvents([&] { return Frames(dlg) >= restoredAt + 10; }, flowing))
            << Frames(dlg) - restoredAt << " frames";
        // And they are whole: rendered and shown again.
        dlg.displayWnd.ShowImage(QImage());
        EXPECT_TRUE(WaitForEvents([&] { return dlg.displayWnd.GetLastImage().width() == 320; }, flowing));
    }
}

// --- The worker and the window's published state --------------------------------------------

// A camera already in 0.1 K output: every worker, the first and the one after a link recovery,
// gets the bounds of that format (without them every pixel at or below 27 °C would be left out
// of the range), and the per-frame steps see the window's state in its published copy.
TEST(WorkerState, NewWorkersFollowTheCamerasFormatAndThePublishedState)
{
    WindowWithCamera w(0);
    ASSERT_TRUE(w.camera->Start());
    ASSERT_TRUE(w.camera->SetInteger("IRFormat", 1));
    QuorvisDlg& dlg = *w.dlg;
    w.Connect();
    ASSERT_TRUE(w.Connected());
    EXPECT_EQ(dlg.irFormat, IrFormatLinear01K);
    ASSERT_NE(dlg.acquisitionThread, nullptr);
    EXPECT_EQ(dlg.acquisitionThread->GetRangeBounds(), (pipeline::RangeBounds{2000, 62000}));
    auto settings = dlg.FrameStepSettingsNow();
    EXPECT_EQ(settings->irFormat, IrFormatLinear01K);
    EXPECT_EQ(settings->cameraFamily, 0);
    EXPECT_EQ(settings->device, dlg.device);
    EXPECT_FALSE(settings->acquisitionRunning);

    w.Play();
    EXPECT_TRUE(dlg.FrameStepSettingsNow()->acquisitionRunning);

    const std::uint32_t firstStarted = dlg.acquisitionThread->startTick.load();
    w.camera->Stop();
    ASSERT_TRUE(WaitForEvents([&] { return Text(dlg, IdStatusLine) == "Connection to device lost..."; }, 30s));
    ASSERT_TRUE(w.camera->Start());
    ASSERT_TRUE(WaitForEvents([&] { return Frames(dlg) >= 5; }, 40s)) << "status: " << Text(dlg, IdStatusLine);
    // A new worker, though it may sit where the old one was: it started after the loss.
    ASSERT_NE(dlg.acquisitionThread->startTick.load(), firstStarted);
    EXPECT_EQ(dlg.acquisitionThread->GetRangeBounds(), (pipeline::RangeBounds{2000, 62000}));
    EXPECT_TRUE(dlg.FrameStepSettingsNow()->acquisitionRunning);

    dlg.DispatchCommand(IdStop);
    EXPECT_FALSE(dlg.FrameStepSettingsNow()->acquisitionRunning);
    dlg.DispatchCommand(IdDisconnect);
    EXPECT_EQ(dlg.FrameStepSettingsNow()->device, nullptr);
    EXPECT_TRUE(QtEnvironment::messages.empty());
}

// --- Faults -----------------------------------------------------------------------------------

TEST(ConnectionFaults, RefusedConnectionLeavesTheWindowDisconnected)
{
    WindowWithCamera w(0); // the camera is not started: nothing answers on 127.0.0.1
    QuorvisDlg& dlg = *w.dlg;
    w.Connect();
    EXPECT_EQ(dlg.device, nullptr);
    EXPECT_EQ(dlg.stream, nullptr);
    EXPECT_EQ(dlg.acquisitionThread, nullptr);
    EXPECT_FALSE(dlg.HasTimer(kStatusTimerId));
    EXPECT_TRUE(dlg.IsItemEnabled(IdSelectConnect));
    EXPECT_FALSE(dlg.IsItemEnabled(IdDisconnect));
    for (int id : kIdentityBoxes)
        EXPECT_EQ(Text(dlg, id), "") << id;
    EXPECT_TRUE(QtEnvironment::messages.empty());
}

TEST(ConnectionFaults, StreamThatCannotBeOpenedReleasesTheCamera)
{
    WindowWithCamera w(0);
    ASSERT_TRUE(w.camera->Start());
    QuorvisDlg& dlg = *w.dlg;
    // A camera described as USB3 Vision without a device GUID: the control channel opens by the
    // connection id, but there is no stream under the empty GUID.
    KxDeviceInfoU3V info("127.0.0.1", "");
    dlg.ConnectDevice(&info);
    EXPECT_EQ(dlg.device, nullptr);
    EXPECT_EQ(dlg.stream, nullptr);
    EXPECT_EQ(dlg.pipeline, nullptr);
    EXPECT_TRUE(dlg.IsItemEnabled(IdSelectConnect));
    EXPECT_TRUE(QtEnvironment::messages.empty());

    // The camera was released: a normal connection takes its control channel.
    w.Connect();
    EXPECT_TRUE(w.Connected());
}

// The main window with a worker start that the test can make fail.
class WorkerStartDlg : public QuorvisDlg {
public:
    bool workerStartFails = false;

protected:
    bool StartWorker(Thread& worker) override { return !workerStartFails && QuorvisDlg::StartWorker(worker); }
};

// A worker that does not start leaves no window that plays nothing: the operator is told and the
// connection is closed, at connect and when the stream reopens after a lost link.
TEST(ConnectionFaults, WorkerThatDoesNotStartClosesTheConnection)
{
    WindowWithCamera w(0);
    auto* dlg = new WorkerStartDlg;
    w.dlg.reset(dlg);
    dlg->Create();
    dlg->show();
    ASSERT_TRUE(w.camera->Start());
    const std::vector<std::string> told{"The acquisition thread could not be started. The connection is closed."};

    dlg->workerStartFails = true;
    w.Connect();
    EXPECT_EQ(dlg->device, nullptr);
    EXPECT_EQ(dlg->acquisitionThread, nullptr);
    EXPECT_EQ(dlg->pipeline, nullptr);
    EXPECT_TRUE(dlg->IsItemEnabled(IdSelectConnect));
    EXPECT_EQ(QtEnvironment::messages, told);

    // The camera was released: a connection whose worker starts plays.
    QtEnvironment::messages.clear();
    dlg->workerStartFails = false;
    w.Connect();
    ASSERT_TRUE(w.Connected());
    w.Play();

    dlg->workerStartFails = true;
    w.camera->Stop();
    ASSERT_TRUE(WaitForEvents([&] { return Text(*dlg, IdStatusLine) == "Connection to device lost..."; }, 30s));
    ASSERT_TRUE(w.camera->Start());
    ASSERT_TRUE(WaitForEvents([&] { return dlg->device == nullptr; }, 40s)) << "status: " << Text(*dlg, IdStatusLine);
    EXPECT_EQ(dlg->stream, nullptr);
    EXPECT_EQ(dlg->acquisitionThread, nullptr);
    EXPECT_TRUE(dlg->IsItemEnabled(IdSelectConnect));
    EXPECT_EQ(QtEnvironment::messages, told);
}

TEST(ConnectionFaults, UnknownManufacturerAndMissingFeatures)
{
    // First a family-1 camera, so that the window has a family and a geometry to keep.
    WindowWithCamera w(1);
    ASSERT_TRUE(w.camera->Start());
    QuorvisDlg& dlg = *w.dlg;
    w.Connect();
    ASSERT_TRUE(w.Connected());
    dlg.DispatchCommand(IdDisconnect);
    w.camera->Stop();

    // The camera library's own fake camera: another manufacturer, none of our thermal features.
    arv_set_fake_camera_genicam_filename(nullptr);
    ArvGvFakeCamera* fake = arv_gv_fake_camera_new_full("127.0.0.1", "E2E0001", nullptr);
    ASSERT_NE(fake, nullptr);
    ASSERT_TRUE(arv_gv_fake_camera_is_running(fake));
    w.Connect();
    ASSERT_TRUE(w.Connected());
    EXPECT_EQ(dlg.cameraFamily, 1);
    EXPECT_EQ(dlg.imageWidth, 640);
    EXPECT_EQ(dlg.imageHeight, 483);
    std::int64_t fakeWidth = 0;
    ASSERT_TRUE(dlg.device->GetParameters()->GetIntegerValue("Width", fakeWidth).IsOK());
    EXPECT_NE(fakeWidth, 640) << "nothing is written to an unknown camera";
    EXPECT_EQ(Text(dlg, IdDeviceName), "N/A");
    EXPECT_EQ(Text(dlg, IdManufacturer), "Aravis");
    EXPECT_EQ(dlg.ComboGetCurSel(IdFrameRate), -1);
    EXPECT_NE(dlg.acquisitionThread, nullptr);

    // Play and Stop on a camera whose frames do not fit the expected geometry: nothing breaks.
    dlg.DispatchCommand(IdPlay);
    EXPECT_TRUE(WaitForEvents([&] { return Frames(dlg) >= 3; }));
    dlg.DispatchCommand(IdStop);
    dlg.DispatchCommand(IdDisconnect);
    EXPECT_EQ(dlg.device, nullptr);
    g_object_unref(fake);
}

TEST(ConnectionFaults, ClosingWhileAcquiringReleasesTheCamera)
{
    WindowWithCamera w(0);
    ASSERT_TRUE(w.camera->Start());
    w.Connect();
    ASSERT_TRUE(w.Connected());
    w.Play();

    w.dlg->close();
    EXPECT_FALSE(w.dlg->isVisible());
    EXPECT_EQ(w.dlg->device, nullptr);
    EXPECT_EQ(w.dlg->acquisitionThread, nullptr);
    EXPECT_EQ(w.dlg->stream, nullptr);

    // A new window takes the camera over and receives frames: nothing of the first one holds it.
    w.dlg = std::make_unique<QuorvisDlg>();
    w.dlg->Create();
    w.Connect();
    ASSERT_TRUE(w.Connected());
    w.Play();
}

} // namespace
