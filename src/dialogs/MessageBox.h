#pragma once
// The real message box behind every prompter of the program.
#include <QString>

class QWidget;

// OK (and Cancel when asked) with the error icon, the information icon for a box titled
// "Information", else the warning icon; true for OK.
bool ShowMessageBox(QWidget* parent, const QString& caption, const QString& text, bool error,
                    bool withCancel);
