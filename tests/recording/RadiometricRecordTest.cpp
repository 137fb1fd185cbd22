// The record layouts byte by byte: the composed head, the Planck terms, the event flags and the
// completion of a camera's trailer, and the refusal of trailers that reach past the frame.
#include "recording/RadiometricRecord.h"
#include "RecordFixtures.h"
#include "recording/ByteOrder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

using namespace recording;
using fixtures::TestFrame;

namespace {

// Reads a stored float as its raw 32 bits, so a check against a constant such as 0x43939333 is
// exact to the last bit.
std::uint32_t Bits(const std::uint8_t* p)
{
    return GetU32(p);
}

TEST(ComposedRecord, HeadOfA320x240ImageCarriesTheFixedLayout)
{
    const PlanckTerms planck = ComposePlanckTerms(400000, 1428.0, 1.0, 500.0, 573.0, 1542.0);
    FrameFields frame;
    frame.stampSeconds = 1706707503;
    frame.stampMilliseconds = 250;
    frame.stampTimezone = -60;
    frame.rangeMid = 7000;
    frame.rangeSpan = 1200;
    frame.triggerCount = 9; // not stored in a composed record
    const std::vector<std::uint8_t> head = ComposeRecordHead(320, 240, RecordKind::Image, planck, frame);
    // The 2236 bytes are the 64-byte header, two 32-byte index entries and 2108 bytes of camera
    // data; the other 32 are the geometry block that precedes the pixels.
    ASSERT_EQ(head.size(), 2236u + 32u);
    const std::uint8_t* h = head.data();

    // The signature is followed by a zero byte, so 20 raw bytes are compared; a C string
    // comparison would stop after "QZM".
    EXPECT_EQ(std::memcmp(h, "QZM\0QNRZ_RBFO\0\0\0\0\0\0\0", 20), 0);
    EXPECT_EQ(GetU32(h + 20), 100u);
    EXPECT_EQ(GetU32(h + 24), 64u);
    EXPECT_EQ(GetU32(h + 28), 2u);
    EXPECT_EQ(GetU32(h + 32), 3u);
    EXPECT_EQ(GetU16(h + 36), 1u);
    for (int i = 38; i < 64; ++i)
        EXPECT_EQ(h[i], 0) << i;

    // Pixel entry first in the index, its block last in the file.
    const std::uint32_t pixelEntry[] = {1 | 2u << 16, 100, 2, 2236, 320 * 240 * 2 + 32, 0, 0, 0};
    // The blocks join without gaps: camera data starts at 128, right after header and index, and
    // 128 + 2108 = 2236 is where the pixel entry points. The pixel entry's size also counts the 32
    // geometry bytes.
    const std::uint32_t cameraEntry[] = {32, 102, 1, 128, 2108, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(GetU32(h + 64 + 4 * i), pixelEntry[i]) << "pixel entry word " << i;
        EXPECT_EQ(GetU32(h + 96 + 4 * i), cameraEntry[i]) << "camera entry word " << i;
    }

    const std::uint8_t* c = h + 128;
    // Little-endian 16-bit values: 0x40, 1 is 320 and 0x3F, 1 is 319. Width and height sit at 2
    // and 4, the last column and row (319 and 239) at 12 and 16; elements not listed are zero.
    const std::uint8_t geometry[32] = {2, 0, 0x40, 1, 240, 0, 0, 0, 0, 0, 0, 0, 0x3F, 1, 0, 0, 239, 0};
    EXPECT_EQ(std::memcmp(c, geometry, 32), 0);
    EXPECT_EQ(std::memcmp(h + 2236, geometry, 32), 0);
    EXPECT_EQ(Bits(c + 40), 0x43939333u); // 295.15
    EXPECT_EQ(Bits(c + 44), 0x43939333u);
    EXPECT_EQ(Bits(c + 48), 0x43939333u);
    EXPECT_EQ(Bits(c + 156), 0x358637bdu); // 0.000001
    EXPECT_EQ(Bits(c + 164), 0x358637bdu);
    EXPECT_EQ(Bits(c + 172), 0x358637bdu);
    const std::pair<std::size_t, float> floats[] = {{32, 1.0f}, {36, 2.0f}, {52, 1.0f}, {56, 1.0f}, {60, 0.5f},
        {112, 0.006569f}, {116, 0.01262f}, {120, -0.002276f}, {124, -0.00667f}, {128, 1.9f}, {144, 5000.0f},
        {148, 0.0f}, {152, 100000.0f}, {160, 100000.0f}, {168, 100000.0f}, {872, 1.0f}, {876, 1.0f}};
    for (const auto& [offset, value] : floats)
        EXPECT_EQ(GetF32(c + offset), value) << "camera data at " << offset;
    EXPECT_EQ(GetF32(c + 88), planck.p1);
    EXPECT_EQ(GetF32(c + 92), 1428.0f);
    EXPECT_EQ(GetF32(c + 96), 1.0f);
    // O is stored negated and as a whole number, so 500.0 becomes -500.
    EXPECT_EQ(GetI32(c + 776), -500);
    EXPECT_EQ(GetF32(c + 780), planck.p2);
    EXPECT_EQ(GetU16(c + 784), 0u);
    EXPECT_EQ(GetU16(c + 786), 65535u);
    EXPECT_EQ(GetI32(c + 824), 7000);
    EXPECT_EQ(GetI32(c + 828), 1200);
    EXPECT_EQ(GetU32(c + 900), 1706707503u);
    EXPECT_EQ(GetU32(c + 904), 250u);
    EXPECT_EQ(GetI16(c + 908), -60);
    // This range includes 960, 964 and 968, where a trailer record gets its marker, event flags
    // and trigger count. Zeros here show that the count of 9 was dropped.
    for (std::size_t i = 960; i < 2108; ++i)
        ASSERT_EQ(c[i], 0) << "camera data at " << i;

    // A sequence record differs only at 872 and 876.
    std::vector<std::uint8_t> seq = ComposeRecordHead(320, 240, RecordKind::Sequence, planck, frame);
    EXPECT_EQ(GetF32(seq.data() + 128 + 872), 0.0f);
    EXPECT_EQ(GetF32(seq.data() + 128 + 876), 0.0f);
    // Once the two differing floats are overwritten with the image's, one comparison of the whole
    // vectors proves that no other byte depends on the record kind.
    std::memcpy(seq.data() + 128 + 872, c + 872, 8);
    EXPECT_EQ(seq, head);
}

TEST(ComposedRecord, PlanckTermsRoundInTheirOwnPrecisionAndGiveRBack)
{
    // B and F have more digits than a float can hold and O has a fraction, so the expected values
    // depend on where the rounding happens.
    const PlanckTerms t = ComposePlanckTerms(400000, 1428.123456789, 1.000000123, 512.9, 573.0, 1542.0);
    const float b = static_cast<float>(1428.123456789);
    const float f = static_cast<float>(1.000000123);
    EXPECT_EQ(t.b, b);
    EXPECT_EQ(t.f, f);
    // B and F are rounded to float first, the formula then runs in double, and its result is
    // rounded once more. Using the unrounded inputs could change the last bit.
    EXPECT_EQ(t.p1, static_cast<float>((std::exp(double(b) / 573.0) - double(f)) * 1542.0));
    // The order of division is part of the expected value: p1 / 400000 is equal on paper, but it
    // rounds once instead of twice and can differ in the last bit.
    EXPECT_EQ(t.p2, 1.0f / (400000.0f / t.p1));
    EXPECT_NEAR(double(t.p1) / double(t.p2), 400000.0, 400000.0 * 1e-6);
    EXPECT_EQ(t.minusO, -512); // toward zero

    // Low gain's reference pair gives other terms with the same ratio.
    const PlanckTerms low = ComposePlanckTerms(100000, 1400.0, 1.0, 0.0, 303.0, 150.0);
    // Both calls share R, B, F and O, so the difference in p1 comes from the reference pair alone.
    EXPECT_NE(low.p1, ComposePlanckTerms(100000, 1400.0, 1.0, 0.0, 573.0, 1542.0).p1);
    EXPECT_NEAR(double(low.p1) / double(low.p2), 100000.0, 100000.0 * 1e-6);
}

TEST(ComposedRecord, MinusOSaturatesInsteadOfWrapping)
{
    // Negating -3e9 gives 3e9, above the int32 maximum of 2147483647, and converting such a double
    // directly is undefined in C++. The expected results therefore clamp at the limits, turn NaN
    // into 0 and drop fractions toward zero.
    const struct {
        double O;
        std::int32_t minusO;
    } cases[] = {{-12.7, 12}, {12.7, -12}, {-3e9, std::numeric_limits<std::int32_t>::max()},
        {3e9, std::numeric_limits<std::int32_t>::min()}, {std::numeric_limits<double>::quiet_NaN(), 0},
        {-std::numeric_limits<double>::infinity(), std::numeric_limits<std::int32_t>::max()}};
    for (const auto& c : cases)
        EXPECT_EQ(ComposePlanckTerms(1000, 1400.0, 1.0, c.O, 573.0, 1542.0).minusO, c.minusO) << "O = " << c.O;
}

TEST(EventFlagsOfAFrame, FollowTheLowThreeBitsOfBothStatusBytes)
{
    // The rows fit one rule: bits 0, 1 and 2 of either byte add 0x0001, 0x0010 and 0x0020, and
    // 0x8000 joins once one of them is set. So 0x01 with 0x04 gives 0x8000 + 0x0020 + 0x0001 =
    // 0x8021.
    const struct {
        std::uint8_t byte2, byte3;
        std::uint16_t flags;
    } cases[] = {
        {0x01, 0x04, 0x8021},
        {0x00, 0x00, 0x0000},
        {0x02, 0x00, 0x8010},
        {0x00, 0x07, 0x8031},
        {0xF8, 0x08, 0x0000}, // bits above 2 alone flag nothing
        {0x81, 0x00, 0x8001},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EventFlags(c.byte2, c.byte3), c.flags) << int(c.byte2) << " " << int(c.byte3);
}

// A 640 × 480 frame with three trailer lines, its skeleton listing the camera data first.
class TrailerRecord : public ::testing::Test {
protected:
    TrailerRecord() { fixtures::WriteSkeleton(frame); }
    // The span ends at the acquired size, not at the end of the buffer, so SetAcquired decides how
    // much trailer PlanTrailer may see.
    std::span<std::uint8_t> Bytes() { return {frame.GetDataPointer(), frame.GetAcquiredSize()}; }
    // Three extra lines give 3 * 640 * 2 = 3840 trailer bytes; the skeleton takes 32 + 64 + 64 +
    // 2108 = 2268 of them.
    TestFrame frame{640, 480, 483};
    FrameFields fields{1706707503, 999, -60, 5000, 800, 17};
};

TEST_F(TrailerRecord, SequenceRecordAnnouncesThePixelRowsAndCompletesTheCameraData)
{
    frame.Trailer()[2] = 0x01;
    frame.Trailer()[3] = 0x04;
    // The last argument is the pixel size to announce, not the place of the trailer, which follows
    // from width and rows. The image test passes the whole buffer here with the same 480 rows.
    const auto plan = PlanTrailer(Bytes(), 640, 480, 640 * 480 * 2);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->recordLength, 64u + 64u + 2108u + 32u + 640u * 480u * 2u);
    const TrailerPieces pieces = CompleteTrailer(Bytes(), *plan, 480, fields);

    ASSERT_EQ(pieces.index.size(), 64u);
    const std::uint8_t* camera = pieces.index.data();
    const std::uint8_t* pixel = camera + 32;
    EXPECT_EQ(GetU32(camera + 12), 128u);
    EXPECT_EQ(GetU32(camera + 16), 2108u);
    // The skeleton puts 0xDEADBEEF into this word of both entries, so a zero proves that it was
    // cleared and not merely left alone.
    EXPECT_EQ(GetU32(camera + 28), 0u);
    EXPECT_EQ(GetU32(pixel + 12), 128u + 2108u);
    // Replaces the 12345 that the skeleton announces.
    EXPECT_EQ(GetU32(pixel + 16), 640u * 480u * 2u + 32u);
    EXPECT_EQ(GetU32(pixel + 28), 0u);
    EXPECT_EQ(std::memcmp(pieces.header.data(), "QZM\0CAMERA_TAG", 14), 0);

    ASSERT_EQ(pieces.cameraData.size(), 1u);
    ASSERT_EQ(pieces.cameraData[0].size(), 2108u);
    const std::uint8_t* c = pieces.cameraData[0].data();
    EXPECT_EQ(GetU16(c + 4), 480u);
    EXPECT_EQ(GetI32(c + 824), 5000);
    EXPECT_EQ(GetI32(c + 828), 800);
    EXPECT_EQ(GetU32(c + 900), 1706707503u);
    EXPECT_EQ(GetU32(c + 904), 999u);
    EXPECT_EQ(GetI16(c + 908), -60);
    EXPECT_EQ(GetU32(c + 960), 1u);
    EXPECT_EQ(GetU16(c + 964), 0x8021u);
    EXPECT_EQ(GetI32(c + 968), 17);
    EXPECT_EQ(GetF32(c + 872), 1.0f); // the camera's, in both kinds of record
    EXPECT_EQ(std::memcmp(pieces.geometry.data(), c, 32), 0);
    // Completed in place: the trailer inside the frame carries the same bytes.
    EXPECT_EQ(pieces.cameraData[0].data(), frame.Trailer() + 32 + 64 + 64);
}

TEST_F(TrailerRecord, ImageRecordAnnouncesTheWholeBufferAndTheReceivedHeight)
{
    const auto plan = PlanTrailer(Bytes(), 640, 480, frame.GetSize());
    ASSERT_TRUE(plan);
    const TrailerPieces pieces = CompleteTrailer(Bytes(), *plan, 483, fields);
    EXPECT_EQ(GetU32(pieces.index.data() + 32 + 16), 640u * 483u * 2u + 32u);
    // The height argument of CompleteTrailer lands in the camera data and in the geometry copy
    // before the pixels; both must agree with the announced 483 rows.
    EXPECT_EQ(GetU16(pieces.cameraData[0].data() + 4), 483u);
    EXPECT_EQ(GetU16(pieces.geometry.data() + 4), 483u);
}

TEST_F(TrailerRecord, OffsetsFollowTheFileWhenThePixelEntryComesFirst)
{
    fixtures::WriteSkeleton(frame, /*pixelEntryFirst=*/true);
    const auto plan = PlanTrailer(Bytes(), 640, 480, 640 * 480 * 2);
    ASSERT_TRUE(plan);
    const TrailerPieces pieces = CompleteTrailer(Bytes(), *plan, 480, fields);
    const std::uint8_t* pixel = pieces.index.data();
    const std::uint8_t* camera = pixel + 32;
    EXPECT_EQ(GetU16(pixel), 1u);
    // The order of the index entries does not move the blocks: camera data still comes first in
    // the file, and the pixel block follows it at 2236.
    EXPECT_EQ(GetU32(camera + 12), 128u);
    EXPECT_EQ(GetU32(pixel + 12), 128u + 2108u);
}

TEST_F(TrailerRecord, ShortCameraDataIsWrittenAsSentAndNoEntryGivesTheBytesAfterTheIndex)
{
    // A camera-data block shorter than the fields stays as the camera sent it.
    fixtures::WriteSkeleton(frame, false, 600);
    // Taken before CompleteTrailer, which writes into the frame itself; afterwards there would be
    // nothing left to compare with.
    std::vector<std::uint8_t> before(frame.Trailer(), frame.Trailer() + fixtures::TrailerBytes(600));
    auto plan = PlanTrailer(Bytes(), 640, 480, 640 * 480 * 2);
    ASSERT_TRUE(plan);
    // 600 bytes end before the stamp at 900 and the range at 824, so filling in those fields would
    // write past the block.
    EXPECT_FALSE(plan->patch);
    TrailerPieces pieces = CompleteTrailer(Bytes(), *plan, 480, fields);
    ASSERT_EQ(pieces.cameraData.size(), 1u);
    EXPECT_EQ(pieces.cameraData[0].size(), 600u);
    // 160 is the 32-byte status block, the 64-byte header and the 64-byte index. The comparison
    // starts there because the index entries may be rewritten even when the block is not.
    EXPECT_TRUE(std::equal(before.begin() + 160, before.end(), frame.Trailer() + 160)); // block untouched

    // Without a camera-data entry the geometry is the 32 bytes after the index...
    fixtures::WriteSkeleton(frame);
    // Cuts the entry count to one. The first entry, at 96 in the trailer, was the camera data, so
    // its type must be changed to pixels as well.
    PutU32(frame.Trailer() + 32 + 28, 1);
    PutU16(frame.Trailer() + 96, 1); // the only entry: pixels
    plan = PlanTrailer(Bytes(), 640, 480, 640 * 480 * 2);
    ASSERT_TRUE(plan);
    pieces = CompleteTrailer(Bytes(), *plan, 480, fields);
    EXPECT_TRUE(pieces.cameraData.empty());
    EXPECT_EQ(std::memcmp(pieces.geometry.data(), frame.Trailer() + 128, 32), 0);
    // With one entry and no camera data, the pixel block follows the index directly: 64 + 32 = 96.
    EXPECT_EQ(GetU32(pieces.index.data() + 12), 96u);

    // ...and zeros when the frame ends before them.
    frame.SetAcquired(640 * 480 * 2 + 128 + 10);
    // The plan must be made again, because the old one was checked against the longer frame.
    plan = PlanTrailer(Bytes(), 640, 480, 640 * 480 * 2);
    ASSERT_TRUE(plan);
    pieces = CompleteTrailer(Bytes(), *plan, 480, fields);
    std::array<std::uint8_t, 32> expected{};
    // Ten bytes were received and the other 22 stay zero, although the buffer still holds older
    // data behind them.
    std::memcpy(expected.data(), frame.Trailer() + 128, 10);
    EXPECT_EQ(pieces.geometry, expected);
}

// Hostile or damaged trailers: every one is refused before anything is written.
TEST_F(TrailerRecord, TrailersThatReachPastTheFrameAreRefused)
{
    const std::size_t image = 640 * 480 * 2;
    // With 3840 trailer bytes, 96 + 117 * 32 fills the frame exactly, so 118 entries is the first
    // count too many. Camera data starts at 160, so 3681 bytes is the first size that is one byte
    // too long.
    const std::uint32_t acquired = frame.GetAcquiredSize();
    const struct {
        const char* what;
        std::size_t offset; // into the trailer
        std::uint32_t value;
        int width = 4;
    } cases[] = {
        {"no entries", 32 + 28, 0},
        {"entry count at its limit", 32 + 28, 0xFFFFFFFF},
        {"index one entry past the frame", 32 + 28, std::uint32_t((acquired - image - 96) / 32 + 1)},
        {"camera data past the frame", 96 + 16, std::uint32_t(acquired - image - 160 + 1)},
        {"camera data size at its limit", 96 + 16, 0xFFFFFFFF},
        {"two pixel entries", 96, 1, 2},
        {"unknown block type", 96, 7, 2},
        {"no signature", 32, 0},
        {"index elsewhere", 32 + 24, 65},
    };
    for (const auto& c : cases) {
        // A fresh skeleton each round leaves one damaged field per case, so a refusal can be
        // traced to it.
        fixtures::WriteSkeleton(frame);
        // Block types are 16 bits wide; a 32-bit write would also change the neighbouring field.
        if (c.width == 2)
            PutU16(frame.Trailer() + c.offset, static_cast<std::uint16_t>(c.value));
        else
            PutU32(frame.Trailer() + c.offset, c.value);
        EXPECT_FALSE(PlanTrailer(Bytes(), 640, 480, image)) << c.what;
    }

    fixtures::WriteSkeleton(frame);
    // Without this check the refusals above would also pass if PlanTrailer refused every trailer.
    EXPECT_TRUE(PlanTrailer(Bytes(), 640, 480, image)) << "the intact skeleton";
    // Frames too short for the pixels, the status block and the header; sizes beyond 32 bits.
    for (std::uint32_t shorter : {std::uint32_t(image - 2), std::uint32_t(image + 32), std::uint32_t(image + 95)}) {
        // The lengths are one pixel short of the image, a status block with no header, and a
        // header lacking its last byte (32 + 64 = 96).
        frame.SetAcquired(shorter);
        EXPECT_FALSE(PlanTrailer(Bytes(), 640, 480, image)) << shorter << " bytes";
    }
    // Restores the full frame, so the refusals below come from the size arguments and not from a
    // short frame.
    frame.SetAcquired(acquired);
    EXPECT_FALSE(PlanTrailer(Bytes(), 640, 480, 0xFFFFFFFFull)) << "pixel block beyond 32 bits";
    // The pixel block with its 32 geometry bytes still fits here, 100 below the limit; adding the
    // 2236 bytes before it makes the record too long.
    EXPECT_FALSE(PlanTrailer(Bytes(), 640, 480, 0xFFFFFFFFull - 32 - 100)) << "record beyond 32 bits";
    EXPECT_FALSE(PlanTrailer(Bytes(), 0, 480, image)) << "no width";
}

} // namespace
