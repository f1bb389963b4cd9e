/*
 * Compares the files below one folder, or below the watch folders, with light copies of the
 * library's pictures. Both kinds of task empty the exists marks, walk the folders and end in
 * FinishTask. The walk passes the files it keeps to ReconcileFile, which finds the known picture
 * or makes a new record, and marks the result as seen. New records are then matched with pictures
 * that moved, and known pictures still without a mark are collected as missing. Folders that could
 * not be read or were skipped are remembered, so that pictures under them do not count as missing.
 */
#include "main/work/ScanTask.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/DebugOutput.h"
#include "Library/Utils/library/LibraryContainer.h"
#include "platform/files/SafeFileReplace.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The mark of a picture whose file was seen in this scan. CollectMissing only tests whether the
// mark is empty.
const QString kExistsYes = QStringLiteral("Y");

// statx has a timestamp type of its own, so the value is repacked as a timespec for the date
// conversion.
TDateTime StatxTime(const struct statx_timestamp& t) {
    return FileTimeToDateTime(timespec{time_t(t.tv_sec), long(t.tv_nsec)});
}

// The kernel's own trees hold no pictures, and walking them can hang or never end.
bool IsKernelFolder(const QString& folder) {
    static const QString kFolders[] = {QStringLiteral("/proc"), QStringLiteral("/sys"),
                                       QStringLiteral("/dev")};
    for (const QString& k : kFolders) {
        // The added "/" keeps the match to whole folder names: "/sys/block" is a kernel folder,
        // "/system" is not.
        if (folder == k || folder.startsWith(k + QLatin1Char('/'))) {
            return true;
        }
    }
    return false;
}

// A name the library can keep as it is: its bytes read back the same from text, and no "\",
// which stored names use as their separator.
bool IsStorableName(const char* bytes, const QString& name) {
    // A byte that is not valid UTF-8 is decoded to a replacement character, which encodes to other
    // bytes than the original, so the comparison fails for such a name.
    return !name.contains(QLatin1Char('\\')) && QFile::encodeName(name) == QByteArrayView(bytes);
}

// The name for a log: printable ASCII as it is, every other byte of a name that is not UTF-8
// as \xNN.
QString ShownName(const char* bytes, const QString& name) {
    if (QFile::encodeName(name) == QByteArrayView(bytes)) {
        return name;
    }
    // Built from the raw bytes, because the decoded text has already lost the invalid ones. The
    // name "caf", byte E9, ".jpg" comes out as "caf\xe9.jpg". Valid letters outside ASCII in such
    // a name are shown as bytes too.
    QString shown;
    for (const char* b = bytes; *b; ++b) {
        const uchar c = uchar(*b);
        shown +=
            c >= 0x20 && c < 0x7F ? QString(QChar(c)) : QStringLiteral("\\x%1").arg(c, 2, 16, QChar('0'));
    }
    return shown;
}

} // namespace

QString ScanKey(const QString& fileName) {
    QString key = QDir::cleanPath(StoredPathToOsPath(fileName));
    // The root folder "/" is one character long and must stay, or its key would be empty.
    if (key.size() > 1 && key.endsWith(QLatin1Char('/'))) {
        key.chop(1);
    }
    return key;
}

// ---- TScanTask ----------------------------------------------------------------------------

TScanTask::TScanTask() {
    Clear();
}

TScanTask::~TScanTask() = default;

// ---- TKnownPicture --------------------------------------------------------------------------

std::unique_ptr<TPict> TKnownPicture::MakeRecord() const {
    // Null stands for a picture that could not be copied, so a caller has to test the result
    // before using it.
    try {
        auto pict = std::make_unique<TPict>();
        pict->SetUniqueId(Data.picture_id);
        pict->Data = Data;
        pict->SetFileName(FileName);
        pict->SetOrigFilename(OrigFilename);
        pict->FOnline = Online;
        return pict;
    } catch (const std::exception&) {
        // A copy that cannot be made is left out, as TPictList::LightCopy leaves it.
        return nullptr;
    }
}

std::vector<TKnownPicture> KnownPicturesOf(const TCvIndexFileBC& index) {
    std::vector<TKnownPicture> known;
    const auto& picts = index.GetPictList().Picts();
    known.reserve(picts.size());
    for (const auto& pict : picts) {
        // Pictures outside the online watch folders are left out here. If they came along, a scan
        // would never see their files and would take them for missing.
        if (index.IsPicInOnlineDir(*pict)) {
            known.push_back({pict->Data, pict->FileName(), pict->GetOrigFilename(), pict->FOnline});
        }
    }
    return known;
}

// ---- TScanTask ----------------------------------------------------------------------------

void TScanTask::Clear() {
    CvGuard("ScanTask.Clear", [&] {
        Kind = 0;
        Recursive = true;
        ScanTag = 0;
        LocateMoved = true;
        Folder.clear();
        PicDirs.Clear();
        KnownPicts.Clear();
        OfflinePicts.Clear();
    });
}

void TScanTask::Assign(const TScanTask& source) {
    CvGuard("ScanTask.Assign", [&] {
        // Without this test, assigning a task to itself would empty the lists below before they
        // were copied.
        if (&source == this) {
            return;
        }
        Kind = source.Kind;
        Recursive = source.Recursive;
        ScanTag = source.ScanTag;
        LocateMoved = source.LocateMoved;
        Folder = source.Folder;
        PicDirs.Assign(source.PicDirs);
        // Both lists are emptied first, so that the copies do not join the pictures of an earlier
        // task. The pictures are copied one by one, and this task's lists share no record with the
        // source.
        KnownPicts.Clear();
        OfflinePicts.Clear();
        for (const auto& p : source.KnownPicts.Picts()) {
            KnownPicts.AddPictCopy(*p);
        }
        for (const auto& p : source.OfflinePicts.Picts()) {
            OfflinePicts.AddPictCopy(*p);
        }
    });
}

// Destroys the new records, which are owned here. The changed and missing entries are only
// pointers into the task's lists, so dropping them frees no picture.
void TScanResults::Clear() {
    NewFiles.clear();
    ChangedPicts.clear();
    MissingPicts.clear();
    UnreadableFolders.clear();
    SkippedFolders.clear();
    UnstorableNames.clear();
}

// ---- TFolderScanner -----------------------------------------------------------------------

TFolderScanner::TFolderScanner(TScanTask& task, TScanResults& results) : FTask(task), FResults(results) {}

void TFolderScanner::Debug(const QString& text) const {
    if (DebugText) {
        DebugText(text);
    }
}

// An empty mark means "not seen yet". Marks left from an earlier scan would hide pictures whose
// files have gone since. The offline pictures need no clearing, as they are never tested for being
// missing.
void TFolderScanner::ClearExistsMarks() {
    FTask.KnownPicts.SetAllExistsFlags(QString());
}

// Uses up the scanner: FVisited keeps the folders walked, and a second run on the same object
// would skip them all. Use a new scanner for each task.
void TFolderScanner::RunFolderTask() {
    ClearExistsMarks();
    Debug(QStringLiteral("Inside DoScanDirForPath ") + FTask.Folder);
    try {
        ScanFolder(FTask.Folder, FTask.Recursive, false);
    } catch (const std::exception& e) {
        Debug(ExceptionMessage(e));
    }
    FinishTask();
}

// The order matters: a moved picture is first seen as a new file, while its old record has no
// mark. LocateMovedFiles marks that record as existing, which keeps it out of the missing pictures
// collected afterwards.
void TFolderScanner::FinishTask() {
    if (FTask.LocateMoved) {
        LocateMovedFiles();
    }
    // After a stopped walk many pictures are unseen only because their folders were not reached,
    // so none may be called missing.
    if (!Stopping()) {
        CollectMissing();
    }
}

// ---- Watch folders --------------------------------------------------------------------------

void TFolderScanner::RunPicDirsTask() {
    ClearExistsMarks();
    bool anyDone = false;
    try {
        // Only folders that were checked can be scanned.
        const std::set<const TPicDir*> online = CheckPicDirs(anyDone);
        // The loop ends when no folder is handed out, so a TakeNextPicDir hook must mark what it
        // takes, as the default does, or the same folder could come back again.
        while (TPicDir* dir = TakeNextPicDir ? TakeNextPicDir() : TakeNextPicDirUnlocked()) {
            if (Stopping()) {
                break;
            }
            if (!dir->IsForThisHost()) {
                continue;
            }
            if (online.contains(dir) && dir->FAutoScan) {
                ScanPicDir(*dir);
            } else {
                // Not looked at: its pictures are neither seen nor missing.
                FResults.SkippedFolders.append(ScanKey(dir->FPath));
            }
        }
    } catch (const std::exception& e) {
        Debug(ExceptionMessage(e));
    }
    // anyDone is set as soon as one folder of this computer with a path was checked, even if none
    // of them was online or scanned.
    if (!Stopping() && anyDone) {
        OutputDebugString(QStringLiteral("On All Finish"));
        if (OnAllPicDirsChecked) {
            OnAllPicDirsChecked();
        }
    }
    FinishTask();
}

// Takes no lock itself. Finding the folder and marking it taken must happen as one step, so a
// caller that shares the task between threads has to hold its lock around the whole call.
TPicDir* TFolderScanner::TakeNextPicDirUnlocked() {
    TPicDir* dir = FTask.PicDirs.NextToScan();
    if (dir) {
        FTask.Kind = 2;
        dir->FScanTaken = true;
    }
    return dir;
}

// Checks all the folders before the first one is scanned, so the hook can show their state early.
// The result points into FTask.PicDirs, whose list must not change while the set is in use.
std::set<const TPicDir*> TFolderScanner::CheckPicDirs(bool& anyChecked) {
    std::set<const TPicDir*> online;
    for (const auto& owned : FTask.PicDirs.FDirList) {
        TPicDir& dir = *owned;
        if (Stopping()) {
            break;
        }
        // Folders of other computers, and entries without a path, say nothing about this one and
        // are neither checked nor reported.
        if (!dir.IsForThisHost() || dir.FPath.isEmpty()) {
            continue;
        }
        anyChecked = true;
        try {
            dir.CheckFolderAndMarker();
        } catch (const std::exception& e) {
            // The marker could not be handled; the online flag is already set.
            Debug(ExceptionMessage(e));
        }
        if (dir.FOnline) {
            online.insert(&dir);
        }
        if (OnPicDirChecked) {
            OnPicDirChecked(dir);
        }
        // A tree left from an earlier scan is emptied, also for folders that will not be scanned
        // now.
        if (dir.FFolderAlbum) {
            dir.FFolderAlbum->Clear();
        }
    }
    return online;
}

// Fills the folder's album with a group tree that mirrors its sub-folders, then shows it to the
// hook. The tree lives only until the hook returns, because the album is cleared right after; a
// hook that needs the groups later must copy them.
void TFolderScanner::ScanPicDir(TPicDir& dir) {
    Debug(QStringLiteral("DoScanDirForPicDir: ") + dir.FPath);
    if (!dir.FFolderAlbum) {
        dir.FFolderAlbum = std::make_unique<TCvAlbum>();
    }
    TCvAlbum& album = *dir.FFolderAlbum;
    album.Clear();
    TCvGroup* root = album.GetAllGroup();
    root->Name = dir.FPath;
    // Brought into ScanKey form because WalkFolder compares it as plain text with the paths it
    // builds.
    FBackupFolder = ScanKey(IncludeTrailingPathDelimiter(dir.FPath) + QLatin1String(kPicBackupFolderName));
    try {
        ScanFolder(dir.FPath, true, dir.FIgnoreHiddenFolders, root);
    } catch (const std::exception& e) {
        Debug(ExceptionMessage(e));
    }
    // Reached after a failed scan as well, since the exception is caught above. An empty value
    // matches no path, so later walks are not affected by this folder's backup.
    FBackupFolder.clear();
    album.SortGroupsByName();
    if (OnPicDirScanned) {
        OnPicDirScanned(dir);
    }
    album.Clear();
}

namespace {

// A child group for a sub-folder, before the first child whose name sorts higher.
TCvGroup* AddFolderGroup(TCvGroup& parent, const QString& name) {
    // Both sides are compared in upper case, so letter case does not affect the order. With
    // children "Alps" and "Rome", "paris" gets index 1, because ROME is the first name above
    // PARIS. Without a higher name the group goes to the end.
    const QString upper = name.toUpper();
    int index = parent.ChildCount();
    for (int i = 0; i < parent.ChildCount(); ++i) {
        if (QString::compare(parent.Child(i)->Name.toUpper(), upper, Qt::CaseSensitive) > 0) {
            index = i;
            break;
        }
    }
    TCvGroup* group = parent.CreateChildGroup(name, index);
    group->GroupType = gtSmartPath;
    return group;
}

} // namespace

// Judges by the name alone; the file is not opened.
bool TFolderScanner::KeepsFile(const QString& name) const {
    return IsPictureFile(name) || IsVideoFile(name) || (ShowPdf && IsPdfFile(name));
}

int TFolderScanner::ScanFolder(const QString& path, bool recursive, bool ignoreHiddenFolders,
                               TCvGroup* group) {
    // The walk builds every deeper path from this one, so cleaning it here gives all reported
    // folders the form that LiesUnderUnseenFolder compares with.
    const int count = WalkFolder(ScanKey(path), recursive, ignoreHiddenFolders, group);
    Debug(QStringLiteral(" Found: %1 files.").arg(count));
    return count;
}

// Lists one folder and calls itself for its sub-folders. Returns the number of files kept in this
// folder and below, or 0 for a folder that was not entered. When stopped, it returns the count so
// far.
int TFolderScanner::WalkFolder(const QString& folder, bool recursive, bool ignoreHiddenFolders,
                               TCvGroup* group) {
    if (IsKernelFolder(folder)) {
        FResults.SkippedFolders.append(folder);
        return 0;
    }
    const QByteArray native = QFile::encodeName(folder);
    // errno is read right after a failure, so an OpenFolder replacement must set it, and no other
    // call may come between.
    const int fd =
        OpenFolder ? OpenFolder(native) : ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // A folder that is gone simply has no files; one that is there but refuses to be read
        // must not make its pictures look deleted.
        if (errno != ENOENT && errno != ENOTDIR) {
            FResults.UnreadableFolders.append(folder);
        }
        return 0;
    }
    struct stat self {};
    // The pair of device and inode identifies a folder under whatever path it is reached, such as
    // a bind mount, so a loop in the tree ends here. If fstat fails, the folder is walked without
    // this check.
    if (::fstat(fd, &self) == 0 && !FVisited.insert({quint64(self.st_dev), quint64(self.st_ino)}).second) {
        ::close(fd);
        FResults.SkippedFolders.append(folder);
        return 0;
    }
    // On success the descriptor belongs to the stream, and closedir closes it on every way out. On
    // failure it is still ours and has to be closed by hand.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), ::closedir);
    if (!dir) {
        ::close(fd);
        FResults.UnreadableFolders.append(folder);
        return 0;
    }
    // The root already ends in "/"; adding another would give paths like "//home", which match no
    // known name.
    const QString prefix = folder == QLatin1String("/") ? folder : folder + QLatin1Char('/');
    int count = 0;
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        // Hidden entries, and with them "." and "..", go no further than the check for stale
        // temporary files. Passing ".." on would lead the walk out of the folder.
        if (entry->d_name[0] == '.' || entry->d_name[0] == '\0') {
            RemoveStaleTemp(::dirfd(dir.get()), entry->d_name, prefix);
            continue;
        }
        if (Stopping()) {
            return count;
        }
        const QString name = QFile::decodeName(entry->d_name);
        // A name the library cannot keep as it is would be recorded as a picture of no file (or
        // of two, split at the "\"): such folders and pictures are left out and reported.
        const auto unstorable = [&] {
            if (IsStorableName(entry->d_name, name)) {
                return false;
            }
            FResults.UnstorableNames.append(prefix + ShownName(entry->d_name, name));
            return true;
        };
        struct statx stx {};
        // Asked relative to the open folder and without following links, so that a link can be
        // told from its target. An entry that vanished since it was listed fails here and is
        // passed over.
        if (::statx(::dirfd(dir.get()), entry->d_name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME,
                    &stx) != 0) {
            continue;
        }
        if (S_ISLNK(stx.stx_mode)) {
            // Links to files are read through; links to folders are never entered.
            struct statx target {};
            // Flags of 0 follow the link. A link whose target is gone fails here and is left out.
            if (::statx(::dirfd(dir.get()), entry->d_name, 0, STATX_BASIC_STATS | STATX_BTIME, &target) !=
                0) {
                continue;
            }
            if (S_ISDIR(target.stx_mode)) {
                FResults.SkippedFolders.append(prefix + name);
                continue;
            }
            // From here on, type, size and times are those of the target, while the name stays
            // that of the link.
            stx = target;
        }
        if (S_ISDIR(stx.stx_mode)) {
            // The name test comes last, so that a system folder, which is left out anyway, is not
            // also reported as unstorable.
            if (IsSkippedSystemFolder(prefix + name) || unstorable()) {
                continue;
            }
            if (prefix + name == FBackupFolder) {
                // Neither a folder of the tree nor scanned; pictures ever recorded there are
                // skipped rather than missing.
                FResults.SkippedFolders.append(prefix + name);
                continue;
            }
            // The group is made even when the walk is not recursive, so the tree then shows the
            // direct sub-folders without their contents.
            TCvGroup* child = group ? AddFolderGroup(*group, name) : nullptr;
            if (recursive) {
                count += WalkFolder(prefix + name, recursive, ignoreHiddenFolders, child);
            } else {
                Debug(QStringLiteral("*** Skipping over something ...: ") + name);
            }
            continue;
        }
        if (!S_ISREG(stx.stx_mode) || !KeepsFile(name)) {
            Debug(QStringLiteral("**** Skipping over file: ") + name);
            continue;
        }
        // Tested after the file type, so that only names of pictures are reported and not those of
        // unrelated files.
        if (unstorable()) {
            continue;
        }
        const TDateTime writeTime = StatxTime(stx.stx_mtime);
        // Not every file system records a creation time. Where it is absent or zero, the time of
        // the last write takes its place.
        TDateTime creationTime =
            (stx.stx_mask & STATX_BTIME) && stx.stx_btime.tv_sec != 0 ? StatxTime(stx.stx_btime) : 0;
        if (creationTime == 0) {
            creationTime = writeTime;
        }
        // Null means that reconciling failed; the file is still counted. New records are marked as
        // seen in the same way as known ones.
        if (TPict* p = ReconcileFile(prefix + name, qint64(stx.stx_size), writeTime, creationTime)) {
            p->exists = kExistsYes;
            p->Data.file_create_dt = creationTime;
        }
        ++count;
    }
    return count;
}

// A file replacement cut short by a killed process leaves its hidden temporary file behind,
// which nothing else would ever remove.
void TFolderScanner::RemoveStaleTemp(int folderFd, const char* name, const QString& prefix) {
    // The name is tested first, so no file with another kind of name can reach the removal.
    if (IsReplaceTempName(name) &&
        RemoveStaleReplaceTemp(folderFd, name, Now ? Now() : std::chrono::system_clock::now())) {
        Debug(QStringLiteral("Removed a stale temporary file: ") + prefix + QFile::decodeName(name));
    }
}

TPict* TFolderScanner::AddNewRecord(const QString& fileName, qint64 size, TDateTime writeTime,
                                    TDateTime creationTime) {
    auto pict = TPict::CreateWithInit(fileName);
    pict->SetFileDate(writeTime);
    pict->SetFilesize(size);
    pict->Data.file_create_dt = creationTime;
    FResults.NewFiles.push_back(std::move(pict));
    // The pointer stays valid while NewFiles grows, because the vector moves only the owning
    // pointers and not the records. It ends when LocateMovedFiles erases the entry.
    return FResults.NewFiles.back().get();
}

// Decides whether a file is new, unchanged, changed or a deleted picture that came back. Changes
// go straight into the known copy, which is then listed in ChangedPicts. An exception costs only
// this file: it is logged, null is returned and the walk goes on.
TPict* TFolderScanner::ReconcileFile(const QString& fileName, qint64 size, TDateTime writeTime,
                                     TDateTime creationTime) {
    try {
        TPict* known = FTask.KnownPicts.LocatePicByName(fileName);
        if (!known) {
            return AddNewRecord(fileName, size, writeTime, creationTime);
        }
        if (known->Data.deleted) {
            // One matching value is enough to take the file for the deleted picture. A file with
            // other dates but the same size revives it; if the size differs too, it becomes a new
            // record and the deleted one stays as it is.
            const bool same = DateTimesNearlyEqual(known->Data.filedate, writeTime) ||
                              DateTimesNearlyEqual(known->Data.file_create_dt, creationTime) ||
                              known->Data.filesize == size;
            if (!same) {
                return AddNewRecord(fileName, size, writeTime, creationTime);
            }
            AnythingChanged = true;
            known->SetDeleted(false);
            FResults.ChangedPicts.push_back(known);
            return known;
        }
        // Here everything has to match: one differing date, size or spelling of the name makes the
        // picture a changed one.
        if (DateTimesNearlyEqual(known->Data.filedate, writeTime) &&
            DateTimesNearlyEqual(known->Data.file_create_dt, creationTime) && known->FileName() == fileName &&
            known->Data.filesize == size) {
            return known;
        }
        known->SetFileDate(writeTime);
        known->Data.file_create_dt = creationTime;
        if (known->FileName() != fileName) {
            known->SetFileName(fileName);
        }
        if (known->Data.filesize != size) {
            known->SetFilesize(size);
        }
        FResults.ChangedPicts.push_back(known);
        return known;
    } catch (const std::exception& e) {
        Debug(ExceptionMessage(e));
        return nullptr;
    }
}

void TFolderScanner::LocateMovedFiles() {
    auto& files = FResults.NewFiles;
    // Runs from the back because entries are erased on the way. Erasing index 2 of three leaves 0
    // and 1, which are still to come, in place.
    for (int i = int(files.size()) - 1; i >= 0; --i) {
        if (Stopping()) {
            return;
        }
        TPict& record = *files[size_t(i)];
        const QString& name = record.FileName();
        TPict* match = FTask.KnownPicts.AttemptToLocate(name, record.Data.filedate, record.Data.filesize);
        if (!match) {
            match = FTask.OfflinePicts.AttemptToLocate(name, record.Data.filedate, record.Data.filesize);
        }
        if (!match) {
            continue;
        }
        // If another known picture already holds this name, for example a deleted one that
        // ReconcileFile did not revive, renaming the match would give two pictures the same name.
        // The file then stays a new one.
        const TPict* holder = FTask.KnownPicts.LocatePicByName(name);
        if (match->FileName() != name && holder && holder != match) {
            continue;
        }
        AnythingChanged = true;
        match->SetDeleted(false);
        match->exists = kExistsYes;
        if (match->FileName() != name) {
            match->SetFileName(name);
        }
        if (match->Data.filesize != record.Data.filesize) {
            match->SetFilesize(record.Data.filesize);
        }
        match->SetFileDate(record.Data.filedate);
        // Destroys the new record, and with it what record and name refer to, so their values must
        // be taken over before this and not used after it.
        files.erase(files.begin() + i);
        FResults.ChangedPicts.push_back(match);
    }
}

bool TFolderScanner::LiesUnderUnseenFolder(const QString& fileName) const {
    const QString key = ScanKey(fileName);
    for (const QStringList* list : {&FResults.UnreadableFolders, &FResults.SkippedFolders}) {
        for (const QString& folder : *list) {
            // The added "/" stops "/pics/a" from covering "/pics/ab/1.jpg".
            if (key.startsWith(folder + QLatin1Char('/'))) {
                return true;
            }
        }
    }
    return false;
}

void TFolderScanner::CollectMissing() {
    // Without the sub-folders, a picture below them is unseen for no other reason than that nobody
    // looked.
    if (!FTask.Recursive) {
        return;
    }
    const auto& known = FTask.KnownPicts.Picts();
    for (auto it = known.rbegin(); it != known.rend(); ++it) {
        TPict* p = it->get();
        if (!p->Data.deleted && p->exists.isEmpty() && !LiesUnderUnseenFolder(p->FileName())) {
            FResults.MissingPicts.push_back(p);
        }
    }
}
