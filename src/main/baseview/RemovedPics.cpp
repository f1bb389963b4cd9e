/*
 * Builds a modal warning that lists the removed files and maps its two buttons to the dialog's
 * accept and reject results. PromptForRemovedPics runs it as a local object and keeps its address
 * in FormRemovedPics while it is open, which also stops a second prompt from opening over the
 * first.
 */
#include "main/baseview/RemovedPics.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TFormRemovedPics* FormRemovedPics = nullptr;

namespace {
constexpr int kRetrieveRightMargin = 15;
constexpr int kListRightMargin = 20;
} // namespace

TFormRemovedPics::TFormRemovedPics(const QStringList& fileNames, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Warning"));
    setModal(true);
    // At any size "Retrieve pictures" keeps 15 pixels from the right edge and the list reaches
    // to 20 pixels from it: the right-hand margins belong to the rows, not the window.
    auto* layout = new QVBoxLayout(this);
    const QMargins margins = layout->contentsMargins();
    // The right margin is zero because nested margins add up: with 9 pixels left here, the button
    // would stand 24 pixels from the edge instead of 15.
    layout->setContentsMargins(margins.left(), margins.top(), 0, margins.bottom());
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
    auto* listRow = new QHBoxLayout();
    listRow->setContentsMargins(0, 0, kListRightMargin, 0);
    listRow->addWidget(lbFiles);
    layout->addLayout(listRow);
    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, kRetrieveRightMargin, 0);
    auto* remove = new QPushButton(QStringLiteral("Remove from website"), this);
    auto* retrieve = new QPushButton(QStringLiteral("Retrieve pictures"), this);
    buttons->addStretch();
    buttons->addWidget(remove);
    buttons->addWidget(retrieve);
    layout->addLayout(buttons);
    connect(retrieve, &QPushButton::clicked, this, &QDialog::accept);
    // Escape and the window's close box end in reject as well, so the caller cannot tell them from
    // this button.
    connect(remove, &QPushButton::clicked, this, &QDialog::reject);
    lbFiles->setFocus();
}

bool PromptForRemovedPics(const QStringList& fileNames) {
    // exec runs its own event loop, so this function can be entered again while the first prompt
    // is still open.
    if (FormRemovedPics) {
        return false;
    }
    TFormRemovedPics dialog(fileNames);
    FormRemovedPics = &dialog;
    // Declared after the dialog and therefore destroyed before it: the global is null by the time
    // the dialog goes, also when exec throws.
    struct TClear {
        ~TClear() { FormRemovedPics = nullptr; }
    } clear;
    return dialog.exec() == QDialog::Accepted;
}
