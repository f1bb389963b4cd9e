// Operations on the view's selected pictures, copy and paste, and the explorer's slots: the base
// behaviour every view starts from.
#include "main/BaseView.h"

#include "Library/Utils/core/CvException.h"
#include "Library/Utils/core/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/pict/Pict.h"
#include "dialogs/ObjectPropPicture.h"
#include "main/FormMainFrm.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

namespace {
bool HasSelection(TFormBaseView& view) {
    const std::vector<TPict*>* list = view.GetSelectedList();
    return list && !list->empty();
}

bool LibraryReadOnly() {
    return LibraryDb && LibraryDb->IsReadOnly();
}
} // namespace

void TFormBaseView::SetSplitterPos(int) {
    throw ECvPlainError("Must override SetSplitterPos.");
}

int TFormBaseView::GetSplitterPos() {
    throw ECvPlainError("Must override GetSplitterPos.");
}

// Comes with the import wizards of the device and explorer views.
void TFormBaseView::DisplayImportWizard() {}

// Comes with the operations on the selected pictures.
void TFormBaseView::SelectDisplayedPic(int, int, bool) {}

TCvAlbum* TFormBaseView::GetSelectedAlbum() {
    return nullptr;
}

TCvGroup* TFormBaseView::GetSelectedGroup() {
    return nullptr;
}

// Comes with copy and paste of picture files.
void TFormBaseView::EditCopy() {}

// Comes with copy and paste of picture files.
void TFormBaseView::EditCut() {}

// Comes with the operations on the selected pictures.
void TFormBaseView::CopyCurImageToClipboard() {}

bool TFormBaseView::CanChangeRating() {
    return HasSelection(*this);
}

void TFormBaseView::ShowSelectionProperties() {
    try {
        if (!FormMainFrm) {
            return;
        }
        TFormObjectPropPicture& pane = *FormMainFrm->FormObjectPropPicture;
        if (pane.isVisible()) {
            pane.ApplyFinalChanges(false);
        } else {
            pane.ClearPic();
        }
        const std::vector<TPict*>* selected = GetSelectedList();
        const std::size_t count = selected ? selected->size() : 0;
        if (count == 1) {
            FormMainFrm->ShowPictureProperties(selected->front(), GetPicIndexFile());
        } else if (count > 1) {
            pane.ClearPic();
            FormMainFrm->ShowMultiPicProperties(*selected, GetPicIndexFile());
        } else {
            FormMainFrm->ShowNoObjectProperties(QStringLiteral(
                "No pictures selected.\r\nTo view or change a picture,\r\nclick on the thumbnail."));
        }
    } catch (...) {
        // The panes show what they showed; the next selection change tries again.
        AddCaughtToLog(QStringLiteral("FormBaseView.ShowSelectionProperties: "));
    }
}

// Comes with copy and paste of picture files.
void TFormBaseView::CopyTargetList(const QStringList&) {}

// Comes with copy and paste of picture files.
void TFormBaseView::SetupCopyTargetDataByCurSelection() {}

// Comes with copy and paste of picture files.
bool TFormBaseView::SetupCopyPasteMode(Qt::KeyboardModifiers, const QPoint&, int&) {
    return false;
}

void TFormBaseView::ProcessCopyPasteRequest() {}

// Comes with copy and paste of picture files.
void TFormBaseView::SetupDropButtonState(Qt::MouseButtons) {}

// Comes with copy and paste of picture files.
void TFormBaseView::EndCopyPasteRequest() {}

// Comes with the operations on the selected pictures.
void TFormBaseView::TransformSelectedPics(int) {}

QString TFormBaseView::GetCurrentAudioFile() {
    return {};
}

bool TFormBaseView::CanEdit() {
    return false;
}

bool TFormBaseView::IsAddToEnabled() {
    return true;
}

// Comes with the operations on the selected pictures.
void TFormBaseView::OnBaseAlbumDragDrop(TCvAlbum*, TPict*) {}

// Comes with the operations on the selected pictures.
void TFormBaseView::OnSavePropertyChanges(TPict*, bool, bool) {}

void TFormBaseView::OnSelectNew() {}

void TFormBaseView::OnCopiedPics(const QStringList&, bool) {}

void TFormBaseView::RemoveSelectedFromGroup() {}

bool TFormBaseView::OkToAssignLocation() {
    return HasSelection(*this);
}

bool TFormBaseView::IsOutsideWatchFolders() {
    return false;
}

// Comes with the operations on the selected pictures.
void TFormBaseView::OnMiDeletePicture() {}

void TFormBaseView::OnMiAlbumProperties() {}

void TFormBaseView::OnMiRemoveAlbum() {}

void TFormBaseView::OnMiAddGroup() {}

void TFormBaseView::OnMiGroupProperties() {}

void TFormBaseView::OnMiRemoveGroup() {}

void TFormBaseView::OnMiMoveGroupUpDown(bool) {}

// Comes with the operations on the selected pictures.
void TFormBaseView::RenameSelectedPic() {}

void TFormBaseView::OnWatchDirChanged() {}

void TFormBaseView::SelectedPicsChanged() {
    Q_EMIT SelectedPicsDataChanged();
}

// The property panes follow once the operations on the selected pictures are part of the
// program; the status bar follows now.
void TFormBaseView::OnSelectionChange(QObject* sender) {
    CvGuard("FormBaseView.OnSelectionChange: ", [&] {
        ShowSelectionProperties();
        const std::vector<TPict*>* selected = GetSelectedList();
        TPict* single = selected && selected->size() == 1 ? selected->front() : nullptr;
        Q_EMIT SelectionChanged(sender);
        if (ShowSelectedPicStatus) {
            ShowSelectedPicStatus(single);
        }
    });
}

bool TFormBaseView::OkToCopy() {
    return HasSelection(*this);
}

bool TFormBaseView::OkToPaste() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasUrls();
}

bool TFormBaseView::OkToCut() {
    return HasSelection(*this) && !LibraryReadOnly();
}

// Comes with copy and paste of picture files.
void TFormBaseView::OnAfterDrop(const QStringList&, int, bool) {}

// Comes with copy and paste of picture files.
void TFormBaseView::miCopyModeClick() {}

// Comes with copy and paste of picture files.
void TFormBaseView::miMoveModeClick() {}

// Comes with the album view's drops.
void TFormBaseView::AddToAlbumAndGroup(TPict*, TCvAlbum*, TCvGroup*) {}
