#pragma once
// The pieces of the album view's watch-folder handling that need no window: the folder groups
// of the "Watch Folders" branch (one per watch folder, its sub-folders below it), the folder
// operations behind the tree's folder nodes (new, rename, delete on disk), the checks of a
// folder offered as a new watch folder and the import folder's repair.
//
// Paths compare exactly (Linux file names are case-sensitive) after "\" is read as "/" and the
// trailing "/" dropped. Folder deletes never follow symbolic links: a link is removed, never
// what it points at.
#include <QString>

class TCvAlbum;
class TCvAlbums;
class TCvGroup;
class TPicDir;
class TPicDirs;

// ---- Folder groups -----------------------------------------------------------------------------
// The name of a watch folder's group: its path with "/" separators, without the trailing one.
QString WatchFolderGroupName(const QString& path);
// The group of the watch folder at path below the album's root group; nullptr when none.
TCvGroup* FindWatchFolderGroup(TCvAlbum& album, const QString& path);
// The system albums that group by file path (the "Watch Folders" node).
bool IsWatchFolderAlbum(const TCvAlbum& album);
// A watch folder's own group (a child of the branch's root group).
bool IsWatchFolderRootGroup(const TCvGroup& group);
// A folder group of the branch: a watch folder's group or one of its sub-folders.
bool IsFolderGroup(const TCvGroup& group);
// The folder a folder group stands for (its smart value); empty for other groups.
QString FolderGroupPath(const TCvGroup& group);

// Brings the folder group of path in every path-grouped system album up to date with the watch
// folder: created when missing (exists mark "N", offline unless the folder is online); synced
// with the folder's folder tree when present (with clean-up, the sub-folder groups the tree
// no longer has are freed); removed when dir is nullptr.
void SetupWatchFolderGroup(TCvAlbums& albums, const QString& path, const TPicDir* dir, bool cleanUp);
// Frees the folder groups below group that the last sync did not meet.
void CleanupPicDirFolder(TCvGroup& group);

// ---- Folders on disk -----------------------------------------------------------------------------
// The first of "New Folder", "New Folder (2)", "New Folder (3)", ... that is no entry of parent.
QString NextNewFolderName(const QString& parent);
// A name a folder may be given inside its parent: not empty, not "." or "..", no separator
// or other character IsValidFilename refuses.
bool IsAcceptableFolderName(const QString& name);
// Renames the folder inside its parent; false for a refused name, an existing entry of that
// name (never replaced) or a failed rename.
bool RenameFolderInParent(const QString& folder, const QString& newName);
// Deletes the folder and everything in it; a symbolic link is removed, never its target. True
// when nothing is left at the path.
bool RemoveFolderFromDisk(const QString& folder);
// Something (a folder, file or link, dangling or not) is at the path.
bool PathEntryExists(const QString& path);
// A watch folder of this computer (or shared) that is not removed and has a path.
bool IsLiveLocalDir(const TPicDir& dir);

// ---- Watch-folder checks ----------------------------------------------------------------------
enum class TNewWatchFolderCheck {
    nwcOk,
    nwcInsideWatchFolder,    // within (or equal to) a watch folder of this computer
    nwcContainsLibrary,      // the library's own folder lies inside it
    nwcContainsWatchFolders, // other watch folders of this computer lie inside it
    nwcMissing               // it does not exist
};
TNewWatchFolderCheck CheckNewWatchFolder(const TPicDirs& dirs, const QString& path,
                                         const QString& libraryFolder);
// The path lies strictly inside a watch folder of this computer (removed ones aside).
bool IsInsideOtherWatchFolder(const TPicDirs& dirs, const QString& path);
// The import folder to use: fixedPart when it lies inside a watch folder of this computer,
// else the first online watch folder of this computer with a trailing separator, else empty.
QString VerifiedImportFixedPart(const TPicDirs& dirs, const QString& fixedPart);
