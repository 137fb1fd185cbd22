#include "connection/ConnectionRules.h"
#include "kx/KxDeviceInfoGEV.h"
#include "kx/KxDeviceInfoU3V.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

using connection::AcquisitionModeKind;

TEST(ConnectionTarget, ByCameraKind)
{
    const KxString previous("earlier-camera");
    KxDeviceInfoGEV gev("127.0.0.1");
    auto target = connection::ResolveConnectionTarget(gev, previous);
    EXPECT_EQ(target.connectionId, KxString("127.0.0.1"));
    EXPECT_TRUE(target.gigEVision);

    KxDeviceInfoU3V u3v("usb-connection", "GUID-1234");
    target = connection::ResolveConnectionTarget(u3v, previous);
    EXPECT_EQ(target.connectionId, KxString("GUID-1234"));
    EXPECT_FALSE(target.gigEVision);

    KxDeviceInfo other(7, "other-connection");
    target = connection::ResolveConnectionTarget(other, previous);
    EXPECT_EQ(target.connectionId, previous);
    EXPECT_FALSE(target.gigEVision);
}

struct FamilyCase {
    const char* text;
    std::optional<int> family;
};

void PrintTo(const FamilyCase& c, std::ostream* os)
{
    *os << "'" << c.text << "'";
}

class FamilyRecognition : public testing::TestWithParam<FamilyCase> { };

TEST_P(FamilyRecognition, FirstSubstringInTableOrderWins)
{
    EXPECT_EQ(connection::FamilyFromManufacturerInfo(GetParam().text), GetParam().family) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Texts, FamilyRecognition,
    testing::Values(FamilyCase{"QV31Z", 0}, FamilyCase{"Thermal core xQV31Zy rev 2", 0}, FamilyCase{"QL27-640", 1},
        FamilyCase{"QNRZ", 2}, FamilyCase{"model QP9W", 3},
        // Table order decides, not the position in the text.
        FamilyCase{"QNRZ and QL27", 1}, FamilyCase{"QP9W QV31Z", 0}, FamilyCase{"qv31z", std::nullopt},
        FamilyCase{"QV31", std::nullopt}, FamilyCase{"N/A", std::nullopt}, FamilyCase{"", std::nullopt}));

TEST(PixelFormat, BytesPerPixelFromBits19To23)
{
    EXPECT_EQ(connection::BytesPerPixel(connection::kPixelFormatMono16), 2);
    EXPECT_EQ(connection::BytesPerPixel(connection::kPixelFormatMono14), 2);
    EXPECT_EQ(connection::BytesPerPixel(0x01080001), 1); // Mono8
    EXPECT_EQ(connection::BytesPerPixel(0x02180014), 3); // RGB8
    EXPECT_EQ(connection::BytesPerPixel(0), 0);
}

TEST(IdentityText, AddressesMostSignificantByteFirst)
{
    EXPECT_EQ(connection::FormatIpAddress(0xC0A80164), "192.168.1.100");
    // Only the low 32 bits count.
    EXPECT_EQ(connection::FormatIpAddress(static_cast<std::int64_t>(0xFFFFFFFF7F000001ull)), "127.0.0.1");
    EXPECT_EQ(connection::FormatIpAddress(0), "0.0.0.0");
    EXPECT_EQ(connection::FormatMacAddress(0x0011223344AAll), "00:11:22:33:44:AA");
    // Only the low 48 bits count; letters are upper case.
    EXPECT_EQ(connection::FormatMacAddress(static_cast<std::int64_t>(0xABCD0A0B0C0D0E0Full)), "0A:0B:0C:0D:0E:0F");
}

TEST(FrameRateLists, TextsAndItemDataPerFamily)
{
    using E = connection::ListEntry;
    EXPECT_EQ(connection::FrameRateEntries(0),
        (std::vector<E>{
            {"60.0  Hz", 0}, {"30.0  Hz", 1}, {"15.0  Hz", 2}, {"9.0   Hz", 3}, {"7.5   Hz", 4}, {"3.75  Hz", 5}}));
    EXPECT_EQ(connection::FrameRateEntries(1),
        (std::vector<E>{{"50.0  Hz", 0}, {"25.0  Hz", 1}, {"12.5  Hz", 2}, {"6.25  Hz", 4}, {"3.125 Hz", 5}}));
    EXPECT_TRUE(connection::FrameRateEntries(2).empty());
    EXPECT_EQ(connection::FrameRateEntries(3), (std::vector<E>{{"30.0  Hz", 1}, {"120.0  Hz", 6}, {"240.0  Hz", 7}}));
    EXPECT_EQ(connection::FamilyTwoFrameRates(), (std::vector<E>{{"60.0  Hz", 4}, {"30.0  Hz", 0}}));
}

struct RateCase {
    int family;
    std::int64_t value;
    int entry;
    const char* text; // of the selected entry, when there is one
};

void PrintTo(const RateCase& c, std::ostream* os)
{
    *os << "family " << c.family << " value " << c.value;
}

class FrameRateSelection : public testing::TestWithParam<RateCase> { };

TEST_P(FrameRateSelection, CameraValueSelectsEntry)
{
    const RateCase& c = GetParam();
    const int entry = connection::FrameRateSelection(c.family, c.value);
    ASSERT_EQ(entry, c.entry) << "family " << c.family << " value " << c.value;
    if (entry >= 0) {
        EXPECT_EQ(connection::FrameRateEntries(c.family)[entry].text, c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(Values, FrameRateSelection,
    testing::Values(RateCase{0, 0, 0, "60.0  Hz"}, RateCase{0, 5, 5, "3.75  Hz"}, RateCase{0, 6, -1, ""},
        RateCase{0, -1, -1, ""}, RateCase{1, 2, 2, "12.5  Hz"}, RateCase{1, 4, 3, "6.25  Hz"},
        RateCase{1, 5, 4, "3.125 Hz"},
        // 3 has no entry of its own; the rule maps it onto the entry before.
        RateCase{1, 3, 2, "12.5  Hz"}, RateCase{1, 7, -1, ""}, RateCase{3, 1, 0, "30.0  Hz"},
        RateCase{3, 6, 1, "120.0  Hz"}, RateCase{3, 7, 2, "240.0  Hz"}, RateCase{3, 3, 2, "240.0  Hz"}));

TEST(AcquisitionMode, PlayDecisionFromModeText)
{
    EXPECT_EQ(connection::ClassifyAcquisitionMode("Continuous"), AcquisitionModeKind::Continuous);
    EXPECT_EQ(connection::ClassifyAcquisitionMode("SingleFrame"), AcquisitionModeKind::SingleOrMulti);
    EXPECT_EQ(connection::ClassifyAcquisitionMode("MultiFrame"), AcquisitionModeKind::SingleOrMulti);
    EXPECT_EQ(connection::ClassifyAcquisitionMode("ContinuousSingle"), AcquisitionModeKind::Continuous);
    EXPECT_EQ(connection::ClassifyAcquisitionMode("continuous"), AcquisitionModeKind::Other);
    EXPECT_EQ(connection::ClassifyAcquisitionMode(""), AcquisitionModeKind::Other);
}

} // namespace
