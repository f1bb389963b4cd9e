/*
 * Asks the user what to do when a sync may need more online space than the account has. The
 * constructor builds three radio buttons and an Ok/Cancel box, exec() runs the dialog, and Answer
 * turns the dialog result and the checked button into a number. ShowSpaceExceeded does all of this
 * in one call and is what BtnSyncClick uses by default.
 */
#include "online/sync/SpaceExceeded.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFormSpaceExceeded::TFormSpaceExceeded(const QString& text, bool freeAccount, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Online Space Warning"));
    auto* layout = new QVBoxLayout(this);
    LabelText = new QLabel(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")), this);
    LabelText->setWordWrap(true);
    LabelText->setMinimumWidth(420);
    layout->addWidget(LabelText);
    RbGoAhead = new QRadioButton(
        QStringLiteral("Go ahead an sync anyway, even though I may run out of space during the sync"), this);
    RbBuySpace = new QRadioButton(
        freeAccount
            ? QStringLiteral("Upgrade to a Kestrune subscription providing more space")
            : QStringLiteral("Buy more online space so that I have plenty of space for more pictures"),
        this);
    RbCancel = new QRadioButton(QStringLiteral("Cancel this sync operation"), this);
    // One choice is preselected and Ok is the default button, so pressing Enter at once answers 0.
    RbGoAhead->setChecked(true);
    layout->addWidget(RbGoAhead);
    layout->addWidget(RbBuySpace);
    layout->addWidget(RbCancel);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

int TFormSpaceExceeded::Answer() const {
    // The dialog result is tested before the buttons: closing the window with "Go ahead" still
    // checked has to give 2, not 0.
    if (result() != QDialog::Accepted) {
        return 2;
    }
    return RbGoAhead->isChecked() ? 0 : RbBuySpace->isChecked() ? 1 : 2;
}

// The form lives on the stack, so the answer must be read before it goes out of scope.
int ShowSpaceExceeded(const QString& text, bool freeAccount, QWidget* parent) {
    TFormSpaceExceeded form(text, freeAccount, parent);
    form.exec();
    return form.Answer();
}
