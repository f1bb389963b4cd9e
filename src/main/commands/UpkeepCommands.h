#pragma once
// Joins the library upkeep windows to the main window: the backup at close when one is due, the
// backups dialog with its restore, and the clean-up and duplicates windows.
class TBackups;
class TFormMainFrm;

// Sets the main window's backup hooks and its maintenance commands.
void LinkUpkeepCommands(TFormMainFrm& frm);
// The program's backups of the open library (its folders and settings refreshed before each use).
TBackups& ProgramBackups();
