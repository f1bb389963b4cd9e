/*
 * Fills the main window's command hooks with lambdas that bring together the open library, the
 * preferences and the online dialogs. LinkOnlineCommands installs the HTTP configurator first,
 * then the hooks, and ends by calling LinkUpdateChecks, which prepares the upgrade hand-over and
 * the web checks. The lambdas look up the library, the preferences and the album view when they
 * run, not when they are linked, so each handles their absence itself. Many capture the window by
 * reference and so rely on it being alive when they are called.
 */
#include "online/OnlineCommands.h"

#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "admin/AmPrefs.h"
#include "main/albumview/AlbumView.h"
#include "main/commands/ShowWebView.h"
#include "main/frame/FormMainFrm.h"
#include "main/frame/MainActions.h"
#include "main/windows/FormGPF.h"
#include "online/AccountDialogs.h"
#include "online/FormAcctWizard.h"
#include "online/FormVersionCheck.h"
#include "online/OnlineService.h"
#include "online/SupportDialogs.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// Asked afresh on each use and never stored, because the album view may not exist yet when the
// hooks are linked. Null means there is no view or no library, and every caller has to handle it.
TCvIndexFile* OpenLibrary() {
    return FormAlbumView ? FormAlbumView->IndexFile() : nullptr;
}

QString LibraryUserId() {
    TCvIndexFile* library = OpenLibrary();
    return library ? library->GetUser().UserId : QString();
}

} // namespace

void LinkOnlineCommands(TFormMainFrm& frm) {
    // The configurator is the program's and outlives the window: it asks the window while it lives.
    SetHttpConfigurator([form = QPointer<TFormMainFrm>(&frm)](THttpRequest& request) {
        if (form) {
            form->ConfigureHttp(request);
        }
    });
    TMainCommandHooks& h = frm.Commands;

    // A stored "Y" answers without a dialog. Otherwise the terms are shown, and only acceptance is
    // written to the preferences, so a user who declines is asked again next time. Without AmPrefs
    // an acceptance counts for this call alone.
    h.UserAgreedToTerms = [] {
        if (AmPrefs && AmPrefs->AgreedTerms == QLatin1String("Y")) {
            return true;
        }
        if (!ShowTermsOfService()) {
            return false;
        }
        if (AmPrefs) {
            AmPrefs->AgreedTerms = QStringLiteral("Y");
            AmPrefs->SaveIfWritable();
        }
        return true;
    };
    h.UserEmail = [] {
        TCvIndexFile* library = OpenLibrary();
        return library ? library->GetUser().EMailAddress : QString();
    };
    h.UserId = [] { return LibraryUserId(); };
    h.DisplayAccountWizard = [&frm] {
        TCvIndexFile* library = OpenLibrary();
        if (!library) {
            return;
        }
        TAcctWizardHost host;
        host.Library = library;
        // The databases are lent as raw pointers and stay owned by LibraryDb; both are null when
        // it is absent.
        host.NdxDb = LibraryDb ? LibraryDb->NdxDb.get() : nullptr;
        host.ThumbsDb = LibraryDb ? LibraryDb->ThumbsDb.get() : nullptr;
        host.RefreshProductsIfDue = [&frm] {
            if (frm.MainActions) {
                frm.MainActions->RefreshProductsFromWebIfNeeded(NowLocal());
            }
        };
        DisplayAccountWizard(host, true, &frm);
        if (FormAlbumView) {
            FormAlbumView->RebuildMainCaption();
        }
    };
    h.ShowAccountStatus = [] {
        if (TCvIndexFile* library = OpenLibrary()) {
            ShowAccountStatus(library->GetUser());
        }
    };
    h.ShowWebView = [] { ShowWebView(true); };
    // The host is rebuilt on each call, so the dialog starts from the current log file name and
    // debug preference.
    h.ShowSyncHelp = [&frm] {
        TSyncHelpHost host;
        host.LogFile = frm.HttpLogFileName;
        host.DebugHttp = AmPrefs && AmPrefs->DebugHttp;
        host.SaveDebugHttp = [](bool on) {
            if (AmPrefs) {
                AmPrefs->DebugHttp = on;
                AmPrefs->SaveIfWritable();
            }
        };
        host.ShowHelpTopic = [&frm](int topic) {
            if (frm.MainActions) {
                frm.MainActions->ShowHelpTopic(topic);
            }
        };
        // ConnectionSetup stays empty when the window has no DisplayPrefs hook; the dialog then
        // disables its Connection Setup link.
        if (frm.Commands.DisplayPrefs) {
            host.ConnectionSetup = [&frm] { frm.DisplayPrefs(QStringLiteral("tsSync")); };
        }
        ShowSyncHelp(host);
    };
    // The empty bug id makes SendDebugFile create one. The true asks for the file at path to be
    // deleted once it has been sent, so callers must pass a file they can give up.
    h.SendDebugFile = [](const QString& status, const QString& id, const QString& type, const QString& path) {
        SendDebugFile(status, id, QString(), true, type, path);
    };
    TFormGPF::SendLogFile = [](const QString& logFile) {
        SendDebugFile(QStringLiteral("Sending log file..."), LibraryUserId(), QString(), true,
                      QStringLiteral("ErrLog"), logFile);
    };
    LinkUpdateChecks(frm);
}

void LinkUpdateChecks(TFormMainFrm& frm) {
    TUpgradeHandOver& handOver = UpgradeHandOver();
    // Both paths come from QCoreApplication, so the application object must exist before the
    // commands are linked.
    handOver.ProgramFile = QCoreApplication::applicationFilePath();
    handOver.UpdaterFile = QCoreApplication::applicationDirPath() + "/updrift";
    // The cast gives null when the window has no album view or one of another type, and stopping
    // or restarting work then does nothing. StopWork and RestartWork each keep their own copy of
    // this lambda, which is why they can outlive this function.
    const auto albums = [&frm] { return dynamic_cast<TFormAlbumView*>(frm.AlbumView()); };
    handOver.StopWork = [albums] {
        if (auto* view = albums()) {
            view->StopAllBackgroundTasks();
        }
    };
    handOver.RestartWork = [albums] {
        if (auto* view = albums()) {
            view->RestartAllBackgroundTasks();
        }
    };
    handOver.Shutdown = [&frm] { frm.ShutdownForUpgrade(); };
    handOver.Quit = [&frm] {
        if (frm.Terminate) {
            frm.Terminate();
        } else {
            QCoreApplication::quit();
        }
    };
    frm.Commands.CheckForUpgrades = [&frm](const QString& userId, const QString& version) {
        CheckForUpgrades(userId, version, &frm);
    };
    // The checks never outlive the window they would show an offer over.
    QObject::connect(&frm, &QObject::destroyed, [] { StopWebChecks(); });
    // Version comes before user id here, while CheckForUpgrades takes the user id first. Both are
    // QString, so the compiler would not notice a swap.
    frm.StartWebChecks = [&frm](const QString& version, const QString& userId) {
        THttpChecksThread::Start(version, userId,
                                 [&frm](const QString& u, const QString& v, const QString& reply) {
                                     TFormVersionCheck form(u, v, &frm);
                                     form.ShowCheckResult(reply);
                                 });
    };
}
