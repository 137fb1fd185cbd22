// Image rows per family, automatic-range bounds per pixel format, and the status block.
#include "pipeline/FrameGeometry.h"

#include <gtest/gtest.h>

#include <array>

using namespace pipeline;

TEST(FrameGeometry, ImageRowsPerFamily)
{
    struct Case {
        int family, cameraHeight, windowing, rows;
    };
    const Case cases[] = {
        {0, 246, 0, 240},
        {0, 100, 3, 240},
        {1, 483, 0, 480},
        {1, 240, 1, 240},
        {1, 120, 2, 120},
        {1, 483, 7, 480},
        {2, 288, 0, 288},
        {2, 480, 1, 480},
        {3, 770, 0, 768},
        {3, 10, 2, 768},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageHeightFor(c.family, c.cameraHeight, c.windowing), c.rows) << c.family << "/" << c.windowing;
}

TEST(FrameGeometry, RangeBoundsPerFamilyAndFormat)
{
    struct Case {
        int family, format;
        bool known;
        RangeBounds bounds;
    };
    const Case cases[] = {
        {0, 0, true, {3000, 62000}},
        {0, 1, true, {2000, 62000}},
        {0, 2, true, {3000, 62000}},
        {1, 1, true, {2000, 62000}},
        {1, 3, false, {}},
        {0, -1, false, {}},
        {2, 0, true, {500, 65535}},
        {2, 1, true, {500, 65535}},
        {2, 9, true, {500, 65535}},
        {3, 0, true, {0, 65535}},
        {3, 2, true, {0, 65535}},
        {3, 9, true, {0, 65535}},
    };
    for (const Case& c : cases) {
        const auto b = RangeBoundsFor(c.family, c.format);
        ASSERT_EQ(b.has_value(), c.known) << c.family << "/" << c.format;
        EXPECT_EQ(b.value_or(RangeBounds{}), c.bounds) << c.family << "/" << c.format;
    }
    EXPECT_EQ(InitialRangeBounds(0), (RangeBounds{3000, 62000}));
    EXPECT_EQ(InitialRangeBounds(1), (RangeBounds{3000, 62000}));
    EXPECT_EQ(InitialRangeBounds(2), (RangeBounds{500, 65535}));
    EXPECT_EQ(InitialRangeBounds(3), (RangeBounds{0, 65535}));
}

TEST(FrameGeometry, StatusBlockBits)
{
    std::array<std::uint8_t, kFrameStatusSize> block{};
    FrameStatus s = DecodeFrameStatus(block.data());
    EXPECT_FALSE(s.input1Event || s.input2Event || s.input1High || s.input2High);

    // Only bit 0 of the event bytes counts; any non-zero level byte is high; the unused bytes
    // change nothing.
    block.fill(0xFF);
    block[2] = 0x06;
    block[3] = 0x01;
    block[10] = 0x00;
    block[11] = 0x80;
    s = DecodeFrameStatus(block.data());
    EXPECT_FALSE(s.input1Event);
    EXPECT_TRUE(s.input2Event);
    EXPECT_FALSE(s.input1High);
    EXPECT_TRUE(s.input2High);
}
