#pragma once
// Test doubles for the worker: frames in memory, a scripted pipeline on a simulated clock, a
// real-time pipeline that streams frames, per-frame hooks and a recorder that log their calls, a
// display that keeps what it was shown.
#include "kx/KxPipeline.h"
#include "pipeline/DisplaySink.h"
#include "pipeline/FrameHooks.h"
#include "pipeline/FrameRecorder.h"
#include "pipeline/Thread.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// A frame of width × rows 16-bit values followed by `trailerBytes` bytes.
class FakeFrame : public KxBuffer {
public:
    FakeFrame(int width, int rows, std::size_t trailerBytes = 0)
        : width(width), rows(rows), words((std::size_t(width) * rows * 2 + trailerBytes + 1) / 2, 0)
    {
        const auto bytes = static_cast<std::uint32_t>(std::size_t(width) * rows * 2 + trailerBytes);
        Attach(reinterpret_cast<std::uint8_t*>(words.data()), bytes, bytes);
    }
    std::uint16_t* Pixels() { return words.data(); }
    std::uint16_t& At(int x, int y) { return words[std::size_t(y) * width + x]; }
    void Fill(std::uint16_t v) { std::fill(words.begin(), words.begin() + std::size_t(width) * rows, v); }
    std::uint8_t* Trailer() { return reinterpret_cast<std::uint8_t*>(words.data()) + std::size_t(width) * rows * 2; }
    // Status block bytes: events on inputs 1 and 2, levels of inputs 1 and 2.
    void SetStatus(std::uint8_t events1, std::uint8_t events2, std::uint8_t level1, std::uint8_t level2)
    {
        std::uint8_t* s = Trailer();
        s[2] = events1;
        s[3] = events2;
        s[10] = level1;
        s[11] = level2;
    }
    void SetAcquired(std::uint32_t bytes) { Attach(GetDataPointer(), GetSize(), bytes); }

    const int width, rows;

private:
    std::vector<std::uint16_t> words;
};

class SimClock : public ThreadClock {
public:
    std::uint32_t GetTickCount() override { return now; }
    void Sleep(std::uint32_t ms) override
    {
        sleeps.push_back(ms);
        now += ms;
    }
    std::uint32_t now = 1'000'000;
    std::vector<std::uint32_t> sleeps;
};

// Hands out a scripted series of results on a simulated clock; when the script runs out it
// asks the worker to stop and reports a time-out.
class ScriptedPipeline : public KxPipeline {
public:
    struct Step {
        enum Kind { Frame, Broken, Timeout } kind;
        KxBuffer* frame;
        std::uint32_t advanceMs; // simulated time before the result arrives
    };

    ScriptedPipeline(SimClock& clock, Thread*& worker) : clock(clock), worker(worker) { }

    void AddFrame(KxBuffer* f, std::uint32_t afterMs) { steps.push_back({Step::Frame, f, afterMs}); }
    void AddBroken(KxBuffer* f, std::uint32_t afterMs) { steps.push_back({Step::Broken, f, afterMs}); }
    void AddTimeout() { steps.push_back({Step::Timeout, nullptr, 1000}); }

    KxResult RetrieveNextBuffer(KxBuffer** buffer, std::uint32_t timeoutMs, KxResult* operationResult) override
    {
        timeouts.push_back(timeoutMs);
        if (steps.empty()) {
            worker->stopRequested = true;
            clock.now += timeoutMs;
            return KxResult(KxResult::Timeout);
        }
        const Step s = steps.front();
        steps.pop_front();
        clock.now += s.advanceMs;
        if (s.kind == Step::Timeout)
            return KxResult(KxResult::Timeout);
        *buffer = s.frame;
        if (operationResult)
            *operationResult = s.kind == Step::Broken ? KxResult(KxResult::InvalidFrame) : KxResult::OK();
        ++held;
        return KxResult::OK();
    }
    KxResult ReleaseBuffer(KxBuffer* buffer) override
    {
        released.push_back(buffer);
        --held;
        return KxResult::OK();
    }
    bool IsStarted() const override { return false; }

    SimClock& clock;
    Thread*& worker;
    std::deque<Step> steps;
    std::vector<std::uint32_t> timeouts;
    std::vector<KxBuffer*> released;
    int held = 0;
};

// Real time: while started and streaming, delivers its frame every `intervalMs`; otherwise a
// retrieval waits out its time-out. Stop ends a waiting retrieval at once only when
// `stopWakesRetrieval` is set.
class StreamingPipeline : public KxPipeline {
public:
    explicit StreamingPipeline(KxBuffer* frame, int intervalMs, bool streaming = true, bool stopWakesRetrieval = true)
        : frame(frame), intervalMs(intervalMs), streaming(streaming), stopWakesRetrieval(stopWakesRetrieval)
    {
    }
    KxResult Start() override
    {
        std::lock_guard<std::mutex> lock(m);
        started = true;
        return KxResult::OK();
    }
    KxResult Stop() override
    {
        {
            std::lock_guard<std::mutex> lock(m);
            started = false;
            ++stops;
        }
        cv.notify_all();
        return KxResult::OK();
    }
    bool IsStarted() const override
    {
        std::lock_guard<std::mutex> lock(m);
        return started;
    }
    KxResult RetrieveNextBuffer(KxBuffer** buffer, std::uint32_t timeoutMs, KxResult* operationResult) override
    {
        std::unique_lock<std::mutex> lock(m);
        ++retrievals;
        const bool deliver = started && streaming;
        const auto wait = std::chrono::milliseconds(deliver ? intervalMs : int(timeoutMs));
        const int stopsBefore = stops;
        cv.wait_for(lock, wait, [&] { return stopWakesRetrieval && stops != stopsBefore; });
        if (!deliver || !started)
            return KxResult(KxResult::Timeout);
        *buffer = frame;
        if (operationResult)
            *operationResult = KxResult::OK();
        ++delivered;
        return KxResult::OK();
    }
    KxResult ReleaseBuffer(KxBuffer*) override
    {
        std::lock_guard<std::mutex> lock(m);
        ++releasedCount;
        return KxResult::OK();
    }
    int Delivered() const
    {
        std::lock_guard<std::mutex> lock(m);
        return delivered;
    }
    // Retrievals begun: the worker is waiting in one once this has grown (and none was delivered).
    int Retrievals() const
    {
        std::lock_guard<std::mutex> lock(m);
        return retrievals;
    }
    int Released() const
    {
        std::lock_guard<std::mutex> lock(m);
        return releasedCount;
    }

private:
    KxBuffer* const frame;
    const int intervalMs;
    const bool streaming, stopWakesRetrieval;
    mutable std::mutex m; // guards everything below
    std::condition_variable cv;
    bool started = false;
    int stops = 0, retrievals = 0, delivered = 0, releasedCount = 0;
};

// Passes every call on to another pipeline and counts the retrievals begun, so that a test can
// wait until the worker is inside one.
class CountingPipeline : public KxPipeline {
public:
    explicit CountingPipeline(KxPipeline& inner) : inner(inner) { }
    KxResult Start() override { return inner.Start(); }
    KxResult Stop() override { return inner.Stop(); }
    bool IsStarted() const override { return inner.IsStarted(); }
    KxResult Reset() override { return inner.Reset(); }
    KxResult RetrieveNextBuffer(KxBuffer** buffer, std::uint32_t timeoutMs, KxResult* operationResult) override
    {
        ++retrievals;
        return inner.RetrieveNextBuffer(buffer, timeoutMs, operationResult);
    }
    KxResult ReleaseBuffer(KxBuffer* buffer) override { return inner.ReleaseBuffer(buffer); }
    std::atomic<int> retrievals{0};

private:
    KxPipeline& inner;
};

class LoggingHooks : public FrameHooks {
public:
    void EvaluateAlarm(const Thread&) override
    {
        log.push_back("alarm");
        if (onAlarm)
            onAlarm();
    }
    void ShowTriggerInputs(const Thread&) override { log.push_back("triggers"); }
    std::vector<std::string> log;
    std::function<void()> onAlarm; // runs on the worker after the frame's rendering
};

// Logs each writer call with the first pixel of the frame it got, and keeps the records.
class LoggingRecorder : public FrameRecorder {
public:
    // What a record held, copied while the frame was still held.
    struct Seen {
        std::uint16_t firstPixel;
        FrameStamp stamp;
        int width, height, family;
        std::int32_t rangeMid, rangeSpan, triggerCount;
        std::string folder;
        RadiometricState model;
    };
    void SaveBitmap(const FrameRecord& r, const KxBuffer& image) override
    {
        Keep(r);
        calls.push_back("bmp " + std::to_string(image.GetSize()));
        EXPECT_EQ(image.GetImage()->GetPixelType(), std::uint32_t(KxPixelRGB8));
        bitmaps.emplace_back(image.GetDataPointer(), image.GetDataPointer() + image.GetSize());
    }
    void SaveImgFromTrailer(const FrameRecord& r) override { calls.push_back("img-trailer " + Keep(r)); }
    void SaveImgComposed(const FrameRecord& r) override { calls.push_back("img-composed " + Keep(r)); }
    void AppendSeqFromTrailer(const FrameRecord& r, SequenceRecording& s) override
    {
        Append(s, "seq-trailer " + Keep(r));
    }
    void AppendSeqComposed(const FrameRecord& r, SequenceRecording& s) override
    {
        Append(s, "seq-composed " + Keep(r));
    }
    void SaveRaw(const FrameRecord& r) override { calls.push_back("raw " + Keep(r)); }
    std::vector<std::string> calls;
    std::vector<Seen> records;
    std::vector<std::vector<std::uint8_t>> bitmaps; // the display buffers the bitmap writer got

private:
    std::string Keep(const FrameRecord& r)
    {
        std::uint16_t v;
        std::memcpy(&v, r.frame.GetDataPointer(), 2);
        records.push_back(
            {v, r.stamp, r.width, r.height, r.family, r.rangeMid, r.rangeSpan, r.triggerCount, r.folder, r.model});
        return std::to_string(v);
    }
    void Append(SequenceRecording& s, std::string call)
    {
        calls.push_back(std::move(call));
        if (++s.framesWritten >= s.target)
            s.recording = false;
    }
};

// Keeps a copy of every picture the worker shows, taken as the display takes it (this sink is the
// images' reader, on the worker's thread), and reports the client size the test sets.
class RecordingSink : public DisplaySink {
public:
    struct Picture {
        int width = 0, height = 0;
        std::vector<std::uint8_t> bytes; // 32-bit pixels: blue, green, red, 255
        std::array<std::uint8_t, 3> Pixel(int x, int y) const
        {
            const std::size_t at = (std::size_t(y) * width + x) * 4;
            return {bytes.at(at + 2), bytes.at(at + 1), bytes.at(at)};
        }
        std::vector<std::uint8_t> Rgb24() const
        {
            std::vector<std::uint8_t> rgb(bytes.size() / 4 * 3);
            pipeline::ConvertXrgb32ToRgb24(bytes.data(), bytes.size() / 4, rgb.data());
            return rgb;
        }
    };

    void ShowFrame(const std::shared_ptr<pipeline::DisplayImages>& images) override
    {
        const std::uint8_t* p = images->TakeNewest();
        Picture picture{images->Width(), images->Height(),
            p ? std::vector<std::uint8_t>(p, p + images->Bytes()) : std::vector<std::uint8_t>{}};
        std::lock_guard<std::mutex> lock(m);
        pictures.push_back(std::move(picture));
    }
    DisplaySize ClientSize() const override
    {
        std::lock_guard<std::mutex> lock(m);
        return size;
    }
    void SetClientSize(int width, int height)
    {
        std::lock_guard<std::mutex> lock(m);
        size = {width, height};
    }
    std::vector<Picture> Pictures() const
    {
        std::lock_guard<std::mutex> lock(m);
        return pictures;
    }

private:
    mutable std::mutex m; // guards pictures and size: the worker shows, the test reads
    std::vector<Picture> pictures;
    DisplaySize size;
};
