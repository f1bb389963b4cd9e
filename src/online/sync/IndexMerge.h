#pragma once
// TIndexMerge: the merge engine of two picture library indexes. It decides per album, picture
// and account record what changes on which side, keeping the changes in two change indexes it
// owns (source changes and destination changes), and carries them out. The library sync uses it
// with this computer's library as the source and the online library as the destination; the
// archive restore and the imports use the same object with their own operations.
//
// Computing a merge is model work: it touches no window and changes neither index. Executing
// it reaches the caller only through the events below. User-interface thread only.
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/core/lists/LibList.h"
#include "Library/Utils/pict/ChangedIds.h"
#include "online/TransferThreads.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TCvAlbum;
class TCvAlbums;
class TCvGroup;
class TIdList;
class TCvDB;
class TCvIndexFile;
class THttpRequest;
class TMergeThumbPool;
class TPict;

// Transfer rates are only worth keeping when the transfer was long enough to measure.
inline constexpr qint64 kRateWorthKeeping = 100000;

// Merge actions of picture copies (also what the service reads in the index of changes).
enum TPicMergeAction : quint8 {
    pmaNone = 0,
    pmaAdd = 1,
    pmaUpdate = 2,
    pmaRemove = 3,
    pmaUnpublish = 4,
    pmaRefresh = 5,
    pmaRelink = 6,
    pmaConflict = 7,
    pmaMemberships = 8
};

// Transfer rates start at this many bytes per second when nothing better is known.
inline constexpr qint64 kDefaultTransferRate = 4000;

class TIndexMerge {
public:
    TIndexMerge();
    ~TIndexMerge();
    TIndexMerge(const TIndexMerge&) = delete;
    TIndexMerge& operator=(const TIndexMerge&) = delete;

    // ---- The two change indexes -----------------------------------------------------------
    TCvIndexFile& SrcMods() const { return *FSrcMods; }
    TCvIndexFile& DestMods() const { return *FDestMods; }
    TCvIndexFile* SrcIndex() const { return FSrcIndex; }
    TCvIndexFile* DestIndex() const { return FDestIndex; }

    // True when either change index holds a change or a changed user record.
    bool GetAnyMods() const;
    // False once a computation failed: its change indexes are partial and must not be applied.
    bool ComputedOk() const { return FComputedOk; }

    // ---- The library sync (two-way) -------------------------------------------------------------
    // Computes what changes on each side. Raises with the step's prefix; the indexes are only
    // read.
    void ComputeMerge(TCvIndexFile* src, TCvIndexFile* dest, bool applyToDest, bool applyToSrc);
    // Carries a computed merge out: index changes and pictures to the service, changes and
    // pictures from it. False with ErrorText on failure; never raises.
    bool ExecuteMerge(bool applyToSrc, bool applyToDest);

    // ---- Figures for the wizard ---------------------------------------------------------------
    qint64 ComputeUploadSpeed() const;
    qint64 ComputeDownloadSpeed() const;
    qint64 ComputeTimeRemainDest() const;
    qint64 ComputeTimeRemainSrc() const;
    // The seconds left for the index changes being sent: the bytes of the part in transfer at
    // the upload rate; 5 before the transfer has begun.
    qint64 ComputeTimeRemainNdx() const;
    qint64 ComputeUsedSpace() const;
    qint64 ComputeAddedSpace() const;
    TDateTime GetElapsedTime() const { return EndTime - StartTime; }

    // ---- Shared operations ----------------------------------------------------------------------
    // Adds a field-by-field copy of the picture to a change index; returns the copy.
    TPict* AddCopyToSrcMods(const TPict& pict);
    TPict* AddCopyToDestMods(const TPict& pict);
    // Gives a picture coming from the web its file name on this computer.
    void SetupNewLocalFilename(TPict& pict);
    // The name itself, else name_01 .. name_09, name_10 ...: the first no source picture and
    // no source-changes picture being added has.
    QString GetUnusedFilename(const QString& fileName) const;
    // Downloads the pictures of the list on a transfer thread. False with ErrorText on failure.
    bool GetPicsFromWeb(std::vector<TPict*>& list, const QString& userId);

    // Puts albums in the order reference gives them (matched by id; others keep their order
    // after them). True when an album moved. Neither list loses an album, whatever its name.
    static bool FollowAlbumOrder(TCvAlbums& albums, const TCvAlbums& reference);

    // Writes the destination changes as XML index files, one of up to 500 pictures or parts of
    // 500, each a temporary file handed to send and removed afterwards; stops at a false.
    bool WriteDestModParts(const std::function<bool(const QString& file, int pictures)>& send);

    // Appends text to a merge description, ", " between the items.
    static void AddToMergeDescr(QString& descr, const QString& text);

    // ---- Settings the caller gives before computing -------------------------------------------
    // The service's clock minus this computer's (days): added to every source time compared.
    double TimeDelta = 0;
    bool AlbumOrder = false;
    bool Debug = false;
    TUploadMethod UploadMethod = umMultipartPost;
    // Folder of new pictures (with trailing "/") and the file-name template.
    QString DestFolder;
    QString FilenameTemplate;
    // Per-request time-out of the index changes in seconds (0: by size).
    int TransferTimeoutSecs = 0;
    TGUID BatchId{};
    bool FromWeb = false;
    TIdList SelectedGroups;
    TIdList ExtraGroups;
    TChangedIds ChangedIds;

    // ---- State ----------------------------------------------------------------------------------
    QString ErrorText;
    QString SummaryText;
    bool ApplyToDest = false;
    bool ApplyToSrc = false;
    bool Cancel = false;
    // 0 before execution, 1 index changes, 2 sending pictures, 3 applying here and getting.
    int Phase = 0;
    TDateTime StartTime = 0;
    TDateTime EndTime = 0;
    qint64 LastDownloadRate = 0;
    qint64 LastUploadRate = 0;
    QStringList FolderPrefixes;
    std::vector<TPict*> GetList;
    std::vector<TPict*> SendList;
    std::vector<TPict*> DownloadList;
    // Folders downloads may be written in (the library's folders); empty: anywhere.
    QStringList AllowedFolders;

    // ---- Events ---------------------------------------------------------------------------------
    std::function<void(int position, const QString& text)> OnProgress;
    std::function<void(int position, const QString& text)> OnStatusText;
    std::function<void()> OnIndexChanged;
    std::function<void(THttpRequest&)> OnUploadProgress;
    std::function<void(THttpRequest&)> OnDownloadProgress;
    std::function<void(TPict&)> OnGettingPic;
    std::function<void(TPict&)> OnGotPic;
    // The upload thread's calls, passed on while the pictures are sent.
    std::function<void(qint64 reducedSize)> OnPicShrunk;
    std::function<void(TPict&)> OnSendingPic;
    std::function<void(TPict&)> OnPicSent;
    // Writes metadata into a changed picture's file (null: the imaging layer's writer).
    std::function<void(TPict&)> WriteMetadata;
    // The clock (UTC day numbers); tests give their own.
    std::function<TDateTime()> Now;
    // The pauses of the transfer threads (tests step them).
    TTransferTiming Timing;
    // The library's database: the account details and the integrity check write through it.
    TCvDB* Db = nullptr;

private:
    // ---- Computation (IndexMergeSync.cpp) ------------------------------------------------------
    void FillFolderPrefixes();
    void ComputeUserMerge();
    void ComputeAlbumMerges();
    void SetupMergedAlbum(TCvAlbum* src, TCvAlbum* dest);
    void ComputePictureMerges();
    void SetupMergedPic(TPict* src, TPict* dest);
    TPict* SrcModsCopy(const TPict& src);
    bool PictureBelongsOnSrc(const TPict& dest) const;
    bool PictureBelongsOnDest(const TPict& src, const TPict* dest) const;
    bool IsPicOnWebAlbums(const TPict& pict) const;
    void ComputePicMerge(TPict* s, TPict* d);
    bool PicMergeCompare(const TPict& s, const TPict& d, QString& descr) const;
    bool PicMergeCompareAlbums(const TPict& s, const TPict& d, QString& descr) const;
    TPict* LocatePicToRelink(const TPict& web) const;
    void SetMergeDebugInfo(TPict* s, TPict* d) const;
    void SrcTakes(TPict& s, const TPict& d);
    void DestTakes(TPict& d, const TPict& s);

    // ---- Execution (IndexMergeExecute.cpp) -------------------------------------------------------
    bool ExportDestMods();
    bool ExportDestModChunk(const QString& file, int pictures, QString& reply);
    bool ProcessModsReply(const QString& reply);
    void BuildSendToDest();
    bool SendPicsToDest();
    void ApplyImportedAlbums();
    void ApplyImportedPics();
    void BuildGetFromDest();
    TDateTime NowUtcTime() const;

    TCvIndexFile* FSrcIndex = nullptr;
    TCvIndexFile* FDestIndex = nullptr;
    std::unique_ptr<TCvIndexFile> FSrcMods;
    std::unique_ptr<TCvIndexFile> FDestMods;
    bool FComputedOk = false;
    // Source albums deleted by this merge (album action 3 in the source changes).
    QSet<TGUID> FAlbumsDeletedHere;
    // Pictures whose file the apply rewrote with new metadata: their new CRC is no reason to
    // fetch the online file again (that would undo the rewrite).
    QSet<TGUID> FMetadataWritten;
    // The running threads while the merge waits for them.
    TWebPicThread* FPicThread = nullptr;
    TWebPicDownloadThread* FDownloadThread = nullptr;
    TWebActionThread* FActionThread = nullptr;
    qint64 FChunkBytes = 0;

    // ==== One-way merges: archive restore and imports (IndexMergeArchive.cpp) ====================
    // The source (an archive, the online library or an import) is only read; the destination (the
    // open library) gains albums and pictures and loses nothing.
public:
    // The destination changes: each source album and picture with action 0, 1 (add) or 2
    // (update), and the description of what differs. Raises when an index is missing.
    void ComputeArchiveMerge(TCvIndexFile* src, TCvIndexFile* dest, bool fromWeb);
    // Applies the albums whose root sub-album is selected and, with applyPictures, the selected
    // pictures (every changed one with includeAll). Raises "Error Executing Archive Merge: ...".
    bool ExecuteArchiveMerge(const TIdList& selectedGroups, const TIdList& extraGroups, bool applyPictures,
                             bool includeAll);
    // Applies destination changes a caller prepared (a data-file import) to library.
    bool ExecuteFileMerge(TCvIndexFile& library);
    bool IsGroupSelected(const TGUID& groupId) const;
    bool IsPicSelected(const TPict& pict) const;
    // "    - Added n albums" etc. from the destination's counters, one line each.
    QString BuildMergeSummary() const;
    // The library file name a picture from the source gets: one safe name inside the destination
    // folder (or, restoring to the original places, inside the archived watch folder).
    QString ComputeNewArchiveFilename(const TPict& pict);
    // Empty descr: the library picture lacks nothing the source picture has.
    bool PicMergeArchiveCompare(const TPict* src, const TPict* dest, QString& descr) const;
    bool CompareAlbumArchiveChanges(TCvAlbum& src, TCvAlbum& dest);

    // Restoring to the watch folders the archive recorded rather than below DestFolder.
    bool RestoreToOriginal = false;
    // An existing target is replaced only when this is set and it differs and is older.
    bool OverwriteExisting = false;
    // Base folder of the "Download/" fallback; empty: the program's data folder.
    QString FallbackFolder;
    // Thumbnail size of restored pictures (0: none is built).
    int ThumbnailSize = 0;
    // Downloads the online pictures of an import; null: GetPicsFromWeb.
    std::function<bool(std::vector<TPict*>& list, const QString& userId)> FetchPicsFromWeb;
    // Pictures left out because their target exists or their file could not be copied.
    QStringList SkippedFiles;

private:
    struct TArchiveIdChange {
        QChar Kind; // 'A' album, 'P' picture, 'G' sub-album
        TGUID OldId;
        TGUID NewId;
    };
    void RecordIdChange(QChar kind, const TGUID& oldId, const TGUID& newId);
    void ComputeAlbumArchiveMerges();
    void ComputePictureArchiveMerges();
    void ComputeFinalAlbumArchiveMerges();
    bool CompareGroupMergeChanges(const TCvGroup& src, const TCvGroup& dest) const;
    void ApplyArchiveInfoChgs();
    void ApplyArchiveAlbumChanges();
    void ApplyAlbumModChgs(TCvAlbum& album);
    void ApplyGroupModChgs(const TCvGroup& src, TCvGroup& dest);
    void SetupAlbumIdMap(TCvAlbum& src, TCvAlbum& dest);
    void SetupGrpIdMap(const TCvGroup& src, const TCvGroup& dest);
    bool ApplyArchivePictureChanges(bool includeAll);
    bool ApplyArchiveWebPictures();
    bool AddUpdArchivePicture(TPict& pict);
    TPict* LocateDestPic(const TPict& pict) const;
    bool RestoreArchiveFile(TPict& pict, const QString& source);
    void ApplyArchiveIdChanges();
    void UpdateMergeProgress(int position, const QString& text);
    QString OriginalPlaceOf(const TPict& pict) const;
    void StartThumbnails();
    void FinishThumbnails();
    void TakeBuiltThumbnail(const QString& file, TPict& built);
    std::vector<TArchiveIdChange> FArchiveIdChanges;
    // Builds the thumbnails of restored files while pictures are applied (null outside that).
    std::shared_ptr<TMergeThumbPool> FThumbs;
    // ==== End of one-way merges ======================================================================
};
