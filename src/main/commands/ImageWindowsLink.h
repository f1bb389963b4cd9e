#pragma once
// Connects the image editor, the bulk image operations and the metadata updater to the running
// program: the library's preferences, the main window's current view and the album view.
class TFormMainFrm;

void ConnectImageWindows(TFormMainFrm& frm);
void DisconnectImageWindows();
