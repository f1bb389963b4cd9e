/*
 * Connects the main window's archive commands to the restore wizard, the verify wizard and the
 * archive list. Each handler looks up the album view when it is called and does nothing unless a
 * library is open. The two wizards run inside WithViewPaused and get a host built afresh from the
 * current library and preferences, while the archive list opens without pausing the view.
 * Afterwards the handlers save or refresh what the dialog may have changed.
 */
#include "online/archives/ArchiveCommands.h"

#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "admin/AmPrefs.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"
#include "online/archives/ArchiveMaint.h"
#include "online/archives/ArchiveRestoreWizard.h"
#include "online/archives/ArchiveVerifyWizard.h"

namespace {

// Runs body with the album view's pending changes saved and its background work stopped; the
// work starts again whatever happens.
template <class Body> auto WithViewPaused(TFormAlbumView& view, Body body) {
    view.SaveChanges();
    view.StopAllBackgroundTasks();
    try {
        // The result is held so that the work restarts before the return; body must therefore
        // return a value, not void.
        auto result = body();
        view.RestartAllBackgroundTasks();
        return result;
    } catch (...) {
        view.RestartAllBackgroundTasks();
        throw;
    }
}

} // namespace

TArchiveWizardHost MakeArchiveWizardHost() {
    TArchiveWizardHost host;
    host.Library = FormAlbumView ? FormAlbumView->IndexFile() : nullptr;
    host.NdxDb = LibraryDb ? LibraryDb->NdxDb.get() : nullptr;
    if (AmPrefs) {
        host.ImportFixedPart = AmPrefs->ImportFixedPart;
        host.ImportDynamicFilename = AmPrefs->ImportDynamicFilename;
        host.ArcRestoreCD = AmPrefs->ArcRestoreCD;
        host.RecursiveMode = AmPrefs->RecursiveMode;
        host.ThumbSize = AmPrefs->ThumbSize;
        host.SaveArchiveDrive = [](const QString& drive) {
            // Checked again because the wizard calls this later, when the preferences may be gone.
            // The saved drive becomes the ArcRestoreCD of the next host.
            if (AmPrefs) {
                AmPrefs->ArcRestoreCD = drive;
                AmPrefs->SaveIfWritable();
            }
        };
    }
    return host;
}

void LinkArchiveCommands(TFormMainFrm& frm) {
    // Capturing frm by reference works because the handler is stored in frm's own Commands.
    frm.Commands.DisplayArchiveRestoreWizard = [&frm] {
        TFormAlbumView* view = FormAlbumView;
        if (!view || !view->IndexFile()) {
            return false;
        }
        // The host is built inside the body, after the pending changes have been saved and the
        // background work stopped.
        const bool finished =
            WithViewPaused(*view, [&] { return DisplayArchiveRestoreWizard(MakeArchiveWizardHost(), &frm); });
        // An unfinished wizard skips the rebuild and the second save. By this point the background
        // work is running again.
        if (finished) {
            // The restored albums and pictures join the view, and the library is saved.
            view->RebuildAfterMerge();
            view->SaveChanges();
        }
        return finished;
    };
    frm.Commands.DisplayVerifyArchiveWizard = [&frm] {
        TFormAlbumView* view = FormAlbumView;
        if (!view || !view->IndexFile()) {
            return;
        }
        WithViewPaused(*view, [&] {
            // The wizard gets its own way to save the view's changes, since it may need to do so
            // while it is still open.
            return DisplayVerifyArchiveWizard(
                MakeArchiveWizardHost(), [view] { view->SaveChanges(); }, &frm);
        });
        // Runs whatever the wizard returned, and on the view now shown, which need not be the
        // album view.
        if (TMainFrameView* current = frm.GetCurrentBaseView()) {
            current->RefreshDisplayedPics();
        }
    };
    frm.Commands.ShowArchiveMaint = [&frm] {
        TFormAlbumView* view = FormAlbumView;
        if (!view || !view->IndexFile()) {
            return;
        }
        ShowArchiveMaint(*view->IndexFile(), LibraryDb ? LibraryDb->NdxDb.get() : nullptr, &frm);
        // The pictures' changed archive lists are saved with the other changes.
        view->SaveChanges();
    };
}
