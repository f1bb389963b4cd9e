#pragma once
// Joins the main window's "Create Slideshow..." command to the slide-show wizard.
class TFormMainFrm;

#include <QString>

// Sets the main window's DisplaySlideShowWizard entry; call once after the window is made.
// stubFolder: where the player program lies; empty means the main program's own folder.
void LinkSlideShowCommands(TFormMainFrm& frm, const QString& stubFolder = QString());
