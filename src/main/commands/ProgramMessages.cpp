#include "main/commands/ProgramMessages.h"

#include "main/frame/FormMainFrm.h"

#include <QMessageBox>

void ShowProgramMessage(const QString& caption, const QString& text, bool error) {
    if (FormMainFrm) {
        FormMainFrm->Prompter().ShowMessage(caption, text, error, false);
        return;
    }
    // Without a main window (a window on its own) the box is a real dialog.
    error ? QMessageBox::critical(nullptr, caption, text, QMessageBox::Ok)
          : QMessageBox::warning(nullptr, caption, text, QMessageBox::Ok);
}
