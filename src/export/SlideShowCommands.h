#pragma once
// Joins the main window's "Create Slideshow..." command to the slide-show wizard.
class TFormMainFrm;

// Sets the main window's DisplaySlideShowWizard entry; call once after the window is made.
void LinkSlideShowCommands(TFormMainFrm& frm);
