#pragma once
// The frame-rate list's choice as a camera write.
#include "app/QuorvisTypes.h"

#include <cstdint>
#include <string>

namespace controls {

struct FrameRateChange {
    std::string feature;            // the family's rate feature (enumeration), written by value
    std::int64_t value = 0;         // the chosen entry's item data
    bool restartStatistics = false; // the stream statistics count again from now
    bool operator==(const FrameRateChange&) const = default;
};

// Family 2 sets "SensorVideoStandard" and restarts the statistics (its rate changes while the
// stream runs); the other families set "IRFrameRate" and keep counting.
FrameRateChange PlanFrameRateChange(CameraFamily family, std::int64_t itemData);

} // namespace controls
