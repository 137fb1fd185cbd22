#pragma once
// The main window's dialog template (dialog 102): its size, font and every control.
#include "win/DialogTemplate.h"

win::DialogTemplate MainDialogTemplate();
