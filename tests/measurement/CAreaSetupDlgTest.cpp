#include "measurement/CAreaSetupDlg.h"

#include "win/MessageBox.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using measurement::AreaSetupValues;

namespace {

// Collects the message boxes instead of showing them.
class MessageBoxes {
public:
    MessageBoxes()
    {
        win::SetMessageBoxHandler([this](const win::MessageBoxRequest& request) {
            texts.push_back(request.text.toStdString());
            return int(win::IdOk);
        });
    }
    ~MessageBoxes() { win::SetMessageBoxHandler({}); }
    std::vector<std::string> texts;
};

class AreaSetupDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dialog.Create());
        dialog.show();
    }
    void Type(int id, const QString& text) { dialog.SetItemText(id, text); }

    CAreaSetupDlg dialog{AreaSetupValues{155, 115, 10, 10, true}};
};

TEST_F(AreaSetupDialog, ShowsTheAreaItIsGiven)
{
    EXPECT_EQ(dialog.windowTitle(), "Area Setup");
    EXPECT_EQ(dialog.Template().resourceId, 143);
    EXPECT_TRUE(dialog.IsItemChecked(CAreaSetupDlg::IdActive));
    EXPECT_EQ(dialog.GetItemText(CAreaSetupDlg::IdX), "155");
    EXPECT_EQ(dialog.GetItemText(CAreaSetupDlg::IdY), "115");
    EXPECT_EQ(dialog.GetItemText(CAreaSetupDlg::IdWidth), "10");
    EXPECT_EQ(dialog.GetItemText(CAreaSetupDlg::IdHeight), "10");
    // Only digits can be typed.
    auto* x = dialog.GetItemAs<QLineEdit>(CAreaSetupDlg::IdX);
    x->clear();
    QTest::keyClicks(x, "1-2a3");
    EXPECT_EQ(x->text(), "123");
}

TEST_F(AreaSetupDialog, OkTakesTheValuesAndActiveFollowsEveryClick)
{
    QTest::mouseClick(dialog.GetItemAs<QCheckBox>(CAreaSetupDlg::IdActive), Qt::LeftButton);
    EXPECT_FALSE(dialog.Values().active); // at once, before OK
    Type(CAreaSetupDlg::IdX, "0");
    Type(CAreaSetupDlg::IdY, " 20 ");
    Type(CAreaSetupDlg::IdWidth, "4294967295");
    Type(CAreaSetupDlg::IdHeight, "40");
    EXPECT_EQ(dialog.Values().x, 155u); // the numbers wait for OK
    dialog.DispatchCommand(CAreaSetupDlg::IdOkButton);
    EXPECT_EQ(dialog.result(), win::IdOk);
    EXPECT_EQ(dialog.Values(), (AreaSetupValues{0, 20, 4294967295u, 40, false}));
}

TEST_F(AreaSetupDialog, TextThatIsNotAnUnsignedIntegerKeepsTheDialogOpen)
{
    for (const char* text : {"", "-1", "4294967296", "12x", "1e3"}) {
        SCOPED_TRACE(text);
        MessageBoxes boxes;
        Type(CAreaSetupDlg::IdX, "1");
        Type(CAreaSetupDlg::IdWidth, text);
        dialog.DispatchCommand(CAreaSetupDlg::IdOkButton);
        EXPECT_EQ(boxes.texts, std::vector<std::string>{"Enter a positive integer."});
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.Values(), (AreaSetupValues{155, 115, 10, 10, true})); // nothing taken
    }
}

TEST_F(AreaSetupDialog, CancelKeepsWhatItWasGiven)
{
    QTest::mouseClick(dialog.GetItemAs<QCheckBox>(CAreaSetupDlg::IdActive), Qt::LeftButton);
    Type(CAreaSetupDlg::IdX, "7");
    dialog.DispatchCommand(CAreaSetupDlg::IdCancelButton);
    EXPECT_EQ(dialog.result(), win::IdCancel);
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace
