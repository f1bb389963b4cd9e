/*
 * Holds the support dialogs: the debug upload, the sync problem form, the sync help window and the
 * terms of service. Each is wrapped by a free function that builds the dialog on the stack over
 * the active window, runs it modally and returns a plain result or nothing. The upload does its
 * work inside its own dialog, started by a timer and kept responsive through the request's
 * progress callback. The help window reaches the rest of the program only through the callbacks in
 * its host structure, and web pages are opened through OpenWebLink.
 */
#include "online/SupportDialogs.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsStrings.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/core/streams/Compression.h"
#include "Library/Utils/http/LibHttp.h"
#include "Library/Utils/system/Branding.h"
#include "dialogs/DialogServices.h"
#include "main/startup/AppErrors.h"
#include "online/OnlineService.h"
#include "online/TransferThreads.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The "#" target is only a placeholder: QLabel does not open links itself by default but emits
// linkActivated, to which each dialog connects its own action. The text is escaped, so characters
// such as "&" show as written.
QLabel* NewSupportLink(const QString& text) {
    auto* label = new QLabel("<a href=\"#\">" + text.toHtmlEscaped() + "</a>");
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return label;
}

} // namespace

// ---- debug upload ------------------------------------------------------------------------------------

int TFormSendDebug::SendDelayMs = 50;

// Everything that describes the upload travels in the query, so the service receives it even when
// there is no file and the body is empty. An empty user id is still sent as a key without a value.
QString DebugUploadUrl(const QString& userId, const QString& bugId, const QString& type) {
    return SyncUrl(QStringLiteral("logbugc"), {{QStringLiteral("userid"), userId},
                                               {QStringLiteral("bugid"), bugId},
                                               {QStringLiteral("type"), type},
                                               {QStringLiteral("amver"), GetProgramVersionText()}});
}

TFormSendDebug::TFormSendDebug(const QString& message, const QString& userId, const QString& bugId,
                               const QString& fileName, const QString& type, bool deleteAfter,
                               QWidget* parent)
    : QDialog(parent), FUserId(userId), FBugId(bugId), FFileName(fileName), FType(type),
      FDeleteAfter(deleteAfter), FTimer(new QTimer(this)), FHttp(NewServiceRequest()) {
    setWindowTitle(QStringLiteral("Please wait.."));
    resize(360, 110);
    auto* layout = new QVBoxLayout(this);
    LabelInfo = new QLabel(message);
    LabelInfo->setAlignment(Qt::AlignCenter);
    layout->addWidget(LabelInfo, 1);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"));
    layout->addWidget(BtnCancel, 0, Qt::AlignHCenter);
    layout->setContentsMargins(10, 10, 10, 10);
    // The button only sets a flag. The progress callback below sees it and cancels the request,
    // and Send checks it again afterwards; the dialog closes when Send finishes, not at the click.
    connect(BtnCancel, &QPushButton::clicked, this, [this] { FCancel = true; });
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, &TFormSendDebug::Send);
    // The transfer runs on the dialog's own thread, so without processEvents here the Cancel click
    // would not be delivered until the request had ended. The flag is read straight after, so a
    // click handled in this round takes effect at once.
    FHttp->OnProgress = [this](THttpRequest* request) {
        QApplication::processEvents();
        if (FCancel) {
            request->Cancel();
        }
    };
}

TFormSendDebug::~TFormSendDebug() {
    // The callback captures this dialog, so it is detached before the members it uses are
    // destroyed.
    FHttp->OnProgress = nullptr;
}

void TFormSendDebug::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FCancel = false;
    // The upload starts from a timer and not from here, so that showEvent can return and the
    // dialog can be painted before Send occupies the thread. Clearing FCancel first gives each
    // showing a fresh start.
    FTimer->start(SendDelayMs);
}

// With a file, it is compressed into a temporary copy and the copy is posted; without one, an
// empty body is posted. Every failure, and a cancel too, goes through the catch block, which
// removes the temporary copy, writes to the log and keeps the original file. The dialog is
// accepted in all these cases, so the result of exec says nothing about whether the upload worked.
void TFormSendDebug::Send() {
    QApplication::setOverrideCursor(Qt::BusyCursor);
    QString temp;
    try {
        const QString url = DebugUploadUrl(FUserId, FBugId, FType);
        QString reply;
        if (!FFileName.isEmpty()) {
            // A private file of our own: another user cannot plant or read it.
            temp = TemporaryFilename(QStringLiteral("ZDC_"));
        }
        RunHttpRequest(
            *FHttp,
            [&] {
                if (FFileName.isEmpty()) {
                    FHttp->Post1(url, QString(), reply, false);
                    return;
                }
                if (!CompressFile(FFileName, temp)) {
                    throw ECvPlainError("Unable to compress " + FFileName);
                }
                FHttp->PostFile1(url, temp, reply);
                RaiseOnErrorStatus(*FHttp);
            },
            [this] { return FCancel; });
        // A cancelled request may come back without an exception. Raising one here keeps it off
        // the success path, where FDeleteAfter would delete a file that was not fully sent.
        if (FCancel) {
            throw ECvPlainError(QStringLiteral("cancelled"));
        }
        // When no file was given temp is still empty, and removing an empty name simply fails
        // without effect.
        QFile::remove(temp);
        if (FDeleteAfter && !FFileName.isEmpty()) {
            QFile::remove(FFileName);
        }
    } catch (const std::exception& e) {
        QFile::remove(temp);
        AddToLogFile("Debug file not sent: " + ExceptionMessage(e), false);
        // A user who pressed Cancel already knows the upload stopped, so only other failures show
        // a message; both kinds are logged.
        if (!FCancel) {
            DialogPrompter().ShowMessage(
                QStringLiteral("Error"),
                QStringLiteral("Error sending debug file.\r\nCheck your internet connection and try again."),
                true, false);
        }
    }
    // Override cursors form a stack, so this must match the one set at the top of Send. It stands
    // after the catch block so that success and failure both reach it.
    QApplication::restoreOverrideCursor();
    accept();
}

void SendDebugFile(const QString& message, const QString& userId, const QString& bugId, bool deleteAfter,
                   const QString& type, const QString& fileName) {
    try {
        // A named file that does not exist ends the call silently, before a dialog appears. An
        // empty name is different: it means a report without a file and goes on to the upload.
        if (!fileName.isEmpty() && !QFileInfo(fileName).isFile()) {
            return;
        }
        // An empty bug id is replaced by a new code, so the upload carries an id of its own. The
        // constructor takes the file name before the type, the reverse of this function's
        // parameters.
        TFormSendDebug form(message, userId, bugId.isEmpty() ? NewAuthCode() : bugId, fileName, type,
                            deleteAfter, QApplication::activeWindow());
        form.exec();
    } catch (const std::exception& e) {
        // The upload is a courtesy to support: a failure is logged, never raised at the user.
        AddToLogFile("SendDebugFile: " + ExceptionMessage(e), false);
    }
}

// ---- sync problem ------------------------------------------------------------------------------------

TFormSyncBug::TFormSyncBug(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Sync Problem Support Request"));
    resize(440, 300);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Please describe in detail what is wrong with the sync.")));
    layout->addWidget(new QLabel(QStringLiteral("Include filenames, album names wherever possible.")));
    Memo = new QPlainTextEdit;
    layout->addWidget(Memo, 1);
    AddOkCancelRow(*layout, BtnOk, BtnCancel, QStringLiteral("Ok"));
    connect(BtnOk, &QPushButton::clicked, this, &TFormSyncBug::OkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    Memo->setFocus();
}

// Ok closes the dialog only when there is text, which lets GetSyncBugText use an empty result to
// mean cancelled. Only a completely empty memo is refused; spaces or line breaks count as text.
void TFormSyncBug::OkClick() {
    if (Memo->toPlainText().isEmpty()) {
        DialogPrompter().ShowMessage(QStringLiteral("Error"),
                                     QStringLiteral("You must enter something to describe the problem."),
                                     true, false);
        return;
    }
    accept();
}

QString GetSyncBugText() {
    return CvGuard("GetSyncBugText: ", [] {
        TFormSyncBug form(QApplication::activeWindow());
        return form.exec() == QDialog::Accepted ? form.Memo->toPlainText() : QString();
    });
}

// ---- sync help ---------------------------------------------------------------------------------------

TFormSyncHelp::TFormSyncHelp(const TSyncHelpHost& host, QWidget* parent) : QDialog(parent), FHost(host) {
    setWindowTitle(QStringLiteral("Sync Help"));
    resize(480, 360);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Problems Syncing ?"));
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    heading->setFont(bold);
    layout->addWidget(heading);
    layout->addWidget(new QLabel(QStringLiteral("If you are having problems with Tidewell, please check:")));
    // Adds one block to the layout, a link with an indented explanation under it, and returns the
    // link so that the caller can keep it and connect its action later.
    const auto entry = [layout](const QString& link, const QString& text) {
        QLabel* label = NewSupportLink(link);
        layout->addSpacing(8);
        layout->addWidget(label);
        auto* explanation = new QLabel(text);
        explanation->setWordWrap(true);
        explanation->setIndent(16);
        layout->addWidget(explanation);
        return label;
    };
    LinkInternet =
        entry(QStringLiteral("Internet communication problems"),
              QStringLiteral("To learn more about Internet issues that can prevent Tidewell from working, "
                             "click here."));
    LinkConnection =
        entry(QStringLiteral("Connection Setup"),
              QStringLiteral("Click here to be sure your Internet Connection settings are configured "
                             "correctly"));
    LinkAdditional =
        entry(QStringLiteral("Additional help..."),
              QStringLiteral("Click here if you are still unable to get Tidewell working correctly."));
    layout->addStretch();
    auto* bottom = new QHBoxLayout;
    LinkViewLog = NewSupportLink(QStringLiteral("View log file"));
    LinkClearLog = NewSupportLink(QStringLiteral("Clear log file"));
    CheckDebug = new QCheckBox(QStringLiteral("Enable debugging"));
    BtnClose = new QPushButton(QStringLiteral("Close"));
    bottom->addWidget(LinkViewLog);
    bottom->addWidget(LinkClearLog);
    bottom->addWidget(CheckDebug);
    bottom->addStretch();
    bottom->addWidget(BtnClose);
    layout->addLayout(bottom);

    // The link is greyed out when the host offers no connection settings. The handler tests the
    // callback again before calling it, as calling an empty std::function would throw.
    LinkConnection->setEnabled(static_cast<bool>(FHost.ConnectionSetup));
    connect(LinkInternet, &QLabel::linkActivated, this, [this] {
        if (FHost.ShowHelpTopic) {
            FHost.ShowHelpTopic(487);
        }
    });
    connect(LinkConnection, &QLabel::linkActivated, this, [this] {
        if (FHost.ConnectionSetup) {
            FHost.ConnectionSetup();
        }
    });
    connect(LinkAdditional, &QLabel::linkActivated, this,
            [] { OpenWebLink(PageUrl(BrandingServerHost(), QStringLiteral("/pages/cvSyncProblems"))); });
    connect(LinkViewLog, &QLabel::linkActivated, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(FHost.LogFile)); });
    connect(LinkClearLog, &QLabel::linkActivated, this, &TFormSyncHelp::ClearLogClick);
    connect(CheckDebug, &QCheckBox::clicked, this, &TFormSyncHelp::CheckDebugClick);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::accept);
}

void TFormSyncHelp::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The box is set from the host's value each time the window is shown. setChecked does not emit
    // clicked, so this cannot run CheckDebugClick and save the preference again.
    CheckDebug->setChecked(FHost.DebugHttp);
    // The log links appear only if the file exists at this moment; a log created while the window
    // is open does not bring them back until the next showing.
    const bool exists = !FHost.LogFile.isEmpty() && QFileInfo(FHost.LogFile).isFile();
    LinkViewLog->setVisible(exists);
    LinkClearLog->setVisible(exists);
}

void TFormSyncHelp::CheckDebugClick() {
    if (CheckDebug->isChecked() == FHost.DebugHttp) {
        return;
    }
    // FHost is the dialog's own copy, so changing it does not reach the caller's structure; the
    // new value leaves the dialog only through SaveDebugHttp. Keeping the copy current also makes
    // the comparison above correct for the next click.
    FHost.DebugHttp = CheckDebug->isChecked();
    if (FHost.SaveDebugHttp) {
        FHost.SaveDebugHttp(FHost.DebugHttp);
    }
}

void TFormSyncHelp::ClearLogClick() {
    QFile::remove(FHost.LogFile);
    LinkViewLog->hide();
    LinkClearLog->hide();
}

void ShowSyncHelp(const TSyncHelpHost& host) {
    TFormSyncHelp form(host, QApplication::activeWindow());
    form.exec();
}

// ---- terms of service --------------------------------------------------------------------------------

QString TermsOfServiceText() {
    // Each list entry becomes one line and an empty QString a blank one, so the final empty entry
    // leaves a line break at the end. The Tag= placeholders are still in the text returned here.
    return QStringList{
        QStringLiteral("You are about to publish pictures to the <Tag=Website> website "),
        QStringLiteral("(<Tag=ServerHost>).  By continuing with this operation, you will "),
        QStringLiteral("make these pictures accessible to anyone with your e-mail address. "),
        QString(),
        QStringLiteral("If you do not wish for your pictures to be viewed by the general "),
        QStringLiteral("public, then you must either publish the pictures as \"Private\", or not "),
        QStringLiteral("publish them."),
        QString(),
        QStringLiteral("Diagnostic data may also be sent if a problem is encountered within"),
        QStringLiteral("<Tag=Product> (type of error and basic system information).  "),
        QStringLiteral("This data is used to help track down and fix problems within "),
        QStringLiteral("<Tag=Product>."),
        QString(),
        QStringLiteral("You must accept the Terms of Service as stated on the "),
        QStringLiteral("<Tag=WebSite> website in order to continue.  "),
        QString(),
        QStringLiteral("To view the entire Terms of Service, click the link below."),
        QString(),
    }
        .join(u'\n');
}

TFormTermsOfService::TFormTermsOfService(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Terms of Service for Corvane Web Site"));
    resize(520, 400);
    auto* layout = new QVBoxLayout(this);
    Memo = new QPlainTextEdit;
    Memo->setReadOnly(true);
    // Set as plain text so that the angle brackets of the placeholders stay literal characters and
    // are not taken for HTML.
    Memo->setPlainText(TermsOfServiceText());
    layout->addWidget(Memo, 1);
    auto* linkRow = new QHBoxLayout;
    linkRow->addWidget(new QLabel(QStringLiteral("Click Here to View:")));
    LinkTerms = NewSupportLink(QStringLiteral("Corvane's Terms of Service"));
    linkRow->addWidget(LinkTerms);
    linkRow->addStretch();
    layout->addLayout(linkRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnAgree = new QPushButton(QStringLiteral("I Agree"));
    BtnDisagree = new QPushButton(QStringLiteral("I Do Not Agree"));
    buttons->addWidget(BtnAgree);
    buttons->addWidget(BtnDisagree);
    layout->addLayout(buttons);
    connect(BtnAgree, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnDisagree, &QPushButton::clicked, this, &QDialog::reject);
    connect(LinkTerms, &QLabel::linkActivated, this,
            [] { OpenWebLink(PageUrl(BrandingServerHost(), QStringLiteral("/terms"))); });
}

void TFormTermsOfService::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Called on showing, once the constructor has put the raw terms into the memo, since
    // FixBranding works on the widget and not on the string.
    FixBranding(Memo);
}

// Only "I Agree" yields true. Escape or closing the window rejects the dialog just as "I Do Not
// Agree" does, so leaving without an answer never counts as consent.
bool ShowTermsOfService() {
    TFormTermsOfService form(QApplication::activeWindow());
    return form.exec() == QDialog::Accepted;
}
