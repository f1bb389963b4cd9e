#pragma once
// Joins the print preview to the main window's "Print Pictures..." command and to the
// full-screen viewer's Print, and the contact-sheet wizard to "Print Contact Sheet".
class TFormMainFrm;

void LinkPrintCommands(TFormMainFrm& frm);
