/*
 * Installs the e-mail hooks of the main window, the preferences and the full-screen viewer. They
 * share the program-wide account list, which is filled from the library, shown as text entries in
 * the preferences and edited in the setup dialog. The database is looked up on each call, so a
 * hook works on the library open at that moment.
 */
#include "print/email/EmailCommands.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/pict/Pict.h"
#include "admin/FormPrefs.h"
#include "dialogs/DialogServices.h"
#include "dialogs/viewer/PicFullScn.h"
#include "main/frame/FormMainFrm.h"
#include "print/email/EMailInfo.h"
#include "print/email/FormEmailSetup.h"
#include "print/email/FormSendEMail.h"

#include <QApplication>
#include <QTimer>

namespace {

TCvDB* OpenLibraryDb() {
    return LibraryDb ? LibraryDb->NdxDb.get() : nullptr;
}

QStringList AccountEntries() {
    QStringList entries;
    const TEMailInfo& accounts = EMailInfo();
    for (int i = 0; i < accounts.GetCount(); ++i) {
        const TSMTPServer* s = accounts.GetSMTPServer(i);
        entries << s->Name + "  (" + s->EMailAddress + ")";
    }
    return entries;
}

} // namespace

void LinkEmailCommands(TFormMainFrm& frm) {
    frm.Commands.SendEmailWithPics = [&frm](const TPictVector& picts) { SendEmailWithPics(picts, &frm); };
    frm.Commands.LoadMailAccounts = [] {
        if (TCvDB* db = OpenLibraryDb()) {
            EMailInfo().LoadFromDb(*db);
        } else {
            // Without a library the list is emptied, so accounts of the previous one do not
            // linger.
            EMailInfo().Clear();
        }
    };
    PrefsHost().MailAccounts = [] { return AccountEntries(); };
    PrefsHost().EditMailServers = [] {
        QWidget* parent = QApplication::activeModalWidget();
        ShowEmailSetup(OpenLibraryDb(), parent);
    };
    // The viewer is made after the commands are linked: joined now when it exists, else on the
    // next turn of the event loop, once start-up has made it.
    const auto linkViewer = [] {
        // Only an empty hook is filled, so the second run changes nothing once the first has
        // succeeded.
        if (FormPicFullScn && !FormPicFullScn->Host.SendEmail) {
            FormPicFullScn->Host.SendEmail = [](TPict& pict) {
                // A failure is logged and shown here and does not travel on into the viewer.
                try {
                    SendEmailWithPics({&pict}, FormPicFullScn);
                } catch (const std::exception& e) {
                    AddToLog(ExceptionMessage(e));
                    ShowDialogError(ExceptionMessage(e));
                }
            };
        }
    };
    linkViewer();
    QTimer::singleShot(0, &frm, linkViewer);
}
