// The player on a 1 GiB sequence (640 × 480 composed records): opening it until its first frame is
// rendered (with the whole index, and with the part the window takes first), and stepping through its frames (each
// decoded, converted and rendered), each timed beside a plain read of the same bytes in the same run. For opening, the
// baseline reads the whole file into memory, which is what a player without its lazy index would do before the first
// frame; for a step, it reads the record's bytes with pread. The counters give both times and
// their ratio.
//
// The sequence is written once per run into the temporary folder and removed at the end; both
// sides then read it from the page cache, so the figures compare the work, not the disk.
#include "player/FrameValues.h"
#include "player/Picture.h"
#include "player/RecordFile.h"
#include "recording/RadiometricRecord.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr std::uint64_t kFileBytes = 1ull << 30;

using WallClock = std::chrono::steady_clock;

double Since(WallClock::time_point t0)
{
    return std::chrono::duration<double>(WallClock::now() - t0).count();
}

// The sequence of this run, written on first use.
class Sequence {
public:
    static Sequence& Get()
    {
        static Sequence sequence;
        return sequence;
    }
    ~Sequence()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    bool Ok() const { return ok; }
    std::string path;
    std::size_t recordBytes = 0;
    int records = 0;

private:
    Sequence()
    {
        char name[] = "/tmp/quorvis-player-bench-XXXXXX";
        if (!::mkdtemp(name))
            return;
        folder = name;
        path = folder + "/sequence.seq";
        std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 2);
        for (std::size_t i = 0; i < pixels.size() / 2; ++i) {
            const auto v = static_cast<std::uint16_t>(6000 + (i % kWidth) * 4 + (i / kWidth) % 97);
            pixels[2 * i] = static_cast<std::uint8_t>(v);
            pixels[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
        }
        const recording::PlanckTerms terms = recording::ComposePlanckTerms(400000, 1428.0, 1.0, 500.0, 573.0, 1542.0);
        recording::FrameFields fields;
        fields.stampSeconds = 1706707503;
        recordBytes = recording::kComposedHeadSize + pixels.size();
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (!out)
            return;
        bool written = true;
        for (std::uint64_t bytes = 0; bytes < kFileBytes && written; bytes += recordBytes, ++records) {
            fields.stampMilliseconds = std::uint32_t(records * 33 % 1000);
            fields.stampSeconds = 1706707503 + std::uint32_t(records * 33 / 1000);
            const auto head =
                recording::ComposeRecordHead(kWidth, kHeight, recording::RecordKind::Sequence, terms, fields);
            written = std::fwrite(head.data(), 1, head.size(), out) == head.size() &&
                std::fwrite(pixels.data(), 1, pixels.size(), out) == pixels.size();
        }
        ok = std::fclose(out) == 0 && written;
    }
    std::string folder;
    bool ok = false;
};

// Reads the whole file into `buffer` with read(2).
bool PlainReadAll(const std::string& path, std::vector<char>& buffer)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    for (;;) {
        const std::size_t chunk = std::min<std::size_t>(8u << 20, buffer.size() - done);
        const ssize_t n = chunk ? ::read(fd, buffer.data() + done, chunk) : 0;
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    ::close(fd);
    return done == buffer.size();
}

void BM_OpenUntilFirstFrameShows(benchmark::State& state)
{
    Sequence& s = Sequence::Get();
    if (!s.Ok()) {
        state.SkipWithError("cannot write the sequence");
        return;
    }
    std::vector<char> buffer(std::filesystem::file_size(s.path));
    double work = 0, baseline = 0;
    int frames = 0;
    for (auto _ : state) {
        auto t0 = WallClock::now();
        {
            player::RecordFile file;
            const int firstRecords = state.range(0) ? int(state.range(0)) : std::numeric_limits<int>::max();
            const recording::RecordFrame* frame =
                file.Open(QString::fromStdString(s.path), firstRecords) ? file.Frame(0) : nullptr;
            if (!frame) {
                state.SkipWithError("the sequence does not open");
                break;
            }
            player::ValueTable table;
            table.Prepare(*frame, player::Unit::Celsius, {});
            const QImage image = player::RenderFrame(*frame, player::AutoRange(*frame), pipeline::IronPalette());
            benchmark::DoNotOptimize(image.constBits());
            frames = file.Count();
        }
        work += Since(t0);

        t0 = WallClock::now();
        if (!PlainReadAll(s.path, buffer)) {
            state.SkipWithError("plain read failed");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
        baseline += Since(t0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["indexed_frames"] = frames;
    state.counters["open_ms"] = work / n * 1e3;
    state.counters["plain_read_file_ms"] = baseline / n * 1e3;
    state.counters["ratio"] = work / baseline;
}
// Argument 0: the whole index first (the command line's exports); 256: the part the window indexes
// before it shows the first frame.
BENCHMARK(BM_OpenUntilFirstFrameShows)->Unit(benchmark::kMillisecond)->Iterations(8)->Arg(0)->Arg(256);

void BM_StepThroughFrames(benchmark::State& state)
{
    Sequence& s = Sequence::Get();
    player::RecordFile file;
    if (!s.Ok() || !file.Open(QString::fromStdString(s.path))) {
        state.SkipWithError("cannot write or open the sequence");
        return;
    }
    const int fd = ::open(s.path.c_str(), O_RDONLY);
    std::vector<char> buffer(s.recordBytes);
    player::ValueTable table;
    double work = 0, baseline = 0;
    int i = 0;
    for (auto _ : state) {
        auto t0 = WallClock::now();
        const recording::RecordFrame* frame = file.Frame(i);
        if (!frame) {
            state.SkipWithError("a frame does not decode");
            break;
        }
        table.Prepare(*frame, player::Unit::Celsius, {});
        const player::Statistics stats = player::Measure(*frame, table);
        const QImage image = player::RenderFrame(*frame, player::AutoRange(*frame), pipeline::IronPalette());
        benchmark::DoNotOptimize(image.constBits());
        benchmark::DoNotOptimize(stats.average);
        work += Since(t0);

        t0 = WallClock::now();
        if (::pread(fd, buffer.data(), buffer.size(), off_t(file.Fields(i).offset)) != ssize_t(buffer.size())) {
            state.SkipWithError("plain read failed");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
        baseline += Since(t0);
        i = (i + 1) % file.Count();
    }
    ::close(fd);
    const double n = static_cast<double>(state.iterations());
    state.counters["step_ms"] = work / n * 1e3;
    state.counters["plain_read_record_ms"] = baseline / n * 1e3;
    state.counters["ratio"] = work / baseline;
    state.counters["budget_30Hz_ms"] = 1000.0 / 30.0;
}
BENCHMARK(BM_StepThroughFrames)->Unit(benchmark::kMillisecond)->Iterations(2000);

} // namespace
