#pragma once
// Joins the library sync to the main window: the Web menu's sync action opens the sync wizard.
class TFormMainFrm;
void LinkSyncCommands(TFormMainFrm& frm);
