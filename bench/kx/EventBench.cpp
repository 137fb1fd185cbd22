// Camera events from family 3, with the simulated camera raising trigger events faster than any
// channel takes them, so that it sends as fast as acknowledgements allow: through the camera layer
// (message channel, event store, one notification per event), and, as the baseline, through a bare
// socket that only acknowledges, in the same run. Both with the camera waiting for each
// acknowledgement (window 1) and with 16 events on their way at once. The camera runs in a child
// process, so the CPU time per event is the receiver's alone (every thread of this process).
//
// Counters: events_per_s (events received per wall second), cpu_us_per_event.
#include "kx/KxDevice.h"
#include "kx/KxDeviceInfoGEV.h"

#include <arv.h>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>

extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr const char* kAddress = "127.0.0.1";
constexpr int kEventsPerIteration = 1000;
constexpr int kIterations = 40;

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// The simulated camera in a child process, started again when another window is asked for.
class Camera {
public:
    static Camera& Get(int window)
    {
        static Camera camera;
        if (camera.window != window)
            camera.Serve(window);
        return camera;
    }
    bool ready = false;
    std::string error;

    ~Camera() { Kill(); }

private:
    void Serve(int w)
    {
        Kill();
        window = w;
        ready = false;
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

    void Kill()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }

    bool Launch()
    {
        if (pid > 0) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == 0)
                return true; // still serving
            pid = -1;
        }
        const std::string windowText = std::to_string(window);
        // Trigger inputs far faster than events can go: the camera always has one to send.
        const char* argv[] = {QUORVIS_CAMSIM_PATH, "--family", "3", "--trigger-hz", "100000", "--event-window",
            windowText.c_str(), nullptr};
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
        std::int64_t width = 0;
        const bool ours = device->GetParameters()->GetIntegerValue("Width", width).IsOK() && width == 1024 &&
            device->GetParameters()->GetInteger("PlcEventQueueLutInputs");
        KxDevice::Free(device);
        return ours;
    }

    int window = 0;
    pid_t pid = -1;
};

void Report(benchmark::State& state, std::uint64_t events, double wallSeconds, double cpuSeconds)
{
    state.counters["events_per_s"] = double(events) / wallSeconds;
    state.counters["cpu_us_per_event"] = events > 0 ? 1e6 * cpuSeconds / double(events) : 0.0;
}

class CountingSink : public KxGenEventSink {
public:
    explicit CountingSink(KxGenParameterArray* parameters) : parameters(parameters) { }
    void OnParameterChanged(KxGenParameter*) override
    {
        // What the main window does with each: read the event's value.
        std::int64_t inputs = 0;
        benchmark::DoNotOptimize(parameters->GetIntegerValue("PlcEventQueueLutInputs", inputs).IsOK());
        std::lock_guard lock(mutex);
        ++count;
        if (count >= target)
            reached.notify_all();
    }
    // Waits for `more` notifications; false when they stop coming.
    bool WaitFor(std::uint64_t more)
    {
        std::unique_lock lock(mutex);
        target = count + more;
        std::uint64_t seen = count;
        while (count < target) {
            if (!reached.wait_for(lock, 5s, [&] { return count >= target; }) && count == seen)
                return false;
            seen = count;
        }
        return true;
    }

private:
    KxGenParameterArray* parameters;
    std::mutex mutex;
    std::condition_variable reached;
    std::uint64_t count = 0;
    std::uint64_t target = ~std::uint64_t(0);
};

void BM_KxEvents(benchmark::State& state)
{
    Camera& camera = Camera::Get(int(state.range(0)));
    if (!camera.ready) {
        state.SkipWithError(camera.error.c_str());
        return;
    }
    KxDeviceInfoGEV info{KxString(kAddress)};
    KxResult r;
    KxDevice* device = KxDevice::CreateAndConnect(&info, &r);
    if (!device) {
        state.SkipWithError(r.GetCodeString().c_str());
        return;
    }
    KxGenParameterArray* parameters = device->GetParameters();
    CountingSink sink(parameters);
    KxGenParameter* inputs = parameters->Get(KxString("PlcEventQueueLutInputs"));
    inputs->RegisterEventSink(&sink).Ignore();
    parameters->SetEnumValue("EventSelector", KxString("PlcEventQueue0")).Ignore();
    parameters->SetEnumValue("EventNotification", KxString("On")).Ignore();
    sink.WaitFor(kEventsPerIteration); // under way

    std::uint64_t events = 0;
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = ProcessCpuSeconds();
    for (auto _ : state) {
        if (!sink.WaitFor(kEventsPerIteration)) {
            state.SkipWithError("the events stopped");
            break;
        }
        events += kEventsPerIteration;
    }
    const double cpu = ProcessCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    inputs->UnregisterEventSink(&sink).Ignore();
    KxDevice::Free(device);
    Report(state, events, wall, cpu);
}

// The floor: the same camera's events on a socket that only acknowledges them.
void BM_BareSocketBaseline(benchmark::State& state)
{
    Camera& camera = Camera::Get(int(state.range(0)));
    if (!camera.ready) {
        state.SkipWithError(camera.error.c_str());
        return;
    }
    GError* error = nullptr;
    GInetAddress* address = g_inet_address_new_from_string(kAddress);
    ArvDevice* device = arv_gv_device_new(address, address, &error);
    g_object_unref(address);
    if (!device) {
        g_clear_error(&error);
        state.SkipWithError("cannot connect to the camera through Aravis");
        return;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    arv_device_set_string_feature_value(device, "EventSelector", "PlcEventQueue0", nullptr);
    arv_device_set_string_feature_value(device, "EventNotification", "On", nullptr);
    arv_device_write_register(device, 0x0B10, INADDR_LOOPBACK, nullptr);
    arv_device_write_register(device, 0x0B14, 200, nullptr);
    arv_device_write_register(device, 0x0B18, 3, nullptr);
    arv_device_write_register(device, 0x0B00, ntohs(local.sin_port), nullptr);

    std::uint64_t events = 0;
    auto receive = [&](int count) {
        std::uint8_t packet[600];
        for (int i = 0; i < count; ++i) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) != 1)
                return false;
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n = ::recvfrom(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n < 8)
                continue;
            const std::uint8_t ack[8] = {0, 0, 0x00, 0xC3, 0, 0, packet[6], packet[7]};
            ::sendto(fd, ack, sizeof ack, 0, reinterpret_cast<sockaddr*>(&from), fromLength);
        }
        return true;
    };
    receive(kEventsPerIteration); // under way
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = ProcessCpuSeconds();
    for (auto _ : state) {
        if (!receive(kEventsPerIteration)) {
            state.SkipWithError("the events stopped");
            break;
        }
        events += kEventsPerIteration;
    }
    const double cpu = ProcessCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    arv_device_write_register(device, 0x0B00, 0, nullptr);
    ::close(fd);
    g_object_unref(device);
    Report(state, events, wall, cpu);
}

} // namespace

BENCHMARK(BM_BareSocketBaseline)->Arg(1)->Iterations(kIterations)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KxEvents)->Arg(1)->Iterations(kIterations)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareSocketBaseline)->Arg(16)->Iterations(kIterations)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KxEvents)->Arg(16)->Iterations(kIterations)->Unit(benchmark::kMillisecond)->UseRealTime();
