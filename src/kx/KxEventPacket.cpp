#include "kx/KxEventPacket.h"

namespace kx::gvcp {

namespace {

// Every field on the wire is big-endian.
std::uint16_t U16(const std::uint8_t* p)
{
    return std::uint16_t((p[0] << 8) | p[1]);
}

std::uint64_t U64(const std::uint8_t* p)
{
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

// One event whose header starts at `p`; `size` bytes of it (header and data) are in the packet.
Event ReadEvent(const std::uint8_t* p, std::size_t size, bool extended)
{
    Event e;
    e.id = U16(p + 2);
    e.streamChannel = U16(p + 4);
    if (extended) {
        e.blockId = U64(p + 8);
        e.timestamp = U64(p + 16);
    } else {
        e.blockId = U16(p + 6);
        e.timestamp = U64(p + 8);
    }
    e.bytes.assign(p, p + size);
    return e;
}

EventPacket Fault(EventPacket packet, PacketFault fault)
{
    packet.fault = fault;
    packet.events.clear();
    return packet;
}

} // namespace

EventPacket DecodeEventPacket(const std::uint8_t* data, std::size_t size)
{
    EventPacket packet;
    if (!data || size == 0)
        return Fault(packet, PacketFault::Truncated);
    if (data[0] != kKey)
        return Fault(packet, PacketFault::NotAnEvent);
    if (size < kHeaderSize)
        return Fault(packet, PacketFault::Truncated);
    packet.acknowledge = (data[1] & kFlagAcknowledge) != 0;
    packet.command = U16(data + 2);
    packet.requestId = U16(data + 6);
    if (packet.command != kEventCommand && packet.command != kEventDataCommand)
        return Fault(packet, PacketFault::NotAnEvent);
    if (size > kMaxPacketSize)
        return Fault(packet, PacketFault::Oversized);
    const std::size_t length = U16(data + 4);
    if (kHeaderSize + length > size)
        return Fault(packet, PacketFault::Truncated);
    // A datagram carries exactly one command: bytes beyond its declared length mean a broken sender.
    if (kHeaderSize + length < size || packet.requestId == 0 || length == 0)
        return Fault(packet, PacketFault::Malformed);

    const bool extended = (data[1] & kFlagExtendedIds) != 0;
    const std::size_t headerSize = extended ? kExtendedEventHeaderSize : kEventHeaderSize;
    const std::uint8_t* body = data + kHeaderSize;
    if (packet.command == kEventDataCommand) {
        // One event: its header, then data up to the end of the packet.
        if (length < headerSize)
            return Fault(packet, PacketFault::Malformed);
        packet.events.push_back(ReadEvent(body, length, extended));
        return packet;
    }
    // Events one after the other. An event's first field gives its size, or is 0 for a bare header.
    std::size_t offset = 0;
    while (offset < length) {
        const std::size_t remaining = length - offset;
        if (remaining < headerSize)
            return Fault(packet, PacketFault::Malformed);
        std::size_t eventSize = U16(body + offset);
        if (eventSize == 0)
            eventSize = headerSize;
        if (eventSize < headerSize || eventSize > remaining)
            return Fault(packet, PacketFault::Malformed);
        packet.events.push_back(ReadEvent(body + offset, eventSize, extended));
        offset += eventSize;
    }
    return packet;
}

std::array<std::uint8_t, kHeaderSize> EncodeEventAck(
    std::uint16_t command, std::uint16_t requestId, std::uint16_t status)
{
    const std::uint16_t answer = command == kEventDataCommand ? kEventDataAck : kEventAck;
    return {std::uint8_t(status >> 8), std::uint8_t(status), std::uint8_t(answer >> 8), std::uint8_t(answer), 0, 0,
        std::uint8_t(requestId >> 8), std::uint8_t(requestId)};
}

} // namespace kx::gvcp
