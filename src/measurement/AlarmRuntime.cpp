#include "measurement/AlarmRuntime.h"

bool AlarmRuntime::FollowArming(const AlarmArming& arming)
{
    if (arming.count == armingsSeen)
        return false;
    armingsSeen = arming.count;
    flashTick = arming.tick;
    lastClearTick = arming.tick;
    colour = AlarmColour::Green;
    return true;
}
