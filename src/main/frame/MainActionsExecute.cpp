// The Execute handlers of the main window's actions.
#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/Branding.h"
#include "Library/Utils/system/LibShell.h"
#include "admin/AmPrefs.h"
#include "controls/grid/ThumbView.h"
#include "dialogs/filters/PicFilterProperties.h"
#include "dialogs/properties/ObjectPropPicture.h"
#include "main/albumview/AlbumView.h"
#include "main/baseview/BaseView.h"
#include "main/commands/WallpaperCommands.h"
#include "main/explorer/ExplorerView.h"
#include "main/frame/FormMainFrm.h"
#include "main/frame/MainActions.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHash>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QUrl>

namespace {

// The edit controls and the grid take cut, copy and paste themselves.
void SendClipboardCommand(QWidget* target, const char* slot) {
    // A null target is accepted because QApplication::focusWidget() returns null when no widget
    // has the focus; the command then does nothing.
    if (target) {
        // The slot is looked up by name at run time, so one helper serves every edit control that
        // has cut(), copy() and paste() slots without casting to its class. A widget without that
        // slot is left unchanged, as invokeMethod only returns false.
        QMetaObject::invokeMethod(target, slot);
    }
}

// The manual's page of each context number; the start page for any other.
QString ManualPage(int context) {
    // The table is built on the first call and kept for later ones. Context 204 gives
    // thumbnails.html, while 999 is not a key and falls back to index.html.
    static const QHash<int, QString> pages = {
        {161, "index.html"},      {201, "file.html"},   {202, "edit.html"}, {203, "view.html"},
        {204, "thumbnails.html"}, {205, "create.html"}, {206, "web.html"},  {207, "devices.html"},
        {208, "shop.html"},       {209, "tools.html"},  {210, "help.html"}};
    return pages.value(context, QStringLiteral("index.html"));
}

} // namespace

// ---- Picture commands -----------------------------------------------------------------------------

void TMainActions::DeliverPasteDefault(QWidget* target) {
    // The target is compared with the current view's grid at the moment of delivery. The grid gets
    // a direct EditPaste call; an edit control gets its paste slot by name, and a null target ends
    // in SendClipboardCommand without effect.
    TFormBaseView* view = View();
    if (view && target == view->ThumbView()) {
        view->ThumbView()->EditPaste();
    } else {
        SendClipboardCommand(target, "paste");
    }
}

// A visible viewer takes the command ahead of the current view, so that the picture on its screen
// is meant and not the selection behind it. If the viewer is hidden, or one of the two entries is
// not set, the current view deletes instead.
void TMainActions::DeletePictureExecute() {
    Run("FormMainFrm.ActionDeletePictureExecute: ", [&] {
        const TMainCommandHooks& h = FMainFrm.Commands;
        if (h.ViewerVisible && h.ViewerVisible() && h.ViewerDeleteCurrentPic) {
            h.ViewerDeleteCurrentPic();
        } else if (TFormBaseView* view = View()) {
            view->OnMiDeletePicture();
        }
    });
}

// The choice is made as in DeletePictureExecute: the visible viewer's current picture first,
// otherwise the selection of the current view.
void TMainActions::RemoveFromGroupExecute() {
    Run("FormMainFrm.ActionRemoveFromGroupExecute: ", [&] {
        const TMainCommandHooks& h = FMainFrm.Commands;
        if (h.ViewerVisible && h.ViewerVisible() && h.ViewerRemoveCurrentPicFromGroup) {
            h.ViewerRemoveCurrentPicFromGroup();
        } else if (TFormBaseView* view = View()) {
            view->RemoveSelectedFromGroup();
        }
    });
}

// The new state is the opposite of what the view reports for its selection, and it is applied to
// the whole selection at once.
void TMainActions::PicIsHiddenExecute() {
    Run("FormMainFrm.ActionPicIsHiddenExecute: ", [&] {
        if (TFormBaseView* view = View()) {
            // The triggered action has toggled already: its new state is the one to set.
            view->SetSelectedPicsHidden(!view->AreSelectedPicsHidden());
        }
    });
}

void TMainActions::PicturePropertiesExecute() {
    Run("FormMainFrm.ActionPicturePropertiesExecute: ", [&] {
        // isHidden() is true only for a panel that was hidden explicitly, so the toggle does not
        // depend on whether the main window itself is on screen at that moment.
        FMainFrm.PanelRHS->isHidden() ? FMainFrm.ShowObjectProperties() : FMainFrm.HideObjectProperties();
    });
}

void TMainActions::SelectAllExecute() {
    Run("FormMainFrm.ActionSelectAllExecute: ", [&] {
        if (TFormBaseView* view = View()) {
            view->OnSelectAll();
        }
    });
}

void TMainActions::UnselectAllExecute() {
    Run("FormMainFrm.ActionUnselectAllExecute: ", [&] {
        if (TFormBaseView* view = View()) {
            // The stored selections and the marks in the view are separate steps here; the redraw
            // comes last so that it shows the result of both.
            view->ClearAllSelectedLists();
            view->UnselectAll();
            view->RefreshDisplayedPics();
        }
    });
}

void TMainActions::SelectNewExecute() {
    Run("FormMainFrm.ActionSelectNewExecute: ", [&] {
        if (TFormBaseView* view = View()) {
            view->OnSelectNew();
        }
    });
}

void TMainActions::EditCutExecute() {
    Run("FormMainFrm.ActionEditCutExecute: ", [&] {
        QWidget* focus = QApplication::focusWidget();
        TFormBaseView* view = View();
        // The grid gets the command when it or a child widget has the focus, and also when nothing
        // has it. Any other focused widget, such as a text field being edited, must get the
        // command itself, or Ctrl+X would act on the selected pictures while the user is editing
        // text.
        if (view && (!focus || focus == view->ThumbView() || view->ThumbView()->isAncestorOf(focus))) {
            view->EditCut();
        } else {
            SendClipboardCommand(focus, "cut");
        }
    });
}

// The focus decides as in EditCutExecute: pictures are copied when the grid or nothing has the
// focus, and text when an edit control has it.
void TMainActions::EditCopyExecute() {
    Run("FormMainFrm.ActionEditCopyExecute: ", [&] {
        QWidget* focus = QApplication::focusWidget();
        TFormBaseView* view = View();
        if (view && (!focus || focus == view->ThumbView() || view->ThumbView()->isAncestorOf(focus))) {
            view->EditCopy();
        } else {
            SendClipboardCommand(focus, "copy");
        }
    });
}

void TMainActions::CopyImageExecute() {
    Run("FormMainFrm.ActionCopyImageExecute: ", [&] {
        if (TFormBaseView* view = View()) {
            view->CopyCurImageToClipboard();
        }
    });
}

// The guard keeps a second Ctrl+V from starting while the first paste still pumps events.
void TMainActions::EditPasteExecute() {
    TFormBaseView* view = View();
    if (PasteInProgress || !view) {
        return;
    }
    // Set before the delivery and cleared after it, so a nested call made by events pumped in
    // between returns at the test above. A failure has to end inside Run: an exception escaping it
    // would skip the reset and block every later paste.
    PasteInProgress = true;
    Run("FormMainFrm.ActionEditPasteExecute: ", [&] {
        QWidget* focus = QApplication::focusWidget();
        // The folder and album trees count as the grid when pasting, unlike in cut and copy.
        // inherits() also matches classes derived from QTreeView.
        const bool tree = focus && focus->inherits("QTreeView");
        if (tree || !focus || focus == view->ThumbView() || view->ThumbView()->isAncestorOf(focus)) {
            // Delivery goes through the replaceable DeliverPaste function and not directly to
            // DeliverPasteDefault, so a replacement sees the same target choice as the program.
            DeliverPaste(view->ThumbView());
        } else {
            DeliverPaste(focus);
        }
    });
    PasteInProgress = false;
}

void TMainActions::RenameExecute() {
    Run("FormMainFrm.ActionRenameExecute: ", [&] {
        if (TFormBaseView* view = View()) {
            view->RenameSelectedPic();
        }
    });
}

// The editor works on exactly one picture. With no view, an empty selection or two pictures
// selected, the handler returns before the rescan object exists, so no rescan takes place either.
void TMainActions::EditImageExecute() {
    Run("FormMainFrm.ActionEditImageExecute: ", [&] {
        TFormBaseView* view = View();
        const std::vector<TPict*>* selected = view ? view->GetSelectedList() : nullptr;
        if (!selected || selected->size() != 1) {
            return;
        }
        // The folder is scanned again also after a failure: the editor may have written a file.
        struct TRescan {
            TFormMainFrm& Frm;
            ~TRescan() {
                if (Frm.AlbumView()) {
                    Frm.AlbumView()->RescanPictureDir();
                }
            }
        } rescan{FMainFrm};
        // The rescan object above is destroyed when this body ends, also while an exception from
        // EditPic unwinds, so the folder is scanned before the failure is reported.
        EditPic(selected->front());
    });
}

// The selection comes from the current view, but the revert is done by the album view, whichever
// view is showing. Nothing happens when the album view is missing or is not a TFormAlbumView.
void TMainActions::RevertToOrigExecute() {
    Run("FormMainFrm.ActionRevertToOrigExecute: ", [&] {
        TFormBaseView* view = View();
        auto* albums = dynamic_cast<TFormAlbumView*>(FMainFrm.AlbumView());
        if (view && albums && !view->GetSelectedList()->empty()) {
            albums->RevertSelectedFiles(*view->GetSelectedList());
        }
    });
}

void TMainActions::RegenThumbnailsExecute() {
    Run("FormMainFrm.ActionRegenThumbnailsExecute: ", [&] {
        if (TFormBaseView* view = View()) {
            // Every selected picture is marked first; the redraw and the background work are then
            // requested once for the whole selection and not once per picture.
            for (TPict* pict : *view->GetSelectedList()) {
                pict->ForceRegenThumbnail();
            }
            view->RefreshDisplayedPics();
            view->AddParseWorkToBackgroundList(true, QString());
        }
    });
}

// Each selected picture gets the current time as its modification date; nothing is sent from here.
void TMainActions::ResendExecute() {
    Run("FormMainFrm.ActionResendExecute: ", [&] {
        if (TFormBaseView* view = View()) {
            for (TPict* pict : *view->GetSelectedList()) {
                pict->SetModDateNow();
            }
        }
    });
}

// A visible viewer opens its own current picture; otherwise the view shows its selection with the
// viewer. The test has the same form as in DeletePictureExecute.
void TMainActions::ViewDefaultExecute() {
    Run("FormMainFrm.ActionViewDefaultExecute: ", [&] {
        const TMainCommandHooks& h = FMainFrm.Commands;
        if (h.ViewerVisible && h.ViewerVisible() && h.ViewerDisplayWithDefault) {
            h.ViewerDisplayWithDefault();
        } else if (TFormBaseView* view = View()) {
            view->DisplaySelectedWithViewer();
        }
    });
}

void TMainActions::LocateInExplorerExecute() {
    Run("FormMainFrm.ActionLocateInExplorerExecute: ", [&] {
        if (TFormBaseView* view = View()) {
            view->LocateInExplorer();
        }
    });
}

void TMainActions::AddWatchFolderFromCurFolderExecute() {
    Run("FormMainFrm.ActionAddWatchFolderFromCurFolderExecute: ", [&] {
        // The index is checked as well as the type, because the command concerns the folder open
        // in the explorer view and has no meaning while another view is current.
        if (FMainFrm.CurViewIndex != TFormMainFrm::viewExplorer) {
            return;
        }
        if (auto* explorer = dynamic_cast<TFormExplorerView*>(View())) {
            explorer->AddOrRemoveCurFolderAsWatchFolder();
        }
    });
}

void TMainActions::AssignLocationExecute() {
    Run("FormMainFrm.ActionAssignLocationExecute: ", [&] {
        TFormBaseView* view = View();
        if (!view) {
            return;
        }
        const std::vector<TPict*>& selected = *view->GetSelectedList();
        const TMainCommandHooks& h = FMainFrm.Commands;
        // Only a single picture from outside the watch folders has its location merely displayed.
        // Two such pictures, or one picture inside the watch folders, go to the editor, and so
        // does a single outside picture when no DisplayMapLocation entry is set.
        if (view->IsOutsideWatchFolders() && selected.size() == 1 && h.DisplayMapLocation) {
            h.DisplayMapLocation(selected.front());
        } else if (h.EditMapLocation) {
            h.EditMapLocation(selected);
        }
    });
}

// No frame: a failure of one picture's rating is the view's to report.
void TMainActions::SetRating(int rating) {
    if (TFormBaseView* view = View()) {
        view->ChangeSelectedRating(rating);
    }
    // Asked for even when there is no view, so that the rating controls are brought back in line
    // with the actual state after a click that changed nothing.
    RequestUpdate();
}

// The mode is passed to the view unchanged; this handler adds only the error frame.
void TMainActions::Publish(int mode) {
    Run("FormMainFrm.ActionPublishExecute: ", [&] {
        if (TFormBaseView* view = View()) {
            view->BaseChangeWebMode(mode);
        }
    });
}

// ---- View and display -----------------------------------------------------------------------------

void TMainActions::ShowFullScnExecute() {
    Run("ActionShowFullScnExecute Failed: ", [&] {
        TFormBaseView* view = View();
        // A view can be without an index file, so both are tested. The pictures shown are all
        // those that pass the list's filter, not just the selected ones.
        if (view && view->GetPicIndexFile()) {
            view->DisplayFullScn(view->GetPicIndexFile()->GetPictList().FilteredPicts());
        }
    });
}

void TMainActions::StartSlideshowExecute() {
    Run("FormMainFrm.ActionStartSlideshowExecute: ", [&] {
        TFormBaseView* view = View();
        if (view && view->GetPicIndexFile()) {
            // The same filtered list as for the full screen display, together with the audio file
            // the view has at this moment.
            view->StartSlideShow(view->GetPicIndexFile()->GetPictList().FilteredPicts(),
                                 view->GetCurrentAudioFile());
        }
    });
}

void TMainActions::ToggleMapModeExecute() {
    Run("FormMainFrm.ActionToggleMapModeExecute: ", [&] {
        const TMainCommandHooks& h = FMainFrm.Commands;
        // Map mode can be switched only from the album view; in any other view the command is
        // ignored.
        if (FMainFrm.CurViewIndex != TFormMainFrm::viewAlbum) {
            return;
        }
        // A missing IsMapMode entry counts as map mode being off, so the command then opens it.
        // Each branch has its own guard, so a message names opening or closing and not just the
        // toggle.
        if (h.IsMapMode && h.IsMapMode()) {
            PlainGuard("FormMainFrm.CloseMapMode: ", [&] { h.CloseMapMode(); });
        } else {
            PlainGuard("FormMainFrm.OpenMapMode: ", [&] { h.OpenMapMode(); });
        }
    });
}

void TMainActions::ToggleTreeExecute() {
    Run("FormMainFrm.ActionToggleTreeExecute: ", [&] { FMainFrm.SetTreeVisible(!FMainFrm.TreeVisible); });
}

void TMainActions::ViewStatusBarExecute() {
    Run("FormMainFrm.ActionViewStatusBarExecute: ", [&] {
        if (AmPrefs) {
            AmPrefs->ShowStatusBar = !AmPrefs->ShowStatusBar;
            // In portable drive mode the bar stays visible whatever the preference says: with
            // ShowStatusBar switched to false and PortableDriveMode true, setVisible still gets
            // true. The preference is flipped and stored all the same.
            FMainFrm.statusBar()->setVisible(AmPrefs->ShowStatusBar || FMainFrm.PortableDriveMode);
            AmPrefs->SaveIfWritable();
        }
    });
}

void TMainActions::ViewDateBarExecute() {
    Run("FormMainFrm.ActionViewDateBarExecute: ", [&] {
        if (AmPrefs) {
            AmPrefs->ShowDateBar = !AmPrefs->ShowDateBar;
            AmPrefs->SaveIfWritable();
        }
        // Called outside the test, so the date bar is brought up to date even when there are no
        // preferences to change.
        FMainFrm.ApplyShowDateBar();
    });
}

void TMainActions::ViewPreviewExecute() {
    Run("FormMainFrm.ActionViewPreviewExecute: ", [&] {
        TFormObjectPropPicture* pane = FMainFrm.FormObjectPropPicture;
        // The preview counts as shown only while its panel is shown too. If the preview is on but
        // the panel is hidden, the command brings the panel back instead of switching off
        // something the user cannot see.
        if (pane->IsPreviewVisible() && !FMainFrm.PanelRHS->isHidden()) {
            pane->HidePreview();
            return;
        }
        if (FMainFrm.PanelRHS->isHidden()) {
            // The preview sits in the right-hand panel, so the panel has to be opened first for it
            // to be seen.
            FMainFrm.ShowObjectProperties();
        }
        pane->ShowPreview();
    });
}

// The effect is the same as that of PicturePropertiesExecute; only the prefix of an error message
// differs.
void TMainActions::ToggleObjectPropertiesExecute() {
    Run("FormMainFrm.ActionToggleObjectPropertiesExecute: ", [&] {
        FMainFrm.PanelRHS->isHidden() ? FMainFrm.ShowObjectProperties() : FMainFrm.HideObjectProperties();
    });
}

void TMainActions::SwitchToTab(int page) {
    Run("FormMainFrm.ActionSwitchToTabExecute: ", [&] {
        // The panel is opened first, so choosing a page also works while the panel is hidden.
        // Unlike the toggles, this command never closes it.
        FMainFrm.ShowObjectProperties();
        FMainFrm.FormObjectPropPicture->PageControl->setCurrentIndex(page);
    });
}

void TMainActions::ShowHiddenExecute() {
    Run("FormMainFrm.ActionShowHiddenExecute: ", [&] {
        // Both the view and the preferences are required before the flag is flipped, so the stored
        // setting does not change without a view to redraw.
        if (TFormBaseView* view = View(); view && AmPrefs) {
            AmPrefs->ShowHidden = !AmPrefs->ShowHidden;
            AmPrefs->SaveIfWritable();
            view->RefreshDisplayedPics();
        }
    });
}

void TMainActions::ShowArchivedRemovedExecute() {
    Run("FormMainFrm.ActionShowArchivedRemovedExecute: ", [&] {
        if (TFormBaseView* view = View(); view && AmPrefs) {
            AmPrefs->DisplayArchivedDeleted = !AmPrefs->DisplayArchivedDeleted;
            // The check mark is set from the preference and not left to the action's own toggling,
            // so the two agree however the command was started.
            Action("ActionShowArchivedRemoved")->setChecked(AmPrefs->DisplayArchivedDeleted);
            AmPrefs->SaveIfWritable();
            view->RefreshDisplayedPics();
        }
    });
}

void TMainActions::ViewRecursiveExecute() {
    Run("FormMainFrm.ActionViewRecursiveExecute: ", [&] {
        if (AmPrefs) {
            // Only the preferences are needed here: the main window's general preference handler
            // applies the change, and no current view has to exist.
            AmPrefs->RecursiveMode = !AmPrefs->RecursiveMode;
            AmPrefs->SaveIfWritable();
            FMainFrm.OnPrefsChanged();
        }
    });
}

void TMainActions::FilterExecute() {
    Run("FormMainFrm.ActionFilterExecute: ", [&] {
        if (TFormBaseView* view = View()) {
            view->SetFilter();
        }
    });
}

void TMainActions::ShowSystemFilterExecute() {
    Run("FormMainFrm.ActionShowSystemFilterExecute: ", [&] {
        // Two views can be involved: the index file comes from the album view, and the filter
        // being edited belongs to the current view.
        auto* albums = dynamic_cast<TFormAlbumView*>(FMainFrm.AlbumView());
        TFormBaseView* view = View();
        // The one editor that offers the hidden fields. The view rebuilds its system filter on
        // every refresh, so what OK wrote holds only until then.
        if (view && albums && view->SystemFilter()) {
            ::EditPicFilterProperties(albums->IndexFile(), view->SystemFilter(), true);
        }
    });
}

void TMainActions::RefreshExecute() {
    Run("FormMainFrm.ActionRefreshExecute: ", [&] {
        if (TFormBaseView* view = View()) {
            view->RefreshDisplay();
        }
    });
}

void TMainActions::SortExecute(int attribute) {
    Run("FormMainFrm.ActionSortExecute: ", [&] {
        if (TFormBaseView* view = View()) {
            // Choosing another attribute keeps the current direction. The button is refreshed
            // afterwards because it takes its state from the current view.
            view->UserChangedSort(TPictAttrType(attribute), view->GetCurSortOrderAsc());
            RefreshSortButton();
        }
    });
}

void TMainActions::SortAscExecute() {
    Run("FormMainFrm.ActionSortAscExecute: ", [&] {
        if (TFormBaseView* view = View()) {
            // Only the direction is reversed. The mask keeps the low seven bits of the sort order
            // as the attribute, so 0x85 would be passed as 0x05, and 0x05 stays 0x05.
            view->UserChangedSort(TPictAttrType(view->GetCurSortOrder() & 0x7f), !view->GetCurSortOrderAsc());
            RefreshSortButton();
        }
    });
}

void TMainActions::ReorderPicsExecute() {
    Run("FormMainFrm.ActionReorderPicsExecute: ", [&] {
        // Reordering applies to the pictures the album view displays, so the command does nothing
        // while another view is current, even though the album view exists.
        if (FMainFrm.CurViewIndex == TFormMainFrm::viewAlbum) {
            if (auto* albums = dynamic_cast<TFormAlbumView*>(FMainFrm.AlbumView())) {
                albums->ReorderDisplayedPics();
            }
        }
    });
}

void TMainActions::CustomizeThumbnailsExecute() {
    Run("FormMainFrm.ActionCustomThumbnailsExecute: ", [&] {
        if (TFormBaseView* view = View()) {
            view->CustomizeThumbnails();
        }
    });
}

// The copyright and file date items had no frame; all of them are framed here, which only adds
// the handler's name to a message.
void TMainActions::TooltipExecute(int field) {
    Run("FormMainFrm.ActionTooltipExecute: ", [&] {
        if (!AmPrefs) {
            return;
        }
        // The argument is an index into this table, so the order here must match the tt constants
        // and the value must lie between 0 and ttCount - 1; no range test is made. For example, 3
        // flips ToolFilename and 10 flips ToolCopyright. A new tooltip field needs its constant
        // and its entry at the same position.
        bool* const fields[ttCount] = {
            &AmPrefs->ToolCaptions,   &AmPrefs->ToolComment,     &AmPrefs->ToolKeywords,
            &AmPrefs->ToolFilename,   &AmPrefs->ToolFilenameExt, &AmPrefs->ToolPicDate,
            &AmPrefs->ToolDimensions, &AmPrefs->ToolFiledate,    &AmPrefs->ToolFilesize,
            &AmPrefs->ToolAuthor,     &AmPrefs->ToolCopyright};
        *fields[field] = !*fields[field];
        FMainFrm.TooltipsChanged();
    });
}

// A skin file is a style sheet; the colour table of the current scheme stays.
void TMainActions::LoadSchemeExecute() {
    Run("FormMainFrm.ActionLoadSchemeExecute: ", [&] {
        const QString file =
            QFileDialog::getOpenFileName(&FMainFrm, QStringLiteral("Select a skin to apply to Ambrelis"),
                                         QString(), QStringLiteral("Style sheets (*.qss)"));
        // An empty name means the file dialog was cancelled, and the current style stays.
        if (file.isEmpty()) {
            return;
        }
        QFile sheet(file);
        // Sheets of up to 1,048,576 bytes are accepted. The size is tested before readAll, so a
        // larger file picked by mistake is never loaded into memory.
        if (!sheet.open(QIODevice::ReadOnly) || sheet.size() > 1024 * 1024) {
            throw std::runtime_error(("Unable to read the skin " + file).toStdString());
        }
        // The new sheet replaces the main window's previous one; skins do not add up.
        FMainFrm.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    });
}

// ---- Import, export, creation ---------------------------------------------------------------------

void TMainActions::ImportExecute() {
    Run("FormMainFrm.ActionImportExecute: ", [&] {
        if (TFormBaseView* view = View()) {
            view->DisplayImportWizard();
        }
    });
}

void TMainActions::ImportAlbumsExecute() {
    Run("FormMainFrm.ActionImportAlbumsExecute: ", [&] {
        // The view is redrawn only when the wizard reports true; otherwise there is nothing new to
        // show.
        if (FMainFrm.Commands.StartImportWizard()) {
            if (TFormBaseView* view = View()) {
                view->RefreshDisplayedPics();
            }
        }
    });
}

void TMainActions::PrintExecute() {
    Run("PrintSelectedPics Failed: ", [&] {
        TFormBaseView* view = View();
        if (!view || view->GetSelectedList()->empty()) {
            return;
        }
        std::vector<TPict*> printable;
        for (TPict* pict : *view->GetSelectedList()) {
            // Files that are not pictures and entries marked as deleted are left out without a
            // message. Of five selected items with one video and one deleted picture, three reach
            // the preview.
            if (IsPictureFile(pict->FileName()) && !pict->Data.deleted) {
                printable.push_back(pict);
            }
        }
        // Printer failures are caught here and not left to Run, so the log keeps the technical
        // reason while the user reads a plain sentence. Failures while collecting the pictures
        // still go to Run.
        try {
            FMainFrm.Commands.PrintPreview(printable);
        } catch (const std::exception& e) {
            AddToLog("PRINTING_ERROR: " + ExceptionMessage(e));
            FMainFrm.Prompter().ShowMessage(QStringLiteral("Error"),
                                            QStringLiteral("Unable to print.  Error initializing printer."),
                                            true, false);
        }
    });
}

void TMainActions::CreateShowExecute(bool photoShow) {
    Run(photoShow ? "FormMainFrm.ActionCreatePhotoShowExecute: "
                  : "FormMainFrm.ActionCreateSlideshowExecute: ",
        [&] {
            TFormBaseView* view = View();
            if (!view) {
                return;
            }
            TPictList picts;
            bool selection = false;
            // Both arguments are outputs: the list is filled with the chosen pictures, and the
            // flag is passed on to the wizard with them.
            view->GetCurChosenPics(picts, selection);
            // A group is meaningful only in the album view. In the other views the wizard gets a
            // null group and has to cope with that.
            TCvGroup* group =
                FMainFrm.CurViewIndex == TFormMainFrm::viewAlbum ? view->GetSelectedGroup() : nullptr;
            photoShow ? FMainFrm.Commands.DisplayPhotoShowWizard(picts, selection, group)
                      : FMainFrm.Commands.DisplaySlideShowWizard(picts, selection, group);
        });
}

void TMainActions::ArchiveRestoreExecute() {
    Run("FormMainFrm.ActionArchiveRestoreExecute: ", [&] {
        // A false result ends the command before the library is rebuilt, rescanned or saved.
        if (!FMainFrm.Commands.DisplayArchiveRestoreWizard()) {
            return;
        }
        auto* albums = dynamic_cast<TFormAlbumView*>(FMainFrm.AlbumView());
        if (albums) {
            // The index is rebuilt and the picture folder rescanned before the redraw, so the view
            // does not show the state from before the restore.
            albums->RebuildAfterMerge();
            albums->RescanPictureDir();
        }
        if (TFormBaseView* view = View()) {
            view->RefreshDisplayedPics();
        }
        if (albums) {
            // Saving comes last, so that it covers what the rebuild and the rescan changed.
            albums->SaveChanges();
        }
    });
}

void TMainActions::ClearExifUpdatesExecute() {
    Run("FormMainFrm.ActionClearExifUpdatesExecute: ", [&] {
        auto* albums = dynamic_cast<TFormAlbumView*>(FMainFrm.AlbumView());
        if (!albums || !albums->IndexFile()) {
            return;
        }
        // The background tasks are stopped before the list is walked, so that they do not work on
        // the same pictures while the flags change. The restart object declared next starts them
        // again on every way out, including an exception.
        albums->StopAllBackgroundTasks();
        struct TRestart {
            TFormAlbumView* View;
            ~TRestart() { View->RestartAllBackgroundTasks(); }
        } restart{albums};
        for (const auto& pict : albums->IndexFile()->GetPictList().Picts()) {
            // Pictures without a pending update are skipped, so the setter and whatever it
            // triggers run only for those that really change.
            if (pict->exif_upd_req) {
                pict->SetExifUpdateRequired(false);
            }
        }
    });
}

void TMainActions::BulkOpsExecute() {
    // Tested before Run, so that during shutdown no new bulk operation starts and no dialog can
    // appear.
    if (ShuttingDown) {
        return;
    }
    Run("FormMainFrm.ActionBulkOpsExecute: ", [&] {
        TFormBaseView* view = View();
        if (view && !view->GetSelectedList()->empty()) {
            FMainFrm.Commands.ApplyBulkImageOperations(*view->GetSelectedList());
        }
    });
}

void TMainActions::SyncExecute() {
    Run("FormMainFrm.ActionSyncExecute: ", [&] {
        TMainCommandHooks& h = FMainFrm.Commands;
        // Edits still pending in the properties panel are applied before anything else, so that
        // the sync includes them. This happens even if the user then stops at the terms or the
        // account step.
        FMainFrm.FormObjectPropPicture->ApplyFinalChanges(false);
        // A missing terms entry counts as not agreed, so the sync does not start without a
        // definite yes.
        if (!h.UserAgreedToTerms || !h.UserAgreedToTerms()) {
            return;
        }
        // The address is asked for anew at each call and not stored, because the account wizard in
        // between may have supplied it.
        const auto hasEmail = [&h] { return h.UserEmail && !h.UserEmail().isEmpty(); };
        if (!hasEmail() && h.DisplayAccountWizard) {
            h.DisplayAccountWizard();
        }
        // The wizard can be closed without an account, so the address is checked a second time
        // before the sync starts.
        if (!hasEmail()) {
            return;
        }
        h.ShowSyncWizard();
        if (auto* albums = dynamic_cast<TFormAlbumView*>(FMainFrm.AlbumView())) {
            albums->AddParseWorkToBackgroundList(false, QString());
        }
    });
}

void TMainActions::ViewWebExecute() {
    Run("FormMainFrm.ActionViewWebExecute: ", [&] {
        TMainCommandHooks& h = FMainFrm.Commands;
        // The account step is the same as in SyncExecute: the wizard runs only when there is no
        // address, and the web view opens only if there is one afterwards. The terms are not asked
        // for here.
        const auto hasEmail = [&h] { return h.UserEmail && !h.UserEmail().isEmpty(); };
        if (!hasEmail() && h.DisplayAccountWizard) {
            h.DisplayAccountWizard();
        }
        if (hasEmail()) {
            h.ShowWebView();
        }
    });
}

// ---- Library, maintenance, preferences ------------------------------------------------------------

void TMainActions::IndexfileBackupsExecute() {
    Run("FormMainFrm.ActionIndexfileBackupsExecute: ", [&] {
        TMainCommandHooks& h = FMainFrm.Commands;
        const QString file = h.ShowBackupHistory();
        // An empty name means that no backup was chosen. The test comes before anything is
        // touched, so in that case the library is not reloaded.
        if (file.isEmpty() || !h.RestoreBackupFile) {
            return;
        }
        // The restore closes the album view's library when it is time; the library is loaded again
        // whether it worked or not (one that stopped left the library as it was).
        auto* albums = dynamic_cast<TFormAlbumView*>(FMainFrm.AlbumView());
        // The tree comes back with the nodes the user had open.
        if (albums) {
            albums->KeepOpenNodesThroughReload();
        }
        const auto reload = [&] {
            if (albums) {
                // As when a library is opened: the watch-folder check that follows the rescan
                // brings back the folder nodes and the groups filled from the pictures.
                albums->LoadAllNdxData(QString());
                // The order matters: the data is loaded first, the folder is then compared with
                // it, and the tree is drawn from the result. The album view is made current at the
                // end, even if the user started from another view.
                albums->RescanPictureDir();
                albums->RefreshTreeView(true);
            }
            FMainFrm.ChangeDisplayMode(TFormMainFrm::viewAlbum, true);
        };
        try {
            h.RestoreBackupFile(file);
        } catch (...) {
            // The library is loaded again before the exception goes on to Run, so the window is
            // usable again by the time the error dialog opens. Any exception type is caught here,
            // since each of them would otherwise skip the reload.
            reload();
            throw;
        }
        reload();
    });
}

void TMainActions::RebuildAllThumbnailsExecute() {
    Run("FormMainFrm.ActionRebuildAllThumbnailsExecute: ", [&] {
        const QString text = QStringLiteral("This will rebuild the thumbnails for ALL your pictures.\r\n"
                                            "This can take a long time.\r\nDo you wish to continue ?");
        // The question comes first because the work covers the whole library and not just the
        // selection.
        if (!FMainFrm.Prompter().AskYesNo(QStringLiteral("Rebuild All Thumbnails ?"), text)) {
            return;
        }
        if (auto* albums = dynamic_cast<TFormAlbumView*>(FMainFrm.AlbumView())) {
            albums->RebuildAllThumbnails();
        }
    });
}

void TMainActions::SendLogExecute() {
    Run("FormMainFrm.ActionSendLogExecute: ", [&] {
        // Without a log there is nothing to send, so the user is told and no id is created.
        if (!QFile::exists(LogFileName)) {
            FMainFrm.Prompter().ShowMessage(QStringLiteral("Information"),
                                            QStringLiteral("There is not an error log file to send !"), false,
                                            false);
            return;
        }
        const TMainCommandHooks& h = FMainFrm.Commands;
        QString id = h.UserId ? h.UserId() : QString();
        if (id.isEmpty()) {
            // A user without an id gets a fresh GUID, so the file never goes out with an empty id.
            // It is not stored: two logs sent this way carry different ids.
            id = NewGuidString();
        }
        h.SendDebugFile(QStringLiteral("Sending log file..."), id, QStringLiteral("ErrLog"), LogFileName);
    });
}

void TMainActions::PrefsExecute() {
    Run("FormMainFrm.ActionPrefsExecute: ", [&] {
        const TMainCommandHooks& h = FMainFrm.Commands;
        // The page that opens depends on where the user is: the full screen page while the viewer
        // is showing, the general display page otherwise.
        const bool viewer = h.ViewerVisible && h.ViewerVisible();
        FMainFrm.DisplayPrefs(viewer ? QStringLiteral("tsFullScn") : QStringLiteral("tsDisplayGeneral"));
    });
}

// ---- Wallpaper and shop ---------------------------------------------------------------------------

void TMainActions::WallpaperExecute(bool tile, bool stretch, bool fit) {
    Run(" Error in FormMainFrm.SetSelectedAsWallpaper: ", [&] {
        if (SetSelectedAsWallpaper(FMainFrm.GetCurrentBaseView(), tile, stretch, fit)) {
            // Restoring becomes possible only after a wallpaper was really set; a false result
            // leaves the action as it is.
            Action("ActionWallpaperRestore")->setEnabled(true);
        }
    });
}

void TMainActions::WallpaperRestoreExecute() {
    Run("FormMainFrm.ActionWallpaperRestoreExecute: ", [&] {
        FMainFrm.Commands.WallpaperRestore();
        // Reached only when the restore entry returns normally. If it throws, the action stays
        // enabled and the user can try again.
        Action("ActionWallpaperRestore")->setEnabled(false);
    });
}

void TMainActions::ViewCartExecute() {
    Run("FormMainFrm.ActionViewCartExecute: ", [&] {
        const TMainCommandHooks& h = FMainFrm.Commands;
        QAction* cart = Action("ActionViewCart");
        // The cart's own visibility decides, not the check mark, which may be out of step if the
        // cart was closed by other means. The mark is then set explicitly to match.
        if (h.CartVisible && h.CartVisible()) {
            h.HideCart();
            cart->setChecked(false);
        } else {
            h.ShowShoppingCart();
            cart->setChecked(true);
        }
    });
}

void TMainActions::RefreshProductListExecute() {
    // The download keeps the window answering, so the action can be chosen again meanwhile.
    static bool running = false;
    if (running) {
        return;
    }
    // The flag is static, so it covers all instances, and the destructor of the object below
    // clears it on every way out. A second choice during the download returns at once instead of
    // starting another one.
    running = true;
    struct Done {
        ~Done() { running = false; }
    } done;
    // Override cursors are stacked in Qt, so this call needs exactly one matching restore. The
    // catch block falls through to it, so a failed download gives the cursor back as well.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const TMainCommandHooks& h = FMainFrm.Commands;
        h.GetProductListFromWeb();
        if (h.RefreshPrices) {
            h.RefreshPrices();
        }
        // The flag is reset only once the new list and the prices are in, so the menus are rebuilt
        // from the new data. A failed download skips this and leaves the existing menus in place.
        ShopMenusBuilt = false;
        BuildShopMenus();
    } catch (const std::exception& e) {
        AddToLog("FormMainFrm.ActionRefreshProductListExecute: " + ExceptionMessage(e));
        FMainFrm.Prompter().ShowMessage(QStringLiteral("Error"),
                                        QStringLiteral("Unable to communicate with Corvane website."), true,
                                        false);
    }
    QApplication::restoreOverrideCursor();
}

// ---- Help and web pages ---------------------------------------------------------------------------

QString TMainActions::ServiceAddress(const QString& path) {
    // Nothing is inserted between host and path, so the path has to bring its own leading slash.
    return "https://" + BrandingRecord().ServerHost + path;
}

QString TMainActions::ManualFolder() {
    const QString program = QCoreApplication::applicationDirPath();
    // The shared folder of an installed program is tried before one beside the executable. For a
    // program in /opt/app/bin the candidates are /opt/app/share/ambrelis/manual and then
    // /opt/app/bin/manual.
    for (const QString& folder : {program + "/../share/ambrelis/manual", program + "/manual"}) {
        // A folder counts as the manual only if it holds the start page, which is also the page
        // unknown contexts fall back to. The other pages are not checked.
        if (QFile::exists(folder + "/index.html")) {
            // absolutePath() also removes the ".." part, so callers get a plain folder path.
            return QDir(folder).absolutePath();
        }
    }
    return {};
}

void TMainActions::ShowHelpTopic(int context) {
    Run("FormMainFrm.ActionHelpExecute: ", [&] {
        const QString folder = ManualFolder();
        if (folder.isEmpty()) {
            // Thrown inside Run, so a missing manual is reported like any other failed command and
            // no browser is started.
            throw std::runtime_error("The manual is not installed.");
        }
        // The local path is turned into a file URL for the browser. Context 207 opens devices.html
        // in the folder found above.
        DisplayURLWithBrowser(QUrl::fromLocalFile(folder + "/" + ManualPage(context)).toString());
    });
}
