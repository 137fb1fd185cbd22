#include "win/DataExchange.h"
#include "win/Dialog.h"
#include "win/MessageBox.h"

#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

enum : int { IdDouble = 10, IdInt = 11, IdUnsigned = 12, IdFloat = 13, IdBounded = 14, IdCheck = 15 };

// A dialog with one edit per kind of value; the bounded value must lie in [-5, 12.5].
class ValuesDialog : public win::Dialog {
public:
    ValuesDialog() : win::Dialog(Template()) { }

    double number = 1.5;
    int integer = -3;
    unsigned count = 10;
    float level = 1.2345678f;
    double bounded = 0;
    int checked = 1;

protected:
    void DoDataExchange(win::DataExchange& dx) override
    {
        dx.Text(IdDouble, number);
        dx.Text(IdInt, integer);
        dx.Text(IdUnsigned, count);
        dx.Text(IdFloat, level);
        dx.Text(IdBounded, bounded);
        dx.MinMax(IdBounded, bounded, -5, 12.5);
        dx.Check(IdCheck, checked);
    }

private:
    static win::DialogTemplate Template()
    {
        win::DialogTemplate t;
        t.caption = "Values";
        t.size = QSize(200, 120);
        int y = 5;
        for (int id : {IdDouble, IdInt, IdUnsigned, IdFloat, IdBounded}) {
            t.controls.push_back({id, win::ControlKind::Edit, "", QRect(10, y, 80, 14), win::StyleNone, {}});
            y += 18;
        }
        t.controls.push_back({IdCheck, win::ControlKind::CheckBox, "Check", QRect(10, y, 80, 10), win::StyleNone, {}});
        return t;
    }
};

class DataExchangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QApplication::setApplicationDisplayName("Quorvis");
        previous = win::SetMessageBoxHandler([this](const win::MessageBoxRequest& request) {
            messages.push_back(request);
            return int(win::IdOk);
        });
        dialog.Create(); // loads the members into the edits
    }
    void TearDown() override { win::SetMessageBoxHandler(previous); }

    std::vector<win::MessageBoxRequest> messages;
    win::MessageBoxHandler previous;
    ValuesDialog dialog;
};

TEST_F(DataExchangeTest, LoadsValuesWithTheirPrecision)
{
    EXPECT_EQ(dialog.GetItemText(IdDouble), "1.5");
    EXPECT_EQ(dialog.GetItemText(IdInt), "-3");
    EXPECT_EQ(dialog.GetItemText(IdUnsigned), "10");
    EXPECT_EQ(dialog.GetItemText(IdFloat), "1.23457"); // six significant digits
    EXPECT_TRUE(dialog.IsItemChecked(IdCheck));
    EXPECT_TRUE(messages.empty());
}

TEST_F(DataExchangeTest, ReadsValidTextBack)
{
    dialog.SetItemText(IdDouble, " -2.5e3 ");
    dialog.SetItemText(IdInt, "+42");
    dialog.SetItemText(IdUnsigned, "4294967295");
    dialog.SetItemText(IdFloat, "0.25");
    dialog.SetItemText(IdBounded, "12.5");
    dialog.CheckItem(IdCheck, false);
    ASSERT_TRUE(dialog.UpdateData(true));
    EXPECT_DOUBLE_EQ(dialog.number, -2500.0);
    EXPECT_EQ(dialog.integer, 42);
    EXPECT_EQ(dialog.count, 4294967295u);
    EXPECT_FLOAT_EQ(dialog.level, 0.25f);
    EXPECT_DOUBLE_EQ(dialog.bounded, 12.5);
    EXPECT_EQ(dialog.checked, 0);
    EXPECT_TRUE(messages.empty());
}

struct RefusalCase {
    int id;
    const char* text;
    const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << "control " << c.id << " text '" << c.text << "'";
}

class DataExchangeRefusal : public DataExchangeTest, public ::testing::WithParamInterface<RefusalCase> { };

TEST_P(DataExchangeRefusal, ShowsTheStandardMessageAndFocusesTheEdit)
{
    const RefusalCase& c = GetParam();
    dialog.integer = 77;
    dialog.checked = 1;
    dialog.CheckItem(IdCheck, false);
    dialog.SetItemText(c.id, c.text);
    if (c.id != IdInt)
        dialog.SetItemText(IdInt, "5");

    EXPECT_FALSE(dialog.UpdateData(true));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, c.message);
    EXPECT_EQ(messages[0].caption, "Quorvis");
    EXPECT_EQ(dialog.focusWidget(), dialog.GetItem(c.id));
    // The exchange stops at the refused value: the check box after it is not read.
    EXPECT_EQ(dialog.checked, 1);
    if (c.id == IdInt) {
        EXPECT_EQ(dialog.integer, 77); // a refused value leaves the member alone
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DataExchangeRefusal,
    ::testing::Values(RefusalCase{IdDouble, "", "Enter a number."}, RefusalCase{IdDouble, "1.5x", "Enter a number."},
        RefusalCase{IdDouble, "1e999", "Enter a number."}, RefusalCase{IdFloat, "1e39", "Enter a number."},
        RefusalCase{IdInt, "3.5", "Enter an integer."}, RefusalCase{IdInt, "", "Enter an integer."},
        RefusalCase{IdInt, "2147483648", "Enter an integer."},
        RefusalCase{IdUnsigned, "-1", "Enter a positive integer."},
        RefusalCase{IdUnsigned, "4294967296", "Enter a positive integer."},
        RefusalCase{IdUnsigned, "abc", "Enter a positive integer."},
        RefusalCase{IdBounded, "12.6", "Enter a number between -5 and 12.5."},
        RefusalCase{IdBounded, "-5.01", "Enter a number between -5 and 12.5."}));

} // namespace
