#pragma once
// The trigger inputs: the program's event counters fed by camera notifications, and the input
// levels the status refresh polls.
#include "kx/KxGenParameterArray.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace measurement {

// Trigger events counted from camera notifications, per input. Notifications arrive on camera-
// layer threads, so each count is an atomic; a count wraps from 2147483647 to -2147483648.
struct TriggerEventCounters {
    std::atomic<std::int32_t> port1{0};
    std::atomic<std::int32_t> port2{0};
};

// The counters of the whole program: 0 at start, never reset (not at connect, not at disconnect).
TriggerEventCounters& ProgramTriggerEventCounters();

// An event that a notification counted: the input (1 or 2) and its count after the event.
struct CountedTriggerEvent {
    int input = 0;
    std::int32_t count = 0;
    bool operator==(const CountedTriggerEvent&) const = default;
};

// Counts the trigger event a parameter notification stands for, if any. The notified node is:
// - "PLC_Interrupt_FIFO0_IRQ_mask" (family 2): one event on input 1;
// - "PlcEventQueueLutInputs" (family 3): its current value is read; bit 2 (value 4) is an event
//   on input 1, else bit 3 (value 8) one on input 2. At most one input counts per notification;
//   a node of another kind or a failed read counts nothing.
// Any other node counts nothing. Any thread.
std::optional<CountedTriggerEvent> CountTriggerEvent(const KxGenParameter& parameter, TriggerEventCounters& counters);

// Levels of trigger inputs 1 and 2 (0 low, anything else high).
struct InputLevels {
    std::int64_t port1 = 0;
    std::int64_t port2 = 0;
    bool operator==(const InputLevels&) const = default;
};

// Selects port 0 with "CurrentPort" and reads "CurrentIOState", then port 1 likewise. Nothing is
// done unless both features exist; a level that was not read is 0. "CurrentPort" is a selector
// other code uses too: the caller holds the lock that serialises such sequences.
InputLevels PollInputLevels(KxGenParameterArray& parameters);

} // namespace measurement
