/*
 * Opens the export wizard for the main window and connects it to the window's views.
 * LinkExportCommands installs a command that builds a new host with MakeExportCommandHost on each
 * call and passes it to DisplayExportWizard, which runs the dialog with background tasks stopped.
 * The host's callbacks keep a reference to the main window and look up the current view each time
 * they are called, so the window must outlive the host.
 */
#include "export/exports/ExportCommands.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "main/albumview/AlbumView.h"
#include "main/baseview/BaseView.h"
#include "main/frame/FormMainFrm.h"

#include <QFileDialog>

namespace {

// The hook lives in a function so that it is constructed on first use, whatever the order in which
// other static objects start up.
std::function<void(TFormExportWizard&)>& WizardHook() {
    static std::function<void(TFormExportWizard&)> hook;
    return hook;
}

TFormAlbumView* AlbumViewOf(TFormMainFrm& frm) {
    return dynamic_cast<TFormAlbumView*>(frm.AlbumView());
}

// Null when there is no current view or it is of another type; the callbacks below turn that into
// "nothing selected" or a fallback.
TFormBaseView* CurrentViewOf(TFormMainFrm& frm) {
    return dynamic_cast<TFormBaseView*>(frm.GetCurrentBaseView());
}

} // namespace

void SetExportWizardHook(std::function<void(TFormExportWizard&)> hook) {
    WizardHook() = std::move(hook);
}

void DisplayExportWizard(TExportCommandHost& host, int mode, int viewKind) {
    CvGuard("DisplayExportWizard: ", [&] {
        TFormExportWizard wizard(mode, viewKind, host.Wizard, host.Parent);
        // Changes are saved and tasks stopped before the wizard is given the library. Each hook is
        // tested first, because calling an empty std::function throws.
        if (host.SaveChanges) {
            host.SaveChanges();
        }
        if (host.StopBackgroundTasks) {
            host.StopBackgroundTasks();
        }
        // Once the tasks are stopped they must be restarted on both ways out: here on an
        // exception, which then goes on to CvGuard, and after the block on a normal close.
        try {
            wizard.SetSourceIndex(host.Library ? host.Library() : nullptr);
            if (host.BeforeShow) {
                host.BeforeShow(wizard);
            }
            wizard.exec();
        } catch (...) {
            if (host.RestartBackgroundTasks) {
                host.RestartBackgroundTasks();
            }
            throw;
        }
        if (host.RestartBackgroundTasks) {
            host.RestartBackgroundTasks();
        }
    });
}

TExportCommandHost MakeExportCommandHost(TFormMainFrm& frm) {
    TExportCommandHost host;
    FillExportCommandHost(host, frm);
    host.Library = [&frm]() -> TCvIndexFile* {
        TFormBaseView* view = CurrentViewOf(frm);
        TCvIndexFile* index = view ? view->GetPicIndexFile() : nullptr;
        if (!index) {
            TFormAlbumView* album = AlbumViewOf(frm);
            index = album ? album->IndexFile() : nullptr;
        }
        return index;
    };
    host.Wizard.SelectedCount = [&frm] {
        TFormBaseView* view = CurrentViewOf(frm);
        const std::vector<TPict*>* selected = view ? view->GetSelectedList() : nullptr;
        return selected ? int(selected->size()) : 0;
    };
    host.Wizard.LoadSelection = [&frm](TPicFilter& filter) {
        if (TFormBaseView* view = CurrentViewOf(frm)) {
            view->LoadFilterWithSelectedPics(filter);
        }
    };
    host.Wizard.ChooseFolder = [&frm](const QString& start) {
        return QFileDialog::getExistingDirectory(&frm, QStringLiteral("Select the destination folder"),
                                                 start);
    };
    host.Wizard.ChooseDataFile = [&frm](const QString& start, bool xml) {
        return QFileDialog::getSaveFileName(&frm, QString(), start,
                                            xml ? QStringLiteral("XML files (*.xml *.XML)")
                                                : QStringLiteral("CSV files (*.csv *.CSV)"));
    };
    host.Wizard.LoadThumbnail = [](TPict& pict) {
        QImage image;
        if (LibraryDb && LibraryDb->ThumbsDb) {
            try {
                // The thumbnail's memory is given back as soon as the pixels are copied, so a long
                // run does not pile up thumbnails in the pictures. With no thumbnail database the
                // returned image is null.
                pict.LoadThumbnailFromDb(*LibraryDb->ThumbsDb);
                pict.CopyThumbnailToBitmap(image);
                pict.FreeThumbnailMemory();
            } catch (const std::exception&) {
                // No stored thumbnail: the export makes one from the reduced copy.
                image = QImage();
            }
        }
        return image;
    };
    // The hook is copied when the host is built, so a later SetExportWizardHook affects only hosts
    // made after it.
    host.BeforeShow = WizardHook();
    return host;
}

void LinkExportCommands(TFormMainFrm& frm) {
    frm.Commands.DisplayExportWizard = [&frm](int mode, int view) {
        // A local variable, since DisplayExportWizard takes the host by reference; it lives until
        // the modal dialog has closed.
        TExportCommandHost host = MakeExportCommandHost(frm);
        DisplayExportWizard(host, mode, view);
    };
}
