/*
 * Opens the CD wizard, the archive wizard and the restore dialog on the library of the main
 * window's album view. LinkDiscCommands stores a lambda for each in the frame's command slots; the
 * two wizard commands build a fresh host of callbacks at every call and hand it to RunWizard,
 * which saves, stops the background work, shows the wizard and starts the work again. The
 * callbacks look the views up when they are called, so they follow a change of view. They hold the
 * frame by reference and must not outlive it.
 */
#include "export/discs/DiscCommands.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "dialogs/DialogServices.h"
#include "export/discs/ArchiveRestore.h"
#include "export/discs/FormArchiveWizard.h"
#include "export/discs/FormCreateCD.h"
#include "main/albumview/AlbumView.h"
#include "main/baseview/BaseView.h"
#include "main/explorer/ExplorerView.h"
#include "main/frame/FormMainFrm.h"

#include <QFileDialog>

namespace {

// Gives nullptr both when there is no album view and when the view is of another class, so every
// caller tests the result.
TFormAlbumView* AlbumViewOf(TFormMainFrm& frm) {
    return dynamic_cast<TFormAlbumView*>(frm.AlbumView());
}

TFormBaseView* CurrentViewOf(TFormMainFrm& frm) {
    return dynamic_cast<TFormBaseView*>(frm.GetCurrentBaseView());
}

// No view and a view without a selection list both count as 0 selected.
int SelectedIn(TFormBaseView* view) {
    const std::vector<TPict*>* selected = view ? view->GetSelectedList() : nullptr;
    return selected ? int(selected->size()) : 0;
}

// The view comes as a function and not as a pointer, so the selection is read from whichever view
// the function finds at that moment. The lambdas keep their own copy of it, as the parameter is
// gone once this returns.
TDiscWizardHost WizardHost(TFormMainFrm& frm, std::function<TFormBaseView*()> view) {
    TDiscWizardHost host;
    host.SelectedCount = [view] { return SelectedIn(view()); };
    host.LoadSelection = [view](TPicFilter& filter) {
        if (TFormBaseView* from = view()) {
            from->LoadFilterWithSelectedPics(filter);
        }
    };
    host.ExplorerIsCurrent = [&frm] {
        return dynamic_cast<TFormExplorerView*>(CurrentViewOf(frm)) != nullptr;
    };
    // Qt returns an empty string when the user cancels; the wizard's pages then leave their edit
    // field as it was.
    host.ChooseImageFile = [&frm](const QString& start) {
        return QFileDialog::getSaveFileName(&frm, QStringLiteral("Save ISO to"), start,
                                            QStringLiteral("ISO image (*.iso)"));
    };
    host.ChooseFolder = [&frm](const QString& start, const QString& title) {
        return QFileDialog::getExistingDirectory(&frm, title, start);
    };
    return host;
}

// Runs a wizard on the album view's library with its background work stopped; the work starts
// again whatever happens.
template <class TWizard>
void RunWizard(TDiscCommandHost& host, const TDiscWizardHost& wizardHost, const QString& emptyText,
               bool saveAfter) {
    // A missing and an empty library end here, before anything is saved or stopped, so there is
    // nothing to start again on this way out.
    TCvIndexFile* library = host.Library ? host.Library() : nullptr;
    if (!library || library->GetPictList().Count() == 0) {
        DialogPrompter().ShowMessage(QStringLiteral("Warning"), emptyText, false, false);
        return;
    }
    TWizard wizard(wizardHost, host.Parent);
    // Pending changes are stored whatever saveAfter says; that flag governs only the save after
    // the wizard.
    if (host.SaveChanges) {
        host.SaveChanges();
    }
    if (host.StopBackgroundTasks) {
        host.StopBackgroundTasks();
    }
    try {
        wizard.SetSourceIndex(library);
        if (host.BeforeShow) {
            host.BeforeShow(wizard);
        }
        // Blocks until the wizard closes. The result is not looked at, so the steps below also run
        // after a cancel.
        wizard.exec();
    } catch (...) {
        // Repeats the steps of the normal way out in the same order, then passes the exception on
        // to the CvGuard of the calling command. Marks set before the failure are stored too. A
        // step added to one of the two ways out belongs in the other as well.
        if (saveAfter && host.SaveChanges) {
            host.SaveChanges();
        }
        if (host.RestartBackgroundTasks) {
            host.RestartBackgroundTasks();
        }
        throw;
    }
    // The archive marks set on the pictures are stored now.
    if (saveAfter && host.SaveChanges) {
        host.SaveChanges();
    }
    if (host.RestartBackgroundTasks) {
        host.RestartBackgroundTasks();
    }
}

} // namespace

void DisplayCreateCDWizard(TDiscCommandHost& host) {
    CvGuard("DisplayCreateCDWizard: ", [&] {
        RunWizard<TFormCreateCD>(host, host.Wizard,
                                 QStringLiteral("You do not have any pictures to put onto a CD."), false);
    });
}

void DisplayArchiveWizard(TDiscCommandHost& host) {
    CvGuard("DisplayArchiveWizard: ", [&] {
        RunWizard<TFormArchiveWizard>(host, host.ArchiveWizard,
                                      QStringLiteral("You do not have any pictures to archive."), true);
    });
}

// Takes the base struct, so a host for another kind of export can be filled the same way. Without
// an album view, Library gives nullptr and the other callbacks do nothing.
void FillExportCommandHost(TExportCommandHostBase& host, TFormMainFrm& frm) {
    host.Parent = &frm;
    host.Library = [&frm]() -> TCvIndexFile* {
        TFormAlbumView* view = AlbumViewOf(frm);
        return view ? view->IndexFile() : nullptr;
    };
    host.SaveChanges = [&frm] {
        if (TFormAlbumView* view = AlbumViewOf(frm)) {
            view->SaveChanges();
        }
    };
    host.StopBackgroundTasks = [&frm] {
        if (TFormAlbumView* view = AlbumViewOf(frm)) {
            view->StopAllBackgroundTasks();
        }
    };
    host.RestartBackgroundTasks = [&frm] {
        if (TFormAlbumView* view = AlbumViewOf(frm)) {
            view->RestartAllBackgroundTasks();
        }
    };
}

TDiscCommandHost MakeDiscCommandHost(TFormMainFrm& frm) {
    TDiscCommandHost host;
    FillExportCommandHost(host, frm);
    host.Wizard = WizardHost(frm, [&frm] { return CurrentViewOf(frm); });
    host.ArchiveWizard = WizardHost(frm, [&frm]() -> TFormBaseView* { return AlbumViewOf(frm); });
    return host;
}

void LinkDiscCommands(TFormMainFrm& frm) {
    frm.Commands.DisplayCreateCDWizard = [&frm] {
        // A local is enough here: the wizard runs modally inside the call, so the host lives until
        // it has closed.
        TDiscCommandHost host = MakeDiscCommandHost(frm);
        DisplayCreateCDWizard(host);
    };
    frm.Commands.DisplayArchiveWizard = [&frm] {
        TDiscCommandHost host = MakeDiscCommandHost(frm);
        DisplayArchiveWizard(host);
    };
    frm.Commands.DisplayArchiveRestore = [&frm](TPict& pict) {
        TFormAlbumView* view = AlbumViewOf(frm);
        TCvIndexFile* library = view ? view->IndexFile() : nullptr;
        if (!library) {
            return false;
        }
        // The viewer may show a copy of the library's record: the record is restored, and the
        // copy follows it to the file.
        TPict* record = library->GetPictList().LocatePicById(pict.GetId());
        // When the library has no record with this id, the picture passed in is restored itself.
        if (!DisplayArchiveRestore(record ? *record : pict, *library, &frm)) {
            return false;
        }
        // Only the file name is carried over to the copy; its other fields stay as they were. If
        // the viewer already shows the library's own record, there is nothing to copy.
        if (record && record != &pict) {
            pict.SetFileName(record->FileName());
        }
        return true;
    };
}
