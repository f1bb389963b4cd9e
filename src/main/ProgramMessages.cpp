/*
 * Shows a message box over the main window, critical for errors and warning otherwise, and waits
 * for its dismissal.
 */
#include "main/ProgramMessages.h"

#include "main/FormMainFrm.h"

#include <QMessageBox>

void ShowProgramMessage(const QString& caption, const QString& text, bool error) {
    QWidget* parent = FormMainFrm;
    error ? QMessageBox::critical(parent, caption, text, QMessageBox::Ok)
          : QMessageBox::warning(parent, caption, text, QMessageBox::Ok);
}
