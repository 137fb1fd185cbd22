// Handlers of the main window that belong to no subsystem of their own. Each subsystem keeps its
// handlers in QuorvisDlg<Subsystem>.cpp, with the logic in its folder.
#include "app/QuorvisDlg.h"
#include "pipeline/Thread.h"

// Palette: the worker maps with the chosen palette from its next rendered frame on.
void QuorvisDlg::OnPaletteChanged()
{
    if (acquisitionThread)
        acquisitionThread->SetPalette(ComboGetCurSel(res::IdPalette));
}
