#include "kx/KxEventStore.h"

namespace kx {

std::optional<std::int64_t> ReadEventField(const EventField& field, const std::uint8_t* bytes, std::size_t size)
{
    const std::uint32_t length = field.length;
    if (!bytes || length < 1 || length > 8 || field.address > size || size - field.address < length)
        return std::nullopt;
    const std::uint8_t* p = bytes + field.address;
    std::uint64_t raw = 0;
    for (std::uint32_t i = 0; i < length; ++i)
        raw = (raw << 8) | p[field.bigEndian ? i : length - 1 - i];

    const int bits = int(length * 8);
    int low = 0, high = bits - 1; // bit positions counted from the least significant
    if (field.lsb >= 0 || field.msb >= 0) {
        const int lsb = field.lsb >= 0 ? field.lsb : field.msb;
        const int msb = field.msb >= 0 ? field.msb : field.lsb;
        if (lsb >= bits || msb >= bits)
            return std::nullopt;
        const int a = field.bigEndian ? bits - 1 - lsb : lsb;
        const int b = field.bigEndian ? bits - 1 - msb : msb;
        low = a < b ? a : b;
        high = a < b ? b : a;
    }
    const int width = high - low + 1;
    std::uint64_t value = raw >> low;
    if (width < 64)
        value &= (std::uint64_t(1) << width) - 1;
    if (field.isSigned && width < 64 && (value >> (width - 1)) != 0)
        value |= ~std::uint64_t(0) << width;
    return std::int64_t(value);
}

EventStore::EventStore(std::vector<EventField> f) : fields(std::move(f))
{
    for (std::size_t i = 0; i < fields.size(); ++i) {
        byName.emplace(fields[i].feature, i);
        byId[fields[i].eventId].push_back(fields[i].feature);
    }
}

const std::vector<std::string>& EventStore::FeaturesOf(std::uint16_t eventId) const
{
    static const std::vector<std::string> none;
    auto it = byId.find(eventId);
    return it == byId.end() ? none : it->second;
}

void EventStore::Store(const gvcp::Event& event)
{
    std::lock_guard lock(mutex);
    latest[event.id] = event.bytes;
}

void EventStore::Clear()
{
    std::lock_guard lock(mutex);
    latest.clear();
}

KxResult EventStore::Read(const std::string& feature, std::int64_t& value) const
{
    auto it = byName.find(feature);
    if (it == byName.end())
        return {KxResult::NotFound, feature + ": not carried by an event"};
    const EventField& field = fields[it->second];
    std::optional<std::int64_t> v;
    {
        std::lock_guard lock(mutex);
        auto event = latest.find(field.eventId);
        if (event == latest.end())
            return {KxResult::NotFound, feature + ": no event received yet"};
        v = ReadEventField(field, event->second.data(), event->second.size());
    }
    if (!v)
        return {KxResult::OutOfRange, feature + ": the event is too short for it"};
    value = *v;
    return KxResult::OK();
}

} // namespace kx
