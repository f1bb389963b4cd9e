#pragma once
// TPict: one picture or video of a library, one row of table pictures (and its thumbnail in
// table thumbnails). Owned by a picture list, which it tells through TPictOwner whenever an
// indexed value changes; worker threads get private copies.
//
// A library holds 100,000 records and more, so the record is lean: the fixed fields sit in
// one packed block, values few records have live in a part made on first use, and the
// metadata lines stay as their stored blob until someone asks for them.
#include "Library/Utils/core/lists/LibList.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/objects/RecordBase.h"
#include "Library/Utils/pict/PictData.h"
#include "Library/Utils/pict/PictOwner.h"
#include "Library/Utils/pict/PictTypes.h"
#include "Library/Utils/pict/storage/PictBlob.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QColor;
class QImage;
class QIODevice;
class QPainter;
class QRect;
class TThumbnailDisplay;
class TXMLNode;
struct TPictColumns;
class TFilterCriteria;
class TPicFilter;
class TPictFilter;

// Values of FValidPictFlag.
inline constexpr qint32 kPictValid = -999;
inline constexpr qint32 kPictDestroyed = -3;

class TPict : public TRecordBase {
public:
    TPict();
    ~TPict() override;

    static const TCvClassInfo& StaticClassInfo();
    // A new record with a new GUID, the file name and mod_dt now.
    static std::unique_ptr<TPict> CreateWithInit(const QString& fileName);

    // ---- Fixed block and plain fields ------------------------------------------------------
    // Indexed values (picture_id, filesize) change only through their setters.
    TPictData Data{};

    QString picdir_id;
    QString caption;
    QString author;
    QString comment;
    QString copyright;
    QString camera_make;
    QString camera_model;
    QString exists;           // "Y", "N" or empty
    QStringList FKeywordList; // compared without regard to case
    TIdList FUserGrps;
    TIdList FAlbumIds; // object slot: the sequence in that album as the bits of a float
    TIdList FArchiveIds;
    TGUID batch_id{};
    double gps_latitude = 0;
    double gps_longitude = 0;
    double gps_altitude = 0;
    TDateTime exif_save_dt = 0;
    qint32 gps_zoom = 0;
    qint32 precrc = 0;
    qint32 image_crc = 0;
    qint32 FFilteredPos = -1;
    float FCurSeq = -1;
    TXMLNode* FXMLNode = nullptr;
    quint8 FDeviceKind = 0;
    quint8 FTransformState = 0;
    bool exif_upd_req = false;
    bool hidden = false;
    bool rebuild_sw = false;
    bool FThumbnailLoaded = false;
    bool FThumbnailChanged = false;
    bool FOnline = false;
    bool FRatingFound = false;
    bool FSelected = false;
    bool FIsDup = false;
    bool FQuickEditAdded = false;
    // A file the folder explorer shows from a folder outside the watch folders: held in the list
    // only while it is shown, never saved, and passed only by filters that include such files.
    bool Browsed = false;
    // Set by a property pane whose edits are to be written into the file at once rather than
    // queued; whoever writes or queues the write-back clears it.
    bool FWriteNow = false;

    // ---- Lifecycle and identity --------------------------------------------------------------
    TGUID GetId() const override;
    void SetId(const TGUID& id) override;
    void SetModified(bool value) override;
    QString DebugInfo() override;
    QString GetDebugInfo() override;
    const TCvClassInfo* GetTypeInfo() const override;
    void GetDebugData(const QString& name, TObjectDataItems& items, int index, int depth) override;
    void Clear() override;

    TPictOwner* Owner() const { return FOwner; }
    void SetOwner(TPictOwner* owner) { FOwner = owner; }
    qint32 ValidPictFlag() const { return FValidPictFlag; }

    // The GUID the row is stored under; null means picture_id.
    TGUID StoredId() const { return FStoredId; }
    // After the row was written or moved under picture_id (insert, update, a GUID replaced in
    // the database), later updates must find it there.
    void SetStoredIdToCurrent() { FStoredId = Data.picture_id; }

    void SetUniqueId(const TGUID& id);
    void SetUniqueId(const QString& idText);
    void AssignGuid();
    QString GetIdStr() const;

    void MarkModified();
    void SetModDateNow();

    // ---- Persistence -------------------------------------------------------------------------
    QString GetSQLInsert(TCvDB& db) override;
    QString GetSQLUpdate(TCvDB& db) override;
    // The db, when given, hears of values SQL Server cannot hold.
    QString GetSQLUpdateAdo(const TCvDB* db = nullptr);
    QString GetSQLUpdateSqlite();
    QString GetSQLDelete() override;
    void DeleteFromDb(TCvDB& db);
    // Looks the columns up on every call; loaders of many rows use the form with columns.
    void LoadFromCvQuery(TCvQuery& query) override;
    void LoadFromCvQuery(TCvQuery& query, const TPictColumns& columns);
    // Runs the insert (new record) or update (modified record) with the metadata blob bound.
    // Afterwards, whether it ran or failed, the metadata stream is freed and the Modified and
    // NeedsInsert flags are cleared; a record without statement keeps its flags. True when a
    // statement ran; a failure is raised after the clean-up. With write given, write runs the
    // statement instead of db.
    bool SaveToDb(TCvDB& db, const TPictRowWrite& write = {});

    // Metadata blob.
    QBuffer& GetMetadataStream();
    void FreeMetadataStream();
    void SaveMetadataToStream(QIODevice& stream);
    void LoadMetadataFromStream(QIODevice& stream);
    // The blob's bytes; a blob whose counts or lengths run past its end loads as no metadata.
    void LoadMetadataFromBytes(const QByteArray& blob);
    void LoadMetadataFromBytes(const char* data, qint64 size);
    QByteArray MetadataBlob();
    TPicMetaDataList& ExifMetaData();
    TPicMetaDataList& IptcMetaData();
    TPicMetaDataList& XmpMetaData();
    // Frees the lines of the three lists.
    void ClearMetaData();
    // True also while stored metadata waits in the database.
    bool HasMetaData() const;
    // The metadata a load left in the database (TPictColumns::DeferMetadata), read now through
    // the owner's database; every reader of the metadata calls it first.
    void EnsureMetadata() const;
    bool MetadataDeferred() const { return FMetadataDeferred; }

    // Table thumbnails of the thumbnail database.
    void SaveThumbnailToDb(TCvDB& thumbDb);
    void LoadThumbnailFromDb(TCvDB& thumbDb);
    void LoadThumbnailFromQry(TCvQuery& query);
    void ForceRegenThumbnail();

    // ---- Assignment ----------------------------------------------------------------------------
    using TRecordBase::Assign;
    using TRecordBase::AssignFields;
    void AssignTo(TStreamObject& dest) const override;
    void AssignFields(const TPict& source);
    void Assign(const TPict& source);
    void AssignExactly(const TPict& source);
    void AssignForThumbThread(const TPict& source);
    // What parsing a file found; never raises (a failure ends it where it happened).
    // What a build read from the file. keepValues: the record was edited since the build was
    // asked for, and the file's values only fill what the record leaves empty.
    void AssignParsedInfo(const TPict& source, bool keepValues = false);
    void CopyThumbnail(const TPict& source);

    // ---- Memberships and properties -------------------------------------------------------------
    const QString& FileName() const { return FFileName; }
    // The upper-case FileName. Made when asked: a copy per record would cost a library of
    // 100,000 pictures some 18 MB; the sort compares upper-cased characters in place.
    QString UpperFileName() const { return FFileName.toUpper(); }
    // The upper-case folder of FileName with its trailing delimiter.
    QString UpperFolder() const;
    const QString& GetOrigFilename() const { return FOrigFilename; }
    const QString& GetDestFilename() const;

    void SetCaption(const QString& value);
    void SetAuthor(const QString& value);
    void SetComment(const QString& value);
    void SetCopyright(const QString& value);
    void SetPictDate(TDateTime value);
    void SetDateAccuracy(quint8 value);
    void SetFileDate(TDateTime value);
    void SetPicFormat(TPicFormatEnum value);
    void SetBitsPerPixel(quint8 value);
    void SetHidden(bool value);
    void SetDeleted(bool value);
    void SetPublishedToWeb(quint8 value);
    void SetWebReduce(quint8 value);
    void SetWebCompression(qint32 value);
    void SetFilesize(qint64 value);
    void SetFileName(const QString& value);
    void SetOrigFilename(const QString& value);
    void SetDestFilename(const QString& value);
    void SetSubFilename(const QString& folder);

    void AddToAlbum(const TGUID& album, float seq);
    void RemoveFromAlbum(const TGUID& album);
    void AddToGroup(const TGUID& group);
    void RemoveFromGroup(const TGUID& group);
    void AddArchiveId(const QString& archiveId);
    void RemoveFromArchive(const QString& archiveId);
    bool IsInAlbum(const TGUID& album) const;
    bool IsInGroup(const TGUID& group) const;
    bool GetArchived() const;
    void ClearUserData();

    bool IsInFolder(const QString& folder, bool withSubFolders) const;
    bool ComputeCrc();
    bool MakeLinkToPic(const QString& folder, const QString& name) const;
    QString GetFileExtension() const;
    QString GetLocalFileDateText() const;
    bool IsEditable() const;
    // True for a raw format whose extension the raw decoder cannot read: the imaging layer's
    // list answers once SetRawDecoderCheck has it, the picture settings' WIC list before.
    bool NeedsRawCodec() const;
    // The imaging layer's answer: whether it reads files of an extension (".NEF"); empty to
    // forget it. Set at start-up, read on the user-interface thread.
    static void SetRawDecoderCheck(std::function<bool(const QString& extension)> reads);
    // Published property MemSize: bytes the record holds, its heap parts included (estimate).
    qint64 MemSize() const;

    // ---- Keywords, sequences and accessors -----------------------------------------------------
    QString KeywordsAsString() const;
    static QString KeywordsAsString(const QStringList& keywords);
    void AssignKeywordsFromString(const QString& text);
    void AssignKeywords(const QStringList& keywords);
    void ClearKeywords();
    int AddKeywords(const QString& text);
    int RemoveKeywords(const QString& text);
    bool KeywordsMatch(const QStringList& keywords) const;

    QString GetAlbumIdSeqList() const;
    void SetAlbumIdSeqList(const QString& text);
    float GetAlbumSeq(const TGUID& album) const;
    void SetAlbumSeq(const TGUID& album, float seq);
    void SetSeqToAlbum(const TGUID& album);

    int GetRating() const { return (Data.pflags >> 1) & 7; }
    int GetOrientation() const { return (Data.pflags >> 4) & 15; }
    bool IsNew() const { return (Data.pflags & 1) != 0; }
    void SetRating(int rating);
    void SetOrientation(int orientation);
    void SetNewFlag(bool value);
    bool RequestExifUpdate();
    void SetExifUpdateRequired(bool value);
    bool CanMetadataBeRewritten() const;
    qint32 GetCrc() const { return Data.shrunk ? Data.scrc : Data.parsedcrc; }
    void SetCrc(qint32 crc);
    void SavePreCrc();
    void SetPicDirId(const QString& id);
    bool HasGPSLocation() const { return gps_longitude != 0 || gps_latitude != 0 || gps_altitude != 0; }
    double DistanceFrom(double longitude, double latitude) const;

    TDateTime GetLocalModDate() const;
    TDateTime GetLocalFileDate() const;
    TDateTime GetPictDateOrFileDate() const;
    QString GetPictDateText() const;
    TDateTime GetBestDate() const;

    QString GetPicDirPath() const;
    QString ComputeFilenameWithoutPicDir() const;
    bool IsInPhotoStreamDownloads() const;
    bool IsInPhotoStreamUploads() const;
    bool IsInBothPhotoStreamFolders() const;
    QString GetFormatAbbrev() const;
    QString ShortFormatDescr(bool withFormat) const;

    QBuffer& GetThumbnailStream();
    QBuffer& GetPictureStream();
    bool HasThumbnailLoaded() const;
    bool HasPictureLoaded() const;
    void FreeThumbnailMemory();
    void FreePictureMemory();
    static void FreePictureAndThumbnailMemory(TPict* pict);
    void CopyThumbnailToBitmap(QImage& bitmap);
    void UpdateThumbnailBitmap(const QImage& bitmap);
    void SetThumbPos(qint64 pos) { Data.thumbpos = pos; }
    // From the owner's open legacy cache file; nothing without one.
    void LoadThumbnailFromCache();
    void LoadThumbnailFromCache(QIODevice& cache);
    bool HasCachedThumbnail() const;
    void MarkWaitingToBuild();
    bool IsParsed() const { return Data.parsed_dt > 1.0; }
    bool IsWaitingToBuild() const { return Data.parsed_dt == -1; }
    bool IsParsedDateOne() const { return Data.parsed_dt == 1.0; }
    // Guards the full picture, which the thumbnail drawing reads from other threads.
    std::mutex& BitLock();

    // ---- Thumbnails: the stored thumbnail, the full image, drawing a cell -------------------------
    // Building a thumbnail from the file and loading the full image decode it through the imaging
    // library, which works on the record from the floor above (imaging/PictThumbnailBuild.h).
    // Retries of failed builds: none before 10 seconds, none at all after more than 10 failures.
    bool OkToBuildNow() const;
    void SetVideoPlaceholderThumbnail();
    // The bitmap the video thumbnail creator wrote; the placeholder when it gives none.
    void LoadThumbnailFromBitmapFile(const QString& fileName);
    // Writes the thumbnail as a bitmap file, replacing the file whole; false when there is none
    // or it cannot be written.
    bool SaveThumbnailToFile(const QString& fileName) const;
    void ClearCrcAndDimensions();
    bool IsValidImage() const;
    bool HasValidThumbnail() const;
    bool VerifyThumbnailIsLoaded();
    void LoadJpegPicture();
    qint64 GetMemSize();
    std::mutex& GetBitmapLock();
    // The full-screen viewer holds the lock across its own work; the record's own operations
    // on the same thread then pass it (the lock of old was re-entrant).
    void LockBitmap();
    void UnlockBitmap();
    // Fits the image into the box keeping its shape, enlarging small images; rect's left and top
    // become 0 and its width and height the fitted size. A non-positive size leaves the width and
    // height alone.
    static void ComputeNonDistoredSize(int imageWidth, int imageHeight, int boxWidth, QRect& rect,
                                       int boxHeight);
    // Draws one thumbnail cell; the canvas's brush colour is the background. The cell's right and
    // bottom edge pixels (x + width, y + height) are painted too, as the grid's layout expects.
    // imageRect is the rectangle the image went to.
    void DisplayThumbnail(QPainter& canvas, const QRect& cell, QRect& imageRect, bool selected, bool focused,
                          const TThumbnailDisplay& display);
    // Draws the cell over the whole image on the background colour, as a lone picture.
    void DisplayThumbnailInTImage(QImage& image, const QColor& background);
    // ---- end of thumbnails ------------------------------------------------------------------------

    // ---- Values few records have -------------------------------------------------------------
    const QString& TempCopyName() const;
    void SetTempCopyName(const QString& value);
    const QString& MergeDescr() const;
    void SetMergeDescr(const QString& value);
    const QString& MergeDebug() const;
    void SetMergeDebug(const QString& value);
    const QString& Locsub() const;
    void SetLocsub(const QString& value);
    const QString& OrigExt() const;
    void SetOrigExt(const QString& value);
    // Duplicates found for the picture (not owned); nullptr until needed.
    std::vector<TPict*>* Dups() const;
    std::vector<TPict*>& EnsureDups();
    // Extension without the dot, used when FileName has none.
    const QString& FileType() const;
    void SetFileType(const QString& value);
    // Counterparts during a merge or device sync (not owned).
    TPict* MergeMatch() const;
    void SetMergeMatch(TPict* pict);
    TPict* MergeMatch2() const;
    void SetMergeMatch2(TPict* pict);
    // Failed thumbnail builds and the time of the last one.
    qint32 BuildFailures() const;
    void SetBuildFailures(qint32 count);
    TDateTime LastBuildAttempt() const;
    void SetLastBuildAttempt(TDateTime when);
    // The six sizes kept only by the object stream ("LW", "LH", "XW", "XH", "W8", "H8").
    std::array<qint32, 6> StreamSizes() const;
    void SetStreamSizes(const std::array<qint32, 6>& sizes);

    // ---- Metadata texts, backups and merges ---------------------------------------------------
    // Reading metadata out of the file and writing it back go through the image object of the
    // imaging library, which works on the record from the floor above (imaging/PictMetadata.h).
    void GetVideoInfo(QString& info, QString& errorText) const;
    // Copies the file once to the backup path, before its first change; never replaces a backup.
    void SaveBackupFile(const QString& backupFile);
    void MergeDupPic(const TPict& other, const class TChangedIds* changedIds);
    QString MergeActionText() const;
    int GetMetadataItemCount();
    bool IsJfifFile() const;
    // ---- End of metadata texts, backups and merges -------------------------------------------

    // ---- Filter matching (PictFilterMatch.cpp) ---------------------------------------------
    // Whether the picture passes a rule filter (nullptr passes) or a view filter. Run for every
    // picture of a library on each refresh: they read fields in memory only (the view filter's
    // existence check aside) and allocate nothing per picture once a filter has been used.
    bool IsDisplayedWithFilter(const TPicFilter* filter) const;
    bool IsDisplayedWithPictFilter(const TPictFilter& filter) const;
    // One test per operation; each is false on any error.
    bool FilterIs(const TFilterCriteria& criteria) const;
    bool FilterIsInLast(const TFilterCriteria& criteria) const;
    bool FilterIsInRange(const TFilterCriteria& criteria) const;
    bool FilterContains(const TFilterCriteria& criteria) const;
    bool FilterStartsWith(const TFilterCriteria& criteria) const;
    bool FilterEndsWith(const TFilterCriteria& criteria) const;
    bool FilterIsGreaterThan(const TFilterCriteria& criteria) const;
    bool FilterIsLessThan(const TFilterCriteria& criteria) const;
    bool FilterIsDefined(const TFilterCriteria& criteria) const;
    // Tests on one of the EXIF, IPTC or XMP lists; each is false on any error.
    bool MetaListIs(const TPicMetaDataList& list, const TFilterCriteria& criteria) const;
    bool MetaListIsGreaterThan(const TPicMetaDataList& list, const TFilterCriteria& criteria) const;
    bool MetaListIsLessThan(const TPicMetaDataList& list, const TFilterCriteria& criteria) const;
    bool MetaListIsInRange(const TPicMetaDataList& list, const TFilterCriteria& criteria) const;
    bool MetaListContains(const TPicMetaDataList& list, const TFilterCriteria& criteria) const;
    bool MetaListIsDefined(const TPicMetaDataList& list, const TFilterCriteria& criteria) const;
    bool MetaListEndsWith(const TPicMetaDataList& list, const TFilterCriteria& criteria) const;
    bool MetaListStartsWith(const TPicMetaDataList& list, const TFilterCriteria& criteria) const;
    // ---- End of filter matching --------------------------------------------------------------

    // ---- Object stream and XML -----------------------------------------------------------------
    void SaveValues() override;
    void PropRead(const QString& name, const QVariant& value) override;
    void PropReadBlob(const QString& name, const QByteArray& bytes) override;
    void PropReadIdList(const QString& name, TIdList*& list) override;
    void CreateXMLNodes(TXMLNode& parent);
    void SetXMLNode(TXMLNode& node);
    void SetDateAttribute(const QString& name, TDateTime date);
    TDateTime GetDateAttribute(const QString& name) const;

private:
    struct TExtra;
    struct TMetaLists;

    TExtra& Extra();
    TMetaLists& MetaLists();
    void CheckCanDestroy() const;
    // psImportMethod3 of the picture settings: values parsed from a file replace the record's.
    static bool ImportReplacesValues();
    void PropReadTag(const QString& name, const QVariant& value);
    void PropReadListTags(const QString& name, const QVariant& value);
    QString KeyClause() const;
    QString UpdateAssignments(bool ado, const TCvDB* db);
    void CopyUserTexts(const TPict& source);
    void CopyThumbnailAndPicture(const TPict& source, bool keepThumbState);
    void FixOwnerIndexes(const QString& oldName, qint64 oldSize, const TGUID& oldId);
    void ReadXmlAttributes(TXMLNode& node);
    void ReadXmlChildren(TXMLNode& node);
    void ReadMetadataColumn(TCvQuery& query, const TCvField& field);
    void CopyMetadataFrom(const TPict& source);

    QString FFileName;
    QString FOrigFilename;
    TGUID FStoredId{};
    TPictOwner* FOwner = nullptr;
    qint32 FValidPictFlag = kPictValid;
    std::unique_ptr<QBuffer> FThumbnailStream;
    std::unique_ptr<QBuffer> FPictureStream;
    std::unique_ptr<QBuffer> FMetadataStream;
    // The stored blob while the lists are not built; empty when there is none.
    mutable TPictBlob FMetadataBlob;
    mutable std::unique_ptr<TMetaLists> FMetaLists;
    mutable bool FMetadataDeferred = false;
    std::unique_ptr<TExtra> FExtra;
    std::atomic<std::mutex*> FBitLock{nullptr};
};

// Column positions of the pictures table in one query's rows, looked up once per query.
struct TPictColumns {
    int picture_id, picdir_id, filename, orig_filename, filesize, deleted, filedate, height, width, published,
        a_seq, bits_per_pixel, cur_crc, src_crc, pict_date, date_accuracy, mod_dt, exif_save_dt,
        file_create_dt, pic_format, parsed_dt, album_ids, album_seq, subalbum_ids, keywords, caption,
        batch_id, comment, copyright, author, hidden, rating, orientation, new_flag, web_compression,
        web_reduce, video_frame, exif_upd_req, archive_ids, gps_latitude, gps_altitude, gps_longitude,
        gps_zoom, camera_make, camera_model, rebuild_sw, metadata, image_crc;

    // Leaves each row's metadata blob in the database until a record's metadata is asked for:
    // a library's blobs would otherwise be most of its memory. The records' owner must then
    // give the database (TPictOwner::StoredMetadataDb).
    bool DeferMetadata = false;

    // On a query positioned on its first row. Raises "Unable to find field: " + the name for a
    // missing column.
    static TPictColumns Lookup(TCvQuery& query, bool deferMetadata = false);

    // The rows of table pictures for a load that defers the metadata: every column, with
    // typeof(metadata) in place of the blob so that SQLite does not read the blob's pages.
    // "select * from pictures" also serves; the clause follows as given.
    static QString DeferredSelect(const QString& clause);
};

// Keyword texts (comma text; compared without regard to case).
QString AddKeywordsToString(const QString& toAdd, const QString& base);
QString RemoveKeywordsFromString(const QString& toRemove, const QString& base);
