#pragma once
// Joins the main window's photo-show command (Create > photo show) to the photo-show wizard.
class TFormMainFrm;

// Sets the main window's DisplayPhotoShowWizard entry; call once after the window is made.
void LinkPhotoShowCommands(TFormMainFrm& frm);
