// Display devices: every library picture the filter selects becomes a copy under the display
// folder, named by the device's template and resized when the settings ask for it.
#include "devices/sync/DeviceIndexSync.h"
#include "devices/sync/DisplaySync.h"
#include "devices/sync/DisplaySyncEngine.h"
#include "devices/sync/SyncFiles.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/LibPicTags.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/filters/FilterCriteria.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "devices/device/ImageDev.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

namespace {

// Plain copies in flight at once.
constexpr int kCopiesInFlight = 4;

// A null criterion means the filter sets no album or group limit, so every id passes. Otherwise
// the id must be one of the criterion's operands.
bool Allowed(const TFilterCriteria* criterion, const TGUID& id) {
    return !criterion || criterion->IndexOfIdOperand(id) >= 0;
}

} // namespace

// Returns a clean path strictly below the device's display folder, or throws. The refused path
// goes into skipped before the throw, so the caller's list names it even though no path comes
// back. FAT renaming comes before the containment check, so the string that is checked is the one
// that is returned.
QString SafeDestination(const TImageDev& device, const QString& name, QStringList& skipped) {
    const QString root = QDir::cleanPath(device.GetDevLocationPath());
    // Backslashes have to become slashes before cleanPath runs: outside Windows, Qt takes a
    // backslash for an ordinary character and would not collapse "a\..\b" to "b", which would hide
    // a climb out of the folder from the check below.
    QString dest = QDir::cleanPath(QString(name).replace(u'\\', u'/'));
    if (IsFatFileSystem(root)) {
        dest = FatSafePath(dest, root);
    }
    if (!IsStrictlyUnder(dest, root)) {
        skipped << dest;
        throw ECvPlainError("Destination outside the device refused: " + dest);
    }
    return dest;
}

// A file counts as the library's own on any one of three grounds: the picture list holds its path,
// it lies inside a watched folder, or its parent folder does by the picture folders' test. The
// last two also cover files the library has not indexed.
bool IsLibraryOwnFile(const TCvIndexFile& library, const QString& file) {
    const QString path = QDir::cleanPath(file);
    return library.GetPictList().LocatePicByName(path) != nullptr || library.IsFileInsideWatchDirs(path) ||
           library.GetPicDirs().IsPathWithinWatchFolders(
               IncludeTrailingPathDelimiter(QFileInfo(path).absolutePath()), true);
}

// Returns true when the file is gone afterwards, which includes a file that was already missing,
// so the caller can drop its record in both cases. Folders are refused, and so are links to
// folders, because isDir follows links. With a null library only the location and folder tests
// apply.
bool DeleteSyncedFile(const TImageDev& device, const TCvIndexFile* library, const QString& file,
                      QStringList& skipped) {
    const QString path = QDir::cleanPath(file);
    const QFileInfo info(path);
    bool refuse = !IsStrictlyUnder(path, device.GetDevLocationPath()) || info.isDir();
    if (!refuse && library) {
        refuse = IsLibraryOwnFile(*library, path);
    }
    if (refuse) {
        skipped << path;
        AddToLog("Device sync: left a file it may not delete: " + path);
        return false;
    }
    // A link is removed itself, never what it points to.
    return ::QFile::remove(path) || !info.exists();
}

// Removes a single level: a parent that becomes empty as a result stays. Hidden files count as
// content, a linked folder is left alone, and the display root itself is never removed.
void RemoveFolderIfEmpty(const QString& folder, const QString& root) {
    CvGuard("DeviceIndexSync.RemoveFolderIfEmpty : ", [&] {
        const QString path = QDir::cleanPath(folder);
        if (path != QDir::cleanPath(root) && IsStrictlyUnder(path, root) && QFileInfo(path).isDir() &&
            !QFileInfo(path).isSymLink() &&
            QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            QDir().rmdir(path);
        }
    });
}

// Renumbers the pictures of each album 1, 2, 3... in their present order. The sort is stable, so
// equal values keep list order: 0, 2.5, 2.5, 7 become 1, 2, 3, 4. SetupPicOnDisplayDevice rounds
// the value for the file name, and without this step 1.2 and 1.4 would both come out as 1.
void TDisplaySync::SetupUserSeqValues(TCvIndexFile& index) {
    CvGuard("DeviceIndexSync.SetupUserSeqValues : ", [&] {
        TCvAlbums& albums = index.GetAlbums();
        for (int i = 0; i < albums.GetCount(); ++i) {
            const TGUID id = albums.GetAlbum(i)->AlbumId();
            std::vector<TPict*> members;
            for (const auto& pict : index.GetPictList().Picts()) {
                if (pict->IsInAlbum(id)) {
                    members.push_back(pict.get());
                }
            }
            std::stable_sort(members.begin(), members.end(), [&](const TPict* a, const TPict* b) {
                return a->GetAlbumSeq(id) < b->GetAlbumSeq(id);
            });
            for (std::size_t n = 0; n < members.size(); ++n) {
                members[n]->SetAlbumSeq(id, float(n + 1));
            }
        }
    });
}

// Expresses the chosen display order as file dates on the source pictures in memory. It has to run
// before SetupPicOnDisplayDevice, which compares these dates with those of the existing copies and
// passes them on.
void TDisplaySync::SetupPSPFileDates() {
    CvGuard("DeviceIndexSync.SetupPSPFileDates : ", [&] {
        const TImageDevSettings& settings = S.Device->Settings;
        const TDateTime base = EncodeDate(2000, 1, 1);
        std::vector<TPict*> picts;
        for (const auto& pict : S.Source->GetPictList().Picts()) {
            picts.push_back(pict.get());
        }
        for (std::size_t i = 0; i < picts.size(); ++i) {
            TPict& pict = *picts[i];
            switch (settings.DisplayOrder) {
            case atPicDate:
                pict.SetFileDate(pict.GetPictDateOrFileDate());
                break;
            case atFilesize:
                // A TDateTime counts days, so dividing by 86400 gives one second per byte: 43200
                // bytes become noon on 1 January 2000, 86400 bytes midnight on 2 January. Larger
                // files sort later.
                pict.SetFileDate(base + double(pict.Data.filesize) / 86400.0);
                break;
            case atFileDAte:
                // The pictures already carry the date to sort by, so nothing changes.
                break;
            default:
                // Any other order uses the position in the list, one hour apart: the first picture
                // gets 01:00 on 1 January 2000, the 24th midnight on 2 January.
                pict.SetFileDate(base + double(i + 1) / 24.0);
                break;
            }
        }
    });
}

// Adds a record for a new copy, cloned from the library picture. The list takes ownership, and the
// returned pointer stays usable for the caller to set the action and destination.
TPict* TDisplaySync::AddDisplayMod(const TPict& pict) {
    return CvGuard("DeviceIndexSync.AddDisplayMod : ", [&] {
        auto copy = std::make_unique<TPict>();
        copy->Assign(pict);
        copy->SetDeleted(false);
        TPictList& mods = S.DeviceMods->GetPictList();
        // One picture can have several copies, one per group. The first may keep the picture's id;
        // once that id is in the list, each further copy needs its own, or lookups by id could not
        // tell them apart.
        if (mods.LocatePicById(pict.Data.picture_id)) {
            copy->AssignGuid();
        }
        return mods.AddPictToLists(std::move(copy));
    });
}

// Plans one copy of one picture and touches no file. It computes the destination, looks for an
// existing copy and records the action in Data.merge, which ApplyGenericDevChanges carries out
// later. A null group stands for a picture placed without an album, and its sequence number is
// then 0.
void TDisplaySync::SetupPicOnDisplayDevice(TPict& pict, TCvGroup* group) {
    CvGuard("DeviceIndexSync.SetupPicOnDisplayDevice: ", [&] {
        TImageDev& device = *S.Device;
        const TImageDevSettings& settings = device.Settings;
        float seq = 0;
        if (group && group->Album()) {
            seq = pict.GetAlbumSeq(group->Album()->AlbumId());
        }
        QString name =
            ComputeNewDeviceFilename(pict, device.GetImportFolder(), group, device.FullDisplayPathFormat(),
                                     settings.DispFnameFmt, int(std::lround(seq)), false);
        // A size limit in either direction switches the copy to JPEG, so the suffix is replaced
        // along with its dot: "b.c.png" becomes "b.c.jpg", and "b" without a suffix becomes
        // "b.jpg". This comes before the duplicate check, which must see the final name.
        if (settings.GetDisplayWidth() > 0 || settings.GetDisplayHeight() > 0) {
            const QFileInfo info(name);
            name = name.left(name.size() - info.suffix().size() - (info.suffix().isEmpty() ? 0 : 1)) + ".jpg";
        }
        name = GetNonDupDestName(*S.DeviceMods, SafeDestination(device, name, S.Skipped));
        // A display folder on a picture folder of the library: its files are never written,
        // replaced or moved by a display copy.
        const TCvIndexFile& library = S.Library();
        if (IsLibraryOwnFile(library, name)) {
            S.Skipped << name;
            AddToLog("Device sync: no display copy over the library's own file " + name);
            return;
        }
        TPict* copy = S.DeviceMods->GetPictList().LocatePicForSimpleSync(pict, name);
        // A match that is really a library file must not be refreshed, moved or renamed. Dropping
        // it leads to the branch that adds a separate copy under the new name.
        if (copy && IsLibraryOwnFile(library, copy->FileName())) {
            copy = nullptr;
        }
        if (copy) {
            // Any non-empty value keeps this record out of the removal pass in
            // ComputeSimplePictureChanges. The destination starts as the present file, so a copy
            // that needs no change stays where it is.
            copy->exists = QStringLiteral("Y");
            copy->SetDestFilename(copy->FileName());
            // Content counts as changed only when size and CRC both differ; with equal sizes the
            // CRCs are not even asked for. The branches are exclusive and run from most to least
            // work. Each one sets the new destination, so a rename that coincides with a refresh
            // or a date change is covered by that action.
            if (pict.Data.filesize != copy->Data.filesize && pict.GetCrc() != copy->GetCrc()) {
                copy->Data.merge = kSyncRefresh;
                copy->SetMergeDescr(QStringLiteral("File changed"));
                copy->SetDestFilename(name);
                // From here the record has the same shape as a newly added one: the file name
                // points to the library picture as the source, and the destination holds the path
                // on the device.
                copy->SetFileName(pict.FileName());
                copy->SetFilesize(pict.Data.filesize);
                copy->SetFileDate(pict.Data.filedate);
                copy->Data.height = pict.Data.height;
                copy->Data.width = pict.Data.width;
                copy->SetPicFormat(TPicFormatEnum(pict.Data.pic_format));
            } else if (device.IsPSP() && !FileTimesEqual(copy->Data.filedate, pict.Data.filedate)) {
                // On this device the date carries the sort order, so a differing date alone is
                // reason enough for an update, with the picture data left as it is.
                copy->SetFileDate(pict.Data.filedate);
                copy->Data.merge = kSyncUpdate;
                copy->SetDestFilename(name);
                copy->SetMergeDescr(QStringLiteral("Update timestamp (for sorting)"));
            } else if (name != copy->FileName()) {
                copy->SetFileDate(pict.Data.filedate);
                copy->Data.merge = kSyncUpdate;
                copy->SetMergeDescr(QStringLiteral("Move/Rename file"));
                copy->SetDestFilename(name);
            }
        } else {
            copy = AddDisplayMod(pict);
            copy->exists = QStringLiteral("N");
            copy->Data.merge = kSyncAdd;
            copy->SetFileDate(pict.Data.filedate);
            copy->SetDestFilename(name);
        }
        // The links run both ways. CopyThumbnailsToNdx follows the one from copy to picture. A
        // picture with several copies is linked to the one planned last.
        pict.SetMergeMatch2(copy);
        copy->SetMergeMatch2(&pict);
    });
}

// Plans the whole sync for devices that take plain files. A picture gets one copy per permitted
// group, then one per permitted album that no group has covered, or a single copy without a group
// if neither applied. Records that no picture claimed are then marked for removal, unless extras
// are to be kept.
void TDisplaySync::ComputeSimplePictureChanges(const TPicFilter* filter) {
    CvGuard("DeviceIndexSync.ComputeSimplePictureChanges : ", [&] {
        TImageDev& device = *S.Device;
        const TImageDevSettings& settings = device.Settings;
        // Blank means "not claimed yet". SetupPicOnDisplayDevice sets Y or N, so whatever is still
        // blank after the loop belongs to no selected picture.
        S.DeviceMods->GetPictList().SetAllExistsFlags(QString());
        // Dates or sequence numbers must be settled for all pictures before the loop, since
        // planning a copy reads them.
        if (device.IsPSP()) {
            SetupPSPFileDates();
        } else {
            SetupUserSeqValues(*S.Source);
        }
        const TFilterCriteria* criterion = filter ? filter->LocateCriteriaByFldType(fdcAlbumGroup) : nullptr;
        TCvAlbums& albums = S.Source->GetAlbums();
        const bool usesGroups = settings.DisplayPathUsesGroups();
        // A path built from groups also needs the album pass, so that a picture in an album but in
        // none of its usable groups still lands under that album.
        const bool usesAlbums = usesGroups || settings.DisplayPathUsesAlbums();
        std::vector<TPict*> picts;
        for (const auto& pict : S.Source->GetPictList().Picts()) {
            picts.push_back(pict.get());
        }
        for (TPict* pict : picts) {
            if (IsVideoFile(pict->FileName())) {
                continue;
            }
            int placed = 0;
            // Albums already served through a group. With a picture in groups G1 and G2 of album A
            // and also in album B, the group pass makes two copies and records A, and the album
            // pass adds one for B only: three in all.
            QList<TGUID> used;
            if (usesGroups) {
                for (int i = 0; i < pict->FUserGrps.GetCount(); ++i) {
                    TCvGroup* group = albums.FindGroupById(pict->FUserGrps.GetGuid(i));
                    if (!group || !group->Album() || !Allowed(criterion, group->GetId())) {
                        continue;
                    }
                    if (!used.contains(group->Album()->AlbumId())) {
                        used << group->Album()->AlbumId();
                    }
                    SetupPicOnDisplayDevice(*pict, group);
                    ++placed;
                }
            }
            if (usesAlbums) {
                for (int i = 0; i < pict->FAlbumIds.GetCount(); ++i) {
                    TCvAlbum* album = albums.FindAlbumById(pict->FAlbumIds.GetGuid(i));
                    if (!album || used.contains(album->AlbumId()) || !Allowed(criterion, album->AlbumId())) {
                        continue;
                    }
                    TCvGroup* all = album->GetAllGroup();
                    // The album pass needs a group to hand over, because the name and the sequence
                    // number are derived from it. An album without its catch-all group gets one
                    // here, in the source index.
                    if (!all) {
                        all = album->AddRootGroup(album->album_name, gtAll, 0);
                    }
                    SetupPicOnDisplayDevice(*pict, all);
                    ++placed;
                }
            }
            // Reached when the path uses neither groups nor albums, and also when the picture has
            // none that exist and pass the criterion.
            if (placed == 0) {
                SetupPicOnDisplayDevice(*pict, nullptr);
            }
        }
        if (!S.KeepExtra) {
            for (const auto& copy : S.DeviceMods->GetPictList().Picts()) {
                // Memberships are taken from the end until none are left; the loop relies on each
                // call shortening the list.
                while (copy->FAlbumIds.GetCount() > 0) {
                    copy->RemoveFromAlbum(copy->FAlbumIds.GetGuid(copy->FAlbumIds.GetCount() - 1));
                }
                if (!copy->exists.isEmpty()) {
                    continue;
                }
                // A display folder on a picture folder of the library: the library's files are
                // never removed, so the summary does not promise it.
                if (IsLibraryOwnFile(S.Library(), copy->FileName())) {
                    // SetupPicOnDisplayDevice may have listed the same path already, and it should
                    // be reported once.
                    if (!S.Skipped.contains(QDir::cleanPath(copy->FileName()))) {
                        S.Skipped << QDir::cleanPath(copy->FileName());
                    }
                    continue;
                }
                copy->Data.merge = kSyncRemove;
            }
        }
    });
}

// Hands one step to the installed player handler. The result is true or an exception, never false:
// a missing handler and a failed step both throw, and a failure without a text of its own gets the
// general "unavailable" message.
bool TDisplaySync::RunPlayerStep(int step) {
    const TPlayerDisplaySync& player = PlayerDisplaySync();
    if (!player) {
        throw ECvPlainError(kPlayerSyncUnavailable);
    }
    // The values are matched to the struct's members by position, so their order has to follow its
    // declaration. The two callbacks are left empty here and filled in below.
    TPlayerDisplaySyncArgs args{*S.Device,
                                S.Device->Settings,
                                *S.Source,
                                S.Local,
                                *S.DeviceMods,
                                S.Device->Index.get(),
                                S.KeepExtra,
                                {},
                                {}};
    args.Progress = [this](TPict* pict, const QString& text, int percent) {
        S.UpdateProgress(pict, text.isEmpty() ? QStringLiteral("Updating") : text, percent, 100);
    };
    // Read anew at each call, so a Cancel during the step becomes visible to the handler.
    args.Aborted = [this] { return S.Aborted; };
    QString error;
    if (!player(TPlayerSyncStep(step), args, error)) {
        throw ECvPlainError(error.isEmpty() ? kPlayerSyncUnavailable : error);
    }
    return true;
}

void TDisplaySync::ComputeIpodChanges() {
    CvGuard("DeviceIndexSync.ComputeIpodChanges : ",
            [&] { RunPlayerStep(int(TPlayerSyncStep::ComputeChanges)); });
}

// Only added and replaced copies take the thumbnail of their library picture; for a move or a new
// date the image is unchanged. It relies on the links made during planning and skips copies
// without one.
void TDisplaySync::CopyThumbnailsToNdx() {
    CvGuard("DeviceIndexSync.CopyThumbnailsToNdx : ", [&] {
        for (const auto& copy : S.DeviceMods->GetPictList().Picts()) {
            TPict* from = copy->MergeMatch2();
            if ((copy->Data.merge == kSyncAdd || copy->Data.merge == kSyncRefresh) && from &&
                from->VerifyThumbnailIsLoaded()) {
                copy->CopyThumbnail(*from);
            }
        }
    });
}

// Thumbnails are copied first for both kinds of device, while the planned actions are still set on
// the records.
void TDisplaySync::ApplyRemovableDevChanges() {
    CvGuard("DeviceIndexSync.ApplyRemovableDevChanges : ", [&] {
        CopyThumbnailsToNdx();
        if (S.Device->IsIpod()) {
            RunPlayerStep(int(TPlayerSyncStep::ApplyChanges));
        } else {
            ApplyGenericDevChanges();
        }
    });
}

// Carries out the plan in two phases: adds, replacements and moves first, then removals. A failure
// or Cancel in the first phase means nothing is removed. The completion callbacks change local
// variables and records without a lock, so they depend on being run by the queue on this thread,
// not on a worker.
void TDisplaySync::ApplyGenericDevChanges() {
    CvGuard("DeviceIndexSync.ApplyGenericDevChanges : ", [&] {
        TImageDev& device = *S.Device;
        TCvIndexFile& mods = *S.DeviceMods;
        TCvIndexFile& device_index = *device.Index;
        TPictList& list = mods.GetPictList();
        int total = 0;
        bool removals = false;
        std::vector<TPict*> order;
        for (const auto& copy : list.Picts()) {
            total += copy->Data.merge != kSyncNone ? 1 : 0;
            removals = removals || copy->Data.merge == kSyncRemove;
            order.push_back(copy.get());
        }
        // Avoids a division by zero when nothing is to be done. The total includes removals, and
        // the writing phase is scaled to 90: 5 of 10 done shows 45 percent.
        total = std::max(total, 1);
        const bool resized = device.Settings.GetDisplayWidth() > 0 || device.Settings.GetDisplayHeight() > 0;
        int done = 0;
        std::exception_ptr failure;
        // Names being written, as FAT sees them: two copies whose names differ only in case
        // would be one file there.
        QSet<QString> writing;
        // Resizes take every core; plain copies are bound by the medium, and a few in flight keep
        // it busy. Files go on the medium in one flush before anything relies on them.
        TSyncWorkQueue queue(resized ? QThread::idealThreadCount() : kCopiesInFlight);
        try {
            for (TPict* copy : order) {
                if (S.Aborted || failure) {
                    break;
                }
                const int percent = std::min(99, int(std::lround(double(done) / total * 90)));
                const quint8 action = copy->Data.merge;
                if (action == kSyncAdd || action == kSyncRefresh) {
                    const bool add = action == kSyncAdd;
                    S.UpdateProgress(copy,
                                     add ? QStringLiteral("Adding photo") : QStringLiteral("Replacing photo"),
                                     percent, -1);
                    auto job = std::make_shared<TDisplayCopyJob>(device.DisplayCopyJob(*copy));
                    const QString key = job->Dest.toLower();
                    // Waits for the earlier write to the same name. "Photo.JPG" and "photo.jpg"
                    // share a key, on any file system, so they are written one after the other.
                    if (writing.contains(key)) {
                        queue.Finish();
                    }
                    writing.insert(key);
                    // Taken while the record still describes the source, before TakeDisplayCopy
                    // updates it from the finished job.
                    const qint32 sourceCrc = copy->GetCrc();
                    // The worker gets only the job, which both lambdas keep alive through the
                    // shared pointer. The record itself is touched in the completion callback
                    // alone.
                    queue.Add([job] { TImageDev::WriteDisplayCopy(*job); },
                              [&, copy, job, add, key, sourceCrc](std::exception_ptr error) {
                                  // The name is released on failure as well. Only the first error
                                  // is kept, and a failed copy is neither counted nor recorded as
                                  // written.
                                  writing.remove(key);
                                  if (error) {
                                      if (!failure) {
                                          failure = error;
                                      }
                                      return;
                                  }
                                  TImageDev::TakeDisplayCopy(*copy, *job);
                                  if (resized) {
                                      // The copy remembers the CRC of the file it was made from.
                                      copy->Data.shrunk = 1;
                                      copy->Data.scrc = sourceCrc;
                                      copy->SetFilesize(job->OutSize);
                                  }
                                  ++(add ? device_index.FPicsAdded : device_index.FPicsRefreshed);
                                  ++done;
                              });
                } else if (action == kSyncUpdate) {
                    // A move may free or take a name a copy in flight writes: those finish first.
                    queue.Finish();
                    S.UpdateProgress(copy, QStringLiteral("Updating Photo"), 0, -1);
                    ++device_index.FPicsUpdated;
                    device.UpdateDisplayImageOnDevice(*copy);
                    ++done;
                    S.PumpEvents();
                }
            }
        } catch (...) {
            // The first failure is the one to report; the copies in flight still finish.
            if (!failure) {
                failure = std::current_exception();
            }
        }
        // Copies in flight finish and are recorded even after a failure or Cancel: their files
        // are whole and in place.
        queue.Finish();
        // Rethrown only once the queue is drained, because the callbacks refer to local variables
        // of this method.
        if (failure) {
            std::rethrow_exception(failure);
        }
        if (S.Aborted || !removals) {
            return;
        }
        // Copies are on the medium before anything on it is deleted.
        SyncFileSystemOf(device.GetDevLocationPath());
        const TCvIndexFile* library = &S.Library();
        // Runs backwards, since removing a record shifts those behind it, and a forward loop would
        // skip the next one.
        for (int i = list.Count() - 1; i >= 0; --i) {
            TPict* copy = list.GetPict(i);
            if (copy->Data.merge != kSyncRemove) {
                continue;
            }
            const QString file = copy->FileName();
            if (DeleteSyncedFile(device, library, file, S.Skipped)) {
                RemoveFolderIfEmpty(QFileInfo(file).absolutePath(), device.GetDevLocationPath());
                ++device_index.FPicsDeleted;
                list.RemovePicFromList(copy);
            } else {
                // The file is still there, because it was refused or could not be deleted. Its
                // record stays in the list, with the removal mark cleared.
                copy->Data.merge = kSyncNone;
            }
            S.PumpEvents();
        }
    });
}
