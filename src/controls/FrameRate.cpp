#include "controls/FrameRate.h"

namespace controls {

FrameRateChange PlanFrameRateChange(CameraFamily family, std::int64_t itemData)
{
    if (family == 2)
        return {"SensorVideoStandard", itemData, true};
    return {"IRFrameRate", itemData, false};
}

} // namespace controls
