#pragma once
// Finds, in a camera's GenICam description, the features that camera events carry: the integer
// features whose value is a register on a port with an event id, and such registers that no integer
// shows (registers that are features themselves).
#include "kx/KxEventStore.h"

#include <arv.h>

#include <vector>

namespace kx {

// Every feature bound to an event port, in the order of the description. Integer features only
// (integers, integer registers and masked integer registers): those are what the cameras report
// through events. Call with the device lock held when `gc` belongs to a device.
std::vector<EventField> ReadEventFields(ArvGc* gc);

} // namespace kx
