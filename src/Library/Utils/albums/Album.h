#pragma once
// TCvAlbum: one album of a library, one row of table albums. A plain album keeps the user's
// sub-albums; a smart album shows the pictures its rule filter passes and regenerates its
// sub-albums from them; a system album stands for one album-tree node and is never stored.
// The album owns its sub-album tree and its filter; its collection (TCvAlbums) owns it.
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/objects/RecordBase.h"
#include "Library/Utils/pict/PictTypes.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <span>
#include <vector>

class TCvAlbums;
class TCvDB;
class TCvQuery;
class TFastStringHash;
class TPict;
class TPictList;
class TXMLNode;

// The kinds of album-tree node; stored by name in album_tree.type.
enum TCvNodeType : quint8 {
    fntAll,
    fntDevice,
    fntGroup,
    fntSystem,
    fntAlbumsAll,
    fntSmartAlbumsAll,
    fntDevBatch
};
inline constexpr TCvNodeType kNodeTypeNotFound = TCvNodeType(0xFF);
QString CvNodeTypeName(TCvNodeType type);
TCvNodeType StrToCvNodeType(const QString& name);

// Merge actions of albums.
enum : quint8 {
    kMergeNone = 0,
    kMergeAdd = 1,
    kMergeUpdate = 2,
    kMergeDelete = 3,
    kMergeUpdateId = 6,
    kMergeConflict = 7
};

// Column positions of table albums in one query's rows, looked up once per query.
struct TAlbumColumns {
    int album_id, parent_node_id, create_dt, album_name, descr, album_pos, auto_publish_mode, sync_mode,
        sort_order, sort_ascending, mod_dt, is_smart, subalbum_xml, smart_grp_by, filter_id;
    // Raises "Unable to find field: " + the name for a missing column.
    static TAlbumColumns Lookup(TCvQuery& query);
};

class TCvAlbum : public TRecordBase {
public:
    explicit TCvAlbum(TCvAlbums* owner = nullptr);
    ~TCvAlbum() override;
    static const TCvClassInfo& StaticClassInfo();

    // ---- Identity and copies -------------------------------------------------------------
    TCvAlbums* Owner() const { return FOwner; }
    TGUID AlbumId() const { return Id; }
    // Keeps the id the row is stored under as former id, so the next update can find it.
    void SetAlbumId(const TGUID& id);
    // Raises on text that is not a GUID; keeps no former id.
    void SetAlbumIdStr(const QString& text);
    QString GetAlbumIdStr() const { return GuidToString(Id); }
    TGUID FormerId() const { return FFormerId; }
    using TRecordBase::Assign;
    void AssignWithoutChildren(const TCvAlbum& source);
    void Assign(const TCvAlbum& source);
    void CopyGroupStructure(const TCvAlbum& source, bool ownFieldsOnly);
    void MergeGroupStructure(const TCvAlbum& source);

    // ---- Setters (mark the album changed when the value differs) -------------------------
    void SetName(const QString& value);
    void SetDescr(const QString& value);
    void SetWebMode(quint8 value);
    void SetSyncMode(quint8 value);
    void SetSortOrder(TPictAttrType value);
    void SetSortAscending(bool value);
    void SetAlbumPos(qint32 value);
    void SetSmartGrpBy(TPictAttrType value);
    void SetParentNodeId(const TGUID& value);
    // 0..2; a stored 3 or more reads as 0 and marks the album changed.
    quint8 GetSyncMode();

    void UserChangedAlbum() { SetModified(true); }
    // Also marks the collection modified, whatever the value.
    void SetModified(bool value) override;
    void UpdateModDt();
    // mod_dt in local time, by the zone's rules at that instant.
    TDateTime GetLocalModDt() const;

    // ---- Sub-album tree --------------------------------------------------------------------
    TCvGroup* GetAllGroup();
    TCvGroup* LocateGroupByType(TCvGroupType type);
    TCvGroup* AddRootGroup(const QString& name, TCvGroupType type, int index);
    TCvGroup* AddRootGroupFromXML(TXMLNode& element);
    // Takes a sub-album (with its children) from another place as a root of this album; it
    // becomes the album's All group when it is the first root.
    TCvGroup* AdoptRootGroup(std::unique_ptr<TCvGroup> group);
    void ReRank(bool recursive);
    // Unlinks the sub-album and hands it to the caller, who frees it.
    std::unique_ptr<TCvGroup> RemoveGroup(TCvGroup* group);
    void MoveGroupUpDown(TCvGroup* group, bool up);
    void MoveGroup(TCvGroup* group, TCvGroup* newParent);
    void SortGroupsByName();
    void Clear() override;
    void GenerateGroupList(std::vector<TCvGroup*>& list);
    void GenerateGroupList(QStringList& list);
    TCvGroup* FindGroup(const QString& name) const;
    TCvGroup* FindGroupByPath(const QString& path) const;
    TCvGroup* FindGroupById(const TGUID& id) const;
    void AddToTreeView(QStandardItemModel& tree, QStandardItem* parent);
    const TCvGroupList& RootGroups() const { return FRootGroups; }

    // ---- Pictures ----------------------------------------------------------------------------
    bool HasPictures(std::span<TPict* const> pictures, bool onlineOnly, bool anyPublishedState) const;
    bool HasPictures(const TPictList& pictures, bool onlineOnly, bool anyPublishedState) const;
    bool HasPublishedPictures() const;
    void RemovePicture(TPict& pict);
    int NumOfGroupsInThisAlbumPicIsIn(const TPict& pict) const;
    int GetIndex() const;

    // ---- Database -----------------------------------------------------------------------------
    void InsertIntoDb(TCvDB& db);
    void UpdateInDb(TCvDB& db);
    QString GetSQLDelete() override;
    // Looks the columns up itself; loaders of many rows pass them.
    void LoadFromCvQuery(TCvQuery& query) override;
    void LoadFromCvQuery(TCvQuery& query, const TAlbumColumns& columns);
    // The text of column subalbum_xml: the All sub-album's GROUP element.
    QString SubAlbumXml();

    // ---- Merge -------------------------------------------------------------------------------
    bool MergeCompare(TCvAlbum& other, QString& differences);
    bool SameAlbumStructure(TCvAlbum& other);
    void ComputeMergeActions(TCvAlbum& other, double timeOffset);
    void UpdateFromMerge(TCvAlbum* other);
    QString GetMergeDescr() const;

    // ---- Stream and XML ------------------------------------------------------------------
    QString DebugInfo() override;
    QString GetDebugInfo() override;
    void SaveValues() override;
    void PropRead(const QString& name, const QVariant& value) override;
    void NewSubObject(const QString& className, TObjectStream& stream) override;
    const TCvClassInfo* GetTypeInfo() const override;
    void GetDebugData(const QString& name, TObjectDataItems& items, int index, int depth) override;
    void CreateXMLNodes(TXMLNode& albumsElement);
    void SetXMLNode(TXMLNode& element);

    // ---- Smart grouping (SmartAlbum.cpp) -------------------------------------------------
    void ResetExistsFlag(const QString& mark);
    void FixSmartGroupsForDate(TDateTime pictDate, TDateTime groupDate);
    // Day sub-albums by day number, kept by a refresh pass while it runs.
    using TDayGroups = QHash<qint64, TCvGroup*>;
    void FixDateGroups(TDateTime pictDate, TDateTime groupDate, TDayGroups* days);
    void FixSmartGroupsForRating(int rating);
    void FixSmartGroupsForKeywords(const QStringList& keywords);
    void FixSmartGroupsForPublished(int state);
    void FixSmartGroupsForPhotoStream(int kind);
    // Frees generated sub-albums no picture met in the last refresh (date, keyword and
    // rating albums only).
    void DropUnmetSmartGroups();
    TCvGroup* FindSmartGroupByValue(const QString& text);
    void AddSmartGroupCriteria(const TCvGroup& group, TPicFilter& filter);

    // ---- Fields ------------------------------------------------------------------------------
    QString album_name;
    QString descr;
    TDateTime create_dt = 0; // local
    TDateTime mod_dt = 0;    // UTC
    qint32 album_pos = -1;
    quint8 auto_publish_mode = 0;
    quint8 sync_mode = 0;
    TPictAttrType sort_order = atPicDate;
    bool sort_ascending = true;
    bool is_smart = false;
    TPictAttrType smart_grp_by = atNone;
    std::unique_ptr<TPicFilter> FSmartFilter;
    TGUID parent_node_id{};
    QString Creator;
    QString CPhoto;
    quint8 MergeAction = kMergeNone;
    QString MergeDetail;
    bool IsSystemAlbum = false;
    TGUID NodeId{};
    TCvNodeType NodeType = fntSystem;
    qint32 ImageIndex = 0;
    TXMLNode* XMLNode = nullptr;

private:
    friend class TCvGroup;
    // Clears both save flags and the former id once the row is stored under the current id.
    void RowWritten();
    QString InsertSql(TCvDB& db, const QString& xml);
    QString UpdateSql(TCvDB& db, const QString& xml);
    void WriteRow(TCvDB& db, bool insert);
    void RunSqlite(TCvDB& db, const QString& sql, const QString& xml, const char* label, bool withErrorText);
    TFastStringHash& CreatedSmartGroups();
    void FixKeywordGroup(TCvGroup& all, const QString& keyword);

    TCvAlbums* FOwner;
    TCvGroupList FRootGroups;
    TGUID FFormerId{};
    std::unique_ptr<TFastStringHash> FCreatedSmartGroups;
};
