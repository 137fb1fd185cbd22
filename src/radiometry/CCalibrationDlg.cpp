#include "radiometry/CCalibrationDlg.h"

#include "win/DataExchange.h"

namespace {

win::DialogTemplate CalibrationTemplate()
{
    using win::ControlKind;
    win::DialogTemplate t;
    t.resourceId = CCalibrationDlg::kResourceId;
    t.caption = QStringLiteral("One-point calibration");
    t.size = QSize(200, 74);
    t.controls = {
        {win::kNoId, ControlKind::StaticText, "Aim camera at blackbody radiator and enter blackbody temperature below.",
            QRect(8, 8, 184, 18), win::StyleNone, {}},
        {win::kNoId, ControlKind::StaticText, "Temperature:", QRect(8, 34, 50, 8), win::StyleNone, {}},
        {CCalibrationDlg::IdTemperature, ControlKind::Edit, "", QRect(60, 32, 40, 14), win::StyleNone, {}},
        {win::kNoId, ControlKind::StaticText, QString::fromUtf8("\u00B0C"), QRect(104, 34, 14, 8), win::StyleNone, {}},
        {CCalibrationDlg::IdOkButton, ControlKind::PushButton, "OK", QRect(88, 54, 50, 14), win::StyleDefaultButton,
            {}},
        {CCalibrationDlg::IdCancelButton, ControlKind::PushButton, "Cancel", QRect(142, 54, 50, 14), win::StyleNone,
            {}},
    };
    return t;
}

} // namespace

CCalibrationDlg::CCalibrationDlg(QWidget* parent) : win::Dialog(CalibrationTemplate(), parent)
{
    OnCommand(IdOkButton, [this] { OnOK(); });
    OnCommand(IdCancelButton, [this] { OnCancel(); });
}

void CCalibrationDlg::DoDataExchange(win::DataExchange& dx)
{
    win::Dialog::DoDataExchange(dx);
    int value = celsius;
    dx.Text(IdTemperature, value);
    if (dx.SaveAndValidate() && dx.Failed())
        return; // the dialog stays open; nothing is taken
    celsius = value;
}
