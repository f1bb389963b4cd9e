// Taking over libraries of former versions: the per-folder legacy files and the clean-up after
// a schema upgrade.
#include "main/albumview/AlbumViewFormerVersions.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/LibraryUser.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"
#include "main/windows/FormUpgradingIndex.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Picture positions recorded by a former version's GPS bug: all three far outside any range.
constexpr double kBogusGpsValue = 3800;

// The entry of the folder whose name matches without regard to case; the exact name when the
// folder holds it or nothing matches.
QString MatchEntry(const QString& folder, const QString& name) {
    // An exact hit wins, so where a case-sensitive disk holds both "Ndx" and "NDX", the spelling
    // asked for is used and the folder is not listed at all.
    const QString exact = IncludeTrailingPathDelimiter(folder) + name;
    if (QFileInfo::exists(exact)) {
        return exact;
    }
    // Hidden and system entries count as well. The sort by name makes the choice repeatable when
    // several entries differ only in case.
    const QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) {
            return IncludeTrailingPathDelimiter(folder) + entry;
        }
    }
    // A path that does not exist is still a usable answer: FindFixedPath goes on joining to it,
    // and the caller's own file test turns it down.
    return exact;
}

QString ExistingFileOrEmpty(const QString& folder, const QString& name) {
    // The file name and the "Ndx" folder are both matched without regard to case. A folder that
    // happens to bear the file's name is rejected by isFile.
    const QString file = FindFixedPath(folder, OldNdxFolderName + u'/' + name);
    return QFileInfo(file).isFile() ? file : QString();
}

// The old picture's folder moves to the new one; the files stay where they are.
void MovePicturesToFolder(TCvIndexFileBC& index, const QString& fromFolder, const QString& toFolder) {
    index.ChangePicDir(IncludeTrailingPathDelimiter(fromFolder), IncludeTrailingPathDelimiter(toFolder),
                       false, nullptr);
}

bool IsOldSampleSmartAlbum(const TCvAlbum& album) {
    static const QStringList names = {QStringLiteral("ALL BY DATE"), QStringLiteral("ALL BY RATING"),
                                      QStringLiteral("ALL BY KEYWORDS")};
    // The list is in capitals because the name is raised to capitals first. An ordinary album with
    // one of these names does not count.
    return album.is_smart && names.contains(album.album_name.toUpper());
}

// The counterpart of an old album in the library: by GUID, else by name.
TCvAlbum* CounterpartAlbum(const TCvAlbums& albums, const TCvAlbum& old) {
    // The GUID goes first, so an album renamed in the library is still recognised. The name then
    // catches an album that was made anew under another GUID.
    if (TCvAlbum* album = albums.FindAlbumById(old.AlbumId())) {
        return album;
    }
    return albums.FindAlbumByName(old.album_name);
}

void CopyAlbumsNotInLibrary(TCvIndexFileBC& index, const TCvIndexFileBC& old) {
    TCvAlbums& albums = index.GetAlbums();
    const TCvAlbums& oldAlbums = old.GetAlbums();
    for (int i = 0; i < oldAlbums.GetCount(); ++i) {
        const TCvAlbum& album = *oldAlbums.GetAlbum(i);
        // Albums the library already has are left untouched, and the old system albums are not
        // brought in at all.
        if (IsAlbumOldSystemAlbum(album) || CounterpartAlbum(albums, album)) {
            continue;
        }
        TCvAlbum* copy = albums.Add();
        copy->Assign(album);
        copy->SetModified(true);
    }
}

bool ShouldMergePicture(const TCvIndexFileBC& index, const TPict& pict) {
    // The disk is asked last, only for pictures that are not deleted and lie inside a watch
    // folder.
    return !pict.Data.deleted && index.IsFileInsideWatchDirs(pict.FileName()) &&
           QFileInfo(pict.FileName()).isFile();
}

TPict* AddCopyOfOldPicture(TCvIndexFileBC& index, const TPict& old) {
    auto pict = std::make_unique<TPict>();
    pict->Assign(old);
    // Memberships are given again by the library's own albums and sub-albums.
    pict->FAlbumIds.Clear();
    pict->FUserGrps.Clear();
    // The index takes ownership here and pict is null afterwards, so further work goes through the
    // returned pointer.
    TPict* added = index.AddNewPic(std::move(pict), false);
    added->ForceRegenThumbnail();
    return added;
}

// Needs the old index's paths already moved and its albums already copied. A picture the library
// knows keeps its own data and only gains memberships.
void MergeOldPictures(TCvIndexFileBC& index, TCvIndexFileBC& old) {
    TPictList& pictures = index.GetPictList();
    for (const auto& oldPict : old.GetPictList().Picts()) {
        if (!ShouldMergePicture(index, *oldPict)) {
            continue;
        }
        // The id is tried before the file name; a copy is added only when neither finds a picture,
        // so a second merge of the same index does not add it again.
        TPict* pict = pictures.LocatePicById(oldPict->Data.picture_id);
        if (!pict) {
            pict = pictures.LocatePicByName(oldPict->FileName());
        }
        if (!pict) {
            pict = AddCopyOfOldPicture(index, *oldPict);
        }
        CopyPicAlbumMemberships(old, *oldPict, index, *pict);
    }
}

// All three values must be out of range. A picture taken at 4000 m and latitude 46 passes the
// altitude test only, and so keeps its position.
bool HasBogusGpsPosition(const TPict& pict) {
    return pict.gps_latitude > kBogusGpsValue && pict.gps_longitude > kBogusGpsValue &&
           pict.gps_altitude > kBogusGpsValue;
}

void ClearBogusGpsPositions(TCvIndexFileBC& index) {
    for (const auto& pict : index.GetPictList().Picts()) {
        if (HasBogusGpsPosition(*pict)) {
            pict->gps_latitude = 0;
            pict->gps_longitude = 0;
            pict->gps_altitude = 0;
            // The position changes in memory only; in RunUpgradeCleanup the later RewriteAllRows
            // writes the picture's row.
            pict->MarkModified();
        }
    }
}

// The "Locations" node with the values of the default tree; added once.
void AddLocationsNode(TCvIndexFileBC& index, TCvDB& db) {
    index.GetAlbums().AddStarterAlbumNode(CanWriteTo(&db) ? &db : nullptr, QStringLiteral("Locations"),
                                          nullptr, 0, 39, fntSystem, 7, atGPSLocation, fasName, true);
}

bool IsVersion(const QString& version, const char* other) {
    return CompareVersionStrings(version, QLatin1String(other), 4) == 0;
}

bool IsUpTo(const QString& version, const char* other) {
    return CompareVersionStrings(version, QLatin1String(other), 4) <= 0;
}

} // namespace

QString FindFixedPath(const QString& folder, const QString& relative) {
    QString path = folder;
    // Each matched part becomes the folder for the next. With "/pics/NDX/Corvane.cnx" on disk,
    // "Ndx/corvane.cnx" gives "/pics/NDX" first and then the full path. Both separators split, and
    // doubled ones leave no empty part.
    for (const QString& part :
         relative.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts)) {
        path = MatchEntry(path, part);
    }
    return path;
}

QString FindOldNdxFile(const QString& folder) {
    try {
        if (folder.isEmpty()) {
            return {};
        }
        const QString binary = ExistingFileOrEmpty(folder, OldNdxBinaryName);
        // When a folder holds both forms, the binary file is taken and the XML file is not looked
        // at.
        return binary.isEmpty() ? ExistingFileOrEmpty(folder, OldNdxXmlName) : binary;
    } catch (...) {
        // No former index found means nothing to import; the folder is left as it is.
        return {};
    }
}

QString FindOldThumbnailFile(const QString& folder) {
    return folder.isEmpty() ? QString() : ExistingFileOrEmpty(folder, GetThumbCacheFileName());
}

void FixOlderNdxData(TCvIndexFileBC& index) {
    CvGuard("FormAlbumView.FixOlderNdxData: ", [&] {
        TCvAlbums& albums = index.GetAlbums();
        for (int i = 0; i < albums.GetCount(); ++i) {
            TCvAlbum* album = albums.GetAlbum(i);
            // A smart album may have no filter object, so the pointer is tested before its id is
            // replaced.
            if (!album->is_smart || !album->FSmartFilter) {
                continue;
            }
            TGUID id;
            NewGuid(id);
            album->FSmartFilter->SetFiltId(id);
            // The filter and its album are both marked as changed, since the new id concerns the
            // two of them.
            album->FSmartFilter->SetModified(true);
            album->UserChangedAlbum();
        }
    });
}

bool IsAlbumOldSystemAlbum(const TCvAlbum& album) {
    if (!album.is_smart) {
        return false;
    }
    // With a filter set, only the name decides: a smart album "Best" grouped by rating is the
    // user's own and is kept. Without a filter, or with an empty one, grouping by date, keyword or
    // rating is enough, whatever the name.
    if (album.FSmartFilter && !album.FSmartFilter->IsEmpty()) {
        return album.album_name.toUpper() == QLatin1String("PICTURES NOT IN ALBUMS");
    }
    return album.smart_grp_by == atPicDate || album.smart_grp_by == atKeyword ||
           album.smart_grp_by == atRating;
}

void RemoveOldSmapleSmartAlbums(TCvIndexFileBC& index) {
    CvGuard("FormAlbumView.RemoveOldSmapleSmartAlbums: ", [&] {
        TCvAlbums& albums = index.GetAlbums();
        // Runs from the end because a removal moves the later albums down. Going forward, removing
        // album 1 would put album 2 in its place and the next step would pass over it.
        for (int i = albums.GetCount() - 1; i >= 0; --i) {
            if (IsOldSampleSmartAlbum(*albums.GetAlbum(i))) {
                albums.RemoveAlbum(i);
            }
        }
    });
}

void MergeIndexFiles(TCvIndexFileBC& index, const QString& oldNdxFile) {
    CvGuard("MergeIndexFiles: ", [&] {
        // The old index lives only for this call, so whatever the library keeps from it has to be
        // copied.
        TCvIndexFile old;
        old.LoadIndexFile(oldNdxFile);
        // The filters get their new ids before the merge copies the albums into the library.
        FixOlderNdxData(old);
        // The pictures lie beside the "Ndx" folder that holds the file.
        const QString baseFolder =
            IncludeTrailingPathDelimiter(QFileInfo(QFileInfo(oldNdxFile).absolutePath()).absolutePath());
        // For "/pics/Ndx/corvane.cnx" the base folder is "/pics/": the first absolutePath drops
        // the file name, the second drops "Ndx".
        MergeOldIndex(index, old, baseFolder);
    });
}

void MergeOldIndex(TCvIndexFileBC& index, TCvIndexFileBC& old, const QString& baseFolder) {
    CvGuard("MergeIndexFiles: ", [&] {
        // The paths must be put right before the pictures are merged, because ShouldMergePicture
        // tests them against the watch folders and the disk. An index without a recorded folder,
        // or already in place, is left as it is.
        if (!old.FPicDir.isEmpty() && !SameFolder(old.FPicDir, baseFolder)) {
            MovePicturesToFolder(old, old.FPicDir, baseFolder);
        }
        // Albums come before pictures: a membership is kept only if its album can already be found
        // in the library.
        CopyAlbumsNotInLibrary(index, old);
        MergeOldPictures(index, old);
    });
}

void CopyPicAlbumMemberships(const TCvIndexFileBC& old, const TPict& oldPict, TCvIndexFileBC& index,
                             TPict& pict) {
    const TCvAlbums& oldAlbums = old.GetAlbums();
    TCvAlbums& albums = index.GetAlbums();
    for (int i = 0; i < oldPict.FAlbumIds.GetCount(); ++i) {
        try {
            const TCvAlbum* oldAlbum = oldAlbums.FindAlbumById(oldPict.FAlbumIds.GetGuid(i));
            // The old id leads to the old album, and that to its counterpart. The library album's
            // own id is stored, which differs from the old one when the match was by name.
            if (TCvAlbum* album = oldAlbum ? CounterpartAlbum(albums, *oldAlbum) : nullptr) {
                pict.AddToAlbum(album->AlbumId(), -1);
            }
        } catch (...) {
            // Runs for every membership: one not matched is left out, and the former index keeps it.
        }
    }
    for (int i = 0; i < oldPict.FUserGrps.GetCount(); ++i) {
        // Each membership has its own try, so one that fails does not cost the picture the
        // remaining ones.
        try {
            const TCvGroup* oldGroup = oldAlbums.FindGroupById(oldPict.FUserGrps.GetGuid(i));
            if (!oldGroup) {
                continue;
            }
            TCvGroup* group = albums.FindGroupById(oldGroup->Id);
            if (!group) {
                // A sub-album whose id is unknown in the library is looked for by its place in the
                // tree.
                group = albums.FindGroupByPartialPath(oldGroup->GetRankPath());
            }
            if (group) {
                pict.AddToGroup(group->Id);
            }
        } catch (...) {
            // Runs for every membership: one not matched is left out, and the former index keeps it.
        }
    }
}

int CopyOldThumbnails(TCvIndexFileBC& index, const QString& thumbFile, TCvDB& thumbDb,
                      const TUpgradeProgress& progress) {
    // Without a legacy file the function leaves before it touches the progress window or starts a
    // transaction.
    if (thumbFile.isEmpty() || !QFileInfo(thumbFile).isFile()) {
        return 0;
    }
    // Calling an empty std::function throws, so every progress call goes through this check.
    const auto call = [](const auto& fn, auto... args) {
        if (fn) {
            fn(args...);
        }
    };
    TPictList& pictures = index.GetPictList();
    call(progress.SetRange, pictures.Count());
    call(progress.SetTask, QStringLiteral("Copying thumbnails.  Please wait..."));
    call(progress.ShowSkipLink, true);
    int copied = 0;
    // A transaction the caller has already opened is used but not committed here; its end stays
    // with the caller.
    const bool ownTransaction = !thumbDb.InTransaction();
    if (ownTransaction) {
        thumbDb.StartTransaction();
    }
    // What was copied stays, also when the copy stops part-way or fails.
    const auto finish = [&] {
        call(progress.SetTask, QStringLiteral("Finishing upgrade.  Please wait..."));
        if (ownTransaction) {
            thumbDb.Commit();
        }
        pictures.CloseThumbnailFile();
    };
    try {
        pictures.OpenThumbnailFile(thumbFile);
        for (int i = 0; i < pictures.Count(); ++i) {
            // Asked before each picture, while clicks are handled by ProcessMessages below. A skip
            // clicked during picture 5 therefore still copies picture 5 and stops before picture
            // 6.
            if (progress.Aborted && progress.Aborted()) {
                call(progress.ShowSkipLink, false);
                break;
            }
            // Positions count from 1, so with 200 pictures the last one reaches the range's
            // maximum of 200.
            call(progress.SetPosition, i + 1);
            call(progress.ProcessMessages);
            TPict& pict = *pictures.GetPict(i);
            pict.LoadThumbnailFromCache();
            if (pict.HasThumbnailLoaded()) {
                pict.FThumbnailChanged = true;
                pict.SaveThumbnailToDb(thumbDb);
                // Freed after each picture, so that a large library's thumbnails are not all held
                // in memory at once.
                pict.FreeThumbnailMemory();
                ++copied;
            }
        }
    } catch (...) {
        // The commit and the closing of the file come before the exception goes on to the caller.
        finish();
        throw;
    }
    finish();
    return copied;
}

void RunUpgradeCleanup(TCvIndexFileBC& index, TCvDB& db, const QString& fromVersion,
                       const std::function<void()>& saveLocations) {
    CvGuard("FormAlbumView.PerformUpgradeCleanup: ", [&] {
        // The steps add up by version. From 6.0 all of them apply; from 6.0.1 the GPS step falls
        // away; from 6.0.5 only the rewriting of the rows is left.
        if (IsVersion(fromVersion, "6.0")) {
            ClearBogusGpsPositions(index);
            AddLocationsNode(index, db);
        }
        if (IsVersion(fromVersion, "6.0.1")) {
            AddLocationsNode(index, db);
        }
        // This statement goes straight to the database and so needs its own write check;
        // RewriteAllRows makes the same check itself.
        if (IsUpTo(fromVersion, "6.0.2.1") && CanWriteTo(&db)) {
            db.ExecSQL("delete from pictures where picdir_id = " + db.QuotedString(QString()));
        }
        if (IsUpTo(fromVersion, "6.0.5.1")) {
            // Comes last so that the rows are written with the positions cleared above. Failures
            // do not come out of it, so the locations are saved even after a rollback.
            RewriteAllRows(index, db);
            if (saveLocations) {
                saveLocations();
            }
        }
    });
}

void RewriteAllRows(TCvIndexFileBC& index, TCvDB& db) {
    if (!CanWriteTo(&db)) {
        return;
    }
    try {
        // Stands outside the inner try: if the transaction cannot be started, there is nothing to
        // roll back.
        db.StartTransaction();
        try {
            for (const auto& pict : index.GetPictList().Picts()) {
                db.ExecSQL(pict->GetSQLUpdate(db), pict->GetMetadataStream());
                // The stream is handed to ExecSQL, so it may be freed only after the statement has
                // run.
                pict->FreeMetadataStream();
            }
            TCvAlbums& albums = index.GetAlbums();
            for (int i = 0; i < albums.GetCount(); ++i) {
                // System albums are passed over; only the other albums have their rows updated.
                if (!albums.GetAlbum(i)->IsSystemAlbum) {
                    albums.GetAlbum(i)->UpdateInDb(db);
                }
            }
        } catch (...) {
            AddCaughtToLog(QStringLiteral(" Error in FormAlbumView.RewriteAllRows: "));
            // One failing row undoes the whole rewrite, so the tables never hold a mix of
            // rewritten and former rows from this pass.
            db.Rollback();
            return;
        }
        db.Commit();
    } catch (...) {
        // Rows that could not be written again keep their former form.
    }
}

void MoveAlbumAudioToDisc(TCvIndexFileBC& index, const QString& discPicFolder) {
    CvGuard("FormAlbumView.FixAudioFilePaths: ", [&] {
        TCvAlbums& albums = index.GetAlbums();
        for (int i = 0; i < albums.GetCount(); ++i) {
            TCvGroup* root = albums.GetAlbum(i)->GetAllGroup();
            // Only the album's root group is looked at; albums without one, or without audio, stay
            // unmarked.
            if (!root || root->Show.Audio.isEmpty()) {
                continue;
            }
            // A name stored by Windows keeps its "\" separators; only the file's own name counts.
            const QString name = QFileInfo(QString(root->Show.Audio).replace(u'\\', u'/')).fileName();
            // "C:\Songs\a.mp3" becomes "music/a.mp3" below the disc folder. Only the stored path
            // changes; no file is copied or looked for.
            root->Show.Audio =
                QDir(IncludeTrailingPathDelimiter(discPicFolder) + QStringLiteral("music")).filePath(name);
            albums.GetAlbum(i)->UserChangedAlbum();
        }
    });
}

// ---- The album view's part ----------------------------------------------------------------------

namespace {

// The upgrade window, made on first use and kept as the view's child.
TFormUpgradingIndex& UpgradingIndexWindow(QWidget* owner) {
    // The empty name matches a child of any name, and the search stays with direct children, so a
    // window belonging to a nested widget is not picked up.
    auto* window = owner->findChild<TFormUpgradingIndex*>(QString(), Qt::FindDirectChildrenOnly);
    return window ? *window : *new TFormUpgradingIndex(owner);
}

} // namespace

void TFormAlbumView::LoadAndSetupOldPicDir(const QString& folder, bool importOldData) {
    CvGuard("FormAlbumView.LoadAndSetupOldPicDir: ", [&] {
        // An empty folder skips only the import; the album tree, the default albums and the
        // picture folder are still set up.
        if (!folder.isEmpty()) {
            AddWatchDirAndImportOldDataIfPossible(folder, true, importOldData, true,
                                                  GetHostnameForPath(folder), true, true);
        }
        SetupInitialAlbumTree();
        FOwnIndexFile->AddSampleSmartAlbums();
        FOwnIndexFile->LoadDEfaultAlbums();
        FOwnIndexFile->AddAndFixAlbumContainerNodes();
        EnsureDefaultPicDir();
        WorkOutWatchDirAvail();
    });
}

bool TFormAlbumView::ImportOldPicDirData(const QString& folder, bool takeOverAsLibrary) {
    const QString ndxFile = FindOldNdxFile(folder);
    // Leaves before the progress window is made, so a folder without a former index shows nothing.
    if (ndxFile.isEmpty()) {
        return false;
    }
    const TUpgradeProgress progress = UpgradingIndexWindow(this).Progress();
    // Show and Hide are called without a check here, so the upgrade window has to supply both.
    progress.Show();
    try {
        TCvIndexFile& index = *FOwnIndexFile;
        if (takeOverAsLibrary) {
            index.LoadIndexFile(ndxFile);
            FixOlderNdxData(index);
            // The folder is changed before the index is saved, so that the database receives the
            // paths at the new place.
            if (!index.FPicDir.isEmpty() && !SameFolder(index.FPicDir, folder)) {
                index.ChangePicDir(IncludeTrailingPathDelimiter(index.FPicDir),
                                   IncludeTrailingPathDelimiter(folder), false, nullptr);
            }
            if (CanWriteTo(LibraryDb->NdxDb.get())) {
                index.GetUser().AddUpdInDb(*LibraryDb->NdxDb);
                index.SaveAllArchiveInfo(*LibraryDb->NdxDb);
            }
        } else {
            MergeIndexFiles(index, ndxFile);
        }
        // Done after both branches, as a merge can bring the sample albums in from the old index.
        RemoveOldSmapleSmartAlbums(index);
        // Goes through the library's own picture list, so the old pictures must have been loaded
        // or merged by now. An empty file name copies nothing.
        CopyOldThumbnails(index, FindOldThumbnailFile(folder), *LibraryDb->ThumbsDb, progress);
        SetupInitialAlbumTree();
        index.AddAndFixAlbumContainerNodes();
    } catch (...) {
        // The window outlives this call as the view's child and would stay on screen if an
        // exception passed it by.
        progress.Hide();
        throw;
    }
    progress.Hide();
    return true;
}

void TFormAlbumView::PerformUpgradeCleanup(const QString& fromVersion) {
    RunUpgradeCleanup(*FOwnIndexFile, *LibraryDb->NdxDb, fromVersion, {});
}

void TFormAlbumView::FixAudioFilePaths() {
    // The IsDiscMode hook decides when it is set. Otherwise the main window's setting counts, and
    // without a main window the answer is no.
    if (IsDiscMode ? IsDiscMode() : FormMainFrm && FormMainFrm->Parms.DiscMode) {
        MoveAlbumAudioToDisc(*FOwnIndexFile, QCoreApplication::applicationDirPath());
    }
}
