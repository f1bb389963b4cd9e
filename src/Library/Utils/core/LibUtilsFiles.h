#pragma once
// Files and folders: the private temporary folder, existence and size tests, file dates,
// valid and unique file names, relations between paths, folder contents, whole text files and
// shortcuts (symbolic links). Paths compare exactly, as Linux file names are case-sensitive.
// Tree walks never follow symbolic links.
#include "Library/Utils/core/LibUtilsDates.h"

#include <QList>
#include <QString>

#include <functional>

// ---- File-name parts (either "/" or "\" ends a folder, so stored names read too) ----------
bool IsPathDelimiter(QChar c);
QString ExtractFileName(const QString& path);
// The folder part with its trailing delimiter.
QString ExtractFilePath(const QString& path);
// The last point and what follows it in the name part; empty when there is none.
QString ExtractFileExt(const QString& path);
QString ChangeFileExt(const QString& path, const QString& extension);
QString IncludeTrailingPathDelimiter(const QString& path);
QString ExcludeTrailingPathDelimiter(const QString& path);
// Stored names keep "\" between folders; the file system wants "/".
QString StoredPathToOsPath(const QString& stored);
QString OsPathToStoredPath(const QString& path);
// The path with "\" read as "/", "." and ".." resolved and no trailing "/" (text only: the
// file system is not asked, so offline drives never block).
QString CanonicalPath(const QString& path);

// ---- Temporary folders and names --------------------------------------------------------
// This user's private temporary folder (mode 0700, made for this process), with trailing "/".
QString GetTempDirectory();
QString ForceTempDirectory();
QString GetTempSubFolder(const QString& name);
// A new empty file, created exclusively, whose name begins with the prefix.
QString TemporaryFilename(const QString& prefix);
QString GuidTempFilename(const QString& extension);

// ---- Existence and attributes (none of them raises) -------------------------------------
bool SafeFileExists(const QString& path);
bool SafeDirectoryExists(const QString& path);

// One folder entry as a folder listing gives it; symbolic links are reported, not followed.
struct TSearchRec {
    QString Name;
    qint64 Size = 0;
    bool Directory = false;
    bool SymLink = false;
    TDateTime WriteTimeUtc = 0;
};
bool IsSearchRecDirectory(const TSearchRec& entry);
qint64 SearchRecFileSize(const TSearchRec& entry);
// The entries of a folder without "." and ".."; empty when it cannot be read.
QList<TSearchRec> ListFolderEntries(const QString& folder);

// True when this user cannot write the file or the folder that holds it (or cannot tell).
bool IsFileReadOnly(const QString& path);
// Gives the owner write permission; true when the file is writable afterwards.
bool ClearReadOnly(const QString& path);
// True when another open file description holds a lock on the file (flock or POSIX lock).
bool IsFileLocked(const QString& path);

// ---- Sizes and dates (from stat) ----------------------------------------------------------
qint64 GetFileSize64(const QString& path); // -1 when missing
// Reads again after each wait (100 ms, five times at most); wait replaces the sleep in tests.
qint64 GetFileSizeRetry(const QString& path, const std::function<void(int ms)>& wait = {});
void GetFileSizeAndDate(const QString& path, qint64& size, TDateTime& localDate);
TDateTime GetFileDate(const QString& path);
void GetFileSizeAndWriteTimeUtc(const QString& path, qint64& size, TDateTime& writeTime);
TDateTime GetFileWriteTimeUtc(const QString& path);
void GetFileSizeAndTimesUtc(const QString& path, qint64& size, TDateTime& writeTime, TDateTime& creationTime);
void SetFileDate(const QString& path, TDateTime localDate);

// ---- Names ----------------------------------------------------------------------------------
bool IsValidFilename(const QString& name);
QString MakeValidFilename(const QString& name);
QString MakeUniqueFilename(const QString& fileName, const QString& separator);
QString MakeUniqueNumberedFilename(const QString& folder, const QString& name, const QString& extension);
// The program the desktop opens the document with (its MIME default); empty when none.
QString GetAssociatedProgram(const QString& document);
// The desktop entries (".desktop" ids) set as default for a MIME type or a URL scheme
// ("x-scheme-handler/http") in the first mimeapps.list that names one; empty when none does.
QStringList DefaultDesktopIds(const QString& mimeType);

// ---- Folders and paths -----------------------------------------------------------------
QString GetParentFolder(const QString& folder);
bool IsFileInFolder(const QString& file, const QString& folder);
bool SameFolder(const QString& folder1, const QString& folder2);
bool IsASubDir(const QString& path, const QString& folder);
QString RemoveBasePath(const QString& baseFolder, const QString& path);
bool IsSkippedSystemFolder(const QString& path);
bool IsProgramOrWindowsFolder(const QString& path);
int CountFolderEntries(const QString& folder, bool countSubFolders, bool recurse, int limit);
bool IsFolderEmpty(const QString& folder);
bool DeleteFolderTree(const QString& folder, bool removeFolder);

// ---- Whole files and shortcuts ---------------------------------------------------------
QString LoadTextFile(const QString& path);
void SaveTextFile(const QString& path, const QString& text, bool append);
// A shortcut is a symbolic link; the description has no place in it.
void CreateLink(const QString& target, const QString& linkFile, const QString& description);

namespace LibUtils {
using ::SafeFileExists;
using ::SaveTextFile;
using ::TemporaryFilename;
} // namespace LibUtils
