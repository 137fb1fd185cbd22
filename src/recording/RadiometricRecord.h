#pragma once
// The radiometric record ("QZM"): a 64-byte header, an index of 32-byte entries and the blocks the
// index points to (camera data, then the pixel block: a 32-byte geometry and 16-bit pixels). An
// image file holds one record, a sequence file one record per frame. Every field is little-endian;
// offsets count from the start of the record.
//
// A record comes about in one of two ways: composed here from the constants of the model
// (ComposeRecordHead), or completed from the record skeleton that the camera appends to each frame
// after the pixel rows (PlanTrailer, then CompleteTrailer). Nothing here touches files, so the
// layouts are tested byte by byte and the trailer code is fuzzed on its own.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace recording {

constexpr std::size_t kHeaderSize = 64;
constexpr std::size_t kEntrySize = 32;
constexpr std::size_t kGeometrySize = 32;
constexpr std::size_t kStatusSize = 32; // the frame-status block that starts the camera's trailer
constexpr std::size_t kComposedCameraDataSize = 2108;
// The camera-data fields a writer fills end here (the trigger count at 968); a camera-data block
// shorter than this is written as the camera sent it.
constexpr std::size_t kCameraDataFieldsEnd = 972;
constexpr std::uint16_t kPixelBlockType = 1;
constexpr std::uint16_t kCameraDataBlockType = 32;

// Offsets inside the camera-data block.
namespace cd {
constexpr std::size_t kHeight = 4;
constexpr std::size_t kPlanck1 = 88;
constexpr std::size_t kPlanckB = 92;
constexpr std::size_t kPlanckF = 96;
constexpr std::size_t kMinusO = 776;
constexpr std::size_t kPlanck2 = 780;
constexpr std::size_t kRangeMid = 824;
constexpr std::size_t kRangeSpan = 828;
constexpr std::size_t kImageScale1 = 872;
constexpr std::size_t kImageScale2 = 876;
constexpr std::size_t kStampSeconds = 900;
constexpr std::size_t kStampMilliseconds = 904;
constexpr std::size_t kStampTimezone = 908;
constexpr std::size_t kTriggerMarker = 960;
constexpr std::size_t kEventFlags = 964;
constexpr std::size_t kTriggerCount = 968;
} // namespace cd

enum class RecordKind {
    Image,    // .img: one record per file
    Sequence, // .seq: one record per frame, back to back
};

// What a record stores about its own frame.
struct FrameFields {
    std::uint32_t stampSeconds = 0; // low 32 bits
    std::uint32_t stampMilliseconds = 0;
    std::int16_t stampTimezone = 0; // minutes west of UTC
    std::int32_t rangeMid = 0;
    std::int32_t rangeSpan = 0;
    std::int32_t triggerCount = 0;
};

// The Planck terms a composed camera-data block carries: P1 ÷ P2 is R, so a reader recovers R
// from the two; b and f are B and F in single precision; minusO is −O truncated toward zero and
// saturated to 32 bits.
struct PlanckTerms {
    float p1 = 0.0f;
    float p2 = 0.0f;
    float b = 0.0f;
    float f = 0.0f;
    std::int32_t minusO = 0;
};

// From the constants R, B, F, O and the gain reference (a reference temperature in kelvin and a
// reference scale): P1 = (e^(b / Tref) − f) × Kref in double precision rounded to single, and
// P2 = 1 / (R / P1) in single precision.
PlanckTerms ComposePlanckTerms(
    std::int32_t R, double B, double F, double O, double referenceKelvin, double referenceScale);

// Event flags of a trailer record from bytes 2 and 3 of the frame-status block.
std::uint16_t EventFlags(std::uint8_t statusByte2, std::uint8_t statusByte3);

// Saturating conversion toward zero; NaN gives 0.
std::int32_t SaturatingInt32(double value);

// The 32-byte geometry of a composed record: 2 bytes per value, width × height, full window.
std::array<std::uint8_t, kGeometrySize> ComposeGeometry(int width, int height);

// Header, index, camera-data block and pixel-block geometry of a composed record, in file order
// (128 + 2108 + 32 bytes). The pixel data (written after it) completes the record. Image records
// carry 1.0 at offsets 872 and 876 of the camera data, sequence records 0.0.
std::vector<std::uint8_t> ComposeRecordHead(
    int width, int height, RecordKind kind, const PlanckTerms& planck, const FrameFields& frame);
constexpr std::size_t kComposedHeadSize = 128 + kComposedCameraDataSize + kGeometrySize;
constexpr std::uint32_t kComposedPixelOffset = 128 + kComposedCameraDataSize;

// Where the camera's record skeleton lies in a received frame, checked against the received bytes
// (every sum in 64-bit arithmetic) before anything is written.
struct TrailerPlan {
    std::size_t trailer = 0;     // offset of the trailer (frame-status block) in the frame data
    std::uint32_t entries = 0;   // index entries n
    std::size_t block = 0;       // offset of the camera-data block in the frame data
    std::size_t blockLength = 0; // the longest camera-data entry (0 without one)
    bool patch = false;          // every camera-data entry holds the fields the writer fills
    std::uint32_t pixelBlockSize = 0;
    std::uint64_t recordLength = 0; // the record's length as its rewritten index gives it
};

// Checks the trailer of a frame of `acquired` bytes whose image is width × height 16-bit pixels.
// `pixelDataBytes` is what the pixel entry will announce after its geometry. The trailer is
// refused (nullopt) when the frame is too short for pixels, status block, header, index or any
// camera-data block, when the header is not a record header ("QZM", index at 64), when the index
// has other than one pixel entry or a block type other than pixels and camera data, or when the
// record would not fit 32-bit offsets.
std::optional<TrailerPlan> PlanTrailer(
    std::span<const std::uint8_t> frame, int width, int height, std::uint64_t pixelDataBytes);

// The pieces of a completed trailer record, in file order. The spans point into the frame data.
struct TrailerPieces {
    std::span<const std::uint8_t> header;
    std::span<const std::uint8_t> index;
    std::vector<std::span<const std::uint8_t>> cameraData; // one per camera-data entry, in index order
    std::array<std::uint8_t, kGeometrySize> geometry{};
};

// Completes the trailer of a planned frame in place: rewrites the index (offsets in file order:
// the camera-data blocks in index order after the index, the pixel block last; sizes of the pixel
// entry; field 28 zeroed) and fills the camera-data block with `heightField` at offset 4, the
// range, stamp, trigger marker, event flags and trigger count. The pixel geometry is a copy of
// the first 32 bytes of the (completed) camera-data block; without a camera-data entry, the 32
// bytes that follow the index when the frame holds them, zeros otherwise.
TrailerPieces CompleteTrailer(
    std::span<std::uint8_t> frame, const TrailerPlan& plan, std::uint16_t heightField, const FrameFields& fields);

} // namespace recording
