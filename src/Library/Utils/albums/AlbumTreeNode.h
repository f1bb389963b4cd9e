#pragma once
// TCvAlbumTreeNode: one row of table album_tree, a container of the album tree ("Albums",
// "Smart Albums", "Dates", ...). The album collection owns its nodes; a system album made for
// each node shows it in the tree view.
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/pict/PictTypes.h"

#include <QString>

class TCvDB;
class TCvQuery;

// How a node's children are ordered; stored by name.
enum TAtNodeSortBy : quint8 { fasManual, fasCreateDate, fasName };
inline constexpr TAtNodeSortBy kNodeSortByNotFound = TAtNodeSortBy(0xFF);
QString AtNodeSortByName(TAtNodeSortBy value);
TAtNodeSortBy StrToAtNodeSortBy(const QString& name);

class TCvAlbumTreeNode {
public:
    void Assign(const TCvAlbumTreeNode& other) { *this = other; }
    bool IsPhotoStreamNode() const { return smart_grp_by == atPhotoStream; }
    void LoadFromQuery(TCvQuery& query);
    // Nothing on a read-only connection; updates the row, or inserts it when none changed.
    void SaveToDb(TCvDB& db) const;
    QString UpdateSql(const TCvDB& db) const;
    QString InsertSql(const TCvDB& db) const;

    TGUID node_id{};
    TGUID parent_node_id{};
    QString name;
    qint32 image_index = 0;
    TCvNodeType type = fntSystem;
    TPictAttrType smart_grp_by = atNone;
    qint32 level = 0;
    qint32 node_pos = 0;
    TAtNodeSortBy sort_children_by = fasManual;
    bool sort_children_asc = true;
    TPictAttrType sort_thumbs_by = atPicDate;
    bool sort_thumbs_asc = true;
};
