// The calibration and object parameters dialogs, driven by control id offscreen.
#include "radiometry/CCalibrationDlg.h"
#include "radiometry/CObjectParametersDlg.h"
#include "win/MessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using radiometry::ObjectParameterEntries;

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

std::vector<std::string> Labels(const QWidget& dialog)
{
    std::vector<std::string> texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        texts.push_back(label->text().toStdString());
    return texts;
}

bool Contains(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(CalibrationDialog, TextsAndTheDefaultTemperature)
{
    CCalibrationDlg dialog;
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.windowTitle(), "One-point calibration");
    EXPECT_EQ(dialog.Template().resourceId, 146);
    const std::vector<std::string> labels = Labels(dialog);
    for (const char* text :
        {"Aim camera at blackbody radiator and enter blackbody temperature below.", "Temperature:", "\u00B0C"})
        EXPECT_TRUE(Contains(labels, text)) << text;
    EXPECT_EQ(dialog.GetItemText(CCalibrationDlg::IdTemperature), "25");
    EXPECT_EQ(dialog.GetItemText(CCalibrationDlg::IdOkButton), "OK");
    EXPECT_EQ(dialog.GetItemText(CCalibrationDlg::IdCancelButton), "Cancel");
}

TEST(CalibrationDialog, OkTakesASignedIntegerAndRefusesAnythingElse)
{
    MessageBoxes boxes;
    CCalibrationDlg dialog;
    ASSERT_TRUE(dialog.Create());
    dialog.show();
    for (const char* text : {"abc", "25.5", "", "99999999999"}) {
        SCOPED_TRACE(text);
        boxes.texts.clear();
        dialog.SetItemText(CCalibrationDlg::IdTemperature, text);
        dialog.DispatchCommand(CCalibrationDlg::IdOkButton);
        EXPECT_EQ(boxes.texts, std::vector<std::string>{"Enter an integer."});
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.focusWidget(), dialog.GetItem(CCalibrationDlg::IdTemperature));
        EXPECT_EQ(dialog.Celsius(), 25);
    }
    boxes.texts.clear();
    dialog.SetItemText(CCalibrationDlg::IdTemperature, "-40");
    dialog.DispatchCommand(CCalibrationDlg::IdOkButton);
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), win::IdOk);
    EXPECT_EQ(dialog.Celsius(), -40);
}

TEST(CalibrationDialog, CancelTakesNothing)
{
    CCalibrationDlg dialog;
    ASSERT_TRUE(dialog.Create());
    dialog.show();
    dialog.SetItemText(CCalibrationDlg::IdTemperature, "80");
    dialog.DispatchCommand(CCalibrationDlg::IdCancelButton);
    EXPECT_EQ(dialog.result(), win::IdCancel);
    EXPECT_EQ(dialog.Celsius(), 25);
}

constexpr int kEdits[] = {CObjectParametersDlg::IdReflectedTemperature, CObjectParametersDlg::IdEmissivity,
    CObjectParametersDlg::IdObjectDistance, CObjectParametersDlg::IdRelativeHumidity,
    CObjectParametersDlg::IdAtmosphericTemperature, CObjectParametersDlg::IdOpticsTemperature,
    CObjectParametersDlg::IdOpticsTransmission};

ObjectParameterEntries Unrounded()
{
    ObjectParameterEntries e;
    e.reflectedCelsius = (293.15 - 3e-6) - 273.15; // a few millionths of a kelvin below 20 °C
    e.emissivity = 0.954;
    e.objectDistance = 2.06;
    e.humidityPercent = 0.5 * 100.0;
    e.atmosphericCelsius = -12.34;
    e.opticsCelsius = 21.96;
    e.opticsTransmission = 0.875;
    return e;
}

class ObjectParametersDialog : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dialog.Create());
        dialog.show();
    }
    MessageBoxes boxes;
    CObjectParametersDlg dialog{Unrounded()};
};

TEST_F(ObjectParametersDialog, ShowsEachValueInItsFormat)
{
    EXPECT_EQ(dialog.windowTitle(), "Edit object parameters");
    EXPECT_EQ(dialog.Template().resourceId, 147);
    const std::vector<std::string> labels = Labels(dialog);
    for (const char* text :
        {"Reflected temperature", "Emissivity", "Object distance", "Relative humidity", "Atmospheric temperature",
            "External optics temperature", "External optics transmission", "m", "%", "\u00B0C"})
        EXPECT_TRUE(Contains(labels, text)) << text;
    const std::vector<std::string> shown = {"20.0", "0.95", "2.1", "50", "-12.3", "22.0", "0.88"};
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(dialog.GetItemText(kEdits[i]).toStdString(), shown[i]) << kEdits[i];
}

// OK without editing takes the shown, rounded values: 20.0 comes back as exactly 20.0.
TEST_F(ObjectParametersDialog, OkTakesTheShownValues)
{
    dialog.DispatchCommand(CObjectParametersDlg::IdOkButton);
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(dialog.result(), win::IdOk);
    const ObjectParameterEntries e = dialog.Entries();
    EXPECT_EQ(e.reflectedCelsius, 20.0);
    EXPECT_EQ(e.emissivity, 0.95);
    EXPECT_EQ(e.objectDistance, 2.1);
    EXPECT_EQ(e.humidityPercent, 50.0);
    EXPECT_EQ(e.atmosphericCelsius, -12.3);
    EXPECT_EQ(e.opticsCelsius, 22.0);
    EXPECT_EQ(e.opticsTransmission, 0.88);
}

// Each refusal: the message, the focus on the edit, the dialog open, nothing taken.
struct BadEntry {
    int id;
    const char* text;
    const char* message;
};

TEST_F(ObjectParametersDialog, RefusesTheFirstBadEditAndTakesNothing)
{
    const BadEntry cases[] = {
        {CObjectParametersDlg::IdEmissivity, "1.5", "Enter a number between 0 and 1."},
        {CObjectParametersDlg::IdEmissivity, "-0.01", "Enter a number between 0 and 1."},
        {CObjectParametersDlg::IdReflectedTemperature, "-273.2", "Enter a number between -273.15 and 5000."},
        {CObjectParametersDlg::IdAtmosphericTemperature, "5000.1", "Enter a number between -273.15 and 5000."},
        {CObjectParametersDlg::IdObjectDistance, "10001", "Enter a number between 0 and 10000."},
        {CObjectParametersDlg::IdRelativeHumidity, "101", "Enter a number between 0 and 100."},
        {CObjectParametersDlg::IdOpticsTransmission, "abc", "Enter a number."},
        {CObjectParametersDlg::IdOpticsTemperature, "nan", "Enter a number."},
        {CObjectParametersDlg::IdObjectDistance, "inf", "Enter a number."},
        {CObjectParametersDlg::IdRelativeHumidity, "-inf", "Enter a number."},
    };
    for (const BadEntry& c : cases) {
        SCOPED_TRACE(c.text);
        boxes.texts.clear();
        const QString before = dialog.GetItemText(c.id);
        dialog.SetItemText(c.id, c.text);
        dialog.DispatchCommand(CObjectParametersDlg::IdOkButton);
        EXPECT_EQ(boxes.texts, std::vector<std::string>{c.message});
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.focusWidget(), dialog.GetItem(c.id));
        EXPECT_EQ(dialog.Entries(), Unrounded());
        dialog.SetItemText(c.id, before);
    }

    // Two bad edits: the first in control order is reported, even after a good edit was changed.
    boxes.texts.clear();
    dialog.SetItemText(CObjectParametersDlg::IdOpticsTransmission, "2");
    dialog.SetItemText(CObjectParametersDlg::IdRelativeHumidity, "x");
    dialog.SetItemText(CObjectParametersDlg::IdReflectedTemperature, "25");
    dialog.DispatchCommand(CObjectParametersDlg::IdOkButton);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"Enter a number."});
    EXPECT_EQ(dialog.focusWidget(), dialog.GetItem(CObjectParametersDlg::IdRelativeHumidity));
    EXPECT_EQ(dialog.Entries(), Unrounded());
}

TEST_F(ObjectParametersDialog, LimitsAreInsideTheRange)
{
    dialog.SetItemText(CObjectParametersDlg::IdReflectedTemperature, "-273.15");
    dialog.SetItemText(CObjectParametersDlg::IdAtmosphericTemperature, "5000");
    dialog.SetItemText(CObjectParametersDlg::IdEmissivity, "0");
    dialog.SetItemText(CObjectParametersDlg::IdObjectDistance, "10000");
    dialog.SetItemText(CObjectParametersDlg::IdRelativeHumidity, "65");
    dialog.SetItemText(CObjectParametersDlg::IdOpticsTransmission, "1");
    dialog.DispatchCommand(CObjectParametersDlg::IdOkButton);
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(dialog.result(), win::IdOk);
    EXPECT_EQ(dialog.Entries().reflectedCelsius, -273.15);
    EXPECT_EQ(dialog.Entries().atmosphericCelsius, 5000.0);
    EXPECT_EQ(dialog.Entries().emissivity, 0.0);
    EXPECT_EQ(dialog.Entries().objectDistance, 10000.0);
    EXPECT_EQ(dialog.Entries().humidityPercent, 65.0);
    EXPECT_EQ(dialog.Entries().opticsTransmission, 1.0);
}

TEST_F(ObjectParametersDialog, CancelTakesNothing)
{
    dialog.SetItemText(CObjectParametersDlg::IdEmissivity, "0.5");
    dialog.DispatchCommand(CObjectParametersDlg::IdCancelButton);
    EXPECT_EQ(dialog.result(), win::IdCancel);
    EXPECT_EQ(dialog.Entries(), Unrounded());
}

} // namespace
