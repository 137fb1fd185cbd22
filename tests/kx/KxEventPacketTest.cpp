// Decoding of the camera's event packets, byte by byte. Every datagram is a heap block of exactly
// its size, so that a read past its end shows in the sanitized build.
#include "kx/KxEventPacket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using namespace kx::gvcp;
using Bytes = std::vector<std::uint8_t>;

// Appends v with its high byte first, the byte order of every 16-bit field built here: 0x9020
// becomes 0x90, 0x20. The second cast keeps just the low eight bits.
void Put16(Bytes& b, std::uint16_t v)
{
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
}

// Same byte order as Put16, for block ids and time stamps. The shift has to be signed: the loop
// ends when it drops from 0 to -8, which an unsigned counter would never reach.
void Put64(Bytes& b, std::uint64_t v)
{
    for (int shift = 56; shift >= 0; shift -= 8)
        b.push_back(std::uint8_t(v >> shift));
}

// A command header followed by `body`; `length` as declared, or the body's size.
Bytes Command(std::uint8_t flags, std::uint16_t command, std::uint16_t requestId, const Bytes& body, int length = -1)
{
    // Braces make this a list of two bytes; parentheses would mean a count and a fill value.
    Bytes b{kKey, flags};
    Put16(b, command);
    // The declared length can differ from the real body, which is how the fault cases build
    // packets that contradict themselves. It counts the body alone, without the eight header
    // bytes.
    Put16(b, std::uint16_t(length < 0 ? body.size() : std::size_t(length)));
    Put16(b, requestId);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// One event: size field, id, stream channel, block id, time stamp, data.
Bytes Event(std::uint16_t id, std::uint64_t timestamp, const Bytes& data = {}, std::uint16_t sizeField = 0,
    std::uint16_t blockId = 0x0102)
{
    // The result is a 16-byte header plus the data. A size field of 0 leaves the size unstated;
    // any other value is written as given, right or wrong, and counts the header too, so four data
    // bytes need 20.
    Bytes b;
    Put16(b, sizeField);
    Put16(b, id);
    Put16(b, 0xFFFF);
    Put16(b, blockId);
    Put64(b, timestamp);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// An event with a 64-bit block id. The 16-bit block id place is sent as 0 and the wide id follows
// it, which moves the time stamp from offset 8 to offset 16 and makes the header 24 bytes long.
Bytes ExtendedEvent(std::uint16_t id, std::uint64_t blockId, std::uint64_t timestamp)
{
    Bytes b;
    Put16(b, 0);
    Put16(b, id);
    Put16(b, 0);
    Put16(b, 0);
    Put64(b, blockId);
    Put64(b, timestamp);
    return b;
}

// Joins events into one command body with nothing between them, so the decoder has to find each
// boundary from the size field or the header size.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The heap block is freed on return, so the tests can read the result only because each event
// holds its own copy of its bytes.
EventPacket Decode(const Bytes& datagram)
{
    // An exact-size copy: nothing beyond it is addressable.
    auto exact = std::make_unique<std::uint8_t[]>(datagram.size() + (datagram.empty() ? 1 : 0));
    // An empty datagram gets a one-byte block so that there is storage to point to, but the size
    // passed on is still 0.
    std::copy(datagram.begin(), datagram.end(), exact.get());
    return DecodeEventPacket(exact.get(), datagram.size());
}

TEST(KxEventPacket, EventsAndTheirFieldsAsSent)
{
    // Three events in one EVENT command; the middle one carries four bytes beyond its header.
    const Bytes packet = Command(kFlagAcknowledge, kEventCommand, 0x1234,
        Concat({Event(0x9020, 0x0000000100000002), Event(0x9021, 7, {1, 2, 3, 4}, 20), Event(0x0001, 9)}));
    // The body is 16 + 20 + 16 bytes. The outer events have size field 0 and are taken as bare
    // headers; the middle one states 20, and without that its four data bytes would be read as the
    // start of the next event.
    const EventPacket p = Decode(packet);
    ASSERT_EQ(p.fault, PacketFault::None);
    EXPECT_EQ(p.command, kEventCommand);
    EXPECT_EQ(p.requestId, 0x1234);
    EXPECT_TRUE(p.acknowledge);
    ASSERT_EQ(p.events.size(), 3u);
    EXPECT_EQ(p.events[0].id, 0x9020);
    EXPECT_EQ(p.events[0].streamChannel, 0xFFFF);
    EXPECT_EQ(p.events[0].blockId, 0x0102u);
    EXPECT_EQ(p.events[0].timestamp, 0x0000000100000002u);
    // The stored bytes start at the event's own header, not at its data: offset 8 skips the
    // command header and 24 is 8 + 16. Field addresses in descriptions count from the same point.
    EXPECT_EQ(p.events[0].bytes, Bytes(packet.begin() + 8, packet.begin() + 24));
    EXPECT_EQ(p.events[1].id, 0x9021);
    EXPECT_EQ(p.events[1].bytes.size(), 20u);
    // Index 19 is the last data byte, 16 header bytes plus 3.
    EXPECT_EQ(p.events[1].bytes[19], 4);
    EXPECT_EQ(p.events[2].id, 0x0001);
    EXPECT_EQ(p.events[2].timestamp, 9u);

    // EVENTDATA: one event, data up to the end, no acknowledgement asked.
    const EventPacket data = Decode(Command(0, kEventDataCommand, 1, Event(0x9010, 5, {0, 0, 0, 0x80, 0xAA, 0xBB})));
    // The size field is 0 here as well, yet the six data bytes belong to the event, because this
    // command holds a single event that runs to the end: 16 + 6 = 22 bytes.
    ASSERT_EQ(data.fault, PacketFault::None);
    EXPECT_FALSE(data.acknowledge);
    ASSERT_EQ(data.events.size(), 1u);
    EXPECT_EQ(data.events[0].id, 0x9010);
    EXPECT_EQ(data.events[0].bytes.size(), 22u);
    EXPECT_EQ(data.events[0].bytes[19], 0x80);

    // 64-bit block ids: 24-byte headers, the time stamp after the block id.
    const EventPacket extended = Decode(Command(kFlagExtendedIds, kEventCommand, 2,
        Concat({ExtendedEvent(0x9001, 0x1122334455667788, 42), ExtendedEvent(0x9002, 1, 43)})));
    // Both size fields are 0, so the second event is found only if the flag makes the decoder step
    // 24 bytes instead of 16.
    ASSERT_EQ(extended.fault, PacketFault::None);
    ASSERT_EQ(extended.events.size(), 2u);
    EXPECT_EQ(extended.events[0].blockId, 0x1122334455667788u);
    EXPECT_EQ(extended.events[0].timestamp, 42u);
    EXPECT_EQ(extended.events[1].id, 0x9002);
    EXPECT_EQ(extended.events[1].bytes.size(), 24u);
}

TEST(KxEventPacket, FaultsAreReportedWithoutEvents)
{
    // 16 header bytes and four data bytes, 20 in all. Many of the cases below spoil this one valid
    // event in a single respect.
    const Bytes good = Event(0x9010, 1, {0, 0, 0, 1});
    // Valid but for its first byte, so the key alone decides the result.
    Bytes noKey = Command(1, kEventDataCommand, 1, good);
    noKey[0] = 0x43;
    struct Case {
        const char* what;
        Bytes datagram;
        PacketFault fault;
    };
    // The fault depends on which way the sizes disagree. A declared length of 24 with 20 bytes
    // present is Truncated, since data is missing; 16 declared with 20 present is Malformed. Once
    // the command length fits, an event that does not fit inside it is Malformed, such as a size
    // field of 32 with 16 bytes left. The oversized case is 8 + 20 + 600 = 628 bytes with a
    // matching length, so only its total size is at fault. The last case has 20 bytes, enough for
    // a plain header but not for the 24 of an extended one.
    const Case cases[] = {
        {"empty", {}, PacketFault::Truncated},
        {"shorter than a header", {kKey, 1, 0, 0xC2, 0}, PacketFault::Truncated},
        {"no key", noKey, PacketFault::NotAnEvent},
        {"a register read", Command(1, 0x0080, 1, {0, 0, 0, 0}), PacketFault::NotAnEvent},
        {"an acknowledgement", Command(0, kEventAck, 1, {}), PacketFault::NotAnEvent},
        {"longer than a datagram may be", Command(1, kEventDataCommand, 1, Concat({good, Bytes(600, 0)})),
            PacketFault::Oversized},
        {"length beyond the datagram", Command(1, kEventDataCommand, 1, good, int(good.size()) + 4),
            PacketFault::Truncated},
        {"bytes beyond the length", Command(1, kEventDataCommand, 1, good, int(good.size()) - 4),
            PacketFault::Malformed},
        {"request id 0", Command(1, kEventDataCommand, 0, good), PacketFault::Malformed},
        {"no event", Command(1, kEventCommand, 1, {}), PacketFault::Malformed},
        {"event cut short", Command(1, kEventCommand, 1, Bytes(good.begin(), good.begin() + 12)),
            PacketFault::Malformed},
        {"event size below a header", Command(1, kEventCommand, 1, Event(1, 1, {}, 8)), PacketFault::Malformed},
        {"event size beyond the packet", Command(1, kEventCommand, 1, Event(1, 1, {}, 32)), PacketFault::Malformed},
        {"second event cut short", Command(1, kEventCommand, 1, Concat({Event(1, 1), Bytes(8, 0)})),
            PacketFault::Malformed},
        {"event data without a full header", Command(1, kEventDataCommand, 1, Bytes(12, 0)), PacketFault::Malformed},
        {"extended event data with a short header", Command(kFlagExtendedIds, kEventDataCommand, 1, good),
            PacketFault::Malformed},
    };
    for (const Case& c : cases) {
        const EventPacket p = Decode(c.datagram);
        EXPECT_EQ(p.fault, c.fault) << c.what;
        // A caller never gets part of a packet: when the second event is cut short, the intact
        // first one is withheld too.
        EXPECT_TRUE(p.events.empty()) << c.what;
    }

    // Every proper prefix of a good packet is refused.
    const Bytes packet = Command(1, kEventCommand, 9, Concat({Event(1, 1), Event(2, 2, {9, 9, 9, 9}, 20)}));
    // Shows that the whole packet is good, so that the refusals below come from the cut and
    // nothing else.
    ASSERT_EQ(Decode(packet).events.size(), 2u);
    // The packet is 8 + 16 + 20 = 44 bytes, so the sizes run from 0 to 43. At 24 bytes the first
    // event is complete, but the header still declares 36 bytes of body, so the packet is refused.
    for (std::size_t size = 0; size < packet.size(); ++size) {
        const EventPacket p = Decode(Bytes(packet.begin(), packet.begin() + std::ptrdiff_t(size)));
        EXPECT_NE(p.fault, PacketFault::None) << size << " bytes";
        EXPECT_TRUE(p.events.empty()) << size << " bytes";
    }
}

TEST(KxEventPacket, AcknowledgementAnswersTheCommandAndItsRequest)
{
    // The layout is status, answer code, length 0 and request id, two bytes each. The answer code
    // is the command plus one, 0xC2 giving 0xC3, and leaving out the status means 0, success.
    EXPECT_EQ(EncodeEventAck(kEventDataCommand, 0xBEEF),
        (std::array<std::uint8_t, 8>{0x00, 0x00, 0x00, 0xC3, 0x00, 0x00, 0xBE, 0xEF}));
    // A status other than 0 goes in the first two bytes and leaves the rest of the layout as it
    // was.
    EXPECT_EQ(EncodeEventAck(kEventCommand, 1, 0x8002),
        (std::array<std::uint8_t, 8>{0x80, 0x02, 0x00, 0xC1, 0x00, 0x00, 0x00, 0x01}));
}

} // namespace
