#include "app/QuorvisApp.h"

#include "app/QuorvisDlg.h"

bool QuorvisApp::StartUp()
{
    InitApplication(QStringLiteral("Quorvis"));
    // Named only; nothing reads or writes settings there.
    SetSettingsKey(QStringLiteral("Quorvis"));

    {
        QuorvisDlg dialog;
        SetMainWindow(&dialog);
        dialog.DoModal();
        SetMainWindow(nullptr);
    }
    return false;
}
