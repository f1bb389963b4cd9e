#pragma once
// Replacing a file whole, the one way the program does it: the new bytes go to a hidden
// temporary file (".am-" and a random id) created exclusively in the target's own folder; it
// gets the old file's mode and owner, is synced and renamed over the target, then the folder
// is synced. A crash, a kill or a full disk leaves the old file or the new one, never a mix.
// A target that is a symbolic link keeps its link: the file the link leads to is replaced.
// The umask is never changed to be read, since other threads create files meanwhile.
#include <QByteArrayView>
#include <QSet>
#include <QString>

#include <chrono>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <sys/types.h>
#include <vector>

class SafeFileError : public std::runtime_error {
public:
    // Create: no temporary file was made (nothing was written); Write: the bytes did not all
    // go out; Commit: the temporary file could not take the target's place.
    enum class Step { Create, Write, Commit };
    SafeFileError(Step step, int error, const QString& message);
    Step FailedStep() const { return FStep; }
    // The errno of the failure.
    int Error() const { return FError; }

private:
    Step FStep;
    int FError;
};

enum class SafeTargetRule {
    Any,
    // A target that vanished while the new bytes were made is not brought back.
    MustExist,
    // Never replaces: a file of the name made meanwhile stays and the commit fails (EEXIST).
    MustNotExist,
};

// What tells one state of a file from another: a file put in its place, or written in it.
struct SafeFileIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified{};
    timespec Changed{};
    bool operator==(const SafeFileIdentity& other) const;
};

// The identity of the regular file at path itself (a link is not followed); nullopt for a
// link, a missing file or anything but a regular file.
std::optional<SafeFileIdentity> RegularFileIdentity(const QString& path);

struct SafeReplaceOptions {
    // The end of the temporary file's name (an extension): some writers pick a format by it.
    QString Suffix;
    // The mode the file gets; by default the replaced file's, and 0666 less the umask for a new one.
    std::optional<mode_t> Mode;
    SafeTargetRule Rule = SafeTargetRule::Any;
    // Off: Commit leaves the folder unsynced; the caller syncs it once (SyncFolderOf) after many
    // replacements in it, before it reports them done.
    bool SyncFolder = true;
    // Off: Commit puts the new file in place whole (a reader finds the old or the new one) but
    // neither it nor its folder is synced: for a file worth nothing after a crash, replaced often
    // on a thread that must not wait for a busy disk.
    bool Durable = true;
    // On: Commit keeps the replaced file until the object goes. Freeing a big file's blocks is
    // slow (milliseconds), and a rename that drops the last name of one does it on the spot; an
    // owner that destroys the object on another thread moves that work there.
    bool HoldReplaced = false;
    // Set: the new bytes were made from the target in this state. The target itself is replaced
    // (a link is never followed), and Commit refuses (ESTALE) when it is a link or is no longer
    // this file unchanged, so that bytes made from an older read never replace a newer file.
    std::optional<SafeFileIdentity> Unchanged;
};

// One replacement in progress. Bytes are written with Write, or by an outside writer that
// opens TempPath() by name (it may even put a new file in its place); Commit puts them in
// place. Until Commit succeeds the target is untouched, and the destructor removes the
// temporary file. A failed Commit may be tried again.
class SafeFileReplace {
public:
    // Refuses (Step::Create) a target that exists but may not be written, as an editor would.
    explicit SafeFileReplace(const QString& path, SafeReplaceOptions options = {});
    ~SafeFileReplace();
    SafeFileReplace(const SafeFileReplace&) = delete;
    SafeFileReplace& operator=(const SafeFileReplace&) = delete;

    // The file that is replaced: path, or the end of its chain of links.
    const QString& TargetPath() const { return FTarget; }
    const QString& TempPath() const { return FTemp; }

    void Write(QByteArrayView bytes);
    // Gives the new file its mode and owner and puts it on disk now, once all its bytes are
    // written (a worker thread may take this slow part); Commit then only renames, unless Write
    // was called since or another file took the temporary name. A file synced already and
    // unchanged since is not synced again; once a sync failed, every later one fails alike.
    void Sync();
    // Sync's first half, once all bytes are written: gives the new file its mode and owner and
    // starts writing it to disk without waiting, so that the later Sync finds most of it done.
    void StartSync();
    void Commit();

    // Syncs the new files of many replacements together: their writing is started at once and
    // each file system they are on is flushed once, instead of one flush for each file; then
    // each file is checked on its own, so that a write error stays its file's failure. Never
    // raises: a replacement that could not be synced raises from its Sync or Commit. Any thread,
    // while no other uses these replacements.
    static void SyncReplacements(const std::vector<SafeFileReplace*>& batch);

private:
    int FinishingFd();
    // Gives fd its mode and owner unless StartSync did it for this very file.
    void PrepareFinishing(int fd);
    void MarkSynced(int fd);
    bool SyncedAsIs(int fd) const;
    void ApplyOwnerAndMode(int fd);
    void Rename();
    void CloseFd();

    QString FPath;
    QString FTarget;
    QString FTemp;
    SafeReplaceOptions FOptions;
    int FFd = -1;
    // The replaced file, held open (HoldReplaced).
    int FReplacedFd = -1;
    bool FWriteFailed = false;
    bool FCommitted = false;
    // The file Sync finished (device and inode); nothing was written through Write since.
    dev_t FSyncedDev = 0;
    ino_t FSyncedIno = 0;
    bool FSynced = false;
    // A failed sync is final: the kernel reports a lost write once, so a second sync of the same
    // file would succeed and put incomplete bytes in place.
    int FSyncError = 0;
    // Likewise the file StartSync gave its mode and owner.
    dev_t FStartedDev = 0;
    ino_t FStartedIno = 0;
    bool FStarted = false;
};

// Syncs the folder that holds path, which makes the renames done in it lasting.
void SyncFolderOf(const QString& path);

// The folders of a run's replacements made without a folder sync (SafeReplaceOptions::SyncFolder
// off): each is synced once when the object goes, also when a failure ends the run early, so
// that the owner reports its files done only after their renames last.
class FolderSyncs {
public:
    FolderSyncs() = default;
    ~FolderSyncs();
    FolderSyncs(const FolderSyncs&) = delete;
    FolderSyncs& operator=(const FolderSyncs&) = delete;

    // The folder that holds a file put in place.
    void Add(const QString& file);

private:
    QSet<QString> FFolders;
};

// Replaces path by bytes in one step.
void ReplaceFileSafely(const QString& path, QByteArrayView bytes, const SafeReplaceOptions& options = {});

// The file a replacement of path writes: path itself, or where its chain of links ends (a
// link that leads nowhere yet names the file that will be made).
QString ReplacedFileOf(const QString& path);

// ---- Temporary files left by a killed process ------------------------------------------------

// Younger temporary files may belong to a replacement still running.
inline constexpr std::chrono::minutes kStaleReplaceTempAge{10};

// Whether a file name has the exact form of this routine's temporary files.
bool IsReplaceTempName(const char* name);

// Removes name from the folder open as folderFd when it is one of this routine's temporary
// files, a regular file (not a link) untouched for kStaleReplaceTempAge before now. True when
// it was removed.
bool RemoveStaleReplaceTemp(int folderFd, const char* name, std::chrono::system_clock::time_point now);

// Removes the stale temporary files (as RemoveStaleReplaceTemp) in folder and the folders below
// it; links are not followed. Returns how many were removed. For folders no scan walks, such as
// a device's.
int RemoveStaleReplaceTemps(const QString& folder, std::chrono::system_clock::time_point now);
