/*
 * Fills the hooks through which the main window, the full-screen viewer and the contact-sheet
 * wizard reach the printing code. The installed lambdas look up the open library, the current view
 * and its selection when they are called, not when they are linked. Pictures go to the preview as
 * file names; a contact sheet goes through host structures whose callbacks lead from the wizard to
 * the sheet window. Several lambdas keep a reference to the main window, which must outlive them.
 */
#include "print/PrintCommands.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "dialogs/DialogServices.h"
#include "dialogs/albums/SelectGroups.h"
#include "dialogs/filters/PicFilterProperties.h"
#include "dialogs/viewer/PicFullScn.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"
#include "print/FormPrintPreview.h"
#include "print/FormPrintingMsg.h"
#include "print/PrinterSetupDialogEx.h"
#include "print/sheets/FormPrintFullScn.h"
#include "print/sheets/FormPrintWizard.h"

#include <QTimer>

namespace {

// Borrowed, not owned; nullptr when no library is open, so callers must allow for that.
TCvDB* OpenLibraryDb() {
    return LibraryDb ? LibraryDb->NdxDb.get() : nullptr;
}

void PrintFromViewer(const QString& file) {
    try {
        PrintPictures({file}, OpenLibraryDb(), FormPicFullScn);
    } catch (const std::exception& e) {
        AddToLog("PRINTING_ERROR: " + ExceptionMessage(e));
        ShowDialogError(QStringLiteral("Unable to print.  Error initializing printer."));
    }
}

// The message lambda passes no owner, so the box picks the active window itself. ThumbnailDb looks
// up the library on each call and gives nullptr when none is open.
TContactSheetHost SheetHost() {
    TContactSheetHost host;
    host.ShowPrintingMsg = [] { ShowPrintingMsg(); };
    host.HidePrintingMsg = [] { HidePrintingMsg(); };
    host.PrinterSetup = [](QWidget* parent) { return TPrinterSetupDialogEx().Execute(parent); };
    host.ThumbnailDb = []() -> TCvDB* { return LibraryDb ? LibraryDb->ThumbsDb.get() : nullptr; };
    return host;
}

TFormBaseView* ShownView(TFormMainFrm& frm) {
    return dynamic_cast<TFormBaseView*>(frm.GetCurrentBaseView());
}

// The contact-sheet wizard over the album view's library; the sheet window it opens runs while
// the wizard holds the album view's background work stopped.
void ShowContactSheetWizard(TFormMainFrm& frm) {
    // The library comes from the album view even when another view is current, while the selection
    // below comes from the current one. Without an index file the command does nothing.
    auto* view = dynamic_cast<TFormAlbumView*>(frm.AlbumView());
    if (!view || !view->IndexFile()) {
        return;
    }
    TPrintWizardHost host;
    host.Source = view->IndexFile();
    host.SelectedCount = [&frm] {
        TFormBaseView* shown = ShownView(frm);
        const std::vector<TPict*>* selected = shown ? shown->GetSelectedList() : nullptr;
        return selected ? int(selected->size()) : 0;
    };
    host.AddSelectedPictures = [&frm](TPicFilter& filter) {
        if (TFormBaseView* shown = ShownView(frm)) {
            shown->LoadFilterWithSelectedPics(filter);
        }
    };
    host.EditFilter = [view](TPicFilter& filter) {
        return EditPicFilterProperties(view->IndexFile(), &filter, false);
    };
    host.ChooseAlbums = [view](TFilterCriteria& albums) {
        // The dialog edits a copy of the ids, so a cancelled choice leaves the criteria as they
        // were. With operands A and B and a choice of B and C, the old operands must be cleared
        // first or A would stay.
        TIdList ids;
        for (int i = 0; i < albums.GetIdOperandCount(); ++i) {
            ids.Add(albums.GetIDOperand(i));
        }
        if (!EditGroupSelections(view->IndexFile()->GetAlbums(), ids, true, QString())) {
            return false;
        }
        albums.ClearOperands();
        for (int i = 0; i < ids.GetCount(); ++i) {
            albums.AddIdOperand(ids.GetGuid(i));
        }
        return true;
    };
    host.ShowSheet = [&frm](std::unique_ptr<TCvIndexFile> sheet) {
        DisplayPrintFullScn(std::move(sheet), SheetHost(), {}, {}, &frm);
    };
    DisplayPrintWizard(
        host,
        [view] {
            view->SaveChanges();
            view->StopAllBackgroundTasks();
        },
        [view] { view->RestartAllBackgroundTasks(); }, &frm);
}

} // namespace

void LinkPrintCommands(TFormMainFrm& frm) {
    frm.Commands.PrintPreview = [&frm](const TPictVector& picts) {
        QStringList files;
        for (const TPict* pict : picts) {
            files << pict->FileName();
        }
        PrintPictures(files, OpenLibraryDb(), &frm);
    };
    frm.Commands.DisplayPrintWizard = [&frm] { ShowContactSheetWizard(frm); };
    // The full-screen viewer is made after the main window's commands are linked: its Print is
    // joined now when it exists, else once start-up has made it (the next turn of the event loop).
    const auto linkViewer = [] {
        // Only an empty hook is filled, so the second run changes nothing once the first has
        // succeeded.
        if (FormPicFullScn && !FormPicFullScn->Host.PrintPicture) {
            FormPicFullScn->Host.PrintPicture = [](const QString& file) { PrintFromViewer(file); };
        }
    };
    linkViewer();
    // With the main window as context, the call is dropped if that window is destroyed first.
    QTimer::singleShot(0, &frm, linkViewer);
}
