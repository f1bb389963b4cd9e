#pragma once
// TCvIndexFileBC: one library in memory, everything it holds apart from its settings and
// thumbnails: the pictures of this computer's and the shared watch folders, the other
// computers' (offline) pictures, the album collection, the user record, the watch folders of
// every computer, the archive records, the deletion records and the import batches. It owns
// them all. The album view keeps the instance of the open library; imports, syncs, exports,
// backups and the library dialogs make their own for other libraries. User-interface thread
// only.
//
// Loads never change what the user has: rows are deleted only for true duplicates and empty
// names, never on a match that differs only in case and never through a read-only
// connection. A save runs in one transaction; when it fails it is rolled back, reported, and
// the connection is made read-only for the rest of the run.
#include "Library/Utils/core/lists/LibList.h"
#include "Library/Utils/db/LastMods.h"
#include "Library/Utils/library/DeletedRecords.h"
#include "Library/Utils/library/LibraryUser.h"
#include "Library/Utils/library/PictureBatch.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/objects/RecordBase.h"
#include "Library/Utils/pict/PictTypes.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TCvAlbum;
class TCvAlbums;
class TCvDB;
class TCvGroup;
class TFilterCriteria;
class TIntegrityLog;
class TPicFilter;
class TPict;
class TPictList;

// The versions carried by legacy index files.
class TVerInfo {
public:
    QString FLoadedVersion;
    QString FProgramVersion;
};

// A set of picture attributes (TPictAttrType values 0 to 31).
using TPictAttrSet = quint32;
constexpr TPictAttrSet PictAttrBit(TPictAttrType attr) {
    return TPictAttrSet(1) << int(attr);
}

class TCvIndexFileBC : public TRecordBase {
public:
    using TLoadThumbnailEvent = std::function<void(TCvIndexFileBC& sender, TPict& pict)>;
    using TProgressEvent = std::function<void(TCvIndexFileBC& sender)>;
    // (picture, number counted from 1, total)
    using TThumbnailProgress = std::function<void(TPict& pict, int number, int total)>;

    TCvIndexFileBC();
    ~TCvIndexFileBC() override;
    TCvIndexFileBC(const TCvIndexFileBC&) = delete;
    TCvIndexFileBC& operator=(const TCvIndexFileBC&) = delete;

    static const TCvClassInfo& StaticClassInfo();

    // ---- Accessors (raise once destruction has begun) -----------------------------------------
    TPictList& GetPictList() const;
    TCvAlbums& GetAlbums() const;
    TPictList& GetOfflinePictList() const;
    TPicDirs& GetPicDirs() const { return *FPicDirs; }
    TCvUser& GetUser() const { return *FUser; }
    TLastMods& GetLastMods() const { return *FLastMods; }

    // ---- Record slots ----------------------------------------------------------------------
    bool GetModified() const override;
    void ClearAllSaveInfo() override;
    const TCvClassInfo* GetTypeInfo() const override;
    void Clear() override;

    // ---- Pictures (LibraryContainer.cpp) ---------------------------------------------------
    // Takes the picture into the list; raises for a file name already there.
    TPict* AddNewPic(std::unique_ptr<TPict> pict, bool alsoFiltered);
    TPict* LocatePicByCRC(qint32 crc, bool skipDeleted, qint64 fileSize, bool skipUnmapped) const;
    void RemovePicByFilename(const QString& fileName, TCvDB* db);
    void ChangeFilename(TPict& pict, const QString& newName);
    void SetupPicDirId(TPict& pict);
    // Clears TPict::Browsed of a file that now lies in a watch folder of this computer.
    void AdoptIfInsideWatchDirs(TPict& pict);
    void FixAllPicDirIds();
    void DuplicatePicList(TPictList& list) const;
    // The same copies in no list, for a thread that indexes them itself: far cheaper here.
    void DuplicatePicList(std::vector<std::unique_ptr<TPict>>& copies) const;
    void DuplicateOfflinePicList(TPictList& list) const;
    void StripNonMods();
    bool HasPendingMetadataUpdates() const;
    void ClearPendingMetadataUpdates();
    void GetChangesText(QString& text) const;

    // ---- Watch folders (LibraryContainer.cpp) -------------------------------------------------
    QString ComputePicDirPath(const QString& picdirId) const;
    bool IsPicDirMapped(const TPict& pict) const;
    QString PathBelowPicDir(const TPict& pict) const;
    QString GetPicBackupFolder(const TPict& pict) const;
    QString GetPicBackupFilename(const TPict* pict) const;
    // The backup name a rewrite of the picture's file must use first, as GetPicBackupFilename,
    // but raising where that gives an empty name for a failure: when the picture's watch
    // folder keeps originals and this computer cannot name the backup, the file must be left
    // alone rather than changed without one.
    QString GetRequiredPicBackupFilename(const TPict& pict) const;
    bool IsFileInsideWatchDirs(const QString& fileName) const;
    // Whether rewriting the file changes a file inside the watch folders: a path that leads
    // through a symbolic link (the file's or a folder's on the way) must end inside one of
    // them, so that an edit in the library never rewrites a file elsewhere on the system.
    bool IsRewriteInsideWatchDirs(const QString& fileName) const;
    // Why the file may not be rewritten, as the end of a log line ("...: " and this; empty
    // when it may): a link that leads outside the watch folders, or nowhere.
    QString RewriteRefusal(const QString& fileName) const;
    // As RewriteRefusal, for a rewrite nobody asked for (the worker's turn by orientation): only
    // the computer that scans the picture's watch folder does it, so that two computers on one
    // library never turn one file twice.
    QString UnattendedRewriteRefusal(const TPict& pict) const;
    bool IsPathAWatchDir(const QString& path) const;
    bool NoWatchFoldersForHost(const QString& hostName) const;
    bool IsPicInOnlineDir(const TPict& pict) const;
    void SetupOnlineFlags();
    void SetPicsOnline(const QString& picdirId, bool online);
    void RecomputePicDirStats();

    // ---- Database load (LibraryContainerDb.cpp) -----------------------------------------------
    void LoadPicDirs(TCvDB& db, const QString& newRoot, bool rootPerId);
    void LoadAllFromDb(TCvDB& db, const QString& whereClause);
    void LoadOfflinePictList(TCvDB& db, const QString& whereClause);
    void ReloadAllFromDb(TCvDB& db, bool reloadAlbums, const QString& whereClause, bool reloadPictures);
    void LoadAllArchivesFromDb(TCvDB& db);
    void LoadUserFromDb(TCvDB& db);
    void LoadImportBatchesFromDB(TCvDB& db);
    void VerifyDeletedObjectsLoaded(TCvDB& db);
    void CleanupOfflinePictList(TCvDB& db);

    // ---- Database save (LibraryContainerDb.cpp) -----------------------------------------------
    // With writePictureRows given, the picture rows go there instead of to db.
    void SaveChangesToDb(TCvDB& db, const TPictRowWrite& writePictureRows = {});
    void SaveDbFromScratch(TCvDB& db);
    void SaveAllArchiveInfo(TCvDB& db);
    void CopyAlbumTreeToDb(TCvDB& db, TPictAttrSet skipKinds);
    void CopyBatchesToDb(TCvDB& db);
    void CopyThumbnailsToDb(TCvDB& db, const TIdList* onlyList, const TThumbnailProgress& progress);
    void SaveThumbnailsToDb(TCvDB& db);
    // Writes one record, and its thumbnail when thumbDb is given, at once (inside the caller's
    // transaction when one is open), so that a long run of additions does not leave them all to
    // one long save. A record that fails keeps its flags: the next save writes it again and
    // reports the failure as saves do. False then. The caller stamps the change once
    // (StampPicturesChanged) before its transaction ends.
    bool SavePictNow(TPict& pict, TCvDB& db, TCvDB* thumbDb);
    void StampPicturesChanged(TCvDB& db);
    void DeleteAlbumFromDb(TCvDB& db, TCvAlbum& album);
    void AddDelObjToDb(const TDelObject& record, TCvDB& db);

    // ---- Change detection (LibraryContainerDb.cpp) ----------------------------------------------
    bool CheckForDBChanges(TCvDB& db);
    // The kinds ("Albums", "Pictures", "SavedLocs") the last check found changed.
    const QStringList& ChangedKinds() const { return FChangedKinds; }
    void CloseIndexFiles();

    // ---- Albums and groups (LibraryContainerAlbums.cpp) ---------------------------------------
    float GetLastAlbumSeq(TCvAlbum& album);
    void AddPicToAlbum(TPict& pict, TCvAlbum& album, qint32 webCompression, quint8 webReduce,
                       bool autoPublish);
    void RemoveAlbum(TCvAlbum* album);
    // The group leaves its album; the caller owns it afterwards.
    std::unique_ptr<TCvGroup> RemoveGroup(TCvGroup* group);
    TCvAlbum* AddSmartAlbumIfNew(const QString& name, const QString& descr, TPictAttrType sortOrder,
                                 TPictAttrType smartGroupBy, const TPicFilter* filter);
    void AddSampleSmartAlbums();
    bool IsAlbumSelectedWithFilter(const TPicFilter& filter, const TCvAlbum& album, bool includeGroups) const;
    bool IsGroupSelectedWithFilter(const TPicFilter& filter, const TCvGroup& group,
                                   bool includeAncestors) const;
    void CleanupAllFilters();
    void CleanupFilter(TPicFilter& filter);
    void CleanupAlbumGroupCriteria(TFilterCriteria& criterion);

    // ---- Default album tree, system albums and smart albums (LibraryDefaults.cpp) ------------
    // The root nodes of a new library, written to db in one transaction, and their system albums.
    void SetupDefaultTree(TCvDB& db);
    // The starter albums a new library offers; written by the next save of changes.
    void LoadDEfaultAlbums();
    // A system album for every album-tree node that has none (containersOnly: only the
    // "Albums" and "Smart Albums" nodes).
    void SetupSystemAlbums(bool containersOnly);
    // Makes sure both album containers and their system albums exist, and hangs every album
    // without a parent node under its container.
    void AddAndFixAlbumContainerNodes();
    // Regenerates the groups of every smart album from the pictures filter passes (nullptr or
    // an empty filter passes every shown picture).
    void RefreshSmartAlbumGroups(const TPicFilter* filter);
    // Frees the groups of album that the last refresh did not meet (All groups stay).
    void CleanupRemovedGroups(TCvAlbum& album);
    bool ArePhotoStreamDirsWatched() const;
    void PhotoStreamDirsWatched(bool& downloadsWatched, bool& uploadsWatched) const;
    // name=value lines for the dialog that offers to watch the photo-stream folders.
    void GetUnwatchedPhotoStreamDirs(QStringList& list) const;
    // ---- End of default album tree -------------------------------------------------------------

    // ---- Import batches (LibraryContainerAlbums.cpp) -------------------------------------------
    TPictureBatch* AddNewBatch(TCvDB& db, const QString& batchType, const QString& source,
                               TDateTime batchDate);
    // The batch leaves the list; the caller owns it afterwards.
    std::unique_ptr<TPictureBatch> DeleteBatch(TPictureBatch* batch, TCvDB* db);
    TPictureBatch* LocateBatchById(const TGUID& batchId) const;
    int GetBatchCount() const { return int(FBatches.size()); }
    TPictureBatch* GetBatch(int index) const;
    void SortBatches();
    void ComputeBatchCounts();
    // The picture count of a batch, as ComputeBatchCounts left it.
    int GetBatchPicCount(const TPictureBatch& batch) const { return FBatchCounts.value(&batch, 0); }

    // ---- Archive records (LibraryContainerAlbums.cpp) ------------------------------------------
    TArchiveObject* AddArchiveObject(const QString& archiveName, const QString& descr, TDateTime createDate);
    TArchiveObject* LocateArchiveById(const QString& archiveId) const;
    TArchiveObject* LocateArchiveByName(const QString& archiveName) const;
    // The record leaves the list; the caller owns it afterwards.
    std::unique_ptr<TArchiveObject> RemoveArchive(TArchiveObject* archive);
    void CopyArchiveInfo(TCvIndexFileBC& target) const;
    int GetArchiveCount() const { return int(FArchiveList.size()); }
    TArchiveObject* GetArchive(int index) const { return FArchiveList[std::size_t(index)].get(); }
    void ArchiveListChanged() { SetModified(true); }
    void DeletedListChanged() { SetModified(true); }

    // ---- Deletion records (LibraryContainerAlbums.cpp) -------------------------------------------
    void AddDeletedObject(const QString& objectType, const TGUID& objectId, TCvDB* db,
                          const QString& objectName);
    void RemoveFromDeletedList(const TGUID& objectId);
    void RemoveAllDeletedList(TCvDB* db);
    bool WasNameDeleted(TCvDB& db, const QString& objectName);
    bool WasDeletedAfter(const TGUID& objectId, TDateTime date) const;
    int NumDeletedObjects(TCvDB* db);
    TDelObject* GetDeletedObject(int index) const;

    // ==== Legacy index file: binary object stream and XML (LibraryIndexFile.cpp) ==============
    // Index files come from devices, discs and the online service: larger files are refused
    // before they are read into memory (a library of 100,000 pictures takes about 100 MB).
    static constexpr qint64 kMaxIndexFileSize = qint64(1) << 30;

    // Reads a legacy index file into the albums, pictures and batches (emptied first). The
    // pictures' names are then confined to the index's picdir and the watch folders
    // (ConfineFileNames).
    virtual void LoadIndexFile(const QString& fileName);
    // mode 1 writes XML, any other value the binary object stream. False when the file could not
    // be written; the file is replaced whole or not at all.
    virtual bool SaveIndexFile(const QString& fileName, int mode);
    // XML when the first byte is "<", else the binary object stream; empty loads nothing.
    void LoadFromMemoryStream(TMemoryStream& stream);
    void ReadBinaryStream(TMemoryStream& stream);
    void SetXML(const QString& text);
    // Memberships of an album's root group (older files) become memberships of the album.
    void MoveAllGroupRefsToAlbums();
    // The XML encoding; the binary one.
    bool Save(const QString& fileName);
    void GetXML(QString& text);
    bool InternalSaveBinary(const QString& fileName);
    // The container's own record in the object stream.
    void SaveValues() override;
    void PropRead(const QString& name, const QVariant& value) override;
    void NewSubObject(const QString& className, TObjectStream& stream) override;
    void AddDeletedToXML(class TXMLNode& root);
    void AddArchiveToXML(class TXMLNode& root);
    // Canonicalises every picture name of FPictList and moves to FOfflinePictList (offline) the
    // pictures whose name climbs with "..", holds a control character, lies outside every root,
    // or leads out of its root through a symbolic link; with no roots only the name itself is
    // judged. Roots are folders in either form ("F:\DCIM\", "/media/cam/DCIM/"). Returns the
    // names set aside. Callers that move the pictures elsewhere (ChangePicDir) run it again
    // with the new folder.
    QStringList ConfineFileNames(const QStringList& roots);
    // The names the last LoadIndexFile set aside.
    QStringList FSetAsideNames;

private:
    // The backup folder on this computer; see GetRequiredPicBackupFilename for required.
    QString PicBackupFolder(const TPict& pict, bool required) const;
    // The index's picdir and the paths of the watch folders.
    QStringList IndexFileRoots() const;
    void WriteIndexRecord(TObjectStream& stream);
    void ReadSmartFilters(class TXMLNode& smartFilters);
    // The whole file (at most kMaxIndexFileSize bytes), read with others allowed to write it.
    static QByteArray ReadIndexFileBytes(const QString& fileName);
    // The text of an XML index: as its declaration says, else UTF-8, else (files written on
    // Windows) the code page 1252.
    static QString IndexTextFromBytes(const QByteArray& bytes);
    // Replaces fileName safely (a temporary file beside it, synced and renamed over it). False,
    // with fileName untouched, when any step fails.
    static bool ReplaceFileWith(const QString& fileName, const QByteArray& bytes);

public:
    // ==== End of legacy index file ============================================================

    // ==== Restructuring: folders, merges, copies, watch-folder moves (LibraryRestructure.cpp) ==
    // Folder walks take pictures and videos into the library and make albums (no group) or
    // child groups of the folders; hidden entries, symbolic links and /proc, /sys, /dev are
    // never walked. Folders that cannot be listed are reported after the walk (the pictures
    // found elsewhere stay added).
    void LoadFolderAsGroup(TCvGroup* group, const QString& folder, bool folderItselfAsGroup);
    void LoadFromFolderAndFiles(TCvGroup* group, const QString& folder, bool skipSystemFolders);
    // Copies the online pictures filter passes, and the albums they need, into an empty target.
    void CopyUsingFilter(TCvIndexFileBC& target, const TPicFilter& filter, bool onlyUsedAlbums,
                         bool includeSmartAlbums);
    // Takes the counterpart's properties and memberships over, keeping pict's mod_dt; albums
    // that sync keep pict where the counterpart does not list it.
    void UpdatePicFromMerge(TPict& pict, const TPict& other);
    // Moves the pictures of oldFolder (and below) to newFolder; with removeExisting, the
    // pictures already in newFolder are dropped first (their rows too, given a connection).
    void ChangePicDir(const QString& oldFolder, const QString& newFolder, bool removeExisting, TCvDB* db);
    // Pictures whose name starts with oldFolder (exactly, separators aside) get newFolder instead.
    void ReplacePathPrefix(const QString& oldFolder, const QString& newFolder);
    // Marks the watch folders of path removed ("<DEL>_" before the host) and takes their
    // pictures offline; another computer's folder of the same path stays as it is.
    void RemoveWatchDir(const QString& path, TCvDB& db);
    // Writes the folder's host name to its row, the row it was loaded or last written with.
    void UpdatePicDirHostDb(TPicDir& watchFolder, TCvDB& db);
    // Moves the folder's row and its pictures' rows to its marker id (FMarkerPicDirId). Raises
    // for an id of the wrong form or one that a row of any computer already uses.
    void UpdatePicDirIdInDb(TPicDir& watchFolder, TCvDB& db);
    // Takes over other computers' folders whose path holds a marker with their id here.
    void FixupNonLocalPicDirs(TCvDB& db, const QString& hostName);
    // Drops the pictures of this computer's path-less folder that lie in path (rows included).
    void RemoveDefaultPicsForPath(const QString& path, TCvDB* db);
    // ==== End of restructuring ================================================================

    // ==== Integrity, duplicates and resequencing (LibraryIntegrity.cpp) ====================
    // Repairs albums, groups and every picture's references; log lines joined by CR LF.
    void CheckIntegry(TCvDB* db, QString& log);
    void CheckUserGrpIntegrity(TCvGroup& group, QString& report);
    void FixDuplicateGroupIds(QString& report);
    void AssignNewGroupId(TCvGroup& group);
    // The last picture of each file name (exact) or GUID stays; a connection loses the rows of
    // the others with a repeated file name.
    void RemoveDups(TCvDB* db, QString& report);
    void RemoveDupAlbums(QString& report);
    void FixAlbumIdRefs(const TGUID& fromId, const TGUID& toId);
    // True when this library's albums already followed the other's order.
    bool CheckRelativeOrder(TCvIndexFileBC& other, bool markReorder);
    // Removes deleted pictures (and those of the path-less folder when asked); the count.
    int Compress(TCvDB* db, bool keepArchived, bool removeDefaultFolderPictures);
    // Fills result with a copy of each duplicate set's master, its Dups() the others.
    void BuildDupList(TPictList& result, TDupMatchMode mode);
    void ResequenceFilteredPics(const TGUID& albumId);
    void ResequenceAlbum(TCvAlbum* album);
    void ResequenceAllAlbums();

private:
    void CheckAlbumIntegrity(TCvAlbum& album, TIntegrityLog& out);
    void CheckPictIntegrity(TPict& pict, TIntegrityLog& out);
    void CheckPictGroups(TPict& pict, bool inWatch, TIntegrityLog& out);
    // One pass of CheckRelativeOrder; true when it moved an album.
    bool ReorderPass(const TCvAlbums& other, bool markReorder);
    void AddDupSetToResult(TDupObject& set, TPictList& result);

public:
    // ==== End of integrity, duplicates and resequencing ======================================

    // ---- Fields ----------------------------------------------------------------------------------
    std::unique_ptr<TCvAlbums> FAlbums;
    std::unique_ptr<TPicDirs> FPicDirs;
    std::vector<std::unique_ptr<TPictureBatch>> FBatches;
    std::vector<std::unique_ptr<TArchiveObject>> FArchiveList;
    TLoadThumbnailEvent FOnLoadThumbnail;
    std::unique_ptr<TCvUser> FUser;
    std::unique_ptr<TPictList> FPictList;
    std::unique_ptr<TPictList> FOfflinePictList;
    TIdList FDeletedObjects; // objects: TDelObject, owned
    bool FDeletedObjectsLoaded = false;
    std::unique_ptr<TLastMods> FLastMods;
    TProgressEvent FOnProgress;
    TVerInfo FVerInfo;
    QString FPicDir;
    bool FXmlNumericEntities = false;
    double FTimeDelta = 0;
    QChar FNdxFlag = u'D';
    // A save failed in this run: the connection was made read-only after the rollback.
    bool FSaveFailed = false;

private:
    void DoLoadThumbnail(TPict& pict);
    void FreeDeletedObjects();
    void CheckValid(const char* what) const;
    // Runs body in a transaction of its own (or the caller's, when one is open); a transaction
    // it opened is committed, or rolled back when body fails.
    void InTransaction(TCvDB& db, const std::function<void()>& body);
    // Runs body in a transaction of its own (or the caller's) that is committed also when body
    // fails: for deletes whose pictures already left memory. body's failure is passed on.
    static void CommitEvenOnFailure(TCvDB& db, const std::function<void()>& body);
    void StampChange(TCvDB& db, const QString& kind);
    void FixPicDirIds(bool onlyChanged);
    void FixPicDirIdsForSave();
    QString PicDirsKey() const;

    // Album last-sequence cache: album GUID -> highest sequence (computed on first use).
    QHash<TGUID, float> FLastAlbumSeq;
    QHash<const TPictureBatch*, int> FBatchCounts;
    // The change stamps have been read once since the library was opened.
    bool FStampsSeen = false;
    QStringList FChangedKinds;
    // The watch folders as they were at the last pass over every picture's watch-folder id.
    QString FFixedPicDirsKey;
};

// True when a connection may be written to (deletes and other writes check it).
bool CanWriteTo(const TCvDB* db);
