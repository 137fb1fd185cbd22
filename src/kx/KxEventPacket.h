#pragma once
// The GigE Vision message channel on the wire: decoding of the camera's EVENT and EVENTDATA
// commands and encoding of our acknowledgements. Pure functions on bytes, with no socket and no
// other part of the camera layer, so that tests and the fuzzer call them directly.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kx::gvcp {

constexpr std::uint8_t kKey = 0x42;             // first byte of every command
constexpr std::uint8_t kFlagAcknowledge = 0x01; // the sender asks for an acknowledgement
constexpr std::uint8_t kFlagExtendedIds = 0x10; // 64-bit block ids: 24-byte event headers
constexpr std::uint16_t kEventCommand = 0x00C0;
constexpr std::uint16_t kEventAck = 0x00C1;
constexpr std::uint16_t kEventDataCommand = 0x00C2;
constexpr std::uint16_t kEventDataAck = 0x00C3;
constexpr std::size_t kHeaderSize = 8;
// The largest control datagram: a 576-byte IP packet less its IP and UDP headers.
constexpr std::size_t kMaxPacketSize = 548;
constexpr std::size_t kEventHeaderSize = 16;
constexpr std::size_t kExtendedEventHeaderSize = 24;

// One event as the camera sent it. `bytes` holds the event's header followed by its data, the
// block the camera's description addresses for the features of its event port (the event id at
// offset 2, the time stamp at offset 8 or 16, data from offset 16 or 24).
struct Event {
    std::uint16_t id = 0;
    std::uint16_t streamChannel = 0;
    std::uint64_t blockId = 0;
    std::uint64_t timestamp = 0;
    std::vector<std::uint8_t> bytes;
};

enum class PacketFault {
    None,
    NotAnEvent, // another command, or no command key
    Truncated,  // shorter than its header or the length it declares
    Oversized,  // longer than a control datagram may be
    Malformed,  // a length that does not add up, no event, or a request id of 0
};

struct EventPacket {
    PacketFault fault = PacketFault::None;
    std::uint16_t command = 0;
    std::uint16_t requestId = 0;
    bool acknowledge = false; // the camera waits for our acknowledgement
    std::vector<Event> events;
};

// Decodes one datagram received on the message channel. Never reads past `size`. A packet with a
// fault carries no events; its command, request id and acknowledge flag are set where the header
// could be read.
EventPacket DecodeEventPacket(const std::uint8_t* data, std::size_t size);

// The acknowledgement of a command: status (0 success), the command's answer code, no payload and
// the request id it answers.
std::array<std::uint8_t, kHeaderSize> EncodeEventAck(
    std::uint16_t command, std::uint16_t requestId, std::uint16_t status = 0);

} // namespace kx::gvcp
