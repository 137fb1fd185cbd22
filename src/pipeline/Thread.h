#pragma once
// The acquisition worker: pulls frames from the pipeline, stamps and counts them, renders at most
// one every 33 ms into the RGB display buffer, keeps the live measurement values, decodes the
// trigger-input status, calls the main window's per-frame steps and serves the save requests.
//
// The window thread and the worker share this object. Single values are atomics that one side
// writes whole; three groups are handed over whole: the display range (rangeMin with rangeMax,
// one atomic word), the measurement area and the palette (each under its own small lock that is
// held only to copy the group, never while waiting for anything).
#include "kx/KxBuffer.h"
#include "pipeline/CMMTiming.h"
#include "pipeline/DisplaySink.h"
#include "pipeline/FrameGeometry.h"
#include "pipeline/FrameRenderer.h"
#include "pipeline/Measurement.h"
#include "pipeline/Palette.h"
#include "sys/OutputFile.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class FrameHooks;
class FrameRecorder;
class KxDevice;
class KxPipeline;

// The worker's millisecond tick count and pause. Tests substitute a simulated clock; without one
// the worker uses the system tick count and a pause that a stop request cuts short.
class ThreadClock {
public:
    virtual ~ThreadClock() = default;
    virtual std::uint32_t GetTickCount() = 0;
    virtual void Sleep(std::uint32_t ms) = 0;
};

class Thread {
public:
    static constexpr std::uint32_t kRetrieveTimeoutMs = 1000;
    static constexpr std::uint32_t kRetryPauseMs = 500;
    static constexpr std::int32_t kRenderIntervalMs = 33;
    static constexpr std::uint32_t kStatisticsIntervalMs = 500;

    // `dialog` receives the per-frame steps; `display` is handed each rendered picture and gives
    // the size that pointer positions are mapped from (either may be null). imageWidth and
    // imageHeight are the camera's as configured; the image rows follow from the family and the
    // windowing value.
    Thread(FrameHooks* dialog, DisplaySink* display, KxDevice* device, KxPipeline* pipeline,
           int imageWidth, int imageHeight, int cameraFamily, int irWindowing, bool imageFlipped);
    // Stops the worker if it still runs.
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // ---- Start and stop (window thread) ----
    // Creates the worker thread running ThreadStart, one step above normal priority where the
    // system allows it. Fill baseFolder before. False when no thread could be created.
    bool Start();
    // Sets stopRequested, stops the pipeline if it is started (which ends a pending retrieval)
    // and waits for the worker to end. Never waits on the window thread, so the worker cannot
    // block it: the per-frame steps must only post to the window.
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
    // Substitute time source; set before Start.
    void SetClock(ThreadClock* clock) { this->clock = clock; }

    // ---- Per-frame operations (worker) ----
    // Area statistics of a raw frame; reads the area once. Frames too short for the image are
    // ignored.
    void ComputeAreaStatistics(const KxBuffer& frame);
    // Draws the current measurement area over displayBuffer.
    void DrawAreaOverlay();
    // Call sites of the writers (forwarded to the recorder).
    void SaveBitmap(const KxBuffer& image);
    void SaveImgFromTrailer(KxBuffer& frame);
    void SaveImgComposed(KxBuffer& frame);
    void AppendSeqFromTrailer(KxBuffer& frame);
    void AppendSeqComposed(KxBuffer& frame);
    void SaveRaw(const KxBuffer& frame);

    // ---- Members ----
    std::string baseFolder;             // pictures folder; set before Start
    std::thread threadHandle;           // not joinable once stopped
    std::uint32_t threadId = 0;         // system thread id of the worker, 0 when stopped
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> saveImgRequested{false};
    std::atomic<bool> saveBmpRequested{false};
    std::atomic<bool> saveRawRequested{false};
    std::atomic<bool> seqRecording{false};
    std::atomic<std::int32_t> seqFramesWritten{0};
    std::atomic<std::int32_t> seqFrameTarget{10};
    std::string seqPath;                // worker (sequence writer) only
    sys::OutputFile seqFile;            // worker only; closed with the object
    CMMTiming timing;                   // worker only
    std::atomic<std::uint32_t> exitCode{0};
    KxBuffer displayBuffer;             // RGB8 width × height, written by the worker
    FrameHooks* const dialog;
    DisplaySink* const display;
    KxDevice* const device;
    KxPipeline* const pipeline;
    const std::int32_t height;
    const std::int32_t width;
    const int family;
    const bool flip;
    std::atomic<std::int32_t> rangeMid{0};  // of the last rendered frame
    std::atomic<std::int32_t> rangeSpan{0};
    std::atomic<std::uint16_t> areaAverage{0};
    std::atomic<std::uint16_t> areaMin{0};
    std::atomic<std::uint16_t> areaMax{0};
    std::atomic<std::int32_t> spotX;
    std::atomic<std::int32_t> spotY;
    std::atomic<std::uint32_t> centreValue{0};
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
    std::string logFileName;            // "Sensor_YYYYMMDD_HHMMSS.log"

private:
    std::uint32_t Tick();
    void Pause(std::uint32_t ms);
    // Everything a rendered frame does, from the display range to the hand-off.
    void RenderFrame(const std::uint16_t* raw, std::size_t frameBytes, std::uint32_t& lastStatisticsTick);
    void StoreAreaStatistics(const std::uint16_t* raw, const pipeline::MeasurementArea& area);
    void DrawAreaOverlay(const pipeline::MeasurementArea& area);

    static std::uint32_t PackRange(pipeline::DisplayRange r) { return std::uint32_t{r.min} | std::uint32_t{r.max} << 16; }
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

    std::atomic<FrameRecorder*> recorder{nullptr};
    ThreadClock* clock = nullptr;
    std::mutex stopLock; // pairs with stopSignal for the worker's pause
    std::condition_variable stopSignal;
};
