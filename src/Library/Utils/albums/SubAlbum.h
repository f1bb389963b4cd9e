#pragma once
// TCvGroup: one sub-album, a node of an album's tree of sub-albums. A sub-album owns its
// children; its album (TCvAlbum) owns the root sub-albums. While its album belongs to a
// collection, the collection's id hash finds the sub-album by GUID. Pictures name the
// sub-albums that hold them by GUID; a sub-album lists no pictures.
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/objects/RecordBase.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <span>
#include <vector>

class QStandardItem;
class QStandardItemModel;
class TCvAlbum;
class TCvAlbums;
class TCvGroup;
class TIdHash;
class TIdList;
class TPicFilter;
class TPict;
class TPictList;
class TXMLNode;
enum TFilterOperation : quint8;

// Stored by ordinal in the object stream and by name in XML; the order never changes.
enum TCvGroupType : quint8 {
    gtUserGrp,
    gtSystemDefined,
    gtAll,
    gtSmartDate,
    gtSmartRating,
    gtSmartKeyword,
    gtSmartPublished,
    gtSmartPath,
    gtSmartBatch,
    gtSmartLocation,
    gtPhotoStream
};
// What a name that is no group type reads as; the library's integrity check replaces it.
inline constexpr TCvGroupType kGroupTypeNotFound = TCvGroupType(0xFF);

QString CvGroupTypeName(TCvGroupType type);
TCvGroupType StrToCvGroupType(const QString& name);

// The slide-show settings a sub-album carries; the windows that show slide shows read them.
struct TSlideShowSettings {
    qint32 Size = 1;
    qint32 Tran = 1;
    double ImgDur = 4.0;
    double TranDur = 1.0;
    bool IncAudio = false;
    QString Audio;
    double FadeOut = 3.0;
    QString OutFile;
    bool Auto = false;
    TGUID DestGrp{};
    bool TrFirst = false;
    bool DrwCap = false;
    QString FntFace = QStringLiteral("Arial Black");
    qint32 FntSize = 10;
    qint32 FntCol = 65535;
    bool FntBld = false;
    bool FntItl = false;
    bool FntUnd = false;
    qint32 CapLoc = 4;
    qint32 CapOpc = 255;
    qint32 CapDec = 1;

    friend bool operator==(const TSlideShowSettings&, const TSlideShowSettings&) = default;
};

using TCvGroupList = std::vector<std::unique_ptr<TCvGroup>>;

class TCvGroup : public TRecordBase {
public:
    explicit TCvGroup(TCvAlbum* album);
    ~TCvGroup() override;
    static const TCvClassInfo& StaticClassInfo();

    // ---- Identity and copies -------------------------------------------------------------
    void SetId(const TGUID& id) override;
    // Raises on text that is not a GUID.
    void SetGroupIdStr(const QString& text);
    QString GetGroupIdStr() const { return GuidToString(Id); }
    void UpdateModDt();
    using TRecordBase::Assign;
    void AssignWithoutChildren(const TCvGroup& source);
    void Assign(const TCvGroup& source);
    void MergeGroupTree(const TCvGroup& source);
    void ChangeAlbum(TCvAlbum* album);

    // ---- Edits (mark a plain album changed) ----------------------------------------------
    void SetName(const QString& text);
    void SetDescr(const QString& text);
    void AddChildGroup(std::unique_ptr<TCvGroup> child, int index);
    TCvGroup* CreateChildGroup(const QString& name, int index);
    void ReRank(bool descend);
    void SortGroupsByName();
    // Unlinks a child and hands it to the caller.
    std::unique_ptr<TCvGroup> TakeChild(TCvGroup* child);
    // Moves a child to another place in the list (no renumbering).
    void MoveChild(int from, int to);
    // Unlinks and frees a child with its descendants.
    void DeleteChild(TCvGroup* child);

    // ---- Queries ---------------------------------------------------------------------------
    TCvGroup* FindGroup(const QString& name) const;
    bool IsGroupNameUnique(const QString& name, const TCvGroup* except) const;
    void GenerateGroupList(std::vector<TCvGroup*>& list);
    void GenerateGroupList(QStringList& list) const;
    void AddChildren(std::vector<TCvGroup*>& list);
    bool IsGroupWithin(const TGUID& id) const;
    QString AllAutoKeywords(bool withAncestors, bool withDescendants) const;
    bool MergeCompare(const TCvGroup& other) const;
    QString GetPath() const;
    QString GetRankPath() const;
    int GetTreeViewImage() const;
    bool IsSmartGroup() const;
    bool IsAllGroup() const { return GroupType == gtAll; }

    // ---- Pictures ---------------------------------------------------------------------------
    void GetRecursivePics(std::span<TPict* const> pictures, std::vector<TPict*>& result,
                          const TIdList* excluded) const;
    void GetRecursivePics(const TPictList& pictures, std::vector<TPict*>& result,
                          const TIdList* excluded) const;
    void RemovePicture(TPict& pict) const;
    void AddGrpToPicFilter(TPicFilter& filter, TFilterOperation operation, bool notRecursive) const;

    // ---- Tree view --------------------------------------------------------------------------
    QStandardItem* AddToTreeViewNode(QStandardItemModel& tree, QStandardItem* parent);
    QStandardItem* LocateNodeInTreeView(const QStandardItemModel* tree) const;

    // ---- Smart grouping ---------------------------------------------------------------------
    TCvGroup* FindGroupBySmartVal(qint32 value, TCvGroupType type) const;
    QString GetSmartVal() const;
    void SyncChildGroups(const TCvGroup& source);

    // ---- Stream and XML ------------------------------------------------------------------
    void SaveValues() override;
    void PropRead(const QString& name, const QVariant& value) override;
    void NewSubObject(const QString& className, TObjectStream& stream) override;
    const TCvClassInfo* GetTypeInfo() const override;
    void GetDebugData(const QString& name, TObjectDataItems& items, int index, int depth) override;
    // Adds this sub-album's GROUP element (and those of its user children) under parent, or
    // under its parent's or album's element when none is given.
    void CreateXMLNodes(TXMLNode* parent);
    void SetXMLNode(TXMLNode& element);

    // ---- Links ------------------------------------------------------------------------------
    TCvAlbum* Album() const { return FAlbum; }
    TCvGroup* Parent() const { return FParent; }
    const TCvGroupList& Children() const { return FChildGroups; }
    int ChildCount() const { return int(FChildGroups.size()); }
    TCvGroup* Child(int index) const { return FChildGroups[std::size_t(index)].get(); }
    int IndexOfChild(const TCvGroup* child) const;

    QString Name;
    QString Descr;
    qint32 Rank = 0;
    TCvGroupType GroupType = gtUserGrp;
    TDateTime ModDt = 0; // UTC
    QString AutoKeys;
    QString Password;
    bool Expanded = false;
    TSlideShowSettings Show;
    QString CPhoto;
    // "", "Y" (met again in a smart refresh) or "N" (made by it).
    QString Exists;
    // A folder sub-album whose watch folder is offline (shown greyed).
    bool Offline = false;
    qint32 SmartValue = 0;
    // Set by device sync and the library merge: 0 none, 1 add, 2 update, 3 delete, 7 conflict.
    quint8 MergeAction = 0;
    // The tree-view node last made or found for the sub-album (not owned).
    QStandardItem* TreeNode = nullptr;
    TXMLNode* XMLNode = nullptr;

private:
    friend class TCvAlbum;
    void MarkAlbumChanged();
    TIdHash* IdHash() const;
    void ReadSlideShow(TXMLNode& element);
    void WriteSlideShow(TXMLNode& element) const;
    void CreateChildGroupFromXML(TXMLNode& element);

    TCvAlbum* FAlbum;
    TCvGroup* FParent = nullptr;
    TCvGroupList FChildGroups;
};

// The upper-cased names in plain character order, always ascending.
int SortCompareGroupNameAscending(const TCvGroup* a, const TCvGroup* b);
