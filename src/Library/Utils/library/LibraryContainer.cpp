/*
 * Keeps one library's pictures, albums and watch folders together in memory and answers where a
 * picture's file belongs and whether it may be changed. A picture that is added or renamed gets
 * the id of its watch folder from its file name, and the path, backup, online and rewrite checks
 * look the folder up again by that id. ComputerName decides which folders count as this
 * computer's, so the same library can answer differently on two machines. A save can skip
 * unchanged pictures when refreshing these ids, as long as the remembered watch-folder key still
 * matches.
 */
#include "Library/Utils/library/LibraryContainer.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"

#include <QFileInfo>

// No connection counts as not writable, so callers can pass nullptr to change memory only.
bool CanWriteTo(const TCvDB* db) {
    return db && !db->ReadOnly;
}

// ---- Life cycle ------------------------------------------------------------------------------

TCvIndexFileBC::TCvIndexFileBC() : TRecordBase(StaticClassInfo()) {
    CvGuard("IndexFileBC.Create : ", [&] {
        FPictList = std::make_unique<TPictList>();
        FOfflinePictList = std::make_unique<TPictList>();
        FUser = std::make_unique<TCvUser>();
        FPicDirs = std::make_unique<TPicDirs>();
        FAlbums = std::make_unique<TCvAlbums>();
        // The albums get a bare pointer to a list owned here; putting another object into
        // FPictList would need this assignment again.
        FAlbums->PictList = FPictList.get();
        FLastMods = std::make_unique<TLastMods>();
        // These callbacks capture this, so they hold only while the container lives. The offline
        // list gets no thumbnail callback here.
        FPictList->OnLoadThumbnail = [this](TPict& pict) { DoLoadThumbnail(pict); };
        const auto path = [this](const QString& picdirId, bool) { return ComputePicDirPath(picdirId); };
        FPictList->OnGetPicDirPath = path;
        FOfflinePictList->OnGetPicDirPath = path;
    });
}

TCvIndexFileBC::~TCvIndexFileBC() {
    try {
        // The flag drops first, so that anything calling GetPictList, GetOfflinePictList or
        // GetAlbums during the teardown raises instead of using half-cleared lists. Clear works on
        // the fields directly and is not stopped by it.
        FNdxFlag = QChar(0);
        Clear();
        FreeDeletedObjects();
    } catch (...) {
        // Destruction goes on: every list is freed by its owner below.
    }
}

const TCvClassInfo& TCvIndexFileBC::StaticClassInfo() {
    static const TCvClassInfo info(TCvClassInfo::Of<TCvIndexFileBC>{}, "TCvIndexFileBC",
                                   &TRecordBase::StaticClassInfo(), {});
    return info;
}

const TCvClassInfo* TCvIndexFileBC::GetTypeInfo() const {
    return &StaticClassInfo();
}

// The flag starts as 'D' and the destructor sets it to 0; any value other than 'D' raises, with
// the caller's name in front of the message.
void TCvIndexFileBC::CheckValid(const char* what) const {
    if (FNdxFlag != u'D') {
        throw ECvException(QString::fromLatin1(what) + QStringLiteral(": NDX flag Invalid"));
    }
}

TPictList& TCvIndexFileBC::GetPictList() const {
    CheckValid("GetPictList");
    return *FPictList;
}

TPictList& TCvIndexFileBC::GetOfflinePictList() const {
    CheckValid("GetPictList");
    return *FOfflinePictList;
}

TCvAlbums& TCvIndexFileBC::GetAlbums() const {
    return CvGuard("TCvIndexFileBC.GetAlbums failed: ", [&]() -> TCvAlbums& {
        CheckValid("GetAlbums");
        return *FAlbums;
    });
}

// The offline list is not asked, so a change there does not by itself make the library count as
// modified.
bool TCvIndexFileBC::GetModified() const {
    return FPictList->FListModified || FAlbums->GetModified() || TRecordBase::GetModified();
}

void TCvIndexFileBC::ClearAllSaveInfo() {
    CvGuard("CvIndexFileBC.ClearAllSaveInfo: ", [&] {
        TRecordBase::ClearAllSaveInfo();
        FAlbums->ClearAllSaveInfo();
    });
}

void TCvIndexFileBC::FreeDeletedObjects() {
    // The list stores its objects without their type, so TDelObject has to be named here for them
    // to be freed properly.
    FDeletedObjects.ClearAndFreeObjects<TDelObject>();
}

void TCvIndexFileBC::Clear() {
    CvGuard("IndexFileBC.Clear failed: ", [&] {
        FAlbums->Clear();
        FBatches.clear();
        // The counts are keyed by batch address. Left behind, an old count could show up for a new
        // batch that happens to get the same address.
        FBatchCounts.clear();
        FLastAlbumSeq.clear();
        CvGuard("FPictList.Clear failed: ", [&] { FPictList->Clear(); });
        CvGuard("FOfflinePictList.Clear failed: ", [&] { FOfflinePictList->Clear(); });
        CvGuard("FUSer.Clear failed: ", [&] { FUser->Clear(); });
        CvGuard("FPicDirs.Clear failed: ", [&] { FPicDirs->Clear(); });
        FreeDeletedObjects();
        FArchiveList.clear();
        FPicDir.clear();
        // With the key empty, the next save after loading watch folders sees a difference and
        // checks every picture again, not only the changed ones.
        FFixedPicDirsKey.clear();
    });
}

void TCvIndexFileBC::DoLoadThumbnail(TPict& pict) {
    try {
        if (FOnLoadThumbnail) {
            FOnLoadThumbnail(*this, pict);
        }
    } catch (...) {
        // A thumbnail that cannot be read is drawn as a placeholder.
    }
}

// ---- Pictures ----------------------------------------------------------------------------------

TPict* TCvIndexFileBC::AddNewPic(std::unique_ptr<TPict> pict, bool alsoFiltered) {
    return CvGuard("CvIndexFileBC.AddNewPic: ", [&] {
        // The list takes ownership here and pict is empty afterwards, so the rest works through
        // the returned pointer. If the list refuses the picture by raising, none of the later
        // steps run.
        TPict* added = FPictList->AddPictToLists(std::move(pict));
        if (alsoFiltered) {
            FPictList->AddPicToFiltered(added);
        }
        // The id has to be set before the next line, which looks up the online state by it.
        SetupPicDirId(*added);
        added->FOnline = FPicDirs->IsPicDirOnline(added->picdir_id);
        return added;
    });
}

TPict* TCvIndexFileBC::LocatePicByCRC(qint32 crc, bool skipDeleted, qint64 fileSize,
                                      bool skipUnmapped) const {
    return CvGuard("TCvIndexFileBC.LocatePicByCRC: ", [&]() -> TPict* {
        // A size of zero or less identifies nothing, so no search is made.
        if (fileSize <= 0) {
            return nullptr;
        }
        // The size narrows the candidates and the CRC decides among them. With two pictures of
        // 2048 bytes and CRCs 7 and 9, a search for 9 passes over the first and returns the
        // second. When several qualify, the first on the chain wins.
        for (const TNonUniqueHashItem* entry = FPictList->LocateFirstPicsBySize(fileSize); entry;
             entry = FPictList->LocateNextPicBySize(entry)) {
            auto* pict = static_cast<TPict*>(entry->Obj);
            // Every entry on this chain should have the size asked for. Another size means the
            // picture's size changed without the hash following, and the search raises rather than
            // answer from a stale index.
            if (pict->Data.filesize != fileSize) {
                throw ECvException("Filesize hash is incorrect: " + QString::number(fileSize));
            }
            if (pict->GetCrc() != crc || (skipDeleted && pict->Data.deleted != 0) ||
                (skipUnmapped && !IsPicDirMapped(*pict))) {
                continue;
            }
            return pict;
        }
        return nullptr;
    });
}

void TCvIndexFileBC::RemovePicByFilename(const QString& fileName, TCvDB* db) {
    try {
        TPict* pict = FPictList->LocatePicByName(fileName);
        if (!pict) {
            return;
        }
        CvGuard("Error removing duplicate filename from list (During Rename): ", [&] {
            // The row goes before the list entry, while the picture is certainly still there. If
            // the delete raises, the picture also stays in memory.
            if (CanWriteTo(db)) {
                pict->DeleteFromDb(*db);
            }
            FPictList->RemovePicFromList(pict);
        });
    } catch (const std::exception& e) {
        throw ECvException::CreateFromException(e, "Error removing file by filename: " + fileName + "  (" +
                                                       ExceptionMessage(e) + ")");
    }
}

void TCvIndexFileBC::ChangeFilename(TPict& pict, const QString& newName) {
    CvGuard("CvIndexFileBC.ChangeFilename: ", [&] {
        // The new name must be in place first, because the watch-folder id is worked out from it.
        pict.SetFileName(newName);
        SetupPicDirId(pict);
    });
}

void TCvIndexFileBC::SetupPicDirId(TPict& pict) {
    pict.SetPicDirId(FPicDirs->FolderPicDirId(pict.FileName(), ComputerName));
    AdoptIfInsideWatchDirs(pict);
}

void TCvIndexFileBC::AdoptIfInsideWatchDirs(TPict& pict) {
    // A shown file whose folder has become a watch folder is the library's from now on.
    if (pict.Browsed && IsFileInsideWatchDirs(pict.FileName())) {
        pict.Browsed = false;
        // Browsed is assigned directly, so the record has to be marked by hand for the change to
        // count as one to save.
        pict.MarkModified();
    }
}

void TCvIndexFileBC::FixAllPicDirIds() {
    CvGuard("CvIndexFileBC.FixAllPicDirIds: ", [&] { FixPicDirIds(false); });
}

void TCvIndexFileBC::FixPicDirIds(bool onlyChanged) {
    // One matcher serves the whole pass, whereas SetupPicDirId asks the folder list afresh for its
    // single picture.
    const TPicDirMatcher matcher(*FPicDirs, ComputerName);
    for (const auto& pict : FPictList->Picts()) {
        if (onlyChanged && !pict->GetModified() && !pict->NeedsInsert) {
            continue;
        }
        const QString id = matcher.FolderPicDirId(pict->FileName());
        // The setter is called only on a real difference, so a pass over pictures that are already
        // right leaves their ids alone.
        if (pict->picdir_id != id) {
            pict->SetPicDirId(id);
        }
        AdoptIfInsideWatchDirs(*pict);
    }
}

QString TCvIndexFileBC::PicDirsKey() const {
    QString key;
    for (const auto& dir : FPicDirs->FDirList) {
        // Line feeds keep the parts apart: without them, id "AB" with host "C" would read the same
        // as id "A" with host "BC". The order of the folders counts too, so the same folders in
        // another order give another key, which costs one full pass but misses nothing.
        key += dir->FPicDirId + u'\n' + dir->FHostName + u'\n' + dir->FPath + u'\n';
    }
    return key;
}

void TCvIndexFileBC::FixPicDirIdsForSave() {
    // Reading 100,000 file names costs more than the rest of a save: while the watch folders
    // stay as they were at the last full pass, only the pictures the save writes can have
    // moved.
    const QString key = PicDirsKey();
    const bool full = key != FFixedPicDirsKey;
    FixPicDirIds(!full);
    // Stored only once the pass has finished. If it raises, the old key stays and the next save
    // does the full pass again.
    FFixedPicDirsKey = key;
}

void TCvIndexFileBC::DuplicatePicList(TPictList& list) const {
    CvGuard("PictList.DuplicatePicList: ", [&] {
        // The target is emptied before the pictures are read, so it must never be this container's
        // own FPictList.
        list.Clear();
        for (const auto& pict : FPictList->Picts()) {
            if (IsPicInOnlineDir(*pict)) {
                list.AddPictCopy(*pict);
            }
        }
    });
}

void TCvIndexFileBC::DuplicatePicList(std::vector<std::unique_ptr<TPict>>& copies) const {
    CvGuard("PictList.DuplicatePicList: ", [&] {
        copies.clear();
        copies.reserve(size_t(FPictList->Count()));
        for (const auto& pict : FPictList->Picts()) {
            if (IsPicInOnlineDir(*pict)) {
                // A copy that comes back null is left out, so the result holds no null entries and
                // may be shorter than the number of online pictures.
                if (auto copy = TPictList::LightCopy(*pict)) {
                    copies.push_back(std::move(copy));
                }
            }
        }
    });
}

void TCvIndexFileBC::DuplicateOfflinePicList(TPictList& list) const {
    CvGuard("PictList.DuplicateOfflinePicList: ", [&] {
        list.Clear();
        // Unlike DuplicatePicList, this takes every picture, with no test of the watch folder.
        for (const auto& pict : FOfflinePictList->Picts()) {
            list.AddPictCopy(*pict);
        }
    });
}

void TCvIndexFileBC::StripNonMods() {
    CvGuard("IndexFileBC.StripNonMods : ", [&] { FPictList->StripNonMods(); });
}

bool TCvIndexFileBC::HasPendingMetadataUpdates() const {
    try {
        for (const auto& pict : FPictList->Picts()) {
            if (pict->exif_upd_req) {
                return true;
            }
        }
    } catch (...) {
        // Only reads flags in memory: nothing to lose.
    }
    return false;
}

void TCvIndexFileBC::ClearPendingMetadataUpdates() {
    try {
        for (const auto& pict : FPictList->Picts()) {
            if (pict->exif_upd_req) {
                pict->SetExifUpdateRequired(false);
            }
        }
    } catch (...) {
        // A flag left set only means the metadata is written once more.
    }
}

void TCvIndexFileBC::GetChangesText(QString&) const {}

// ---- Watch folders -----------------------------------------------------------------------------

QString TCvIndexFileBC::ComputePicDirPath(const QString& picdirId) const {
    const TPicDir* dir = FPicDirs->LocateLocalPicDirById(picdirId);
    // An empty result means either an unknown id or a folder without a path on this computer;
    // callers treat both as having no place here.
    return dir ? dir->FPath : QString();
}

bool TCvIndexFileBC::IsPicDirMapped(const TPict& pict) const {
    const TPicDir* dir = FPicDirs->LocateLocalPicDirById(pict.picdir_id);
    // Being mapped needs only a path on this computer; the folder may be offline or scanned by
    // another one.
    return dir && !dir->FPath.isEmpty();
}

QString TCvIndexFileBC::PathBelowPicDir(const TPict& pict) const {
    return CvGuard("CvIndexFileBC.PathBelowPicDir: ", [&] {
        // Without a watch-folder id the full file name comes back, name included; the later
        // returns give folders only.
        if (pict.picdir_id.isEmpty()) {
            return pict.FileName();
        }
        const QString folder = ExtractFilePath(pict.FileName());
        const QString path = ComputePicDirPath(pict.picdir_id);
        if (path.isEmpty()) {
            return folder;
        }
        // The closing delimiter keeps "/photos" from matching "/photos2/x/". With it, a picture in
        // "/photos/2020/" yields "2020/".
        const QString root = IncludeTrailingPathDelimiter(path);
        // Only a folder that really lies below the watch folder loses its leading part.
        return folder.startsWith(root) ? folder.mid(root.size()) : folder;
    });
}

QString TCvIndexFileBC::PicBackupFolder(const TPict& pict, bool required) const {
    if (pict.picdir_id.isEmpty()) {
        return {};
    }
    if (const TPicDir* dir = FPicDirs->LocateLocalPicDirById(pict.picdir_id)) {
        // A folder without a path here (the default folder) has no place for originals.
        return dir->FSaveOrig && !dir->FPath.isEmpty()
                   ? IncludeTrailingPathDelimiter(dir->FPath) + QLatin1String(kPicBackupFolderName) + u'/'
                   : QString();
    }
    // Reached only when this computer has no folder for the id. An entry of another computer that
    // keeps originals then turns a silent empty answer into an error; if no such entry exists,
    // empty means that no backup is wanted.
    if (required) {
        for (const auto& dir : FPicDirs->FDirList) {
            if (dir->FPicDirId == pict.picdir_id && !dir->IsDeleted() && dir->FSaveOrig) {
                throw ECvException("its watch folder keeps originals but has no path on this computer (" +
                                   dir->FHostName + ")");
            }
        }
    }
    return {};
}

QString TCvIndexFileBC::GetPicBackupFolder(const TPict& pict) const {
    try {
        return PicBackupFolder(pict, false);
    } catch (...) {
        AddCaughtToLog(QStringLiteral("TCvIndexFileBC.GetPicBackupFolder: "));
        return {};
    }
}

QString TCvIndexFileBC::GetPicBackupFilename(const TPict* pict) const {
    return CvGuard("TCvIndexFileBC.GetPicBackupFilename: ", [&] {
        if (!pict) {
            return QString();
        }
        const QString folder = GetPicBackupFolder(*pict);
        // The backup is named after the picture's id, not its file, so a renamed file still finds
        // its original. GetRequiredPicBackupFilename must build the same name.
        return folder.isEmpty() ? QString() : folder + pict->GetIdStr() + QStringLiteral(".orig");
    });
}

QString TCvIndexFileBC::GetRequiredPicBackupFilename(const TPict& pict) const {
    return CvGuard("CvIndexFileBC.GetRequiredPicBackupFilename: ", [&] {
        const QString folder = PicBackupFolder(pict, true);
        return folder.isEmpty() ? QString() : folder + pict.GetIdStr() + QStringLiteral(".orig");
    });
}

bool TCvIndexFileBC::IsFileInsideWatchDirs(const QString& fileName) const {
    return CvGuard("CvIndexFileBC.IsFileInsideWatchDirs: ", [&] {
        for (const auto& dir : FPicDirs->FDirList) {
            // Offline folders do not count, so AdoptIfInsideWatchDirs leaves their files alone.
            // Which computer scans the folder plays no part here, unlike in IsPicInOnlineDir.
            if (dir->IsForThisHost() && dir->FOnline && !dir->FPath.isEmpty() &&
                IsASubDir(fileName, dir->FPath)) {
                return true;
            }
        }
        return false;
    });
}

bool TCvIndexFileBC::IsRewriteInsideWatchDirs(const QString& fileName) const {
    return CvGuard("CvIndexFileBC.IsRewriteInsideWatchDirs: ", [&] {
        const QString path = CanonicalPath(fileName);
        // Qt resolves every link on the way here and returns an empty string when the target does
        // not exist.
        const QString real = QFileInfo(path).canonicalFilePath();
        // Equal paths are accepted without looking at the watch folders: only paths that pass
        // through a link are tested against them.
        if (real == path) {
            return true; // no link on the way
        }
        if (real.isEmpty()) {
            // An empty result for something that is no link is simply a missing file, which is
            // allowed.
            return !QFileInfo(path).isSymLink(); // a link that leads nowhere is never followed
        }
        for (const auto& dir : FPicDirs->FDirList) {
            if (dir->IsForThisHost() && dir->FOnline && !dir->FPath.isEmpty()) {
                // The watch folder is resolved as well, since it may itself be reached through a
                // link. If "/home/pics" links to "/data/pics", the file resolves to
                // "/data/pics/a.jpg" and matches only against the resolved root.
                const QString root = QFileInfo(CanonicalPath(dir->FPath)).canonicalFilePath();
                if (!root.isEmpty() && IsASubDir(real, root)) {
                    return true;
                }
            }
        }
        return false;
    });
}

QString TCvIndexFileBC::RewriteRefusal(const QString& fileName) const {
    if (IsRewriteInsideWatchDirs(fileName)) {
        return {};
    }
    const QString real = QFileInfo(fileName).canonicalFilePath();
    return real.isEmpty() ? QStringLiteral("it is a symbolic link that leads nowhere")
                          : QStringLiteral("it leads through a symbolic link to ") + real +
                                QStringLiteral(", outside the watch folders");
}

QString TCvIndexFileBC::UnattendedRewriteRefusal(const TPict& pict) const {
    return CvGuard("CvIndexFileBC.UnattendedRewriteRefusal: ", [&] {
        // This test alone decides whether the rewrite can go ahead; everything after it refuses
        // and only picks the wording.
        if (IsPicInOnlineDir(pict)) {
            return RewriteRefusal(pict.FileName());
        }
        const TPicDir* dir =
            pict.picdir_id.isEmpty() ? nullptr : FPicDirs->LocateLocalPicDirById(pict.picdir_id);
        // An online folder can fail the test above only because its scan host is not this
        // computer, so that host can be named. Without one, the general text is used.
        return dir && dir->FOnline && !dir->FScanHost.isEmpty()
                   ? QStringLiteral("its watch folder is scanned by ") + dir->FScanHost
                   : QStringLiteral("it is in no watch folder this computer scans");
    });
}

bool TCvIndexFileBC::IsPathAWatchDir(const QString& path) const {
    return CvGuard("CvIndexFileBC.IsPathAWatchDir: ", [&] {
        if (path.isEmpty()) {
            return false;
        }
        const TPicDir* dir =
            FPicDirs->DeterminePicDirFromPath(IncludeTrailingPathDelimiter(path), ComputerName, false);
        // A match without a path is not counted as a watch folder.
        return dir && !dir->FPath.isEmpty();
    });
}

bool TCvIndexFileBC::NoWatchFoldersForHost(const QString& hostName) const {
    return CvGuard("CvIndexFileBC.NoWatchFoldersForHost: ", [&] {
        // For an unknown host nothing can be said, so the answer is false rather than a claim that
        // it has no folders.
        if (hostName.isEmpty()) {
            return false;
        }
        for (const auto& dir : FPicDirs->FDirList) {
            if (!dir->FPath.isEmpty() && !dir->IsDeleted() &&
                (dir->IsForAllHosts() || dir->IsForHost(hostName))) {
                return false;
            }
        }
        return true;
    });
}

bool TCvIndexFileBC::IsPicInOnlineDir(const TPict& pict) const {
    if (pict.picdir_id.isEmpty()) {
        return false;
    }
    const TPicDir* dir = FPicDirs->LocateLocalPicDirById(pict.picdir_id);
    // Online is not enough: this computer must also be the one that scans the folder. A folder
    // reachable here but scanned elsewhere gives false.
    return dir && dir->FOnline && dir->FScanHost == ComputerName;
}

void TCvIndexFileBC::SetupOnlineFlags() {
    CvGuard("CvIndexFileBC.SetupOnlineFlags: ", [&] {
        for (const auto& pict : FPictList->Picts()) {
            pict->FOnline = !pict->picdir_id.isEmpty() && FPicDirs->IsPicDirOnline(pict->picdir_id);
        }
    });
}

void TCvIndexFileBC::SetPicsOnline(const QString& picdirId, bool online) {
    CvGuard("CvIndexFileBC.SetPicsOnline: ", [&] {
        for (const auto& pict : FPictList->Picts()) {
            if (pict->picdir_id == picdirId) {
                // Only the flags of the pictures in memory change; the folder's own FOnline is
                // left to the caller.
                pict->FOnline = online;
            }
        }
    });
}

void TCvIndexFileBC::RecomputePicDirStats() {
    CvGuard("CvIndexFileBC.RecomputePicDirStats: ", [&] {
        for (const auto& dir : FPicDirs->FDirList) {
            // All counts start from zero, so repeated calls do not add up. Pictures whose id has
            // no folder on this computer are counted nowhere: of three pictures, two in folder A
            // and one with an unknown id, A gets 2.
            dir->FPicCount = 0;
        }
        for (const auto& pict : FPictList->Picts()) {
            if (TPicDir* dir = FPicDirs->LocateLocalPicDirById(pict->picdir_id)) {
                ++dir->FPicCount;
            }
        }
    });
}
