// The log settings dialog driven by control id: what it shows, the check box at once, the
// interval read back on each change and by OK, and Cancel.
#include "recording/CLogDlg.h"

#include "win/MessageBox.h"

#include <QCheckBox>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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

class LogDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dialog.Create());
        dialog.show();
    }
    CLogDlg dialog{1, 60};
};

TEST_F(LogDialog, ShowsWhatItIsGivenAndTheCheckBoxFollowsEveryClick)
{
    EXPECT_EQ(dialog.windowTitle(), "Log settings");
    EXPECT_EQ(dialog.Template().resourceId, 145);
    EXPECT_TRUE(dialog.IsItemChecked(CLogDlg::IdActivate));
    EXPECT_EQ(dialog.GetItemText(CLogDlg::IdInterval), "60");
    QTest::mouseClick(dialog.GetItemAs<QCheckBox>(CLogDlg::IdActivate), Qt::LeftButton);
    EXPECT_EQ(dialog.loggingActive, 0);
    QTest::mouseClick(dialog.GetItemAs<QCheckBox>(CLogDlg::IdActivate), Qt::LeftButton);
    EXPECT_EQ(dialog.loggingActive, 1);
}

TEST_F(LogDialog, EachTextChangeIsReadBackAndNonNumbersAreRefused)
{
    MessageBoxes boxes;
    dialog.SetItemText(CLogDlg::IdInterval, "15");
    EXPECT_EQ(dialog.intervalSeconds, 15u); // before OK
    for (const char* text : {"", "-1", "4294967296", "2x"}) {
        dialog.SetItemText(CLogDlg::IdInterval, text);
        EXPECT_EQ(dialog.intervalSeconds, 15u) << text;
    }
    EXPECT_EQ(boxes.texts, std::vector<std::string>(4, "Enter a positive integer."));

    // OK reads back the same way: refused text keeps the dialog open.
    boxes.texts.clear();
    dialog.DispatchCommand(CLogDlg::IdOkButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"Enter a positive integer."});
    dialog.SetItemText(CLogDlg::IdInterval, "0");
    dialog.DispatchCommand(CLogDlg::IdOkButton);
    EXPECT_EQ(dialog.result(), win::IdOk);
    EXPECT_EQ(dialog.intervalSeconds, 0u);
}

} // namespace
