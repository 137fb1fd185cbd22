// Appending one family-3 sequence record (1024 × 768 pixels, two trailer lines) from the camera's
// trailer, timed against a plain write of the same bytes to another file in the same run. The
// worker takes the next frame only after the record is written, so at 60 Hz a record has about
// 16.7 ms; the counters give the record's time, the plain write's, and their ratio.
//
// Both are timed in wall time (the writes are system calls), alternating inside one loop so that
// both see the same machine and page-cache state. The sequence starts over every 100 records, so
// the files stay below 160 MB each.
#include "recording/ByteOrder.h"
#include "recording/RecordingWriter.h"
#include "sys/OutputFile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1024, kRows = 768, kLines = 770;

// A received frame with the camera's record skeleton after the pixel rows.
class Frame : public KxBuffer {
public:
    Frame() : bytes(std::size_t(kWidth) * kLines * 2, 0)
    {
        Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()), static_cast<std::uint32_t>(bytes.size()));
        SetImage(kWidth, kLines, KxPixelMono16);
        for (std::size_t i = 0; i < std::size_t(kWidth) * kRows; ++i)
            recording::PutU16(&bytes[2 * i], static_cast<std::uint16_t>(7000 + i % 3000));
    }
    // Lays the skeleton anew, as each received frame brings it.
    void Skeleton()
    {
        using namespace recording;
        std::uint8_t* h = bytes.data() + std::size_t(kWidth) * kRows * 2 + kStatusSize;
        std::memcpy(h, "QZM", 4);
        PutU32(h + 24, 64);
        PutU32(h + 28, 2);
        PutU16(h + 64, kCameraDataBlockType);
        PutU32(h + 64 + 16, 2108);
        PutU16(h + 96, kPixelBlockType);
    }
    std::vector<std::uint8_t> bytes;
};

using WallClock = std::chrono::steady_clock;

double Since(WallClock::time_point t0)
{
    return std::chrono::duration<double>(WallClock::now() - t0).count();
}

void BM_AppendTrailerRecord(benchmark::State& state)
{
    char name[] = "/tmp/quorvis-bench-XXXXXX";
    if (!::mkdtemp(name)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string folder = name;
    Frame frame;
    recording::RecordingWriter writer;
    std::atomic<bool> recording{true};
    std::atomic<std::int32_t> written{0};
    std::string path;
    sys::OutputFile file;
    SequenceRecording sequence{recording, written, 100, path, file};
    const std::string plainPath = folder + "/plain.bin";
    sys::OutputFile plain;
    const std::size_t recordBytes = 64 + 64 + 2108 + 32 + std::size_t(kWidth) * kRows * 2;
    std::vector<std::uint8_t> plainBytes(recordBytes, 1);

    double work = 0, baseline = 0;
    int records = 0;
    for (auto _ : state) {
        if (!recording) { // the last sequence reached its target: start the next
            std::filesystem::remove(path);
            recording = true;
            written = 0;
        }
        if (records++ % 100 == 0 && plain.Open(plainPath) != sys::FileResult::Ok) {
            state.SkipWithError("cannot write the baseline file");
            break;
        }
        frame.Skeleton();
        const FrameRecord record{frame, {}, kWidth, kRows, 3, 0, 0, 0, folder, {}};
        auto t0 = WallClock::now();
        writer.AppendSeqFromTrailer(record, sequence);
        work += Since(t0);

        t0 = WallClock::now();
        if (plain.Write(plainBytes.data(), plainBytes.size()) != sys::FileResult::Ok) {
            state.SkipWithError("baseline write failed");
            break;
        }
        baseline += Since(t0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["record_ms"] = work / n * 1e3;
    state.counters["plain_write_ms"] = baseline / n * 1e3;
    state.counters["ratio"] = work / baseline;
    state.counters["budget_60Hz_ms"] = 1000.0 / 60.0;
    (void)plain.Close();
    (void)file.Close();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_AppendTrailerRecord)->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace
