// The device view's share of the background work: thumbnails for device pictures from the
// album view's worker, the pictures of import-only drives mirrored into the library so their
// thumbnails are found again, and the files the worker found new, changed or gone.
#include "devices/deviceview/DeviceView.h"

#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "controls/grid/ThumbView.h"
#include "devices/device/ImageDev.h"
#include "devices/deviceview/DevThread.h"
#include "devices/deviceview/DeviceThumbBuilder.h"
#include "main/albumview/AlbumView.h"
#include "main/work/ThumbViewThread.h"

namespace {

// Items that exist on a portable player only as its own thumbnails.
constexpr quint8 kPlayerThumbnailOnly = 98;

} // namespace

// Sorts the filtered pictures that still need a thumbnail into three routes: player-only items go
// by id to DevThread, pictures that can use the device's own thumbnails go to FBuilder, and the
// rest go through QueueThumbnails.
void TFormDeviceView::AddParseWorkToBackgroundList(bool force, const QString& folder) {
    CvGuard("FormDeviceView.AddParseWorkToBackgroundList: ", [&] {
        TImageDev* device = GetSelectedDevice();
        if (!device || !FIndexFile) {
            return;
        }
        std::vector<TPict*> work;
        std::vector<TPict*> own;
        std::vector<TGUID> rendered;
        for (TPict* pict : FIndexFile->GetPictList().FilteredPicts()) {
            // rebuild_sw overrides every other condition here, including the parsed and deleted
            // states. Without it a picture must be unparsed, not deleted and ready to build now.
            const bool wanted =
                pict->rebuild_sw || (!pict->IsParsed() && !pict->Data.deleted && pict->OkToBuildNow());
            // A forced rebuild gets past an existing cached thumbnail, but not past the waiting
            // mark, so a picture already queued is not queued twice.
            if (!wanted || (pict->HasCachedThumbnail() && !pict->rebuild_sw) || pict->IsWaitingToBuild()) {
                continue;
            }
            // Marked before it is handed to any route, so that the next call, which walks the same
            // list, skips it.
            pict->MarkWaitingToBuild();
            if (pict->FDeviceKind >= kPlayerThumbnailOnly) {
                rendered.push_back(pict->Data.picture_id);
                ++QueuedCount;
            } else if (OwnThumbnails() && !IsVideoFile(pict->FileName()) && !pict->rebuild_sw) {
                // Videos and forced rebuilds never come here, even when the device has its own
                // thumbnails; they fall through to the last branch.
                own.push_back(pict);
            } else {
                work.push_back(pict);
            }
        }
        DevThread->AddPictures(rendered);
        Q_UNUSED(force);
        Q_UNUSED(folder);
        if (!own.empty()) {
            FBuilder->Add(own, ThumbSize());
        }
        // QueuedCount is a member that this method only adds to, so the callback also fires when
        // this call queued nothing but an earlier count is still above zero.
        if (QueuedCount > 0 && OnBackgroundActivity) {
            OnBackgroundActivity();
        }
        if (FThumbThread && !work.empty()) {
            QueueThumbnails(work);
            if (ShowThreadStatus) {
                ShowThreadStatus(QStringLiteral("Building.."));
            }
        }
    });
}

// Takes in a picture whose thumbnail has arrived: decides whether the view must refresh, updates
// the library's mirror, settles the new flag and redraws the picture.
void TFormDeviceView::OnNewThumbnail(TPict* pict) {
    CvGuard("FormDeviceView.OnNewThumbnail: ", [&] {
        TImageDev* device = GetSelectedDevice();
        if (!pict || !device) {
            return;
        }
        TPictList& list = FIndexFile->GetPictList();
        TPicFilter filter;
        device->SetupDevFilter(filter);
        // A negative position means the picture is not in the filtered list. If it now passes the
        // device's filter, and the current one when set, the list is out of date.
        if (pict->FFilteredPos < 0 && pict->IsDisplayedWithFilter(device->DevFilter.get()) &&
            (!FCurFilter || pict->IsDisplayedWithFilter(FCurFilter.get()))) {
            FNeedsRefresh = true;
        }
        if (device->IsImportOnly() && device->Index->GetPictList().LocatePicByName(pict->FileName())) {
            AddUpdateAlbumViewPic(*pict, *device);
        }
        TPict* existing = FAlbum.LocateExistingPic(*pict);
        TCvIndexFile* library = FAlbum.IndexFile();
        // Without this check a mirrored picture would find its own mirror, count as already in the
        // library and never be flagged as new.
        if (existing && library && existing == library->GetPictList().LocatePicByName(pict->FileName())) {
            existing = nullptr; // the library's mirror of this file is not a library picture
        }
        pict->SetNewFlag(existing == nullptr);
        if (existing) {
            existing->SetNewFlag(false);
        }
        Q_UNUSED(list);
        RedrawThumbnail(pict);
    });
}

// Creates or updates the library record that stands for a device file of the same name. The
// picture's deleted mark is cleared before the checks, so that happens even when no mirror is
// kept.
void TFormDeviceView::AddUpdateAlbumViewPic(TPict& pict, TImageDev& device) {
    CvGuard("FormDeviceView.AddUpdateAlbumViewPic: ", [&] {
        pict.SetDeleted(false);
        TCvIndexFile* library = FAlbum.IndexFile();
        if (!library || device.NdxFolderExists || !device.Settings.IsImportOnly()) {
            return;
        }
        TPict* mirror = library->GetPictList().LocatePicByName(pict.FileName());
        if (mirror) {
            // Read before Assign and put back after it, so the mirror keeps its own new flag
            // rather than the device picture's.
            const bool newMark = mirror->IsNew();
            mirror->Assign(pict);
            mirror->SetNewFlag(newMark);
            mirror->SetDeleted(false);
            mirror->SetModified(true);
        } else {
            auto made = TPict::CreateWithInit(pict.FileName());
            made->Assign(pict);
            made->Data.parsed_dt = NowUtc();
            made->SetNewFlag(false);
            // The move hands the record over, so from here on only the returned pointer may be
            // used, not made.
            mirror = library->AddNewPic(std::move(made), false);
        }
        // Outside the watch folders a picture has no watch folder, as in the folder explorer.
        mirror->picdir_id =
            library->IsFileInsideWatchDirs(pict.FileName())
                ? library->GetPicDirs().DeterminePicDirIdFromPath(pict.FileName(), ComputerName, true)
                : QString();
        if (pict.HasThumbnailLoaded()) {
            mirror->AssignParsedInfo(pict);
        }
        // Covers the watch folder and parsed values set after the branches, and is the only
        // modified mark set here for a mirror just created.
        mirror->SetModified(true);
    });
}

// Merges the found files into the device's index by file name. Known pictures are updated in
// place, unknown ones are added as copies, and the records in newFiles stay with the caller.
void TFormDeviceView::HandleNewPics(std::vector<std::unique_ptr<TPict>>& newFiles) {
    CvGuard("FormDeviceView.HandleNewPics: ", [&] {
        TImageDev* device = GetSelectedDevice();
        if (!device || !FIndexFile) {
            return;
        }
        TPictList& list = FIndexFile->GetPictList();
        for (auto& record : newFiles) {
            TPict* pict = list.LocatePicByName(record->FileName());
            if (pict) {
                const bool datesEqual = DateTimesNearlyEqual(pict->Data.filedate, record->Data.filedate);
                // The stored size must still be the old one here; it is overwritten only further
                // down. Dates count as equal within a tolerance, and then the stored date is kept.
                if (pict->Data.filesize != record->Data.filesize || !datesEqual) {
                    pict->ForceRegenThumbnail();
                    if (!datesEqual) {
                        pict->SetFileDate(record->Data.filedate);
                    }
                }
                pict->SetFilesize(record->Data.filesize);
                pict->Data.file_create_dt = record->Data.file_create_dt;
                // A file that was gone and has come back reuses its old record, and the view has
                // to show it again.
                if (pict->Data.deleted) {
                    pict->SetDeleted(false);
                    FNeedsRefresh = true;
                }
            } else {
                FNeedsRefresh = true;
                // The name is unknown but the id is taken, so adding the record would give two
                // pictures one id. The throw leaves the loop: later records are not handled, while
                // earlier ones stay merged.
                if (list.LocatePicById(record->Data.picture_id)) {
                    throw ECvPlainError(
                        QStringLiteral("FormDeviceView.HandleNewPics (duplicate PictureId)."));
                }
                auto made = TPict::CreateWithInit(record->FileName());
                made->Assign(*record);
                made->SetModDateNow();
                pict = FIndexFile->AddNewPic(std::move(made), true);
            }
            if (device->IsImportOnly()) {
                AddUpdateAlbumViewPic(*pict, *device);
            }
        }
    });
}

// Brings the library mirrors up to date for import-only drives. AddUpdateAlbumViewPic also clears
// each picture's deleted mark, so removed files must not be passed in here.
void TFormDeviceView::HandleChangedPics(const std::vector<TPict*>& changed) {
    CvGuard("FormDeviceView.HandleChangedPics: ", [&] {
        TImageDev* device = GetSelectedDevice();
        if (!device || !device->IsImportOnly()) {
            return;
        }
        for (TPict* pict : changed) {
            AddUpdateAlbumViewPic(*pict, *device);
        }
    });
}

void TFormDeviceView::HandleRemovedPics(const std::vector<TPict*>& missing) {
    try {
        if (missing.empty() || !FIndexFile) {
            return;
        }
        FNeedsRefresh = true;
        for (const TPict* gone : missing) {
            // Looked up by name instead of using the given pointer, so the mark lands on the
            // index's own record. That record is kept and only flagged, which lets HandleNewPics
            // revive it later.
            if (TPict* pict = FIndexFile->GetPictList().LocatePicByName(gone->FileName())) {
                pict->SetDeleted(true);
            }
        }
    } catch (const std::exception&) {
        // The next reading of the device shows the files as they are.
    }
}
