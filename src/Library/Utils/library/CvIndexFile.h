#pragma once
// TCvIndexFile: the library the application works on: the container with the merge statistics,
// import names, manual ordering, keyword texts and album and group selection. The album view
// owns the open library's instance; imports, syncs, exports and the library dialogs make their
// own. User-interface thread only.
#include "Library/Utils/library/LibraryContainer.h"

#include <QString>

#include <span>

class TCvAlbum;
class TCvDB;
class TCvGroup;
class TIdList;
class TPicFilter;
class TPict;

class TCvIndexFile : public TCvIndexFileBC {
public:
    TCvIndexFile();
    ~TCvIndexFile() override;

    // Index files name the container record after this class.
    static const TCvClassInfo& StaticClassInfo();
    const TCvClassInfo* GetTypeInfo() const override;

    void ClearAllSaveInfo() override;
    void Clear() override;
    void LoadIndexFile(const QString& fileName) override;
    bool SaveIndexFile(const QString& fileName, int mode) override;

    // ---- Copies --------------------------------------------------------------------------------
    using TCvIndexFileBC::Assign;
    // The albums (deep copy) and the pictures (exact copies) only.
    void Assign(const TCvIndexFile& other);
    void AssignStats(const TCvIndexFile& other);

    // ---- Merge statistics --------------------------------------------------------------------
    void ClearStats();
    // The six album and group counters and the conflicts the album pass counted.
    void ClearAlbumStats();
    // The five picture counters, the picture conflicts and the transfer bytes.
    void ClearPictStats();
    // Recounts every counter from the merge actions of albums, groups and pictures. Album and
    // group conflicts are kept: the picture pass adds its conflicts to theirs.
    void RecomputeModStats();
    void RecomputeAlbumModStats();
    void RecomputeGroupModStats(const TCvGroup& group);
    void RecomputePictModStats();
    // The same recount; its transfer bytes are what a sync estimates its times from.
    void RecomputeModStatsWithBytes() { RecomputeModStats(); }
    // Stamps the time of the last export of changes (UTC now).
    void SetExportStamp();
    TDateTime ExportStamp() const { return FExportStamp; }
    // The bytes a transfer of the picture sends: the file size, or an estimate for a picture
    // reduced for the web.
    static qint64 EstimateTransferSize(const TPict& pict);
    // Any album or picture change, a conflict or a changed user record (groups do not count).
    bool HasChanges() const;
    // Up to three lines ("Added ...", "Deleted ...", "Updated ...") joined by CR LF.
    QString MergeSummary() const;
    // The word with "s" appended when count is above 1.
    static QString FixPlural(const QString& word, int count);

    // ---- Import names and manual order ---------------------------------------------------------
    // The first name the templates give that neither a library picture nor a file on disk has.
    // Without keepDeleted (and with a db) a deleted picture holding the returned name is removed.
    QString ComputeNewImportFilename(const TPict& pict, const QString& folderTemplate,
                                     const QString& fileTemplate, bool keepDeleted, const TCvGroup* group,
                                     TCvDB* db);
    // Moves the selected pictures of the filtered view next to picPos in the manual order of
    // album (or of the library when album is null). Refusals come back in message with false.
    bool MovePics(TCvAlbum* album, const TPict* picPos, bool insertAfter, QString& message);

    // ---- Keywords ----------------------------------------------------------------------------
    // The automatic keywords of the picture's albums and groups (with their ancestors).
    QString GetPicAutoKeywords(const TPict& pict) const;
    // The picture's keywords less the automatic ones; never raises.
    QString GetPicOwnKeywords(const TPict& pict) const;
    // Gives the picture the automatic keywords of its albums and groups, after taking away those
    // of formerText (comma text) that none of them gives any more. True when its keywords
    // changed; false also when that fails, the picture keeping its keywords.
    bool UpdateAutoKeywordsForPic(TPict& pict, const QString& formerText) const;

    // ---- Folders and selections ----------------------------------------------------------------
    // Marks deleted every picture in the folder (and below it when asked).
    void FolderWasRemoved(const QString& folder, bool includeSubfolders);
    // True for a null or empty list, else when one of the picture's albums' All groups or one of
    // its groups is in the list.
    bool PictInSelectedGroups(const TPict& pict, const TIdList* groupIds) const;

    // ---- Merge counters ----------------------------------------------------------------------
    qint32 FAlbumsAdded = 0;
    qint32 FAlbumsDeleted = 0;
    qint32 FAlbumsUpdated = 0;
    qint32 FGroupsAdded = 0;
    qint32 FGroupsDeleted = 0;
    qint32 FGroupsUpdated = 0;
    qint32 FPicsAdded = 0;
    qint32 FPicsDeleted = 0;
    qint32 FPicsUnpublished = 0;
    qint32 FPicsUpdated = 0;
    qint32 FPicsRefreshed = 0;
    qint32 FConflicts = 0;
    // 64-bit: the transfers of a merge pass 2 GiB easily.
    qint64 FTransferBytes = 0;

private:
    struct TActionCounter {
        quint8 Action;
        qint32 TCvIndexFile::*Counter;
    };
    // Adds one to the counter the table gives for the merge action (none for others).
    void CountAction(quint8 action, std::span<const TActionCounter> counters);
    // The part of FConflicts the album and group pass counted.
    qint32 FAlbumConflicts = 0;
    TDateTime FExportStamp = 0;
};

// Adds the criteria that select the album, or the group (with its descendants when asked).
// With the album's All group and no sub-groups: the album's pictures that are in none of its
// groups.
void AddAlbumAndGroupToFilter(TPicFilter& filter, TCvAlbum* album, TCvGroup* group, bool includeSubGroups);
