#include "win/Dialog.h"
#include "support/QtWait.h"
#include "win/MessageBox.h"
#include "win/MoveBatch.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

enum : int { IdButton = 1, IdEdit = 2, IdCombo = 3, IdCheck = 4, IdLabel = 5, IdOwnerDrawn = 6 };

win::DialogTemplate TestTemplate()
{
    win::DialogTemplate t;
    t.caption = "Test";
    t.size = QSize(200, 120);
    t.controls = {
        {win::kNoId, win::ControlKind::GroupBox, "Frame", QRect(2, 2, 196, 116), win::StyleNone, {}},
        {IdButton, win::ControlKind::PushButton, "Press", QRect(10, 10, 50, 14), win::StyleNone, {}},
        {IdEdit, win::ControlKind::Edit, "text", QRect(10, 30, 80, 14), win::StyleReadOnly, {}},
        {IdCombo, win::ControlKind::ComboBox, "", QRect(10, 50, 80, 60), win::StyleDropDownList, {"One", "Two"}},
        {IdCheck, win::ControlKind::CheckBox, "Tick", QRect(10, 70, 80, 10), win::StyleDisabled, {}},
        {IdLabel, win::ControlKind::StaticText, "Label", QRect(10, 85, 80, 10), win::StyleHidden, {}},
        {IdOwnerDrawn, win::ControlKind::OwnerDrawButton, "Own", QRect(100, 10, 50, 14), win::StyleNone, {}},
    };
    return t;
}

// Records what the overridables see.
class TestDialog : public win::Dialog {
public:
    TestDialog() : win::Dialog(TestTemplate()) { }

    std::vector<std::pair<int, QEvent::Type>> filtered; // (control id, event type)
    bool consumeButtonPress = false;
    bool consumeEditKeys = false;
    std::vector<unsigned> ticks;

protected:
    bool PreFilter(QWidget* target, QEvent* event) override
    {
        const int id = GetItemId(target);
        filtered.emplace_back(id, event->type());
        if (consumeButtonPress && id == IdButton && event->type() == QEvent::MouseButtonPress)
            return true;
        return consumeEditKeys && id == IdEdit && event->type() == QEvent::KeyPress;
    }
    void OnTimer(unsigned id) override { ticks.push_back(id); }
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override { dialog.Create(); }
    TestDialog dialog;
};

TEST_F(DialogTest, BuildsControlsOfEveryKindWithTheirStyles)
{
    EXPECT_NE(dialog.GetItemAs<QPushButton>(IdButton), nullptr);
    auto* edit = dialog.GetItemAs<QLineEdit>(IdEdit);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(dialog.GetItemText(IdEdit), "text");
    auto* combo = dialog.GetItemAs<QComboBox>(IdCombo);
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(dialog.ComboGetCount(IdCombo), 2);
    EXPECT_EQ(dialog.ComboGetCurSel(IdCombo), -1);
    EXPECT_NE(dialog.GetItemAs<QCheckBox>(IdCheck), nullptr);
    EXPECT_FALSE(dialog.IsItemEnabled(IdCheck));
    EXPECT_FALSE(dialog.IsItemShown(IdLabel));
    EXPECT_TRUE(dialog.IsItemShown(IdButton));
    EXPECT_EQ(dialog.GetItem(99), nullptr);
    EXPECT_EQ(dialog.GetItemRect(99), QRect());
    // Unknown ids are ignored by every operation.
    dialog.SetItemText(99, "x");
    dialog.EnableItem(99, false);
    EXPECT_EQ(dialog.ComboAddString(99, "x"), -1);
}

TEST_F(DialogTest, OwnerDrawnButtonsComeFromTheFactory)
{
    class Painted : public QPushButton {
    public:
        using QPushButton::QPushButton;
    };
    TestDialog withFactory;
    withFactory.SetOwnerDrawFactory([](QWidget* parent, const win::ControlTemplate&) { return new Painted(parent); });
    withFactory.Create();
    auto* own = withFactory.GetItem(IdOwnerDrawn);
    EXPECT_NE(dynamic_cast<Painted*>(own), nullptr);
    EXPECT_EQ(withFactory.GetItemText(IdOwnerDrawn), "Own");
    EXPECT_EQ(dynamic_cast<Painted*>(withFactory.GetItem(IdButton)), nullptr);
}

TEST_F(DialogTest, ComboItemsCarryTheirData)
{
    dialog.ComboResetContent(IdCombo);
    EXPECT_EQ(dialog.ComboAddString(IdCombo, "25 Hz", 25), 0);
    EXPECT_EQ(dialog.ComboAddString(IdCombo, "50 Hz", 0x1'0000'0032LL), 1);
    dialog.ComboSetCurSel(IdCombo, 1);
    EXPECT_EQ(dialog.ComboGetCurSel(IdCombo), 1);
    EXPECT_EQ(dialog.ComboGetItemData(IdCombo, 1), 0x1'0000'0032LL);
    dialog.ComboSetItemData(IdCombo, 0, -7);
    EXPECT_EQ(dialog.ComboGetItemData(IdCombo, 0), -7);
    EXPECT_EQ(dialog.ComboGetItemText(IdCombo, 0), "25 Hz");
    EXPECT_EQ(dialog.ComboGetItemData(IdCombo, 5), -1);
    dialog.ComboSetCurSel(IdCombo, 5); // out of range clears the selection
    EXPECT_EQ(dialog.ComboGetCurSel(IdCombo), -1);
}

TEST_F(DialogTest, CommandsAndSelectionChangesReachTheirHandlers)
{
    int clicks = 0, changes = 0;
    dialog.OnCommand(IdButton, [&] { ++clicks; });
    dialog.OnSelChange(IdCombo, [&] { ++changes; });
    dialog.GetItemAs<QPushButton>(IdButton)->click();
    EXPECT_EQ(clicks, 1);
    dialog.ComboSetCurSel(IdCombo, 1); // set by code: no selection-change command
    EXPECT_EQ(changes, 0);
    emit dialog.GetItemAs<QComboBox>(IdCombo)->activated(0); // chosen by the operator
    EXPECT_EQ(changes, 1);
}

TEST_F(DialogTest, PostedMessagesWaitForTheLoopSentOnesRunAtOnce)
{
    std::vector<std::pair<quintptr, qintptr>> calls;
    dialog.OnMessage(0x4833, [&](quintptr w, qintptr l) {
        calls.emplace_back(w, l);
        return qintptr(w + 100);
    });
    dialog.PostMessage(0x4833, 1, -2);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(dialog.SendMessage(0x4833, 5, 6), 105);
    ASSERT_EQ(calls.size(), 1u);
    QCoreApplication::processEvents();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], (std::pair<quintptr, qintptr>(1, -2)));
    EXPECT_EQ(dialog.SendMessage(0x9999), 0); // no handler
}

// Runs `work` on another thread and requires it to finish while the window thread is not
// processing events: a call that waited for the window thread would never return.
void RunElsewhereWithoutWaitingForTheWindow(const std::function<void()>& work)
{
    auto done = std::async(std::launch::async, work);
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "a call from another thread waited for the window thread";
}

TEST_F(DialogTest, UpdatesFromAnotherThreadArePostedNotPerformed)
{
    dialog.ComboResetContent(IdCombo);
    int comboCount = -2;
    qintptr sendResult = -2;
    Qt::HANDLE handlerThread = nullptr;
    dialog.OnMessage(0x4840, [&](quintptr, qintptr) {
        handlerThread = QThread::currentThreadId();
        return qintptr(1);
    });
    RunElsewhereWithoutWaitingForTheWindow([&] {
        dialog.SetItemText(IdEdit, "from worker");
        dialog.EnableItem(IdButton, false);
        dialog.ShowItem(IdLabel, true);
        dialog.CheckItem(IdCheck, true);
        dialog.ComboAddString(IdCombo, "late", 9);
        dialog.ComboSetCurSel(IdCombo, 0);
        dialog.SetTimer(3, 50);
        sendResult = dialog.SendMessage(0x4840);
        comboCount = dialog.ComboGetCount(IdCombo);
    });
    // Nothing happened on the worker.
    EXPECT_EQ(sendResult, 0);
    EXPECT_EQ(handlerThread, nullptr);
    EXPECT_EQ(comboCount, 0);
    EXPECT_EQ(dialog.GetItemText(IdEdit), "text");
    EXPECT_TRUE(dialog.IsItemEnabled(IdButton));
    EXPECT_FALSE(dialog.IsItemShown(IdLabel));
    EXPECT_FALSE(dialog.IsItemChecked(IdCheck));
    EXPECT_FALSE(dialog.HasTimer(3));

    // The window thread performs them, in order, when it handles its events.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.GetItemText(IdEdit), "from worker");
    EXPECT_FALSE(dialog.IsItemEnabled(IdButton));
    EXPECT_TRUE(dialog.IsItemShown(IdLabel));
    EXPECT_TRUE(dialog.IsItemChecked(IdCheck));
    ASSERT_EQ(dialog.ComboGetCount(IdCombo), 1);
    EXPECT_EQ(dialog.ComboGetCurSel(IdCombo), 0);
    EXPECT_EQ(dialog.ComboGetItemData(IdCombo, 0), 9);
    EXPECT_TRUE(dialog.HasTimer(3));
    EXPECT_EQ(handlerThread, QThread::currentThreadId());
}

TEST_F(DialogTest, MessageBoxFromAnotherThreadIsPostedAndReturnsAtOnce)
{
    std::vector<Qt::HANDLE> shownOn;
    auto previous = win::SetMessageBoxHandler([&](const win::MessageBoxRequest&) {
        shownOn.push_back(QThread::currentThreadId());
        return int(win::IdCancel);
    });
    int result = 0;
    RunElsewhereWithoutWaitingForTheWindow(
        [&] { result = win::MessageBox(&dialog, "Failed", "Quorvis", win::MbOkCancel | win::MbIconError); });
    EXPECT_EQ(result, win::IdOk);
    EXPECT_TRUE(shownOn.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(shownOn.size(), 1u);
    EXPECT_EQ(shownOn[0], QThread::currentThreadId());
    // On the window thread the box's answer comes back.
    EXPECT_EQ(win::MessageBox(&dialog, "Sure?", "Quorvis", win::MbOkCancel), win::IdCancel);
    win::SetMessageBoxHandler(previous);
}

TEST_F(DialogTest, PreFilterSeesMouseAndKeysBeforeTheControls)
{
    int clicks = 0;
    dialog.OnCommand(IdButton, [&] { ++clicks; });
    dialog.show();
    auto* button = dialog.GetItemAs<QPushButton>(IdButton);

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_NE(std::find(dialog.filtered.begin(), dialog.filtered.end(),
                  std::pair<int, QEvent::Type>(IdButton, QEvent::MouseButtonPress)),
        dialog.filtered.end());

    // A consumed press never reaches the button, so it sends no click.
    dialog.consumeButtonPress = true;
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);

    // Keys typed into an edit: seen first, and kept from the edit when consumed.
    auto* edit = dialog.GetItemAs<QLineEdit>(IdEdit);
    edit->setReadOnly(false);
    edit->clear();
    QTest::keyClicks(edit, "ab");
    EXPECT_EQ(edit->text(), "ab");
    dialog.consumeEditKeys = true;
    QTest::keyClicks(edit, "cd");
    EXPECT_EQ(edit->text(), "ab");

    // A window added later (an embedded display) is filtered and reachable by id, and an
    // event that travels up to the dialog is offered only once.
    auto* embedded = new QWidget(&dialog);
    embedded->setGeometry(150, 50, 40, 40);
    embedded->show();
    dialog.RegisterItem(10000, embedded);
    dialog.filtered.clear();
    QTest::mouseMove(embedded, QPoint(5, 5));
    QTest::mousePress(embedded, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_FALSE(dialog.filtered.empty());
    EXPECT_EQ(dialog.filtered.front().first, 10000);
    const auto presses = std::count_if(dialog.filtered.begin(), dialog.filtered.end(),
        [](const auto& entry) { return entry.second == QEvent::MouseButtonPress; });
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(dialog.GetItemRect(10000), QRect(150, 50, 40, 40));
}

TEST_F(DialogTest, TimersTickByIdUntilKilled)
{
    EXPECT_EQ(dialog.SetTimer(64, 10), 64u);
    EXPECT_EQ(dialog.SetTimer(0, 10), 0u);
    ASSERT_TRUE(support::WaitForEvents([&] { return dialog.ticks.size() >= 2; }));
    for (unsigned id : dialog.ticks)
        EXPECT_EQ(id, 64u);
    EXPECT_TRUE(dialog.KillTimer(64));
    EXPECT_FALSE(dialog.KillTimer(64));
    dialog.ticks.clear();
    QTest::qWait(50); // no tick may come meanwhile
    EXPECT_TRUE(dialog.ticks.empty());
}

TEST_F(DialogTest, MoveBatchAppliesEveryMoveAndSkipsMissingControls)
{
    win::MoveBatch batch(&dialog);
    batch.Move(dialog.GetItem(IdButton), QRect(1, 2, 30, 20));
    batch.Move(dialog.GetItem(99), QRect(0, 0, 5, 5));
    batch.Move(dialog.GetItem(IdEdit), QRect(3, 40, 60, 20));
    EXPECT_EQ(batch.Count(), 2);
    EXPECT_NE(dialog.GetItemRect(IdButton), QRect(1, 2, 30, 20)); // nothing moves before Apply
    batch.Apply();
    EXPECT_EQ(dialog.GetItemRect(IdButton), QRect(1, 2, 30, 20));
    EXPECT_EQ(dialog.GetItemRect(IdEdit), QRect(3, 40, 60, 20));
    EXPECT_TRUE(dialog.updatesEnabled());
}

TEST_F(DialogTest, KillFocusReachesTheEditsHandler)
{
    int losses = 0;
    dialog.OnKillFocus(IdEdit, [&] { ++losses; });
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.FocusItem(IdEdit);
    ASSERT_TRUE(support::WaitForEvents([&] { return dialog.GetItem(IdEdit)->hasFocus(); }));
    dialog.FocusItem(IdButton);
    EXPECT_TRUE(support::WaitForEvents([&] { return losses == 1; }));
}

} // namespace
