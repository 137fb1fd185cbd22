#pragma once
// The acquisition worker: pulls frames from the pipeline, stamps and counts them, renders at most
// one every 33 ms into the display images, keeps the live measurement values, decodes the
// trigger-input status of every valid frame, calls the main window's per-frame steps and serves
// the save requests.
//
// Sharing contract. The window thread and the worker share this object:
// - Public members are what both sides use. Single values are atomics that one side writes
//   whole (requests and counters from the window; live values, trigger counts and the clearing
//   of requests from the worker). The geometry (width, height, family, flip) and logFileName are
//   fixed at construction, and baseFolder before Start, so any thread reads them.
// - Three groups are handed over whole: the display range (rangeMin with rangeMax, one atomic
//   word), the measurement area and the palette (each under its own small lock that is held only
//   to copy the group, never while waiting for anything).
// - Private members are the worker's alone: the time base, the display buffer, the range mid and
//   span, the open sequence file, the rendering state. The file writers get a copy of what they
//   store in a FrameRecord (with a snapshot of the radiometric model) instead of this object.
// - The rendered pictures go to the display through DisplayImages, shared with the display
//   sink: the worker writes only the image it draws into, the display reads only the picture it
//   took, and the hand-over is one atomic exchange each way.
// - Start, Stop and destruction belong to the owner, on a thread other than the worker. The
//   per-frame steps (FrameHooks) get the worker as const and may not stop or destroy it; Stop
//   called on the worker itself only asks the loop to end.
#include "kx/KxBuffer.h"
#include "pipeline/CMMTiming.h"
#include "pipeline/DisplayImages.h"
#include "pipeline/DisplaySink.h"
#include "pipeline/FrameGeometry.h"
#include "pipeline/FrameRecord.h"
#include "pipeline/FrameRenderer.h"
#include "pipeline/Measurement.h"
#include "pipeline/Palette.h"
#include "sys/OutputFile.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class FrameHooks;
class FrameRecorder;
class KxDevice;
class KxPipeline;
class RadiometricModel;

// The worker's millisecond tick count and pause. Tests substitute a simulated clock; without one
// the worker uses the system tick count and a pause that a stop request cuts short.
class ThreadClock {
public:
    virtual ~ThreadClock() = default;
    virtual std::uint32_t GetTickCount() = 0;
    virtual void Sleep(std::uint32_t ms) = 0;
};

class Thread {
    // The links the worker uses: its owner's per-frame steps, the display it shows pictures on,
    // the camera and the pipeline.
    FrameHooks* const dialog;
    DisplaySink* const display;
    KxDevice* const device;
    KxPipeline* const pipeline;

public:
    static constexpr std::uint32_t kRetrieveTimeoutMs = 1000;
    static constexpr std::uint32_t kRetryPauseMs = 500;
    static constexpr std::int32_t kRenderIntervalMs = 33;
    static constexpr std::uint32_t kStatisticsIntervalMs = 500;

    // `dialog` receives the per-frame steps; `display` is handed each rendered picture and gives
    // the size that pointer positions are mapped from (either may be null). imageWidth and
    // imageHeight are the camera's as configured; the image rows follow from the family and the
    // windowing value.
    Thread(FrameHooks* dialog, DisplaySink* display, KxDevice* device, KxPipeline* pipeline, int imageWidth,
        int imageHeight, int cameraFamily, int irWindowing, bool imageFlipped);
    // Stops the worker if it still runs and waits for it. Never called on the worker itself.
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // ---- Start and stop (the owner's thread) ----
    // Creates the worker thread running ThreadStart, one step above normal priority where the
    // system allows it. Set the base folder before. False when no thread could be created.
    [[nodiscard]] bool Start();
    // Sets stopRequested, stops the pipeline if it is started (which ends a pending retrieval)
    // and waits for the worker to end. Never waits on the window thread, so the worker cannot
    // block it: the per-frame steps must only post to the window. Called on the worker itself
    // it cannot wait for itself: it only sets the request, and the loop ends after this frame;
    // the owner still stops (joins) and destroys the object from its own thread.
    void Stop();
    // Sets stopRequested and cuts short a pause of the worker.
    void RequestStop();
    static std::uint32_t ThreadStart(Thread* thread);
    // The worker's body; always returns 0.
    virtual std::uint32_t Run();

    // ---- Requests and geometry from the window thread ----
    // 0 grey, 1 iron, 2 rainbow; any other index leaves the palette unchanged. Shows from the
    // next rendered frame on.
    void SetPalette(int index);
    pipeline::Palette GetPalette() const;
    // Automatic-range bounds for a pixel format (0 signal, 1 and 2 temperature-linear).
    void SetIrFormat(int irFormat);
    pipeline::RangeBounds GetRangeBounds() const;
    // The measurement area, in display coordinates, handed over as one unit.
    void SetArea(const pipeline::MeasurementArea& area);
    pipeline::MeasurementArea GetArea() const;
    // rangeMin and rangeMax as one unit; the setters of one limit keep the other.
    pipeline::DisplayRange GetRange() const;
    void SetRange(pipeline::DisplayRange range);
    void SetRangeMin(std::uint16_t value);
    void SetRangeMax(std::uint16_t value);
    // Maps a pointer position over the display (its client coordinates) to spotX, spotY.
    void MapFlyingSpot(int x, int y);
    // The same for a display of the given size (what MapFlyingSpot asks the display for).
    void MapFlyingSpotInWindow(int x, int y, int windowWidth, int windowHeight);

    // The file writers for the save requests; null consumes requests without writing.
    void SetRecorder(FrameRecorder* recorder) { this->recorder.store(recorder); }
    // The model whose state each record carries (null: the start values); set before Start.
    void SetRadiometricModel(const RadiometricModel* model) { this->model = model; }
    // Substitute time source; set before Start.
    void SetClock(ThreadClock* clock) { this->clock = clock; }
    // The pictures folder the files go under; set before Start, read by any thread after.
    void SetBaseFolder(std::string folder) { baseFolder = std::move(folder); }
    const std::string& BaseFolder() const { return baseFolder; }
    // Appends one line to the temperature log of this worker (the file named at its creation, in
    // the recording folder under the base folder). Window thread; reads only the base folder and
    // the log file name. Defined with the temperature log (recording/).
    void WriteLogLine(double sensorTemperature, double housingTemperature, double centreTemperature) const;

    // ---- Owner's view of the worker ----
    // Whether a worker was started and not yet stopped (joined).
    bool IsJoinable() const { return threadHandle.joinable(); }

    // ---- Worker's own state, for the per-frame steps and for tests once the worker ended ----
    // The display buffer as saved to a bitmap: RGB8, width × height, rows top to bottom, the
    // area outline drawn; made from the last rendered picture on each call (black before the
    // first). Call it on the worker, or once it has ended.
    const KxBuffer& DisplayBuffer();
    // The rendered pictures as the display gets them.
    const pipeline::DisplayImages& Images() const { return *images; }
    std::int32_t RangeMid() const { return rangeMid; }
    std::int32_t RangeSpan() const { return rangeSpan; }

    // ---- Shared members ----
    std::uint32_t threadId = 0; // system thread id of the worker, 0 when stopped; owner's thread
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> saveImgRequested{false};
    std::atomic<bool> saveBmpRequested{false};
    std::atomic<bool> saveRawRequested{false};
    std::atomic<bool> seqRecording{false};
    std::atomic<std::int32_t> seqFramesWritten{0};
    std::atomic<std::int32_t> seqFrameTarget{10};
    std::atomic<std::uint32_t> exitCode{0};
    const std::int32_t height;
    const std::int32_t width;
    const int family;
    const bool flip;
    // Whether the frames carry the camera's trailer (status block and record skeleton): families 0
    // and 3, and family 1 at full frame. Records of frames without one are composed.
    const bool hasTrailer;
    std::atomic<std::uint16_t> areaAverage{0};
    std::atomic<std::uint16_t> areaMin{0};
    std::atomic<std::uint16_t> areaMax{0};
    std::atomic<std::int32_t> spotX;
    std::atomic<std::int32_t> spotY;
    std::atomic<std::uint32_t> centreValue{0};
    // Whether the values above hold measurements yet: centreMeasured from the first rendered
    // frame on (set after the value, so a reader that sees the flag sees a measured value);
    // areaCounted is the number of pixels the last area statistics counted (0 before the first,
    // and for an area where no pixel lay within the bounds).
    std::atomic<bool> centreMeasured{false};
    std::atomic<std::uint32_t> areaCounted{0};
    std::atomic<std::uint32_t> spotValue{0};
    std::atomic<bool> rangeHeld{false};
    std::atomic<bool> rangeRecomputeOnce{false};
    std::atomic<std::uint32_t> port1Level{0};
    std::atomic<std::uint32_t> port2Level{0};
    std::atomic<std::int32_t> port1Count{0};
    std::atomic<std::int32_t> port2Count{0};
    std::atomic<std::int32_t> triggerCount{0};
    std::atomic<std::uint32_t> startTick{0};
    std::atomic<std::int32_t> framesReceived{0};
    const std::string logFileName; // "Sensor_YYYYMMDD_HHMMSS.log"

private:
    std::uint32_t Tick();
    void Pause(std::uint32_t ms);
    // Everything a rendered frame does, from the display range to the hand-off.
    void RenderFrame(const std::uint16_t* raw, std::size_t frameBytes, std::uint32_t& lastStatisticsTick);
    // Trigger events and input levels from the status block of a valid frame, rendered or not:
    // an event flagged in a frame that is not rendered still counts.
    void DecodeTriggerStatus(const std::uint8_t* data, std::size_t frameBytes);
    void StoreAreaStatistics(const std::uint16_t* raw, const pipeline::MeasurementArea& area);
    // Area statistics of a raw frame; reads the area once. Frames too short for the image are
    // ignored.
    void ComputeAreaStatistics(const KxBuffer& frame);
    // Draws the measurement area over the picture being rendered.
    void DrawAreaOverlay(const pipeline::MeasurementArea& area);
    // The record of a received frame for the writers.
    FrameRecord RecordOf(KxBuffer& frame) const;
    // Serves the save requests of one valid frame, each cleared before its writer runs.
    void ServeSaveRequests(KxBuffer& frame);

    static std::uint32_t PackRange(pipeline::DisplayRange r)
    {
        return std::uint32_t{r.min} | std::uint32_t{r.max} << 16;
    }
    static pipeline::DisplayRange UnpackRange(std::uint32_t v)
    {
        return {static_cast<std::uint16_t>(v), static_cast<std::uint16_t>(v >> 16)};
    }

    std::atomic<std::uint32_t> rangePacked{0};  // rangeMin (low half), rangeMax (high half)
    std::atomic<std::uint32_t> boundsPacked{0}; // rangeLowerBound (low half), rangeUpperBound (high half)

    mutable std::mutex areaLock; // guards area
    pipeline::MeasurementArea area;

    mutable std::mutex paletteLock; // guards palette
    pipeline::Palette palette;
    std::atomic<std::uint32_t> paletteVersion{0}; // bumped after each palette change

    // Worker-only rendering state.
    pipeline::Palette renderPalette;
    std::uint32_t renderPaletteVersion = 0;
    pipeline::PaletteMapper mapper;

    std::string baseFolder;   // pictures folder; set before Start
    std::thread threadHandle; // not joinable once stopped; the owner's thread only
    // The worker's id, stored by the worker itself when it starts: lets Stop know whether it
    // runs on the worker without reading threadHandle, which the owner may still be assigning.
    std::atomic<std::thread::id> workerThread{};
    CMMTiming timing;
    // The rendered pictures (32-bit, shared with the display) and the 24-bit display buffer the
    // bitmap writer gets, filled from the last picture when a bitmap is saved.
    std::shared_ptr<pipeline::DisplayImages> images;
    KxBuffer displayBuffer;    // RGB8 width × height
    std::int32_t rangeMid = 0; // of the last rendered frame
    std::int32_t rangeSpan = 0;
    std::string seqPath;     // the open sequence file and its path
    sys::OutputFile seqFile; // closed with the object

    std::atomic<FrameRecorder*> recorder{nullptr};
    const RadiometricModel* model = nullptr;
    ThreadClock* clock = nullptr;
    std::mutex stopLock; // pairs with stopSignal for the worker's pause
    std::condition_variable stopSignal;
};
