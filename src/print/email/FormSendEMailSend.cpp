// The e-mail wizard's send worker: the copies, then the SMTP account, the mail program or the
// external tool.
#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictRoutines.h"
#include "Library/Utils/system/LibShell.h"
#include "admin/AmPrefs.h"
#include "admin/PictureTool.h"
#include "dialogs/DialogServices.h"
#include "imaging/PictImaging.h"
#include "platform/mail/CvMapi.h"
#include "platform/mail/SmtpClient.h"
#include "print/email/EMailInfo.h"
#include "print/email/EmailCopies.h"
#include "print/email/FormSendEMail.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>

namespace {

// Success text of SendMsgWithSMTP and SendWithTool; LaunchMapiClient uses the more careful wording
// below.
const QString kSentByMail = QStringLiteral(
    "Your e-mail was sent with the attached images!  Click on the Finish button to exit the wizard.");
// xdg-email cannot tell a sent message from one the user abandons.
const QString kHandedToClient =
    QStringLiteral("Your mail program opened a new message with the images attached.  Complete and send it "
                   "there.  Click on the Finish button to exit the wizard.");

// Copying and sending run on the window's own thread, so pending events are handled here by hand.
// Without these calls the progress bar would not repaint and a click on Cancel would not arrive
// until the work had ended. Other handlers can run inside the call, which is why PrepareAndSend
// first disables Help, Next and Back.
void PumpMessages() {
    QCoreApplication::processEvents();
}

std::vector<TMailAddress> Addresses(const TMapiRecipients& recipients, TMapiRecipientKind kind) {
    std::vector<TMailAddress> out;
    for (int i = 0; i < recipients.Count(); ++i) {
        const TMapiRecipient& r = *recipients.GetRecipient(i);
        // An empty part between separators names nobody.
        if (r.Kind == kind && !r.Email().isEmpty()) {
            out.push_back({r.Name(), r.Email()});
        }
    }
    return out;
}

} // namespace

// Qt keeps override cursors on a stack, so a call with true needs exactly one matching call with
// false. FWorking records whether a cursor is still pushed.
void TFormSendEMail::SetWorking(bool working) {
    FWorking = working;
    if (working) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

// Runs one attempt: MakeCopies writes the files and records their names in the pictures, then
// Method() picks the sender, which reads those names back. Senders report their expected failures
// on the wizard page themselves; what still escapes, such as a failed copy, ends in the message
// box below.
void TFormSendEMail::PrepareAndSend() {
    FCancel = false;
    BtnHelp->setEnabled(false);
    BtnNext->setEnabled(false);
    BtnBack->setEnabled(false);
    // A start above zero keeps the division in SMTPWork valid; MakeCopy adds the size of each file
    // it writes.
    FEstSize = 200;
    ShowPage(QStringLiteral("pgResizeProgress"), QStringLiteral("Resizing images for your e-mail."));
    LblProgress->setText(CbSize->currentIndex() != 0 ? QStringLiteral("Resizing images...")
                                                     : QStringLiteral("Preparing images..."));
    BtnClose->setText(QStringLiteral("Cancel"));
    SetWorking(true);
    try {
        CvGuard("FormSendEmail.PrepareAndSend: ", [&] {
            if (!MakeCopies()) {
                // MakeCopies has already restored the cursor and the button and shown the cancel
                // message, so nothing is left to do.
                return;
            }
            FEstSize = qint32(std::lround(FEstSize * 1.25));
            if (Method() == smSMTP) {
                ProgressBar1->setRange(0, 100);
                ProgressBar1->setValue(0);
                LblProgress->setText(QStringLiteral("Sending e-mail..."));
                PumpMessages();
                SendMsgWithSMTP();
                // The SMTP send returns only when it has finished, so the busy cursor stays until
                // here. The other two methods wait for a foreign program and drop it before they
                // start.
                SetWorking(false);
                BtnClose->setText(QStringLiteral("Finish"));
                return;
            }
            SetWorking(false);
            BtnClose->setText(QStringLiteral("Finish"));
            ProgressBar1->hide();
            LblProgress->setText(QStringLiteral("Waiting for e-mail application..."));
            PumpMessages();
            if (Method() == smClient) {
                LaunchMapiClient();
            } else {
                SendWithTool();
            }
        });
    } catch (const std::exception& e) {
        // The exception may come before or after the cursor was restored. Without this test a late
        // one would pop the cursor stack a second time.
        if (FWorking) {
            SetWorking(false);
        }
        BtnClose->setText(QStringLiteral("Finish"));
        DialogPrompter().ShowMessage(QStringLiteral("Error"), "Error sending email: " + ExceptionMessage(e),
                                     true, false);
    }
}

// Returns false when the user cancels, with the page already updated, and throws when a copy
// cannot be written.
bool TFormSendEMail::MakeCopies() {
    // The copies of the last attempt are kept until now: a mail program may still read them.
    CleanupEmailFiles(GetEmailTempFolder());
    QDir().mkpath(GetEmailTempFolder());
    ProgressBar1->setRange(0, FPicts.Count());
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    const int maxSize = GetMaxSize();
    for (int i = 0; i < FPicts.Count(); ++i) {
        // A click delivered by PumpMessages at the end of one round is noticed here, before the
        // next picture is started. The copies made so far are removed.
        if (FCancel) {
            CleanupEmailFiles(GetEmailTempFolder());
            SetWorking(false);
            BtnClose->setText(QStringLiteral("Finish"));
            DisplayMsgHadError(QStringLiteral("User cancelled operation"));
            return false;
        }
        MakeCopy(*FPicts.GetPict(i), maxSize);
        ProgressBar1->setValue(i + 1);
        PumpMessages();
    }
    return true;
}

// Writes one file for the message: a resized JPEG-named copy for pictures when a size limit is
// set, otherwise a plain copy of the source. A maxSize of zero or less means the original size.
void TFormSendEMail::MakeCopy(TPict& pict, int maxSize) {
    const QString source = pict.FileName();
    QString target = GetEmailTempFolder() + SafeCopyName(QFileInfo(source).fileName());
    if (IsPictureFile(target) && maxSize > 0) {
        // The extension changes before UniqueTarget is asked, because photo.png and photo.jpg now
        // want the same name. completeBaseName drops just the last suffix, so a.b.png becomes
        // a.b.jpg.
        target = UniqueTarget(QFileInfo(target).path() + "/" + QFileInfo(target).completeBaseName() + ".jpg");
        // The name is taken before the picture is written, so no other file can stand there.
        QFile reserve(target);
        if (!reserve.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            throw ECvPlainError("Unable to save resized image to: " + target);
        }
        reserve.close();
        int width = 0, height = 0;
        // Without loaded preferences the quality falls back to 70.
        const int quality = AmPrefs ? AmPrefs->EmailCompress : 70;
        if (!SaveResizedImage(source, target, maxSize, 6, quality, width, height)) {
            throw ECvPlainError("Unable to save resized image to: " + target);
        }
    } else {
        target = UniqueTarget(target);
        try {
            CopyFileNoReplace(source, target);
        } catch (const std::exception& e) {
            throw ECvPlainError("Unable to copy image to: " + target + "\r\n" + ExceptionMessage(e));
        }
    }
    // The senders find the attachment through this name, so it is set only once the file exists.
    pict.SetDestFilename(target);
    // The addition is capped at the room left below INT32_MAX, so very large files cannot overflow
    // the sum.
    FEstSize += qint32(std::min<qint64>(QFileInfo(target).size(), INT32_MAX - FEstSize));
}

// Maps the bytes written onto 0 to 95 of the bar: with an estimate of 1,000,000, 500,000 bytes
// give 47.5, rounded to 48. More bytes than estimated stay at 95. Pumping messages here is what
// lets a cancel reach the client's IsCancelled callback during the transfer.
bool TFormSendEMail::SMTPWork(qint64 bytesWritten) {
    if (FEstSize > 0) {
        ProgressBar1->setValue(
            int(std::lround(double(std::min<qint64>(FEstSize, bytesWritten)) / FEstSize * 95)));
    }
    PumpMessages();
    return FCancel;
}

// Sends on this thread and collects the outcome in a text that is empty on success. Exceptions
// other than ESmtpError pass to PrepareAndSend and skip the cleanup; the copies then stay until
// the next MakeCopies.
void TFormSendEMail::SendMsgWithSMTP() {
    TMapiRecipients recipients;
    recipients.SetToString(EdtTo->text());
    recipients.SetCCString(EdtCC->text());
    TMailMessage message;
    message.To = Addresses(recipients, mrkTo);
    message.Cc = Addresses(recipients, mrkCC);
    BtnBack->setEnabled(false);
    BtnNext->setEnabled(false);
    BtnNext->setText(QStringLiteral("Next >"));
    BtnHelp->setEnabled(false);
    QString error;
    if (const TSMTPServer* server = SelectedSMTPServer()) {
        TSmtpAccount account;
        account.Server = server->SMTPServer;
        account.Authenticate = server->RequiresAuth;
        // Without a login the address stands in as user name and the password stays empty, even if
        // one was typed.
        account.UserName = server->RequiresAuth ? server->LoginId : server->EMailAddress;
        account.Password = server->RequiresAuth ? EdtPassword->text() : QString();
        message.From = {server->Name, server->EMailAddress};
        message.Body = MemoMessage->toPlainText();
        message.Subject = EdtSubject->text();
        for (int i = 0; i < FPicts.Count(); ++i) {
            message.Attachments << FPicts.GetPict(i)->GetDestFilename();
        }
        TSmtpClient client;
        client.OnWork = [this](qint64 written) { SMTPWork(written); };
        client.IsCancelled = [this] { return FCancel; };
        try {
            client.Send(account, message);
        } catch (const ESmtpError& e) {
            const QString text = ExceptionMessage(e);
            // Cancelling is tested first, since a transfer the user broke off also arrives as an
            // ESmtpError and would otherwise read as a failure.
            if (FCancel || e.Cancelled) {
                error = QStringLiteral("User cancelled operation.");
            } else if (e.Stage == ESmtpError::stConnect) {
                error = "Error trying to send message: " + text;
            } else {
                error = "Error sending message: " + text;
            }
        }
    }
    // The server has the message (or none was sent): nothing reads the copies any more.
    CleanupEmailFiles(GetEmailTempFolder());
    if (error.isEmpty()) {
        FSentOkText = kSentByMail;
        DisplayMsgSentOk();
    } else {
        DisplayMsgHadError(error);
    }
}

// FMapi outlives a single attempt, so recipients and attachments of the last one are cleared
// first. Subject and text are emptied too: the new message carries just the attachments.
void TFormSendEMail::LaunchMapiClient() {
    FMapi->Recipients.Clear();
    FMapi->Attachments.clear();
    for (int i = 0; i < FPicts.Count(); ++i) {
        const QString dest = FPicts.GetPict(i)->GetDestFilename();
        if (!dest.isEmpty()) {
            FMapi->Attachments << dest;
        }
    }
    FMapi->Subject.clear();
    FMapi->MessageText.clear();
    QString error;
    try {
        // A false result is taken as the user backing out, while real failures arrive as
        // exceptions.
        if (!FMapi->SendMailUsing(&FMapi->DefaultProvider(), true)) {
            error = QStringLiteral("User cancelled operation");
        }
    } catch (const std::exception& e) {
        error = "Unable to send using mail client: " + ExceptionMessage(e);
    }
    // The copies stay until the next attempt or the end of the program: the mail program
    // reads them after xdg-email has returned.
    if (error.isEmpty()) {
        FSentOkText = kHandedToClient;
        DisplayMsgSentOk();
    } else {
        DisplayMsgHadError(error);
    }
}

void TFormSendEMail::SendWithTool() {
    // The tool may run for long, so the button offers Cancel again; RunProgramAndWait learns of it
    // through the callback that reads FCancel.
    BtnClose->setText(QStringLiteral("Cancel"));
    const TPictureTool* tool = ProgramTools().GetTool(CbTool->currentIndex());
    QStringList files;
    for (int i = 0; i < FPicts.Count(); ++i) {
        files << FPicts.GetPict(i)->GetDestFilename();
    }
    QString error;
    try {
        // GetTool may yield null, which counts as not run and leaves the program name in the
        // message empty.
        const bool ran = tool && RunProgramAndWait(
                                     this, tool->Program, files, false,
                                     [this](bool& cancel) { cancel = FCancel; }, tool->WorkingDir);
        // FCancel comes before the result, so a cancelled run is not reported as a program that
        // failed to start.
        if (FCancel) {
            error = QStringLiteral("User cancelled sending of message.");
        } else if (!ran) {
            error = "Unable to run: " + (tool ? tool->Program : QString());
        }
    } catch (const std::exception& e) {
        error = ExceptionMessage(e);
    }
    BtnClose->setText(QStringLiteral("Finish"));
    // The copies stay until the next attempt: the tool may hand them to a program of its own.
    if (error.isEmpty()) {
        FSentOkText = kSentByMail;
        DisplayMsgSentOk();
    } else {
        DisplayMsgHadError(error);
    }
}
