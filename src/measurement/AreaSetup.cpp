#include "measurement/AreaSetup.h"

#include <algorithm>

namespace measurement {

pipeline::MeasurementArea AreaForFrame(const AreaSetupValues& values, int frameWidth, int frameHeight)
{
    const std::uint32_t w = static_cast<std::uint32_t>(std::max(frameWidth, 0));
    const std::uint32_t h = static_cast<std::uint32_t>(std::max(frameHeight, 0));
    const std::uint32_t x = std::min(values.x, w);
    const std::uint32_t y = std::min(values.y, h);
    pipeline::MeasurementArea area;
    area.x = static_cast<std::int32_t>(x);
    area.y = static_cast<std::int32_t>(y);
    area.width = static_cast<std::int32_t>(std::min(values.width, w - x));
    area.height = static_cast<std::int32_t>(std::min(values.height, h - y));
    area.active = values.active;
    return area;
}

AreaSetupValues ValuesOfArea(const pipeline::MeasurementArea& area)
{
    const auto unsignedOf = [](std::int32_t v) { return static_cast<std::uint32_t>(std::max(v, 0)); };
    return {unsignedOf(area.x), unsignedOf(area.y), unsignedOf(area.width), unsignedOf(area.height), area.active};
}

} // namespace measurement
