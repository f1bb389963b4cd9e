/*
 * Shows the status of the online account and asks for its password, each in a modal dialog that a
 * free function at the end builds on the stack. The status window must get a user to fetch for, or
 * a filled status, before it is shown, because its show event chooses the path from that. A fetch
 * starts a one-shot timer whose handler makes the request; a filled status goes straight to
 * display. Both paths meet in one step that turns to the result or the error page by Info.Valid.
 * The password prompt is read after it closes and yields text only when it was accepted.
 */
#include "online/AccountDialogs.h"

#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/system/Branding.h"
#include "dialogs/DialogServices.h"
#include "online/OnlineService.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

int TFormAcctStatus::StatusDelayMs = 2000;

TFormAcctStatus::TFormAcctStatus(QWidget* parent) : QDialog(parent), FTimer(new QTimer(this)) {
    setWindowTitle(QStringLiteral("Account Status"));
    setObjectName(QStringLiteral("FormAcctStatus"));
    resize(420, 240);
    auto* layout = new QVBoxLayout(this);
    Pages = new QStackedWidget(this);
    layout->addWidget(Pages);

    // Pages, labels and buttons are made without a parent; adding them to the stack or to a layout
    // gives them one, so they are destroyed together with the dialog.
    tsOk = new QWidget;
    tsOk->setObjectName(QStringLiteral("tsOk"));
    auto* grid = new QGridLayout(tsOk);
    LabelEndDateCaption = new QLabel(QStringLiteral("Paid until"));
    LabelEndDate = new QLabel;
    LabelSpaceCaption = new QLabel(QStringLiteral("Paid for"));
    LabelSpace = new QLabel;
    LabelUsed = new QLabel;
    LabelEmail = new QLabel;
    grid->addWidget(new QLabel(QStringLiteral("E-mail")), 0, 0);
    grid->addWidget(LabelEmail, 0, 1);
    grid->addWidget(LabelEndDateCaption, 1, 0);
    grid->addWidget(LabelEndDate, 1, 1);
    grid->addWidget(LabelSpaceCaption, 2, 0);
    grid->addWidget(LabelSpace, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Currently using")), 3, 0);
    grid->addWidget(LabelUsed, 3, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);
    Pages->addWidget(tsOk);

    tsErr = new QWidget;
    tsErr->setObjectName(QStringLiteral("tsErr"));
    auto* errLayout = new QVBoxLayout(tsErr);
    MemoErr = new QPlainTextEdit;
    MemoErr->setReadOnly(true);
    BtnErr = new QPushButton;
    errLayout->addWidget(MemoErr);
    errLayout->addWidget(BtnErr, 0, Qt::AlignHCenter);
    Pages->addWidget(tsErr);

    tsGetting = new QWidget;
    tsGetting->setObjectName(QStringLiteral("tsGetting"));
    auto* gettingLayout = new QVBoxLayout(tsGetting);
    LabelRetrieving = new QLabel(QStringLiteral("Retrieving account status .."));
    gettingLayout->addWidget(LabelRetrieving, 0, Qt::AlignCenter);
    Pages->addWidget(tsGetting);

    BtnClose = new QPushButton(QStringLiteral("Close"));
    layout->addWidget(BtnClose, 0, Qt::AlignHCenter);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::accept);
    // Info.ServerURL is read at the click and not here, since the address is known only after a
    // status was fetched or assigned.
    connect(BtnErr, &QPushButton::clicked, this, [this] { OpenWebLink(Info.ServerURL); });
    // One start gives one request; a repeating timer would ask the service again after every
    // StatusDelayMs.
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, &TFormAcctStatus::TimerFired);
}

TFormAcctStatus::~TFormAcctStatus() = default;

void TFormAcctStatus::FetchFor(const TCvUser& user) {
    // The request works on the window's own user record, so a password typed during the fetch does
    // not reach the caller's const record.
    Info.User.Assign(user);
    FFetch = true;
}

void TFormAcctStatus::ShowFilled(const TAcctInfo& info) {
    Info.Assign(info);
    FFetch = false;
}

void TFormAcctStatus::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // An exception must not travel out of a Qt event handler, so it ends in a message here, and
    // likewise in TimerFired.
    try {
        Pages->setCurrentWidget(tsGetting);
        LabelEndDate->clear();
        LabelSpace->clear();
        LabelUsed->clear();
        if (FFetch) {
            FTimer->start(StatusDelayMs);
        } else {
            SetupScreenWithStatus();
        }
    } catch (const std::exception& e) {
        ShowDialogError("FormAcctStatus.FormShow: " + ExceptionMessage(e));
    }
}

void TFormAcctStatus::TimerFired() {
    try {
        // Handles the events already queued, so that the waiting page can be painted before the
        // request begins.
        QApplication::processEvents();
        Info.GetAccountStatus();
        SetupScreenWithStatus();
    } catch (const std::exception& e) {
        ShowDialogError("FormAcctStatus.Timer1Timer: " + ExceptionMessage(e));
    }
}

void TFormAcctStatus::SetupScreenWithStatus() {
    CvGuard("FormAcctStatus.SetupScreenWithStatus: ", [&] {
        if (Info.Valid) {
            // A PaidSpace of 0 (none sent) or -1 (unreadable) counts as a trial: with PaidSpace 0
            // and TrialSpace 500 the captions read "Trial period until" and "Max space", and the
            // size shown is that of 500.
            const bool paid = Info.PaidSpace >= 1;
            LabelEndDateCaption->setText(paid ? QStringLiteral("Paid until")
                                              : QStringLiteral("Trial period until"));
            LabelSpaceCaption->setText(paid ? QStringLiteral("Paid for") : QStringLiteral("Max space"));
            LabelSpace->setText(FormattedSizeInt(true, paid ? Info.PaidSpace : Info.TrialSpace));
            // ParseServiceDate gives 0 for a date it cannot read, so such a date shows the same
            // text as one that was not sent.
            LabelEndDate->setText(Info.EndDate == 0 ? QStringLiteral("No end date")
                                                    : DateToStr(Info.EndDate));
            // Must come after the lines above, as it overwrites the caption and the date they set;
            // the space rows keep their values.
            if (Info.FreeAccount) {
                LabelEndDateCaption->setText(QStringLiteral("Account type"));
                LabelEndDate->setText(QStringLiteral("FREE Ad Sponsored"));
            }
            LabelUsed->setText(FormattedSizeInt(true, Info.SpaceUsed));
            LabelEmail->setText(Info.User.EMailAddress);
            Pages->setCurrentWidget(tsOk);
            return;
        }
        // The message can be empty after an empty or unreadable reply, because RequestOnce returns
        // from those without setting a text.
        MemoErr->setPlainText(Info.ServerMsg.isEmpty()
                                  ? "Unable to connect to " + BrandingRecord().WebSite + ".  Try again later."
                                  : Info.ServerMsg);
        // The caption alone decides whether the link is offered; an address that comes without one
        // stays hidden.
        BtnErr->setVisible(!Info.ServerURLCaption.isEmpty());
        BtnErr->setText(Info.ServerURLCaption);
        Pages->setCurrentWidget(tsErr);
    });
}

// ---- password prompt -----------------------------------------------------------------------------

TFormPasswordMismatch::TFormPasswordMismatch(const QString& email, QWidget* parent)
    : QDialog(parent), FEmail(email) {
    setWindowTitle(QStringLiteral("Password mismatch"));
    auto* layout = new QVBoxLayout(this);
    LabelEmail = new QLabel(email);
    layout->addWidget(LabelEmail);
    layout->addWidget(new QLabel(QStringLiteral("Your password is incorrect. ")));
    layout->addWidget(new QLabel(QStringLiteral("Please enter your correct password.")));
    EditPassword = new QLineEdit;
    EditPassword->setEchoMode(QLineEdit::Password);
    layout->addWidget(EditPassword);
    LinkForgot = new QLabel(QStringLiteral("<a href=\"#\">Click here if you forgot your password.</a>"));
    layout->addWidget(LinkForgot);
    // The "#" in the link is only a placeholder: the label reports the click through this signal,
    // and the handler builds the page address with the e-mail as LoginId.
    connect(LinkForgot, &QLabel::linkActivated, this, [this] {
        OpenWebLink(PageUrl(CorvaneWebServer(), QStringLiteral("/cvweb/bin/cv.dll/email"),
                            {{QStringLiteral("LoginId"), FEmail}}));
    });
    auto* row = new QHBoxLayout;
    AddOkCancelRow(*row, BtnOk, BtnCancel, QStringLiteral("Ok"));
    layout->addLayout(row);
    // Goes through OkClick and not straight to accept, so that an empty entry leaves the prompt
    // open for another try.
    connect(BtnOk, &QPushButton::clicked, this, &TFormPasswordMismatch::OkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Text typed before a cancel is not returned. As OkClick refuses an empty entry, callers such as
// GetAccountStatus can take an empty result as a cancelled prompt.
QString TFormPasswordMismatch::Password() const {
    return result() == QDialog::Accepted ? EditPassword->text() : QString();
}

void TFormPasswordMismatch::OkClick() {
    if (EditPassword->text().isEmpty()) {
        DialogPrompter().ShowMessage(QStringLiteral("Error"), QStringLiteral("A password must be entered !"),
                                     true, false);
        return;
    }
    accept();
}

// ---- entries -------------------------------------------------------------------------------------

void ShowAccountStatus(const TCvUser& user) {
    CvGuard("ShowAccountStatus: ", [&] {
        TFormAcctStatus form(QApplication::activeWindow());
        // Has to come before exec, which shows the window and so runs showEvent, where the choice
        // to fetch is read.
        form.FetchFor(user);
        form.exec();
    });
}

void ShowAccountStatusInfo(const TAcctInfo& info) {
    TFormAcctStatus form(QApplication::activeWindow());
    form.ShowFilled(info);
    form.exec();
}

QString ShowPasswordMismatch(const QString& email) {
    TFormPasswordMismatch form(email, QApplication::activeWindow());
    // The result of exec is not needed here, because Password tests the dialog's result itself.
    form.exec();
    return form.Password();
}
