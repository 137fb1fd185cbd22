// Features carried by events: where a description puts them, and their values in an event's bytes.
#include "kx/KxEventStore.h"
#include "kx/KxEventDescription.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

using kx::EventField;

// Builds a field without an event id, enough for ReadEventField, which is given the bytes
// directly. An lsb and msb of -1 mean that the whole register is the value.
EventField Field(
    std::uint64_t address, std::uint32_t length, bool bigEndian, int lsb = -1, int msb = -1, bool isSigned = false)
{
    EventField f;
    f.feature = "F";
    f.address = address;
    f.length = length;
    f.bigEndian = bigEndian;
    f.lsb = lsb;
    f.msb = msb;
    f.isSigned = isSigned;
    return f;
}

TEST(KxEventStore, FieldValuesFromTheEventsBytes)
{
    // 16 header bytes, then data.
    std::vector<std::uint8_t> bytes(16, 0);
    // These bytes sit at offsets 16 to 23 and the total is 24. They include 0xFFFE and a byte with
    // its top bit set, for the sign and bit number cases.
    const std::uint8_t data[] = {0x12, 0x34, 0x56, 0x78, 0xFF, 0xFE, 0x80, 0x01};
    bytes.insert(bytes.end(), std::begin(data), std::end(data));
    // An empty value means that the field cannot be read from these bytes, which differs from
    // reading 0.
    struct Case {
        const char* what;
        EventField field;
        std::optional<std::int64_t> value;
    };
    // With big-endian numbering, bit 31 of a four-byte register is its least significant, so lsb
    // 31 and msb 16 select the low half of 0x12345678, 0x5678. The signed masked case takes bits
    // 15 to 8 of 0xFFFE, the low byte 0xFE, and extends the sign from the top of those eight bits,
    // giving -2. Little-endian numbers count from the least significant bit: bits 4 to 7 of 0x12
    // are 1. In the far address case, address plus length would wrap round to 3 and seem to fit in
    // 24 bytes, so a bounds check must not rely on that sum.
    const Case cases[] = {
        {"big-endian word", Field(16, 4, true), 0x12345678},
        {"little-endian half word", Field(16, 2, false), 0x3412},
        {"eight bytes", Field(16, 8, true), std::int64_t(0x12345678FFFE8001)},
        {"signed half word", Field(20, 2, true, -1, -1, true), -2},
        // Big-endian bit numbers count from the most significant bit.
        {"low half of a big-endian word", Field(16, 4, true, 31, 16), 0x5678},
        {"top bit of a big-endian word", Field(16, 4, true, 0, 0), 0},
        {"top bit of a big-endian byte", Field(22, 1, true, 0, 0), 1},
        {"bits 4 to 7 of a little-endian byte", Field(16, 1, false, 4, 7), 0x1},
        {"signed masked bits", Field(20, 2, true, 15, 8, true), -2},
        {"the header's event id", Field(2, 2, true), 0},
        {"past the end", Field(22, 4, true), std::nullopt},
        {"far past the end", Field(std::numeric_limits<std::uint64_t>::max(), 4, true), std::nullopt},
        {"nine bytes", Field(16, 9, true), std::nullopt},
        {"no bytes", Field(16, 0, true), std::nullopt},
        {"bit beyond the register", Field(16, 2, true, 16, 16), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kx::ReadEventField(c.field, bytes.data(), bytes.size()), c.value) << c.what;
}

TEST(KxEventStore, ServesEachFeatureFromTheLatestEventOfItsId)
{
    // Covers bytes 16 to 19, the first four after a plain event header.
    EventField a = Field(16, 4, true);
    a.feature = "Inputs";
    a.eventId = 0x9020;
    // Covers bytes 8 to 15, the time stamp inside the header, so it can be read even from an event
    // that carries no data.
    EventField b = Field(8, 8, true);
    b.feature = "InputsTimestamp";
    b.eventId = 0x9020;
    // Bound to another id, to show that an event serves only the features of its own id.
    EventField c = Field(16, 2, true);
    c.feature = "Other";
    c.eventId = 0x9030;
    kx::EventStore store({a, b, c});
    // Whether a feature is served depends on the fields given to the constructor; no event has
    // been stored yet.
    EXPECT_TRUE(store.Serves("Inputs"));
    EXPECT_FALSE(store.Serves("Width"));
    // The names come back in the order in which the fields were given.
    EXPECT_EQ(store.FeaturesOf(0x9020), (std::vector<std::string>{"Inputs", "InputsTimestamp"}));
    EXPECT_TRUE(store.FeaturesOf(0x1234).empty());

    std::int64_t value = -1;
    EXPECT_EQ(store.Read("Inputs", value).GetCode(), KxResult::NotFound); // no event yet
    // A feature that the store does not know gives the same code as one still waiting for its
    // event; Serves tells the two apart.
    EXPECT_EQ(store.Read("Width", value).GetCode(), KxResult::NotFound);

    kx::gvcp::Event event;
    event.id = 0x9020;
    event.bytes.assign(20, 0);
    // Both values are big-endian, so the last byte of each field holds the small number: 15 ends
    // the field at 8 to 15, and 19 ends the one at 16 to 19.
    event.bytes[15] = 7; // time stamp
    event.bytes[19] = 4; // inputs
    store.Store(event);
    ASSERT_TRUE(store.Read("Inputs", value).IsOK());
    EXPECT_EQ(value, 4);
    ASSERT_TRUE(store.Read("InputsTimestamp", value).IsOK());
    EXPECT_EQ(value, 7);
    // Storing an event with id 0x9020 leaves the feature of 0x9030 without a value.
    EXPECT_EQ(store.Read("Other", value).GetCode(), KxResult::NotFound);

    // A later event replaces it; one too short for a feature fails that feature alone.
    event.bytes.resize(16);
    // Only the 16 header bytes are left, so the field at 16 to 19 lies outside. The earlier value
    // 4 must not be served in its place, and OutOfRange tells this apart from NotFound, where no
    // event has come.
    store.Store(event);
    EXPECT_EQ(store.Read("Inputs", value).GetCode(), KxResult::OutOfRange);
    EXPECT_TRUE(store.Read("InputsTimestamp", value).IsOK());
    store.Clear();
    // After Clear the feature answers as it did before its first event.
    EXPECT_EQ(store.Read("InputsTimestamp", value).GetCode(), KxResult::NotFound);
}

// A description with one event port among other ports and registers.
const char* const kDescription = R"(<?xml version="1.0" encoding="utf-8"?>
<RegisterDescription ModelName="M" VendorName="V" StandardNameSpace="None" SchemaMajorVersion="1"
  SchemaMinorVersion="0" SchemaSubMinorVersion="1" MajorVersion="1" MinorVersion="0" SubMinorVersion="0"
  ProductGuid="0" VersionGuid="0" xmlns="http://www.genicam.org/GenApi/Version_1_0">
<Category Name="Root" NameSpace="Standard"><pFeature>Inputs</pFeature><pFeature>Level</pFeature></Category>
<Integer Name="Inputs" NameSpace="Custom"><pValue>InputsReg</pValue></Integer>
<IntReg Name="InputsReg" NameSpace="Custom"><Address>0x10</Address><Length>4</Length><AccessMode>RO</AccessMode>
  <pPort>EventPortQueue</pPort><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess></IntReg>
<Group Comment="masked">
<MaskedIntReg Name="Flag" NameSpace="Custom"><Address>0x14</Address><Length>2</Length><AccessMode>RO</AccessMode>
  <pPort>EventPortQueue</pPort><LSB>15</LSB><MSB>8</MSB><Sign>Signed</Sign><Endianess>BigEndian</Endianess></MaskedIntReg>
</Group>
<Integer Name="Level" NameSpace="Custom"><pValue>LevelReg</pValue></Integer>
<IntReg Name="LevelReg" NameSpace="Custom"><Address>0x100</Address><Length>4</Length><AccessMode>RO</AccessMode>
  <pPort>Device</pPort><Endianess>BigEndian</Endianess></IntReg>
<Integer Name="Chunked" NameSpace="Custom"><pValue>ChunkedReg</pValue></Integer>
<IntReg Name="ChunkedReg" NameSpace="Custom"><Address>0x0</Address><Length>4</Length><AccessMode>RO</AccessMode>
  <pPort>ChunkPort</pPort></IntReg>
<Port Name="Device" NameSpace="Standard"/>
<Port Name="EventPortQueue" NameSpace="Custom"><EventID>9020</EventID></Port>
<Port Name="ChunkPort" NameSpace="Custom"><ChunkID>1234</ChunkID></Port>
</RegisterDescription>
)";

TEST(KxEventDescription, FindsTheIntegersOnEventPorts)
{
    // The description is parsed without a device, as no register has to be read to find the
    // fields. The length leaves out the terminating zero.
    ArvGc* gc = arv_gc_new(nullptr, kDescription, std::strlen(kDescription));
    ASSERT_NE(gc, nullptr);
    // The fields are checked after the description is released, so they must not point into it.
    const std::vector<EventField> fields = kx::ReadEventFields(gc);
    g_object_unref(gc);

    // "InputsReg" is shown by "Inputs"; "Flag" is a feature itself.
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].feature, "Inputs");
    EXPECT_EQ(fields[1].feature, "Flag");
    // The description writes the id as 9020 with no prefix, and it is read as hexadecimal. Read as
    // decimal, it would never match the id in an event packet.
    for (const EventField& f : fields)
        EXPECT_EQ(f.eventId, 0x9020) << f.feature;
    // 0x10 is 16, just past a plain event header: addresses are offsets into the event's bytes,
    // header included.
    EXPECT_EQ(fields[0].address, 0x10u);
    EXPECT_EQ(fields[0].length, 4u);
    EXPECT_TRUE(fields[0].bigEndian);
    EXPECT_FALSE(fields[0].isSigned);
    EXPECT_EQ(fields[1].address, 0x14u);
    // The bit numbers are kept as the description gives them, with lsb above msb for a big-endian
    // register. Turning them into a shift and a mask is left to ReadEventField, whose signed
    // masked case uses the same pair.
    EXPECT_EQ(fields[1].lsb, 15);
    EXPECT_EQ(fields[1].msb, 8);
    EXPECT_TRUE(fields[1].isSigned);

    // Without event ports: nothing.
    EXPECT_TRUE(kx::ReadEventFields(nullptr).empty());
}

} // namespace
