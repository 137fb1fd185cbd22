#include "measurement/AreaSetup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace measurement;
using pipeline::MeasurementArea;

namespace {

TEST(AreaSetup, TheAreaIsClippedToTheFrame)
{
    constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
    struct Case {
        AreaSetupValues values;
        MeasurementArea area; // for a 320 × 240 frame
    };
    for (const Case& c : {
             Case{{155, 115, 10, 10, true}, {155, 115, 10, 10, true}},
             Case{{0, 0, 320, 240, false}, {0, 0, 320, 240, false}},
             Case{{300, 200, 100, 100, true}, {300, 200, 20, 40, true}},
             Case{{400, 300, 10, 10, true}, {320, 240, 0, 0, true}},
             // Beyond the signed 32-bit range: never a negative coordinate or size.
             Case{{kMax, kMax, kMax, kMax, true}, {320, 240, 0, 0, true}},
             Case{{0x80000000u, 5, 0x80000000u, 0xFFFFFFF0u, true}, {320, 5, 0, 235, true}},
             Case{{10, 20, kMax, 0, true}, {10, 20, 310, 0, true}},
         })
        EXPECT_EQ(AreaForFrame(c.values, 320, 240), c.area) << c.values.x << "," << c.values.y;
    EXPECT_EQ(AreaForFrame({5, 5, 5, 5, true}, 0, 0), (MeasurementArea{0, 0, 0, 0, true}));
}

TEST(AreaSetup, TheDialogShowsTheWorkersArea)
{
    EXPECT_EQ(ValuesOfArea({155, 115, 10, 10, true}), (AreaSetupValues{155, 115, 10, 10, true}));
    EXPECT_EQ(ValuesOfArea({-3, 4, -1, 2, false}), (AreaSetupValues{0, 4, 0, 2, false}));
}

} // namespace
