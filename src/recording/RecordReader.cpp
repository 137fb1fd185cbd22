/*
 * Decodes a file already held in memory, one record after another, into RecordFrame values. Next
 * bounds the header, index, blocks and pixel geometry in that order, because each step reads
 * through offsets that the step before has checked, and it moves past a record only once all of it
 * has passed. A check that fails goes through Fail, which ends the reading, so a caller loops on
 * Next and then asks Error whether the loop stopped early. Kelvin works afterwards on the
 * constants that Next left in the frame.
 */
#include "recording/RecordReader.h"

#include "recording/ByteOrder.h"
#include "recording/RadiometricRecord.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

namespace recording {

// Inverts the signal curve. With R = 16000, B = 1400, F = 1 and O = -1000, a signal of 7000 gives
// w = 8000, a = 3 and 1400 / ln 3, about 1274 K.
double RecordFrame::Kelvin(std::uint16_t signal) const
{
    if (!hasConstants)
        return std::numeric_limits<double>::quiet_NaN();
    const double w = static_cast<double>(signal) - O;
    // Written as a negated comparison so that a NaN from the stored constants is caught as well as
    // zero and negative values.
    if (!(w > 0.0))
        return std::numeric_limits<double>::quiet_NaN();
    const double a = R / w + F;
    if (!(a > 0.0))
        return std::numeric_limits<double>::quiet_NaN();
    return B / std::log(a);
}

bool RecordReader::Fail(std::string why)
{
    // The message needs the record's start, so it is built before the position moves to the end.
    // From then on Next returns false without replacing the error, until Seek.
    error = "record at " + std::to_string(position) + ": " + std::move(why);
    position = file.size();
    return false;
}

bool RecordReader::Next(RecordFrame& frame, Content content)
{
    if (AtEnd())
        return false;
    const std::uint64_t remaining = file.size() - position;
    const std::uint8_t* const r = file.data() + position;
    if (remaining < kHeaderSize)
        return Fail("shorter than a header");
    // Four bytes are compared, so the zero that ends the literal must be in the file too.
    if (std::memcmp(r, "QZM", 4) != 0)
        return Fail("no record signature");
    const std::uint64_t indexOffset = GetU32(r + 24);
    const std::uint32_t n = GetU32(r + 28);
    // The product is taken in 64 bits: 0x08000000 entries of 32 bytes would wrap to 0 in 32 bits
    // and pass.
    if (indexOffset < kHeaderSize || n == 0 || indexOffset + std::uint64_t(n) * kEntrySize > remaining)
        return Fail("index outside the file");

    // Clears what an earlier record left in a reused frame. A failure after this point leaves the
    // frame partly filled.
    frame = RecordFrame{};
    frame.offset = position;
    frame.entries = n;
    // Starts at the end of the index and grows to the farthest block end, so entries may list
    // their blocks in any order.
    std::uint64_t length = indexOffset + std::uint64_t(n) * kEntrySize;
    const std::uint8_t* pixelEntry = nullptr;
    const std::uint8_t* cameraEntry = nullptr;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint8_t* e = r + indexOffset + std::uint64_t(i) * kEntrySize;
        const std::uint64_t end = std::uint64_t(GetU32(e + 12)) + GetU32(e + 16);
        length = std::max(length, end);
        const std::uint16_t type = GetU16(e);
        if (type == kPixelBlockType) {
            if (pixelEntry)
                return Fail("two pixel blocks");
            pixelEntry = e;
        } else if (type == kCameraDataBlockType && !cameraEntry) {
            // The first camera-data entry supplies the fields; later ones count only for the
            // bounds and the record length.
            cameraEntry = e;
        }
        // Only a pixel block may reach past the end of the file (an image file of a frame shorter
        // than its buffer), and only when it ends the file; checked below.
        if (end > remaining && type != kPixelBlockType)
            return Fail("block outside the file");
    }
    if (!pixelEntry)
        return Fail("no pixel block");
    frame.length = length;

    const std::uint64_t pixelOffset = GetU32(pixelEntry + 12);
    const std::uint64_t pixelSize = GetU32(pixelEntry + 16);
    if (pixelOffset > remaining)
        return Fail("pixel block outside the file");
    std::uint64_t pixelAvailable = pixelSize;
    if (pixelOffset + pixelSize > remaining) {
        if (length < remaining || pixelOffset + pixelSize != length)
            return Fail("pixel block outside the file");
        // With 1000 bytes remaining, an offset of 300 and an announced size of 800, 700 bytes are
        // available.
        pixelAvailable = remaining - pixelOffset; // the file ends inside its last block
    }
    if (pixelAvailable < kGeometrySize)
        return Fail("pixel block without geometry");
    const std::uint8_t* g = r + pixelOffset;
    const std::uint16_t bytesPerValue = GetU16(g);
    const int width = GetU16(g + 2);
    frame.geometryHeight = GetU16(g + 4);
    const int firstRow = GetU16(g + 14), lastRow = GetU16(g + 16);
    int height = frame.geometryHeight;
    // A geometry height of 484 with rows 0 to 479 gives an image of 480 rows. A reversed or
    // oversized window leaves the height field in force.
    if (lastRow >= firstRow && lastRow - firstRow + 1 <= height)
        height = lastRow - firstRow + 1;
    if (bytesPerValue != 2 || width == 0 || height == 0)
        return Fail("unsupported pixel geometry");
    const std::uint64_t imageBytes = std::uint64_t(width) * std::uint64_t(height) * 2;
    if (kGeometrySize + imageBytes > pixelAvailable)
        return Fail("pixel block shorter than its image");
    frame.width = width;
    frame.height = height;
    const bool everything = content == Content::Everything;
    const std::uint8_t* p = g + kGeometrySize;
    if (everything) {
        frame.pixelData.assign(p, p + (pixelAvailable - kGeometrySize));
        frame.pixels.resize(std::size_t(width) * std::size_t(height));
        for (std::size_t i = 0; i < frame.pixels.size(); ++i)
            frame.pixels[i] = GetU16(p + 2 * i);
    }

    if (cameraEntry) {
        const std::uint8_t* c = r + GetU32(cameraEntry + 12);
        const std::size_t size = GetU32(cameraEntry + 16);
        if (everything)
            frame.cameraData.assign(c, c + size);
        // The last field read ends at byte 972. A shorter block leaves the fields zero and makes
        // Kelvin return NaN.
        if (size >= kCameraDataFieldsEnd) {
            frame.hasConstants = true;
            frame.rangeMid = GetI32(c + cd::kRangeMid);
            frame.rangeSpan = GetI32(c + cd::kRangeSpan);
            frame.stampSeconds = GetU32(c + cd::kStampSeconds);
            frame.stampMilliseconds = GetU32(c + cd::kStampMilliseconds);
            frame.stampTimezone = GetI16(c + cd::kStampTimezone);
            frame.triggerMarker = GetU32(c + cd::kTriggerMarker);
            frame.eventFlags = GetU16(c + cd::kEventFlags);
            frame.triggerCount = GetI32(c + cd::kTriggerCount);
            const double p1 = GetF32(c + cd::kPlanck1), p2 = GetF32(c + cd::kPlanck2);
            frame.R = p1 / p2;
            frame.B = GetF32(c + cd::kPlanckB);
            frame.F = GetF32(c + cd::kPlanckF);
            // Widened before the sign changes, because the lowest 32-bit value has no positive
            // counterpart in 32 bits.
            frame.O = -static_cast<double>(GetI32(c + cd::kMinusO));
        }
    }
    // A record whose pixel block is cut short ends at the end of the file, not at its announced
    // length.
    position += std::min(length, remaining);
    return true;
}

// Records read before a failure are still returned, so only the error text tells a damaged file
// from a complete one.
std::vector<RecordFrame> ReadRecords(std::span<const std::uint8_t> file, std::string* error)
{
    std::vector<RecordFrame> frames;
    RecordReader reader(file);
    RecordFrame frame;
    while (reader.Next(frame))
        frames.push_back(std::move(frame));
    if (error)
        *error = reader.Error();
    return frames;
}

bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace recording
