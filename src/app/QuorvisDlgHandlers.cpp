// Handlers of the main window whose work belongs to other subsystems. Most do nothing yet; each
// subsystem gives its handlers a body in QuorvisDlg<Subsystem>.cpp, with the logic in its folder.
#include "app/QuorvisDlg.h"
#include "pipeline/Thread.h"

// Palette: the worker maps with the chosen palette from its next rendered frame on.
void QuorvisDlg::OnPaletteChanged()
{
    if (acquisitionThread)
        acquisitionThread->SetPalette(ComboGetCurSel(res::IdPalette));
}

// Recording.
void QuorvisDlg::OnSaveImg()
{
}
void QuorvisDlg::OnSaveSeq()
{
}
void QuorvisDlg::OnSaveBmp()
{
}
void QuorvisDlg::OnSaveRaw()
{
}
void QuorvisDlg::OnLog()
{
}
