// Changing a library's structure in bulk: folder trees into albums, filtered copies, merged
// pictures, folder moves and the watch-folder rows shared between computers.
#include "Library/Utils/library/LibraryContainer.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictRoutines.h"
#include "Library/Utils/pict/list/PictList.h"

#include <QFile>
#include <QSet>

#include <dirent.h>
#include <sys/stat.h>

#include <exception>
#include <memory>

namespace {

// A folder as folders are compared: "/" separators, "." and ".." resolved, a trailing "/".
// Exact, because Linux file names are case-sensitive.
QString FolderKey(const QString& folder) {
    // Both sides of a comparison must pass through here, or "/a/b" and "/a/b/" would count as
    // different folders. The trailing "/" also makes prefix tests stop at a folder boundary.
    return PicDirMatchPath(CanonicalPath(folder));
}

// Pseudo file systems whose trees never end or never hold pictures.
bool IsPseudoFileSystem(const QString& folderKey) {
    // The prefixes end in "/" just as the keys do, so "/dev" itself (key "/dev/") and what lies
    // below it match, while "/devices/" does not.
    static const char* const kPrefixes[] = {"/proc/", "/sys/", "/dev/"};
    for (const char* prefix : kPrefixes) {
        if (folderKey.startsWith(QLatin1String(prefix))) {
            return true;
        }
    }
    return false;
}

// Only tests whether the folder can be opened for listing. Walk asks this after an empty listing,
// which alone does not tell an empty folder from an unreadable one.
bool CanListFolder(const QString& folder) {
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        return false;
    }
    ::closedir(dir);
    return true;
}

// One walk over a folder tree into the library: sub-folders become albums (no group given) or
// child groups, pictures and videos join the album and group of their folder.
class TFolderWalker {
public:
    // newRootIsAllGroup: a new album's root is made by GetAllGroup (else by AddRootGroup);
    // skipSystem: system and program folders are not walked.
    TFolderWalker(TCvIndexFileBC& index, bool newRootIsAllGroup, bool skipSystem)
        : FIndex(index), FNewRootIsAllGroup(newRootIsAllGroup), FSkipSystem(skipSystem) {}

    // Imports the tree first, sorts albums and groups if the start folder had entries, and reports
    // unreadable folders last. What could be read is therefore already in the library when the
    // exception is raised.
    void Run(TCvGroup* group, const QString& folder, bool folderItselfAsGroup) {
        // The trailing "/" is a precondition of Walk, which builds the path of an entry by plain
        // concatenation.
        const QString start = IncludeTrailingPathDelimiter(StoredPathToOsPath(folder));
        if (EnterFolder(start) && Walk(group, start, folderItselfAsGroup)) {
            FIndex.FAlbums->SortByName(true);
            for (int i = 0; i < FIndex.FAlbums->GetCount(); ++i) {
                FIndex.FAlbums->GetAlbum(i)->SortGroupsByName();
            }
        }
        if (!FUnreadable.isEmpty()) {
            throw ECvException(QStringLiteral("Unable to list the folder(s): ") +
                               FUnreadable.join(QStringLiteral("; ")));
        }
    }

private:
    // False for a folder that is not to be walked: a pseudo file system or one met before
    // (a bind mount that reaches up the tree).
    bool EnterFolder(const QString& folder) {
        // The key is used for this test alone; stat below gets the folder as it was given.
        if (IsPseudoFileSystem(FolderKey(folder))) {
            return false;
        }
        struct stat st {};
        // stat follows links, so a start folder that is itself a link is walked. Links further
        // down never get here, because Walk skips them.
        if (::stat(QFile::encodeName(folder).constData(), &st) != 0) {
            FUnreadable << folder;
            return false;
        }
        // Device and inode together name a directory whatever path led to it. The inode alone
        // would not do, since numbers repeat between file systems.
        const QPair<quint64, quint64> id{quint64(st.st_dev), quint64(st.st_ino)};
        if (FVisited.contains(id)) {
            return false;
        }
        // The id stays in the set until the walker ends, so a folder reachable by two paths is
        // imported only under the one met first.
        FVisited.insert(id);
        return true;
    }

    // True when the folder had entries.
    bool Walk(TCvGroup* group, const QString& folder, bool folderItselfAsGroup) {
        // The result tells whether the listing had entries, not whether something was imported: a
        // folder with nothing but hidden files still gives true.
        const QList<TSearchRec> entries = ListFolderEntries(folder);
        if (entries.isEmpty()) {
            // An empty listing of a folder we cannot read is a failure, not an empty folder.
            if (!CanListFolder(folder)) {
                FUnreadable << folder;
            }
            return false;
        }
        // Only the start folder can arrive here with the flag set, as the recursion passes false.
        // The trailing "/" is cut off first so that a name is left: "/photos/Trip/" gives "Trip".
        if (folderItselfAsGroup) {
            group = Target(group, ExtractFileName(ExcludeTrailingPathDelimiter(folder)));
        }
        for (const TSearchRec& entry : entries) {
            // Hidden entries are skipped; links are never followed (one that points up the
            // tree would make the walk endless).
            if (entry.Name.isEmpty() || entry.Name.startsWith(u'.') || entry.SymLink) {
                continue;
            }
            const QString path = folder + entry.Name;
            if (entry.Directory) {
                WalkSubFolder(group, path + u'/', entry.Name);
            } else if (IsPictureFile(entry.Name) || IsVideoFile(entry.Name)) {
                TakeFile(group, path, entry);
            }
        }
        return true;
    }

    // The checks come before Target, so a skipped or already visited folder leaves no album or
    // group behind. The start folder does not pass the system folder test; it was named by the
    // caller.
    void WalkSubFolder(TCvGroup* group, const QString& path, const QString& name) {
        if (FSkipSystem && (IsSkippedSystemFolder(path) || IsProgramOrWindowsFolder(path))) {
            return;
        }
        if (!EnterFolder(path)) {
            return;
        }
        // Target runs before the walk, so a sub-folder that turns out to be empty gets its album
        // or group too.
        Walk(Target(group, name), path, false);
    }

    // Finds the place for a folder by name and creates it only when it is missing, so importing
    // the same tree again reuses the albums and groups made the first time.
    TCvGroup* Target(TCvGroup* group, const QString& name) {
        if (group) {
            if (TCvGroup* child = group->FindGroup(name)) {
                return child;
            }
            TCvGroup* child = group->CreateChildGroup(name, -1);
            child->GroupType = gtUserGrp;
            return child;
        }
        // No group means the top level, where the folder stands for a whole album. An album that
        // exists already answers with GetAllGroup whatever FNewRootIsAllGroup says; the flag
        // matters only for a new one.
        if (TCvAlbum* album = FIndex.FAlbums->FindAlbum(name)) {
            return album->GetAllGroup();
        }
        TCvAlbum* album = FIndex.FAlbums->Add();
        album->SetName(name);
        album->NeedsInsert = true;
        album->SetModified(true);
        return FNewRootIsAllGroup ? album->GetAllGroup() : album->AddRootGroup(name, gtAll, -1);
    }

    // Brings one file into the library: the picture is looked up by path before one is created, so
    // a second import refreshes the entry instead of adding another.
    void TakeFile(TCvGroup* group, const QString& path, const TSearchRec& entry) {
        TPict* pict = FIndex.FPictList->LocatePicByName(path);
        if (!pict) {
            pict = FIndex.AddNewPic(TPict::CreateWithInit(path), false);
        }
        // Without a group, as for files lying directly in the start folder of an import into new
        // albums, the picture joins the library but no album.
        if (group && group->Album()) {
            pict->AddToAlbum(group->Album()->AlbumId(), -1);
        }
        // A gtAll group stands for the album as a whole, and the album id added above already says
        // that. With a root made by AddRootGroup, a file in "Trip" gets just the album, while one
        // in "Trip/Day1" gets the album and the group "Day1".
        if (group && group->GroupType != gtAll) {
            pict->AddToGroup(group->Id);
        }
        // A picture marked as deleted earlier comes back, since its file has just been seen on
        // disk.
        pict->SetDeleted(false);
        // Date and size come from the folder listing, for known pictures as well as new ones, so a
        // file changed since the last import is brought up to date.
        pict->SetFileDate(entry.WriteTimeUtc);
        pict->SetFilesize(entry.Size);
        pict->exists = QStringLiteral("Y");
    }

    TCvIndexFileBC& FIndex;
    const bool FNewRootIsAllGroup;
    const bool FSkipSystem;
    // Device and inode of the folders entered in this run. Each load makes its own walker, so an
    // earlier import does not block a new one.
    QSet<QPair<quint64, quint64>> FVisited;
    // Folders that stat or the listing failed on, gathered so that one bad folder does not stop
    // the walk. Run joins them into a single message.
    QStringList FUnreadable;
};

// Both loaders below hand this text to CvGuard, so it does not tell which of them ran.
const char* const kLoadFolderPrefix = "CvIndexFileBC.LoadFromFolderAndFiles: ";

} // namespace

// ---- Folders into albums ------------------------------------------------------------------------

void TCvIndexFileBC::LoadFolderAsGroup(TCvGroup* group, const QString& folder, bool folderItselfAsGroup) {
    CvGuard(kLoadFolderPrefix,
            [&] { TFolderWalker(*this, true, true).Run(group, folder, folderItselfAsGroup); });
}

void TCvIndexFileBC::LoadFromFolderAndFiles(TCvGroup* group, const QString& folder, bool skipSystemFolders) {
    // The folder itself never becomes a group here. With no group given, its sub-folders become
    // albums and the files directly in it stay without one.
    CvGuard(kLoadFolderPrefix,
            [&] { TFolderWalker(*this, false, skipSystemFolders).Run(group, folder, false); });
}

// ---- Copying ------------------------------------------------------------------------------------

void TCvIndexFileBC::CopyUsingFilter(TCvIndexFileBC& target, const TPicFilter& filter, bool onlyUsedAlbums,
                                     bool includeSmartAlbums) {
    // Pictures are copied before albums, because the choice of albums needs to know which of them
    // the copied pictures use.
    CvGuard("CvIndexFileBC.CopyUsingFilter: ", [&] {
        QSet<TGUID> usedAlbums;
        for (const auto& pict : FPictList->Picts()) {
            // Offline pictures are left out even when the filter would show them, and so their
            // albums do not count as used either.
            if (!pict->FOnline || !pict->IsDisplayedWithFilter(&filter)) {
                continue;
            }
            auto copy = std::make_unique<TPict>();
            copy->Assign(*pict);
            for (int i = 0; i < pict->FAlbumIds.GetCount(); ++i) {
                usedAlbums.insert(pict->FAlbumIds.GetGuid(i));
            }
            target.FPictList->AddPictToLists(std::move(copy));
        }
        // A filter that names albums or groups decides alone which albums are copied;
        // onlyUsedAlbums and includeSmartAlbums then have no say.
        const bool byCriterion = filter.HasAlbumGroupCriteria();
        for (int i = 0; i < FAlbums->GetCount(); ++i) {
            const TCvAlbum& album = *FAlbums->GetAlbum(i);
            bool copied;
            if (byCriterion) {
                copied = IsAlbumSelectedWithFilter(filter, album, true);
            } else if (album.is_smart) {
                // Smart albums follow their own switch and are not looked up in usedAlbums.
                copied = includeSmartAlbums;
            } else {
                // With onlyUsedAlbums an ordinary album needs at least one copied picture that
                // carries its id; without it, ordinary albums are all copied, empty ones included.
                copied = !onlyUsedAlbums || usedAlbums.contains(album.AlbumId());
            }
            if (copied) {
                target.FAlbums->Add()->Assign(album);
            } else {
                // An album left out is not just absent: the target gets a deletion record with its
                // id and name.
                target.AddDeletedObject(QStringLiteral("A"), album.AlbumId(), nullptr, album.album_name);
            }
        }
        // Set after the albums were added, so the target ends up with the source's date whatever
        // adding them did to it.
        target.FAlbums->ModDt = FAlbums->ModDt;
        for (int i = 0; i < FDeletedObjects.GetCount(); ++i) {
            const TDelObject* source = GetDeletedObject(i);
            // One record per id: an id the target already lists, for instance from an album left
            // out above, keeps the record it has.
            if (target.FDeletedObjects.IndexOf(source->FObjId) >= 0) {
                continue;
            }
            auto copy = std::make_unique<TDelObject>();
            copy->Assign(*source);
            // Taken before release(), since the order in which arguments are evaluated is not
            // fixed and copy may already be null when the id is read.
            const TGUID id = copy->FObjId;
            target.FDeletedObjects.AddObject(id, copy.release());
        }
    });
}

// ---- Merging ------------------------------------------------------------------------------------

void TCvIndexFileBC::UpdatePicFromMerge(TPict& pict, const TPict& other) {
    // Overwrites this picture with the other's data, then puts back two things of its own: its
    // modification date and its membership in albums that sync.
    CvGuard("IndexFileBC.UpdatePicFromMerge : ", [&] {
        const TDateTime modDt = pict.Data.mod_dt;
        // These must be copies. The lists are overwritten further down, and the former members are
        // needed after that.
        const TIdList formerAlbums = pict.FAlbumIds;
        const TIdList formerGroups = pict.FUserGrps;

        pict.SetCaption(other.caption);
        if (pict.Data.picture_id != other.Data.picture_id) {
            pict.SetUniqueId(other.Data.picture_id);
        }
        pict.SetPictDate(other.Data.pict_date);
        pict.SetFileDate(other.Data.filedate);
        pict.SetDateAccuracy(other.Data.date_accuracy);
        // A zero date means there is nothing to take over, so the picture's own value stays. The
        // plain fields around it are taken over even when they are empty.
        if (other.exif_save_dt != 0) {
            pict.exif_save_dt = other.exif_save_dt;
        }
        pict.SetComment(other.comment);
        pict.SetAuthor(other.author);
        pict.SetRating(other.GetRating());
        pict.SetCopyright(other.copyright);
        pict.AssignKeywords(other.FKeywordList);
        pict.gps_latitude = other.gps_latitude;
        pict.gps_longitude = other.gps_longitude;
        pict.gps_zoom = other.gps_zoom;
        // The other picture's file name is kept as the original name; the name this picture is
        // stored under is not touched.
        pict.SetOrigFilename(other.FileName());
        pict.SetPublishedToWeb(other.Data.published);
        pict.SetWebReduce(other.Data.web_reduce);
        pict.SetWebCompression(other.Data.web_compression);
        pict.SetPicDirId(other.picdir_id);
        pict.SetCrc(other.GetCrc());

        pict.FAlbumIds.Assign(other.FAlbumIds);
        pict.FUserGrps.Assign(other.FUserGrps);
        // Albums that sync keep the pictures this library gave them, with their place.
        for (int i = 0; i < formerAlbums.GetCount(); ++i) {
            const TGUID id = formerAlbums.GetGuid(i);
            TCvAlbum* album = FAlbums->FindAlbumById(id);
            // Kept only if the other picture lacks the album, the album still exists here and it
            // syncs. Former {A, B} merged with {B, C} gives {B, C, A} when A syncs and {B, C} when
            // it does not.
            if (other.FAlbumIds.IndexOf(id) < 0 && album && album->GetSyncMode() != 0) {
                pict.FAlbumIds.AddObjectValue(id, formerAlbums.GetObjectValue(i));
            }
        }
        for (int i = 0; i < formerGroups.GetCount(); ++i) {
            const TGUID id = formerGroups.GetGuid(i);
            TCvGroup* group = FAlbums->FindGroupById(id);
            // Same rule for groups, decided by the sync mode of the album that owns the group. A
            // group without an album is not kept.
            if (!other.IsInGroup(id) && group && group->Album() && group->Album()->GetSyncMode() != 0) {
                pict.FUserGrps.Add(id);
            }
        }
        pict.SetModified(true);
        // Must come last: the date is written back directly after the setters and SetModified have
        // run, so the merge itself does not make the picture look newer.
        pict.Data.mod_dt = modDt;
    });
}

// ---- Moving folders -----------------------------------------------------------------------------

void TCvIndexFileBC::ChangePicDir(const QString& oldFolder, const QString& newFolder, bool removeExisting,
                                  TCvDB* db) {
    CvGuard("TCvIndexFileBC.ChangePicDir: ", [&] {
        // Without this test, removeExisting would delete the very pictures that are to be moved,
        // as they already lie in the new folder.
        if (FolderKey(oldFolder) == FolderKey(newFolder)) {
            return;
        }
        if (removeExisting) {
            // Decided once for the loop. When the database cannot be written, the pictures leave
            // only the list in memory, and db is not dereferenced.
            const bool writeDb = CanWriteTo(db);
            const auto removeFromNew = [&] {
                // Runs backwards because removing entry i shifts only the entries behind it, which
                // have been dealt with.
                for (int i = FPictList->Count() - 1; i >= 0; --i) {
                    TPict* pict = FPictList->GetPict(i);
                    if (!pict->IsInFolder(newFolder, true)) {
                        continue;
                    }
                    if (writeDb) {
                        // The row goes while the picture is still in the list; after
                        // RemovePicFromList the pointer is not used again.
                        pict->DeleteFromDb(*db);
                    }
                    FPictList->RemovePicFromList(i);
                }
            };
            if (writeDb) {
                CommitEvenOnFailure(*db, removeFromNew);
            } else {
                removeFromNew();
            }
        }
        // Comes after the removal so that the names in the new folder are free. A picture whose
        // new name is still taken would keep its old one.
        ReplacePathPrefix(oldFolder, newFolder);
    });
}

// Moves pictures in the list by swapping the folder part of their names. From "/a/old/" to
// "/b/new/", the name "/a/old/x/1.jpg" loses its first 7 characters and becomes "/b/new/x/1.jpg".
// "/a/older/1.jpg" does not match, thanks to the trailing "/" of the key.
void TCvIndexFileBC::ReplacePathPrefix(const QString& oldFolder, const QString& newFolder) {
    try {
        const QString oldKey = FolderKey(oldFolder);
        const QString newKey = FolderKey(newFolder);
        // Every name starts with an empty text, so an empty old key would select the whole
        // library.
        if (oldKey.isEmpty() || newKey.isEmpty()) {
            return;
        }
        // Collected first: a renamed picture may move within the list.
        std::vector<TPict*> moving;
        for (const auto& pict : FPictList->Picts()) {
            const QString& name = pict->FileName();
            // Names with "/" are compared as they are; only those holding a backslash are
            // converted for the test.
            if (name.startsWith(oldKey) ||
                (name.contains(u'\\') && StoredPathToOsPath(name).startsWith(oldKey))) {
                moving.push_back(pict.get());
            }
        }
        // The pointers lead to the pictures themselves, not to places in the list, so they stay
        // valid when a rename reorders it.
        for (TPict* pict : moving) {
            try {
                // The separators map one to one, so the rest starts at the same place; all of it
                // is kept (paths on Linux reach 4096 characters).
                pict->SetFileName(newKey + pict->FileName().mid(oldKey.size()));
            } catch (const std::exception&) {
                // A picture already holds that name: this one keeps its own.
            }
        }
    } catch (const std::exception&) {
        // Pictures not moved keep their names.
    }
}

// ---- Watch folders shared between computers --------------------------------------------------------

void TCvIndexFileBC::RemoveWatchDir(const QString& path, TCvDB& db) {
    // Marks watch folders of this path as removed instead of deleting their rows: the host "pc1"
    // becomes "<DEL>_pc1". The folder and its pictures go offline.
    CvGuard("CvIndexFileBC.RemoveWatchDir: ", [&] {
        if (!CanWriteTo(&db)) {
            return;
        }
        const QString key = FolderKey(path);
        for (int i = FPicDirs->GetCount() - 1; i >= 0; --i) {
            TPicDir* dir = FPicDirs->GetPicDir(i);
            // Another computer's folder of the same path is another folder.
            if (dir->MatchKey() != key || (!dir->IsDeleted() && !dir->IsForThisHost())) {
                continue;
            }
            // A folder removed earlier is not marked again, which would stack a second prefix, but
            // it and its pictures are still set offline below.
            if (!dir->IsDeleted()) {
                const QString host = QStringLiteral("<DEL>_") + dir->FHostName;
                // The row is searched by FStoredHostName, the host it holds in the table, because
                // FHostName may have been changed in memory since.
                db.ExecSQL(QStringLiteral("update picture_dirs ") + QStringLiteral(" set hostname = ") +
                           db.QuotedString(host) + QStringLiteral(" where picdir_id = ") +
                           db.QuotedString(dir->FPicDirId) + QStringLiteral(" and ") +
                           PicDirHostCondition(db, dir->FStoredHostName));
                // Both names change only after the statement went through, so that later updates
                // look for the row under the host it now has.
                dir->FHostName = host;
                dir->FStoredHostName = host;
            }
            dir->FOnline = false;
            SetPicsOnline(dir->FPicDirId, false);
        }
    });
}

void TCvIndexFileBC::UpdatePicDirHostDb(TPicDir& watchFolder, TCvDB& db) {
    // Expects the caller to have set FHostName to the new host while FStoredHostName still holds
    // the old one: the first is written, the second finds the row.
    CvGuard("CvIndexFileBC.UpdatePicDirHostDb: ", [&] {
        if (!CanWriteTo(&db)) {
            return;
        }
        CommitEvenOnFailure(db, [&] {
            // The row the folder was read with: other computers' rows and removed rows that
            // share the id stay as they are.
            db.ExecSQL(QStringLiteral("update picture_dirs set ") + QStringLiteral(" hostname = ") +
                       db.QuotedString(watchFolder.FHostName) + QStringLiteral(" where picdir_id = ") +
                       db.QuotedString(watchFolder.FPicDirId) + QStringLiteral(" and ") +
                       PicDirHostCondition(db, watchFolder.FStoredHostName));
        });
        // Without this the next update would search for the former host and find no row.
        watchFolder.FStoredHostName = watchFolder.FHostName;
    });
}

void TCvIndexFileBC::UpdatePicDirIdInDb(TPicDir& watchFolder, TCvDB& db) {
    // Gives the folder the id found in its marker file, in the folder's row and in the pictures'
    // rows. Only the database is changed here; FPicDirId and the loaded pictures are left as they
    // are.
    CvGuard("CvIndexFileBC.UpdatePicDirIdInDb: ", [&] {
        const QString newId = watchFolder.FMarkerPicDirId;
        const QString oldId = watchFolder.FPicDirId;
        // Nothing to do is no error: these cases return quietly, while an invalid id or one in use
        // raises.
        if (!CanWriteTo(&db) || newId.isEmpty() || newId == oldId) {
            return;
        }
        // The id comes from a marker file anyone can write.
        if (!IsValidPicDirId(newId)) {
            // Cut to 40 characters, as the text from the file may have any length.
            throw ECvException(QStringLiteral("Invalid watch-folder id: ") + newId.left(40));
        }
        // Pictures carry no host: an id another folder of any computer has would merge its
        // pictures into this folder.
        const TPicDir* holder = FPicDirs->LocatePicDirByIdOnly(newId);
        // Both the loaded list and the table are asked, since either may know an id the other
        // lacks. In the list, a hit on this very folder does not count as a conflict.
        if ((holder && holder != &watchFolder) || PicDirIdsInDb(db).contains(newId)) {
            throw ECvException(QStringLiteral("The watch-folder id is already in use: ") + newId);
        }
        CommitEvenOnFailure(db, [&] {
            db.ExecSQL(QStringLiteral("update picture_dirs set ") + QStringLiteral(" picdir_id=") +
                       db.QuotedString(newId) + QStringLiteral(" where picdir_id = ") +
                       db.QuotedString(oldId) + QStringLiteral(" and ") +
                       PicDirHostCondition(db, watchFolder.FStoredHostName));
            // Pictures refer to their folder by this id and must follow it, or they would point to
            // an id the folder no longer has.
            db.ExecSQL(QStringLiteral("update pictures set picdir_id = ") + db.QuotedString(newId) +
                       QStringLiteral(" where picdir_id = ") + db.QuotedString(oldId));
        });
    });
}

void TCvIndexFileBC::FixupNonLocalPicDirs(TCvDB& db, const QString& hostName) {
    // Takes over folders recorded for another computer when the same folder turns out to be
    // reachable here, for example on a drive that was moved.
    CvGuard("TCvIndexFileBC.FixupNonLocalPicDirs failed: ", [&] {
        for (const auto& dir : FPicDirs->FDirList) {
            // Left alone are removed folders, those meant for all hosts, those without a path and
            // those that belong to this host already.
            if (dir->IsDeleted() || dir->IsForAllHosts() || dir->IsPathMissing() ||
                dir->IsForHost(hostName)) {
                continue;
            }
            if (!SafeDirectoryExists(StoredPathToOsPath(dir->FPath))) {
                continue;
            }
            const QString marker = StoredPathToOsPath(dir->IdFilename());
            // An equal path proves nothing, as two computers may both have "/photos". Only a
            // marker file with the same id shows that it is the same folder.
            if (SafeFileExists(marker) && GetPicDirIdFromFile(marker) == dir->FPicDirId) {
                // Set before the call, which writes FHostName and finds the row through the still
                // unchanged FStoredHostName.
                dir->FHostName = hostName;
                UpdatePicDirHostDb(*dir, db);
            }
        }
    });
}

void TCvIndexFileBC::RemoveDefaultPicsForPath(const QString& path, TCvDB* db) {
    CvGuard("TCvIndexFileBC.RemoveDefaultPicsForPath failed: ", [&] {
        if (!CanWriteTo(db)) {
            return;
        }
        const QString id = FPicDirs->LocateIdByPath(QString());
        // An empty id has to end here, or the comparison below would match pictures that have no
        // folder id at all.
        if (id.isEmpty()) {
            return;
        }
        CommitEvenOnFailure(*db, [&] {
            for (int i = FPictList->Count() - 1; i >= 0; --i) {
                TPict* pict = FPictList->GetPict(i);
                // Both must hold: pictures under the path that belong to another watch folder
                // stay, and so do pictures with this id elsewhere.
                if (pict->picdir_id == id && pict->IsInFolder(path, true)) {
                    pict->DeleteFromDb(*db);
                    FPictList->RemovePicFromList(i);
                }
            }
        });
    });
}
