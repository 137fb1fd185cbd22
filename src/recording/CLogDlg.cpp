#include "recording/CLogDlg.h"

#include "win/DataExchange.h"

#include <QLineEdit>

namespace {

win::DialogTemplate LogTemplate()
{
    using win::ControlKind;
    win::DialogTemplate t;
    t.resourceId = CLogDlg::kResourceId;
    t.caption = QStringLiteral("Log settings");
    t.size = QSize(160, 66);
    t.controls = {
        {CLogDlg::IdActivate, ControlKind::CheckBox, "Activate logging", QRect(10, 8, 80, 10), win::StyleNone, {}},
        {win::kNoId, ControlKind::StaticText, "Interval:", QRect(10, 28, 30, 8), win::StyleNone, {}},
        {CLogDlg::IdInterval, ControlKind::Edit, "", QRect(42, 26, 30, 14), win::StyleNone, {}},
        {win::kNoId, ControlKind::StaticText, "seconds", QRect(76, 28, 30, 8), win::StyleNone, {}},
        {CLogDlg::IdOkButton, ControlKind::PushButton, "OK", QRect(104, 8, 48, 14), win::StyleDefaultButton, {}},
        {CLogDlg::IdCancelButton, ControlKind::PushButton, "Cancel", QRect(104, 26, 48, 14), win::StyleNone, {}},
    };
    return t;
}

} // namespace

CLogDlg::CLogDlg(std::uint8_t loggingActive, std::uint32_t intervalSeconds, QWidget* parent)
    : win::Dialog(LogTemplate(), parent), loggingActive(loggingActive), intervalSeconds(intervalSeconds)
{
    OnCommand(IdOkButton, [this] { OnOK(); });
    OnCommand(IdCancelButton, [this] { OnCancel(); });
    OnCommand(IdActivate, [this] { this->loggingActive = IsItemChecked(IdActivate) ? 1 : 0; });
}

bool CLogDlg::OnInitDialog()
{
    const bool result = win::Dialog::OnInitDialog();
    CheckItem(IdActivate, loggingActive != 0);
    // Every change of the interval text is read back at once (after the first load).
    if (auto* edit = GetItemAs<QLineEdit>(IdInterval))
        connect(edit, &QLineEdit::textChanged, this, [this] { (void)UpdateData(true); });
    return result;
}

void CLogDlg::DoDataExchange(win::DataExchange& dx)
{
    win::Dialog::DoDataExchange(dx);
    unsigned seconds = intervalSeconds;
    dx.Text(IdInterval, seconds);
    if (dx.SaveAndValidate() && dx.Failed())
        return;
    intervalSeconds = seconds;
}
