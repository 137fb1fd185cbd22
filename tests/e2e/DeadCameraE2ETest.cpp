// A camera that vanishes mid-stream never freezes the main window: the longest time the window
// thread is busy is measured while the link is lost and restored, and around "Disconnect" and
// closing the window shortly after the camera went silent and while the link is being recovered.
// The link figures too: how soon the loss shows and how soon frames flow once the camera is back.
// The camera library's header comes before Qt's, whose keyword macros clash with it.
#include <arv.h>

#include "app/QuorvisDlg.h"
#include "camsim/SimulatedCamera.h"
#include "kx/KxDeviceInfoGEV.h"
#include "kx/KxStream.h"
#include "pipeline/Thread.h"
#include "support/QtWait.h"
#include "win/MessageBox.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <ostream>

using namespace res;
using namespace std::chrono_literals;
using support::WaitForEvents;

namespace {

// Sanitizers slow everything several times over: the behaviour is checked there, the times only
// in the normal build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kTimed = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kTimed = false;
#else
constexpr bool kTimed = true;
#endif
#else
constexpr bool kTimed = true;
#endif

// The longest the window may be busy on a dead camera, the longest a loss may take to show, and
// the longest from the camera answering again to frames.
constexpr auto kStallBound = 1000ms;
constexpr auto kNoticeBound = 3000ms;
constexpr auto kRecoverBound = 2000ms;

const char* const kLost = "Connection to device lost...";

// The longest gap between two ticks of a fast timer on the window thread, and the longest call the
// test made there itself (a handler it calls runs in place of the ticks).
class StallMeter {
public:
    StallMeter()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { Tick(); });
        clock.start();
        timer.start();
    }
    template<typename F> void Call(F f)
    {
        Tick();
        f();
        Tick();
    }
    std::chrono::milliseconds Longest() const { return std::chrono::milliseconds(longest); }

private:
    void Tick()
    {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    }
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
};

int Frames(const QuorvisDlg& dlg)
{
    return dlg.acquisitionThread ? dlg.acquisitionThread->framesReceived.load() : -1;
}

std::string Status(const QuorvisDlg& dlg)
{
    return dlg.GetItemText(IdStatusLine).toStdString();
}

std::chrono::milliseconds Since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t);
}

// A main window acquiring from a simulated camera of one family on 127.0.0.1.
class DeadCamera : public testing::Test {
protected:
    void SetUp() override
    {
        win::SetMessageBoxHandler([](const win::MessageBoxRequest&) { return int(win::IdOk); });
    }
    void TearDown() override
    {
        if (dlg)
            dlg->TearDownConnection();
        dlg.reset();
        camera.reset();
        win::SetMessageBoxHandler({});
    }
    void ConnectAndPlay(int family)
    {
        camsim::Options options;
        options.family = family;
        camera = std::make_unique<camsim::SimulatedCamera>(options);
        ASSERT_TRUE(camera->Start());
        dlg = std::make_unique<QuorvisDlg>();
        dlg->Create();
        dlg->show();
        KxDeviceInfoGEV info("127.0.0.1");
        dlg->ConnectDevice(&info);
        ASSERT_TRUE(dlg->device && dlg->device->IsConnected());
        dlg->DispatchCommand(IdPlay);
        ASSERT_TRUE(WaitForEvents([&] { return Frames(*dlg) >= 5; }));
    }
    bool Disconnected() const { return !dlg || (!dlg->device && !dlg->stream && !dlg->acquisitionThread); }

    std::unique_ptr<camsim::SimulatedCamera> camera;
    std::unique_ptr<QuorvisDlg> dlg;
};

// Families 0 (the status tick reads the camera's input levels) and 3 (events on the message
// channel, the largest frames).
class DeadCameraFamily : public DeadCamera, public testing::WithParamInterface<int> { };

TEST_P(DeadCameraFamily, LossAndRestoreNeverHoldTheWindowAndShowWithinTheirBounds)
{
    ConnectAndPlay(GetParam());
    StallMeter meter;
    const auto killed = std::chrono::steady_clock::now();
    camera->Stop();
    ASSERT_TRUE(WaitForEvents([&] { return Status(*dlg) == kLost; }, 30s));
    const auto notice = Since(killed);
    EXPECT_EQ(dlg->acquisitionThread, nullptr);
    ASSERT_NE(dlg->stream, nullptr);
    EXPECT_FALSE(dlg->stream->IsOpen());
    // Recovery probes the silent address for a while before the camera comes back.
    WaitForEvents([] { return false; }, 2s);

    const auto restarted = std::chrono::steady_clock::now();
    ASSERT_TRUE(camera->Start());
    ASSERT_TRUE(WaitForEvents([&] { return Frames(*dlg) >= 1; }, 30s)) << Status(*dlg);
    const auto recover = Since(restarted);
    EXPECT_TRUE(dlg->stream->IsOpen());
    RecordProperty("notice_ms", int(notice.count()));
    RecordProperty("recover_ms", int(recover.count()));
    RecordProperty("stall_ms", int(meter.Longest().count()));
    if (kTimed) {
        EXPECT_LE(notice, kNoticeBound);
        EXPECT_LE(recover, kRecoverBound);
        EXPECT_LE(meter.Longest(), kStallBound);
    }
}

INSTANTIATE_TEST_SUITE_P(Families, DeadCameraFamily, testing::Values(0, 3),
    [](const auto& info) { return "Family" + std::to_string(info.param); });

// Ending the connection on a dead camera: by "Disconnect" or by closing the window, shortly after
// the camera went silent (nothing has noticed yet) or once the loss showed and recovery is
// probing the silent address.
struct EndCase {
    const char* name;
    bool close;     // close the window instead of "Disconnect"
    bool afterLoss; // wait for the loss to show first
};

void PrintTo(const EndCase& c, std::ostream* out)
{
    *out << c.name;
}

class DeadCameraEnd : public DeadCamera, public testing::WithParamInterface<EndCase> { };

TEST_P(DeadCameraEnd, EndingTheConnectionNeverHoldsTheWindow)
{
    const EndCase& c = GetParam();
    ConnectAndPlay(0);
    StallMeter meter;
    camera->Stop();
    if (c.afterLoss) {
        ASSERT_TRUE(WaitForEvents([&] { return Status(*dlg) == kLost; }, 30s));
        WaitForEvents([] { return false; }, 1s);
    } else {
        WaitForEvents([] { return false; }, 200ms);
    }
    meter.Call([&] {
        if (c.close)
            dlg->close();
        else
            dlg->DispatchCommand(IdDisconnect);
    });
    EXPECT_TRUE(Disconnected());
    if (c.close)
        EXPECT_FALSE(dlg->isVisible());
    else
        EXPECT_TRUE(dlg->IsItemEnabled(IdSelectConnect));
    // Whatever was left to release goes on without the window: it stays responsive meanwhile.
    WaitForEvents([] { return false; }, 1s);
    RecordProperty("stall_ms", int(meter.Longest().count()));
    if (kTimed) {
        EXPECT_LE(meter.Longest(), kStallBound);
    }

    // The camera comes back and a connection takes it over: nothing of the old one holds it.
    ASSERT_TRUE(camera->Start());
    dlg = std::make_unique<QuorvisDlg>();
    dlg->Create();
    KxDeviceInfoGEV info("127.0.0.1");
    dlg->ConnectDevice(&info);
    ASSERT_TRUE(dlg->device && dlg->device->IsConnected());
    dlg->DispatchCommand(IdPlay);
    EXPECT_TRUE(WaitForEvents([&] { return Frames(*dlg) >= 5; }));
}

INSTANTIATE_TEST_SUITE_P(Ends, DeadCameraEnd,
    testing::Values(EndCase{"DisconnectSoonAfterSilence", false, false}, EndCase{"CloseSoonAfterSilence", true, false},
        EndCase{"DisconnectWhileRecovering", false, true}, EndCase{"CloseWhileRecovering", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
