// The liveness probe's packets: the READREG command as the camera expects it, and which answers
// count (the socket side runs against the simulated camera in KxCameraTest).
#include "kx/KxLinkProbe.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using kx::gvcp::DecodeReadRegisterAck;
using kx::gvcp::IsReadRegisterAck;

TEST(LinkProbePacket, ReadRegisterCommandIsBigEndianWithAcknowledgeFlag)
{
    const auto packet = kx::gvcp::EncodeReadRegister(0x1234, 0x0A0B0C0D);
    const std::vector<std::uint8_t> expected{0x42, 0x01, 0x00, 0x80, 0x00, 0x04, 0x12, 0x34, 0x0A, 0x0B, 0x0C, 0x0D};
    EXPECT_EQ(std::vector<std::uint8_t>(packet.begin(), packet.end()), expected);
}

struct AckCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool answers; // counts as the camera answering request 7
    std::optional<std::uint32_t> value;
};

class LinkProbeAck : public testing::TestWithParam<AckCase> { };

TEST_P(LinkProbeAck, TellsAnAnswerFromAnythingElse)
{
    const AckCase& c = GetParam();
    EXPECT_EQ(IsReadRegisterAck(c.bytes.data(), c.bytes.size(), 7), c.answers);
    EXPECT_EQ(DecodeReadRegisterAck(c.bytes.data(), c.bytes.size(), 7), c.value);
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkProbeAck,
    testing::Values(AckCase{"Success", {0, 0, 0x00, 0x81, 0, 4, 0, 7, 0x00, 0x01, 0x00, 0x02}, true, 0x00010002u},
        // A refused read is an answer all the same, without a value.
        AckCase{"ErrorStatus", {0x80, 0x06, 0x00, 0x81, 0, 0, 0, 7}, true, std::nullopt},
        AckCase{"OtherRequest", {0, 0, 0x00, 0x81, 0, 4, 0, 8, 0, 0, 0, 1}, false, std::nullopt},
        AckCase{"OtherAnswer", {0, 0, 0x00, 0x83, 0, 4, 0, 7, 0, 0, 0, 1}, false, std::nullopt},
        AckCase{"HeaderCut", {0, 0, 0x00, 0x81, 0, 4, 0}, false, std::nullopt},
        AckCase{"ValueCut", {0, 0, 0x00, 0x81, 0, 4, 0, 7, 0, 0}, true, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
