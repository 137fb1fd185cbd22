// What the operator reads, against the simulated camera over GigE Vision on 127.0.0.1: the spot,
// centre and area readouts and the display scale for every pixel format and unit a family offers,
// typed scale limits, the stream statistics, and the trigger counts of the frames' status blocks.
// The camera looks at a still, noise-free scene the test sets, so every pixel has a known value.
// The camera library's header comes before Qt's, whose keyword macros clash with it.
#include <arv.h>

#include "app/QuorvisDlg.h"
#include "camsim/SimulatedCamera.h"
#include "kx/KxDeviceInfoGEV.h"
#include "kx/KxStream.h"
#include "measurement/CAreaSetupDlg.h"
#include "pipeline/Thread.h"
#include "support/QtWait.h"
#include "win/MessageBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

using namespace res;

namespace {

using namespace std::chrono_literals;
using support::WaitForEvents;

// A message box is a failure here (the program's QApplication comes from the test support).
class MessageBoxEnvironment : public testing::Environment {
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

testing::Environment* const messageBoxEnvironment = testing::AddGlobalTestEnvironment(new MessageBoxEnvironment);

void Pump(int ms)
{
    WaitForEvents([] { return false; }, std::chrono::milliseconds(ms));
}

// The stream's own counts, for the messages of failures.
std::string StreamCounts(QuorvisDlg& dlg)
{
    std::string text;
    for (const char* name : {"FramesCompleted", "FramesFailed", "FramesUnderrun", "PacketsMissing"}) {
        std::int64_t v = -1;
        if (dlg.stream)
            dlg.stream->GetParameters()->GetIntegerValue(name, v).Ignore();
        text += std::string(name) + "=" + std::to_string(v) + " ";
    }
    return text;
}

constexpr double kBackground = 295.0;
constexpr double kHot = 340.0;
constexpr double kCold = 270.0;

// The main window, with the area set-up dialog driven by the test.
class Window : public QuorvisDlg {
public:
    std::function<void(CAreaSetupDlg&)> onAreaSetup;
    std::string Text(int id) const { return GetItemText(id).toStdString(); }

protected:
    int RunAreaSetup(CAreaSetupDlg& dialog) override
    {
        dialog.Create();
        if (onAreaSetup)
            onAreaSetup(dialog);
        return dialog.isVisible() ? win::IdCancel : dialog.result();
    }
};

// A window connected to a simulated camera that looks at: a 295 K background, a 340 K square over
// the centre, a 270 K square near the top-left corner (`hot` and `cold` are their centres).
class Rig {
public:
    explicit Rig(int family, double fps = 0, double triggerHz = 1.0, camsim::FamilyTwoVariant variant = {})
    {
        camsim::Options options;
        options.family = family;
        options.fps = fps;
        options.triggerHz = triggerHz;
        options.familyTwo = variant;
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

    // Serves the camera, connects and plays; the scene follows the image size.
    void Start()
    {
        QElapsedTimer timer;
        timer.start();
        while (!camera->Start()) {
            ASSERT_LT(timer.elapsed(), 60000) << "GVCP port 3956 stays busy";
            QThread::msleep(200);
        }
        KxDeviceInfoGEV info("127.0.0.1");
        window->ConnectDevice(&info);
        ASSERT_TRUE(window->device && window->acquisitionThread);
        worker = window->acquisitionThread;
        width = worker->width;
        rows = worker->height;
        hot = {rows / 2, width / 2};
        cold = {30, 30};
        camera->SetScene(camsim::Scene::Still(kBackground)
                             .AddRectangle(kHot, hot.column - 20, hot.row - 20, 40, 40)
                             .AddRectangle(kCold, cold.column - 20, cold.row - 20, 40, 40));
        window->DispatchCommand(IdPlay);
        ASSERT_TRUE(WaitForEvents([&] { return worker->framesReceived >= 3; }, 15000ms));
    }

    struct Pixel {
        int row = 0, column = 0;
    };
    std::uint32_t Raw(Pixel p) const { return *camera->ExpectedRawValue(p.row, p.column); }
    Pixel Centre() const { return {rows / 2, width / 2 + 1}; }
    Pixel Background() const { return {rows / 2, width / 2 + 25}; }

    // The area: columns width/2 + 10 to + 29 (ten on the hot square, ten beyond), 10 rows.
    void SetUpArea()
    {
        window->onAreaSetup = [&](CAreaSetupDlg& d) {
            d.SetItemText(CAreaSetupDlg::IdX, QString::number(width / 2 + 10));
            d.SetItemText(CAreaSetupDlg::IdY, QString::number(rows / 2 - 5));
            d.SetItemText(CAreaSetupDlg::IdWidth, "20");
            d.SetItemText(CAreaSetupDlg::IdHeight, "10");
            d.DispatchCommand(CAreaSetupDlg::IdOkButton);
        };
        window->DispatchCommand(IdAreaSetup);
    }

    // Puts the pointer over the image where it shows frame pixel `p`, and returns the pixel the
    // window maps that point to (a display smaller than the image cannot point at every pixel).
    Pixel PointAt(Pixel p)
    {
        QWidget* image = window->displayWnd.GetHandle();
        const QSize size = image->size();
        const QPoint point(
            (2 * p.column + 1) * size.width() / (2 * width), (2 * p.row + 1) * size.height() / (2 * rows));
        QTest::mouseMove(image, point);
        const pipeline::FramePixel mapped =
            pipeline::MapPointerToFrame(point.x(), point.y(), size.width(), size.height(), width, rows, false);
        return {mapped.row, mapped.column};
    }

    // Waits until the worker shows what the camera sends now: flying spot, centre and area.
    bool Settled(Pixel spot)
    {
        return WaitForEvents(
            [&] {
                const std::uint32_t h = Raw(Centre()), b = Raw(Background());
                return worker->spotValue == Raw(spot) && worker->centreValue == h &&
                    worker->areaMax == std::max(h, b) && worker->areaMin == std::min(h, b) &&
                    worker->areaAverage == (h + b) / 2;
            },
            10000ms);
    }

    void Choose(int comboId, int index, void (QuorvisDlg::*handler)())
    {
        window->ComboSetCurSel(comboId, index);
        (window.get()->*handler)();
    }

    std::unique_ptr<camsim::SimulatedCamera> camera;
    std::unique_ptr<Window> window;
    Thread* worker = nullptr;
    int width = 0, rows = 0;
    Pixel hot, cold;
};

// The value of a readout text in a temperature unit, checking its shape: one decimal, and the
// unit after a blank where the shape has one.
double TemperatureIn(const std::string& text, PresentationUnit unit, bool suffix, int id)
{
    static const char* const kSuffix[] = {"", " \u00B0C", " \u00B0F", " K"};
    const std::string tail = suffix ? kSuffix[unit] : "";
    if (text.size() < tail.size() || text.substr(text.size() - tail.size()) != tail) {
        ADD_FAILURE() << id << ": \"" << text << "\" does not end in \"" << tail << "\"";
        return NAN;
    }
    const std::string number = text.substr(0, text.size() - tail.size());
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    const auto dot = number.find('.');
    EXPECT_TRUE(!number.empty() && *end == '\0' && dot != std::string::npos && dot + 2 == number.size())
        << id << ": one decimal in \"" << text << "\"";
    return value;
}

// A readout within 0.5 K of the scene.
void ExpectTemperature(const std::string& text, double kelvin, PresentationUnit unit, bool suffix, int id)
{
    const double expected = FromKelvin(kelvin, TemperatureUnitForPresentation(unit));
    EXPECT_NEAR(TemperatureIn(text, unit, suffix, id), expected, unit == PresentationFahrenheit ? 0.9 : 0.5)
        << id << ": " << text;
}

struct Format {
    const char* label;
    int position;          // in the pixel-format list
    int gainPosition = -1; // family 2: the temperature range chosen first
    bool linear = false;   // temperature-linear pixels
};

// Every pixel format a family offers, read in every unit: Signal shows the camera's raw values,
// the temperature units the scene within 0.5 K in the shapes of the readouts.
class FamilyReadouts : public testing::TestWithParam<int> { };

TEST_P(FamilyReadouts, EveryFormatInEveryUnit)
{
    const int family = GetParam();
    Rig rig(family);
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    Window& dlg = *rig.window;
    rig.SetUpArea();
    const Rig::Pixel cold = rig.PointAt(rig.cold);

    std::vector<Format> formats;
    if (family == 2)
        formats = {{"signal", 0}, {"linear high gain", 1, 0, true}, {"linear low gain", 1, 1, true}};
    else if (family == 3)
        formats = {{"signal", 0}};
    else
        formats = {{"signal", 0}, {"linear 0.1K", 1, -1, true}, {"linear 0.01K", 2, -1, true}};

    for (const Format& format : formats) {
        SCOPED_TRACE(format.label);
        if (format.gainPosition >= 0)
            dlg.ComboSetCurSel(IdTemperatureRange, format.gainPosition);
        const std::uint32_t before = rig.Raw(rig.Centre());
        rig.Choose(IdPixelFormat, format.position, &QuorvisDlg::OnPixelFormatChanged);
        // The camera takes the new format up within a few milliseconds; then the worker follows.
        if (format.position != 0) {
            ASSERT_TRUE(WaitForEvents([&] { return rig.Raw(rig.Centre()) != before; }, 5000ms));
        }
        ASSERT_TRUE(rig.Settled(cold)) << "spot " << rig.worker->spotValue << " centre " << rig.worker->centreValue
                                       << " camera " << rig.Raw(rig.Centre());

        for (PresentationUnit unit :
            {PresentationSignal, PresentationCelsius, PresentationFahrenheit, PresentationKelvin}) {
            SCOPED_TRACE(unit);
            rig.Choose(IdPresentation, unit, &QuorvisDlg::OnPresentationChanged);
            dlg.OnStatusTick();
            const std::uint32_t h = rig.Raw(rig.Centre()), b = rig.Raw(rig.Background()), c = rig.Raw(cold);
            if (unit == PresentationSignal) {
                EXPECT_EQ(dlg.Text(IdFlyingSpot), std::to_string(c));
                EXPECT_EQ(dlg.Text(IdCenterSpot), std::to_string(h));
                EXPECT_EQ(dlg.Text(IdAreaMax), std::to_string(std::max(h, b)));
                EXPECT_EQ(dlg.Text(IdAreaMin), std::to_string(std::min(h, b)));
                EXPECT_EQ(dlg.Text(IdAreaAverage), std::to_string((h + b) / 2));
                EXPECT_EQ(dlg.Text(IdScaleLow), std::to_string(c)); // the automatic range
                EXPECT_EQ(dlg.Text(IdScaleHigh), std::to_string(h));
                continue;
            }
            // Families 0, 1 and 3 show signal pixels without a unit.
            const bool suffix = format.linear || family == 2;
            ExpectTemperature(dlg.Text(IdFlyingSpot), kCold, unit, suffix, IdFlyingSpot);
            ExpectTemperature(dlg.Text(IdCenterSpot), kHot, unit, suffix, IdCenterSpot);
            ExpectTemperature(dlg.Text(IdAreaMax), kHot, unit, suffix, IdAreaMax);
            ExpectTemperature(dlg.Text(IdAreaMin), kBackground, unit, suffix, IdAreaMin);
            // The mean of the values: of the temperatures where pixels are temperature-linear,
            // otherwise of signals, which stand for a temperature between the two.
            if (format.linear) {
                ExpectTemperature(dlg.Text(IdAreaAverage), (kHot + kBackground) / 2, unit, suffix, IdAreaAverage);
            } else {
                const double average = TemperatureIn(dlg.Text(IdAreaAverage), unit, suffix, IdAreaAverage);
                const TemperatureUnit u = TemperatureUnitForPresentation(unit);
                EXPECT_GT(average, FromKelvin(kBackground + 1, u)) << dlg.Text(IdAreaAverage);
                EXPECT_LT(average, FromKelvin(kHot - 1, u)) << dlg.Text(IdAreaAverage);
            }
            ExpectTemperature(dlg.Text(IdScaleLow), kCold, unit, false, IdScaleLow);
            ExpectTemperature(dlg.Text(IdScaleHigh), kHot, unit, false, IdScaleHigh);
        }
    }

    // The flying spot follows the pointer to the hot square, and empties off the image.
    ASSERT_TRUE(rig.Settled(rig.PointAt(rig.hot)));
    dlg.OnStatusTick();
    ExpectTemperature(dlg.Text(IdFlyingSpot), kHot, PresentationKelvin, family != 3, IdFlyingSpot);
    QTest::mouseMove(dlg.GetItem(IdFrameCount), QPoint(2, 2));
    ASSERT_TRUE(WaitForEvents([&] { return dlg.flyingSpotActive == 0; }, 5000ms));
    dlg.OnStatusTick();
    EXPECT_EQ(dlg.Text(IdFlyingSpot), "");
}

INSTANTIATE_TEST_SUITE_P(Families, FamilyReadouts, testing::Values(0, 1, 2, 3),
    [](const testing::TestParamInfo<int>& info) { return "family" + std::to_string(info.param); });

// A family-2 camera without "O" has no radiometry: no temperature unit to choose, also not when
// it sends temperature-linear pixels, and the readouts stay the camera's numbers.
TEST(FamilyTwoWithoutRadiometry, StaysInSignal)
{
    Rig rig(2, 0, 1.0, camsim::FamilyTwoVariant{true, false});
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    Window& dlg = *rig.window;
    EXPECT_FALSE(dlg.radiometricModel.RadiometryAvailable());
    EXPECT_EQ(dlg.ComboGetCount(IdPresentation), 1);
    rig.SetUpArea();
    const Rig::Pixel cold = rig.PointAt(rig.cold);
    rig.Choose(IdPixelFormat, 1, &QuorvisDlg::OnPixelFormatChanged);
    EXPECT_EQ(dlg.ComboGetCurSel(IdPresentation), 0);
    EXPECT_EQ(dlg.presentationUnit, PresentationSignal);
    ASSERT_TRUE(rig.Settled(cold));
    dlg.OnStatusTick();
    EXPECT_EQ(dlg.Text(IdCenterSpot), std::to_string(rig.Raw(rig.Centre())));
    EXPECT_EQ(*rig.camera->GetInteger("TemperatureLinearMode"), 1);
}

// Typed limits in each unit store the worked raw values.
TEST(TypedScale, EachUnitStoresTheWorkedRawLimit)
{
    struct Case {
        int family;
        int format;
        int gainPosition;
        PresentationUnit unit;
        const char* typed;
        int raw; // -1: the camera's value for 340 K, within 2 counts
    };
    for (int family : {0, 2}) {
        Rig rig(family);
        ASSERT_NO_FATAL_FAILURE(rig.Start());
        Window& dlg = *rig.window;
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        QTest::mouseClick(dlg.GetItemAs<QCheckBox>(IdAutoAdjust), Qt::LeftButton);
        ASSERT_EQ(dlg.autoAdjust, 0);
        const std::vector<Case> cases = family == 0
            ? std::vector<Case>{{0, 1, -1, PresentationCelsius, "25", 2981},
                  {0, 1, -1, PresentationFahrenheit, "77", 2981}, {0, 1, -1, PresentationKelvin, "298.15", 2981},
                  {0, 2, -1, PresentationCelsius, "25", 29814}, // 298.15 × 100 is just below 29815
                  {0, 0, -1, PresentationCelsius, "66.85", -1}, {0, 0, -1, PresentationSignal, "70000", 65535}}
            : std::vector<Case>{
                  {2, 1, 1, PresentationCelsius, "25", 745}, {2, 1, 0, PresentationFahrenheit, "77", 7453}};
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.typed) + " in unit " + std::to_string(c.unit));
            if (c.gainPosition >= 0)
                dlg.ComboSetCurSel(IdTemperatureRange, c.gainPosition);
            rig.Choose(IdPixelFormat, c.format, &QuorvisDlg::OnPixelFormatChanged);
            rig.Choose(IdPresentation, c.unit, &QuorvisDlg::OnPresentationChanged);
            // The worker takes the range once from the next frame after a format change; typed
            // limits come after that.
            ASSERT_TRUE(WaitForEvents([&] { return !rig.worker->rangeRecomputeOnce; }, 5000ms));
            auto* edit = dlg.GetItemAs<QLineEdit>(IdScaleLow);
            edit->setFocus();
            ASSERT_TRUE(WaitForEvents([&] { return edit->hasFocus(); }, 5000ms));
            edit->clear();
            QTest::keyClicks(edit, c.typed);
            QTest::keyClick(edit, Qt::Key_Return);
            const int stored = rig.worker->GetRange().min;
            if (c.raw >= 0) {
                EXPECT_EQ(stored, c.raw);
            } else {
                // Signal pixels: the camera's value for the hot square, once the camera has taken up
                // the new format (at its own register poll, late on a busy machine).
                EXPECT_TRUE(WaitForEvents([&] { return std::abs(stored - int(rig.Raw(rig.Centre()))) <= 2; }, 5000ms))
                    << stored << " stored; the camera sends " << rig.Raw(rig.Centre());
            }
        }
    }
}

// The statistics line: the rate the simulated camera sends at, within 5 %, once the count restarted
// (at a family-2 rate change; after Stop and Play for the others), "N/A FPS" after Stop.
TEST(StreamStatistics, ShowsTheCamerasRate)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The camera renders in this process: instrumented, it cannot keep its nominal rates.
    GTEST_SKIP() << "frame rates of an instrumented build say nothing about the stream";
#endif
    struct Case {
        int family;
        int entry; // in the frame-rate list
        double hz;
    };
    for (const Case& c : {Case{2, 0, 60.0}, Case{0, 2, 15.0}, Case{1, 1, 25.0}, Case{3, 0, 30.0}}) {
        SCOPED_TRACE(c.family);
        Rig rig(c.family);
        ASSERT_NO_FATAL_FAILURE(rig.Start());
        Window& dlg = *rig.window;
        rig.Choose(IdFrameRate, c.entry, &QuorvisDlg::OnFrameRateChanged);
        if (c.family == 2) {
            EXPECT_LT(rig.worker->framesReceived, 5); // restarted
        } else {
            dlg.DispatchCommand(IdStop);
            dlg.OnStatusTick();
            EXPECT_NE(dlg.Text(IdStatusLine).find(" images N/A FPS"), std::string::npos) << dlg.Text(IdStatusLine);
            dlg.DispatchCommand(IdPlay);
        }
        // The line counts from the restart; so does the simulator's own rate here.
        const auto restarted = std::chrono::steady_clock::now();
        const auto sentBefore = rig.camera->FramesSent().frames;
        Pump(8000);
        dlg.OnStatusTick();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - restarted).count();
        const double sentRate = double(rig.camera->FramesSent().frames - sentBefore) / seconds;
        const std::string line = dlg.Text(IdStatusLine);
        int frames = 0;
        double rate = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "Stream: %d images %lf FPS", &frames, &rate), 2) << line;
        EXPECT_NEAR(rate, sentRate, sentRate * 0.05) << line << "; the camera sent " << sentRate << " a second";
        // The camera took the chosen rate (it paces itself a little below it).
        EXPECT_NEAR(sentRate, c.hz, c.hz * 0.1);
        EXPECT_GT(frames, int(c.hz * 7));
    }
}

// The trigger counts of the status blocks equal the rising edges flagged in the frames the camera
// sent; families 0 and 1 also show the input levels while acquiring.
class TriggerCounts : public testing::TestWithParam<int> { };

TEST_P(TriggerCounts, EqualTheEdgesTheCameraFlagged)
{
    const int family = GetParam();
    // Rates a busy machine streams without losing frames on the loopback.
    const double fps[] = {15.0, 12.5, 0, 30.0};
    Rig rig(family, fps[family], 2.0);
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    Window& dlg = *rig.window;
    if (family == 3) {
        // The event notifications of this family write "Port1:" too; here only the frames count.
        ASSERT_TRUE(rig.camera->SetInteger("EventNotification", 0));
    }
    std::set<std::string> levels1, levels2;
    for (int i = 0; i < 24; ++i) {
        Pump(130);
        dlg.OnStatusTick();
        levels1.insert(dlg.Text(IdPort1Level));
        levels2.insert(dlg.Text(IdPort2Level));
    }
    dlg.DispatchCommand(IdStop);
    // Frames on their way when the camera stopped still arrive. A frame the camera sent but the
    // program never got (a busy machine drops some on the loopback) cannot be counted: the counts
    // are exact when every frame arrived, and short by at most the frames lost otherwise.
    const auto received = [&] { return std::uint64_t(rig.worker->framesReceived); };
    WaitForEvents([&] { return received() >= rig.camera->FramesSent().frames; }, 3000ms);
    Pump(300);
    dlg.OnStatusTick();
    const camsim::SentFrames sent = rig.camera->FramesSent();
    const std::uint64_t lost = sent.frames - std::min(sent.frames, received());
    EXPECT_GT(sent.input1Events, 3u);
    const auto expectCount = [&](std::int32_t counted, std::uint64_t flagged, const char* input) {
        if (lost == 0) {
            EXPECT_EQ(std::uint64_t(counted), flagged) << input;
        } else {
            EXPECT_LE(std::uint64_t(counted), flagged) << input;
            EXPECT_GE(std::uint64_t(counted) + lost, flagged) << input << ", " << lost << " frames lost";
        }
    };
    expectCount(rig.worker->port1Count, sent.input1Events, "input 1");
    expectCount(rig.worker->port2Count, sent.input2Events, "input 2");
    if (lost != 0)
        std::printf("%llu of %llu frames lost: %s\n", static_cast<unsigned long long>(lost),
            static_cast<unsigned long long>(sent.frames), StreamCounts(dlg).c_str());
    // The texts show the counts: family 3 after its last frame, the others at the tick.
    EXPECT_EQ(dlg.Text(IdPort1Count), std::to_string(rig.worker->port1Count));
    if (family == 3) {
        EXPECT_TRUE(dlg.Text(IdPort1Level) == "High" || dlg.Text(IdPort1Level) == "Low");
        EXPECT_EQ(dlg.Text(IdPort2Level), "--");
        return;
    }
    EXPECT_EQ(dlg.Text(IdPort2Count), std::to_string(rig.worker->port2Count));
    EXPECT_EQ(levels1, (std::set<std::string>{"High", "Low"}));
    EXPECT_EQ(levels2, (std::set<std::string>{"High", "Low"}));
}

INSTANTIATE_TEST_SUITE_P(Families, TriggerCounts, testing::Values(0, 1, 3),
    [](const testing::TestParamInfo<int>& info) { return "family" + std::to_string(info.param); });

// Families 2 and 3 count trigger events the camera sends on its message channel: every event of a
// burst is one count, per input, and the window shows the count.
class TriggerEvents : public testing::TestWithParam<int> { };

TEST_P(TriggerEvents, CountEveryEventTheCameraSent)
{
    const int family = GetParam();
    // Inputs slow enough that the camera's own edges do not come while the test pulses them.
    Rig rig(family, 0, 0.01);
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    Window& dlg = *rig.window;
    const measurement::TriggerEventCounters& counters = dlg.triggerEventCounters;
    // The counts belong to the program: what they and the camera stand at before the bursts.
    Pump(500);
    const camsim::EventCounts before = rig.camera->GetEventCounts();
    const std::int32_t port1 = counters.port1, port2 = counters.port2;

    int raised1 = 0, raised2 = 0;
    for (int round = 0; round < 5; ++round) {
        raised1 += rig.camera->PulseInput(0, 12);
        if (family == 3)
            raised2 += rig.camera->PulseInput(1, 5);
        Pump(50);
    }
    EXPECT_EQ(raised1, 60);
    EXPECT_EQ(raised2, family == 3 ? 25 : 0);
    const auto counted = [&] { return counters.port1 - port1 == raised1 && counters.port2 - port2 == raised2; };
    EXPECT_TRUE(WaitForEvents(counted, 10000ms)) << "input 1: " << counters.port1 - port1 << " of " << raised1
                                                 << ", input 2: " << counters.port2 - port2 << " of " << raised2;
    Pump(300); // nothing more comes
    const camsim::EventCounts after = rig.camera->GetEventCounts();
    EXPECT_EQ(after.sentPerInput[0] - before.sentPerInput[0], std::uint64_t(raised1));
    EXPECT_EQ(after.sentPerInput[1] - before.sentPerInput[1], std::uint64_t(raised2));
    EXPECT_EQ(counters.port1 - port1, raised1);
    EXPECT_EQ(counters.port2 - port2, raised2);
    // Family 3's frames write input 1's frame count to the same text; its input 2 is the events'.
    if (family == 2)
        EXPECT_EQ(dlg.Text(IdPort1Count), std::to_string(counters.port1));
    else
        EXPECT_EQ(dlg.Text(IdPort2Count), std::to_string(counters.port2));
}

INSTANTIATE_TEST_SUITE_P(Families, TriggerEvents, testing::Values(2, 3),
    [](const testing::TestParamInfo<int>& info) { return "family" + std::to_string(info.param); });

// "Save SEQ" is not given back by Play while a recording runs.
TEST(Recording, PlayLeavesSaveSeqOffDuringARecording)
{
    Rig rig(0);
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    Window& dlg = *rig.window;
    EXPECT_TRUE(dlg.IsItemEnabled(IdSaveSeq));
    dlg.seqInProgress = 1;
    dlg.DispatchCommand(IdStop);
    dlg.DispatchCommand(IdPlay);
    EXPECT_FALSE(dlg.IsItemEnabled(IdSaveSeq));
    EXPECT_TRUE(dlg.IsItemEnabled(IdSaveImg));
}

} // namespace
