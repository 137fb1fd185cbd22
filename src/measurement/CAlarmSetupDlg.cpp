#include "measurement/CAlarmSetupDlg.h"

#include "win/DataExchange.h"

namespace {

win::DialogTemplate AlarmSetupTemplate()
{
    using win::ControlKind;
    using D = CAlarmSetupDlg;
    const auto label = [](const char* text, int y) {
        return win::ControlTemplate{
            win::kNoId, ControlKind::StaticText, text, QRect(10, y + 2, 52, 8), win::StyleNone, {}};
    };
    win::DialogTemplate t;
    t.resourceId = D::kResourceId;
    t.caption = QStringLiteral("Alarm Setup");
    t.size = QSize(186, 160);
    t.controls = {
        label("Function:", 8),
        {D::IdFunction, ControlKind::ComboBox, "", QRect(64, 8, 60, 60), win::StyleNone, {"Spot", "Area"}},
        label("Result:", 26),
        {D::IdResult, ControlKind::ComboBox, "", QRect(64, 26, 60, 60), win::StyleNone, {}},
        label("Condition:", 44),
        {D::IdCondition, ControlKind::ComboBox, "", QRect(64, 44, 60, 60), win::StyleNone, {"Above", "Below"}},
        label("Value(\u00B0C)", 62),
        {D::IdThreshold, ControlKind::Edit, "", QRect(64, 62, 60, 14), win::StyleNone, {}},
        label("Dig. out", 80),
        {D::IdOutput, ControlKind::ComboBox, "", QRect(64, 80, 60, 60), win::StyleNone, {}},
        {D::IdFlash, ControlKind::CheckBox, "Flash", QRect(132, 82, 46, 10), win::StyleNone, {}},
        label("Pulse time (ms)", 98),
        {D::IdPulseTime, ControlKind::Edit, "", QRect(64, 98, 60, 14), win::StyleNone, {}},
        {D::IdActive, ControlKind::CheckBox, "Activate Alarm", QRect(10, 120, 90, 10), win::StyleNone, {}},
        {D::IdOkButton, ControlKind::PushButton, "OK", QRect(76, 140, 48, 14), win::StyleDefaultButton, {}},
        {D::IdCancelButton, ControlKind::PushButton, "Cancel", QRect(130, 140, 48, 14), win::StyleNone, {}},
    };
    return t;
}

} // namespace

CAlarmSetupDlg::CAlarmSetupDlg(const AlarmSettings& settings, int outputCount, QWidget* parent)
    : win::Dialog(AlarmSetupTemplate(), parent), settings(settings), outputCount(outputCount)
{
    OnCommand(IdOkButton, [this] { OnOK(); });
    OnCommand(IdCancelButton, [this] { OnCancel(); });
    OnCommand(IdActive, [this] { this->settings.active = IsItemChecked(IdActive); });
    OnSelChange(IdFunction, [this] { OnFunctionChanged(); });
    OnSelChange(IdResult, [this] { this->settings.result = ComboGetCurSel(IdResult); });
    OnSelChange(IdCondition, [this] { this->settings.condition = ComboGetCurSel(IdCondition); });
    OnSelChange(IdOutput, [this] { this->settings.digitalOutput = ComboGetCurSel(IdOutput); });
}

bool CAlarmSetupDlg::OnInitDialog()
{
    ComboSetCurSel(IdFunction, settings.function);
    FillResults();
    ComboSetCurSel(IdCondition, settings.condition);
    ComboResetContent(IdOutput);
    ComboAddString(IdOutput, "None");
    ComboAddString(IdOutput, "1");
    if (outputCount > 1)
        ComboAddString(IdOutput, "2");
    ComboSetCurSel(IdOutput, settings.digitalOutput);
    CheckItem(IdActive, settings.active);
    return win::Dialog::OnInitDialog(); // the edits and "Flash" by data exchange
}

void CAlarmSetupDlg::FillResults()
{
    ComboResetContent(IdResult);
    if (settings.function == 1) {
        for (const char* text : {"Avg", "Min", "Max"})
            ComboAddString(IdResult, text);
    } else {
        ComboAddString(IdResult, "Value");
    }
    ComboSetCurSel(IdResult, settings.result);
}

void CAlarmSetupDlg::OnFunctionChanged()
{
    settings.function = ComboGetCurSel(IdFunction);
    // The area keeps the stored result; the spot has only its value.
    if (settings.function != 1)
        settings.result = 0;
    FillResults();
}

void CAlarmSetupDlg::DoDataExchange(win::DataExchange& dx)
{
    win::Dialog::DoDataExchange(dx);
    double threshold = settings.thresholdCelsius;
    unsigned pulse = settings.pulseTimeMs;
    int flash = settings.flash ? 1 : 0;
    dx.Text(IdThreshold, threshold);
    dx.Text(IdPulseTime, pulse);
    dx.Check(IdFlash, flash);
    if (dx.SaveAndValidate() && dx.Failed())
        return; // the dialog stays open; nothing is taken
    settings.thresholdCelsius = threshold;
    settings.pulseTimeMs = pulse;
    settings.flash = flash;
}
