// The About command (1097): the versions and the receive path per network adapter (about/).
#include "about/AboutDlg.h"
#include "app/QuorvisDlg.h"

void QuorvisDlg::OnAbout()
{
    AboutDlg dialog(this);
    RunDialog(dialog);
}
