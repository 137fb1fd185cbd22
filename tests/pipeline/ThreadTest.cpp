// The worker: construction, the frame loop on a simulated clock (pacing, counting, status,
// statistics, requests, failures), the groups the window hands over, and real threads.
#include "PipelineFakes.h"

#include "pipeline/Thread.h"
#include "radiometry/RadiometricModel.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <ctime>
#include <regex>
#include <set>
#include <thread>

using namespace pipeline;

namespace {

std::array<std::uint8_t, 3> DisplayPixel(Thread& t, int x, int y)
{
    const std::uint8_t* p = t.DisplayBuffer().GetDataPointer() + (std::size_t(y) * t.width + x) * 3;
    return {p[0], p[1], p[2]};
}

std::array<std::uint8_t, 3> Entry(const Palette& p, int k)
{
    return {p[3 * k], p[3 * k + 1], p[3 * k + 2]};
}

// A worker on a scripted pipeline and a simulated clock, run on the test's own thread.
struct Rig {
    Rig(int family, int width, int height, int windowing = 0, bool flip = false)
        : pipe(clock, worker), thread(&hooks, &sink, nullptr, &pipe, width, height, family, windowing, flip)
    {
        worker = &thread;
        thread.SetClock(&clock);
        thread.SetRecorder(&recorder);
    }
    void Run() { EXPECT_EQ(thread.Run(), 0u); }

    SimClock clock;
    Thread* worker = nullptr;
    ScriptedPipeline pipe;
    LoggingHooks hooks;
    LoggingRecorder recorder;
    RecordingSink sink;
    Thread thread;
};

} // namespace

// ---- Construction ----

TEST(ThreadConstruction, GeometryAndStartValues)
{
    struct Case {
        int family, cameraWidth, cameraHeight, windowing;
        int rows;
        RangeBounds bounds;
    };
    const Case cases[] = {
        {0, 320, 246, 0, 240, {3000, 62000}},
        {1, 640, 483, 0, 480, {3000, 62000}},
        {1, 640, 120, 2, 120, {3000, 62000}},
        {2, 384, 288, 0, 288, {500, 65535}},
        {3, 1024, 770, 0, 768, {0, 65535}},
    };
    for (const Case& c : cases) {
        Thread t(nullptr, nullptr, nullptr, nullptr, c.cameraWidth, c.cameraHeight, c.family, c.windowing, false);
        SCOPED_TRACE(c.family);
        EXPECT_EQ(t.width, c.cameraWidth);
        EXPECT_EQ(t.height, c.rows);
        EXPECT_EQ(t.GetRangeBounds(), c.bounds);
        EXPECT_EQ(t.spotX, c.cameraWidth / 2);
        EXPECT_EQ(t.spotY, c.rows / 2);
        EXPECT_EQ(t.GetArea(), (MeasurementArea{c.cameraWidth / 2 - 5, c.rows / 2 - 5, 10, 10, true}));
        EXPECT_EQ(t.DisplayBuffer().GetSize(), std::uint32_t(c.cameraWidth * c.rows * 3));
        EXPECT_EQ(t.DisplayBuffer().GetImage()->GetPixelType(), std::uint32_t(KxPixelRGB8));
        EXPECT_EQ(t.DisplayBuffer().GetImage()->GetWidth(), std::uint32_t(c.cameraWidth));
        EXPECT_EQ(t.GetPalette(), GreyPalette());
        EXPECT_EQ(t.GetRange(), (DisplayRange{0, 0}));
        EXPECT_EQ(t.seqFrameTarget, 10);
        EXPECT_FALSE(t.rangeHeld || t.rangeRecomputeOnce || t.stopRequested || t.seqRecording);
        EXPECT_TRUE(std::regex_match(t.logFileName, std::regex(R"(Sensor_20\d{6}_\d{6}\.log)"))) << t.logFileName;
        EXPECT_EQ(t.threadId, 0u);
    }
}

TEST(ThreadConstruction, SetIrFormatAndPaletteSelection)
{
    Thread t0(nullptr, nullptr, nullptr, nullptr, 320, 246, 0, 0, false);
    t0.SetIrFormat(1);
    EXPECT_EQ(t0.GetRangeBounds(), (RangeBounds{2000, 62000}));
    t0.SetIrFormat(5); // unknown: bounds stay
    EXPECT_EQ(t0.GetRangeBounds(), (RangeBounds{2000, 62000}));
    t0.SetIrFormat(2);
    EXPECT_EQ(t0.GetRangeBounds(), (RangeBounds{3000, 62000}));

    Thread t3(nullptr, nullptr, nullptr, nullptr, 1024, 770, 3, 0, false);
    t3.SetIrFormat(1);
    EXPECT_EQ(t3.GetRangeBounds(), (RangeBounds{0, 65535}));

    t0.SetPalette(2);
    EXPECT_EQ(t0.GetPalette(), RainbowPalette());
    t0.SetPalette(-1);
    EXPECT_EQ(t0.GetPalette(), RainbowPalette());
    t0.SetPalette(1);
    EXPECT_EQ(t0.GetPalette(), IronPalette());
}

// The pointer is mapped from the display's size as the display gives it at that moment; without
// a display, or with one of no size, every position maps to the first pixel.
TEST(ThreadConstruction, FlyingSpotMapsFromTheDisplaysSize)
{
    struct Case {
        bool display;
        int displayWidth, displayHeight;
        bool flip;
        int x, y;
        int column, row;
    };
    const Case cases[] = {
        {false, 0, 0, false, 100, 100, 0, 0}, {true, 0, 0, false, 100, 100, 0, 0},
        {true, 640, 480, false, 320, 240, 160, 120}, {true, 640, 480, true, 320, 240, 159, 119},
        {true, 640, 480, true, 0, 0, 319, 239}, {true, 320, 240, false, 100, 50, 100, 50},
        {true, 160, 120, false, 100, 50, 200, 100},
        {true, 160, 120, false, 200, 150, 319, 239}, // past the display: the last pixel
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        sink.SetClientSize(c.displayWidth, c.displayHeight);
        Thread t(nullptr, c.display ? &sink : nullptr, nullptr, nullptr, 320, 246, 0, 0, c.flip);
        t.MapFlyingSpot(c.x, c.y);
        EXPECT_EQ(t.spotX, c.column) << c.displayWidth << "x" << c.displayHeight << " at " << c.x << "," << c.y;
        EXPECT_EQ(t.spotY, c.row) << c.displayWidth << "x" << c.displayHeight << " at " << c.x << "," << c.y;
    }

    // A display that changes size (the window was resized) is asked again at each mapping.
    RecordingSink sink;
    Thread t(nullptr, &sink, nullptr, nullptr, 320, 246, 0, 0, false);
    sink.SetClientSize(640, 480);
    t.MapFlyingSpot(320, 240);
    EXPECT_EQ(t.spotX, 160);
    sink.SetClientSize(320, 240);
    t.MapFlyingSpot(320, 240);
    EXPECT_EQ(t.spotX, 319);
    EXPECT_EQ(t.spotY, 239);
}

// ---- The frame loop ----

// At 50 frames per second every second frame is rendered (20 ms is not more than 33, 40 is);
// every frame is stamped, counted and passed to the per-frame steps, and its trigger events are
// counted whether it is rendered or not (counting rendered frames only would miss half of them).
TEST(ThreadLoop, RenderPacingAt50FramesPerSecond)
{
    Rig rig(3, 16, 770);
    const int frames = 60;
    std::vector<std::unique_ptr<FakeFrame>> store;
    for (int i = 1; i <= frames; ++i) {
        auto f = std::make_unique<FakeFrame>(16, 768, 32);
        f->Fill(5000);
        f->At(0, 0) = static_cast<std::uint16_t>(1000 + i); // the frame's minimum names it
        f->SetStatus(0x01, i % 3 == 0 ? 0x01 : 0x00, i % 2 ? 0 : 1, i % 2 ? 1 : 0);
        rig.pipe.AddFrame(f.get(), 20);
        store.push_back(std::move(f));
    }
    std::vector<int> shownMinimum; // rangeMin seen by the per-frame step of each frame
    rig.hooks.onAlarm = [&] { shownMinimum.push_back(rig.thread.GetRange().min); };
    rig.Run();

    ASSERT_EQ(shownMinimum.size(), std::size_t(frames));
    int events2 = 0;
    for (int i = 1; i <= frames; ++i) {
        const bool expectRendered = i % 2 == 0;
        // A frame that is not rendered leaves the previous rendered frame's range.
        EXPECT_EQ(shownMinimum[i - 1], expectRendered ? 1000 + i : (i == 1 ? 0 : 1000 + i - 1)) << "frame " << i;
        events2 += i % 3 == 0;
    }
    EXPECT_EQ(rig.thread.framesReceived, frames);
    EXPECT_EQ(rig.thread.port1Count, frames);
    EXPECT_EQ(rig.thread.port2Count, events2);
    EXPECT_EQ(rig.thread.triggerCount, frames + events2);
    // The last frame (60) had input 1 high and input 2 low.
    EXPECT_EQ(rig.thread.port1Level, 1u);
    EXPECT_EQ(rig.thread.port2Level, 0u);
    // Every frame: the alarm step, then the trigger display step.
    ASSERT_EQ(rig.hooks.log.size(), std::size_t(2 * frames));
    for (int i = 0; i < frames; ++i) {
        EXPECT_EQ(rig.hooks.log[2 * i], "alarm");
        EXPECT_EQ(rig.hooks.log[2 * i + 1], "triggers");
    }
    EXPECT_EQ(rig.pipe.released.size(), std::size_t(frames));
    EXPECT_EQ(rig.pipe.held, 0);
    EXPECT_EQ(rig.pipe.timeouts.front(), 1000u);
}

TEST(ThreadLoop, AreaStatisticsAtMostEvery500Milliseconds)
{
    Rig rig(3, 32, 770);
    std::vector<std::unique_ptr<FakeFrame>> store;
    for (int i = 1; i <= 60; ++i) {
        auto f = std::make_unique<FakeFrame>(32, 768, 32);
        f->Fill(static_cast<std::uint16_t>(2000 + i)); // the area's minimum names the frame
        rig.pipe.AddFrame(f.get(), 20);
        store.push_back(std::move(f));
    }
    std::vector<int> areaMinimum;
    rig.hooks.onAlarm = [&] { areaMinimum.push_back(rig.thread.areaMin); };
    rig.Run();

    // Rendered frames are the even ones, 40 ms apart; the statistics need more than 500 ms
    // since the start (frame 26 at 520 ms) and then since the previous run (frame 52 at 1040 ms).
    std::set<int> measured;
    for (int i = 1; i <= 60; ++i)
        if (areaMinimum[i - 1] != (i == 1 ? 0 : areaMinimum[i - 2]))
            measured.insert(i);
    EXPECT_EQ(measured, (std::set<int>{26, 52}));
    EXPECT_EQ(rig.thread.areaMin, 2052);
    EXPECT_EQ(rig.thread.areaMax, 2052);
    EXPECT_EQ(rig.thread.areaAverage, 2052);
}

TEST(ThreadLoop, SpotCentreRangeAndDisplay)
{
    Rig rig(0, 320, 246);
    FakeFrame f(320, 240, 32 + 100);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            f.At(x, y) = static_cast<std::uint16_t>(4000 + 10 * y);
    f.At(161, 119) = 5000;
    f.At(162, 119) = 5001;
    f.At(161, 120) = 5002;
    f.At(162, 120) = 5005;
    f.At(7, 9) = 2500;  // below the lower bound: left out of the range
    f.At(8, 9) = 62000; // at the upper bound: left out of the range
    rig.thread.MapFlyingSpotInWindow(20, 30, 320, 240);
    rig.thread.SetPalette(1);
    rig.pipe.AddFrame(&f, 40);
    rig.Run();

    EXPECT_EQ(rig.thread.spotValue, 4000u + 10 * 30);
    EXPECT_EQ(rig.thread.centreValue, (5000u + 5001 + 5002 + 5005) >> 2);
    EXPECT_EQ(rig.thread.GetRange(), (DisplayRange{4000, 6390}));
    EXPECT_EQ(rig.thread.RangeSpan(), 2391);
    EXPECT_EQ(rig.thread.RangeMid(), 5195);
    // Top row at the range minimum: iron entry 0; bottom row at the maximum: entry 127; the
    // default area's outline is red.
    EXPECT_EQ(DisplayPixel(rig.thread, 100, 0), Entry(IronPalette(), 0));
    EXPECT_EQ(DisplayPixel(rig.thread, 100, 239), Entry(IronPalette(), 127));
    EXPECT_EQ(DisplayPixel(rig.thread, 155, 115), (std::array<std::uint8_t, 3>{255, 0, 0}));
    EXPECT_EQ(DisplayPixel(rig.thread, 165, 125), (std::array<std::uint8_t, 3>{255, 0, 0}));
    const int level = PaletteLevel(4000 + 10 * 50, {4000, 6390});
    EXPECT_EQ(DisplayPixel(rig.thread, 10, 50), Entry(IronPalette(), level));
}

// Each rendered picture is handed to the display whole (colours and area outline, an opaque
// 32-bit image) before the frame's per-frame steps run, and a frame that is not rendered shows
// nothing.
TEST(ThreadLoop, RenderedPicturesReachTheDisplay)
{
    Rig rig(3, 16, 770);
    FakeFrame rising(16, 768, 32), tooShort(16, 768, 32), falling(16, 768, 32);
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 16; ++x) {
            rising.At(x, y) = static_cast<std::uint16_t>(5000 + y);
            falling.At(x, y) = static_cast<std::uint16_t>(5767 - y);
        }
    tooShort.Fill(6000);
    tooShort.SetAcquired(16 * 100 * 2);
    rig.thread.SetPalette(1);
    rig.thread.SetArea({2, 700, 6, 6, true});
    std::vector<std::size_t> shownBeforeSteps;
    rig.hooks.onAlarm = [&] { shownBeforeSteps.push_back(rig.sink.Pictures().size()); };
    rig.pipe.AddFrame(&rising, 40);
    rig.pipe.AddFrame(&tooShort, 40);
    rig.pipe.AddFrame(&falling, 40);
    rig.Run();

    EXPECT_EQ(shownBeforeSteps, (std::vector<std::size_t>{1, 1, 2}));
    const std::vector<RecordingSink::Picture> pictures = rig.sink.Pictures();
    ASSERT_EQ(pictures.size(), 2u);
    const std::array<std::uint8_t, 3> red{255, 0, 0};
    for (const RecordingSink::Picture& p : pictures) {
        EXPECT_EQ(p.width, 16);
        EXPECT_EQ(p.height, 768);
        ASSERT_EQ(p.bytes.size(), std::size_t(16 * 768 * 4));
        for (std::size_t i = 3; i < p.bytes.size(); i += 4)
            ASSERT_EQ(p.bytes[i], 255) << "an opaque 32-bit image";
        EXPECT_EQ(p.Pixel(2, 700), red);
        EXPECT_EQ(p.Pixel(8, 706), red);
    }
    EXPECT_EQ(pictures[0].Pixel(8, 0), Entry(IronPalette(), 0));
    EXPECT_EQ(pictures[0].Pixel(8, 767), Entry(IronPalette(), 127));
    EXPECT_EQ(pictures[1].Pixel(8, 0), Entry(IronPalette(), 127));
    EXPECT_EQ(pictures[1].Pixel(8, 767), Entry(IronPalette(), 0));
    // The display buffer a bitmap is saved from is the last picture shown, in 24 bits.
    const std::vector<std::uint8_t> rgb = pictures[1].Rgb24();
    EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), rig.thread.DisplayBuffer().GetDataPointer()));
}

TEST(ThreadLoop, HeldRangeAndOneRecomputation)
{
    Rig rig(3, 8, 770);
    FakeFrame a(8, 768, 32), b(8, 768, 32);
    a.Fill(3000);
    a.At(0, 0) = 1000;
    b.Fill(9000);
    b.At(0, 0) = 8000;

    rig.thread.rangeHeld = true;
    rig.thread.SetRange({2000, 1000}); // held with min above max
    rig.thread.SetRangeMax(1500);      // one limit at a time keeps the other
    EXPECT_EQ(rig.thread.GetRange(), (DisplayRange{2000, 1500}));
    rig.thread.SetPalette(2);

    std::vector<DisplayRange> seen;
    std::vector<std::array<std::uint8_t, 3>> corner, middle;
    rig.hooks.onAlarm = [&] {
        seen.push_back(rig.thread.GetRange());
        corner.push_back(DisplayPixel(rig.thread, 0, 0));
        middle.push_back(DisplayPixel(rig.thread, 4, 500));
        if (seen.size() == 1)
            rig.thread.rangeRecomputeOnce = true; // "Adjust once" after frame 1
    };
    rig.pipe.AddFrame(&a, 40);
    rig.pipe.AddFrame(&b, 40);
    rig.pipe.AddFrame(&a, 40);
    rig.Run();

    ASSERT_EQ(seen.size(), 3u);
    // Frame 1: held {2000, 1500}: 1000 is below min (entry 0), 3000 is not (entry 127).
    EXPECT_EQ(seen[0], (DisplayRange{2000, 1500}));
    EXPECT_EQ(corner[0], Entry(RainbowPalette(), 0));
    EXPECT_EQ(middle[0], Entry(RainbowPalette(), 127));
    // Frame 2 recomputes once, frame 3 keeps that range although its values differ.
    EXPECT_EQ(seen[1], (DisplayRange{8000, 9000}));
    EXPECT_EQ(seen[2], (DisplayRange{8000, 9000}));
    EXPECT_FALSE(rig.thread.rangeRecomputeOnce);
    EXPECT_EQ(corner[2], Entry(RainbowPalette(), 0));
    EXPECT_EQ(middle[2], Entry(RainbowPalette(), 0));
}

TEST(ThreadLoop, PaletteChangeShowsFromTheNextRenderedFrame)
{
    Rig rig(3, 8, 770);
    FakeFrame f(8, 768, 32);
    f.Fill(7000);
    f.At(0, 0) = 6000;
    std::vector<std::array<std::uint8_t, 3>> brightest;
    rig.hooks.onAlarm = [&] {
        brightest.push_back(DisplayPixel(rig.thread, 3, 3));
        const int n = static_cast<int>(brightest.size());
        if (n == 1)
            rig.thread.SetPalette(2);
        if (n == 2)
            rig.thread.SetPalette(-1); // empty selection: unchanged
        if (n == 3)
            rig.thread.SetPalette(0);
    };
    for (int i = 0; i < 4; ++i)
        rig.pipe.AddFrame(&f, 40);
    rig.Run();
    ASSERT_EQ(brightest.size(), 4u);
    EXPECT_EQ(brightest[0], (std::array<std::uint8_t, 3>{127, 127, 127}));
    EXPECT_EQ(brightest[1], Entry(RainbowPalette(), 127));
    EXPECT_EQ(brightest[2], Entry(RainbowPalette(), 127));
    EXPECT_EQ(brightest[3], (std::array<std::uint8_t, 3>{127, 127, 127})); // grey again: mid-grey
}

TEST(ThreadLoop, FailuresAndBrokenFrames)
{
    Rig rig(0, 8, 246);
    FakeFrame good(8, 240, 32), broken(8, 240, 32);
    good.Fill(4000);
    broken.Fill(9999);
    rig.thread.saveRawRequested = true;
    rig.pipe.AddTimeout();
    rig.pipe.AddBroken(&broken, 40);
    rig.pipe.AddFrame(&good, 40);
    rig.Run();

    // The time-out pauses 500 ms without releasing; the broken frame is released untouched:
    // no count, no per-frame steps, and the pending request waits for the good frame.
    EXPECT_EQ(rig.clock.sleeps.front(), 500u);
    EXPECT_EQ(rig.pipe.released, (std::vector<KxBuffer*>{&broken, &good}));
    EXPECT_EQ(rig.thread.framesReceived, 1);
    EXPECT_EQ(rig.hooks.log, (std::vector<std::string>{"alarm", "triggers"}));
    EXPECT_EQ(rig.recorder.calls, (std::vector<std::string>{"raw 4000"}));
    EXPECT_EQ(rig.thread.GetRange(), (DisplayRange{4000, 4000}));
}

TEST(ThreadLoop, FrameShapesThatCarryNoStatusOrTooFewRows)
{
    // Family 2 never reads a status block, even when bytes follow the rows.
    {
        Rig rig(2, 8, 10);
        FakeFrame f(8, 10, 32);
        f.Fill(4000);
        f.SetStatus(1, 1, 1, 1);
        rig.pipe.AddFrame(&f, 40);
        rig.Run();
        EXPECT_EQ(rig.thread.port1Count + rig.thread.port2Count + rig.thread.triggerCount, 0);
        EXPECT_EQ(rig.thread.port1Level + rig.thread.port2Level, 0u);
        EXPECT_EQ(rig.thread.GetRange(), (DisplayRange{4000, 4000}));
    }
    // Family 1 windowed: exactly the image rows, no status block: rendered, status skipped.
    {
        Rig rig(1, 8, 120, 2);
        FakeFrame f(8, 120);
        f.Fill(4000);
        rig.pipe.AddFrame(&f, 40);
        rig.Run();
        EXPECT_EQ(rig.thread.GetRange(), (DisplayRange{4000, 4000}));
        EXPECT_EQ(rig.thread.triggerCount, 0);
    }
    // A frame shorter than the image (the camera shrank after the worker was built) is counted
    // and passed on, but not rendered or measured.
    {
        Rig rig(0, 8, 246);
        FakeFrame f(8, 240, 32);
        f.Fill(4000);
        f.SetStatus(1, 0, 1, 0);
        f.SetAcquired(8 * 100 * 2);
        rig.pipe.AddFrame(&f, 40);
        rig.Run();
        EXPECT_EQ(rig.thread.framesReceived, 1);
        EXPECT_EQ(rig.thread.GetRange(), (DisplayRange{0, 0}));
        EXPECT_EQ(rig.thread.triggerCount, 0);
        EXPECT_EQ(rig.hooks.log.size(), 2u);
    }
}

// ---- Save requests ----

TEST(ThreadRequests, EachRequestServedOnceInOrder)
{
    Rig rig(0, 8, 246);
    std::vector<std::unique_ptr<FakeFrame>> frames;
    for (int i = 1; i <= 5; ++i) {
        frames.push_back(std::make_unique<FakeFrame>(8, 240, 32));
        frames.back()->Fill(static_cast<std::uint16_t>(4000 + i));
    }
    int frame = 0;
    rig.hooks.onAlarm = [&] {
        ++frame;
        if (frame == 1) { // several presses before one frame make one file each
            rig.thread.saveBmpRequested = true;
            rig.thread.saveBmpRequested = true;
            rig.thread.saveImgRequested = true;
            rig.thread.saveRawRequested = true;
        }
        if (frame == 2) { // a sequence of 2 records, with an image asked for on its second frame
            rig.thread.seqFrameTarget = 2;
            rig.thread.seqFramesWritten = 0;
            rig.thread.seqRecording = true;
        }
        if (frame == 3)
            rig.thread.saveImgRequested = true;
    };
    for (auto& f : frames)
        rig.pipe.AddFrame(f.get(), 40);
    rig.Run();

    // Requests set in a frame's per-frame step are served by that frame: bitmap, then image or
    // sequence record, then raw. The image of frame 3 takes the place of its sequence record.
    const std::string bmp = "bmp " + std::to_string(8 * 240 * 3);
    EXPECT_EQ(rig.recorder.calls,
        (std::vector<std::string>{
            bmp, "img-trailer 4001", "raw 4001", "seq-trailer 4002", "img-trailer 4003", "seq-trailer 4004"}));
    EXPECT_FALSE(rig.thread.seqRecording);
    EXPECT_FALSE(rig.thread.saveBmpRequested || rig.thread.saveImgRequested || rig.thread.saveRawRequested);
}

// A writer gets the frame with what the files store about it, as of that frame: its stamp, the
// geometry, the last rendered range, the trigger count, the folder and the model's state.
TEST(ThreadRequests, WritersGetARecordOfTheFrame)
{
    Rig rig(3, 8, 770);
    RadiometricModel model;
    model.SetR(14000);
    model.SetGainReference({303.0, 150.0});
    rig.thread.SetRadiometricModel(&model);
    rig.thread.SetBaseFolder("/pictures");
    FakeFrame f(8, 768, 32);
    f.Fill(5000);
    f.At(0, 0) = 4000;
    f.SetStatus(0x01, 0x00, 1, 0); // one event on input 1 in each frame
    int frame = 0;
    rig.hooks.onAlarm = [&] {
        ++frame;
        if (frame == 1)
            rig.thread.saveImgRequested = true;
        if (frame == 2) { // not rendered (20 ms later): the record keeps frame 1's range
            model.SetGainReference({573.0, 1542.0});
            rig.thread.saveRawRequested = true;
        }
    };
    rig.pipe.AddFrame(&f, 40);
    rig.pipe.AddFrame(&f, 20);
    const auto before = static_cast<std::uint64_t>(std::time(nullptr));
    rig.Run();
    const auto after = static_cast<std::uint64_t>(std::time(nullptr));

    EXPECT_EQ(rig.recorder.calls, (std::vector<std::string>{"img-trailer 4000", "raw 4000"}));
    ASSERT_EQ(rig.recorder.records.size(), 2u);
    for (const LoggingRecorder::Seen& r : rig.recorder.records) {
        EXPECT_EQ(r.width, 8);
        EXPECT_EQ(r.height, 768);
        EXPECT_EQ(r.family, 3);
        EXPECT_EQ(r.rangeMid, (4000 + 5000) / 2);
        EXPECT_EQ(r.rangeSpan, 5000 - 4000 + 1);
        EXPECT_EQ(r.folder, "/pictures");
        EXPECT_EQ(r.model.planck.R, 14000);
        // The wall clock of the frame (an hour later while daylight-saving time is in force).
        EXPECT_GE(r.stamp.seconds, before);
        EXPECT_LE(r.stamp.seconds, after + 3600);
        EXPECT_LT(r.stamp.milliseconds, 1000u);
    }
    // The count as of each frame, rendered (the first) or not (the second).
    EXPECT_EQ(rig.recorder.records[0].triggerCount, 1);
    EXPECT_EQ(rig.recorder.records[1].triggerCount, 2);
    EXPECT_EQ(rig.recorder.records[0].model.gainReference, (GainReference{303.0, 150.0}));
    EXPECT_EQ(rig.recorder.records[1].model.gainReference, (GainReference{573.0, 1542.0}));
}

// The bitmap writer gets the display buffer in 24 bits as last rendered, the area outline drawn:
// black before any frame was rendered, and the previous picture for a frame that was not.
TEST(ThreadRequests, BitmapIsTheLastRenderedPicture)
{
    Rig rig(0, 8, 246);
    FakeFrame early(8, 240, 32), shown(8, 240, 32), skipped(8, 240, 32);
    early.Fill(4000);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 8; ++x)
            shown.At(x, y) = static_cast<std::uint16_t>(4000 + 10 * y);
    skipped.Fill(9000);
    rig.thread.SetArea({1, 1, 4, 4, true});
    rig.hooks.onAlarm = [&] { rig.thread.saveBmpRequested = true; };
    rig.pipe.AddFrame(&early, 10);   // too soon after the start: not rendered
    rig.pipe.AddFrame(&shown, 40);   // rendered
    rig.pipe.AddFrame(&skipped, 20); // too soon after it: not rendered
    rig.Run();

    ASSERT_EQ(rig.recorder.bitmaps.size(), 3u);
    const std::size_t bytes = 8 * 240 * 3;
    EXPECT_EQ(rig.recorder.bitmaps[0], std::vector<std::uint8_t>(bytes, 0));
    const std::vector<RecordingSink::Picture> pictures = rig.sink.Pictures();
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(rig.recorder.bitmaps[1], pictures[0].Rgb24());
    EXPECT_EQ(rig.recorder.bitmaps[2], rig.recorder.bitmaps[1]);
    const std::vector<std::uint8_t>& bmp = rig.recorder.bitmaps[1];
    const auto at = [&](int x, int y) {
        const std::size_t i = (std::size_t(y) * 8 + x) * 3;
        return std::array<std::uint8_t, 3>{bmp[i], bmp[i + 1], bmp[i + 2]};
    };
    EXPECT_EQ(at(1, 1), (std::array<std::uint8_t, 3>{255, 0, 0}));
    EXPECT_EQ(at(0, 239), Entry(GreyPalette(), 127));
    EXPECT_EQ(at(0, 0), Entry(GreyPalette(), 0));
}

// Frames without the camera's trailer get composed records: family 2, and family 1 in its
// windowed modes (no trailer lines); family 1 at full frame uses its trailer.
TEST(ThreadRequests, FramesWithoutATrailerUseTheComposedWriters)
{
    const struct {
        int family, windowing, width, height;
        const char* kind;
    } cases[] = {
        {2, 0, 8, 10, "composed"}, {1, 1, 8, 240, "composed"}, {1, 2, 8, 120, "composed"}, {1, 0, 8, 483, "trailer"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family * 10 + c.windowing);
        Rig rig(c.family, c.width, c.height, c.windowing);
        FakeFrame f(c.width, rig.thread.height, c.kind == std::string("trailer") ? 32 : 0);
        f.Fill(700);
        rig.thread.saveImgRequested = true;
        rig.pipe.AddFrame(&f, 40);
        rig.hooks.onAlarm = [&] {
            if (rig.thread.framesReceived == 2)
                rig.thread.seqRecording = true;
        };
        rig.pipe.AddFrame(&f, 40);
        rig.Run();
        EXPECT_EQ(rig.recorder.calls,
            (std::vector<std::string>{std::string("img-") + c.kind + " 700", std::string("seq-") + c.kind + " 700"}));
    }
}

TEST(ThreadRequests, WithoutWritersRequestsAreConsumed)
{
    Rig rig(0, 8, 246);
    rig.thread.SetRecorder(nullptr);
    FakeFrame f(8, 240, 32);
    f.Fill(4000);
    rig.thread.saveBmpRequested = true;
    rig.thread.saveImgRequested = true;
    rig.thread.saveRawRequested = true;
    rig.pipe.AddFrame(&f, 40);
    // Frame 1 serves the image request instead of a record; frame 2 has nobody to write its record.
    rig.hooks.onAlarm = [&] { rig.thread.seqRecording = true; };
    rig.pipe.AddFrame(&f, 40);
    rig.Run();
    EXPECT_FALSE(rig.thread.saveBmpRequested || rig.thread.saveImgRequested || rig.thread.saveRawRequested);
    // The recording that nobody can write ends, so the window sees it finish.
    EXPECT_FALSE(rig.thread.seqRecording);
}

// ---- Real threads ----

namespace {

// Real time, ten times faster: the 33 ms render interval passes every 3.3 ms.
class FastClock : public ThreadClock {
public:
    std::uint32_t GetTickCount() override
    {
        const auto us =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
        return static_cast<std::uint32_t>(us / 100);
    }
    void Sleep(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::microseconds(ms * 100)); }

private:
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

} // namespace

TEST(ThreadRunning, RendersStreamedFramesAndStops)
{
    FakeFrame frame(64, 768, 32);
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 64; ++x)
            frame.At(x, y) = static_cast<std::uint16_t>(6000 + y);
    StreamingPipeline pipe(&frame, 5);
    LoggingHooks hooks;
    std::atomic<int> steps{0};
    hooks.onAlarm = [&] { ++steps; };
    RecordingSink sink;
    auto thread = std::make_unique<Thread>(&hooks, &sink, nullptr, &pipe, 64, 770, 3, 0, true);
    thread->SetPalette(1);
    ASSERT_TRUE(pipe.Start().IsOK());
    ASSERT_TRUE(thread->Start());
    EXPECT_NE(thread->threadId, 0u);
    EXPECT_TRUE(support::WaitFor([&] { return steps >= 20; }));
    thread->Stop();

    EXPECT_EQ(thread->threadId, 0u);
    EXPECT_FALSE(thread->IsJoinable());
    EXPECT_FALSE(pipe.IsStarted()); // the stop stopped the started pipeline
    EXPECT_EQ(thread->exitCode, 0u);
    EXPECT_EQ(pipe.Delivered(), pipe.Released());
    EXPECT_GE(thread->framesReceived, 20);
    // Rendered turned by 180 degrees: the first display row shows the last frame row (the
    // hottest, iron entry 127), the last display row the first (entry 0).
    const std::vector<RecordingSink::Picture> pictures = sink.Pictures();
    ASSERT_FALSE(pictures.empty());
    EXPECT_EQ(pictures.back().Pixel(0, 0), Entry(IronPalette(), 127));
    EXPECT_EQ(pictures.back().Pixel(63, 767), Entry(IronPalette(), 0));
    EXPECT_EQ(thread->GetRange(), (DisplayRange{6000, 6767}));
}

TEST(ThreadRunning, StopWithoutFramesEndsWithinOneRetrievalAndPause)
{
    // The camera is not acquiring: every retrieval waits out its 1000 ms. Whether or not
    // stopping the pipeline ends a waiting retrieval, the worker must end within one
    // time-out plus one pause (1.5 s on an idle machine).
    for (bool wakes : {true, false}) {
        FakeFrame frame(8, 246);
        StreamingPipeline pipe(&frame, 5, /*streaming*/ false, wakes);
        ASSERT_TRUE(pipe.Start().IsOK());
        Thread thread(nullptr, nullptr, nullptr, &pipe, 8, 246, 0, 0, false);
        ASSERT_TRUE(thread.Start());
        ASSERT_TRUE(support::WaitFor([&] { return pipe.Retrievals() > 0; })); // waiting in one
        const support::Deadline stopping;
        thread.Stop();
        EXPECT_LT(stopping.Elapsed(),
            support::Generous(std::chrono::milliseconds(Thread::kRetrieveTimeoutMs + Thread::kRetryPauseMs)))
            << "pipeline stop wakes retrieval: " << wakes;
        EXPECT_EQ(thread.framesReceived, 0);
    }
}

TEST(ThreadRunning, DestroyingARunningWorkerStopsIt)
{
    FakeFrame frame(8, 246, 0);
    frame.Fill(4000);
    StreamingPipeline pipe(&frame, 2);
    ASSERT_TRUE(pipe.Start().IsOK());
    {
        Thread thread(nullptr, nullptr, nullptr, &pipe, 8, 246, 0, 0, false);
        ASSERT_TRUE(thread.Start());
        EXPECT_TRUE(support::WaitFor([&] { return pipe.Delivered() >= 3; }));
    }
    EXPECT_EQ(pipe.Delivered(), pipe.Released());
}

// A per-frame step that stops its own worker cannot wait for it: Stop only ends the loop after
// this frame (and stops the pipeline), and the owner's Stop then joins on its own thread.
TEST(ThreadRunning, StopOnTheWorkerItselfOnlyEndsTheLoop)
{
    FakeFrame frame(8, 246, 0);
    frame.Fill(4000);
    StreamingPipeline pipe(&frame, 2);
    ASSERT_TRUE(pipe.Start().IsOK());
    LoggingHooks hooks;
    Thread thread(&hooks, nullptr, nullptr, &pipe, 8, 246, 0, 0, false);
    std::atomic<int> steps{0};
    std::atomic<bool> stopReturned{false};
    hooks.onAlarm = [&] {
        if (++steps == 3) {
            thread.Stop(); // on the worker: must return, not wait for itself
            stopReturned = true;
        }
    };
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(support::WaitFor([&] { return stopReturned.load(); }));
    EXPECT_TRUE(thread.IsJoinable()); // still the owner's to join
    thread.Stop();
    EXPECT_FALSE(thread.IsJoinable());
    EXPECT_EQ(thread.threadId, 0u);
    EXPECT_EQ(steps, 3); // no frame after the one whose step stopped it
    EXPECT_FALSE(pipe.IsStarted());
    EXPECT_EQ(pipe.Delivered(), pipe.Released());
}

// The window thread changes the area, the palette and the held range as fast as it can while
// frames render; every rendered frame must show one whole area and one whole palette, never a
// mix of an old and a new group.
TEST(ThreadRunning, GroupsAreHandedOverWhole)
{
    const int w = 40, h = 30;
    FakeFrame frame(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            frame.At(x, y) = static_cast<std::uint16_t>(1000 + 37 * ((x + y) % 20));
    StreamingPipeline pipe(&frame, 1);
    ASSERT_TRUE(pipe.Start().IsOK());
    FastClock clock; // renders every few milliseconds, so many frames meet the changes

    const MeasurementArea areaA{2, 3, 10, 8, true}, areaB{20, 12, 15, 14, true};
    std::atomic<int> torn{0};
    std::atomic<bool> sawA{false}, sawB{false}, sawIron{false}, sawRainbow{false};
    LoggingHooks hooks;
    Thread thread(&hooks, nullptr, nullptr, &pipe, w, h, 2, 0, false);
    const std::array<std::uint8_t, 3> red{255, 0, 0};
    hooks.onAlarm = [&] {
        if (thread.RangeSpan() == 0)
            return; // nothing rendered yet
        // Which outline is drawn: all of A's corners or all of B's, never a mix.
        const bool a0 = DisplayPixel(thread, 2, 3) == red, a1 = DisplayPixel(thread, 12, 11) == red;
        const bool b0 = DisplayPixel(thread, 20, 12) == red, b1 = DisplayPixel(thread, 35, 26) == red;
        if (a0 != a1 || b0 != b1 || a0 == b0)
            ++torn;
        // One palette for the whole image: (0, 0) holds the frame's minimum and (39, 0) its
        // maximum, so they show entries 0 and 127 of the same palette.
        const auto lo = DisplayPixel(thread, 0, 0), hi = DisplayPixel(thread, 39, 0);
        const bool iron = lo == Entry(IronPalette(), 0) && hi == Entry(IronPalette(), 127);
        const bool rainbow = lo == Entry(RainbowPalette(), 0) && hi == Entry(RainbowPalette(), 127);
        if (!iron && !rainbow)
            ++torn;
        sawA = sawA || a0;
        sawB = sawB || b0;
        sawIron = sawIron || iron;
        sawRainbow = sawRainbow || rainbow;
    };
    thread.SetClock(&clock);
    thread.SetArea(areaA);
    thread.SetPalette(1);
    ASSERT_TRUE(thread.Start());
    // Changes as fast as they go, for a while (the more frames meet them, the likelier a torn
    // hand-over shows), and at least until both versions of each group have reached the screen.
    const support::Deadline busy(std::chrono::milliseconds(600)), deadline;
    const auto sawAll = [&] { return sawA && sawB && sawIron && sawRainbow; };
    for (int i = 0; !(busy.Passed() && sawAll()) && !deadline.Passed(); ++i) {
        thread.SetArea(i % 2 ? areaA : areaB);
        thread.SetPalette(i % 2 ? 1 : 2);
        thread.SetRangeMin(static_cast<std::uint16_t>(1000 + i % 3));
        thread.saveBmpRequested = true;
        thread.MapFlyingSpotInWindow(i % 40, i % 30, 40, 30);
        (void)thread.areaMin.load();
        (void)thread.GetRange();
        if (i % 64 == 0)
            std::this_thread::yield();
    }
    thread.Stop();
    // Both versions of each group reached the screen, and no frame mixed them.
    EXPECT_TRUE(sawAll());
    EXPECT_EQ(torn, 0);
}
