// The alarm set-up dialog driven by control id: the lists it fills, the refills of "Result:",
// what each control stores and when, and OK's refusal of numbers it cannot parse.
#include "measurement/CAlarmSetupDlg.h"

#include "win/MessageBox.h"

#include <QComboBox>
#include <QStringList>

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

QStringList Items(const win::Dialog& dialog, int id)
{
    QStringList items;
    for (int i = 0; i < dialog.ComboGetCount(id); ++i)
        items << dialog.ComboGetItemText(id, i);
    return items;
}

// As the operator chooses an entry.
void Choose(CAlarmSetupDlg& dialog, int id, int index)
{
    dialog.ComboSetCurSel(id, index);
    emit dialog.GetItemAs<QComboBox>(id)->activated(index);
}

using D = CAlarmSetupDlg;

TEST(AlarmSetupDialog, OpensWithTheSettingsAndTheOutputsOfTheCamera)
{
    AlarmSettings s;
    s.active = true;
    s.function = 1;
    s.result = 2;
    s.condition = 1;
    s.digitalOutput = 2;
    s.thresholdCelsius = 25.0;
    s.flash = 1;
    s.pulseTimeMs = 750;
    D dialog(s, 2);
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.windowTitle(), "Alarm Setup");
    EXPECT_EQ(dialog.Template().resourceId, 141);
    EXPECT_EQ(dialog.ComboGetCurSel(D::IdFunction), 1);
    EXPECT_EQ(Items(dialog, D::IdResult), (QStringList{"Avg", "Min", "Max"}));
    EXPECT_EQ(dialog.ComboGetCurSel(D::IdResult), 2);
    EXPECT_EQ(dialog.ComboGetCurSel(D::IdCondition), 1);
    EXPECT_EQ(Items(dialog, D::IdOutput), (QStringList{"None", "1", "2"}));
    EXPECT_EQ(dialog.ComboGetCurSel(D::IdOutput), 2);
    EXPECT_TRUE(dialog.IsItemChecked(D::IdActive));
    EXPECT_TRUE(dialog.IsItemChecked(D::IdFlash));
    EXPECT_EQ(dialog.GetItemText(D::IdThreshold), "25"); // up to 15 significant digits
    EXPECT_EQ(dialog.GetItemText(D::IdPulseTime), "750");

    // A family-2 camera has one output.
    s.function = 0;
    s.result = 0;
    s.digitalOutput = 1;
    s.thresholdCelsius = 0.1 + 0.2;
    D one(s, 1);
    ASSERT_TRUE(one.Create());
    EXPECT_EQ(Items(one, D::IdOutput), (QStringList{"None", "1"}));
    EXPECT_EQ(Items(one, D::IdResult), (QStringList{"Value"}));
    EXPECT_EQ(one.GetItemText(D::IdThreshold), "0.3");
}

TEST(AlarmSetupDialog, FunctionRefillsResultsAndSelectionsStoreAtOnce)
{
    AlarmSettings s;
    s.function = 1;
    s.result = 1;
    D dialog(s, 2);
    ASSERT_TRUE(dialog.Create());

    Choose(dialog, D::IdResult, 2);
    EXPECT_EQ(dialog.Settings().result, 2);
    // Area to Spot: "Value", result 0; back to Area: "Avg" (the stored 0).
    Choose(dialog, D::IdFunction, 0);
    EXPECT_EQ(dialog.Settings().function, 0);
    EXPECT_EQ(dialog.Settings().result, 0);
    EXPECT_EQ(Items(dialog, D::IdResult), (QStringList{"Value"}));
    EXPECT_EQ(dialog.ComboGetCurSel(D::IdResult), 0);
    Choose(dialog, D::IdFunction, 1);
    EXPECT_EQ(Items(dialog, D::IdResult), (QStringList{"Avg", "Min", "Max"}));
    EXPECT_EQ(dialog.ComboGetCurSel(D::IdResult), 0);
    // Area to Area keeps the result.
    Choose(dialog, D::IdResult, 1);
    Choose(dialog, D::IdFunction, 1);
    EXPECT_EQ(dialog.Settings().result, 1);
    EXPECT_EQ(dialog.ComboGetCurSel(D::IdResult), 1);

    Choose(dialog, D::IdCondition, 1);
    Choose(dialog, D::IdOutput, 2);
    dialog.CheckItem(D::IdActive, true);
    dialog.DispatchCommand(D::IdActive);
    EXPECT_EQ(dialog.Settings().condition, 1);
    EXPECT_EQ(dialog.Settings().digitalOutput, 2);
    EXPECT_TRUE(dialog.Settings().active);
    // "Flash" and the edits wait for OK.
    dialog.CheckItem(D::IdFlash, true);
    dialog.SetItemText(D::IdThreshold, "31.25");
    EXPECT_EQ(dialog.Settings().flash, 0);
    EXPECT_EQ(dialog.Settings().thresholdCelsius, 25.0);
}

TEST(AlarmSetupDialog, OkTakesTheEditsOnlyWhenBothParse)
{
    MessageBoxes boxes;
    D dialog(AlarmSettings{}, 2);
    ASSERT_TRUE(dialog.Create());
    dialog.show();
    dialog.SetItemText(D::IdThreshold, "-12.5e1");
    dialog.SetItemText(D::IdPulseTime, "-5");
    dialog.CheckItem(D::IdFlash, true);
    dialog.DispatchCommand(D::IdOkButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(dialog.Settings().pulseTimeMs, 2000u);

    dialog.SetItemText(D::IdPulseTime, "1500");
    dialog.SetItemText(D::IdThreshold, "warm");
    dialog.DispatchCommand(D::IdOkButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(boxes.texts.back(), "Enter a number.");

    dialog.SetItemText(D::IdThreshold, "-12.5e1");
    dialog.DispatchCommand(D::IdOkButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), win::IdOk);
    EXPECT_EQ(dialog.Settings().thresholdCelsius, -125.0);
    EXPECT_EQ(dialog.Settings().pulseTimeMs, 1500u);
    EXPECT_EQ(dialog.Settings().flash, 1);
}

} // namespace
