#pragma once
// Joins the preferences dialog and the external tools to the main window: the dialog's view of
// the running program, the main window's preferences and tool hooks, and the tool list loaded
// with each library.
#include <QStringList>

class TFormMainFrm;

// Sets the dialog's host and the main window's DisplayPrefs command, RunTool and SelectedFiles.
void LinkPrefsAndTools(TFormMainFrm& frm);
// After a library was opened: this computer's tools (the legacy list imported into a new
// library) and the main window's tool menu entries made from them.
void LoadToolsForOpenLibrary(TFormMainFrm& frm);
// The main window's tool menu entries made from the program-wide tool list.
void ToolsToMenuEntries(TFormMainFrm& frm);
// The files of the current view's selected pictures.
QStringList SelectedToolFiles(TFormMainFrm& frm);
// Runs a tool on the files, after its automatic backup of each when the tool asks for one.
void RunToolOnFiles(TFormMainFrm& frm, int toolIndex, const QStringList& files);
// The edit command: when an external tool is chosen as editor, runs it on the files (backed up
// first when the tool asks for it) and returns true; false means the built-in editor edits.
bool RunExternalEditor(TFormMainFrm& frm, const QStringList& files);
