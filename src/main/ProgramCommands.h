#pragma once
// Connects the main window's commands to the windows of the rest of the program. Each hook
// set here enables its command; one place, so a window that lands is joined in one line.
class TFormMainFrm;

void LinkProgramCommands(TFormMainFrm& frm);
