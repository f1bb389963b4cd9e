/*
 * Installs the main window's command that opens the sync wizard. When the command runs, it fills a
 * TSyncWizardHost with the open library, the database, preference values and callbacks into the
 * album view and main window, then hands it to ShowSyncWizard. The wizard thus reaches the main
 * program only through that struct. The command does nothing unless an album view with an index is
 * open.
 */
#include "online/sync/SyncCommands.h"

#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "admin/AmPrefs.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"
#include "main/frame/MainActions.h"
#include "main/startup/AppErrors.h"
#include "main/work/ThumbViewThread.h"
#include "online/sync/SyncWizard.h"

// The command is stored in frm and captures it by reference, so it must not be copied to anything
// that outlives the window.
void LinkSyncCommands(TFormMainFrm& frm) {
    frm.Commands.ShowSyncWizard = [&frm] {
        TFormAlbumView* view = FormAlbumView;
        if (!view || !view->IndexFile()) {
            return;
        }
        view->SaveChanges();
        TSyncWizardHost host;
        host.Library = view->IndexFile();
        host.NdxDb = LibraryDb ? LibraryDb->NdxDb.get() : nullptr;
        // Without preferences these fields keep the values the struct starts with.
        if (AmPrefs) {
            host.ThumbSize = AmPrefs->ThumbSize;
            host.AutoSelPc = AmPrefs->AutoSelPC;
            host.AutoSelWeb = AmPrefs->AutoSelWeb;
            host.ImportFixedPart = AmPrefs->ImportFixedPart;
            host.ImportDynamicFilename = AmPrefs->ImportDynamicFilename;
            host.HttpMethod = AmPrefs->HttpMethod;
        }
        host.ProgramVersion = GetProgramVersionText();
        // These callbacks hold the view found above, so it has to exist until ShowSyncWizard
        // returns. RefreshDisplayedPics differs: it asks frm for the current view at each call,
        // and there may be none.
        host.StopBackground = [view] { view->StopAllBackgroundTasks(); };
        host.RestartBackground = [view] { view->RestartAllBackgroundTasks(); };
        host.RebuildAfterMerge = [view] { view->RebuildAfterMerge(); };
        host.RescanPictureDir = [view] { view->RescanPictureDir(); };
        host.RefreshDisplayedPics = [&frm] {
            if (TMainFrameView* current = frm.GetCurrentBaseView()) {
                current->RefreshDisplayedPics();
            }
        };
        host.SortAlbumsToMatchDisplay = [view] { view->SortAlbumsToMatchDisplay(); };
        host.AlbumsSortedByPos = [view] { return view->AreAlbumsDisplayedSortedByPos(); };
        host.RefreshProductsIfDue = [&frm] {
            if (frm.MainActions) {
                frm.MainActions->RefreshProductsFromWebIfNeeded(NowLocal());
            }
        };
        host.MinimizeMain = [&frm] { frm.showMinimized(); };
        host.SetMergeApplying = [view](bool applying) { view->MergeApplying = applying; };
        host.AddNewImportBatch = [view](const QString& name, const QString& source) {
            return view->AddNewImportBatch(name, source);
        };
        const TThumbViewThread* thumbs = view->ThumbThread();
        // With no thumbnail thread both flags are false, and the wizard opens without its two
        // warnings.
        ShowSyncWizard(host, thumbs && thumbs->GetBusy(), thumbs && thumbs->GetExifBusy(), &frm);
        view->RebuildMainCaption();
    };
}
