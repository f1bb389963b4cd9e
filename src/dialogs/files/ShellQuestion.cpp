/*
 * Shows a shell question as a message box, translates the pressed button into a TShellAnswer, and
 * registers or removes that box as the shell's question routine.
 */
#include "dialogs/files/ShellQuestion.h"

#include <QApplication>
#include <QMessageBox>

TShellAnswer AskShellQuestion(const QString& question, QWidget* parent) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), question,
                    QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::Cancel, parent);
    box.setObjectName(QStringLiteral("ShellQuestion"));
    // No is the default, so pressing Enter does not agree by accident.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return saYes;
    case QMessageBox::YesToAll:
        return saYesToAll;
    case QMessageBox::No:
        return saNo;
    default:
        return saCancel;
    }
}

void InstallShellQuestion(bool install) {
    if (!install) {
        SetShellQuestion({});
        return;
    }
    // The parent is looked up at each question, not at installation.
    SetShellQuestion(
        [](const QString& question) { return AskShellQuestion(question, QApplication::activeWindow()); });
}
