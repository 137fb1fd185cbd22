#include "win/DialogUnits.h"
#include "win/Dialog.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct MulDivCase {
    int value, numerator, denominator, expected;
};

void PrintTo(const MulDivCase& c, std::ostream* os)
{
    *os << c.value << " * " << c.numerator << " / " << c.denominator;
}

class MulDivTest : public ::testing::TestWithParam<MulDivCase> { };

TEST_P(MulDivTest, RoundsHalfAwayFromZero)
{
    const MulDivCase& c = GetParam();
    EXPECT_EQ(win::MulDiv(c.value, c.numerator, c.denominator), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, MulDivTest,
    ::testing::Values(MulDivCase{10, 6, 4, 15}, MulDivCase{1, 6, 4, 2}, // 1.5 -> 2
        MulDivCase{1, 7, 4, 2},                                         // 1.75 -> 2
        MulDivCase{1, 13, 8, 2},                                        // 1.625 -> 2
        MulDivCase{3, 13, 8, 5},                                        // 4.875 -> 5
        MulDivCase{-1, 6, 4, -2}, MulDivCase{5, 13, 8, 8},              // 8.125 -> 8
        MulDivCase{0, 13, 8, 0}, MulDivCase{7, 3, 0, -1}));

TEST(DialogUnits, BaseWidthIsTheLettersWidthOver52Rounded)
{
    // 52 letters 312 px wide: 6.0; 338 px: 6.5 rounds up; 337 px: 6.48 rounds down.
    EXPECT_EQ(win::BaseUnitsFrom(312, 13), (win::BaseUnits{6, 13}));
    EXPECT_EQ(win::BaseUnitsFrom(338, 13), (win::BaseUnits{7, 13}));
    EXPECT_EQ(win::BaseUnitsFrom(337, 16), (win::BaseUnits{6, 16}));
}

TEST(DialogUnits, RectanglesConvertEdgeByEdge)
{
    const win::BaseUnits units{6, 13};
    // left 10 -> 15, top 16 -> 26, right 76 -> 114, bottom 32 -> 52.
    EXPECT_EQ(win::DluToPixels(QRect(10, 16, 66, 16), units), QRect(15, 26, 99, 26));
    // Two rectangles that touch in dialog units touch in pixels: 1 + 1 dlu -> 2 + 1 px here.
    const QRect a = win::DluToPixels(QRect(0, 0, 1, 1), units);
    const QRect b = win::DluToPixels(QRect(1, 1, 1, 1), units);
    EXPECT_EQ(a.right() + 1, b.left());
    EXPECT_EQ(a.bottom() + 1, b.top());
    EXPECT_EQ(win::DluToPixels(QSize(577, 425), units), QSize(866, 691));
}

TEST(DialogUnits, DialogPlacesControlsFromItsFontsUnits)
{
    win::DialogTemplate t;
    t.caption = "Units";
    t.size = QSize(200, 100);
    t.controls = {{7, win::ControlKind::PushButton, "OK", QRect(10, 16, 66, 16), win::StyleNone, {}},
        {8, win::ControlKind::Edit, "", QRect(79, 37, 119, 14), win::StyleNone, {}}};
    win::Dialog dialog(t);
    dialog.Create();

    const QFontMetrics metrics(dialog.font());
    const int letters = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const win::BaseUnits expected{(letters + 26) / 52, metrics.height()};
    ASSERT_EQ(dialog.DialogBaseUnits(), expected);
    ASSERT_GT(expected.x, 0);

    EXPECT_EQ(dialog.GetItemRect(7), win::DluToPixels(QRect(10, 16, 66, 16), expected));
    EXPECT_EQ(dialog.GetItemRect(8), win::DluToPixels(QRect(79, 37, 119, 14), expected));
    EXPECT_EQ(dialog.size(), win::DluToPixels(QSize(200, 100), expected));
    EXPECT_EQ(dialog.font().pointSize(), 8);
}

} // namespace
