#pragma once
// The small window that tells the user a print job is under way. One at a time, held in a
// program-wide reference between ShowPrintingMsg and HidePrintingMsg.
#include <QDialog>

class TFormPrintingMsg : public QDialog {
    Q_OBJECT
public:
    explicit TFormPrintingMsg(QWidget* parent = nullptr);
};

// Shown above owner (by default the active modal window, else the active window), painted
// before it returns: the printing that follows holds the window thread.
void ShowPrintingMsg(QWidget* owner = nullptr);
void HidePrintingMsg();
// The window while it is shown, else nullptr.
TFormPrintingMsg* PrintingMsg();
