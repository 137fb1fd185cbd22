#include "pipeline/FrameGeometry.h"

namespace pipeline {

int ImageHeightFor(int family, int cameraHeight, int irWindowing)
{
    switch (family) {
    case 0: return 240;
    case 1: return irWindowing == 1 ? 240 : irWindowing == 2 ? 120 : 480;
    case 3: return 768;
    default: return cameraHeight; // family 2 sends exactly the image rows
    }
}

RangeBounds InitialRangeBounds(int family)
{
    return *RangeBoundsFor(family, 0);
}

std::optional<RangeBounds> RangeBoundsFor(int family, int irFormat)
{
    if (family == 2)
        return RangeBounds{500, 65535};
    if (family == 3)
        return RangeBounds{0, 65535};
    switch (irFormat) {
    case 0: // raw signal
    case 2: // temperature-linear, 0.01 K per count
        return RangeBounds{3000, 62000};
    case 1: // temperature-linear, 0.1 K per count
        return RangeBounds{2000, 62000};
    default: return std::nullopt;
    }
}

FrameStatus DecodeFrameStatus(const std::uint8_t* block)
{
    FrameStatus s;
    s.input1Event = (block[2] & 0x01) != 0;
    s.input2Event = (block[3] & 0x01) != 0;
    s.input1High = block[10] != 0;
    s.input2High = block[11] != 0;
    return s;
}

} // namespace pipeline
