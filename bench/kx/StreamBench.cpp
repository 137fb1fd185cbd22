// Receiving family 3 (1024 × 770 Mono16) at 60 Hz over loopback: through KxStreamPipeline, and through
// Aravis's stream directly as the baseline, in the same run; and the viewer's whole path for the
// frames: received, rendered by the worker (at most one every 33 ms) and drawn by the display
// window. The simulated camera runs in a child process, so the CPU time (process CPU: every
// thread of ours and Aravis's receiving thread) is the receiver's alone.
//
// Counters: fps (complete frames per wall second), lost (frames missing by block id plus broken
// ones), cpu_ms_per_frame, cpu_ms_per_s (per wall second); the viewer's path adds shown_per_s
// and painted_per_s (pictures handed to the window, and paints of the window). Compare each with
// the Aravis baseline of the same run.
//
// Recording a sequence from the same stream (BM_RecordSequence): the worker appends a record of
// every frame to a .seq file; counters lost (frames received but not recorded, and block-id
// gaps among the recorded ones), record_ms (the writer's time per record) and plain_ms (a plain
// write of the same number of bytes to a file of its own, right after each record).
#include "app/DisplayWndSink.h"
#include "app/QuorvisDlg.h"
#include "kx/KxAcquisitionStateManager.h"
#include "kx/KxDevice.h"
#include "kx/KxDeviceInfoGEV.h"
#include "kx/KxDisplayWnd.h"
#include "kx/KxStream.h"
#include "kx/KxStreamPipeline.h"
#include "pipeline/FrameRecorder.h"
#include "pipeline/Thread.h"
#include "recording/RecordReader.h"
#include "recording/RecordingWriter.h"
#include "sys/OutputFile.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <arv.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr const char* kAddress = "127.0.0.1";
constexpr int kFrames = 300; // five seconds at 60 Hz per run
constexpr std::uint32_t kWidth = 1024, kHeight = 770;
constexpr std::uint32_t kFrameBytes = kWidth * kHeight * 2;

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// The simulated camera in a child process, and our connection to it.
class Camera {
public:
    static Camera& Get()
    {
        static Camera camera;
        return camera;
    }
    bool ready = false;
    std::string error;

    ~Camera()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }

private:
    Camera()
    {
        // Another program may hold the GigE Vision port for a while: retry.
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (Launch() && Verify()) {
                ready = true;
                return;
            }
            std::this_thread::sleep_for(500ms);
        }
        error = "cannot serve and reach the simulated camera on 127.0.0.1";
    }

    bool Launch()
    {
        if (pid > 0) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == 0)
                return true; // still serving
            pid = -1;
        }
        const char* argv[] = {QUORVIS_CAMSIM_PATH, "--family", "3", "--fps", "60", nullptr};
        if (posix_spawn(&pid, QUORVIS_CAMSIM_PATH, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            pid = -1;
            return false;
        }
        std::this_thread::sleep_for(300ms);
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) != 0) { // exited: the port is taken
            pid = -1;
            return false;
        }
        return true;
    }

    // Makes sure the camera that answers is ours (family 3), not another program's.
    static bool Verify()
    {
        KxDeviceInfoGEV info{KxString(kAddress)};
        KxDevice* device = KxDevice::CreateAndConnect(&info);
        if (!device)
            return false;
        std::int64_t width = 0, height = 0;
        const bool read = device->GetParameters()->GetIntegerValue("Width", width).IsOK() &&
            device->GetParameters()->GetIntegerValue("Height", height).IsOK();
        KxDevice::Free(device);
        return read && width == kWidth && height == kHeight;
    }

    pid_t pid = -1;
};

// Whether the simulated camera serves; if not, the benchmark is skipped with the reason.
bool CameraReady(benchmark::State& state)
{
    Camera& camera = Camera::Get();
    if (!camera.ready)
        state.SkipWithError(camera.error.c_str());
    return camera.ready;
}

// The simulated camera connected, with a stream opened from it; both freed together.
struct CameraConnection {
    CameraConnection()
    {
        KxDeviceInfoGEV info{KxString(kAddress)};
        KxResult r;
        device = KxDevice::CreateAndConnect(&info, &r);
        stream = device ? KxStream::CreateAndOpen(KxString(kAddress), &r) : nullptr;
        if (!stream)
            error = r.GetCodeString().c_str();
    }
    ~CameraConnection()
    {
        if (stream)
            KxStream::Free(stream);
        if (device)
            KxDevice::Free(device);
    }
    CameraConnection(const CameraConnection&) = delete;
    CameraConnection& operator=(const CameraConnection&) = delete;
    KxDevice* device = nullptr;
    KxStream* stream = nullptr;
    std::string error;
};

struct Tally {
    int complete = 0, broken = 0, missing = 0;
    std::uint64_t lastId = 0;
    bool first = true;
    void Frame(std::uint64_t id, bool ok)
    {
        ok ? ++complete : ++broken;
        // Block ids count up by one (16-bit on the wire); a gap is frames lost on the way.
        if (!first && id > lastId + 1 && id - lastId < 1000)
            missing += int(id - lastId - 1);
        first = false;
        lastId = id;
    }
    void Report(benchmark::State& state, double wallSeconds, double cpuSeconds) const
    {
        state.counters["fps"] = double(complete) / wallSeconds;
        state.counters["lost"] = double(missing + broken);
        state.counters["cpu_ms_per_frame"] = complete > 0 ? 1000.0 * cpuSeconds / complete : 0.0;
        state.counters["cpu_ms_per_s"] = 1000.0 * cpuSeconds / wallSeconds;
    }
};

void BM_KxPipeline(benchmark::State& state)
{
    if (!CameraReady(state))
        return;
    KxDeviceInfoGEV info{KxString(kAddress)};
    KxResult r;
    KxDevice* device = KxDevice::CreateAndConnect(&info, &r);
    if (!device) {
        state.SkipWithError(r.GetCodeString().c_str());
        return;
    }
    KxStream* stream = KxStream::CreateAndOpen(KxString(kAddress), &r);
    if (!stream) {
        KxDevice::Free(device);
        state.SkipWithError(r.GetCodeString().c_str());
        return;
    }
    {
        KxStreamPipeline pipeline(stream);
        KxAcquisitionStateManager manager(device, stream, 0);
        KxResult started = pipeline.SetBufferSize(kFrameBytes);
        if (started.IsOK())
            started = pipeline.SetBufferCount(8);
        if (started.IsOK())
            started = pipeline.Start();
        if (started.IsOK())
            started = manager.Start();
        if (started.IsFailure())
            state.SkipWithError(started.GetCodeString().c_str()); // the loop below is then not entered
        Tally tally;
        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = ProcessCpuSeconds();
        for (auto _ : state) {
            KxBuffer* buffer = nullptr;
            KxResult operation;
            if (pipeline.RetrieveNextBuffer(&buffer, 1000, &operation).IsFailure()) {
                state.SkipWithError("no frame within 1 s");
                break;
            }
            tally.Frame(buffer->GetBlockId(), operation.IsOK());
            benchmark::DoNotOptimize(buffer->GetDataPointer()[kFrameBytes / 2]);
            if (pipeline.ReleaseBuffer(buffer).IsFailure()) {
                state.SkipWithError("the pipeline refused a buffer back");
                break;
            }
        }
        const double cpu = ProcessCpuSeconds() - cpuStart;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        manager.Stop().Report("Acquisition stop");
        pipeline.Stop().Report("Pipeline stop");
        tally.Report(state, wall, cpu);
    }
    KxStream::Free(stream);
    KxDevice::Free(device);
}

// The same reception straight on Aravis: one stream, eight buffers, pop and push.
void BM_AravisStreamBaseline(benchmark::State& state)
{
    if (!CameraReady(state))
        return;
    GError* error = nullptr;
    GInetAddress* address = g_inet_address_new_from_string(kAddress);
    ArvDevice* device = arv_gv_device_new(address, address, &error);
    g_object_unref(address);
    ArvStream* stream = device ? arv_device_create_stream(device, nullptr, nullptr, &error) : nullptr;
    if (!stream) {
        g_clear_error(&error);
        if (device)
            g_object_unref(device);
        state.SkipWithError("cannot connect to the camera through Aravis");
        return;
    }
    g_object_set(stream, "socket-buffer", ARV_GV_STREAM_SOCKET_BUFFER_AUTO, nullptr);
    for (int i = 0; i < 8; ++i)
        arv_stream_push_buffer(stream, arv_buffer_new_allocate(kFrameBytes));
    arv_device_execute_command(device, "AcquisitionStart", nullptr);
    Tally tally;
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = ProcessCpuSeconds();
    for (auto _ : state) {
        ArvBuffer* buffer = arv_stream_timeout_pop_buffer(stream, 1000000);
        if (!buffer) {
            state.SkipWithError("no frame within 1 s");
            break;
        }
        tally.Frame(arv_buffer_get_frame_id(buffer), arv_buffer_get_status(buffer) == ARV_BUFFER_STATUS_SUCCESS);
        size_t size = 0;
        benchmark::DoNotOptimize(static_cast<const std::uint8_t*>(arv_buffer_get_data(buffer, &size))[kFrameBytes / 2]);
        arv_stream_push_buffer(stream, buffer);
    }
    const double cpu = ProcessCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    arv_device_execute_command(device, "AcquisitionStop", nullptr);
    g_object_unref(stream);
    g_object_unref(device);
    tally.Report(state, wall, cpu);
}

// Arguments for the QApplication of the viewer's path, on the offscreen platform unless a
// display is given.
struct ApplicationArguments {
    int argc = 1;
    char name[9] = "bench_kx";
    char* argv[2] = {name, nullptr};
    ApplicationArguments()
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
};

// The main window's display sink, counting the pictures handed over.
class CountingSink : public DisplaySink {
public:
    explicit CountingSink(KxDisplayWnd& window) : sink(window) { }
    void ShowFrame(const std::shared_ptr<pipeline::DisplayImages>& images) override
    {
        shown.fetch_add(1);
        sink.ShowFrame(images);
    }
    DisplaySize ClientSize() const override { return sink.ClientSize(); }
    std::atomic<int> shown{0};

private:
    DisplayWndSink sink;
};

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// The viewer's path for each frame: the worker (Thread) retrieves it from KxStreamPipeline,
// stamps and counts it, renders at most one every 33 ms and hands the picture to a display
// window of 640 × 480 pixels (about the main window's display at its first size), which draws it
// on the window thread, here the benchmark's own thread waiting in Qt's event loop as the
// viewer's does. One iteration: kFrames frames after a second of warm-up.
void BM_ViewerPath(benchmark::State& state)
{
    if (!CameraReady(state))
        return;
    ApplicationArguments arguments;
    QApplication application(arguments.argc, arguments.argv);
    state.SetLabel(QApplication::platformName().toStdString());
    QWidget top;
    top.resize(640, 480);
    KxDisplayWnd window;
    if (!window.Create(&top, 1).IsOK()) {
        state.SkipWithError("no display window");
        return;
    }
    window.SetPosition(QRect(0, 0, 640, 480));
    PaintCounter painted;
    window.GetHandle()->installEventFilter(&painted);
    top.show();
    CountingSink sink(window);

    CameraConnection connection;
    if (!connection.stream) {
        state.SkipWithError(connection.error.c_str());
        return;
    }
    KxDevice* device = connection.device;
    KxStream* stream = connection.stream;
    // Waits in the event loop (as the viewer's window thread does) until the worker has received
    // `frames` frames in all, or 30 s have passed.
    const auto waitForFrames = [&](Thread& worker, int frames) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (worker.framesReceived.load() >= frames)
                loop.quit();
        });
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        poll.start(20);
        loop.exec();
        return worker.framesReceived.load() >= frames;
    };
    {
        KxStreamPipeline pipeline(stream);
        Thread worker(nullptr, &sink, device, &pipeline, int(kWidth), int(kHeight), 3, 0, false);
        KxAcquisitionStateManager manager(device, stream, 0);
        const bool started = pipeline.SetBufferSize(kFrameBytes).IsOK() && pipeline.SetBufferCount(8).IsOK() &&
            worker.Start() && pipeline.Start().IsOK() && manager.Start().IsOK();
        if (!started)
            state.SkipWithError("the stream did not start"); // no iteration runs
        bool complete = started && waitForFrames(worker, 60);
        for (auto _ : state) {
            const int startFrames = worker.framesReceived.load(), startShown = sink.shown.load();
            const int startPaints = painted.paints;
            const auto wallStart = std::chrono::steady_clock::now();
            const double cpuStart = ProcessCpuSeconds();
            complete = complete && waitForFrames(worker, startFrames + kFrames);
            const double cpu = ProcessCpuSeconds() - cpuStart;
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
            const int frames = worker.framesReceived.load() - startFrames;
            state.counters["fps"] = frames / wall;
            state.counters["cpu_ms_per_frame"] = frames > 0 ? 1000.0 * cpu / frames : 0.0;
            state.counters["cpu_ms_per_s"] = 1000.0 * cpu / wall;
            state.counters["shown_per_s"] = (sink.shown.load() - startShown) / wall;
            state.counters["painted_per_s"] = (painted.paints - startPaints) / wall;
        }
        worker.Stop();
        manager.Stop().Ignore(); // the stream is freed next whatever the camera says
        if (started && !complete)
            state.SkipWithError("the frames stopped coming");
    }
    application.processEvents(); // the queued pictures, before the window goes
}

// "OK" in the device finder to connected: the main window's whole connect to the camera on
// loopback (device, stream, packet size, stream destination, the camera's configuration, the
// parameter registrations and the worker). Manual time: the disconnect after each is not counted.
void BM_Connect(benchmark::State& state)
{
    if (!CameraReady(state))
        return;
    ApplicationArguments arguments;
    QApplication application(arguments.argc, arguments.argv);
    QuorvisDlg window;
    window.Create();
    KxDeviceInfoGEV info{KxString(kAddress)};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        window.ConnectDevice(&info);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        const bool connected = window.device != nullptr && window.acquisitionThread != nullptr;
        window.TearDownConnection();
        application.processEvents();
        if (!connected) {
            state.SkipWithError("the window did not connect");
            break;
        }
    }
}

// UDP datagrams this network namespace received, from /proc (every socket's, both ends of a
// loopback exchange); -1 when unreadable.
long long UdpDatagramsReceived()
{
    std::FILE* file = std::fopen("/proc/net/snmp", "r");
    if (!file)
        return -1;
    char line[1024];
    long long received = -1;
    bool header = true;
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, "Udp: ", 5) != 0)
            continue;
        if (header) { // the names; the values follow on the next "Udp:" line
            header = false;
            continue;
        }
        long long inDatagrams = 0;
        if (std::sscanf(line + 5, "%lld", &inDatagrams) == 1)
            received = inDatagrams;
        break;
    }
    std::fclose(file);
    return received;
}

// The camera exchanges a connected, idle window makes per second (parameter polling, the
// liveness read and the control channel's heartbeat): the loopback datagrams received over ten
// seconds, halved (a command and its acknowledgement), per second. Meaningful in a network namespace of
// its own (the tests' `unshare -rn`), where no other program sends.
void BM_IdleCameraExchanges(benchmark::State& state)
{
    if (!CameraReady(state))
        return;
    ApplicationArguments arguments;
    QApplication application(arguments.argc, arguments.argv);
    QuorvisDlg window;
    window.Create();
    KxDeviceInfoGEV info{KxString(kAddress)};
    window.ConnectDevice(&info);
    if (!window.device) {
        state.SkipWithError("the window did not connect");
        return;
    }
    const auto waitInEventLoop = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    waitInEventLoop(1000); // connect's own exchanges are over
    for (auto _ : state) {
        const long long before = UdpDatagramsReceived();
        const auto start = std::chrono::steady_clock::now();
        waitInEventLoop(10000);
        const long long after = UdpDatagramsReceived();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (before < 0 || after < 0) {
            state.SkipWithError("/proc/net/snmp unreadable");
            break;
        }
        state.counters["exchanges_per_s"] = double(after - before) / 2.0 / seconds;
    }
    window.TearDownConnection();
}

// The writer the worker records with, timing each sequence record and following it with a plain
// write of the same number of bytes (the frame's own, then zeros) to a baseline file.
class TimedRecorder : public FrameRecorder {
public:
    explicit TimedRecorder(const std::string& baselinePath) : zeros(64 * 1024, 0)
    {
        baselineOpen = baseline.Open(baselinePath) == sys::FileResult::Ok;
    }
    void SaveBitmap(const FrameRecord& r, const KxBuffer& image) override { writer.SaveBitmap(r, image); }
    void SaveImgFromTrailer(const FrameRecord& r) override { writer.SaveImgFromTrailer(r); }
    void SaveImgComposed(const FrameRecord& r) override { writer.SaveImgComposed(r); }
    void AppendSeqComposed(const FrameRecord& r, SequenceRecording& s) override { writer.AppendSeqComposed(r, s); }
    void SaveRaw(const FrameRecord& r) override { writer.SaveRaw(r); }
    void AppendSeqFromTrailer(const FrameRecord& r, SequenceRecording& s) override
    {
        const auto start = std::chrono::steady_clock::now();
        writer.AppendSeqFromTrailer(r, s);
        const auto written = std::chrono::steady_clock::now();
        recordSeconds += std::chrono::duration<double>(written - start).count();
        ids.Frame(r.frame.GetBlockId(), true);
        ++records;

        std::error_code ec;
        const auto size = std::filesystem::file_size(s.path, ec);
        const std::uint64_t bytes = ec ? 0 : size - std::min<std::uint64_t>(size, fileSize);
        fileSize = ec ? fileSize : size;
        const auto plainStart = std::chrono::steady_clock::now();
        const std::uint64_t own = std::min<std::uint64_t>(bytes, r.frame.GetAcquiredSize());
        bool ok = baselineOpen && baseline.Write(r.frame.GetDataPointer(), own) == sys::FileResult::Ok;
        for (std::uint64_t left = bytes - own; ok && left > 0;) {
            const std::size_t n = std::min<std::uint64_t>(left, zeros.size());
            ok = baseline.Write(zeros.data(), n) == sys::FileResult::Ok;
            left -= n;
        }
        plainSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - plainStart).count();
        baselineFailed = baselineFailed || !ok;
    }

    recording::RecordingWriter writer;
    Tally ids;
    int records = 0;
    double recordSeconds = 0, plainSeconds = 0;
    bool baselineFailed = false;

private:
    sys::OutputFile baseline;
    bool baselineOpen = false;
    std::uint64_t fileSize = 0;
    std::vector<std::uint8_t> zeros;
};

// A folder of the benchmark's own for the files, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder()
    {
        char name[] = "/tmp/quorvis-bench-XXXXXX";
        if (::mkdtemp(name))
            path = name;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// Family 3 at 60 Hz recorded whole: the worker (no display) appends each frame to a sequence of
// kRecords records; the file is read back and must hold every one.
void BM_RecordSequence(benchmark::State& state)
{
    constexpr int kRecords = 600; // ten seconds at 60 Hz
    if (!CameraReady(state))
        return;
    ScratchFolder scratch;
    CameraConnection connection;
    if (!connection.stream) {
        state.SkipWithError(connection.error.c_str());
        return;
    }
    KxDevice* device = connection.device;
    KxStream* stream = connection.stream;
    {
        TimedRecorder recorder(scratch.path + "/baseline.bin");
        KxStreamPipeline pipeline(stream);
        Thread worker(nullptr, nullptr, device, &pipeline, int(kWidth), int(kHeight), 3, 0, false);
        worker.SetRecorder(&recorder);
        worker.SetBaseFolder(scratch.path);
        KxAcquisitionStateManager manager(device, stream, 0);
        const bool started = pipeline.SetBufferSize(kFrameBytes).IsOK() && pipeline.SetBufferCount(8).IsOK() &&
            worker.Start() && pipeline.Start().IsOK() && manager.Start().IsOK();
        const auto waitUntil = [](const std::function<bool()>& done, std::chrono::seconds limit) {
            const auto deadline = std::chrono::steady_clock::now() + limit;
            while (!done() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(5ms);
            return done();
        };
        bool ok = started && waitUntil([&] { return worker.framesReceived.load() >= 60; }, 30s);
        if (!ok)
            state.SkipWithError("the stream did not start");
        for (auto _ : state) {
            if (!ok)
                break;
            worker.seqFrameTarget = kRecords;
            worker.seqFramesWritten = 0;
            const int startFrames = worker.framesReceived.load();
            worker.seqRecording = true;
            const auto wallStart = std::chrono::steady_clock::now();
            ok = waitUntil([&] { return !worker.seqRecording.load(); }, 60s);
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
            const int received = worker.framesReceived.load() - startFrames;
            std::string path;
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator(scratch.path + "/Quorvis", ec))
                if (entry.path().extension() == ".seq")
                    path = entry.path().string();
            std::vector<std::uint8_t> bytes;
            std::string error;
            const std::size_t onFile =
                recording::ReadFileBytes(path, bytes) ? recording::ReadRecords(bytes, &error).size() : 0;
            state.counters["fps"] = recorder.records / wall;
            state.counters["lost"] = double(recorder.ids.missing); // block ids recorded are contiguous
            state.counters["received"] = double(received);
            state.counters["records_on_file"] = double(onFile);
            state.counters["record_ms"] = recorder.records ? 1000.0 * recorder.recordSeconds / recorder.records : 0.0;
            state.counters["plain_ms"] = recorder.records ? 1000.0 * recorder.plainSeconds / recorder.records : 0.0;
            if (!ok || onFile != std::size_t(kRecords) || !error.empty() || recorder.baselineFailed)
                state.SkipWithError(
                    ("the sequence was not recorded whole: " + std::to_string(onFile) + " records " + error).c_str());
        }
        worker.Stop();
        manager.Stop().Ignore();
    }
}

} // namespace

BENCHMARK(BM_RecordSequence)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdleCameraExchanges)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Connect)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerPath)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AravisStreamBaseline)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KxPipeline)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
