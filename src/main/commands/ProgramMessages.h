#pragma once
// The message boxes of the panes and small dialogs of the views. They reach the user through
// the main window, so that one place shows (and tests answer) every box; the windows take them
// as hooks whose defaults end here.
#include <QString>

// An OK box: the error icon, else a warning.
void ShowProgramMessage(const QString& caption, const QString& text, bool error);
