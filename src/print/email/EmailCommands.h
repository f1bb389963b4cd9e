#pragma once
// Joins e-mailing to the main window: "Send E-Mail...", the full-screen viewer's e-mail command,
// the loading of the library's mail accounts when a library opens, and the preferences' mail
// server list with its "Edit Servers...".
class TFormMainFrm;

void LinkEmailCommands(TFormMainFrm& frm);
