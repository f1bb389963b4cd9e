/*
 * Keeps the folder groups of the path-grouped system albums in step with the watch folders, and
 * does the disk work and path checks around them. A sync runs per album: the exists marks are
 * reset, the group of the path is found, created or deleted, the folder tree is merged into it,
 * and a clean-up drops the groups left unmarked. That order matters, because the marks are the
 * only thing that tells a current sub-folder from a stale one. The disk functions first turn
 * stored paths into system form. The checks skip watch folders that are removed, have no path or
 * belong to another computer.
 */
#include "main/albumview/WatchFolderGroups.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/library/WatchFolders.h"
#include "platform/files/RenameNoReplace.h"

#include <QFile>

#include <sys/stat.h>

namespace {

// The two Exists values that protect a folder group from CleanupBelow; with any other value it is
// deleted.
const QString kMarkFound = QStringLiteral("Y");
const QString kMarkCreated = QStringLiteral("N");

// The trailing separator has to go before lstat sees the path: "link/" would be resolved to the
// folder it points at, while "link" names the link itself.
QByteArray Native(const QString& path) {
    return QFile::encodeName(ExcludeTrailingPathDelimiter(StoredPathToOsPath(path)));
}

void CleanupBelow(TCvGroup& group) {
    // Runs from the last child to the first because a deletion moves the later ones down: after
    // removing child 1 of three, an upward loop would go on to index 2 and miss the child that
    // moved to 1.
    for (int i = group.ChildCount() - 1; i >= 0; --i) {
        TCvGroup* child = group.Child(i);
        if (child->GroupType == gtSmartPath && child->Exists != kMarkFound && child->Exists != kMarkCreated) {
            group.DeleteChild(child);
        } else {
            // A child that stays is searched in turn, whatever its kind, so stale folder groups
            // are found at any depth.
            CleanupBelow(*child);
        }
    }
}

} // namespace

// ---- Folder groups -----------------------------------------------------------------------------

QString WatchFolderGroupName(const QString& path) {
    return ExcludeTrailingPathDelimiter(StoredPathToOsPath(path));
}

bool IsWatchFolderAlbum(const TCvAlbum& album) {
    // Both conditions count: an album that groups by path but is no system album is left alone by
    // SetupWatchFolderGroup.
    return album.IsSystemAlbum && album.smart_grp_by == atFilePath;
}

TCvGroup* FindWatchFolderGroup(TCvAlbum& album, const QString& path) {
    TCvGroup* root = album.GetAllGroup();
    // Looks at direct children of the root only, so a sub-folder's group is not returned even when
    // its folder is the one asked for. An album without a root group gives nullptr.
    for (int i = 0; root && i < root->ChildCount(); ++i) {
        if (SameFolder(root->Child(i)->Name, path)) {
            return root->Child(i);
        }
    }
    return nullptr;
}

bool IsWatchFolderRootGroup(const TCvGroup& group) {
    return IsFolderGroup(group) && group.Parent() && group.Parent()->IsAllGroup();
}

bool IsFolderGroup(const TCvGroup& group) {
    return group.GroupType == gtSmartPath && group.Album() && IsWatchFolderAlbum(*group.Album());
}

QString FolderGroupPath(const TCvGroup& group) {
    return IsFolderGroup(group) ? CanonicalPath(group.GetSmartVal()) : QString();
}

void SetupWatchFolderGroup(TCvAlbums& albums, const QString& path, const TPicDir* dir, bool cleanUp) {
    try {
        for (int i = albums.GetCount() - 1; i >= 0; --i) {
            TCvAlbum* album = albums.GetAlbum(i);
            if (!IsWatchFolderAlbum(*album)) {
                continue;
            }
            // Marks of an earlier sync must go first, or a group whose folder has since vanished
            // would still look met and survive the clean-up.
            album->ResetExistsFlag(QString());
            TCvGroup* group = FindWatchFolderGroup(*album, path);
            if (!group) {
                if (!dir) {
                    continue;
                }
                group = album->GetAllGroup()->CreateChildGroup(WatchFolderGroupName(path), -1);
                group->GroupType = gtSmartPath;
                group->Exists = kMarkCreated;
                group->Offline = !dir->FOnline;
            } else if (!dir) {
                // No watch folder stands behind the path any more, so its group goes and there is
                // nothing left to sync.
                group->Parent()->DeleteChild(group);
                continue;
            } else {
                group->Exists = kMarkFound;
                group->Offline = !dir->FOnline;
            }
            if (dir->FFolderAlbum) {
                if (TCvGroup* tree = dir->FFolderAlbum->RootGroups().empty()
                                         ? nullptr
                                         : dir->FFolderAlbum->RootGroups().front().get()) {
                    group->SyncChildGroups(*tree);
                }
            }
            // Clean-up starts at this path's group and not at the album's root: the other watch
            // folders' groups lost their marks in the reset above and were not synced in this
            // pass, so they would be deleted too.
            if (cleanUp) {
                CleanupPicDirFolder(*group);
            }
        }
    } catch (const std::exception&) {
        // The branch is redrawn from the next scan; a failure here must not stop the caller.
    }
}

void CleanupPicDirFolder(TCvGroup& group) {
    CleanupBelow(group);
}

// ---- Folders on disk -----------------------------------------------------------------------------

bool IsLiveLocalDir(const TPicDir& dir) {
    return dir.IsForThisHost() && !dir.IsDeleted() && !dir.FPath.isEmpty();
}

bool PathEntryExists(const QString& path) {
    struct stat st {};
    const QByteArray native = Native(path);
    // A path that lstat cannot examine, for example for lack of permission, also counts as having
    // no entry.
    return !native.isEmpty() && ::lstat(native.constData(), &st) == 0;
}

QString NextNewFolderName(const QString& parent) {
    const QString base = IncludeTrailingPathDelimiter(StoredPathToOsPath(parent));
    QString name = QStringLiteral("New Folder");
    // The counter moves on before each new test. With "New Folder" and "New Folder (2)" present,
    // the name becomes (2), then (3), and (3) is returned as free.
    for (int n = 2; PathEntryExists(base + name); ++n) {
        name = QStringLiteral("New Folder (%1)").arg(n);
    }
    return name;
}

bool IsAcceptableFolderName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           IsValidFilename(name);
}

bool RenameFolderInParent(const QString& folder, const QString& newName) {
    if (!IsAcceptableFolderName(newName)) {
        return false;
    }
    const QString from = ExcludeTrailingPathDelimiter(StoredPathToOsPath(folder));
    const QString to = IncludeTrailingPathDelimiter(GetParentFolder(from)) + newName;
    // An unchanged name succeeds without touching the disk; the rename below would meet the folder
    // itself as an existing entry and fail.
    if (from == to) {
        return true;
    }
    // An existing entry of the new name is never replaced (rename(2) would replace an empty folder).
    return RenameNoReplace(from, to) == 0;
}

bool RemoveFolderFromDisk(const QString& folder) {
    if (Native(folder).isEmpty()) {
        return false;
    }
    DeleteFolderTree(StoredPathToOsPath(folder), true);
    // Success is read from the disk, not from the delete call, so a tree that was only partly
    // removed gives false.
    return !PathEntryExists(folder);
}

// ---- Watch-folder checks ----------------------------------------------------------------------

bool IsInsideOtherWatchFolder(const TPicDirs& dirs, const QString& path) {
    for (const auto& dir : dirs.FDirList) {
        if (IsLiveLocalDir(*dir) && IsASubDir(path, dir->FPath) && !SameFolder(path, dir->FPath)) {
            return true;
        }
    }
    return false;
}

TNewWatchFolderCheck CheckNewWatchFolder(const TPicDirs& dirs, const QString& path,
                                         const QString& libraryFolder) {
    // The order of the checks decides which answer a path gets when several apply. With /pics
    // watched, /pics itself and a missing /pics/x both give nwcInsideWatchFolder, and a folder
    // holding both the library and a watch folder gives nwcContainsLibrary.
    for (const auto& dir : dirs.FDirList) {
        if (IsLiveLocalDir(*dir) && IsASubDir(path, dir->FPath)) {
            return TNewWatchFolderCheck::nwcInsideWatchFolder;
        }
    }
    if (!libraryFolder.isEmpty() && IsASubDir(libraryFolder, path)) {
        return TNewWatchFolderCheck::nwcContainsLibrary;
    }
    for (const auto& dir : dirs.FDirList) {
        if (IsLiveLocalDir(*dir) && IsASubDir(dir->FPath, path)) {
            return TNewWatchFolderCheck::nwcContainsWatchFolders;
        }
    }
    if (!SafeDirectoryExists(StoredPathToOsPath(path))) {
        return TNewWatchFolderCheck::nwcMissing;
    }
    return TNewWatchFolderCheck::nwcOk;
}

QString VerifiedImportFixedPart(const TPicDirs& dirs, const QString& fixedPart) {
    if (!fixedPart.isEmpty()) {
        for (const auto& dir : dirs.FDirList) {
            // The folder need not be online here: a valid import folder on a drive that is away is
            // kept as it is. Only the replacement chosen below must be online.
            if (IsLiveLocalDir(*dir) && IsASubDir(fixedPart, dir->FPath)) {
                return fixedPart;
            }
        }
    }
    for (const auto& dir : dirs.FDirList) {
        if (IsLiveLocalDir(*dir) && dir->FOnline) {
            return IncludeTrailingPathDelimiter(dir->FPath);
        }
    }
    return QString();
}
