#pragma once
// Frames in memory for the record tests: a received frame with pixel rows and, optionally, a
// camera trailer (status block and record skeleton) built the way a camera builds it.
#include "kx/KxBuffer.h"
#include "recording/ByteOrder.h"
#include "recording/RadiometricRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace fixtures {

// A frame of width × lines 16-bit values (pixel rows, then trailer lines), the buffer holding
// `spare` bytes more than the frame filled.
class TestFrame : public KxBuffer {
public:
    TestFrame(int width, int rows, int lines, std::size_t spare = 0)
        : width(width), rows(rows), bytes(std::size_t(width) * lines * 2 + spare, 0)
    {
        const auto filled = static_cast<std::uint32_t>(std::size_t(width) * lines * 2);
        Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()), filled);
        SetImage(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(lines), KxPixelMono16);
        for (int i = 0; i < width * std::min(rows, lines); ++i)
            recording::PutU16(bytes.data() + 2 * i, static_cast<std::uint16_t>(1000 + 7 * i));
    }
    std::uint8_t* Trailer() { return bytes.data() + std::size_t(width) * rows * 2; }
    std::uint16_t Pixel(int i) const { return recording::GetU16(bytes.data() + 2 * i); }
    void SetAcquired(std::uint32_t n) { Attach(bytes.data(), GetSize(), n); }
    void SetFilled(std::uint32_t n) { Attach(bytes.data(), n, n); }

    const int width, rows;
    std::vector<std::uint8_t> bytes;
};

// Offset-form constants a skeleton's camera-data block carries.
struct SkeletonConstants {
    double R = 2250000.0, B = 1428.0, F = 1.0, O = -4000.0;
};

// Writes the camera's record skeleton into the trailer: status block, header ("QZM", index at
// 64), the camera-data entry and the pixel entry in the order asked for, and a camera-data block
// of `cameraSize` bytes (geometry, Planck terms, 872/876 = 1.0).
inline void WriteSkeleton(
    TestFrame& frame, bool pixelEntryFirst = false, std::uint32_t cameraSize = 2108, SkeletonConstants k = {})
{
    using namespace recording;
    std::uint8_t* t = frame.Trailer();
    std::uint8_t* h = t + kStatusSize;
    std::memcpy(h, "QZM", 4);
    std::memcpy(h + 4, "CAMERA_TAG", 10);
    PutU32(h + 20, 100);
    PutU32(h + 24, 64);
    PutU32(h + 28, 2);
    PutU32(h + 32, 3);
    PutU16(h + 36, 1);
    std::uint8_t* cameraEntry = h + 64 + (pixelEntryFirst ? 32 : 0);
    std::uint8_t* pixelEntry = h + 64 + (pixelEntryFirst ? 0 : 32);
    PutU16(cameraEntry, 32);
    PutU32(cameraEntry + 4, 102);
    PutU32(cameraEntry + 8, 1);
    PutU32(cameraEntry + 12, 128);
    PutU32(cameraEntry + 16, cameraSize);
    PutU32(cameraEntry + 28, 0xDEADBEEF); // zeroed by the writer
    PutU16(pixelEntry, 1);
    PutU16(pixelEntry + 2, 2);
    PutU32(pixelEntry + 4, 100);
    PutU32(pixelEntry + 8, 2);
    PutU32(pixelEntry + 12, 128 + cameraSize);
    PutU32(pixelEntry + 16, 12345);
    PutU32(pixelEntry + 28, 0xDEADBEEF);
    std::uint8_t* c = h + 128;
    PutU16(c + 0, 2);
    PutU16(c + 2, static_cast<std::uint16_t>(frame.width));
    PutU16(c + 4, static_cast<std::uint16_t>(frame.rows));
    PutU16(c + 12, static_cast<std::uint16_t>(frame.width - 1));
    PutU16(c + 16, static_cast<std::uint16_t>(frame.rows - 1));
    if (cameraSize >= kCameraDataFieldsEnd) {
        const float p1 = static_cast<float>((std::exp(k.B / 573.0) - k.F) * 1542.0);
        PutF32(c + cd::kPlanck1, p1);
        PutF32(c + cd::kPlanckB, static_cast<float>(k.B));
        PutF32(c + cd::kPlanckF, static_cast<float>(k.F));
        PutI32(c + cd::kMinusO, static_cast<std::int32_t>(-k.O));
        PutF32(c + cd::kPlanck2, 1.0f / (static_cast<float>(k.R) / p1));
        PutF32(c + cd::kImageScale1, 1.0f);
        PutF32(c + cd::kImageScale2, 1.0f);
    }
}

// Trailer bytes a camera-data block needs after the status block, header and two entries.
inline std::size_t TrailerBytes(std::size_t cameraSize = 2108)
{
    return 32 + 64 + 64 + cameraSize;
}

} // namespace fixtures
