/*
 * Lists the removed files in a modal dialog and asks whether to retrieve them or remove them from
 * the website. PromptForRemovedPics runs the dialog and returns true for retrieving, while
 * FormRemovedPics points to the dialog for as long as it is open.
 */
#include "main/RemovedPics.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TFormRemovedPics* FormRemovedPics = nullptr;

TFormRemovedPics::TFormRemovedPics(const QStringList& fileNames, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Warning"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Pictures were removed"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    layout->addWidget(
        new QLabel(QStringLiteral("Published pictures were removed from your picture folder."), this));
    layout->addWidget(
        new QLabel(QStringLiteral("You need to choose what will happen during your next sync."), this));
    layout->addWidget(new QLabel(QStringLiteral("Removed files:"), this));
    lbFiles = new QListWidget(this);
    lbFiles->addItems(fileNames);
    layout->addWidget(lbFiles);
    auto* buttons = new QHBoxLayout();
    auto* retrieve = new QPushButton(QStringLiteral("Retrieve pictures"), this);
    auto* remove = new QPushButton(QStringLiteral("Remove from website"), this);
    buttons->addStretch();
    buttons->addWidget(retrieve);
    buttons->addWidget(remove);
    layout->addLayout(buttons);
    // The buttons carry the answer through the dialog's result code: accept makes exec return
    // Accepted, which becomes true.
    connect(retrieve, &QPushButton::clicked, this, &QDialog::accept);
    connect(remove, &QPushButton::clicked, this, &QDialog::reject);
    lbFiles->setFocus();
}

bool PromptForRemovedPics(const QStringList& fileNames) {
    // exec runs its own event loop, so a second call can arrive while the dialog is open; it
    // returns at once without opening another.
    if (FormRemovedPics) {
        return false;
    }
    TFormRemovedPics dialog(fileNames);
    FormRemovedPics = &dialog;
    // Declared after the dialog and so destroyed before it: the global is null again before the
    // dialog goes away, also when exec throws.
    struct TClear {
        ~TClear() { FormRemovedPics = nullptr; }
    } clear;
    return dialog.exec() == QDialog::Accepted;
}
