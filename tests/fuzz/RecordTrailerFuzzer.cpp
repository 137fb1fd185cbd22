// Random camera trailers: the checks before a record is written must refuse everything that
// reaches past the received frame, and what they accept must complete into a record whose index
// agrees with the bytes written, which the record reader then walks without reading outside it.
//
// Input: byte 0 and 1 give the image's width and height (1 to 16), byte 2 whether the pixel entry
// announces the image or the whole frame; the rest is the received frame.
#include "recording/RadiometricRecord.h"
#include "recording/RecordReader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void Check(bool promise)
{
    if (!promise)
        __builtin_trap();
}

std::uint32_t U32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const int width = 1 + data[0] % 16;
    const int height = 1 + data[1] % 16;
    const bool wholeFrame = data[2] & 1;
    std::vector<std::uint8_t> frame(data + 3, data + size); // exactly the received bytes
    const std::uint64_t image = std::uint64_t(width) * height * 2;
    const std::uint64_t announced = wholeFrame ? frame.size() : image;

    const auto plan = recording::PlanTrailer(frame, width, height, announced);
    if (!plan)
        return 0;
    const recording::TrailerPieces pieces = recording::CompleteTrailer(frame, *plan, 7, {});

    // The record as a writer puts it together.
    std::vector<std::uint8_t> record(pieces.header.begin(), pieces.header.end());
    record.insert(record.end(), pieces.index.begin(), pieces.index.end());
    for (const auto& block : pieces.cameraData)
        record.insert(record.end(), block.begin(), block.end());
    record.insert(record.end(), pieces.geometry.begin(), pieces.geometry.end());
    const std::size_t pixels = wholeFrame ? frame.size() : std::size_t(image);
    record.insert(record.end(), frame.begin(), frame.begin() + std::ptrdiff_t(pixels));
    Check(record.size() == plan->recordLength);

    // Every entry points inside the record, at the bytes written for it.
    std::uint64_t next = 64 + 32 * std::uint64_t(plan->entries);
    for (std::uint32_t i = 0; i < plan->entries; ++i) {
        const std::uint8_t* e = pieces.index.data() + 32 * std::size_t(i);
        Check(std::uint64_t(U32(e + 12)) + U32(e + 16) <= record.size());
        Check(U32(e + 28) == 0);
        if ((e[0] | e[1] << 8) != recording::kPixelBlockType) {
            Check(U32(e + 12) == next);
            next += U32(e + 16);
        }
    }

    std::string error;
    const auto frames = recording::ReadRecords(record, &error);
    for (const auto& f : frames)
        Check(f.pixels.size() == std::size_t(f.width) * std::size_t(f.height));
    return 0;
}
