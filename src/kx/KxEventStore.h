#pragma once
// Camera events as a source of feature values. The camera's description puts some features on an
// event port: their value is not in a register but in the data of the event with the port's id.
// The store keeps the latest event of each id and reads those features from it, so that the node
// map serves them like any other feature. A reader inside a notification sees the event being
// delivered, since the layer's event thread stores each event just before it notifies.
#include "kx/KxEventPacket.h"
#include "kx/KxResult.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx {

// Where a feature's value lies in the bytes of its event (a register of an event port).
struct EventField {
    std::string feature;
    std::uint16_t eventId = 0;
    std::uint64_t address = 0; // offset in the event's bytes (its header included)
    std::uint32_t length = 4;  // bytes, 1 to 8
    bool bigEndian = true;
    // A masked register: the bits from `lsb` to `msb` as the description numbers them (from the
    // most significant bit in a big-endian register, from the least in a little-endian one); -1 for
    // the whole register.
    int lsb = -1;
    int msb = -1;
    bool isSigned = false;
};

// The value of `field` in an event's bytes; nullopt when the event is too short for it or the
// field's layout cannot be read.
std::optional<std::int64_t> ReadEventField(const EventField& field, const std::uint8_t* bytes, std::size_t size);

class EventStore {
public:
    explicit EventStore(std::vector<EventField> fields = {});

    // The bindings never change after construction: these need no lock.
    bool Serves(const std::string& feature) const { return byName.count(feature) != 0; }
    bool Empty() const { return fields.empty(); }
    const std::vector<EventField>& Fields() const { return fields; }
    // The features the event of `eventId` carries, in the description's order.
    const std::vector<std::string>& FeaturesOf(std::uint16_t eventId) const;

    // Keeps `event` as the latest of its id.
    void Store(const gvcp::Event& event);
    // Forgets every event (a new connection).
    void Clear();
    // A feature's value from the latest event of its id. NotFound before the first such event,
    // OutOfRange when that event is too short for the feature.
    KxResult Read(const std::string& feature, std::int64_t& value) const;

private:
    std::vector<EventField> fields;
    std::unordered_map<std::string, std::size_t> byName;
    std::unordered_map<std::uint16_t, std::vector<std::string>> byId;
    // Guards `latest`.
    mutable std::mutex mutex;
    std::unordered_map<std::uint16_t, std::vector<std::uint8_t>> latest;
};

} // namespace kx
