// The worker on the camera layer's real pipeline, fed by the simulated camera over GigE Vision
// on 127.0.0.1: frames rendered and shown on the display, live values and trigger levels taken,
// and the stop honoured while the camera streams and after it has stopped.
#include "PipelineFakes.h"

#include "camsim/SimulatedCamera.h"
#include "kx/KxAcquisitionStateManager.h"
#include "kx/KxDevice.h"
#include "kx/KxDeviceInfoGEV.h"
#include "kx/KxStream.h"
#include "kx/KxStreamPipeline.h"
#include "pipeline/FrameHooks.h"
#include "pipeline/Thread.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

class Observer : public FrameHooks {
public:
    void EvaluateAlarm(const Thread& worker) override
    {
        ++frames;
        levels1 |= 1 << (worker.port1Level.load() ? 1 : 0);
    }
    void ShowTriggerInputs(const Thread&) override { }
    std::atomic<int> frames{0};
    std::atomic<int> levels1{0}; // bit 0: input 1 seen low, bit 1: seen high
};

// One retrieval time-out and one pause: what a stop may take on an idle machine.
const auto kStopTime = std::chrono::milliseconds(Thread::kRetrieveTimeoutMs + Thread::kRetryPauseMs);

} // namespace

TEST(ThreadOnCamera, RendersLiveFramesAndStops)
{
    camsim::Options options{0};
    options.triggerHz = 4.0;
    camsim::SimulatedCamera camera(options);
    // Another test program may still hold the port.
    ASSERT_TRUE(support::WaitFor([&] { return camera.Start(); }, 120s, 250ms)) << "cannot serve a camera on 127.0.0.1";

    KxDeviceInfoGEV info{KxString("127.0.0.1")};
    KxResult r;
    KxDevice* device = KxDevice::CreateAndConnect(&info, &r);
    ASSERT_NE(device, nullptr) << r.GetCodeString().GetUnicode();
    KxStream* stream = KxStream::CreateAndOpen(KxString("127.0.0.1"), &r);
    ASSERT_NE(stream, nullptr) << r.GetCodeString().GetUnicode();
    auto pipeline = std::make_unique<KxStreamPipeline>(stream);

    // Started as the main window starts it: worker first, then the pipeline, then acquisition.
    Observer observer;
    RecordingSink display;
    auto thread = std::make_unique<Thread>(
        &observer, &display, device, pipeline.get(), camera.SensorWidth(), camera.SensorHeight(), 0, 0, false);
    ASSERT_TRUE(thread->Start());
    ASSERT_TRUE(pipeline->SetBufferSize(std::uint32_t(camera.SensorWidth() * camera.SensorHeight() * 2)).IsOK());
    ASSERT_TRUE(pipeline->SetBufferCount(8).IsOK());
    ASSERT_TRUE(pipeline->Start().IsOK());
    KxAcquisitionStateManager manager(device, stream, 0);
    ASSERT_TRUE(manager.Start().IsOK());

    // Long enough for the inputs, toggling at 4 Hz, to be seen both low and high.
    support::WaitFor([&] { return observer.frames >= 60 && observer.levels1 == 3; });

    EXPECT_GE(thread->framesReceived, 60);
    EXPECT_EQ(observer.levels1, 3) << "input 1 levels seen (bit 0 low, bit 1 high)";
    // The pictures shown have the image's geometry (family 0 shows the 240 image rows of its
    // frames) and more than one colour.
    const std::vector<RecordingSink::Picture> pictures = display.Pictures();
    ASSERT_FALSE(pictures.empty());
    const RecordingSink::Picture& last = pictures.back();
    EXPECT_EQ(last.width, camera.SensorWidth());
    EXPECT_EQ(last.height, 240);
    ASSERT_EQ(last.bytes.size(), std::size_t(last.width) * last.height * 4);
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 3 < last.bytes.size(); i += 4) {
        std::uint32_t pixel;
        std::memcpy(&pixel, &last.bytes[i], 4);
        colours.insert(pixel);
    }
    EXPECT_GT(colours.size(), 20u);

    // Stop while frames stream: the pipeline stop ends the loop at once.
    const support::Deadline stopping;
    thread->Stop();
    EXPECT_LT(stopping.Elapsed(), support::Generous(kStopTime));
    EXPECT_FALSE(pipeline->IsStarted());

    // A thermal scene: a real spread of values inside the family's valid window, the centre
    // value among them (the worker's own state, read once it has ended).
    const pipeline::DisplayRange range = thread->GetRange();
    EXPECT_GT(range.min, 3000);
    EXPECT_LT(range.max, 62000);
    EXPECT_GT(thread->RangeSpan(), 50);
    EXPECT_GE(thread->centreValue, range.min);
    EXPECT_LE(thread->centreValue, range.max);
    thread.reset();

    // A worker on a started pipeline of a camera that no longer sends stops within one
    // retrieval time-out and one pause.
    ASSERT_TRUE(manager.Stop().IsOK());
    ASSERT_TRUE(pipeline->Start().IsOK());
    CountingPipeline counted(*pipeline);
    Thread idle(nullptr, nullptr, device, &counted, camera.SensorWidth(), camera.SensorHeight(), 0, 0, false);
    ASSERT_TRUE(idle.Start());
    ASSERT_TRUE(support::WaitFor([&] { return counted.retrievals > 0; })); // waiting in one
    const support::Deadline idleStopping;
    idle.Stop();
    EXPECT_LT(idleStopping.Elapsed(), support::Generous(kStopTime));

    pipeline.reset();
    KxStream::Free(stream);
    KxDevice::Free(device);
}
