/*
 * Moves one album tree node between memory and its row in table album_tree. Loading reads the
 * columns by name, and saving tries an update before an insert. Enumerations are stored as names
 * rather than numbers, so each one passes through a pair of conversion functions that must agree.
 */
#include "Library/Utils/albums/AlbumTreeNode.h"

#include "Library/Utils/albums/AlbumEnumNames.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/db/LibDB.h"

#include <array>

namespace {

// The position in the table is the enumeration value, so value 1 is written as "fasCreateDate" and
// read back as 1. Reordering the entries would change the meaning of stored rows.
const std::array<const char*, 3> kSortByNames = {"fasManual", "fasCreateDate", "fasName"};

} // namespace

// A value beyond the table gives an empty string, not an error.
QString AtNodeSortByName(TAtNodeSortBy value) {
    return EnumValueName(kSortByNames, value);
}

TAtNodeSortBy StrToAtNodeSortBy(const QString& name) {
    return EnumValueOf(kSortByNames, name, kNodeSortByNotFound);
}

// Each column is looked up by name for every node, so the order of columns in the query does not
// matter, but all of them are needed.
void TCvAlbumTreeNode::LoadFromQuery(TCvQuery& query) {
    CvGuard("CvAlbumTreeNode.LoadFromQuery: ", [&] {
        const auto text = [&](const char* column) {
            return query.FieldByName(QString::fromLatin1(column))->GetAsString();
        };
        const auto number = [&](const char* column) {
            return query.FieldByName(QString::fromLatin1(column))->GetAsInteger();
        };
        node_id = ParseGuid(text("node_id"));
        parent_node_id = ParseGuid(text("parent_node_id"));
        name = text("name");
        type = StrToCvNodeType(text("type"));
        smart_grp_by = StrToPictAttrType(text("smart_grp_by"));
        sort_children_by = StrToAtNodeSortBy(text("sort_children_by"));
        sort_thumbs_by = StrToPictAttrType(text("sort_thumbs_by"));
        image_index = number("image_index");
        level = number("level");
        node_pos = number("node_pos");
        // As with the albums, only 1 counts as true.
        sort_children_asc = number("sort_children_asc") == 1;
        sort_thumbs_asc = number("sort_thumbs_asc") == 1;
    });
}

// The node_id serves only to find the row and is never changed by an update.
QString TCvAlbumTreeNode::UpdateSql(const TCvDB& db) const {
    return "update album_tree set name=" + db.QuotedString(name) +
           ",parent_node_id=" + db.QuotedString(GuidToNullString(parent_node_id)) +
           ",image_index=" + QString::number(image_index) +
           ",smart_grp_by=" + db.QuotedString(PictAttrTypeToStr(smart_grp_by)) +
           ",type=" + db.QuotedString(CvNodeTypeName(type)) + ",level=" + QString::number(level) +
           ",node_pos=" + QString::number(node_pos) +
           ",sort_children_by=" + db.QuotedString(AtNodeSortByName(sort_children_by)) +
           ",sort_children_asc=" + BoolToDb(sort_children_asc) +
           ",sort_thumbs_by=" + db.QuotedString(PictAttrTypeToStr(sort_thumbs_by)) +
           ",sort_thumbs_asc=" + BoolToDb(sort_thumbs_asc) +
           " where node_id = " + db.QuotedString(GuidToString(node_id));
}

// Column list and values run in parallel, with smart_grp_by ahead of type, level and node_pos;
// keep both in step.
QString TCvAlbumTreeNode::InsertSql(const TCvDB& db) const {
    const QString sep = QStringLiteral(",");
    return QStringLiteral("insert into album_tree (node_id, parent_node_id, name, image_index, smart_grp_by, "
                          "type, level, node_pos,") +
           "sort_children_by, sort_children_asc, sort_thumbs_by, sort_thumbs_asc)" + " values (" +
           db.QuotedString(GuidToString(node_id)) + sep + db.QuotedString(GuidToNullString(parent_node_id)) +
           sep + db.QuotedString(name) + sep + QString::number(image_index) + sep +
           db.QuotedString(PictAttrTypeToStr(smart_grp_by)) + sep + db.QuotedString(CvNodeTypeName(type)) +
           sep + QString::number(level) + sep + QString::number(node_pos) + sep +
           db.QuotedString(AtNodeSortByName(sort_children_by)) + sep + BoolToDb(sort_children_asc) + sep +
           db.QuotedString(PictAttrTypeToStr(sort_thumbs_by)) + sep + BoolToDb(sort_thumbs_asc) + ")";
}

// Callers need not know whether the node already has a row. On a read-only database the call
// returns quietly, with nothing written and no error.
void TCvAlbumTreeNode::SaveToDb(TCvDB& db) const {
    if (db.ReadOnly) {
        return;
    }
    CvGuard("AlbumTreeNode.SaveToDb: ", [&] {
        db.ExecSQL(UpdateSql(db));
        // The count belongs to the latest statement, so it must be read straight after the update.
        // Zero means no row had this node_id, and the node is inserted.
        if (db.LastNumChanges() <= 0) {
            db.ExecSQL(InsertSql(db));
        }
    });
}
