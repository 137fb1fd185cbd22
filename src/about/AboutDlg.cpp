#include "about/AboutDlg.h"

#include "kx/KxSystem.h"
#include "sys/Version.h"
#include "win/Cursor.h"
#include "win/DataExchange.h"

#include <QtGlobal>

namespace {

win::DialogTemplate AboutTemplate()
{
    using win::ControlKind;
    win::DialogTemplate t;
    t.resourceId = AboutDlg::kResourceId;
    t.caption = QStringLiteral("About");
    t.size = QSize(260, 150);
    t.controls = {
        {win::kNoId, ControlKind::StaticText, "Quorvis: radiometric thermal cameras of families 0, 1, 2 and 3",
            QRect(8, 8, 244, 8), win::StyleNone, {}},
        {AboutDlg::IdApplicationVersion, ControlKind::StaticText, "Application version", QRect(8, 22, 244, 8),
            win::StyleNone, {}},
        {AboutDlg::IdSdkVersion, ControlKind::StaticText, "SDK version", QRect(8, 34, 244, 8), win::StyleNone, {}},
        {AboutDlg::IdRuntime, ControlKind::StaticText, "", QRect(8, 46, 244, 8), win::StyleNone, {}},
        {AboutDlg::IdAdapters, ControlKind::StaticText, "", QRect(8, 60, 244, 64), win::StyleNone, {}},
        {AboutDlg::IdOkButton, ControlKind::PushButton, "OK", QRect(202, 130, 50, 14), win::StyleDefaultButton, {}},
    };
    return t;
}

AboutDlg::Sources WithDefaults(AboutDlg::Sources s)
{
    if (!s.discover)
        s.discover = [] { return about::DiscoverAdapters(); };
    if (!s.programVersion)
        s.programVersion = [] {
            const sys::ProgramVersion v = sys::GetProgramVersion();
            return about::Version4{v.major, v.minor, v.patch, v.build};
        };
    if (!s.cameraLibraryVersion)
        s.cameraLibraryVersion = [] { return KxSystem::GetVersion().GetUnicode(); };
    return s;
}

} // namespace

AboutDlg::AboutDlg(QWidget* parent) : AboutDlg(Sources{}, parent)
{
}

AboutDlg::AboutDlg(Sources sources, QWidget* parent)
    : win::Dialog(AboutTemplate(), parent), sources(WithDefaults(std::move(sources)))
{
    OnCommand(IdOkButton, [this] { OnOK(); });
}

bool AboutDlg::OnInitDialog()
{
    // The camera library's run-time version stands for the receive path's version.
    const std::string library = sources.cameraLibraryVersion();
    const about::Version4 driver = about::ParseVersion(library);
    SetItemText(IdRuntime, QString::fromStdString(about::RuntimeLine(library, qVersion())));
    applicationVersion = QString::fromStdString(about::ApplicationVersionLine(sources.programVersion()));
    sdkVersion = QString::fromStdString(about::SdkVersionLine(KxSystem::kInterfaceVersion));

    about::Discovery discovery;
    {
        win::WaitCursor wait;
        discovery = sources.discover();
    }
    if (!discovery.found)
        return true; // the resource texts stay
    adapters = QString::fromStdString(about::AdapterLines(discovery.adapters, driver));
    UpdateData(false);
    return true;
}

void AboutDlg::DoDataExchange(win::DataExchange& dx)
{
    win::Dialog::DoDataExchange(dx);
    dx.Text(IdAdapters, adapters);
    dx.Text(IdSdkVersion, sdkVersion);
    dx.Text(IdApplicationVersion, applicationVersion);
}
