// Random datagrams on the message channel: the decoder and the reading of event features from
// what it decodes must never read past the datagram, and must keep their promises about faults.
#include "kx/KxEventPacket.h"
#include "kx/KxEventStore.h"

#include <cstddef>
#include <cstdint>

namespace {

// Field layouts a description may give, the awkward ones included.
const kx::EventField kFields[] = {
    {"Inputs", 0, 16, 4, true, -1, -1, false},
    {"Timestamp", 0, 8, 8, true, -1, -1, false},
    {"Little", 0, 17, 3, false, -1, -1, true},
    {"Masked", 0, 18, 2, true, 15, 4, true},
    {"Bit", 0, 20, 1, false, 7, 7, false},
    {"Far", 0, 540, 8, true, -1, -1, false},
    {"Huge", 0, ~std::uint64_t(0) - 2, 4, true, -1, -1, false},
};

void Check(bool promise)
{
    if (!promise)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const kx::gvcp::EventPacket packet = kx::gvcp::DecodeEventPacket(data, size);
    if (packet.fault != kx::gvcp::PacketFault::None) {
        Check(packet.events.empty());
        return 0;
    }
    Check(!packet.events.empty());
    Check(size <= kx::gvcp::kMaxPacketSize);
    std::size_t total = kx::gvcp::kHeaderSize;
    for (const kx::gvcp::Event& event : packet.events) {
        Check(event.bytes.size() >= kx::gvcp::kEventHeaderSize);
        total += event.bytes.size();
        for (const kx::EventField& field : kFields) {
            const auto value = kx::ReadEventField(field, event.bytes.data(), event.bytes.size());
            const bool fits = field.address <= event.bytes.size() && event.bytes.size() - field.address >= field.length;
            Check(value.has_value() == fits);
        }
    }
    Check(total == size);
    const auto ack = kx::gvcp::EncodeEventAck(packet.command, packet.requestId);
    Check(ack[6] == std::uint8_t(packet.requestId >> 8) && ack[7] == std::uint8_t(packet.requestId));
    return 0;
}
