// The base behaviour every view starts from: copy and paste, the explorer's slots, and the
// operations on the selected pictures that follow the selection: the property panes, rating,
// publishing, hiding, dates, keywords, albums and groups.
#include "main/baseview/BaseView.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "admin/AmPrefs.h"
#include "controls/grid/ThumbView.h"
#include "dialogs/properties/ObjectPropPicture.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <set>

namespace {
// A view may have no selection list at all; that counts the same as an empty one.
bool HasSelection(TFormBaseView& view) {
    const std::vector<TPict*>* list = view.GetSelectedList();
    return list && !list->empty();
}

// With no library database open the answer is false, so a caller cannot take false as proof that a
// library exists.
bool SelectedLibraryReadOnly() {
    return LibraryDb && LibraryDb->IsReadOnly();
}

bool SelectedAutoUpdateMetadata() {
    return PicSettings && PicSettings->psAutoUpdateMetadata;
}

constexpr int kNotPublished = 0;
// Lies outside the published states 0 to 2, so it cannot be mistaken for a real one.
constexpr int kMixedPublishedModes = 3;

// Restores the cursor however the operation ends.
struct TSelectedBusyCursor {
    // Qt keeps override cursors on a stack, so this call needs exactly one matching restore.
    TSelectedBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TSelectedBusyCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time when destroyed and take away one set
    // elsewhere.
    TSelectedBusyCursor(const TSelectedBusyCursor&) = delete;
    TSelectedBusyCursor& operator=(const TSelectedBusyCursor&) = delete;
};
} // namespace

// There is no default position to fall back on, so a view that reaches this without its own
// version fails at once instead of losing the value unnoticed.
void TFormBaseView::SetSplitterPos(int) {
    throw ECvPlainError("Must override SetSplitterPos.");
}

int TFormBaseView::GetSplitterPos() {
    throw ECvPlainError("Must override GetSplitterPos.");
}

// Comes with the import wizards of the device and explorer views.
void TFormBaseView::DisplayImportWizard() {}

// Null means that the view has no selected album, which callers have to expect; the same holds for
// GetSelectedGroup.
TCvAlbum* TFormBaseView::GetSelectedAlbum() {
    return nullptr;
}

TCvGroup* TFormBaseView::GetSelectedGroup() {
    return nullptr;
}

bool TFormBaseView::CanChangeRating() {
    return HasSelection(*this);
}

QString TFormBaseView::GetCurrentAudioFile() {
    return {};
}

bool TFormBaseView::CanEdit() {
    return false;
}

bool TFormBaseView::IsAddToEnabled() {
    return true;
}

void TFormBaseView::OnSelectNew() {}

void TFormBaseView::OnCopiedPics(const QStringList&, bool) {}

void TFormBaseView::RemoveSelectedFromGroup() {}

bool TFormBaseView::OkToAssignLocation() {
    return HasSelection(*this);
}

bool TFormBaseView::IsOutsideWatchFolders() {
    return false;
}

void TFormBaseView::OnMiAlbumProperties() {}

void TFormBaseView::OnMiRemoveAlbum() {}

void TFormBaseView::OnMiAddGroup() {}

void TFormBaseView::OnMiGroupProperties() {}

void TFormBaseView::OnMiRemoveGroup() {}

void TFormBaseView::OnMiMoveGroupUpDown(bool) {}

void TFormBaseView::OnWatchDirChanged() {}

bool TFormBaseView::OkToCopy() {
    return HasSelection(*this);
}

bool TFormBaseView::OkToPaste() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    // Looks only at the kind of data: copied files arrive as URLs. Whether the files exist or are
    // pictures is not checked here.
    return data && data->hasUrls();
}

bool TFormBaseView::OkToCut() {
    // Cutting also takes the pictures away from their place, so a read-only library forbids it
    // while OkToCopy needs just a selection.
    return HasSelection(*this) && !SelectedLibraryReadOnly();
}

// ---- What the operations reach around the view -------------------------------------------------

bool TFormBaseView::InitSelectionHooks() {
    // The main window's property panes belong to the view it shows.
    const auto pane = [this]() -> TFormObjectPropPicture* {
        // Looked up at each call, not once at setup, because the main window can switch to another
        // view at any time. For a view that is not the current one the hooks then do nothing, so
        // it cannot overwrite the panes of the visible view.
        const bool shown =
            FormMainFrm && FormMainFrm->GetCurrentBaseView() == static_cast<TMainFrameView*>(this);
        return shown ? FormMainFrm->FormObjectPropPicture : nullptr;
    };
    // This and the following hooks capture the view itself, so a copy of them must not outlive it.
    // Hooks not assigned here, such as UpdateEditToolbar, may be empty, which is why callers test
    // a hook before using it.
    Panes.PictureVisible = [pane] { return pane() && pane()->isVisible(); };
    Panes.ApplyFinalChanges = [pane] {
        if (pane()) {
            pane()->ApplyFinalChanges(false);
        }
    };
    Panes.ClearPicture = [pane] {
        if (pane()) {
            pane()->ClearPic();
        }
    };
    Panes.ShowPicture = [pane](TPict* pict, TCvIndexFile* library) {
        if (pane()) {
            // A non-null pane implies that the main window exists, so FormMainFrm needs no test of
            // its own.
            FormMainFrm->ShowPictureProperties(pict, library);
        }
    };
    Panes.PictureChanged = [pane] {
        if (pane()) {
            pane()->CurPictureChanged();
        }
    };
    Panes.RefreshAlbumTab = [pane] {
        if (pane()) {
            pane()->RefreshAlbumTab();
        }
    };
    Panes.ChangeRating = [pane](int rating) {
        if (pane()) {
            pane()->ChangeRating(rating);
        }
    };
    Panes.StopVideoPreview = [pane] {
        if (pane()) {
            pane()->StopVideoPreview();
        }
    };
    Panes.ShowMultiple = [pane](const std::vector<TPict*>& picts, TCvIndexFile* library) {
        if (pane()) {
            FormMainFrm->ShowMultiPicProperties(picts, library);
        }
    };
    Panes.ShowNone = [pane](const QString& message) {
        if (pane()) {
            FormMainFrm->ShowNoObjectProperties(message);
        }
    };
    // Returns null while there is no main window, and Prompt then falls back to its own dialogs.
    Prompter = []() -> TLibraryPrompter* { return FormMainFrm ? &FormMainFrm->Prompter() : nullptr; };
    InitFileHooks();
    return true;
}

TFormAlbumView* TFormBaseView::LibraryAlbumView() {
    // Without the LibraryView hook the view itself is tried. The cast gives null for anything that
    // is not an album view, so every caller has to test the result.
    return dynamic_cast<TFormAlbumView*>(LibraryView ? LibraryView() : this);
}

TLibraryPrompter& TFormBaseView::Prompt() {
    // The hook is asked each time, so a main window that appears later takes over from the
    // fallback. The fallback is created on first use and kept until the program ends, so the
    // returned reference stays valid.
    if (TLibraryPrompter* prompter = Prompter ? Prompter() : nullptr) {
        return *prompter;
    }
    // Without a main window (a view on its own) the boxes are real dialogs.
    static const std::unique_ptr<TLibraryPrompter> dialogs = MakeDialogPrompter(nullptr);
    return *dialogs;
}

// Copies the pointers, so a loop over the result is not disturbed when its own work changes the
// selection list. The pictures are not copied and must stay alive during the loop.
std::vector<TPict*> TFormBaseView::SelectedCopy() {
    const std::vector<TPict*>* selected = GetSelectedList();
    return selected ? *selected : std::vector<TPict*>();
}

// ---- Selection feedback ------------------------------------------------------------------------

void TFormBaseView::OnSelectionChange(QObject*) {
    // The sender is ignored, and a null tile means that pictures, not a sub-album, are selected.
    OnGridSelectionChange(nullptr);
}

void TFormBaseView::OnGridSelectionChange(TSubObj* tile) {
    CvGuard("FormBaseView.OnSelectionChange: ", [&] {
        // Changes waiting in the album view are saved before the panes move on to another
        // selection.
        if (TFormAlbumView* album = LibraryAlbumView()) {
            album->SAveChangesQuietly();
        }
        TPict* shownPict = nullptr;
        // A sub-album tile is no picture, so the pane is emptied and shows a hint. The tile's own
        // picture still goes to the toolbar and the status below.
        if (tile) {
            if (Panes.ClearPicture) {
                Panes.ClearPicture();
            }
            if (Panes.ShowNone) {
                Panes.ShowNone(
                    QStringLiteral("Sub-album selected.\r\nTo view or change a picture,\r\nclick on a "
                                   "thumbnail of a photo."));
            }
            shownPict = tile->Pict;
        } else {
            ShowSelectionProperties();
            const std::vector<TPict*> selected = SelectedCopy();
            // The toolbar and the status get a picture only if exactly one is selected; none or
            // several give null.
            shownPict = selected.size() == 1 ? selected.front() : nullptr;
        }
        Q_EMIT SelectionChanged(FThumbView);
        if (Panes.UpdateEditToolbar) {
            Panes.UpdateEditToolbar(shownPict);
        }
        if (ShowSelectedPicStatus) {
            ShowSelectedPicStatus(shownPict);
        }
    });
}

void TFormBaseView::ShowSelectionProperties() {
    try {
        const bool paneVisible = Panes.PictureVisible && Panes.PictureVisible();
        // A visible pane first has to store its unfinished edits, before another picture takes its
        // place. A hidden pane is just cleared.
        const auto& pendingStep = paneVisible ? Panes.ApplyFinalChanges : Panes.ClearPicture;
        if (pendingStep) {
            pendingStep();
        }
        const std::vector<TPict*> selected = SelectedCopy();
        if (selected.size() == 1) {
            if (Panes.ShowPicture) {
                Panes.ShowPicture(selected.front(), GetPicIndexFile());
            }
        } else if (selected.size() > 1) {
            // Cleared first so that no single picture stays in the pane behind the properties of
            // several.
            if (Panes.ClearPicture) {
                Panes.ClearPicture();
            }
            if (Panes.ShowMultiple) {
                Panes.ShowMultiple(selected, GetPicIndexFile());
            }
        } else if (Panes.ShowNone) {
            Panes.ShowNone(
                QStringLiteral("No pictures selected.\r\nTo view or change a picture,\r\nclick on the "
                               "thumbnail."));
        }
    } catch (const std::exception& e) {
        // The panes show what they showed; the next selection change tries again.
        AddToLog("FormBaseView.ShowSelectionProperties: " + ExceptionMessage(e));
    }
}

// For changes to the data of the selected pictures, while OnSelectionChange is for changes to
// which pictures are selected. The pane is updated before the signal goes out.
void TFormBaseView::SelectedPicsChanged() {
    if (Panes.PictureChanged) {
        Panes.PictureChanged();
    }
    const std::vector<TPict*> selected = SelectedCopy();
    if (Panes.UpdateEditToolbar) {
        Panes.UpdateEditToolbar(selected.size() == 1 ? selected.front() : nullptr);
    }
    Q_EMIT SelectedPicsDataChanged();
}

// The tree is shown in two places, the property pane and the viewer, and either may be absent.
void TFormBaseView::NotifyAlbumTreeChanged() {
    if (Panes.RefreshAlbumTab) {
        Panes.RefreshAlbumTab();
    }
    if (Windows.ViewerAlbumTreeChanged) {
        Windows.ViewerAlbumTreeChanged();
    }
}

// ---- Rating, publishing, hiding, dates ---------------------------------------------------------

void TFormBaseView::ApplyKeywordsToSelection(const QString& keywords, bool add, bool replace,
                                             bool replaceCounts) {
    // A replacement wins over add, and with both flags false the keywords are removed. This loop
    // neither saves the library nor refreshes the view.
    const std::vector<TPict*>* selected = GetSelectedList();
    if (!selected) {
        return;
    }
    for (TPict* pict : *selected) {
        // Kept to find out whether the call changes anything, since adding a keyword that is
        // already there does not.
        const QString before = pict->KeywordsAsString();
        if (replace) {
            pict->ClearKeywords();
            pict->AddKeywords(keywords);
        } else if (add) {
            pict->AddKeywords(keywords);
        } else {
            pict->RemoveKeywords(keywords);
        }
        // Replacing "sky" with "sky" leaves the text equal, so it counts as a change only when
        // replaceCounts is set. Otherwise the picture is not queued for a metadata update.
        const bool changed = (replace && replaceCounts) || pict->KeywordsAsString() != before;
        if (TFormAlbumView* album = LibraryAlbumView(); album && changed && SelectedAutoUpdateMetadata()) {
            album->AddPictureToExifUpdateList(pict);
        }
    }
}

bool TFormBaseView::ChangePicRating(TPict* pict, int rating) {
    return CvGuard(" TFormBaseView.ChangePicRating: ", [&] {
        // With the pane visible the rating goes through the pane and the picture is not touched
        // here. The false result tells ChangeSelectedRating that this call changed nothing itself.
        if (Panes.PictureVisible && Panes.PictureVisible()) {
            if (Panes.ChangeRating) {
                Panes.ChangeRating(rating);
            }
            return false;
        }
        // An equal rating is no change, so nothing is redrawn or queued.
        if (!pict || pict->GetRating() == rating) {
            return false;
        }
        pict->SetRating(rating);
        RedrawThumbnail(pict);
        if (TFormAlbumView* album = LibraryAlbumView(); album && SelectedAutoUpdateMetadata()) {
            album->AddPictureToExifUpdateList(pict);
        }
        return true;
    });
}

void TFormBaseView::ChangeSelectedRating(int rating) {
    CvGuard("TFormBaseView.ChangeSelectedRating: ", [&] {
        bool changed = false;
        {
            // The inner block ends the busy cursor before the view is refreshed and saved.
            const TSelectedBusyCursor busy;
            // The loop lets events run between pictures, so it must work on a copy of the
            // selection.
            for (TPict* pict : SelectedCopy()) {
                if (pict->FOnline && ChangePicRating(pict, rating)) {
                    changed = true;
                }
                // Lets the window repaint during a long run. User input is held back, as a click
                // or key could change the selection halfway through.
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
        }
        // The pane took the ratings over, so the refresh and the saving below do not apply.
        if (Panes.PictureVisible && Panes.PictureVisible()) {
            return;
        }
        // In rating order a new value can move the picture; in the other orders its place does not
        // depend on the rating.
        if (GetCurSortOrder() == atRating) {
            RefreshDisplayedPics();
        }
        SelectedPicsChanged();
        if (TFormAlbumView* album = LibraryAlbumView(); album && changed) {
            // Smart groups can depend on the rating, so they are brought up to date before the
            // album view saves. If no picture changed, both steps are skipped.
            album->RefreshSmartAlbumGroups(false);
            album->SaveChanges();
        }
    });
}

void TFormBaseView::ChangePublishedValue(TPict& pict, int mode) {
    CvGuard("FormBaseView.ChangePublishedValue: ", [&] {
        // Returns before the web settings are touched, so setting the same mode again keeps them.
        if (pict.Data.published == mode) {
            return;
        }
        if (IsVideoFile(pict.FileName())) {
            if (mode != kNotPublished) {
                // A video is not shrunk, so it gets 0 instead of the preferred setting, and its
                // compression is left alone.
                pict.SetWebReduce(0);
            }
        } else if (mode != kNotPublished && pict.Data.published == kNotPublished && AmPrefs) {
            // The preferences apply only when an unpublished picture becomes published. Going from
            // 0 to 1 copies them; going from 1 to 2 keeps what the picture already has.
            pict.SetWebReduce(AmPrefs->ShrinkType);
            pict.SetWebCompression(AmPrefs->WebCompress);
        }
        // Has to come last, because the test above needs the old published state.
        pict.SetPublishedToWeb(quint8(mode));
    });
}

int TFormBaseView::GetCurrentPicPublishedMode() {
    return CvGuard(" Error in FormBaseView.GetCurrentPicPublishedMode: ", [&] {
        const std::vector<TPict*> selected = SelectedCopy();
        // An empty selection gives the same answer as a mixed one: there is no single mode to
        // show.
        if (selected.empty()) {
            return kMixedPublishedModes;
        }
        const int mode = selected.front()->Data.published;
        // Modes 1, 1 and 2 give 3 at the third picture; 1, 1 and 1 give 1.
        for (const TPict* pict : selected) {
            if (pict->Data.published != mode) {
                return kMixedPublishedModes;
            }
        }
        return mode;
    });
}

void TFormBaseView::BaseChangeWebMode(int mode) {
    CvGuard(" Error in FormBaseView.BaseChangeWebMode: ", [&] {
        TCvIndexFile* index = GetPicIndexFile();
        const std::vector<TPict*> selected = SelectedCopy();
        if (!index || selected.empty()) {
            return;
        }
        const auto inNoAlbum = [](const TPict* pict) { return pict->FAlbumIds.GetCount() == 0; };
        TCvAlbum* album = nullptr;
        // An album is asked for only when publishing, and only if at least one selected picture is
        // in none. One answer serves all of those pictures.
        if (mode != kNotPublished && std::any_of(selected.begin(), selected.end(), inNoAlbum)) {
            // Published pictures live in an album; without the album picker nothing is chosen.
            album = Windows.GetAutoAddAlbum ? Windows.GetAutoAddAlbum() : nullptr;
            // Without an album the whole operation stops, before any picture has been changed.
            // Pictures that already have an album are not published either.
            if (!album) {
                return;
            }
        }
        NotifyAlbumTreeChanged();
        const int shrink = AmPrefs ? AmPrefs->ShrinkType : 0;
        const int compress = AmPrefs ? AmPrefs->WebCompress : 0;
        for (TPict* pict : selected) {
            // Tested again for each picture, so those that already belong to an album are not put
            // into the chosen one as well. The mode itself is set by ChangePublishedValue right
            // after.
            if (album && inNoAlbum(pict)) {
                index->AddPicToAlbum(*pict, *album, compress, quint8(shrink), false);
            }
            ChangePublishedValue(*pict, mode);
            RedrawThumbnail(pict);
        }
        SelectedPicsChanged();
        RefreshDisplayedPics();
        if (TFormAlbumView* albums = LibraryAlbumView()) {
            albums->RefreshSmartAlbumGroups(false);
        }
    });
}

void TFormBaseView::SetSelectedPicsHidden(bool hidden) {
    CvGuard("FormBaseView.SetSelectedPicsHidden: ", [&] {
        for (TPict* pict : SelectedCopy()) {
            pict->SetHidden(hidden);
        }
        if (TFormAlbumView* album = LibraryAlbumView()) {
            album->SaveChanges();
        }
        // Follows the new flags, so pictures just hidden leave the view unless hidden ones are
        // being shown.
        RefreshDisplayedPics();
    });
}

bool TFormBaseView::AreSelectedPicsHidden() {
    return CvGuard("FormBaseView.AreSelectedPicsHidden: ", [&] {
        const std::vector<TPict*> selected = SelectedCopy();
        // An empty selection gives true, because all_of finds no picture that contradicts it.
        return std::all_of(selected.begin(), selected.end(), [](const TPict* pict) { return pict->hidden; });
    });
}

void TFormBaseView::BaseChangeDates() {
    CvGuard(" Error in FormBaseView.BaseChangeDates: ", [&] {
        TCvIndexFile* index = GetPicIndexFile();
        const std::vector<TPict*> selected = SelectedCopy();
        if (index && !selected.empty() && Windows.EditPicDate) {
            TDateTime date = 0;
            quint8 accuracy = 0;
            for (const TPict* pict : selected) {
                // A date of 0 means none. The first picture with a date supplies the starting
                // value: dates of 0, 100.5 and 200 offer 100.5 with that picture's accuracy. If no
                // picture has one, the editor starts from 0.
                if (pict->Data.pict_date != 0) {
                    date = pict->Data.pict_date;
                    accuracy = pict->Data.date_accuracy;
                    break;
                }
            }
            // A false result leaves every picture as it was. Otherwise all selected pictures get
            // the same date and accuracy, including those that had a different date.
            if (Windows.EditPicDate(date, accuracy)) {
                for (TPict* pict : selected) {
                    pict->SetPictDate(date);
                    pict->SetDateAccuracy(accuracy);
                }
            }
        }
        RefreshDisplayedPics();
    });
}

void TFormBaseView::AddKeywordToPic(TPict* pict, const QString& keywords) {
    CvGuard("FormBaseView.AddKeywordToPic: ", [&] {
        if (!pict) {
            return;
        }
        pict->AddKeywords(keywords);
        // Queued without comparing the keywords before and after, so a keyword that was already
        // there also causes an update. ApplyKeywordsToSelection does compare.
        if (TFormAlbumView* album = LibraryAlbumView(); album && SelectedAutoUpdateMetadata()) {
            album->AddPictureToExifUpdateList(pict);
        }
    });
}

// ---- Albums and groups ---------------------------------------------------------------------------

void TFormBaseView::OnBaseAlbumDragDrop(TCvAlbum* album, TPict* pict) {
    CvGuard(" Error in FormBaseView.OnBaseAlbumDragDrop: ", [&] {
        TCvIndexFile* index = GetPicIndexFile();
        if (!index || !album || !pict) {
            return;
        }
        // An unpublished picture of a published album becomes published with the web settings.
        index->AddPicToAlbum(*pict, *album, AmPrefs ? AmPrefs->WebCompress : 0,
                             quint8(AmPrefs ? AmPrefs->ShrinkType : 0), true);
    });
}

void TFormBaseView::AddToAlbumAndGroup(TPict* pict, TCvAlbum* album, TCvGroup* group) {
    CvGuard(" Error in FormBaseView.AddToAlbumAndGroup: ", [&] {
        if (!GetPicIndexFile() || !pict) {
            return;
        }
        // A smart album is not given pictures by hand, and a picture already in the album is not
        // added again.
        if (album && !album->is_smart && !pict->IsInAlbum(album->AlbumId())) {
            OnBaseAlbumDragDrop(album, pict);
        }
        // Handled apart from the album, so a picture that was already in the album still joins the
        // group.
        if (group) {
            AddToGroupByKind(*pict, *group);
        }
        SelectedPicsChanged();
    });
}

// A user group records the picture by its id. For a smart group the picture instead gets the value
// the group stands for, such as a rating or a keyword.
void TFormBaseView::AddToGroupByKind(TPict& pict, const TCvGroup& group) {
    switch (group.GroupType) {
    case gtUserGrp:
        pict.AddToGroup(group.Id);
        break;
    case gtSmartRating:
        // Goes through the same path as a rating by the user, so with the property pane visible
        // the pane takes the value.
        ChangePicRating(&pict, group.SmartValue);
        break;
    case gtSmartKeyword:
        // The group's name serves as the keyword.
        AddKeywordToPic(&pict, group.Name);
        break;
    case gtSmartPublished:
        // The group's value is the published state itself: 0 none, 1 public, 2 private.
        if (group.SmartValue >= 0 && group.SmartValue <= 2) {
            // The range test matters because the mode is stored as quint8: a value of -1 would
            // become 255.
            ChangePublishedValue(pict, group.SmartValue);
        }
        break;
    case gtSmartLocation: {
        TSavedPlace place;
        // Without the hook, or when no saved place belongs to the group, the picture keeps its
        // position.
        if (!Windows.LocateSavedLocation || !Windows.LocateSavedLocation(group.Id, place)) {
            break;
        }
        // These fields are written directly, with no setter in between, so the metadata queue and
        // the modified mark have to be handled here.
        pict.gps_latitude = place.Latitude;
        pict.gps_longitude = place.Longitude;
        pict.gps_zoom = place.Zoom;
        if (TFormAlbumView* album = LibraryAlbumView(); album && SelectedAutoUpdateMetadata()) {
            album->AddPictureToExifUpdateList(&pict);
        }
        if (!pict.GetModified()) {
            pict.MarkModified();
        }
        break;
    }
    default:
        break;
    }
}

// ---- Saving pane edits -------------------------------------------------------------------------

void TFormBaseView::OnSavePropertyChanges(TPict* pict, bool writeMetadata, bool refreshSmartAlbums) {
    // A failure is logged and goes no further, so it does not interrupt the caller that is saving
    // the pane's edits.
    try {
        TFormAlbumView* album = LibraryAlbumView();
        // All conditions must hold: the caller asks for it, the file is a picture and automatic
        // metadata updates are on.
        if (pict && writeMetadata && IsPictureFile(pict->FileName()) && SelectedAutoUpdateMetadata()) {
            WritePaneMetadata(*pict, album);
        }
        // Does not depend on the metadata step, so smart groups are refreshed even when nothing
        // was written to the file.
        if (refreshSmartAlbums && album) {
            album->RefreshSmartAlbumGroups(false);
        }
    } catch (const std::exception& e) {
        AddToLog("FormBaseView.OnSavePropertyChanges: " + ExceptionMessage(e));
    }
}
