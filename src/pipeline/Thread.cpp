#include "pipeline/Thread.h"

#include "kx/KxPipeline.h"
#include "pipeline/FrameHooks.h"
#include "pipeline/FrameRecorder.h"
#include "radiometry/RadiometricModel.h"
#include "sys/SysTime.h"

#include <bit>
#include <cstdio>
#include <future>
#include <optional>
#include <system_error>

#include <sys/resource.h>
#include <unistd.h>

static_assert(std::endian::native == std::endian::little, "raw frames are little-endian 16-bit values");

namespace {

std::string SensorLogName()
{
    const sys::LocalTime t = sys::ReadLocalTime();
    char name[64];
    std::snprintf(
        name, sizeof name, "Sensor_%04d%02d%02d_%02d%02d%02d.log", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return name;
}

// One step above normal priority for the calling thread. Raising a thread above the default
// needs a privilege (or an RLIMIT_NICE allowance) on Linux; without it the worker runs at normal
// priority, which only costs smoothness under load.
void RaiseOwnPriority()
{
    const id_t tid = static_cast<id_t>(gettid());
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, tid);
    if (errno != 0)
        return;
    (void)setpriority(PRIO_PROCESS, tid, nice - 1);
}

} // namespace

Thread::Thread(FrameHooks* dialog, DisplaySink* display, KxDevice* device, KxPipeline* pipeline, int imageWidth,
    int imageHeight, int cameraFamily, int irWindowing, bool imageFlipped)
    : dialog(dialog), display(display), device(device), pipeline(pipeline),
      height(pipeline::ImageHeightFor(cameraFamily, imageHeight, irWindowing)), width(imageWidth), family(cameraFamily),
      flip(imageFlipped), hasTrailer(pipeline::FrameHasTrailer(cameraFamily, irWindowing)), spotX(imageWidth / 2),
      spotY(pipeline::ImageHeightFor(cameraFamily, imageHeight, irWindowing) / 2), logFileName(SensorLogName()),
      area(pipeline::DefaultArea(width, height)), palette(pipeline::GreyPalette()),
      renderPalette(pipeline::GreyPalette()), images(std::make_shared<pipeline::DisplayImages>(width, height))
{
    // A failed allocation leaves images or a display buffer of size 0: rendering, or the bitmap's
    // conversion, is then skipped.
    if (width > 0 && height > 0) {
        (void)displayBuffer.GetImage()->Alloc(
            static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), KxPixelRGB8, 0);
    }
    const pipeline::RangeBounds b = pipeline::InitialRangeBounds(family);
    boundsPacked.store(std::uint32_t{b.lower} | std::uint32_t{b.upper} << 16);
}

Thread::~Thread()
{
    if (threadHandle.joinable())
        Stop();
}

// ---- Start and stop ----

bool Thread::Start()
{
    if (threadHandle.joinable())
        return false;
    std::promise<std::uint32_t> started;
    std::future<std::uint32_t> startedId = started.get_future();
    try {
        threadHandle = std::thread([this, &started] {
            RaiseOwnPriority();
            workerThread.store(std::this_thread::get_id());
            started.set_value(static_cast<std::uint32_t>(gettid()));
            ThreadStart(this);
        });
    } catch (const std::system_error&) {
        return false;
    }
    threadId = startedId.get();
    return true;
}

std::uint32_t Thread::ThreadStart(Thread* thread)
{
    const std::uint32_t result = thread->Run();
    thread->exitCode.store(result);
    return result;
}

void Thread::RequestStop()
{
    {
        std::lock_guard<std::mutex> lock(stopLock);
        stopRequested.store(true);
    }
    stopSignal.notify_all();
}

void Thread::Stop()
{
    RequestStop();
    if (pipeline && pipeline->IsStarted())
        pipeline->Stop().Report("Pipeline stop");
    // Called from the worker itself (say, from a per-frame step), it cannot wait for itself: the
    // request alone ends the loop. The owner's thread handle is not touched there.
    if (workerThread.load() == std::this_thread::get_id())
        return;
    if (threadHandle.joinable())
        threadHandle.join();
    workerThread.store(std::thread::id());
    threadId = 0;
}

std::uint32_t Thread::Tick()
{
    return clock ? clock->GetTickCount() : sys::GetTickCount();
}

void Thread::Pause(std::uint32_t ms)
{
    if (clock) {
        clock->Sleep(ms);
        return;
    }
    std::unique_lock<std::mutex> lock(stopLock);
    stopSignal.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopRequested.load(); });
}

// ---- The worker ----

std::uint32_t Thread::Run()
{
    startTick.store(Tick());
    framesReceived.store(0);
    std::uint32_t lastStatisticsTick = startTick.load();
    std::uint32_t lastDisplayTick = Tick();

    while (!stopRequested.load()) {
        KxBuffer* frame = nullptr;
        KxResult operation;
        const KxResult got = pipeline ? pipeline->RetrieveNextBuffer(&frame, kRetrieveTimeoutMs, &operation)
                                      : KxResult(KxResult::NotFound);
        if (got.IsFailure() || !frame) {
            Pause(kRetryPauseMs); // nothing to release
            continue;
        }
        if (operation.IsFailure()) {
            pipeline->ReleaseBuffer(frame).Report(
                "Buffer release"); // a broken frame: no stamp, no count, requests stay pending
            continue;
        }

        timing.Stamp();
        framesReceived.fetch_add(1);
        DecodeTriggerStatus(reinterpret_cast<const std::uint8_t*>(frame->GetDataPointer()), frame->GetAcquiredSize());

        if (static_cast<std::int32_t>(Tick() - lastDisplayTick - kRenderIntervalMs) > 0) {
            lastDisplayTick = Tick();
            RenderFrame(reinterpret_cast<const std::uint16_t*>(frame->GetDataPointer()), frame->GetAcquiredSize(),
                lastStatisticsTick);
        }

        if (dialog) {
            dialog->EvaluateAlarm(*this);
            dialog->ShowTriggerInputs(*this);
        }

        ServeSaveRequests(*frame);
        pipeline->ReleaseBuffer(frame).Report("Buffer release");
    }
    return 0;
}

void Thread::RenderFrame(const std::uint16_t* raw, std::size_t frameBytes, std::uint32_t& lastStatisticsTick)
{
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // The pipeline's buffers follow the camera's size while this worker keeps the size it was
    // built with: a frame too short for the image is not rendered rather than read past its end.
    if (!raw || n == 0 || frameBytes < n * 2)
        return;

    // Display range: recomputed from each rendered frame unless held; a pending "once" request
    // is taken before the scan so that a new one made meanwhile is not lost.
    pipeline::DisplayRange range;
    const bool once = rangeRecomputeOnce.exchange(false);
    if (!rangeHeld.load() || once) {
        range = pipeline::ComputeDisplayRange(raw, n, GetRangeBounds());
        rangePacked.store(PackRange(range));
    } else {
        range = GetRange();
    }

    const std::int32_t sx = spotX.load(), sy = spotY.load();
    if (sx >= 0 && sx < width && sy >= 0 && sy < height) {
        spotValue.store(raw[static_cast<std::size_t>(width) * sy + sx]);
    }
    centreValue.store(pipeline::CentreValue(raw, width, height));
    centreMeasured.store(true); // after the value: a reader that sees the flag sees a measured value

    const pipeline::MeasurementArea currentArea = GetArea(); // one copy for statistics and overlay
    if (Tick() - lastStatisticsTick > kStatisticsIntervalMs) {
        StoreAreaStatistics(raw, currentArea);
        lastStatisticsTick = Tick();
    }

    rangeSpan = pipeline::RangeSpan(range);
    rangeMid = pipeline::RangeMid(range);

    if (paletteVersion.load() != renderPaletteVersion) {
        std::lock_guard<std::mutex> lock(paletteLock);
        renderPalette = palette;
        renderPaletteVersion = paletteVersion.load();
    }
    mapper.Prepare(range, renderPalette);
    mapper.Map(raw, n, images->Drawing(), images->Bytes(), flip, pipeline::PixelLayout::Xrgb32);

    if (images->Bytes() == 0)
        return;
    DrawAreaOverlay(currentArea);
    images->Publish();
    if (display)
        display->ShowFrame(images);
}

void Thread::DecodeTriggerStatus(const std::uint8_t* data, std::size_t frameBytes)
{
    // The status block follows the image rows; a frame without one (family 2, family 1 windowed,
    // or one cut short) carries no trigger state. The counters wrap (atomic arithmetic).
    const std::size_t imageBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 2;
    if (!data || !pipeline::FamilyHasTrailer(family) || frameBytes < imageBytes + pipeline::kFrameStatusSize)
        return;
    const pipeline::FrameStatus status = pipeline::DecodeFrameStatus(data + imageBytes);
    if (status.input1Event) {
        port1Count.fetch_add(1);
        triggerCount.fetch_add(1);
    }
    port1Level.store(status.input1High ? 1 : 0);
    port2Level.store(status.input2High ? 1 : 0);
    if (status.input2Event) {
        port2Count.fetch_add(1);
        triggerCount.fetch_add(1);
    }
}

void Thread::StoreAreaStatistics(const std::uint16_t* raw, const pipeline::MeasurementArea& a)
{
    if (!a.active)
        return;
    const pipeline::RangeBounds b = GetRangeBounds();
    const pipeline::AreaStatistics s = pipeline::MeasureArea(raw, width, height, a, flip, b.lower, b.upper);
    areaMin.store(s.min);
    areaMax.store(s.max);
    if (s.count > 0)
        areaAverage.store(s.Average());
    areaCounted.store(s.count);
}

void Thread::ComputeAreaStatistics(const KxBuffer& frame)
{
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (!frame.GetDataPointer() || frame.GetAcquiredSize() < n * 2)
        return;
    StoreAreaStatistics(reinterpret_cast<const std::uint16_t*>(frame.GetDataPointer()), GetArea());
}

void Thread::DrawAreaOverlay(const pipeline::MeasurementArea& a)
{
    pipeline::DrawAreaOverlay(images->Drawing(), width, height, a, pipeline::PixelLayout::Xrgb32);
}

const KxBuffer& Thread::DisplayBuffer()
{
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (images->Bytes() == n * 4 && displayBuffer.GetSize() == n * 3)
        pipeline::ConvertXrgb32ToRgb24(images->Published(), n, displayBuffer.GetDataPointer());
    return displayBuffer;
}

// ---- Window-thread operations ----

void Thread::SetPalette(int index)
{
    const pipeline::Palette* p = pipeline::PaletteForIndex(index);
    if (!p)
        return;
    std::lock_guard<std::mutex> lock(paletteLock);
    palette = *p;
    paletteVersion.fetch_add(1);
}

pipeline::Palette Thread::GetPalette() const
{
    std::lock_guard<std::mutex> lock(paletteLock);
    return palette;
}

void Thread::SetIrFormat(int irFormat)
{
    if (const auto b = pipeline::RangeBoundsFor(family, irFormat)) {
        boundsPacked.store(std::uint32_t{b->lower} | std::uint32_t{b->upper} << 16);
    }
}

pipeline::RangeBounds Thread::GetRangeBounds() const
{
    const std::uint32_t v = boundsPacked.load();
    return {static_cast<std::uint16_t>(v), static_cast<std::uint16_t>(v >> 16)};
}

void Thread::SetArea(const pipeline::MeasurementArea& a)
{
    std::lock_guard<std::mutex> lock(areaLock);
    area = a;
}

pipeline::MeasurementArea Thread::GetArea() const
{
    std::lock_guard<std::mutex> lock(areaLock);
    return area;
}

pipeline::DisplayRange Thread::GetRange() const
{
    return UnpackRange(rangePacked.load());
}

void Thread::SetRange(pipeline::DisplayRange range)
{
    rangePacked.store(PackRange(range));
}

void Thread::SetRangeMin(std::uint16_t value)
{
    std::uint32_t old = rangePacked.load();
    while (!rangePacked.compare_exchange_weak(old, (old & 0xFFFF0000u) | value)) { }
}

void Thread::SetRangeMax(std::uint16_t value)
{
    std::uint32_t old = rangePacked.load();
    while (!rangePacked.compare_exchange_weak(old, (old & 0x0000FFFFu) | std::uint32_t{value} << 16)) { }
}

void Thread::MapFlyingSpot(int x, int y)
{
    const DisplaySize size = display ? display->ClientSize() : DisplaySize{};
    MapFlyingSpotInWindow(x, y, size.width, size.height);
}

void Thread::MapFlyingSpotInWindow(int x, int y, int windowWidth, int windowHeight)
{
    const pipeline::FramePixel p = pipeline::MapPointerToFrame(x, y, windowWidth, windowHeight, width, height, flip);
    spotX.store(p.column);
    spotY.store(p.row);
}

// ---- Writers ----

FrameRecord Thread::RecordOf(KxBuffer& frame) const
{
    const FrameStamp stamp{timing.stampSeconds, timing.stampMilliseconds, timing.stampTimezone};
    return FrameRecord{frame, stamp, width, height, family, rangeMid, rangeSpan, triggerCount.load(), baseFolder,
        model ? model->Snapshot() : RadiometricState{}};
}

void Thread::ServeSaveRequests(KxBuffer& frame)
{
    // Each request is cleared before its writer runs (atomically, so a request made meanwhile is
    // served on a later frame rather than lost). Without writers the requests are consumed, and
    // a recording ends at once so that the window sees it finish.
    FrameRecorder* const writer = recorder.load();
    std::optional<FrameRecord> record;
    const auto recordOfFrame = [&]() -> const FrameRecord& {
        if (!record)
            record.emplace(RecordOf(frame));
        return *record;
    };

    if (saveBmpRequested.exchange(false) && writer)
        writer->SaveBitmap(recordOfFrame(), DisplayBuffer());
    if (saveImgRequested.exchange(false)) {
        if (writer && !hasTrailer)
            writer->SaveImgComposed(recordOfFrame());
        else if (writer)
            writer->SaveImgFromTrailer(recordOfFrame());
    } else if (seqRecording.load()) {
        if (!writer) {
            seqRecording.store(false);
        } else {
            SequenceRecording sequence{seqRecording, seqFramesWritten, seqFrameTarget.load(), seqPath, seqFile};
            if (!hasTrailer)
                writer->AppendSeqComposed(recordOfFrame(), sequence);
            else
                writer->AppendSeqFromTrailer(recordOfFrame(), sequence);
        }
    }
    if (saveRawRequested.exchange(false) && writer)
        writer->SaveRaw(recordOfFrame());
}
