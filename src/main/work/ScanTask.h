#pragma once
// TScanTask: one request to the background worker to compare a folder's files with the
// library's pictures; TFolderScanner does the walking and reconciling on the worker thread, on
// the task's own light copies, and fills TScanResults for the view to apply.
//
// File names compare exactly (Linux names are case-sensitive). Folder walks never enter
// symbolic links to folders, never enter a folder twice (device and inode), and skip the
// kernel's /proc, /sys and /dev. A folder that exists but cannot be listed is reported, and
// the pictures under it are neither missing nor deleted; so are the pictures of watch folders
// that were not scanned (offline, automatic scanning off). A walk also removes the hidden
// temporary files that a killed file replacement left, once they are old.
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class TCvGroup;
class TCvIndexFileBC;

// What a rescan needs of a library picture, taken on the user-interface thread without making a
// record there (for 100,000 pictures records cost it half a second); the worker makes the
// task's light copies from it.
struct TKnownPicture {
    TPictData Data{};
    QString FileName;
    QString OrigFilename;
    bool Online = false;

    // The light copy TPictList::LightCopy makes of the same picture.
    std::unique_ptr<TPict> MakeRecord() const;
};

// The library's pictures that lie in its watch folders on line.
std::vector<TKnownPicture> KnownPicturesOf(const TCvIndexFileBC& index);

class TScanTask {
public:
    TScanTask();
    ~TScanTask();
    TScanTask(const TScanTask&) = delete;
    TScanTask& operator=(const TScanTask&) = delete;

    // 0 none, 1 one folder, 2 all watch folders of this computer.
    quint8 Kind = 0;
    bool Recursive = true;
    // A deep copy of the library's watch folders (kind 2).
    TPicDirs PicDirs;
    // Light copies (TPictList::AddPictCopy) of the library's pictures.
    TPictList KnownPicts;
    TPictList OfflinePicts;
    // 1 album view rescan, 2 device view, 3 explorer view; handed back unchanged.
    int ScanTag = 0;
    bool LocateMoved = true;
    QString Folder;

    void Clear();
    void Assign(const TScanTask& source);
};

// What one scan found. The new files are owned; the changed and missing pictures are the
// task's copies, valid while the task lives.
struct TScanResults {
    std::vector<std::unique_ptr<TPict>> NewFiles;
    std::vector<TPict*> ChangedPicts;
    std::vector<TPict*> MissingPicts;
    // Folders that exist but could not be listed (permissions, I/O errors, a share gone).
    QStringList UnreadableFolders;
    // Folders not entered: symbolic links, folders already walked, system folders, watch
    // folders not scanned.
    QStringList SkippedFolders;
    // Files and folders left out because their names cannot be kept as they are (bytes that are
    // not UTF-8, or a "\", the separator of stored names); invalid bytes shown as \xNN.
    QStringList UnstorableNames;

    void Clear();
};

class TFolderScanner {
public:
    TFolderScanner(TScanTask& task, TScanResults& results);

    // Asked between entries; true abandons the walk.
    std::function<bool()> ShouldStop;
    std::function<void(const QString&)> DebugText;
    // PDF files count as pictures.
    bool ShowPdf = false;
    // A file was reconciled into a change, or a moved file was found.
    bool AnythingChanged = false;
    // Opens a folder for listing as open(2) does, errno set on failure (tests refuse some).
    std::function<int(const QByteArray& path)> OpenFolder;
    // The time that stale temporary files of file replacements are judged by; now when empty.
    std::function<std::chrono::system_clock::time_point()> Now;

    // The whole of a one-folder task: clear the exists marks, walk, locate moved files, list
    // the missing pictures (recursive tasks only).
    void RunFolderTask();
    // The whole of a watch-folder task: check every folder of this computer, scan those found
    // online with automatic scanning on into their folder trees, then as a one-folder task.
    void RunPicDirsTask();

    // Watch-folder hooks, each skipped when empty. A folder was checked (online flag and marker
    // id set); a folder was scanned (its folder tree filled); all were checked and scanned.
    std::function<void(TPicDir& dir)> OnPicDirChecked;
    std::function<void(TPicDir& dir)> OnPicDirScanned;
    std::function<void()> OnAllPicDirsChecked;
    // Takes the next watch folder to scan and marks it taken; the worker wraps this in its task
    // lock. By default TakeNextPicDirUnlocked.
    std::function<TPicDir*()> TakeNextPicDir;
    TPicDir* TakeNextPicDirUnlocked();

    void ClearExistsMarks();
    // Walks the folder (sub-folders when recursive); the number of files kept. With a group,
    // each sub-folder becomes a child group of kind gtSmartPath at its sorted place.
    int ScanFolder(const QString& path, bool recursive, bool ignoreHiddenFolders, TCvGroup* group = nullptr);
    // Matches new files with known or offline pictures that were moved or renamed.
    void LocateMovedFiles();
    // Known pictures not seen, not deleted, and not under a folder that could not be read.
    void CollectMissing();

    // Reconciles one file; the known picture or the new record.
    TPict* ReconcileFile(const QString& fileName, qint64 size, TDateTime writeTime, TDateTime creationTime);

private:
    bool Stopping() const { return ShouldStop && ShouldStop(); }
    void Debug(const QString& text) const;
    bool KeepsFile(const QString& name) const;
    int WalkFolder(const QString& folder, bool recursive, bool ignoreHiddenFolders, TCvGroup* group);
    void FinishTask();
    // Step 1 of a watch-folder task; the folders found online.
    std::set<const TPicDir*> CheckPicDirs(bool& anyChecked);
    void ScanPicDir(TPicDir& dir);
    void RemoveStaleTemp(int folderFd, const char* name, const QString& prefix);
    TPict* AddNewRecord(const QString& fileName, qint64 size, TDateTime writeTime, TDateTime creationTime);
    bool LiesUnderUnseenFolder(const QString& fileName) const;

    TScanTask& FTask;
    TScanResults& FResults;
    std::set<std::pair<quint64, quint64>> FVisited;
    // The backup folder of the watch folder being scanned: never entered.
    QString FBackupFolder;
};

// The name a scan keys files by: "/" separators, no doubled or trailing "/".
QString ScanKey(const QString& fileName);
