#include "recording/RadiometricRecord.h"

#include "recording/ByteOrder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace recording {
namespace {

constexpr std::uint64_t kMaxOffset = std::numeric_limits<std::uint32_t>::max();

void PutEntry(std::uint8_t* p, std::uint16_t type, std::uint16_t subtype, std::uint32_t fixed, std::uint32_t number,
    std::uint32_t offset, std::uint32_t size)
{
    PutU16(p + 0, type);
    PutU16(p + 2, subtype);
    PutU32(p + 4, fixed);
    PutU32(p + 8, number);
    PutU32(p + 12, offset);
    PutU32(p + 16, size);
    // 20 to 31 stay zero.
}

void PutFrameFields(std::uint8_t* block, const FrameFields& f)
{
    PutI32(block + cd::kRangeMid, f.rangeMid);
    PutI32(block + cd::kRangeSpan, f.rangeSpan);
    PutU32(block + cd::kStampSeconds, f.stampSeconds);
    PutU32(block + cd::kStampMilliseconds, f.stampMilliseconds);
    PutI16(block + cd::kStampTimezone, f.stampTimezone);
}

} // namespace

std::int32_t SaturatingInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value); // toward zero
}

PlanckTerms ComposePlanckTerms(
    std::int32_t R, double B, double F, double O, double referenceKelvin, double referenceScale)
{
    PlanckTerms t;
    t.b = static_cast<float>(B);
    t.f = static_cast<float>(F);
    t.p1 = static_cast<float>(
        (std::exp(static_cast<double>(t.b) / referenceKelvin) - static_cast<double>(t.f)) * referenceScale);
    t.p2 = 1.0f / (static_cast<float>(R) / t.p1);
    t.minusO = SaturatingInt32(-O);
    return t;
}

std::uint16_t EventFlags(std::uint8_t statusByte2, std::uint8_t statusByte3)
{
    const unsigned s = statusByte2 | statusByte3;
    if ((s & 0x7u) == 0)
        return 0;
    unsigned flags = 0x8000;
    if (s & 0x1u)
        flags |= 0x0001;
    if (s & 0x2u)
        flags |= 0x0010;
    if (s & 0x4u)
        flags |= 0x0020;
    return static_cast<std::uint16_t>(flags);
}

std::array<std::uint8_t, kGeometrySize> ComposeGeometry(int width, int height)
{
    std::array<std::uint8_t, kGeometrySize> g{};
    PutU16(&g[0], 2);
    PutU16(&g[2], static_cast<std::uint16_t>(width));
    PutU16(&g[4], static_cast<std::uint16_t>(height));
    PutU16(&g[10], 0);
    PutU16(&g[12], static_cast<std::uint16_t>(width - 1));
    PutU16(&g[14], 0);
    PutU16(&g[16], static_cast<std::uint16_t>(height - 1));
    return g;
}

std::vector<std::uint8_t> ComposeRecordHead(
    int width, int height, RecordKind kind, const PlanckTerms& planck, const FrameFields& frame)
{
    std::vector<std::uint8_t> head(kComposedHeadSize, 0);
    std::uint8_t* h = head.data();
    std::memcpy(h, "QZM", 4);
    std::memcpy(h + 4, "QNRZ_RBFO", 9);
    PutU32(h + 20, 100);
    PutU32(h + 24, kHeaderSize);
    PutU32(h + 28, 2);
    PutU32(h + 32, 3);
    PutU16(h + 36, 1);

    const std::uint64_t pixelBlock = std::uint64_t(width) * std::uint64_t(height) * 2 + kGeometrySize;
    PutEntry(h + 64, kPixelBlockType, 2, 100, 2, kComposedPixelOffset, static_cast<std::uint32_t>(pixelBlock));
    PutEntry(h + 96, kCameraDataBlockType, 0, 102, 1, 128, kComposedCameraDataSize);

    std::uint8_t* c = h + 128;
    const auto geometry = ComposeGeometry(width, height);
    std::memcpy(c, geometry.data(), geometry.size());
    PutF32(c + 32, 1.0f);
    PutF32(c + 36, 2.0f);
    PutF32(c + 40, 295.15f);
    PutF32(c + 44, 295.15f);
    PutF32(c + 48, 295.15f);
    PutF32(c + 52, 1.0f);
    PutF32(c + 56, 1.0f);
    PutF32(c + 60, 0.5f);
    PutF32(c + cd::kPlanck1, planck.p1);
    PutF32(c + cd::kPlanckB, planck.b);
    PutF32(c + cd::kPlanckF, planck.f);
    // The default atmospheric constants: alpha1, alpha2, beta1, beta2, X.
    PutF32(c + 112, 0.006569f);
    PutF32(c + 116, 0.01262f);
    PutF32(c + 120, -0.002276f);
    PutF32(c + 124, -0.00667f);
    PutF32(c + 128, 1.9f);
    PutF32(c + 144, 5000.0f);
    PutF32(c + 148, 0.0f);
    for (std::size_t off : {152u, 160u, 168u})
        PutF32(c + off, 100000.0f);
    for (std::size_t off : {156u, 164u, 172u})
        PutF32(c + off, 0.000001f);
    PutI32(c + cd::kMinusO, planck.minusO);
    PutF32(c + cd::kPlanck2, planck.p2);
    PutU16(c + 784, 0);
    PutU16(c + 786, 65535);
    const float scale = kind == RecordKind::Image ? 1.0f : 0.0f;
    PutF32(c + cd::kImageScale1, scale);
    PutF32(c + cd::kImageScale2, scale);
    PutFrameFields(c, frame);

    std::memcpy(h + kComposedPixelOffset, geometry.data(), geometry.size());
    return head;
}

std::optional<TrailerPlan> PlanTrailer(
    std::span<const std::uint8_t> frame, int width, int height, std::uint64_t pixelDataBytes)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const std::uint64_t size = frame.size();
    const std::uint64_t trailer = std::uint64_t(width) * std::uint64_t(height) * 2;
    const std::uint64_t header = trailer + kStatusSize;
    const std::uint64_t index = header + kHeaderSize;
    if (index > size)
        return std::nullopt;
    const std::uint8_t* h = frame.data() + header;
    if (std::memcmp(h, "QZM", 4) != 0 || GetU32(h + 24) != kHeaderSize)
        return std::nullopt;
    const std::uint32_t n = GetU32(h + 28);
    const std::uint64_t block = index + std::uint64_t(n) * kEntrySize;
    if (n == 0 || block > size)
        return std::nullopt;

    TrailerPlan plan;
    plan.trailer = static_cast<std::size_t>(trailer);
    plan.entries = n;
    plan.block = static_cast<std::size_t>(block);
    plan.patch = true;
    std::uint64_t length = kHeaderSize + std::uint64_t(n) * kEntrySize;
    int pixelEntries = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint8_t* e = frame.data() + index + std::uint64_t(i) * kEntrySize;
        const std::uint16_t type = GetU16(e);
        if (type == kPixelBlockType) {
            ++pixelEntries;
        } else if (type == kCameraDataBlockType) {
            const std::uint64_t blockSize = GetU32(e + 16);
            if (block + blockSize > size)
                return std::nullopt;
            plan.blockLength = std::max(plan.blockLength, static_cast<std::size_t>(blockSize));
            plan.patch = plan.patch && blockSize >= kCameraDataFieldsEnd;
            length += blockSize;
        } else {
            return std::nullopt;
        }
    }
    if (pixelEntries != 1)
        return std::nullopt;
    const std::uint64_t pixelBlock = pixelDataBytes + kGeometrySize;
    length += pixelBlock;
    if (pixelBlock > kMaxOffset || length > kMaxOffset)
        return std::nullopt;
    if (plan.blockLength == 0)
        plan.patch = false;
    plan.pixelBlockSize = static_cast<std::uint32_t>(pixelBlock);
    plan.recordLength = length;
    return plan;
}

TrailerPieces CompleteTrailer(
    std::span<std::uint8_t> frame, const TrailerPlan& plan, std::uint16_t heightField, const FrameFields& fields)
{
    std::uint8_t* const data = frame.data();
    std::uint8_t* const index = data + plan.trailer + kStatusSize + kHeaderSize;
    std::uint8_t* const block = data + plan.block;
    TrailerPieces pieces;

    // Offsets in file order: the camera-data blocks after the index, the pixel block last.
    std::uint32_t r = static_cast<std::uint32_t>(kHeaderSize + std::uint64_t(plan.entries) * kEntrySize);
    std::uint8_t* pixelEntry = nullptr;
    for (std::uint32_t i = 0; i < plan.entries; ++i) {
        std::uint8_t* e = index + std::size_t(i) * kEntrySize;
        PutU32(e + 28, 0);
        if (GetU16(e) == kPixelBlockType) {
            pixelEntry = e;
            continue;
        }
        const std::uint32_t size = GetU32(e + 16);
        PutU32(e + 12, r);
        r += size;
        pieces.cameraData.emplace_back(block, size);
    }
    PutU32(pixelEntry + 12, r);
    PutU32(pixelEntry + 16, plan.pixelBlockSize);

    if (plan.patch) {
        PutU16(block + cd::kHeight, heightField);
        PutFrameFields(block, fields);
        PutU32(block + cd::kTriggerMarker, 1);
        PutU16(block + cd::kEventFlags, EventFlags(data[plan.trailer + 2], data[plan.trailer + 3]));
        PutI32(block + cd::kTriggerCount, fields.triggerCount);
    }
    const std::size_t available = frame.size() - plan.block;
    std::memcpy(pieces.geometry.data(), block, std::min(available, kGeometrySize));

    pieces.header = frame.subspan(plan.trailer + kStatusSize, kHeaderSize);
    pieces.index = frame.subspan(plan.trailer + kStatusSize + kHeaderSize, std::size_t(plan.entries) * kEntrySize);
    return pieces;
}

} // namespace recording
