#pragma once
// Facts about the frames of each camera family: the image rows the worker shows, the raw values
// the automatic range ignores, and the trigger-input status block that follows the pixel rows.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace pipeline {

// Pixel rows of the image proper (without the camera's trailer lines) for a camera configured
// with `cameraHeight` lines.
int ImageHeightFor(int family, int cameraHeight, int irWindowing);

// Raw values at or below `lower`, and at or above `upper`, are ignored by the automatic range.
struct RangeBounds {
    std::uint16_t lower = 0;
    std::uint16_t upper = 0;
    bool operator==(const RangeBounds&) const = default;
};

// Bounds when the worker is built (before any pixel format is chosen).
RangeBounds InitialRangeBounds(int family);
// Bounds for a pixel format; nullopt (keep the current bounds) for an unknown format of
// families 0 and 1.
std::optional<RangeBounds> RangeBoundsFor(int family, int irFormat);

// The 32-byte block after the pixel rows of families 0, 1 and 3.
constexpr std::size_t kFrameStatusSize = 32;

struct FrameStatus {
    bool input1Event = false; // bit 0 of byte 2
    bool input2Event = false; // bit 0 of byte 3
    bool input1High = false;  // byte 10 non-zero
    bool input2High = false;  // byte 11 non-zero
};

FrameStatus DecodeFrameStatus(const std::uint8_t* block);

// Whether the frames of this family carry the status block.
inline bool FamilyHasTrailer(int family)
{
    return family != 2;
}

// Whether the frames carry the status block and the camera's record skeleton after the pixel
// rows: family 1 sends none in its windowed modes.
inline bool FrameHasTrailer(int family, int irWindowing)
{
    return FamilyHasTrailer(family) && !(family == 1 && irWindowing != 0);
}

} // namespace pipeline
