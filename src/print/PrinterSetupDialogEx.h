#pragma once
// The printer set-up dialog bound to the program's printer object: the user picks the queue,
// paper and orientation; nothing is printed from it.
class QWidget;

class TPrinterSetupDialogEx {
public:
    // True when the user confirmed; the printer object then holds the choices.
    bool Execute(QWidget* parent);
};
