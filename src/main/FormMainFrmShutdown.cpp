// Closing the main window: every step runs even when one before it failed, so that the final
// save, the backup and the closing of the databases always happen.
#include "Library/Utils/AmDB.h"
#include "Library/Utils/CvException.h"
#include "Library/Utils/ErrorLog.h"
#include "main/FormMainFrm.h"

#include <QTimer>

// Runs one step inside its own try block, so a std::exception from the step, or from the
// BeforeShutdownStep hook called ahead of it, ends up in the log file and the caller's loop goes
// on to the next step. The hook gets the step's name; when it throws, that step is skipped.
void TFormMainFrm::RunShutdownStep(const QString& name, const std::function<void()>& step, const QString& logPrefix,
                                   bool header) {
    try {
        if (BeforeShutdownStep) {
            BeforeShutdownStep(name);
        }
        step();
    } catch (const std::exception& e) {
        // The prefix text also selects the message: only the exact wording used by FormClose adds
        // the line about lost changes, so the two literals must be changed together.
        const QString text = logPrefix == QLatin1String("Error closing : ")
                                 ? logPrefix + ExceptionMessage(e) + "\r\n" + "Some changes or settings may be lost !"
                                 : logPrefix + ExceptionMessage(e);
        AddToLogFile(text, header);
    }
}

void TFormMainFrm::FormClose() {
    TimerStatusBar->stop();
    ShuttingDown = true;
    const QString prefix = QStringLiteral("Error closing : ");
    // Starts as true so that the backup is skipped if NoteReadOnly throws before it can set the
    // real value.
    bool wasReadOnly = true;
    // The order carries meaning: state and property edits are saved while the views and the
    // database are still there, background tasks stop before the views shut down, and the
    // read-only state is noted ahead of the backup that depends on it. The database closes last.
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"SaveCurrentState", [&] { SaveCurrentState(); }},
        {"ApplyPropertyChanges", [&] { SetActivePropertyForm(FormNoObjectProp); }},
        {"StopAllBackgroundTasks", [&] { if (AlbumView()) AlbumView()->StopAllBackgroundTasks(); }},
        {"ShutdownDeviceView", [&] { if (FViews[viewDevice]) FViews[viewDevice]->Shutdown(); }},
        {"ShutdownExplorerView", [&] { if (FViews[viewExplorer]) FViews[viewExplorer]->Shutdown(); }},
        {"NoteReadOnly", [&] { wasReadOnly = !IsLibraryOpen() || LibraryDb->IsReadOnly(); }},
        {"ShutdownAlbumView", [&] { if (FViews[viewAlbum]) FViews[viewAlbum]->Shutdown(); }},
        {"Backup", [&] {
             if (!wasReadOnly && BackupIsDue && BackupIsDue() && IsWatchDirAvail() && BackupLibrary) {
                 BackupLibrary();
             }
         }},
        {"CloseDatabase", [&] { CloseDatabase(); }},
    };
    for (const auto& [name, step] : steps) {
        RunShutdownStep(QLatin1String(name), step, prefix, false);
    }
}

void TFormMainFrm::ShutdownForUpgrade() {
    TimerStatusBar->stop();
    ShuttingDown = true;
    const QString prefix = QStringLiteral("Error shutting down for upgrade: ");
    // The same order as in FormClose but without a backup, and with the window hidden before the
    // album view shuts down.
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"SaveCurrentState", [&] { SaveCurrentState(); }},
        {"ApplyPropertyChanges", [&] { SetActivePropertyForm(FormNoObjectProp); }},
        {"StopAllBackgroundTasks", [&] { if (AlbumView()) AlbumView()->StopAllBackgroundTasks(); }},
        {"ShutdownDeviceView", [&] { if (FViews[viewDevice]) FViews[viewDevice]->Shutdown(); }},
        {"ShutdownExplorerView", [&] { if (FViews[viewExplorer]) FViews[viewExplorer]->Shutdown(); }},
        {"Hide", [&] { hide(); }},
        {"ShutdownAlbumView", [&] { if (FViews[viewAlbum]) FViews[viewAlbum]->Shutdown(); }},
        {"CloseDatabase", [&] { CloseDatabase(); }},
    };
    for (const auto& [name, step] : steps) {
        RunShutdownStep(QLatin1String(name), step, prefix, true);
    }
}
