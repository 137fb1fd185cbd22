// The camera layer against the simulated thermal camera over GigE Vision on 127.0.0.1, per family.
#include "camsim/SimulatedCamera.h"
#include "kx/KxAcquisitionStateManager.h"
#include "kx/KxDevice.h"
#include "kx/KxDeviceGEV.h"
#include "kx/KxDeviceInfoGEV.h"
#include "kx/KxLinkProbe.h"
#include "kx/KxStream.h"
#include "kx/KxStreamGEV.h"
#include "kx/KxStreamPipeline.h"
#include "kx/KxSystem.h"
#include "support/Wait.h"

#include <arv.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;

const char* const kAddress = "127.0.0.1";

// Times are asserted in the normal build only: sanitizers slow everything several times over.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kTimed = false;
#else
constexpr bool kTimed = true;
#endif

std::chrono::milliseconds Since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t);
}
// The frame rate each family starts with.
[[maybe_unused]] const double kDefaultRate[] = {60.0, 50.0, 30.0, 30.0};

// Counts notifications per node name; lets a test wait for one.
class RecordingSink : public KxGenEventSink {
public:
    void OnParameterChanged(KxGenParameter* parameter) override
    {
        std::lock_guard lock(mutex);
        ++counts[parameter->Name()];
        changed.notify_all();
    }
    int Count(const std::string& name)
    {
        std::lock_guard lock(mutex);
        return counts[name];
    }
    bool WaitFor(const std::string& name, int atLeast, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return counts[name] >= atLeast; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, int> counts;
};

class LinkSink : public KxDeviceEventSink {
public:
    void OnLinkLost(KxDevice*) override { Bump(lost); }
    void OnLinkRestored(KxDevice*) override { Bump(restored); }
    bool Wait(std::atomic<int>& counter, int atLeast, std::chrono::seconds timeout)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return counter >= atLeast; });
    }
    std::atomic<int> lost{0}, restored{0};

private:
    void Bump(std::atomic<int>& counter)
    {
        std::lock_guard lock(mutex);
        ++counter;
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
};

class AcquisitionSink : public KxAcquisitionStateEventSink {
public:
    void OnAcquisitionStateNotify(KxAcquisitionStateManager*, int state, std::uint32_t, std::uint32_t) override
    {
        states.push_back(state);
    }
    std::vector<int> states;
};

// Starts the camera, waiting while another program holds the GigE Vision port of 127.0.0.1.
bool StartCamera(camsim::SimulatedCamera& camera)
{
    return support::WaitFor([&] { return camera.Start(); }, 120s, 250ms);
}

class KxCamera : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        camera = std::make_unique<camsim::SimulatedCamera>(camsim::Options{GetParam()});
        ASSERT_TRUE(StartCamera(*camera));
        KxDeviceInfoGEV info{KxString(kAddress)};
        KxResult r;
        device = KxDevice::CreateAndConnect(&info, &r);
        ASSERT_TRUE(r.IsOK()) << r.GetCodeString().GetUnicode();
        ASSERT_NE(device, nullptr);
        parameters = device->GetParameters();
    }
    void TearDown() override
    {
        KxDevice::Free(device);
        camera.reset();
    }

    std::unique_ptr<camsim::SimulatedCamera> camera;
    KxDevice* device = nullptr;
    KxGenParameterArray* parameters = nullptr;
};

TEST_P(KxCamera, DiscoveryListsTheCameraWithKindAndManufacturerInformation)
{
    KxSystem system;
    ASSERT_TRUE(system.Find().IsOK());
    const KxDeviceInfo* found = nullptr;
    for (const KxDeviceInfo* info : system.GetDevices())
        if (info->GetConnectionID().GetUnicode() == kAddress)
            found = info;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetType(), 0);
    EXPECT_EQ(found->GetVendor().GetUnicode(), camera->VendorName());
    EXPECT_EQ(found->GetModel().GetUnicode(), camera->ModelName());
    EXPECT_EQ(found->GetManufacturerInfo().GetUnicode(), camera->ManufacturerInfo());
    EXPECT_EQ(found->GetSerialNumber().GetUnicode(), camera->SerialNumber());
    EXPECT_TRUE(found->IsReachable());
    EXPECT_EQ(found->GetInterfaceAddress().GetUnicode(), kAddress);

    // The camera sits under the loopback adapter, whose address is listed.
    bool loopbackListed = false;
    for (std::uint32_t i = 0; i < system.GetInterfaceCount(); ++i)
        if (const KxNetworkAdapter* adapter = system.GetInterface(i)->GetNetworkAdapter())
            loopbackListed |= adapter->GetIPAddress().GetUnicode() == kAddress;
    EXPECT_TRUE(loopbackListed);
}

TEST_P(KxCamera, TypedReadsWritesAndRefusals)
{
    EXPECT_TRUE(device->IsConnected());
    EXPECT_EQ(device->GetType(), 0);
    EXPECT_GT(parameters->GetCount(), 20u);

    std::int64_t width = 0, height = 0, format = 0;
    ASSERT_TRUE(parameters->GetIntegerValue("Width", width).IsOK());
    ASSERT_TRUE(parameters->GetIntegerValue("Height", height).IsOK());
    ASSERT_TRUE(parameters->GetEnumValue("PixelFormat", format).IsOK());
    EXPECT_EQ(width, camera->SensorWidth());
    EXPECT_EQ(height, camera->SensorHeight());
    EXPECT_EQ(std::uint32_t(format), camera->PixelFormat());
    KxString vendor;
    ASSERT_TRUE(parameters->GetStringValue("DeviceVendorName", vendor).IsOK());
    EXPECT_EQ(vendor.GetUnicode(), camera->VendorName());

    // Every node found by index is found again by its name, as the same object.
    for (std::uint32_t i = 0; i < parameters->GetCount(); ++i) {
        KxGenParameter* node = parameters->Get(i);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(parameters->Get(KxString(node->Name())), node) << node->Name();
    }

    // A write reaches the camera and reads back.
    KxGenInteger* debounce = parameters->GetInteger("TLParamsLocked");
    ASSERT_NE(debounce, nullptr);
    ASSERT_TRUE(debounce->SetValue(1).IsOK());
    EXPECT_EQ(camera->GetInteger("TLParamsLocked"), 1);
    std::int64_t v = 0;
    ASSERT_TRUE(debounce->GetValue(v).IsOK());
    EXPECT_EQ(v, 1);
    ASSERT_TRUE(debounce->SetValue(0).IsOK());

    // Wrong kind: no node, and the shortcut refuses without writing.
    EXPECT_EQ(parameters->GetFloat("Width"), nullptr);
    EXPECT_EQ(parameters->GetEnum("Width"), nullptr);
    EXPECT_EQ(parameters->SetFloatValue("Width", 100.0).GetCode(), KxResult::WrongType);
    EXPECT_EQ(parameters->SetStringValue("Width", "100").GetCode(), KxResult::WrongType);
    EXPECT_EQ(parameters->Get("NoSuchFeature"), nullptr);
    EXPECT_EQ(parameters->SetIntegerValue("NoSuchFeature", 1).GetCode(), KxResult::NotFound);
    // Range and access checks are on: refused before anything is written.
    std::int64_t max = 0;
    KxGenInteger* tl = parameters->GetInteger("TLParamsLocked");
    ASSERT_TRUE(tl->GetMax(max).IsOK());
    EXPECT_EQ(tl->SetValue(max + 1).GetCode(), KxResult::OutOfRange);
    EXPECT_EQ(camera->GetInteger("TLParamsLocked"), 0);
    EXPECT_EQ(parameters->SetStringValue("DeviceVendorName", "Other").GetCode(), KxResult::AccessDenied);
    EXPECT_EQ(parameters->SetEnumValue("PixelFormat", KxString("NoSuchEntry")).GetCode(), KxResult::OutOfRange);
}

TEST_P(KxCamera, NotifiesAfterWritesAndForPolledChanges)
{
    RecordingSink sink;
    for (std::uint32_t i = 0; i < parameters->GetCount(); ++i)
        ASSERT_TRUE(parameters->Get(i)->RegisterEventSink(&sink).IsOK());

    ASSERT_TRUE(parameters->SetIntegerValue("TLParamsLocked", 1).IsOK());
    EXPECT_EQ(sink.Count("TLParamsLocked"), 1); // delivered before the write returns
    EXPECT_TRUE(parameters->SetIntegerValue("TLParamsLocked", 99).IsFailure());
    EXPECT_EQ(sink.Count("TLParamsLocked"), 1); // a refused write tells nothing

    // A value the camera changes on its own is noticed by polling (trigger events: KxCameraEventsTest).
    const std::string polled = "Height";
    const std::int64_t value = camera->SensorHeight() - 2;
    ASSERT_TRUE(device->GetCommunicationParameters()->SetIntegerValue("LinkCheckInterval", 100).IsOK());
    // The poller takes the value it first reads as its baseline, so a change made before that read
    // goes unnoticed: the camera changes the value back and forth until a notification comes.
    int changes = 0;
    EXPECT_TRUE(support::WaitFor([&] {
        EXPECT_TRUE(camera->SetInteger(polled, changes++ % 2 ? value - 2 : value)) << polled;
        return sink.WaitFor(polled, 1, 500ms);
    })) << polled;

    // Unregistered: no more notifications.
    for (std::uint32_t i = 0; i < parameters->GetCount(); ++i)
        ASSERT_TRUE(parameters->Get(i)->UnregisterEventSink(&sink).IsOK());
    const int before = sink.Count(polled);
    camera->SetInteger(polled, value + 4);
    std::this_thread::sleep_for(300ms); // no notification may come meanwhile
    EXPECT_EQ(sink.Count(polled), before);
    ASSERT_TRUE(parameters->SetIntegerValue("TLParamsLocked", 0).IsOK());
    EXPECT_EQ(sink.Count("TLParamsLocked"), 1);
}

bool HasQzmRecord(const std::uint8_t* trailer, std::size_t bytes)
{
    for (std::size_t i = 0; i + 3 <= bytes; ++i)
        if (std::memcmp(trailer + i, "QZM", 3) == 0)
            return true;
    return false;
}

TEST_P(KxCamera, StreamsCompleteFramesOfTheRightSizeUntilStopped)
{
    KxResult r;
    KxStream* stream = KxStream::CreateAndOpen(KxString(kAddress), &r);
    ASSERT_TRUE(r.IsOK()) << r.GetCodeString().GetUnicode();
    ASSERT_TRUE(stream->IsOpen());
    auto* gev = dynamic_cast<KxStreamGEV*>(stream);
    ASSERT_NE(gev, nullptr);
    EXPECT_EQ(gev->GetLocalIPAddress().GetUnicode(), kAddress);
    EXPECT_NE(gev->GetLocalPort(), 0);

    // The destination Aravis wrote is the one we report: confirming it succeeds, another is refused.
    auto* gevDevice = dynamic_cast<KxDeviceGEV*>(device);
    ASSERT_NE(gevDevice, nullptr);
    EXPECT_TRUE(gevDevice->NegotiatePacketSize(0, 0).IsOK());
    // On loopback the adapter's MTU (64 KiB) decides: the largest size the camera describes.
    std::int64_t packetSize = 0;
    EXPECT_TRUE(parameters->GetIntegerValue("GevSCPSPacketSize", packetSize).IsOK());
    EXPECT_EQ(packetSize, 9000);
    const KxResult confirmed = gevDevice->SetStreamDestination(gev->GetLocalIPAddress(), gev->GetLocalPort(), 0);
    EXPECT_TRUE(confirmed.IsOK()) << confirmed.GetCodeString().GetUnicode();
    EXPECT_TRUE(gevDevice->SetStreamDestination(gev->GetLocalIPAddress(), gev->GetLocalPort() + 1, 0).IsFailure());

    const std::uint32_t bytesPerPixel = 2;
    const std::uint32_t frameBytes = camera->SensorWidth() * camera->SensorHeight() * bytesPerPixel;
    std::int64_t payload = 0;
    ASSERT_TRUE(parameters->GetIntegerValue("PayloadSize", payload).IsOK());
    EXPECT_EQ(payload, frameBytes);

    auto pipeline = std::make_unique<KxStreamPipeline>(stream);
    ASSERT_TRUE(pipeline->SetBufferSize(frameBytes).IsOK());
    ASSERT_TRUE(pipeline->SetBufferCount(8).IsOK());
    ASSERT_TRUE(pipeline->Start().IsOK());
    EXPECT_TRUE(pipeline->IsStarted());

    KxAcquisitionStateManager manager(device, stream, 0);
    AcquisitionSink states;
    ASSERT_TRUE(manager.RegisterEventSink(&states).IsOK());
    ASSERT_TRUE(manager.Start().IsOK());
    EXPECT_TRUE(manager.IsAcquiring());

    // A few seconds at the family's rate: every frame complete.
    int complete = 0, broken = 0, gaps = 0;
    std::uint64_t lastId = 0;
    const auto begin = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - begin < 3s) {
        KxBuffer* buffer = nullptr;
        KxResult operation;
        if (pipeline->RetrieveNextBuffer(&buffer, 1000, &operation).IsFailure())
            continue;
        // Block ids count the frames the camera sent: a gap is a frame lost on the way.
        if (lastId != 0 && buffer->GetBlockId() > lastId + 1)
            gaps += int(buffer->GetBlockId() - lastId - 1);
        lastId = buffer->GetBlockId();
        if (operation.IsOK()) {
            ++complete;
            EXPECT_EQ(buffer->GetAcquiredSize(), frameBytes);
            EXPECT_EQ(buffer->GetImage()->GetWidth(), std::uint32_t(camera->SensorWidth()));
            EXPECT_EQ(buffer->GetImage()->GetHeight(), std::uint32_t(camera->SensorHeight()));
            if (complete == 1 && camera->HasTrailer()) {
                const std::size_t pixelBytes = std::size_t(camera->SensorWidth()) * camera->ImageRows() * 2;
                EXPECT_TRUE(HasQzmRecord(buffer->GetDataPointer() + pixelBytes, frameBytes - pixelBytes));
            }
        } else {
            ++broken;
        }
        ASSERT_TRUE(pipeline->ReleaseBuffer(buffer).IsOK());
    }
    EXPECT_EQ(broken, 0);
    EXPECT_EQ(gaps, 0);
    EXPECT_GT(complete, 0);
    // The simulated camera keeps its rate only when not slowed down by the sanitizers.
    if (kTimed) {
        const double hz = kDefaultRate[GetParam()];
        EXPECT_GE(complete, int(hz * 3 * 0.8)) << "at " << hz << " Hz";
    }

    std::int64_t completedCount = 0, failed = -1;
    KxGenParameterArray* statistics = stream->GetParameters();
    ASSERT_TRUE(statistics->GetIntegerValue("FramesCompleted", completedCount).IsOK());
    ASSERT_TRUE(statistics->GetIntegerValue("FramesFailed", failed).IsOK());
    EXPECT_GE(completedCount, complete);
    EXPECT_EQ(failed, 0);

    // Stopped: the frames in flight drain (retrieved until a retrieval waits in vain), then
    // nothing comes.
    ASSERT_TRUE(manager.Stop().IsOK());
    EXPECT_FALSE(manager.IsAcquiring());
    EXPECT_EQ(states.states, (std::vector<int>{1, 0}));
    KxBuffer* late = nullptr;
    ASSERT_TRUE(support::WaitFor([&] {
        if (pipeline->RetrieveNextBuffer(&late, 500).IsFailure())
            return true;
        EXPECT_TRUE(pipeline->ReleaseBuffer(late).IsOK());
        return false;
    }));
    ASSERT_TRUE(pipeline->Reset().IsOK());
    ASSERT_TRUE(statistics->ExecuteCommand("Reset").IsOK());
    ASSERT_TRUE(statistics->GetIntegerValue("FramesCompleted", completedCount).IsOK());
    EXPECT_EQ(completedCount, 0);
    EXPECT_EQ(pipeline->RetrieveNextBuffer(&late, 500).GetCode(), KxResult::Timeout);

    // A waiting retrieval returns at once when the queued buffers are aborted. An abort made
    // before the retrieval began is not its concern, so the aborts go on until it has returned.
    std::atomic<bool> returned{false};
    std::thread aborter([&] {
        while (!returned) {
            EXPECT_TRUE(stream->AbortQueuedBuffers().IsOK());
            std::this_thread::sleep_for(20ms);
        }
    });
    const support::Deadline waiting;
    EXPECT_EQ(pipeline->RetrieveNextBuffer(&late, 10000).GetCode(), KxResult::Cancelled);
    returned = true;
    EXPECT_LT(waiting.Elapsed(), support::Generous(20ms)); // well short of the 10 s time-out
    aborter.join();

    // Acquisition again after the pipeline was stopped and given fewer, larger buffers: a frame
    // fills part of its buffer.
    ASSERT_TRUE(pipeline->Stop().IsOK());
    ASSERT_TRUE(pipeline->SetBufferSize(frameBytes + 4096).IsOK());
    ASSERT_TRUE(pipeline->SetBufferCount(3).IsOK());
    ASSERT_TRUE(pipeline->Start().IsOK());
    ASSERT_TRUE(manager.Start().IsOK());
    for (int i = 0; i < 5; ++i) {
        KxBuffer* again = nullptr;
        KxResult operation;
        ASSERT_TRUE(pipeline->RetrieveNextBuffer(&again, 3000, &operation).IsOK());
        EXPECT_TRUE(operation.IsOK());
        EXPECT_EQ(again->GetSize(), frameBytes + 4096);
        EXPECT_EQ(again->GetAcquiredSize(), frameBytes);
        ASSERT_TRUE(pipeline->ReleaseBuffer(again).IsOK());
    }
    ASSERT_TRUE(manager.Stop().IsOK());

    ASSERT_TRUE(pipeline->Stop().IsOK());
    ASSERT_TRUE(stream->Close().IsOK());
    EXPECT_FALSE(stream->IsOpen());
    pipeline.reset();
    KxStream::Free(stream);
}

// A restart (Stop, Start: a resize) that comes while a frame is between its pop and its hand-over
// waits for the hand-over, so the buffer handed out is never queued to the stream again: no later
// retrieval returns it while the caller holds it.
TEST_P(KxCamera, RestartDuringAHandOverNeverRequeuesTheHeldBuffer)
{
    KxResult r;
    KxStream* stream = KxStream::CreateAndOpen(KxString(kAddress), &r);
    ASSERT_TRUE(r.IsOK()) << r.GetCodeString().GetUnicode();
    const std::uint32_t frameBytes = camera->SensorWidth() * camera->SensorHeight() * 2;
    auto pipeline = std::make_unique<KxStreamPipeline>(stream);
    ASSERT_TRUE(pipeline->SetBufferSize(frameBytes).IsOK());
    ASSERT_TRUE(pipeline->SetBufferCount(4).IsOK());
    ASSERT_TRUE(pipeline->Start().IsOK());
    KxAcquisitionStateManager manager(device, stream, 0);
    ASSERT_TRUE(manager.Start().IsOK());

    std::thread restarter;
    std::atomic<bool> restarted{false};
    bool first = true;
    pipeline->SetHandOverHook([&] {
        if (!std::exchange(first, false))
            return;
        restarter = std::thread([&] {
            EXPECT_TRUE(pipeline->Stop().IsOK());
            EXPECT_TRUE(pipeline->Start().IsOK());
            restarted = true;
        });
        // A worker paused here gives the restart every chance to come in between.
        std::this_thread::sleep_for(50ms);
    });
    KxBuffer* held = nullptr;
    ASSERT_TRUE(pipeline->RetrieveNextBuffer(&held, 3000).IsOK());
    restarter.join();
    EXPECT_TRUE(restarted);
    pipeline->SetHandOverHook({});
    for (int i = 0; i < 8; ++i) {
        KxBuffer* next = nullptr;
        ASSERT_TRUE(pipeline->RetrieveNextBuffer(&next, 3000).IsOK());
        EXPECT_NE(next, held) << "frame " << i << " came in the buffer the caller holds";
        ASSERT_TRUE(pipeline->ReleaseBuffer(next).IsOK());
    }
    ASSERT_TRUE(pipeline->ReleaseBuffer(held).IsOK());

    ASSERT_TRUE(manager.Stop().IsOK());
    ASSERT_TRUE(pipeline->Stop().IsOK());
    pipeline.reset();
    KxStream::Free(stream);
}

TEST_P(KxCamera, LinkLostWhenTheCameraStopsAndRestoredWhenItAnswersAgain)
{
    LinkSink sink;
    ASSERT_TRUE(device->RegisterEventSink(&sink).IsOK());
    KxGenParameterArray* communication = device->GetCommunicationParameters();
    bool recovery = false;
    ASSERT_TRUE(communication->GetBooleanValue("LinkRecoveryEnabled", recovery).IsOK());
    EXPECT_TRUE(recovery);

    // The loss is the layer's own finding, well before Aravis's heartbeat gives up (5 s).
    const auto stopped = std::chrono::steady_clock::now();
    camera->Stop();
    ASSERT_TRUE(sink.Wait(sink.lost, 1, 15s));
    const auto notice = Since(stopped);
    EXPECT_FALSE(device->IsConnected());
    // A dead device fails at once with its own code instead of a time-out.
    std::int64_t width = 0;
    EXPECT_EQ(parameters->GetIntegerValue("Width", width).GetCode(), KxResult::NotConnected);
    KxResult r;
    EXPECT_EQ(KxStream::CreateAndOpen(KxString(kAddress), &r), nullptr);
    EXPECT_TRUE(r.IsFailure());

    ASSERT_TRUE(StartCamera(*camera));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(sink.Wait(sink.restored, 1, 15s));
    const auto restore = Since(started);
    if (kTimed) {
        EXPECT_LE(notice, 3000ms);
        EXPECT_LE(restore, 1500ms);
    }
    EXPECT_TRUE(device->IsConnected());
    ASSERT_TRUE(parameters->GetIntegerValue("Width", width).IsOK());
    EXPECT_EQ(width, camera->SensorWidth());
    EXPECT_EQ(sink.lost, 1);
    EXPECT_TRUE(device->UnregisterEventSink(&sink).IsOK());
}

TEST(KxCameraThreads, NodeMapCallsFromSeveralThreadsAreSerialised)
{
    camsim::SimulatedCamera camera(camsim::Options{3});
    ASSERT_TRUE(StartCamera(camera));
    KxDeviceInfoGEV info{KxString(kAddress)};
    KxDevice* device = KxDevice::CreateAndConnect(&info);
    ASSERT_NE(device, nullptr);
    KxGenParameterArray* parameters = device->GetParameters();
    RecordingSink sink; // keeps the poller reading alongside
    ASSERT_TRUE(parameters->Get(KxString("Width"))->RegisterEventSink(&sink).IsOK());
    ASSERT_TRUE(parameters->Get(KxString("TLParamsLocked"))->RegisterEventSink(&sink).IsOK());

    // A writer, two readers and the poller at once: every call must see whole, correct values.
    // Without the device lock Aravis's node evaluation races (the sanitizer build reports a use
    // after free here).
    std::atomic<bool> stop{false};
    std::atomic<int> wrongReads{0}, failures{0};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i)
            if (parameters->SetIntegerValue("TLParamsLocked", i & 1).IsFailure())
                ++failures;
    });
    auto reader = [&] {
        while (!stop) {
            std::int64_t width = 0, locked = -1;
            KxString vendor;
            if (parameters->GetIntegerValue("Width", width).IsFailure() ||
                parameters->GetIntegerValue("TLParamsLocked", locked).IsFailure() ||
                parameters->GetStringValue("DeviceVendorName", vendor).IsFailure())
                ++failures;
            else if (width != camera.SensorWidth() || (locked != 0 && locked != 1) ||
                vendor.GetUnicode() != camera.VendorName())
                ++wrongReads;
        }
    };
    std::thread reader1(reader), reader2(reader);
    std::this_thread::sleep_for(1500ms); // the calls go on meanwhile
    stop = true;
    writer.join();
    reader1.join();
    reader2.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(wrongReads, 0);
    EXPECT_TRUE(device->IsConnected());
    EXPECT_GT(sink.Count("TLParamsLocked"), 10);
    EXPECT_TRUE(parameters->Get(KxString("Width"))->UnregisterEventSink(&sink).IsOK());
    EXPECT_TRUE(parameters->Get(KxString("TLParamsLocked"))->UnregisterEventSink(&sink).IsOK());
    KxDevice::Free(device);
}

TEST(KxCameraLink, WithoutLinkRecoveryALostCameraStaysDisconnected)
{
    camsim::SimulatedCamera camera(camsim::Options{0});
    ASSERT_TRUE(StartCamera(camera));
    KxDeviceInfoGEV info{KxString(kAddress)};
    KxDevice* device = KxDevice::CreateAndConnect(&info);
    ASSERT_NE(device, nullptr);
    LinkSink sink;
    ASSERT_TRUE(device->RegisterEventSink(&sink).IsOK());
    ASSERT_TRUE(device->GetCommunicationParameters()->SetBooleanValue("LinkRecoveryEnabled", false).IsOK());

    camera.Stop();
    ASSERT_TRUE(sink.Wait(sink.lost, 1, 15s));
    ASSERT_TRUE(StartCamera(camera));
    EXPECT_FALSE(sink.Wait(sink.restored, 1, 4s));
    EXPECT_FALSE(device->IsConnected());

    // Switched on again, the layer reconnects.
    ASSERT_TRUE(device->GetCommunicationParameters()->SetBooleanValue("LinkRecoveryEnabled", true).IsOK());
    EXPECT_TRUE(sink.Wait(sink.restored, 1, 15s));
    EXPECT_TRUE(device->IsConnected());
    KxDevice::Free(device);
}

TEST(KxCameraLink, ProbeTellsAnsweringSilentAndCancelled)
{
    camsim::SimulatedCamera camera(camsim::Options{0});
    ASSERT_TRUE(StartCamera(camera));
    EXPECT_EQ(kx::ProbeCamera(kAddress, kAddress), kx::ProbeResult::Answered);
    camera.Stop();
    const kx::ProbeSettings settings;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(kx::ProbeCamera(kAddress, kAddress, settings), kx::ProbeResult::Silent);
    // Silence is told after every attempt's time-out, not sooner and not much later.
    const auto silent = Since(start);
    EXPECT_GE(silent, settings.attempts * settings.attemptTimeout - 10ms);
    if (kTimed) {
        EXPECT_LE(silent, settings.attempts * settings.attemptTimeout + 200ms);
    }
    std::atomic<int> asked{0};
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(kx::ProbeCamera(kAddress, kAddress, settings, [&] { return ++asked > 2; }), kx::ProbeResult::Cancelled);
    if (kTimed) {
        EXPECT_LE(Since(start), 200ms);
    }
}

TEST(KxCameraLink, FreeingADeviceWhileItsLinkIsRecoveredDoesNotWaitForTheCamera)
{
    // With recovery probing the silent address, and the camera's releases (its stream's and its own,
    // each of which writes to the camera) left to the releasing thread.
    camsim::SimulatedCamera camera(camsim::Options{0});
    ASSERT_TRUE(StartCamera(camera));
    KxDeviceInfoGEV info{KxString(kAddress)};
    KxDevice* device = KxDevice::CreateAndConnect(&info);
    ASSERT_NE(device, nullptr);
    KxResult r;
    KxStream* stream = KxStream::CreateAndOpen(KxString(kAddress), &r);
    ASSERT_NE(stream, nullptr) << r.GetCodeString().GetUnicode();
    LinkSink sink;
    ASSERT_TRUE(device->RegisterEventSink(&sink).IsOK());
    camera.Stop();
    ASSERT_TRUE(sink.Wait(sink.lost, 1, 15s));
    std::this_thread::sleep_for(700ms); // recovery probes meanwhile

    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(stream->Close().IsOK());
    KxStream::Free(stream);
    KxDevice::Free(device);
    if (kTimed) {
        EXPECT_LE(Since(start), 300ms);
    }
    // The camera back, a new connection takes it.
    ASSERT_TRUE(StartCamera(camera));
    device = KxDevice::CreateAndConnect(&info, &r);
    ASSERT_NE(device, nullptr) << r.GetCodeString().GetUnicode();
    std::int64_t width = 0;
    EXPECT_TRUE(device->GetParameters()->GetIntegerValue("Width", width).IsOK());
    KxDevice::Free(device);
}

std::string FamilyName(const ::testing::TestParamInfo<int>& info)
{
    return "Family" + std::to_string(info.param);
}

INSTANTIATE_TEST_SUITE_P(Families, KxCamera, ::testing::Values(0, 1, 2, 3), FamilyName);

} // namespace

// A GLib critical warning fails the test that is running: asking Aravis for the geometry of a
// buffer that holds no image, as the pipeline once did with broken frames, cannot pass unnoticed.
TEST(GlibCriticals, FailTheRunningTest)
{
    ArvBuffer* empty = arv_buffer_new_allocate(64);
    EXPECT_NONFATAL_FAILURE(arv_buffer_get_image_width(empty), "GLib critical");
    g_object_unref(empty);
}
