#pragma once
// TCvAlbums: the album collection of one library: its albums in display order, the nodes of
// its album tree (table album_tree) and a hash from GUID to every sub-album of every album.
// The library container owns one per library, loads and saves it and stores it in the index
// file; the windows show it through the album tree model (AlbumTreeView.h).
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumTreeNode.h"
#include "Library/Utils/core/lists/LibList.h"
#include "Library/Utils/objects/RecordBase.h"

#include <QString>

#include <functional>
#include <memory>
#include <span>
#include <vector>

class QStandardItem;
class QStandardItemModel;
class TCvDB;
class TCvTreeObj;
class TPict;
class TPictList;
class TXMLNode;

// Bits of RefreshTreeView's flags.
enum : int {
    kTreeShowAllAlbums = 1,
    kTreeShowSystemAlbums = 2,
    kTreeShowSmartAlbums = 4,
    kTreeShowPlainAlbums = 8,
    kTreeMergeView = 16
};

// The fixed node of the photo-stream folders.
inline const QString PhotoStreamNodeId = QStringLiteral("{14B46594-4808-4C08-92E4-632F44163829}");

class TCvAlbums : public TRecordBase {
public:
    TCvAlbums();
    ~TCvAlbums() override;
    static const TCvClassInfo& StaticClassInfo();

    // ---- Life and copies -----------------------------------------------------------------
    void Clear() override;
    using TRecordBase::Assign;
    void Assign(const TCvAlbums& other);
    void UpdateModDt();

    // ---- Albums ----------------------------------------------------------------------------
    TCvAlbum* Add();
    void RemoveAlbum(int index);
    void Move(int from, int to);
    int GetCount() const { return int(FAlbums.size()); }
    TCvAlbum* GetAlbum(int index) const;
    int IndexOf(const TCvAlbum* album) const;
    TCvAlbum* FindAlbum(const QString& name) const;
    TCvAlbum* FindAlbumByName(const QString& name) const;
    TCvAlbum* FindAlbumById(const TGUID& id) const;
    TCvAlbum* FindAlbumByNodeId(const TGUID& nodeId) const;
    TCvAlbum* LocateAlbumByNodeId(const TGUID& nodeId) const;
    bool IsAlbumNameUnique(const QString& name, const TCvAlbum* except) const;
    TCvGroup* FindGroupById(const TGUID& id) const;
    TCvGroup* FindGroupByTreeObj(const TCvTreeObj* data) const;
    TCvGroup* FindGroupByPartialPath(const QString& path) const;
    TCvGroup* LocateCorrespondingGroup(const TCvGroup* group) const;
    TCvAlbum* FirstAutoAlbum(int start, const TCvAlbums& other) const;
    bool IsPicInAnyPublishedAlbums(const TPict& pict) const;
    void FixPicPublishedFlag(TPict& pict) const;
    void StripNonMods() {}

    // ---- Album order -----------------------------------------------------------------------
    void SortByName(bool ascending);
    void SortByAlbumPos(bool ascending);
    void SortByCreateDt(bool ascending);
    void RenumberAlbumPos();
    void CheckAndFixAlbumPos();
    qint32 MinAlbumPos(bool smart, bool system) const;
    qint32 MaxAlbumPos(bool smart, bool system) const;
    void MoveAlbumPosUpOrDown(TCvAlbum* album, bool up, TCvDB* db);
    bool SortAscending() const { return FSortAscending; }

    // ---- Album-tree nodes ------------------------------------------------------------------
    TCvAlbumTreeNode* AddStarterAlbumNode(TCvDB* db, const QString& name, const TCvAlbumTreeNode* parent,
                                          qint32 level, qint32 imageIndex, TCvNodeType type, qint32 nodePos,
                                          TPictAttrType smartGrpBy, TAtNodeSortBy sortChildrenBy,
                                          bool sortChildrenAsc);
    TCvAlbumTreeNode* LocateChildAlbumTreeNode(const QString& name, const TGUID& parentId) const;
    TCvAlbumTreeNode* LocateAlbumTreeNode(const TGUID& nodeId) const;
    TCvAlbumTreeNode* LocateAlbumTreeNodeByType(TCvNodeType type) const;
    TGUID GetAllAlbumsNodeId() const;
    TGUID GetAllSmartAlbumsNodeId() const;
    TCvAlbumTreeNode* GetAllAlbumsNode() const;
    void MoveTreeNodeUpOrDown(TCvAlbumTreeNode* node, bool up, TCvDB& db);
    void SaveTreeNodePos(TCvAlbumTreeNode& node, qint32 position, TCvDB& db);
    int TreeNodeCount() const { return int(FAlbumTreeNodes.size()); }
    TCvAlbumTreeNode* TreeNode(int index) const { return FAlbumTreeNodes[std::size_t(index)].get(); }
    TCvAlbumTreeNode* AppendTreeNode();

    // ---- Tree view --------------------------------------------------------------------------
    void RefreshTreeView(QStandardItemModel& tree, int flags, bool resort, QStandardItem* parent);
    void CleanupTreeNode(QStandardItemModel& tree, QStandardItem* item);
    void ClearTreeNodeData();
    void ResortTreeView(QStandardItemModel& tree);
    void MakeGroupVisibleInTreeView(QStandardItemModel& tree, TCvGroup* group);
    void RemoveGroupFromTreeView(QStandardItemModel& tree, TCvGroup* group);
    // The item to select, or nullptr; views select it themselves.
    QStandardItem* SelectGroupInTreeView(QStandardItemModel& tree, TCvGroup* group);
    QStandardItem* LocateAlbumsParentNode(TCvAlbum* album);

    // ---- Persistence ---------------------------------------------------------------------
    void LoadAllFromDb(TCvDB& db);
    bool SaveChangesToDb(TCvDB& db);
    void AddPhotoStreamNode(TCvDB& db);
    void SaveValues() override;
    void PropRead(const QString& name, const QVariant& value) override;
    void NewSubObject(const QString& className, TObjectStream& stream) override;
    const TCvClassInfo* GetTypeInfo() const override;
    void SetOBParentObject(TCvPersistent* parent) override;
    void CreateXMLNodes(TXMLNode& parent);
    void SetXMLNode(TXMLNode& element);
    // Gives each smart album the PICFILT element of SMARTFILTERS that carries its filter's GUID.
    void AssignSmartFilters(TXMLNode& smartFilters);

    // ---- Smart grouping (SmartAlbum.cpp) -------------------------------------------------
    // One refresh pass: every picture that passes the view's filter (nullptr passes all) is
    // grouped into every smart album whose rule filter it passes.
    void RefreshSmartGroups(std::span<TPict* const> pictures, const TPicFilter* viewFilter);
    void RefreshSmartGroups(const TPictList& pictures, const TPicFilter* viewFilter);
    // The same with the matching given by the caller.
    using TFilterPass = std::function<bool(const TPict& pict, const TPicFilter& filter)>;
    void RefreshSmartGroups(std::span<TPict* const> pictures, const TPicFilter* viewFilter,
                            const TFilterPass& passes);

    // ---- Fields -----------------------------------------------------------------------------
    TIdHash& GroupIdHash() { return FGroupIdHash; }
    // The library's picture list (not owned), set by the library container; the published-picture
    // questions read it.
    const TPictList* PictList = nullptr;
    QString Creator;
    bool NonRecursive = false;
    TDateTime ModDt = 0; // UTC
    QString DeviceText;
    bool DeviceFolder = true;
    TXMLNode* XMLNode = nullptr;

private:
    void SortAlbums(bool ascending, int (*compare)(const TCvAlbum*, const TCvAlbum*));
    bool AlbumShown(TCvAlbum& album, int flags) const;
    QStandardItem* AlbumParentItem(TCvAlbum& album, QStandardItem* parent, QStandardItem* allItem);

    std::vector<std::unique_ptr<TCvAlbum>> FAlbums;
    std::vector<std::unique_ptr<TCvAlbumTreeNode>> FAlbumTreeNodes;
    TIdHash FGroupIdHash{38867};
    bool FSortAscending = true;
};

// Album orders; they read the sort direction of album a's collection (ascending without one).
int SortCompareAlbumName(const TCvAlbum* a, const TCvAlbum* b);
int SortCompareAlbumCreateDt(const TCvAlbum* a, const TCvAlbum* b);
int SortCompareAlbumPos(const TCvAlbum* a, const TCvAlbum* b);

// Splits the first element off a position path "Name[index].rest".
void GetNextPath(const QString& path, QString& name, int& index, QString& rest);
