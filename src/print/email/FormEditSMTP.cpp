/*
 * Builds the account dialog and passes one account through it. EditSMTPServer fills the fields,
 * runs the dialog modally and copies them back only after it was accepted. OK accepts only when
 * ValidateFields passes, so a rejected value keeps the dialog open. The authentication box decides
 * whether the login fields are enabled, but their text is kept and saved either way.
 */
#include "print/email/FormEditSMTP.h"

#include "Library/Utils/core/LibUtilsStrings.h"
#include "dialogs/DialogServices.h"
#include "print/email/EMailInfo.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFormEditSMTP::TFormEditSMTP(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("SMTP Server Information"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    EdtFullName = new QLineEdit;
    EdtEmail = new QLineEdit;
    EdtSMTPServer = new QLineEdit;
    EdtSMTPServer->setToolTip(QStringLiteral("host, host:port, or smtps://host for TLS from the start"));
    ChkRequiresAuth = new QCheckBox(QStringLiteral("Requires Authentication"));
    EdtUserId = new QLineEdit;
    EdtPassword = new QLineEdit;
    EdtPassword->setEchoMode(QLineEdit::Password);
    LblUserId = new QLabel(QStringLiteral("User ID"));
    LblPassword = new QLabel(QStringLiteral("Password"));
    form->addRow(QStringLiteral("Full Name"), EdtFullName);
    form->addRow(QStringLiteral("Email"), EdtEmail);
    form->addRow(QStringLiteral("SMTP Server"), EdtSMTPServer);
    form->addRow(QString(), ChkRequiresAuth);
    form->addRow(LblUserId, EdtUserId);
    form->addRow(LblPassword, EdtPassword);
    layout->addLayout(form);
    // Supplies BtnOk and BtnCancel, so it must come before their connects.
    AddOkCancelRow(*layout, BtnOk, BtnCancel);
    connect(ChkRequiresAuth, &QCheckBox::toggled, this, [this] { SetupLoginFields(); });
    connect(BtnOk, &QPushButton::clicked, this, [this] {
        if (ValidateFields()) {
            accept();
        }
    });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // No toggled signal is sent for the initial state, so the login fields are set by hand to
    // match the unchecked box.
    SetupLoginFields();
    resize(420, sizeHint().height());
}

void TFormEditSMTP::LoadFrom(const TSMTPServer& server) {
    EdtFullName->setText(server.Name);
    EdtEmail->setText(server.EMailAddress);
    EdtSMTPServer->setText(server.SMTPServer);
    ChkRequiresAuth->setChecked(server.RequiresAuth);
    EdtUserId->setText(server.LoginId);
    EdtPassword->setText(server.Password);
    // setChecked sends toggled only when the state changes; this call keeps the login fields in
    // step in either case.
    SetupLoginFields();
}

void TFormEditSMTP::SaveTo(TSMTPServer& server) const {
    server.Name = EdtFullName->text();
    server.EMailAddress = EdtEmail->text();
    server.SMTPServer = EdtSMTPServer->text();
    server.RequiresAuth = ChkRequiresAuth->isChecked();
    server.LoginId = EdtUserId->text();
    // An account with a foreign reference shows an empty password. Left empty, the field compares
    // equal and the reference survives; once a password is typed, the reference is dropped because
    // the new password replaces it.
    if (server.Password != EdtPassword->text()) {
        server.Password = EdtPassword->text();
        server.ForeignPasswordRef.clear();
    }
}

void TFormEditSMTP::SetupLoginFields() {
    const bool on = ChkRequiresAuth->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{LblUserId, EdtUserId, LblPassword, EdtPassword}) {
        w->setEnabled(on);
    }
}

bool TFormEditSMTP::ValidateFields() {
    // The trimmed text is put back into the fields, so SaveTo stores it without the outer spaces.
    // User ID and password are neither trimmed nor checked.
    for (QLineEdit* edit : {EdtFullName, EdtEmail, EdtSMTPServer}) {
        edit->setText(edit->text().trimmed());
    }
    // Returns false so that each check below can report, set the focus and leave in one statement.
    const auto fail = [](QLineEdit* edit, const QString& text) {
        DialogPrompter().ShowMessage(QStringLiteral("Error"), text, true, false);
        edit->setFocus();
        return false;
    };
    if (EdtFullName->text().isEmpty()) {
        return fail(EdtFullName, QStringLiteral("A Full Name is Required (ex: John Smith)"));
    }
    if (!IsValidEmailAddress(EdtEmail->text())) {
        return fail(EdtEmail,
                    QStringLiteral("A valid E-Mail address must be supplied (ex: john@example.com)"));
    }
    if (EdtSMTPServer->text().isEmpty()) {
        return fail(EdtSMTPServer, QStringLiteral("A SMTP server must be specified (ex: smtp.example.com)"));
    }
    return true;
}

bool EditSMTPServer(TSMTPServer& server, QWidget* parent) {
    TFormEditSMTP form(parent);
    form.LoadFrom(server);
    if (form.exec() != QDialog::Accepted) {
        return false;
    }
    form.SaveTo(server);
    return true;
}
