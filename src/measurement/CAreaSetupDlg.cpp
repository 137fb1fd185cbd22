#include "measurement/CAreaSetupDlg.h"

#include "win/DataExchange.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace {

win::DialogTemplate AreaSetupTemplate()
{
    using win::ControlKind;
    win::DialogTemplate t;
    t.resourceId = CAreaSetupDlg::kResourceId;
    t.caption = QStringLiteral("Area Setup");
    t.size = QSize(150, 104);
    t.controls = {
        {CAreaSetupDlg::IdActive, ControlKind::CheckBox, "Active", QRect(10, 8, 60, 10), win::StyleNone, {}},
        {win::kNoId, ControlKind::StaticText, "X:", QRect(10, 28, 30, 8), win::StyleNone, {}},
        {CAreaSetupDlg::IdX, ControlKind::Edit, "", QRect(42, 26, 40, 14), win::StyleNone, {}},
        {win::kNoId, ControlKind::StaticText, "Y:", QRect(10, 46, 30, 8), win::StyleNone, {}},
        {CAreaSetupDlg::IdY, ControlKind::Edit, "", QRect(42, 44, 40, 14), win::StyleNone, {}},
        {win::kNoId, ControlKind::StaticText, "Width:", QRect(10, 64, 30, 8), win::StyleNone, {}},
        {CAreaSetupDlg::IdWidth, ControlKind::Edit, "", QRect(42, 62, 40, 14), win::StyleNone, {}},
        {win::kNoId, ControlKind::StaticText, "Height:", QRect(10, 82, 30, 8), win::StyleNone, {}},
        {CAreaSetupDlg::IdHeight, ControlKind::Edit, "", QRect(42, 80, 40, 14), win::StyleNone, {}},
        {CAreaSetupDlg::IdOkButton, ControlKind::PushButton, "OK", QRect(94, 8, 48, 14), win::StyleDefaultButton, {}},
        {CAreaSetupDlg::IdCancelButton, ControlKind::PushButton, "Cancel", QRect(94, 26, 48, 14), win::StyleNone, {}},
    };
    return t;
}

} // namespace

CAreaSetupDlg::CAreaSetupDlg(const measurement::AreaSetupValues& values, QWidget* parent)
    : win::Dialog(AreaSetupTemplate(), parent), values(values)
{
    OnCommand(IdOkButton, [this] { OnOK(); });
    OnCommand(IdCancelButton, [this] { OnCancel(); });
    OnCommand(IdActive, [this] { this->values.active = IsItemChecked(IdActive); });
}

bool CAreaSetupDlg::OnInitDialog()
{
    // The edits take digits only; pasted or set text is still checked by OK.
    const QRegularExpression digits(QStringLiteral("[0-9]*"));
    for (int id : {IdX, IdY, IdWidth, IdHeight}) {
        if (auto* edit = GetItemAs<QLineEdit>(id))
            edit->setValidator(new QRegularExpressionValidator(digits, edit));
    }
    return win::Dialog::OnInitDialog();
}

void CAreaSetupDlg::DoDataExchange(win::DataExchange& dx)
{
    win::Dialog::DoDataExchange(dx);
    int active = values.active ? 1 : 0;
    dx.Check(IdActive, active);
    unsigned x = values.x, y = values.y, width = values.width, height = values.height;
    dx.Text(IdX, x);
    dx.Text(IdY, y);
    dx.Text(IdWidth, width);
    dx.Text(IdHeight, height);
    if (dx.SaveAndValidate() && dx.Failed())
        return; // the dialog stays open; nothing is taken
    values.active = active != 0;
    values.x = x;
    values.y = y;
    values.width = width;
    values.height = height;
}
