// The link-loss soak: the main window against the simulated camera, round after round: connect,
// play, stop the camera, start it again, wait for frames, disconnect. Prints how many rounds
// recovered, how long the loss took to show and the frames to come back (min / median / max), the
// window thread's longest stall, and the process's descriptors, threads and resident memory before
// (after a first connection that is not counted) and after. Not part of the test pass: run by scripts/soak.
//
//   quorvis_link_soak [--rounds N] [--family F] [--seconds S]
//
// Every wait has its deadline and the whole run stops after S seconds (default 600); the exit
// status is 0 when every round recovered.
#include <arv.h>

#include "app/QuorvisDlg.h"
#include "camsim/SimulatedCamera.h"
#include "kx/KxDeviceInfoGEV.h"
#include "pipeline/Thread.h"
#include "win/MessageBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

struct ProcessFigures {
    long descriptors = 0;
    long threads = 0;
    long residentKiB = 0;
};

ProcessFigures ReadProcessFigures()
{
    ProcessFigures f;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++f.descriptors;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0)
            f.threads = std::atol(line.c_str() + 8);
        else if (line.rfind("VmRSS:", 0) == 0)
            f.residentKiB = std::atol(line.c_str() + 6);
    }
    return f;
}

// The longest time between two ticks of a 5 ms timer on the window thread, and around the calls
// made there directly.
class StallMeter {
public:
    StallMeter()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { Tick(); });
        clock.start();
        timer.start();
    }
    void Call(const std::function<void()>& f)
    {
        Tick();
        f();
        Tick();
    }
    void Restart() { last = clock.elapsed(); }
    qint64 Longest() const { return longest; }

private:
    void Tick()
    {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    }
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
};

// Runs the window thread's events until `done` holds or `timeout` passes.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto end = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() >= end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

void Idle(std::chrono::milliseconds time)
{
    WaitFor([] { return false; }, time);
}

int Frames(const QuorvisDlg& dlg)
{
    return dlg.acquisitionThread ? dlg.acquisitionThread->framesReceived.load() : -1;
}

std::string Summary(std::vector<double> values)
{
    if (values.empty())
        return "none";
    std::sort(values.begin(), values.end());
    char text[96];
    std::snprintf(text, sizeof text, "min %.0f  median %.0f  max %.0f ms", values.front(), values[values.size() / 2],
        values.back());
    return text;
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 20, family = 0, seconds = 600;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--family"))
            family = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atoi(argv[i + 1]);
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    win::SetMessageBoxHandler([](const win::MessageBoxRequest& request) {
        std::printf("  message: %s\n", request.text.toStdString().c_str());
        return int(win::IdOk);
    });

    camsim::Options options;
    options.family = family;
    camsim::SimulatedCamera camera(options);
    QuorvisDlg dlg;
    dlg.Create();
    dlg.show();
    StallMeter meter;
    // A first connection, not counted, brings up what lives as long as the process (Qt's, GLib's
    // and the camera layer's own threads and sockets): "before" is measured after it.
    if (camera.Start()) {
        KxDeviceInfoGEV info("127.0.0.1");
        dlg.ConnectDevice(&info);
        dlg.DispatchCommand(res::IdPlay);
        WaitFor([&] { return Frames(dlg) >= 5; }, 20s);
        dlg.DispatchCommand(res::IdDisconnect);
        camera.Stop();
    }
    Idle(1s);
    const ProcessFigures before = ReadProcessFigures();
    meter.Restart();

    const auto runEnd = Clock::now() + std::chrono::seconds(seconds);
    std::vector<double> notice, recover;
    int recovered = 0, run = 0;
    for (; run < rounds && Clock::now() < runEnd; ++run) {
        const auto fail = [&](const char* what) { std::printf("round %d: %s\n", run + 1, what); };
        if (!camera.Start() && !WaitFor([&] { return camera.Start(); }, 10s)) {
            fail("the camera could not start");
            break;
        }
        KxDeviceInfoGEV info("127.0.0.1");
        meter.Call([&] { dlg.ConnectDevice(&info); });
        if (!dlg.device) {
            fail("no connection");
            continue;
        }
        meter.Call([&] { dlg.DispatchCommand(res::IdPlay); });
        if (!WaitFor([&] { return Frames(dlg) >= 5; }, 20s)) {
            fail("no frames after Play");
            meter.Call([&] { dlg.DispatchCommand(res::IdDisconnect); });
            camera.Stop();
            continue;
        }
        const auto killed = Clock::now();
        camera.Stop();
        if (!WaitFor([&] { return dlg.GetItemText(res::IdStatusLine) == "Connection to device lost..."; }, 30s)) {
            fail("the loss did not show");
        } else {
            notice.push_back(Ms(Clock::now() - killed));
            Idle(500ms);
            const auto restarted = Clock::now();
            if (!camera.Start()) {
                fail("the camera could not start again");
            } else if (WaitFor([&] { return Frames(dlg) >= 1; }, 30s)) {
                recover.push_back(Ms(Clock::now() - restarted));
                ++recovered;
            } else {
                fail("no frames after the camera came back");
            }
        }
        meter.Call([&] { dlg.DispatchCommand(res::IdDisconnect); });
        camera.Stop();
        Idle(200ms);
    }
    // Releases left to the camera layer's releasing thread finish first: each waits out a dead
    // camera's time-outs, one after the other, so the last of many rounds ends a while later. The
    // figures are read once descriptors and threads are back where they started, or after 90 s.
    const Clock::time_point settling = Clock::now();
    ProcessFigures after = ReadProcessFigures();
    while (
        (after.descriptors > before.descriptors || after.threads > before.threads) && Clock::now() - settling < 90s) {
        Idle(1s);
        after = ReadProcessFigures();
    }
    Idle(1s);
    after = ReadProcessFigures();
    std::printf("deferred releases done after: %.0f ms\n", Ms(Clock::now() - settling));

    std::printf("recovered: %d/%d (family %d)\n", recovered, rounds, family);
    std::printf("loss shown after camera stop: %s\n", Summary(notice).c_str());
    std::printf("frames again after camera start: %s\n", Summary(recover).c_str());
    std::printf("window thread's longest stall: %lld ms\n", static_cast<long long>(meter.Longest()));
    std::printf("descriptors: %ld -> %ld\n", before.descriptors, after.descriptors);
    std::printf("threads: %ld -> %ld\n", before.threads, after.threads);
    std::printf("resident memory: %ld -> %ld KiB\n", before.residentKiB, after.residentKiB);
    return recovered == rounds ? 0 : 1;
}
