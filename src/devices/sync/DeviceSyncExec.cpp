// The execute phase: the library side into the open library, then the device library rebuilt
// beside the old one and renamed over it, the device files copied, replaced and deleted, and
// an entry in the device's sync log.
#include "devices/sync/DeviceIndexSync.h"
#include "devices/sync/DisplaySyncEngine.h"
#include "devices/sync/SyncFiles.h"
#include "devices/sync/SyncLog.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/core/streams/CRC.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/AmDBSchema.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictRoutines.h"
#include "Library/Utils/pict/list/PictList.h"
#include "devices/device/ImageDev.h"
#include "imaging/PictThumbnailBuild.h"
#include "platform/files/SafeFileReplace.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMultiHash>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>

// The hook lives in a function-local static and is returned by reference, so the program installs
// it by assigning to the result. While it is unset it tests false, and ReplacePictureOnLocal then
// goes straight to the copy without asking for a backup.
std::function<bool(const QString& fileName)>& SyncSavePicBackup() {
    static std::function<bool(const QString&)> hook;
    return hook;
}

std::function<std::chrono::system_clock::time_point()>& SyncClock() {
    static std::function<std::chrono::system_clock::time_point()> clock;
    return clock;
}

// WriteDeviceLibrary calls this for backup devices only, inside the open transaction on the new
// library. An implementation must therefore write through the database it is given and leave the
// commit to the caller.
std::function<void(TCvDB& db)>& SyncSetupInitialLayouts() {
    static std::function<void(TCvDB&)> hook;
    return hook;
}

namespace {

// Backup copies in flight at once.
constexpr int kBackupCopiesInFlight = 4;
// Shared by the guard around AddPictureToBackupDevice and by its completion callback, which runs
// later and outside that guard. A failed copy on a worker thus reads the same as a failure while
// queueing it.
constexpr const char* kAddToBackupPrefix = "DeviceIndexSync.AddPictureToBackupDevice: ";

// A picture without a thumbnail is still worth having, so a failure is logged and swallowed here
// and never stops the sync. It runs on the interface thread for single replacements and on queue
// workers for backup copies.
void BuildThumb(TPict& pict, int size) {
    try {
        BuildThumbnail(pict, size, size);
    } catch (const std::exception& e) {
        AddToLog("Device sync: no thumbnail for " + pict.FileName() + ": " + ExceptionMessage(e));
    }
}

// Carries the descriptive data of a picture across: texts, date, keywords, rating, web settings,
// albums and groups. File size, file date, CRC and thumbnail are left alone because they describe
// the file on the target's side; the methods that copy a file set those themselves.
void UpdatePicForSync(TPict& target, const TPict& source) {
    CvGuard("TDeviceIndexSync.UpdatePicForSync : ", [&] {
        target.SetCaption(source.caption);
        target.SetComment(source.comment);
        target.SetAuthor(source.author);
        target.SetCopyright(source.copyright);
        target.SetPictDate(source.Data.pict_date);
        target.SetDateAccuracy(source.Data.date_accuracy);
        target.AssignKeywords(source.FKeywordList);
        target.SetOrigFilename(source.FileName());
        target.SetRating(source.GetRating());
        target.SetPublishedToWeb(source.Data.published);
        target.SetWebReduce(source.Data.web_reduce);
        target.SetWebCompression(source.Data.web_compression);
        target.SetNewFlag(false);
        target.SetAlbumIdSeqList(source.GetAlbumIdSeqList());
        // Emptied from the end, then refilled below, so the target finishes with exactly the
        // source's groups rather than a union of both. Null ids in the source are passed over.
        while (target.FUserGrps.GetCount() > 0) {
            target.RemoveFromGroup(target.FUserGrps.GetGuid(target.FUserGrps.GetCount() - 1));
        }
        for (int i = 0; i < source.FUserGrps.GetCount(); ++i) {
            if (!IsNullGuid(source.FUserGrps.GetGuid(i))) {
                target.AddToGroup(source.FUserGrps.GetGuid(i));
            }
        }
        // The target must not end up older than the source. With the target at 10:00 and the
        // source at 09:00 the target is stamped with the present time; with the target at 09:00
        // and the source at 10:00 it takes 10:00. Equal times also give the present time.
        if (target.Data.mod_dt >= source.Data.mod_dt) {
            target.SetModDateNow();
        } else {
            target.Data.mod_dt = source.Data.mod_dt;
        }
        target.MarkModified();
    });
}

// A device folder that is also a watch folder of the library keeps the library's marker file.
void WriteDeviceIdFile(TPicDir& dir, const TCvIndexFile& library) {
    if (!library.GetPicDirs().IsPathWithinWatchFolders(IncludeTrailingPathDelimiter(dir.FPath), true)) {
        dir.WriteIdFile();
    }
}

// The file matches the record: its size, and its CRC when the record has one.
bool MatchesRecord(const QString& file, const TPict& record) {
    // The size is compared first because it costs no reading. A record CRC of 0 means none is
    // known, so the size alone decides. Otherwise an unreadable file counts as no match. Records
    // hold the CRC signed while FileCrc32 gives it unsigned, hence the cast: 0xFFFFFFFF on one
    // side equals -1 on the other.
    const QFileInfo info(file);
    if (!info.isFile() || info.size() != record.Data.filesize) {
        return false;
    }
    quint32 crc = 0;
    return record.GetCrc() == 0 || (FileCrc32(file, crc) && qint32(crc) == record.GetCrc());
}

// What the user reads when the device has no room left; SQLite's own text would show the
// statement it ran.
// A folder of the device the sync must write and cannot, with the system's reason.
QString FolderNotWritableText(const QString& folder, const QString& reason) {
    return "The folder " + QDir::cleanPath(folder) + " cannot be written: " + reason;
}

// Used for a single picture and for the device library alike, so that a full device reads the same
// to the user whichever write ran out of room.
QString DeviceFullText(const QString& what) {
    return "The device is full: there is no room for " + what;
}

} // namespace

// One run of the execute phase, made on the stack by ExecuteMerge. It keeps no state of its own:
// the change indexes, the error text, the cancel flag and the device are all reached through S,
// which must outlive it. The library side runs before the device side.
class TSyncExecution {
public:
    explicit TSyncExecution(TDeviceIndexSync& sync) : S(sync) {}

    void DoLocalSync();
    bool DoDeviceSync();

private:
    void ApplyAlbumChangesToLocal();
    void ApplyDevicePictureChanges();
    void AddPictureToLocal(TPict& copy);
    void ReplacePictureOnLocal(TPict& pict, TPict& copy);
    void ApplyAlbumChangesToDevice();
    void ApplyPictureChangesToDevice();
    // The record and file checks on this thread; the copy, its check and the record's thumbnail
    // on the queue's workers; the record joins the device index when its copy is whole.
    void AddPictureToBackupDevice(TPict& copy, TSyncWorkQueue& queue, std::exception_ptr& failure, int& done);
    void ReplacePictureOnDevice(TPict& pict, TPict& copy);
    void SetupBackupDevicePicDirs(TCvDB& db);
    void SetupDisplayDevicePicDir(TCvDB& db);
    // The device pictures whose files are not in place leave the device library.
    void DropMissingFiles(TCvIndexFile& index);
    // The backup folder of a watch folder of the library on the device.
    QString BackupFolderOf(const QString& picDirId) const;
    // Files in the backup folders that the device library does not name: whole copies of library
    // pictures that a sync made before it could not write the device library (a full device).
    void RemoveUnrecordedCopies();
    void WriteDeviceLibrary(TCvIndexFile& index, bool backup);

    TDeviceIndexSync& S;
};

// Albums go first because the picture changes assign album and group ids taken from the change
// index; the albums those ids name should exist by then.
void TSyncExecution::DoLocalSync() {
    CvGuard("DeviceIndexSync.DoLocalSync: ", [&] {
        ApplyAlbumChangesToLocal();
        ApplyDevicePictureChanges();
    });
}

// Walks the albums of LocalMods and acts on each one's merge action; albums with any other action
// are passed over. Work is looked up by id for updates and removals, so an album that has
// meanwhile left the library is skipped without an error.
void TSyncExecution::ApplyAlbumChangesToLocal() {
    CvGuard("DeviceIndexSync.ApplyAlbumChangesToLocal : ", [&] {
        TCvIndexFile& local = *S.Local;
        TCvAlbums& albums = local.GetAlbums();
        TCvAlbums& mods = S.LocalMods->GetAlbums();
        for (int i = 0; i < mods.GetCount(); ++i) {
            TCvAlbum* c = mods.GetAlbum(i);
            if (c->MergeAction == kSyncAdd) {
                // An album of the same name counts as the same album even under another id, and
                // the id is tried only after that. When either lookup succeeds, the library's
                // album keeps its contents and nothing is added. The device side is stricter and
                // throws in both cases.
                TCvAlbum* album = albums.FindAlbumByName(c->album_name);
                if (!album) {
                    album = albums.FindAlbumById(c->AlbumId());
                }
                if (!album) {
                    album = albums.Add();
                    album->AssignWithoutChildren(*c);
                    album->CopyGroupStructure(*c, true);
                    ++local.FAlbumsAdded;
                }
                album->MergeAction = kSyncNone;
            } else if (c->MergeAction == kSyncUpdate) {
                TCvAlbum* album = albums.FindAlbumById(c->AlbumId());
                if (!album) {
                    continue;
                }
                TCvAlbum* other = albums.FindAlbumByName(c->album_name);
                // Only a change of name can collide. If the album "Trip" is to become "Rome" while
                // a different id already holds "Rome", the update is refused before anything is
                // changed. Finding the album itself under the new name, or nobody, is fine.
                if (album->album_name != c->album_name && other && other->AlbumId() != c->AlbumId()) {
                    throw ECvPlainError("Trying to update duplicate ID album to local: " + c->album_name);
                }
                album->UpdateFromMerge(c);
                // The later of the two times wins, so a merge never moves an album's modification
                // time backwards.
                album->mod_dt = std::max(album->mod_dt, c->mod_dt);
                ++local.FAlbumsUpdated;
            } else if (c->MergeAction == kSyncRemove) {
                if (TCvAlbum* album = albums.FindAlbumById(c->AlbumId())) {
                    // The id and name are copied out before RemoveAlbum, since the album must not
                    // be touched after it. Both are needed for the deletion record that follows.
                    const TGUID id = album->AlbumId();
                    const QString name = album->album_name;
                    local.RemoveAlbum(album);
                    local.AddDeletedObject(QStringLiteral("A"), id, S.LibDb(), name);
                    ++local.FAlbumsDeleted;
                }
            }
        }
        // Checked after the loop, so that the comparison takes in the albums just added and
        // removed.
        if (!local.CheckRelativeOrder(*S.LocalMods, false)) {
            albums.UpdateModDt();
        }
    });
}

// Applies the picture part of LocalMods to the library. The copies are gathered as plain pointers
// first; LocalMods keeps owning them. Only additions and refreshes count towards the total,
// because they are the ones that move a file and take time.
void TSyncExecution::ApplyDevicePictureChanges() {
    CvGuard("DeviceIndexSync.ApplyDevicePictureChanges: ", [&] {
        TCvIndexFile& local = *S.Local;
        TPictList& library = local.GetPictList();
        std::vector<TPict*> copies;
        int total = 0;
        for (const auto& copy : S.LocalMods->GetPictList().Picts()) {
            copies.push_back(copy.get());
            total += copy->Data.merge == kSyncAdd || copy->Data.merge == kSyncRefresh ? 1 : 0;
        }
        int done = 0;
        for (TPict* copy : copies) {
            // Progress by files finished, held at 99 until the loop is over. With three files, one
            // done gives 33 and all three done would give 100 but shows 99. A total of 0 is
            // divided as 1, giving 0 instead of a division by zero.
            const int percent = std::min(99, int(std::lround(double(done) / std::max(total, 1) * 100)));
            switch (copy->Data.merge) {
            case kSyncAdd:
                S.UpdateProgress(copy, QStringLiteral("Adding to PC"), -1, percent);
                AddPictureToLocal(*copy);
                ++local.FPicsAdded;
                ++done;
                break;
            case kSyncUpdate:
                S.UpdateProgress(copy, QStringLiteral("Updating on PC"), -1, percent);
                if (TPict* pict = library.LocatePicById(copy->Data.picture_id)) {
                    UpdatePicForSync(*pict, *copy);
                    ++local.FPicsUpdated;
                }
                break;
            case kSyncRefresh:
                if (TPict* pict = library.LocatePicById(copy->Data.picture_id)) {
                    S.UpdateProgress(copy, QStringLiteral("Refreshing Image"), -1, percent);
                    ++local.FPicsRefreshed;
                    ReplacePictureOnLocal(*pict, *copy);
                    ++done;
                }
                break;
            case kSyncRemove:
                // The picture only leaves its albums: a sync never deletes a library file.
                if (TPict* pict = library.LocatePicById(copy->Data.picture_id)) {
                    CvGuard("DeviceIndexSync.RemovePictureFromLocal: ", [&] {
                        while (pict->FAlbumIds.GetCount() > 0) {
                            pict->RemoveFromAlbum(pict->FAlbumIds.GetGuid(pict->FAlbumIds.GetCount() - 1));
                        }
                        while (pict->FUserGrps.GetCount() > 0) {
                            pict->RemoveFromGroup(pict->FUserGrps.GetGuid(pict->FUserGrps.GetCount() - 1));
                        }
                        pict->MarkModified();
                    });
                }
                break;
            default:
                break;
            }
            S.PumpEvents();
            // Cancel arrives while events are pumped, so the flag is tested right after that. The
            // picture in hand has been dealt with completely, and the rest stay as they were.
            if (S.Aborted) {
                break;
            }
        }
        S.UpdateProgress(nullptr, QString(), -1, 100);
    });
}

// Brings a device picture into the library: choose a free name, clear a deleted record out of the
// way, copy the file, then make the record under the device's picture id. Keeping that id is what
// lets both sides recognise the picture as the same one later.
void TSyncExecution::AddPictureToLocal(TPict& copy) {
    CvGuard("DeviceIndexSync.AddPictureToLocal: ", [&] {
        TCvIndexFile& local = *S.Local;
        const QString deviceFile = copy.FileName();
        // New files go to the DevSync folder below the import folder. A device file without an
        // extension is given one, so "IMG_1" is asked for as "DevSync/IMG_1.jpg", and the
        // underscore is what MakeUniqueFilename is given for telling equal names apart.
        QString name = CvGuard("DeviceIndexSync.ComputeNewLocalFilename : ", [&] {
            QString file = QFileInfo(deviceFile).fileName();
            if (QFileInfo(file).suffix().isEmpty()) {
                file += QStringLiteral(".jpg");
            }
            return MakeUniqueFilename(IncludeTrailingPathDelimiter(S.Device->GetImportFolder()) + "DevSync/" +
                                          file,
                                      QStringLiteral("_"));
        });
        TPictList& list = local.GetPictList();
        // A record may stand in the way by file name or by picture id. A live one is a conflict
        // and throws, which ends the library phase. One marked deleted only reserves the id, so it
        // is dropped to let the picture come back.
        TPict* existing = list.LocatePicByName(name);
        if (!existing) {
            existing = list.LocatePicById(copy.Data.picture_id);
        }
        if (existing && !existing->Data.deleted) {
            throw ECvPlainError("Trying to add Picture to Local with duplicate Id or Filename: " +
                                deviceFile);
        }
        if (existing) {
            // The id is read from the record before RemovePicFromList takes the record out; the
            // two calls cannot be swapped.
            local.RemoveFromDeletedList(existing->Data.picture_id);
            list.RemovePicFromList(existing);
        }
        // The file first: a picture whose copy failed gets no record.
        const QString folder = QFileInfo(name).absolutePath();
        if (!QDir().mkpath(folder)) {
            throw ECvPlainError("Cannot create directory " + folder);
        }
        QString error;
        RunOffUiThread([&] { error = CopyFileWhole(deviceFile, name, copy.GetCrc()); });
        // A failed copy is collected rather than thrown, so the remaining pictures are still
        // tried. The text left in LastError later makes ExecuteMerge skip the device phase and
        // return false.
        if (!error.isEmpty()) {
            S.LastError += (S.LastError.isEmpty() ? QString() : QStringLiteral("\r\n")) + error;
            return;
        }
        std::unique_ptr<TPict> record = TPict::CreateWithInit(name);
        record->SetUniqueId(copy.Data.picture_id);
        // The index takes ownership of the record here; from now on only the returned pointer may
        // be used, as the local one is empty after the move.
        TPict* added = local.AddNewPic(std::move(record), false);
        added->SetDeleted(false);
        UpdatePicForSync(*added, copy);
        // UpdatePicForSync leaves the file's own data out, so it is set here. The values come from
        // the device record, whose CRC was also handed to the copy.
        added->SetFilesize(copy.Data.filesize);
        added->SetFileDate(copy.Data.filedate);
        added->SetCrc(copy.GetCrc());
        // Needs the albums and the published flag that UpdatePicForSync has just set: a picture
        // that ended up in no album does not stay published.
        if (added->Data.published && added->FAlbumIds.GetCount() == 0) {
            added->SetPublishedToWeb(0);
        }
        BuildThumb(*added, S.ThumbSize);
        added->SetOrigFilename(deviceFile);
        added->SetDeleted(false);
    });
}

// Overwrites a library original with the device's file, so it passes two checks before the
// original is touched: the device file must match its record, and the backup hook, if installed,
// must succeed. Each failure is added to LastError and returns, leaving the library record as it
// was and letting the next picture proceed.
void TSyncExecution::ReplacePictureOnLocal(TPict& pict, TPict& copy) {
    CvGuard("DeviceIndexSync.ReplacePictureOnLocal: ", [&] {
        pict.Data.merge = kSyncNone;
        const QString deviceFile = copy.FileName();
        const QString original = pict.FileName();
        if (!MatchesRecord(deviceFile, copy)) {
            S.LastError += "The device file does not match its record: " + deviceFile + "\r\n";
            return;
        }
        if (SyncSavePicBackup() && !SyncSavePicBackup()(original)) {
            S.LastError += "Cannot keep a backup of " + original + "\r\n";
            return;
        }
        QString error;
        RunOffUiThread([&] { error = CopyFileWhole(deviceFile, original, copy.GetCrc()); });
        if (!error.isEmpty()) {
            S.LastError += error + "\r\n";
            return;
        }
        // Reached only after a complete copy, so that the record never describes a file that did
        // not arrive. The thumbnail is built afterwards, from the new contents.
        pict.SetFilesize(copy.Data.filesize);
        pict.SetFileDate(copy.Data.filedate);
        pict.SetCrc(copy.GetCrc());
        BuildThumb(pict, S.ThumbSize);
        pict.MarkModified();
    });
}

// Brings the device in line with DeviceMods and writes its library last, when it is known which
// files are really there. It returns true whenever it returns at all; failures reach ExecuteMerge
// as an exception or, for a display device, as text in LastError.
bool TSyncExecution::DoDeviceSync() {
    return CvGuard("DeviceIndexSync.DoDeviceSync: ", [&] {
        TImageDev& device = *S.Device;
        device.CloseAllFiles();
        // A device set up as neither backup nor display has nothing to be written, which counts as
        // success. The same goes for a cancel that came during the library phase.
        if (S.Aborted || (!device.Settings.BackupDevice && !device.Settings.DisplayDevice)) {
            return true;
        }
        // Said at once, rather than through the first folder the sync fails to make.
        if (IsReadOnlyFileSystem(device.GetDevLocationPath())) {
            throw ECvPlainError("The device is read-only: " + QDir::cleanPath(device.GetDevLocationPath()) +
                                ". Nothing was written to it.");
        }
        // No scan walks a device: what a sync cut short by a pulled card or a kill left behind
        // goes here, once it is old enough to belong to no running copy. The walk of a large card
        // takes a while: it runs off the window's thread, as the sync's copies do.
        const auto now = SyncClock() ? SyncClock()() : std::chrono::system_clock::now();
        int removed = 0;
        RunOffUiThread([&] { removed = RemoveStaleReplaceTemps(device.GetDevLocationPath(), now); });
        if (removed > 0) {
            AddToLog("Device sync: removed " + QString::number(removed) + " stale temporary files from " +
                     device.GetDevLocationPath());
        }
        TCvIndexFile& index = *device.Index;
        // The filtered source carries no watch folders: the open library's are the ones.
        index.GetPicDirs().Assign(S.Library().GetPicDirs());
        if (device.Settings.BackupDevice) {
            // Must come before the changes are applied: the index then still matches what the
            // device library names, and no copy is in flight that could be taken for a leftover.
            // The room it frees is also there for the new copies.
            RemoveUnrecordedCopies();
            try {
                ApplyAlbumChangesToDevice();
                ApplyPictureChangesToDevice();
            } catch (...) {
                // Even a failed sync records what it achieved: entries without a file are dropped
                // and the library is written, so the copies that did arrive are known next time.
                // The exception is kept first because the nested try may catch another one, and
                // the original is the one passed on.
                const std::exception_ptr first = std::current_exception();
                DropMissingFiles(index);
                try {
                    WriteDeviceLibrary(index, true);
                } catch (const std::exception& e) {
                    // The first failure says why the sync stopped (a full device makes both).
                    AddToLog("Device sync: the device library was not written either: " +
                             ExceptionMessage(e));
                }
                std::rethrow_exception(first);
            }
            DropMissingFiles(index);
            WriteDeviceLibrary(index, true);
        } else {
            // A failure here is kept as text instead of being thrown, so that the library is still
            // written for the pictures that did reach the device. The text alone makes
            // ExecuteMerge report failure.
            try {
                TDisplaySync(S).ApplyRemovableDevChanges();
            } catch (const std::exception& e) {
                S.LastError = ExceptionMessage(e);
            }
            // A backup device has its index changed step by step and that index is saved. A
            // display device's library is written from DeviceMods instead, so that is the index to
            // check for missing files.
            DropMissingFiles(*S.DeviceMods);
            WriteDeviceLibrary(*S.DeviceMods, false);
        }
        device.CloseAllFiles();
        S.UpdateProgress(nullptr, QString(), 100, 100);
        return true;
    });
}

// The device's counterpart of ApplyAlbumChangesToLocal, working on the device index from
// DeviceMods. Events are handled after each album, but a cancel is not acted on here; the picture
// loop that follows looks at it. No deletion record is made for a removed album.
void TSyncExecution::ApplyAlbumChangesToDevice() {
    CvGuard("DeviceIndexSync.ApplyAlbumChangesToDevice : ", [&] {
        TCvIndexFile& index = *S.Device->Index;
        TCvAlbums& albums = index.GetAlbums();
        TCvAlbums& mods = S.DeviceMods->GetAlbums();
        for (int i = 0; i < mods.GetCount(); ++i) {
            TCvAlbum* c = mods.GetAlbum(i);
            if (c->MergeAction == kSyncAdd) {
                PlainGuard("Problem adding album: ", [&] {
                    // Both clashes, by name and by id, are ruled out before Add, so a refused
                    // album leaves no empty entry behind in the device index.
                    if (albums.FindAlbumByName(c->album_name)) {
                        throw ECvPlainError("Trying to add duplicate named album to device: " +
                                            c->album_name);
                    }
                    if (albums.FindAlbumById(c->AlbumId())) {
                        throw ECvPlainError("Trying to add duplicate ID album to device: " + c->album_name);
                    }
                    TCvAlbum* album = albums.Add();
                    album->Assign(*c);
                    album->MergeAction = kSyncNone;
                    album->UpdateModDt();
                    ++index.FAlbumsAdded;
                });
            } else if (c->MergeAction == kSyncUpdate) {
                PlainGuard("Problem updating album: ", [&] {
                    ++index.FAlbumsUpdated;
                    TCvAlbum* album = albums.FindAlbumById(c->AlbumId());
                    if (!album) {
                        return;
                    }
                    TCvAlbum* other = albums.FindAlbumByName(c->album_name);
                    if (album->album_name != c->album_name && other && other->AlbumId() != c->AlbumId()) {
                        throw ECvPlainError("Trying to update duplicate ID album to device: " +
                                            c->album_name);
                    }
                    // Merged into the existing album rather than replacing it, and the later
                    // modification time is kept, as on the library side.
                    album->UpdateFromMerge(c);
                    album->mod_dt = std::max(album->mod_dt, c->mod_dt);
                });
            } else if (c->MergeAction == kSyncRemove) {
                PlainGuard("Problem removing album: ", [&] {
                    if (TCvAlbum* album = albums.FindAlbumById(c->AlbumId())) {
                        index.RemoveAlbum(album);
                        ++index.FAlbumsDeleted;
                    }
                });
            }
            S.PumpEvents();
        }
        if (!index.CheckRelativeOrder(*S.DeviceMods, false)) {
            albums.UpdateModDt();
        }
    });
}

// Works in two passes. The first goes through the change list, queueing additions and doing
// updates and refreshes on the spot, while removals are only noted. Then the queue is drained, and
// only if nothing failed and nobody cancelled are the removals carried out, so a device never
// loses pictures to a sync that did not get its copies done.
void TSyncExecution::ApplyPictureChangesToDevice() {
    CvGuard("DeviceIndexSync.ApplyPictureChangesToDevice : ", [&] {
        TCvIndexFile& index = *S.Device->Index;
        TPictList& list = index.GetPictList();
        std::vector<TPict*> copies;
        int total = 0;
        for (const auto& copy : S.DeviceMods->GetPictList().Picts()) {
            copies.push_back(copy.get());
            total += copy->Data.merge == kSyncAdd || copy->Data.merge == kSyncRefresh ? 1 : 0;
        }
        int done = 0;
        std::vector<TPict*> removals;
        // Holds the first failure, set either by a completion callback or by the catch below. It
        // and the counter are declared before the queue because queued callbacks refer to them,
        // and locals are destroyed in reverse order.
        std::exception_ptr failure;
        // A few copies in flight keep the medium busy; each is checked and gets its thumbnail on
        // its worker, and is recorded here in list order.
        TSyncWorkQueue queue(kBackupCopiesInFlight);
        try {
            for (TPict* copy : copies) {
                // Completion callbacks store a failure instead of throwing, so the loop has to
                // look for one before it starts further work.
                if (failure) {
                    break;
                }
                const int percent = std::min(99, int(std::lround(double(done) / std::max(total, 1) * 100)));
                switch (copy->Data.merge) {
                case kSyncAdd:
                    ++index.FPicsAdded;
                    S.UpdateProgress(copy, QStringLiteral("Adding image to device"), percent, -1);
                    // This only queues the copy; the counter moves when the copy completes. With 8
                    // files in all, 4 finished and 2 in flight, the bar shows 50.
                    AddPictureToBackupDevice(*copy, queue, failure, done);
                    // The worker has its own record and does not read this copy, so the copy's
                    // thumbnail can go at once. Otherwise memory would grow with the number of
                    // pictures added.
                    copy->FreeThumbnailMemory();
                    break;
                case kSyncUpdate:
                    if (TPict* pict = list.LocatePicById(copy->Data.picture_id)) {
                        UpdatePicForSync(*pict, *copy);
                        ++index.FPicsUpdated;
                    }
                    break;
                case kSyncRemove:
                    // Put off until all copies are in place; see the second pass below.
                    removals.push_back(copy);
                    break;
                case kSyncRefresh:
                    if (TPict* pict = list.LocatePicById(copy->Data.picture_id)) {
                        // The file it rewrites may be one a copy in flight was given.
                        queue.Finish();
                        ++index.FPicsRefreshed;
                        S.UpdateProgress(pict, QStringLiteral("Refreshing image on device"), percent, -1);
                        ReplacePictureOnDevice(*pict, *copy);
                        // ReplacePictureOnDevice throws when the file could not be replaced, so
                        // the descriptive data is updated only together with the new file.
                        UpdatePicForSync(*pict, *copy);
                        ++done;
                    }
                    break;
                default:
                    break;
                }
                S.PumpEvents();
                if (S.Aborted) {
                    break;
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
        if (failure) {
            std::rethrow_exception(failure);
        }
        // A cancel up to this point leaves every picture due for removal on the device, while the
        // copies already finished stay recorded in the index.
        if (S.Aborted) {
            return;
        }
        // Deletions after every copy, and after the copies are on the medium.
        if (!removals.empty()) {
            // Additions and refreshes were copied without a flush of their own. This one puts them
            // on the medium before the first file is deleted, so losing power in between cannot
            // cost both the new and the old pictures.
            SyncFileSystemOf(S.Device->GetDevLocationPath());
        }
        for (TPict* copy : removals) {
            S.UpdateProgress(nullptr, QStringLiteral("Removing picture from device"), 99, -1);
            CvGuard("DeviceIndexSync.RemovePictureFromDevice: ", [&] {
                TPict* pict = list.LocatePicById(copy->Data.picture_id);
                if (!pict) {
                    return;
                }
                // The record goes only when the file did. A picture whose file was refused or
                // could not be deleted stays in the index, so the device library keeps naming what
                // is still there.
                if (DeleteSyncedFile(*S.Device, &S.Library(), pict->FileName(), S.Skipped)) {
                    list.RemovePicFromList(pict);
                    ++index.FPicsDeleted;
                }
            });
            S.PumpEvents();
        }
        S.UpdateProgress(nullptr, QString(), 100, -1);
    });
}

// Prepares one addition here and leaves the copying to a worker. The callback refers to the copy,
// the failure and the counter, so all three must live until the queue is drained; the caller calls
// Finish before it returns or rethrows.
void TSyncExecution::AddPictureToBackupDevice(TPict& copy, TSyncWorkQueue& queue, std::exception_ptr& failure,
                                              int& done) {
    CvGuard(kAddToBackupPrefix, [&] {
        TCvIndexFile& index = *S.Device->Index;
        TPictList& list = index.GetPictList();
        const QString dest = copy.GetDestFilename();
        // Source and destination are the same path, so the file already is where it belongs. It
        // counts as done, with no copy and no new record.
        if (dest == copy.FileName()) {
            ++done;
            return;
        }
        TPict* old = list.LocatePicByName(dest);
        if (!old) {
            old = list.LocatePicById(copy.Data.picture_id);
        }
        // A record holding the destination name or the picture's id makes way now, and the new one
        // joins only when its copy is whole. If the copy fails, neither is in the index, which
        // keeps the library from describing a file in doubt.
        if (old) {
            index.RemoveFromDeletedList(old->Data.picture_id);
            list.RemovePicFromList(old);
        }
        if (!QDir().mkpath(QFileInfo(dest).absolutePath())) {
            throw ECvPlainError("Error copying image to: " + dest);
        }
        // The record is the worker's until its copy is whole.
        auto record = std::make_shared<std::unique_ptr<TPict>>(std::make_unique<TPict>());
        TPict& made = **record;
        // Everything is taken over from the copy and then corrected for life on the device: the
        // path becomes the destination, and the destination name, merge action, new flag and
        // archive ids, which concern the library or this run, are reset.
        made.Assign(copy);
        made.SetFileName(dest);
        made.SetDestFilename(QString());
        made.SetDeleted(false);
        made.Data.merge = kSyncNone;
        made.SetNewFlag(false);
        made.FArchiveIds.Clear();
        // Taken out on this thread so that the worker depends neither on the copy nor on the
        // fields of the sync object.
        const QString source = copy.FileName();
        const qint32 crc = copy.GetCrc();
        const int thumbSize = S.ThumbSize;
        queue.Add(
            [record, source, dest, crc, thumbSize] {
                WholeCopyFailure failure;
                // At most five attempts. A success or a lack of room ends the loop early; for
                // anything else the failure of the last attempt is the one reported.
                for (int attempt = 0; attempt < 5; ++attempt) {
                    // Flushed with the whole device before its library is renamed into place.
                    failure = CopyFileWholeWithErrno(source, dest, crc, false);
                    // A full device stays full: another attempt only writes the same bytes again.
                    if (failure.Text.isEmpty() || IsNoRoomFailure(failure.Errno)) {
                        break;
                    }
                }
                if (!failure.Text.isEmpty()) {
                    // The detailed reason goes to the log, while the exception carries the shorter
                    // text the user gets to read.
                    AddToLog(failure.Text);
                    if (IsNoRoomFailure(failure.Errno)) {
                        throw ECvPlainError(DeviceFullText(dest));
                    }
                    throw ECvPlainError("Error copying image to: " + dest);
                }
                // A thumbnail that came along with the copy is reused. Otherwise one is built from
                // the file on the device, as the record's name already points there.
                if (!(*record)->HasThumbnailLoaded()) {
                    BuildThumb(**record, thumbSize);
                }
            },
            [this, record, &copy, &failure, &done](std::exception_ptr error) {
                if (error) {
                    try {
                        // The error was thrown on a worker, outside the guard of this method.
                        // Rethrowing it inside a guard gives it the usual prefix; it is then
                        // stored, not thrown, and only if it is the first. The record is dropped
                        // without entering the index.
                        CvGuard(kAddToBackupPrefix, [&] { std::rethrow_exception(error); });
                    } catch (...) {
                        if (!failure) {
                            failure = std::current_exception();
                        }
                    }
                    return;
                }
                TPict* added = S.Device->Index->AddNewPic(std::move(*record), false);
                if (added->Data.mod_dt >= copy.Data.mod_dt) {
                    added->SetModDateNow();
                }
                // Counted only once the file is whole and recorded, so progress shows finished
                // pictures and not queued ones.
                ++done;
            });
    });
}

// Rewrites a file of the device in place. In contrast to the library side, a failure throws, which
// ends the picture changes and skips the removals.
void TSyncExecution::ReplacePictureOnDevice(TPict& pict, TPict& copy) {
    CvGuard("DeviceIndexSync.ReplacePictureOnDevice: ", [&] {
        pict.Data.merge = kSyncNone;
        const QString dest = pict.FileName();
        // The path comes from the device's own index, so it is tested against the device's root
        // before anything is written to it. A path elsewhere is noted in Skipped and refused.
        if (!IsStrictlyUnder(dest, S.Device->GetDevLocationPath())) {
            S.Skipped << dest;
            throw ECvPlainError("Device picture outside the device: " + dest);
        }
        // The result is not tested because a folder that could not be made shows up as an error of
        // the copy right after.
        QDir().mkpath(QFileInfo(dest).absolutePath());
        QString error;
        // The last argument leaves the flush out, as for additions; the whole file system is
        // flushed before the new device library is renamed into place.
        RunOffUiThread([&] { error = CopyFileWhole(copy.FileName(), dest, copy.GetCrc(), false); });
        if (!error.isEmpty()) {
            throw ECvPlainError(error);
        }
        pict.SetFilesize(copy.Data.filesize);
        pict.SetFileDate(copy.Data.filedate);
        pict.SetCrc(copy.GetCrc());
        BuildThumb(pict, S.ThumbSize);
    });
}

// Gives the backup one folder for each watch folder of this host whose id is fit for a device,
// under the same id. WriteDeviceLibrary calls it before saving the index, because the pictures are
// saved with the folder ids assigned here.
void TSyncExecution::SetupBackupDevicePicDirs(TCvDB& db) {
    CvGuard("DeviceIndexSync.SetupBackupDevicePicDirs : ", [&] {
        TPicDirs& dirs = S.Device->Index->GetPicDirs();
        // DoDeviceSync had lent the device index the library's watch folders for the run. They are
        // replaced by the device's own here, which is why the loop reads from the open library and
        // not from this list.
        dirs.Clear();
        const TPicDirs& source = S.Library().GetPicDirs();
        for (int i = 0; i < source.GetCount(); ++i) {
            const TPicDir* from = source.GetPicDir(i);
            if (!from->IsForThisHost() || !IsDevicePicDirId(from->FPicDirId)) {
                continue;
            }
            TPicDir* dir = dirs.AddPicDir(from->FPicDirId, QString());
            dir->FPath = BackupFolderOf(from->FPicDirId);
            dir->FAutoScan = true;
            // The folder has to exist before its marker file can be written into it.
            QDir().mkpath(dir->FPath);
            WriteDeviceIdFile(*dir, S.Library());
            dir->AddToDb(db);
        }
        for (const auto& pict : S.Device->Index->GetPictList().Picts()) {
            // The folder is worked out from where the file lies now, not taken from the library's
            // record. absolutePath ends without a slash, so one is added to make it a folder path
            // like those in the list.
            pict->SetPicDirId(dirs.DeterminePicDirIdFromPath(QFileInfo(pict->FileName()).absolutePath() + "/",
                                                             QString(), true));
        }
    });
}

// A display device has a single folder for all its pictures, whatever watch folders they came
// from. As with a backup, it must be set up before the index is saved.
void TSyncExecution::SetupDisplayDevicePicDir(TCvDB& db) {
    CvGuard("DeviceIndexSync.SetupDisplayDevicePicDir : ", [&] {
        TPicDirs& dirs = S.DeviceMods->GetPicDirs();
        dirs.Clear();
        // bounded leaves out its upper limit, so the ids run from P0 to P9999, without leading
        // zeros. A new one is drawn each time the library is written, and every picture is given
        // it below.
        const QString id = "P" + QString::number(QRandomGenerator::global()->bounded(10000));
        TPicDir* dir = dirs.AddPicDir(id, QString());
        // The display path is a setting that may be written with backslashes; they are turned
        // round so that it can be joined to the device's path.
        dir->FPath =
            IncludeTrailingPathDelimiter(S.Device->GetDevLocationPath() +
                                         StripOffTags(S.Device->Settings.DisplayPath).replace(u'\\', u'/'));
        dir->FAutoScan = true;
        QDir().mkpath(dir->FPath);
        // A player's pictures live in its own photo database; its root keeps only what the
        // player's software and the device's settings put there.
        if (!S.Device->IsIpod()) {
            WriteDeviceIdFile(*dir, S.Library());
        }
        dir->AddToDb(db);
        for (const auto& pict : S.DeviceMods->GetPictList().Picts()) {
            pict->SetPicDirId(id);
        }
    });
}

void TSyncExecution::DropMissingFiles(TCvIndexFile& index) {
    TPictList& list = index.GetPictList();
    const QString root = S.Device->GetDevLocationPath();
    // Runs from the end because a removal shifts the entries behind it: taking out entry 4 leaves
    // 0 to 3 where they were. An entry whose path lies outside the device goes as well, even if
    // such a file exists.
    for (int i = list.Count() - 1; i >= 0; --i) {
        TPict* pict = list.GetPict(i);
        if (!IsStrictlyUnder(pict->FileName(), root) || !QFileInfo(pict->FileName()).isFile()) {
            list.RemovePicFromList(pict);
        }
    }
}

QString TSyncExecution::BackupFolderOf(const QString& picDirId) const {
    // A picture folder id of P12 gives the folder P12/ directly below the full backup path.
    // SetupBackupDevicePicDirs and RemoveUnrecordedCopies both rely on this one layout.
    return IncludeTrailingPathDelimiter(S.Device->FullBackupPath()) + picDirId + "/";
}

// Alternates between threads: the index, picture list and watch folders are read on this thread,
// and the workers get finished lists of paths and checksums. What it deletes must be unrecorded,
// outside the watch folders and equal to a library picture; everything else found is only listed
// in the log.
void TSyncExecution::RemoveUnrecordedCopies() {
    QSet<QString> recorded;
    for (const auto& pict : S.Device->Index->GetPictList().Picts()) {
        recorded.insert(QDir::cleanPath(pict->FileName()));
    }
    // Only a file that holds exactly the bytes of a library picture goes: the library keeps them.
    // A library's own file is never one of them.
    QMultiHash<qint64, qint32> library;
    for (const auto& pict : S.Library().GetPictList().Picts()) {
        recorded.insert(QDir::cleanPath(pict->FileName()));
        if (pict->GetCrc() != 0) {
            library.insert(pict->Data.filesize, pict->GetCrc());
        }
    }
    QStringList folders;
    const TPicDirs& dirs = S.Library().GetPicDirs();
    for (int i = 0; i < dirs.GetCount(); ++i) {
        const TPicDir* dir = dirs.GetPicDir(i);
        const QString folder = BackupFolderOf(dir->FPicDirId);
        // A backup folder that is (or lies in) a watch folder holds the library's own files.
        if (dir->IsForThisHost() && IsDevicePicDirId(dir->FPicDirId) &&
            !dirs.IsPathWithinWatchFolders(folder, true)) {
            folders << folder;
        }
    }
    // The walk and the checksums read the device: not on the window's thread.
    QStringList candidates;
    RunOffUiThread([&] {
        for (const QString& folder : folders) {
            const QString marker = QFileInfo(GetPicDirIdFileName(folder)).fileName();
            QDirIterator it(folder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString file = QDir::cleanPath(it.next());
                // Both sides went through cleanPath, so equal paths compare equal as text. The
                // folder's marker file is never in an index and would otherwise be reported each
                // time.
                if (!recorded.contains(file) && it.fileName() != marker) {
                    candidates << file;
                }
            }
        }
    });
    // A file in a watch folder is the library's to find, even before a scan has recorded it.
    candidates.removeIf([&](const QString& file) { return dirs.IsPathWithinWatchFolders(file, true); });
    QStringList removed;
    QStringList unknown;
    RunOffUiThread([&] {
        for (const QString& file : std::as_const(candidates)) {
            quint32 crc = 0;
            // Size first, so that a file is read only if a library picture is equally long. If two
            // pictures of 2000000 bytes are known, a file of that size has its CRC worked out once
            // and goes if it equals either. A file that cannot be read or deleted ends up in the
            // second list.
            const QList<qint32> sums = library.values(QFileInfo(file).size());
            if (!sums.isEmpty() && FileCrc32(file, crc) && sums.contains(qint32(crc)) &&
                QFile::remove(file)) {
                removed << file;
            } else {
                unknown << file;
            }
        }
    });
    if (!removed.isEmpty()) {
        AddToLog("Device sync: removed " + QString::number(removed.size()) +
                 " copies that no device library names:\r\n" + removed.join("\r\n"));
    }
    if (!unknown.isEmpty()) {
        AddToLog("Device sync: these files in the device's backup folders are in no device library:\r\n" +
                 unknown.join("\r\n"));
    }
}

// Builds the new library beside the old one, adds thumbnails to the device's lasting thumbnail
// database, flushes, and only then renames. Until the rename, a failure leaves the previous
// library file in use.
void TSyncExecution::WriteDeviceLibrary(TCvIndexFile& index, bool backup) {
    CvGuard("DeviceIndexSync.WriteDeviceLibrary: ", [&] {
        const QString ndx = S.Device->GetNdxPath();
        // Comes before anything else because the next steps delete and create folders below this
        // path.
        if (!IsStrictlyUnder(ndx, S.Device->GetDevLocationPath())) {
            throw ECvPlainError(
                FolderNotWritableText(ndx, QStringLiteral("it is outside the device's folder")));
        }
        // Built whole in a folder of its own, then renamed over the old one: an interrupted
        // sync leaves the old device library as it was. Making that folder shows whether the
        // device's folder can be written at all.
        const QString building = IncludeTrailingPathDelimiter(ndx) + ".sync-new/";
        // Clears what an interrupted run may have left, so the build starts from an empty folder.
        QDir(building).removeRecursively();
        std::error_code made;
        // The standard library call is used because it hands back the system's reason, which goes
        // into the message; QDir would only say that it failed.
        std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(building).toStdString()),
                                            made);
        if (made) {
            throw ECvPlainError(FolderNotWritableText(ndx, QString::fromLocal8Bit(made.message().c_str())));
        }
        QString built;
        try {
            TAmDB db(dbSQLite);
            db.ConnectToDatabases(building, false);
            TCvDB& ndb = *db.NdxDb;
            ndb.StartTransaction();
            try {
                if (backup) {
                    SetupBackupDevicePicDirs(ndb);
                } else {
                    SetupDisplayDevicePicDir(ndb);
                }
                // Follows the folder setup, which decides the folder id stored with each picture.
                index.SaveDbFromScratch(ndb);
                index.SaveAllArchiveInfo(ndb);
                index.GetPictList().ClearMergeActionFlags();
                TCvIndexFile& library = S.Library();
                library.CopyAlbumTreeToDb(ndb, {});
                // A reader opens the device library read-only and cannot add this node itself.
                index.GetAlbums().AddPhotoStreamNode(ndb);
                if (backup) {
                    library.CopyBatchesToDb(ndb);
                    if (SyncSetupInitialLayouts()) {
                        SyncSetupInitialLayouts()(ndb);
                    }
                }
            } catch (...) {
                // Ends the transaction before the exception travels on. The partly filled database
                // is of no consequence, as the outer handler deletes the folder it lies in.
                ndb.Commit();
                throw;
            }
            ndb.Commit();
            // Thumbnails go to the device's own thumbnail database, kept from sync to sync.
            TIdList ids;
            for (const auto& pict : index.GetPictList().Picts()) {
                ids.Add(pict->Data.picture_id);
            }
            TCvDB thumbs(dbSQLite);
            const QString thumbsFile = FindNoCase(ndx, kDevThumbsDb);
            // Has to be asked before connecting, because opening a missing SQLite file creates it
            // and the schema would then never be made.
            const bool fresh = !QFileInfo::exists(thumbsFile);
            thumbs.SetFilename(thumbsFile);
            thumbs.SetConnected(true);
            if (fresh) {
                TAmDB::CreateThumbnailSchemaSqlite(&thumbs);
            }
            // One transaction for all of them: a commit per thumbnail would flush per picture.
            RunInTransaction(&thumbs, [&] {
                // The library's thumbnails come first, limited to the pictures on the device.
                // Those still loaded in the index, such as ones built during this run, are saved
                // after them.
                S.Library().CopyThumbnailsToDb(thumbs, &ids, [&](TPict& pict, int number, int total) {
                    if (backup) {
                        S.UpdateProgress(&pict, QStringLiteral("Copying Thumbnails"),
                                         int(number * 100.0 / std::max(total, 1)), -1);
                    }
                });
                for (const auto& pict : index.GetPictList().Picts()) {
                    if (pict->HasThumbnailLoaded()) {
                        try {
                            pict->SaveThumbnailToDb(thumbs);
                        } catch (const std::exception& e) {
                            // One bad thumbnail is logged and skipped; thrown further, it would
                            // break off the transaction that holds all the others.
                            AddToLog("Device sync: thumbnail not kept: " + ExceptionMessage(e));
                        }
                    }
                }
            });
            thumbs.SetConnected(false);
            // The name is asked for while the database is still open, and the databases are closed
            // before the rename, so the file is complete when it moves.
            built = db.GetNdxFilename();
            db.CloseDatabases();
        } catch (const std::exception& e) {
            // A half-built library only takes room the device may lack.
            QDir(building).removeRecursively();
            // A database error brings no errno, so 0 is passed and the message text has to reveal
            // a full device. Other errors go on unchanged.
            if (IsNoRoomFailure(0, ExceptionMessage(e))) {
                throw ECvPlainError(DeviceFullText("the device library in " + ndx));
            }
            throw;
        }
        // Flushes the new library and the picture copies that were made without a flush. Done
        // after the rename, a power loss could leave a library naming files whose contents never
        // reached the medium.
        SyncFileSystemOf(ndx);
        // Looks for the present library under any upper or lower case, so that the rename replaces
        // it instead of putting a second one beside it.
        const QString target = FindNoCase(ndx, kDevNdxDb);
        // The build folder lies below the target folder, so both are on one file system, where
        // rename swaps the file in a single step. A reader finds either the old library or the new
        // one.
        if (::rename(QFile::encodeName(built).constData(), QFile::encodeName(target).constData()) != 0) {
            throw ECvPlainError(FolderNotWritableText(ndx, QString::fromLocal8Bit(std::strerror(errno))));
        }
        QDir(building).removeRecursively();
        // The rename made lasting; everything it relies on was flushed above.
        SyncFolderOf(target);
        if (backup) {
            S.UpdateProgress(nullptr, QString(), 100, -1);
        }
    });
}

// ---- The engine's execute entry points ---------------------------------------------------------------

bool TDeviceIndexSync::ExecuteMerge(TCvIndexFile& local, bool applyToLocal, bool applyToDevice) {
    bool result = true;
    try {
        CvGuard("DeviceIndexSync.ExecuteMerge : ", [&] {
            Local = &local;
            local.ClearStats();
            DeviceIndex().ClearStats();
            DeviceMods->ClearStats();
            TSyncExecution run(*this);
            if (applyToLocal) {
                run.DoLocalSync();
            }
            // Any error or cancel on the library side keeps the device side from starting, even
            // when the errors were only collected and not thrown.
            if (applyToDevice && !Aborted && LastError.isEmpty()) {
                run.DoDeviceSync();
            }
        });
    } catch (const std::exception& e) {
        LastError = ExceptionMessage(e);
        result = false;
    }
    if (Aborted) {
        // Added to whatever text is there, on a line of its own. Since LastError is then not
        // empty, a cancelled sync returns false even if nothing went wrong.
        LastError += QString(LastError.isEmpty() ? "" : "\r\n") +
                     QStringLiteral("The sync was cancelled by the user.");
    }
    if (!Skipped.isEmpty()) {
        AddToLog("Device sync left these files alone:\r\n" + Skipped.join("\r\n"));
    }
    // Reached after success, failure and cancel alike, so each run leaves an entry in the device's
    // log.
    AddToSyncLog();
    return result && LastError.isEmpty();
}

// Only asks for a stop: the picture loops notice the flag after the picture in hand, and copies
// already queued for a backup still finish. The device is told too, if there is one.
void TDeviceIndexSync::Abort() {
    Aborted = true;
    if (Device) {
        Device->Abort();
    }
}

void TDeviceIndexSync::AddToSyncLog() {
    if (Device) {
        AppendSyncLogEntry(Device->GetSyncLogPath(), Device->Settings.DisplayDevice,
                           Device->Settings.BackupDevice);
    }
}
