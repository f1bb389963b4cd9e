#pragma once
// TPictList: the pictures of one library (or of a device, an import or a sync) in memory. It
// owns its records, keeps them in three orders (all, by picture date, filtered) and indexes them
// by GUID, file names and file size, loads and saves them, and answers what a record asks of its
// owner (TPictOwner). Used on the user-interface thread only.
//
// File names are keys exactly as they are (Linux file names are case-sensitive): two pictures
// whose names differ only by case are two pictures.
#include "Library/Utils/core/lists/LibList.h"
#include "Library/Utils/objects/ObjectBase.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictOwner.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TCvDB;
class TObjectStream;
class TPhotoStream;
class TPicFilter;
class TPictFilter;
class TXMLNode;

class TPictList : public TObjectBase, public TPictOwner {
public:
    using TLoadThumbnailEvent = std::function<void(TPict& pict)>;
    // The folder (with its trailing delimiter) of a watch folder on this computer; empty when
    // the watch folder is not known here.
    using TGetPicDirPathEvent = std::function<QString(const QString& picDirId, bool original)>;

    TPictList();
    ~TPictList() override;
    TPictList(const TPictList&) = delete;
    TPictList& operator=(const TPictList&) = delete;

    static const TCvClassInfo& StaticClassInfo();
    void GetDebugData(const QString& name, TObjectDataItems& items, int index, int depth) override;

    // ---- Settings and state ------------------------------------------------------------------
    // Several pictures may share one full file name (device and sync lists).
    bool AllowDupNames = false;
    // Pictures were added, stripped or given new GUIDs since the last save or load; the library
    // container clears it with its own save state.
    bool FListModified = false;
    TLoadThumbnailEvent OnLoadThumbnail;
    TGetPicDirPathEvent OnGetPicDirPath;
    // Pictures without a picture date are drawn with their local file date.
    bool UseFileDateWhenUndated = true;
    QString ThumbnailFilename;

    bool IsBusy() const { return false; }
    qint64 FilteredSize() const { return FFilteredSize; }
    bool LastSortedAllAsc() const { return FLastSortedAllAsc; }
    bool MustResortAll() const { return FMustResortAll; }
    bool MustResortDates() const { return FMustResortDates; }
    bool LastSortedDatesAsc() const { return FLastSortedDatesAsc; }
    void SetCurSort(TPictAttrType order, bool asc) {
        FCurSortOrder = order;
        FCurSortAsc = asc;
    }
    bool ThumbnailFileReadOnly() const { return FThumbnailFileReadOnly; }
    TPhotoStream* PhotoStream() const { return FPhotoStream.get(); }
    // Rows the last LoadAllFromDb left in the database without loading them: names that
    // collided where the watch folder is not known here, or duplicates on a read-only library.
    int RowsSetAsideDuringLoad() const { return FRowsSetAside; }

    // ---- The pictures ------------------------------------------------------------------------
    int Count() const { return int(FPicts.size()); }
    // Raises "List index out of bounds (i)" for a bad index.
    TPict* GetPict(int index) const;
    int FilteredCount() const { return int(FFilteredPicts.size()); }
    TPict* GetFilteredPict(int index) const;
    const std::vector<std::unique_ptr<TPict>>& Picts() const { return FPicts; }
    const std::vector<TPict*>& PicsByDate() const { return FPicsByDate; }
    const std::vector<TPict*>& FilteredPicts() const { return FFilteredPicts; }

    void Clear();
    // Takes ownership and indexes the picture. Without AllowDupNames a full name already in the
    // list raises before anything changes (the picture is then freed).
    TPict* AddPictToLists(std::unique_ptr<TPict> pict);
    void AddPicToFiltered(TPict* pict);
    // Takes a picture out of every list and index and hands it to the caller; it no longer has
    // an owner.
    std::unique_ptr<TPict> RemovePicFromList(int index);
    std::unique_ptr<TPict> RemovePicFromList(TPict* pict);
    int LocatePos(const TPict* pict) const;

    // ---- Look-ups ----------------------------------------------------------------------------
    TPict* LocatePicById(const TGUID& id) const;
    TPict* LocatePicByName(const QString& fileName) const;
    TPict* LocatePicByOrigFilename(const QString& name) const;
    TPict* LocatePicByDestFilename(const QString& name) const;
    TPict* LocatePicByCrc(qint32 crc) const;
    // The entries of one size: LocateFirstPicsBySize, then LocateNextPicBySize until null.
    TNonUniqueHashItem* LocateFirstPicsBySize(qint64 size) const;
    TNonUniqueHashItem* LocateNextPicBySize(const TNonUniqueHashItem* entry) const;
    TPict* AttemptToLocate(const QString& fileName, TDateTime fileDate, qint64 size) const;
    TPict* LocatePicForDeviceSync(const TPict& devicePict) const;
    TPict* LocatePicForSimpleSync(const TPict& pict, const QString& fileName) const;
    TPict* LocatePicForIpod(const TPict& pict) const;
    TPict* LocateCachedThumbnail(qint32 crc, qint64 size) const;

    // ---- Re-keying (TPictOwner) --------------------------------------------------------------
    void FixNameIndex(TPict& pict, const QString& oldName) override;
    void FixOrigNameIndex(TPict& pict, const QString& oldName) override;
    void FixDestNameIndex(TPict& pict, const QString& oldName) override;
    void FixIdIndex(TPict& pict, const TGUID& oldId) override;
    void FixFileSizeHash(TPict& pict, qint64 oldSize) override;

    // ---- Database ----------------------------------------------------------------------------
    // The rows of table pictures (the clause follows "select * from pictures " as given). Rows
    // with an empty file name and true duplicates of a loaded name are deleted, never through a
    // read-only connection; on SQLite the metadata blobs stay in db until asked for, so db must
    // outlive the records' use of their metadata.
    void LoadAllFromDb(TCvDB& db, const QString& clause);
    void SetupFilenameDuringLoad(TPict& pict);
    void AfterLoadCleanup();
    // True when at least one statement ran (or went to write); per-picture failures are raised
    // together at the end.
    bool SaveChangesToDb(TCvDB& db, const TPictRowWrite& write = {});
    // Every picture gets a new GUID; its rows move with it in the databases given.
    void ResetPicIds(TCvDB* db, TCvDB* thumbsDb);
    // True when the pictures row was moved (db given and writable).
    bool ReplacePicId(const TGUID& newId, const TGUID& oldId, TCvDB* db, TCvDB* thumbsDb);

    // ---- Streams, XML and copies -------------------------------------------------------------
    void AddToObjectSTream(TObjectStream& stream);
    void CreateXMLNodes(TXMLNode& node, bool published, bool noDups);
    void SetXMLNode(TXMLNode& node);
    void Assign(const TPictList& other);
    void AssignExactly(const TPictList& other);
    // A copy with the identity, packed block, names and CRC of the picture; failures are
    // swallowed.
    void AddPictCopy(const TPict& pict);
    // The copy AddPictCopy adds, in no list yet (nullptr when it cannot be made).
    static std::unique_ptr<TPict> LightCopy(const TPict& pict);
    void DuplicatePicList(TPictList& target, const QString& folder) const;

    // ---- Bulk changes ------------------------------------------------------------------------
    void SetPicSeq(const TGUID& album);
    void SetAllExistsFlags(const QString& value);
    void RemoveAllWithExists(const QString& value);
    void RemoveDeletedPics();
    void ClearMergeActionFlags();
    void StripNonMods();
    qint64 ComputeSpaceUsed() const;

    // ---- Filtering and sorting ---------------------------------------------------------------
    void GetAllKeywords(QStringList& list, TPicFilter* filter) const;
    void BuildFilteredList(std::vector<TPict*>& list, TPicFilter* filter) const;
    void BuildFilteredList(std::vector<TPict*>& list, TPictFilter* filter) const;
    void SetPicFilter(TPicFilter* filter);
    void SetPictFilter(TPictFilter* filter);
    void ResortAll(TPictAttrType attr, bool asc);
    void ResortDateList(bool asc);
    void SetFilteredSort(TPictAttrType attr, bool asc);
    void RebuildFilteredPositions();
    // Takes a displayed list built by a view's own filtering pass, in display order, and the
    // total file size it counts; the pictures' positions follow the list.
    void SetFilteredPicts(std::vector<TPict*>&& picts, qint64 size);

    // ---- Thumbnails ----------------------------------------------------------------------------
    void LoadThumbnailFromDb(TPict& pict) override;
    // Never raises: a failure ends the count where it happened.
    void GetThumbnailMemoryUsed(int& count, qint64& bytes) const;
    void ReclaimExcessThumbnailMemory(qint64 used, qint64 limit);
    void ResetThumbnails(bool built, bool waiting, bool clearNew);
    bool OpenThumbnailFile(const QString& fileName);
    void CloseThumbnailFile();
    bool SetupPhotoStream();

    // ---- TPictOwner ----------------------------------------------------------------------------
    void PictModified(TPict& pict) override;
    TPictAttrType LastSortedAllBy() const override { return FLastSortedAllBy; }
    void SetMustResortAll() override { FMustResortAll = true; }
    void SetMustResortDates() override { FMustResortDates = true; }
    TPictAttrType CurSortOrder() const override { return FCurSortOrder; }
    bool CurSortAsc() const override { return FCurSortAsc; }
    QString GetPicDirPath(const QString& picDirId) override;
    QString PhotoStreamDownloadFolder() const override;
    QString PhotoStreamUploadFolder() const override;
    QIODevice* ThumbnailCacheFile() override { return FThumbnailFile.get(); }
    TCvDB* StoredMetadataDb() override { return FMetadataDb; }

private:
    struct TLoadState;

    // Room for count pictures in the tables a bulk fill uses, so they do not grow on the way.
    void ReserveIndexes(qint64 count);
    void IndexPict(TPict* pict);
    void UnindexPict(TPict* pict);
    void RemoveFromFiltered(TPict* pict);
    void RemoveNameKey(TFastStringHash& hash, const QString& key, const TPict* pict);
    // Removes and frees, in one pass, every picture the test picks; returns how many.
    int RemoveAndFreeIf(const std::function<bool(const TPict&)>& test);
    void RefuseDuplicateName(const char* prefix, const QString& name) const;
    void AddLoadedRow(std::unique_ptr<TPict> pict, TLoadState& state);
    void DeleteSetAsideRows(TCvDB& db, TLoadState& state);
    void SortFPicts();
    void SortPicts(std::vector<TPict*>& picts) const;
    template <class Test> void FilterInto(const Test& passes, bool addSizes);
    template <class Test> void CollectInto(std::vector<TPict*>& list, const Test& passes) const;
    void AssignCopies(const TPictList& other, void (TPict::*assign)(const TPict&));

    std::vector<std::unique_ptr<TPict>> FPicts;
    std::vector<TPict*> FPicsByDate;
    std::vector<TPict*> FFilteredPicts;
    TIdHash FIdHash{26003};
    TFastStringHash FFileNameHash{38867, true};
    TFastStringHash FOrigNameHash{38867, true};
    TFastStringHash FDestNameHash{38867, true};
    TNonUniqueHash FFileSizeHash{38867};
    qint64 FFilteredSize = 0;
    TPictAttrType FLastSortedAllBy = atNone;
    bool FLastSortedAllAsc = true;
    bool FMustResortAll = true;
    bool FMustResortDates = false;
    bool FLastSortedDatesAsc = true;
    TPictAttrType FCurSortOrder = atNone;
    bool FCurSortAsc = true;
    std::unique_ptr<QFile> FThumbnailFile;
    bool FThumbnailFileReadOnly = false;
    std::unique_ptr<TPhotoStream> FPhotoStream;
    TCvDB* FMetadataDb = nullptr;
    int FRowsSetAside = 0;
};
