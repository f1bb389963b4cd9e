// Closing the main window: every step runs even when one before it failed, so that the final
// save, the backup and the closing of the databases always happen.
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "main/frame/FormMainFrm.h"

#include <QTimer>

// BeforeShutdownStep runs inside the same try, so a std::exception from it is logged like one from
// the step, and the step itself is then skipped. Either way the caller's loop goes on to the next
// step.
void TFormMainFrm::RunShutdownStep(const QString& name, const std::function<void()>& step,
                                   const QString& logPrefix, bool header) {
    try {
        if (BeforeShutdownStep) {
            BeforeShutdownStep(name);
        }
        step();
    } catch (const std::exception& e) {
        // The prefix also selects the text: only the exact string that FormClose passes, trailing
        // blank included, adds the line about lost changes, so the two must be changed together.
        const QString text =
            logPrefix == QLatin1String("Error closing : ")
                ? logPrefix + ExceptionMessage(e) + "\r\n" + "Some changes or settings may be lost !"
                : logPrefix + ExceptionMessage(e);
        AddToLogFile(text, header);
    }
}

// The steps both ways of shutting down begin with, up to the shutdown of the album view.
std::vector<TFormMainFrm::TShutdownStep> TFormMainFrm::FirstShutdownSteps() {
    // The views are looked up when a step runs, not when this list is built, hence the null tests
    // inside the steps.
    return {
        {"SaveCurrentState", [this] { SaveCurrentState(); }},
        {"ApplyPropertyChanges",
         [this] {
             ApplyPropertyChanges();
             SetActivePropertyForm(FormNoObjectProp);
         }},
        {"StopAllBackgroundTasks",
         [this] {
             if (AlbumView())
                 AlbumView()->StopAllBackgroundTasks();
         }},
        {"ShutdownDeviceView",
         [this] {
             if (FViews[viewDevice])
                 FViews[viewDevice]->Shutdown();
         }},
        {"ShutdownExplorerView",
         [this] {
             if (FViews[viewExplorer])
                 FViews[viewExplorer]->Shutdown();
         }},
    };
}

void TFormMainFrm::FormClose() {
    TimerStatusBar->stop();
    // From here on the status bar and session timer handlers return at once, and
    // WatchBackgroundStatus no longer restarts the stopped timer.
    ShuttingDown = true;
    // Stays true if NoteReadOnly throws, so no backup is made when the library's state is unknown.
    bool wasReadOnly = true;
    std::vector<TShutdownStep> steps = FirstShutdownSteps();
    // Noted while the database is still open; LibraryDb is touched only after IsLibraryOpen has
    // said yes.
    steps.push_back({"NoteReadOnly", [&] { wasReadOnly = !IsLibraryOpen() || LibraryDb->IsReadOnly(); }});
    steps.push_back({"ShutdownAlbumView", [this] {
                         if (FViews[viewAlbum])
                             FViews[viewAlbum]->Shutdown();
                     }});
    // Placed after the album view's shutdown and before CloseDatabase. BackupIsDue is asked only
    // for a library that was open and writable.
    steps.push_back({"Backup", [&] {
                         if (!wasReadOnly && BackupIsDue && BackupIsDue() && IsWatchDirAvail() &&
                             BackupLibrary) {
                             BackupLibrary();
                         }
                     }});
    steps.push_back({"CloseDatabase", [this] { CloseDatabase(); }});
    for (const auto& [name, step] : steps) {
        RunShutdownStep(QLatin1String(name), step, QStringLiteral("Error closing : "), false);
    }
}

void TFormMainFrm::ShutdownForUpgrade() {
    TimerStatusBar->stop();
    ShuttingDown = true;
    std::vector<TShutdownStep> steps = FirstShutdownSteps();
    // Unlike FormClose, this way hides the window before the album view shuts down and makes no
    // backup.
    steps.push_back({"Hide", [this] { hide(); }});
    steps.push_back({"ShutdownAlbumView", [this] {
                         if (FViews[viewAlbum])
                             FViews[viewAlbum]->Shutdown();
                     }});
    steps.push_back({"CloseDatabase", [this] { CloseDatabase(); }});
    for (const auto& [name, step] : steps) {
        RunShutdownStep(QLatin1String(name), step, QStringLiteral("Error shutting down for upgrade: "), true);
    }
}
