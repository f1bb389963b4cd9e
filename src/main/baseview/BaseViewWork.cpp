// The view's side of background work: queuing thumbnails, metadata writes and image signatures,
// and taking the workers' results back into the library. User-interface thread only: the
// workers reach these operations through their synchronised callbacks, and hand in copies that
// are found again here by GUID or file name.
#include "main/baseview/BaseView.h"

#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "admin/AmPrefs.h"
#include "controls/grid/ThumbView.h"
#include "main/albumview/AlbumView.h"
#include "main/baseview/RemovedPics.h"
#include "main/frame/FormMainFrm.h"
#include "main/work/ThumbViewThread.h"

#include <cmath>

namespace {

// Items of a portable player: the device view's own thread builds their thumbnails.
constexpr quint8 kFirstDeviceThreadKind = 98;

// Parsed dates are day numbers; 0 is "never built", -1 "waiting", 1.0 "could not be read".
bool NeedsParse(const TPict& p) {
    return p.Data.parsed_dt < 1.0;
}

// A picture an earlier run could not read keeps that mark in the library (parsed on day 1.0,
// without a size) but not its failure count, which lives only for a run. Asking again whenever
// it is shown would read every bad file again at every start; it is read again when its file
// changes (rebuild flag) or when the user asks for bad pictures to be read again.
bool FoundUnreadableBefore(const TPict& p) {
    return p.IsParsedDateOne() && p.Data.width == 0 && p.Data.height == 0 && p.BuildFailures() == 0 &&
           !p.rebuild_sw;
}

bool IsDeviceThreadItem(const TPict& p) {
    return p.FDeviceKind >= kFirstDeviceThreadKind;
}

int NumBetweenSave() {
    return AmPrefs ? AmPrefs->NumBetweenSave : 50;
}

} // namespace

bool TFormBaseView::InitBackgroundHooks() {
    CurrentBaseView = [this]() -> TFormBaseView* {
        if (!FormMainFrm) {
            return this;
        }
        return dynamic_cast<TFormBaseView*>(FormMainFrm->GetCurrentBaseView());
    };
    LibraryView = [this]() -> TFormBaseView* { return FormAlbumView ? FormAlbumView : this; };
    IsLibraryWritable = [] { return LibraryDb && LibraryDb->Connected && !LibraryDb->IsReadOnly(); };
    // The album view replaces this with its own save; other views ask the album view.
    SaveQuietly = [this] {
        TFormBaseView* library = LibraryView ? LibraryView() : nullptr;
        if (library && library != this && library->SaveQuietly) {
            library->SaveQuietly();
        }
    };
    ShowThreadStatus = [](const QString& text) {
        if (FormMainFrm) {
            FormMainFrm->UpdateThreadStatus(text, 0);
        }
    };
    AskRemovedPics = [](const QStringList& names) { return PromptForRemovedPics(names); };
    RemovedPicsPromptOpen = [] { return FormRemovedPics != nullptr; };
    return true;
}

QString TFormBaseView::BackupNameForWorker(const TPict& pict) const {
    // Only a rotation by the worker rewrites the file; the name is worked out here because the
    // worker never reads the library.
    if (!FThumbThread || !FThumbThread->FAutoRotate || !FIndexFile) {
        return {};
    }
    try {
        return FIndexFile->GetPicBackupFilename(&pict);
    } catch (const std::exception&) {
        // Without a backup name the worker leaves the file unrotated: nothing is rewritten.
        return {};
    }
}

TThumbnailWork TFormBaseView::ThumbnailWorkFor(const TPict& pict) const {
    TThumbnailWork work{&pict, {}, {}};
    if (FThumbThread->FAutoRotate && FIndexFile) {
        try {
            work.RewriteRefusal = FIndexFile->UnattendedRewriteRefusal(pict);
        } catch (const std::exception& e) {
            work.RewriteRefusal = ExceptionMessage(e);
        }
    }
    if (work.RewriteRefusal.isEmpty()) {
        work.BackupName = BackupNameForWorker(pict);
    }
    return work;
}

void TFormBaseView::AddThumbnailWork(const TPict& pict, bool atFront) {
    const TThumbnailWork work = ThumbnailWorkFor(pict);
    FThumbThread->AddThumbnailRequest(pict, atFront, work.BackupName, work.RewriteRefusal);
}

void TFormBaseView::QueueThumbnails(const std::vector<TPict*>& picts) {
    // Worked out here, where the library may be read; the worker takes them in one go.
    std::vector<TThumbnailWork> work;
    work.reserve(picts.size());
    for (const TPict* p : picts) {
        work.push_back(ThumbnailWorkFor(*p));
    }
    FThumbThread->SetThumbnailWork(work);
}

// ---- Queuing ------------------------------------------------------------------------------------

void TFormBaseView::AddParseWorkToBackgroundList(bool allMapped, const QString& folder) {
    PlainGuard(" Error in FormBaseView.AddParseWorkToBackgroundList: ", [&] {
        if (!FIndexFile) {
            return;
        }
        TPictList& list = FIndexFile->GetPictList();
        list.SetAllExistsFlags(QString());
        std::vector<TPict*> work;
        // Pictures without an image signature, handed to its worker in one go below.
        std::vector<const TPict*> unsignedPicts;
        std::vector<TGUID> metadataWrites;
        const auto queueWaiting = [&work](TPict* p) {
            p->MarkWaitingToBuild();
            p->exists = QStringLiteral("Y");
            work.push_back(p);
        };
        PlainGuard("Part A: ", [&] {
            for (TPict* p : list.FilteredPicts()) {
                const bool mapped = FIndexFile->IsPicDirMapped(*p);
                if (NeedsParse(*p) && !p->Data.deleted && p->FFilteredPos >= 0 && p->OkToBuildNow() &&
                    !IsDeviceThreadItem(*p)) {
                    if (!p->HasCachedThumbnail()) {
                        queueWaiting(p);
                    }
                } else if (!mapped && p->rebuild_sw && !p->Data.deleted) {
                    queueWaiting(p);
                }
                if (FImageCrcThread && p->image_crc == 0) {
                    unsignedPicts.push_back(p);
                }
            }
        });
        PlainGuard("Part B: ", [&] {
            const bool autoUpdate = PicSettings && PicSettings->psAutoUpdateMetadata;
            for (const auto& owned : list.Picts()) {
                TPict* p = owned.get();
                if (!FIndexFile->IsPicDirMapped(*p) || p->Data.deleted || !p->exists.isEmpty()) {
                    continue;
                }
                if (FThumbThread && autoUpdate && p->exif_upd_req) {
                    metadataWrites.push_back(p->Data.picture_id);
                }
                if (FImageCrcThread && p->image_crc == 0) {
                    unsignedPicts.push_back(p);
                }
                if (p->rebuild_sw) {
                    if (!p->HasValidThumbnail()) {
                        p->MarkWaitingToBuild();
                    }
                    work.push_back(p);
                } else if (OwesTurn(*p)) {
                    work.push_back(p);
                } else if (NeedsParse(*p) && p->FFilteredPos < 0 && p->OkToBuildNow() &&
                           !IsDeviceThreadItem(*p) && !p->HasCachedThumbnail() &&
                           ((!folder.isEmpty() && p->IsInFolder(folder, true)) || allMapped)) {
                    p->MarkWaitingToBuild();
                    work.push_back(p);
                }
            }
        });
        PlainGuard("Part C: ", [&] {
            if (FThumbThread && !metadataWrites.empty()) {
                FThumbThread->AddExifUpdateRequests(metadataWrites);
            }
            if (FImageCrcThread && !unsignedPicts.empty()) {
                FImageCrcThread->AddPictures(unsignedPicts);
            }
            if (FThumbThread && !work.empty()) {
                QueueThumbnails(work);
                if (ShowThreadStatus) {
                    ShowThreadStatus(QStringLiteral("Building..."));
                }
            }
        });
    });
}

bool TFormBaseView::OwesTurn(const TPict& p) const {
    return FThumbThread && FThumbThread->FAutoRotate && p.GetOrientation() > 1 &&
           p.Data.parsed_dt > FRunStartUtc && !p.Data.deleted && !FBuiltHere.contains(p.Data.picture_id) &&
           p.OkToBuildNow() && !IsDeviceThreadItem(p) && FIndexFile->IsPicInOnlineDir(p);
}

void TFormBaseView::GetThumbnail(TPict* pict) {
    PlainGuard(" Error in FormBaseView.GetThumbnail: ", [&] { QueueMissingThumbnail(pict, false); });
}

void TFormBaseView::QueueMissingThumbnail(TPict* pict, bool skipDeleted) {
    if (!pict || !FThumbThread || (skipDeleted && pict->Data.deleted)) {
        return;
    }
    if (FoundUnreadableBefore(*pict)) {
        return;
    }
    if (!pict->VerifyThumbnailIsLoaded() && pict->OkToBuildNow()) {
        AddThumbnailWork(*pict, true);
        pict->MarkWaitingToBuild();
    }
}

void TFormBaseView::GetDisplayedThumbnails() {
    PlainGuard("FormBaseView.GetDisplayedThumbnails: ", [&] {
        if (!FThumbThread || !FIndexFile) {
            return;
        }
        std::vector<TPict*> work;
        for (TPict* p : FIndexFile->GetPictList().FilteredPicts()) {
            if (NeedsParse(*p) && p->OkToBuildNow()) {
                work.push_back(p);
            }
        }
        QueueThumbnails(work);
    });
}

void TFormBaseView::StopScanning() {
    if (FThumbThread) {
        FThumbThread->StopScanning();
    }
}

// ---- Results of the thumbnail worker ---------------------------------------------------------------

void TFormBaseView::OnNewThumbnail(TPict*) {}

void TFormBaseView::OnGenerated(TPict& built) {
    PlainGuard(" Error in FormBaseView.OnGenerated: ", [&] {
        if (FIndexFile) {
            TFormBaseView* shown = CurrentBaseView ? CurrentBaseView() : this;
            TCvIndexFile* index = shown ? shown->GetPicIndexFile() : nullptr;
            TPict* pict = index ? index->GetPictList().LocatePicByName(built.FileName()) : nullptr;
            if (pict) {
                FBuiltHere.insert(pict->Data.picture_id);
                TakeGeneratedThumbnail(*shown, *pict, built);
            }
        }
        ++FNumGenerated;
        if (FNumGenerated > NumBetweenSave() && SaveQuietly) {
            SaveQuietly();
        }
    });
}

void TFormBaseView::TakeGeneratedThumbnail(TFormBaseView& shown, TPict& pict, TPict& built) {
    pict.rebuild_sw = false;
    if (pict.IsWaitingToBuild()) {
        // The build is over whatever came of it: the cell stops showing the wait.
        pict.Data.parsed_dt = built.Data.parsed_dt > 1.0 ? built.Data.parsed_dt : NowUtc();
    }
    if (built.Data.width < 1 || built.Data.height < 1) {
        if (pict.Data.filesize == 0) {
            pict.SetDeleted(true);
        } else if (SafeFileExists(pict.FileName())) {
            // Marked as unreadable, so it is not queued again until asked for.
            pict.Data.parsed_dt = 1.0;
            TPict::FreePictureAndThumbnailMemory(&pict);
            pict.ClearCrcAndDimensions();
            pict.SetPublishedToWeb(0);
            pict.MarkModified();
            if (built.BuildFailures() > 0) {
                pict.SetLastBuildAttempt(built.LastBuildAttempt());
                pict.SetBuildFailures(pict.BuildFailures() + 1);
            } else {
                shown.OnNewThumbnail(&pict);
            }
        } else {
            pict.SetDeleted(true);
        }
        return;
    }
    // An edit made while the build waited stays, and so does one still waiting to be written into
    // the file, which the build read without it: the file's values fill only what they left empty.
    pict.AssignParsedInfo(built, pict.Data.mod_dt != built.Data.mod_dt || pict.exif_upd_req);
    if (LibraryDb && IsOlderSchemaVersion(LibraryDb->SchemaVersion, QStringLiteral("7.0.0.0"))) {
        pict.MarkModified();
    } else {
        // The thumbnail, size and dates read from the file must reach the next save; this is no
        // edit of the user's, so the modification time stays.
        pict.SetModified(true);
    }
    shown.OnNewThumbnail(&pict);
    if (pict.FSelected) {
        shown.SelectedPicsChanged();
    }
}

void TFormBaseView::OnFinishTasks(bool anythingChanged) {
    PlainGuard(" Error in FormBaseView.OnFinishTasks: ", [&] {
        TFormBaseView* shown = CurrentBaseView ? CurrentBaseView() : this;
        if (!shown) {
            return;
        }
        if (anythingChanged) {
            shown->RefreshDisplayedPics();
            shown->FinishedTasks(anythingChanged);
            if (FormMainFrm && FormMainFrm->CurViewIndex == TFormMainFrm::viewDevice) {
                shown->AddParseWorkToBackgroundList(false, QString());
            } else {
                AddParseWorkToBackgroundList(true, QString());
            }
        }
        shown->CheckForRemovedSharedFiles();
    });
}

void TFormBaseView::FinishedTasks(bool) {}

// ---- Scan results --------------------------------------------------------------------------------

void TFormBaseView::HandleNewPics(std::vector<std::unique_ptr<TPict>>&) {}

void TFormBaseView::HandleChangedPics(const std::vector<TPict*>& changed) {
    PlainGuard(" Error in FormBaseView.HandleChangedPics: ", [&] {
        TFormBaseView* shown = CurrentBaseView ? CurrentBaseView() : this;
        if (!FIndexFile || !shown) {
            return;
        }
        TPictList& list = FIndexFile->GetPictList();
        for (const TPict* copy : changed) {
            TPict* pict = list.LocatePicById(copy->Data.picture_id);
            if (!pict) {
                if (BringBackOfflinePict(*copy)) {
                    shown->FNeedsRefresh = true;
                }
                continue;
            }
            TakeChangedFile(*shown, *pict, *copy);
        }
    });
}

bool TFormBaseView::BringBackOfflinePict(const TPict& copy) {
    TPictList& offline = FIndexFile->GetOfflinePictList();
    TPict* found = offline.LocatePicById(copy.Data.picture_id);
    // A name the library already holds stays with its picture; the offline one waits.
    if (!found || FIndexFile->GetPictList().LocatePicByName(copy.FileName())) {
        return false;
    }
    std::unique_ptr<TPict> pict = offline.RemovePicFromList(found);
    pict->SetFileName(copy.FileName());
    pict->MarkModified();
    TPict* added = FIndexFile->AddNewPic(std::move(pict), false);
    added->FOnline = true;
    return true;
}

void TFormBaseView::TakeChangedFile(TFormBaseView& shown, TPict& pict, const TPict& copy) {
    pict.SetModified(true);
    const bool datesEqual = DateTimesNearlyEqual(pict.Data.filedate, copy.Data.filedate);
    if (pict.Data.filesize != copy.Data.filesize || !datesEqual) {
        pict.SetFilesize(copy.Data.filesize);
        pict.ForceRegenThumbnail();
    }
    if (pict.Data.file_create_dt != copy.Data.file_create_dt) {
        pict.Data.file_create_dt = copy.Data.file_create_dt;
    }
    if (pict.Data.deleted) {
        pict.SetDeleted(false);
        shown.FNeedsRefresh = true;
    }
    // Names compare exactly: "IMG.JPG" and "img.jpg" are two files here.
    if (pict.FileName() != copy.FileName() && !FIndexFile->GetPictList().LocatePicByName(copy.FileName())) {
        FIndexFile->ChangeFilename(pict, copy.FileName());
        pict.MarkModified();
    }
    if (!datesEqual) {
        pict.SetFileDate(copy.Data.filedate);
    }
}

void TFormBaseView::HandleRemovedPics(const std::vector<TPict*>& missing) {
    PlainGuard(" Error in FormBaseView.HandleRemovedPics: ", [&] {
        TFormBaseView* shown = CurrentBaseView ? CurrentBaseView() : this;
        if (!FIndexFile || !shown) {
            return;
        }
        TFormBaseView* library = LibraryView ? LibraryView() : this;
        for (const TPict* copy : missing) {
            TPict* pict = FIndexFile->GetPictList().LocatePicById(copy->Data.picture_id);
            if (!pict || !FIndexFile->GetPicDirs().IsPicDirOnline(pict->picdir_id)) {
                continue;
            }
            if (pict->Data.published != 0 && library &&
                !library->FRemovedSharedFiles.contains(pict->FileName())) {
                library->FRemovedSharedFiles << pict->FileName();
            }
            PicWasDeleted(pict->FileName());
            shown->FNeedsRefresh = true;
        }
        if (!missing.empty()) {
            ClearAllSelectedLists();
        }
    });
}

void TFormBaseView::PicWasDeleted(const QString& fileName) {
    PlainGuard("BaseView.PicWasDeleted: ", [&] {
        if (!FIndexFile) {
            return;
        }
        TPictList& list = FIndexFile->GetPictList();
        TPict* pict = list.LocatePicByName(fileName);
        if (!pict) {
            return;
        }
        pict->SetDeleted(true);
        pict->SetNewFlag(false);
        if (!pict->GetOrigFilename().isEmpty()) {
            if (TPict* original = list.LocatePicByName(pict->GetOrigFilename())) {
                original->SetNewFlag(true);
            }
        }
    });
}

void TFormBaseView::CheckForRemovedSharedFiles() {
    PlainGuard(" Error in FormBaseView.CheckForRemovedSharedFiles: ", [&] {
        TFormBaseView* library = LibraryView ? LibraryView() : this;
        if (!FIndexFile || !library || !(IsLibraryWritable && IsLibraryWritable())) {
            return;
        }
        // The prompt is modal and answers false at once while it is open, which would record
        // the names as website deletions without asking. They wait in the list instead, and the
        // call that opened the prompt asks about them when it closes.
        while (!library->FRemovedSharedFiles.isEmpty() &&
               !(RemovedPicsPromptOpen && RemovedPicsPromptOpen())) {
            const QStringList names = library->FRemovedSharedFiles;
            library->FRemovedSharedFiles.clear();
            if (!AskRemovedPics || !AskRemovedPics(names)) {
                RecordRemovedSharedFiles(*library, names);
            }
        }
    });
}

// Deletions the next sync carries to the online service.
void TFormBaseView::RecordRemovedSharedFiles(TFormBaseView& library, const QStringList& names) {
    TCvIndexFile* index = library.GetPicIndexFile();
    if (!index) {
        return;
    }
    TCvDB* db = LibraryDb ? LibraryDb->NdxDb.get() : nullptr;
    for (const QString& name : names) {
        if (const TPict* pict = index->GetPictList().LocatePicByName(name)) {
            index->AddDeletedObject(QStringLiteral("P"), pict->Data.picture_id, db, pict->GetOrigFilename());
        }
    }
}

TPict* TFormBaseView::AttemptToLocateDupPicByCRC(const QString& fileName) {
    return PlainGuard(" TFormBaseView.AttemptToLocateDupPicByCRC: ", [&]() -> TPict* {
        TFormBaseView* library = LibraryView ? LibraryView() : this;
        TCvIndexFile* index = library ? library->GetPicIndexFile() : nullptr;
        const TPict* pict = index ? index->GetPictList().LocatePicByName(fileName) : nullptr;
        if (!pict || pict->GetCrc() == 0 || pict->Data.filesize == 0) {
            return nullptr;
        }
        const TPictList& list = index->GetPictList();
        for (const TNonUniqueHashItem* entry = list.LocateFirstPicsBySize(pict->Data.filesize); entry;
             entry = list.LocateNextPicBySize(entry)) {
            auto* other = static_cast<TPict*>(entry->Obj);
            if (other != pict && other->GetCrc() == pict->GetCrc() && !other->Data.deleted) {
                return other;
            }
        }
        return nullptr;
    });
}
