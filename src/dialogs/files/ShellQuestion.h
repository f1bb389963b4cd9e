#pragma once
// The question of the shell's file routines ("Replace ...?", "Move n item(s) to the trash?")
// with Yes, Yes to All, No and Cancel. The program installs it at start-up; until then, and in
// tests that install none, the routines take no for an answer.
#include "Library/Utils/system/LibShell.h"

#include <QString>

class QWidget;

// The box itself; Escape and closing it mean Cancel.
TShellAnswer AskShellQuestion(const QString& question, QWidget* parent = nullptr);
// Makes AskShellQuestion the shell's question (over the active window); false removes it.
void InstallShellQuestion(bool install = true);
