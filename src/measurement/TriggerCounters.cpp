#include "measurement/TriggerCounters.h"

namespace measurement {

namespace {

// Adds one event and returns the new count. fetch_add wraps (atomic arithmetic is two's
// complement), and so does the new value formed here.
std::int32_t CountOne(std::atomic<std::int32_t>& counter)
{
    const std::int32_t before = counter.fetch_add(1);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(before) + 1u);
}

} // namespace

TriggerEventCounters& ProgramTriggerEventCounters()
{
    static TriggerEventCounters counters;
    return counters;
}

std::optional<CountedTriggerEvent> CountTriggerEvent(const KxGenParameter& parameter, TriggerEventCounters& counters)
{
    const std::string& feature = parameter.Name();
    if (feature == "PLC_Interrupt_FIFO0_IRQ_mask")
        return CountedTriggerEvent{1, CountOne(counters.port1)};
    if (feature != "PlcEventQueueLutInputs")
        return std::nullopt;
    const auto* node = dynamic_cast<const KxGenInteger*>(&parameter);
    std::int64_t inputs = 0;
    if (!node || node->GetValue(inputs).IsFailure())
        return std::nullopt;
    if (inputs & 0x4)
        return CountedTriggerEvent{1, CountOne(counters.port1)};
    if (inputs & 0x8)
        return CountedTriggerEvent{2, CountOne(counters.port2)};
    return std::nullopt;
}

InputLevels PollInputLevels(KxGenParameterArray& parameters)
{
    InputLevels levels;
    KxGenInteger* port = parameters.GetInteger("CurrentPort");
    KxGenEnum* state = parameters.GetEnum("CurrentIOState");
    if (!port || !state)
        return levels;
    const auto read = [&](std::int64_t index, std::int64_t& level) {
        std::int64_t value = 0;
        port->SetValue(index).Ignore(); // a refused selection leaves the read below on its own
        if (state->GetValue(value).IsOK())
            level = value;
    };
    read(0, levels.port1);
    read(1, levels.port2);
    return levels;
}

} // namespace measurement
