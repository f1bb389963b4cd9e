/*
 * Shows the error report dialog and carries out what it offers: opening the log or sending it. The
 * outside actions go through static function objects shared by the instances; ShowBox and OpenLog
 * start with desktop defaults, while SendLogFile starts empty and counts as an unavailable service
 * until it is set. Some label texts are created with branding tags, which showEvent replaces
 * before the window appears. ShowApplicationError runs the dialog and logs what escapes from it.
 */
#include "main/windows/FormGPF.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/system/Branding.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const char* const kSupportLine = "or write to support@corvane.example.";
}

std::function<void(const QString&)> TFormGPF::SendLogFile;

// Returns only when the box is answered. The box has no parent; BtnSendClick has hidden the dialog
// by then.
std::function<void(const QString&, const QString&, bool)> TFormGPF::ShowBox =
    [](const QString& title, const QString& text, bool error) {
        error ? QMessageBox::critical(nullptr, title, text) : QMessageBox::information(nullptr, title, text);
    };

std::function<void(const QString&)> TFormGPF::OpenLog = [](const QString& logFile) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(logFile));
};

TFormGPF::TFormGPF(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Application Error"));
    auto* top = new QWidget(this);
    top->setAutoFillBackground(true);
    top->setStyleSheet(QStringLiteral("background-color: #3a6ea5; color: white;"));
    Label5 = new QLabel(QStringLiteral("<Tag=Product> has encountered a problem."), top);
    (new QVBoxLayout(top))->addWidget(Label5);
    Label1 = new QLabel(QStringLiteral("Please tell <Tag=Website> about this problem."), this);
    Label2 = new QLabel(QStringLiteral("An error report has been created that you can send to us."), this);
    Label4 = new QLabel(QStringLiteral("To see what this report contains, "), this);
    Label3 = new QLabel(QStringLiteral("<a href=\"log\">click here</a>"), this);
    Label3->setTextFormat(Qt::RichText);
    Label7 = new QLabel(QStringLiteral("This is used to improve <Tag=Product>."), this);
    Label6 = new QLabel(QStringLiteral("You must be connected to the Internet to send the file"), this);
    BtnSend = new QPushButton(QStringLiteral("Send Log File.."), this);
    BtnClose = new QPushButton(QStringLiteral("Don't Send"), this);
    // Plain text keeps QLabel from reading "<Tag=Product>" as markup and dropping it from view.
    // Label3 is left out because its link needs rich text.
    for (QLabel* label : {Label1, Label2, Label4, Label7, Label6, Label5}) {
        label->setTextFormat(Qt::PlainText);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    auto* link = new QHBoxLayout;
    link->addWidget(Label4);
    link->addWidget(Label3);
    link->addStretch();
    layout->addLayout(link);
    layout->addWidget(Label7);
    layout->addWidget(Label6);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnSend);
    buttons->addWidget(BtnClose);
    layout->addLayout(buttons);

    // QLabel does not open links itself unless told to, so the "log" target is only a placeholder
    // and the click arrives here.
    connect(Label3, &QLabel::linkActivated, this, [this] { Label3Click(); });
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnSend, &QPushButton::clicked, this, [this] { BtnSendClick(); });
}

void TFormGPF::showEvent(QShowEvent* event) {
    // These three are the labels created with tags; a tag added to another label must be listed
    // here too.
    for (QLabel* label : {Label5, Label1, Label7}) {
        label->setText(FixBrandingTags(label->text()));
    }
    // Enter and Space then mean Don't Send, so a stray key does not send the log.
    BtnClose->setDefault(true);
    BtnClose->setFocus();
    QDialog::showEvent(event);
}

// An exception must not pass from a slot into Qt's event loop, so it ends in the log.
void TFormGPF::Label3Click() {
    try {
        OpenLog(LogFileName);
    } catch (...) {
        AddCaughtToLog(QStringLiteral("FormGPF.Label3Click: "));
    }
}

void TFormGPF::BtnSendClick() {
    hide();
    // Lets the hiding take effect on the screen before the send, which may hold this thread.
    QApplication::processEvents();
    const QString log = LogFileName;
    // A missing file and a folder of that name both end here, with a notice and no send.
    if (!QFileInfo(log).isFile()) {
        ShowBox(QStringLiteral("Information"), QStringLiteral("There is not an error log file to send !"),
                false);
    } else {
        try {
            // Calling an empty std::function would throw std::bad_function_call; this gives the
            // user a readable reason instead.
            if (!SendLogFile) {
                throw ECvPlainError(QStringLiteral("the online service is not available"));
            }
            SendLogFile(log);
        } catch (const std::exception& e) {
            ShowBox(QStringLiteral("Error"),
                    "Error sending log file: " + ExceptionMessage(e) + "\r\n" + "You can e-mail the file \"" +
                        log + "\"\r\n" + QLatin1String(kSupportLine),
                    true);
        }
    }
    // Reached after a send, a reported failure or a missing log alike, so Accepted does not mean
    // that the log was sent.
    done(QDialog::Accepted);
}

void ShowApplicationError(QWidget* parent) {
    try {
        TFormGPF form(parent);
        form.exec();
    } catch (...) {
        AddCaughtToLog(QStringLiteral("ShowApplicationError: "));
    }
}
