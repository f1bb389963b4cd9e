/*
 * Holds a library's albums and album-tree nodes in two owning lists, finds and orders them, and
 * moves them to and from the database, an object stream and XML. Loading from any of these sources
 * goes through Add, which appends, so a reload needs Clear first. Album edits stay in memory as
 * flags until SaveChangesToDb writes the marked albums, while the tree-node methods that are given
 * a database write at once. Sub-albums are found by id through a hash of plain pointers into the
 * album trees. The album comparers read their direction from the owning collection, so the sort
 * order is state shared between them and SortAlbums.
 */
#include "Library/Utils/albums/AlbumCollection.h"

#include "Library/Utils/albums/AlbumTreeView.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/objects/LibXML.h"
#include "Library/Utils/pict/Pict.h"

#include <algorithm>
#include <optional>

namespace {

// Reduces a comparison result to -1, 0 or 1, so that Directed can reverse it by changing the sign.
int Sign(int c) {
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Ignores case by comparing upper-cased copies: "alps" and "Alps" give 0, and "alps" against
// "Beach" gives -1.
int CompareUpper(const QString& a, const QString& b) {
    return Sign(QString::compare(a.toUpper(), b.toUpper(), Qt::CaseSensitive));
}

// The direction of album a's collection (ascending without one) applied to a result.
int Directed(const TCvAlbum* a, int result) {
    // Only a's owner is asked, so both albums should belong to the same collection. With a
    // descending owner a result of -1 becomes 1.
    const bool ascending = !a->Owner() || a->Owner()->SortAscending();
    return ascending ? result : -result;
}

} // namespace

// ---- Free routines ----------------------------------------------------------------------------

int SortCompareAlbumName(const TCvAlbum* a, const TCvAlbum* b) {
    return CvGuard("SortCompareAlbumName: ",
                   [&] { return Directed(a, CompareUpper(a->album_name, b->album_name)); });
}

// Albums created at the same instant compare as 0; the stable sort then leaves them in their
// present order.
int SortCompareAlbumCreateDt(const TCvAlbum* a, const TCvAlbum* b) {
    return CvGuard("SortCompareAlbumCreateDt: ", [&] {
        const int c = a->create_dt < b->create_dt ? -1 : (a->create_dt > b->create_dt ? 1 : 0);
        return Directed(a, c);
    });
}

// Equal positions are decided by name, and the direction applies to that too. Two albums at
// position 3 named "Beach" and "alps" give 1 ascending and -1 descending.
int SortCompareAlbumPos(const TCvAlbum* a, const TCvAlbum* b) {
    return CvGuard("SortCompareAlbumPos: ", [&] {
        int c = a->album_pos < b->album_pos ? -1 : (a->album_pos > b->album_pos ? 1 : 0);
        if (c == 0) {
            c = CompareUpper(a->album_name, b->album_name);
        }
        return Directed(a, c);
    });
}

// Splits off the first element of a dotted path. "Trips[2].Rome" gives name "Trips", index 2 and
// rest "Rome"; "Trips" alone gives index -1 and an empty rest. The split is at the first dot, so
// an album name that contains a dot cannot be addressed this way.
void GetNextPath(const QString& path, QString& name, int& index, QString& rest) {
    CvGuard("GetNextPath: ", [&] {
        const qsizetype point = path.indexOf(u'.');
        const QString element = point < 0 ? path : path.left(point);
        rest = point < 0 ? QString() : path.mid(point + 1);
        const qsizetype open = element.indexOf(u'[');
        if (open < 0) {
            name = element;
            index = -1;
            return;
        }
        name = element.left(open);
        const qsizetype close = element.indexOf(u']', open + 1);
        // A missing closing bracket is tolerated: "Trips[2" still yields "2".
        const QString inner = close < 0 ? element.mid(open + 1) : element.mid(open + 1, close - open - 1);
        // Empty brackets leave index as the caller set it, so callers initialise it first. Text
        // that is not a number gives 0.
        if (!inner.isEmpty()) {
            index = StrToIntDefTrim(inner, 0);
        }
    });
}

// ---- Life and copies ----------------------------------------------------------------------------

TCvAlbums::TCvAlbums() : TRecordBase(StaticClassInfo()) {}

TCvAlbums::~TCvAlbums() {
    Clear();
}

const TCvClassInfo& TCvAlbums::StaticClassInfo() {
    using C = TCvAlbums;
    using namespace Published;
    // These names are also the ones SaveValues writes and PropRead compares with; a renamed field
    // has to change in all three places.
    static const TCvClassInfo info(TCvClassInfo::Of<C>{}, "TCvAlbums", &TRecordBase::StaticClassInfo(),
                                   {Field<C>("Creator", &C::Creator),
                                    Field<C>("NonRecursive", &C::NonRecursive),
                                    DateField<C>("ModDt", &C::ModDt)});
    return info;
}

const TCvClassInfo* TCvAlbums::GetTypeInfo() const {
    return &StaticClassInfo();
}

// Leaves NonRecursive, DeviceText and DeviceFolder as they are; Assign overwrites those itself
// after calling this.
void TCvAlbums::Clear() {
    CvGuard("CvAlbums.Clear: ", [&] {
        ModDt = 0;
        Creator.clear();
        // The hash points to sub-albums that the albums own, so it is emptied before they are
        // freed; otherwise a lookup could return a freed sub-album.
        FGroupIdHash.Clear();
        CvGuard("Albums.Clear Failed: ", [&] {
            FAlbums.clear();
            FAlbumTreeNodes.clear();
        });
    });
}

void TCvAlbums::Assign(const TCvAlbums& other) {
    // Without this check Clear would destroy the source before it is copied.
    if (&other == this) {
        return;
    }
    CvGuard("CvAlbums.Assign: ", [&] {
        Clear();
        Creator = other.Creator;
        NonRecursive = other.NonRecursive;
        DeviceText = other.DeviceText;
        DeviceFolder = other.DeviceFolder;
        ModDt = other.ModDt;
        for (const auto& source : other.FAlbums) {
            auto album = std::make_unique<TCvAlbum>(this);
            TCvAlbum* copy = album.get();
            FAlbums.push_back(std::move(album));
            copy->Assign(*source);
            // The copied position is replaced by the place in the list: the third album gets 2,
            // even if its source had 7.
            copy->SetAlbumPos(int(FAlbums.size()) - 1);
        }
        for (const auto& node : other.FAlbumTreeNodes) {
            AppendTreeNode()->Assign(*node);
        }
    });
}

void TCvAlbums::UpdateModDt() {
    ModDt = NowUtc();
}

// The albums get this collection as their parent, not the parent passed in, so the chain runs from
// album to collection to parent.
void TCvAlbums::SetOBParentObject(TCvPersistent* parent) {
    TRecordBase::SetOBParentObject(parent);
    for (const auto& album : FAlbums) {
        album->SetOBParentObject(this);
    }
}

// ---- Albums --------------------------------------------------------------------------------------

TCvAlbum* TCvAlbums::Add() {
    // The collection keeps ownership of the returned album. Its position is its zero-based index;
    // since a fresh album starts at -1, setting it always changes the value and marks both the
    // album and the collection modified.
    return CvGuard("CvAlbums.Add: ", [&] {
        FAlbums.push_back(std::make_unique<TCvAlbum>(this));
        TCvAlbum* album = FAlbums.back().get();
        album->UpdateModDt();
        album->SetAlbumPos(int(FAlbums.size()) - 1);
        return album;
    });
}

// Frees the album, so pointers to it and to its sub-albums end here. An index out of range is
// ignored, and the remaining albums keep their album_pos.
void TCvAlbums::RemoveAlbum(int index) {
    if (index >= 0 && index < GetCount()) {
        FAlbums.erase(FAlbums.begin() + index);
    }
}

void TCvAlbums::Move(int from, int to) {
    CvGuard("CvAlbums.Move: ", [&] {
        if (from < 0 || from >= GetCount() || to < 0 || to >= GetCount()) {
            throw ECvPlainError("List index out of bounds (" + QString::number(from) + ")");
        }
        std::unique_ptr<TCvAlbum> album = std::move(FAlbums[std::size_t(from)]);
        FAlbums.erase(FAlbums.begin() + from);
        // The target index counts in the list after the removal: moving 0 to 2 in A B C D gives B
        // C A D. With the last index as target the album lands at the end. album_pos is not
        // touched; RenumberAlbumPos brings it in line with the list.
        FAlbums.insert(FAlbums.begin() + to, std::move(album));
    });
}

// Raises on a bad index, unlike RemoveAlbum, so loops must stay below GetCount.
TCvAlbum* TCvAlbums::GetAlbum(int index) const {
    if (index < 0 || index >= GetCount()) {
        throw ECvException("Albums[" + QString::number(index) + "] Failed: List index out of bounds (" +
                           QString::number(index) + ")");
    }
    return FAlbums[std::size_t(index)].get();
}

int TCvAlbums::IndexOf(const TCvAlbum* album) const {
    for (int i = 0; i < GetCount(); ++i) {
        if (FAlbums[std::size_t(i)].get() == album) {
            return i;
        }
    }
    return -1;
}

namespace {
// Searches from the end, so among several matches the one latest in the list wins. Sorting the
// list can therefore change which duplicate is found.
template <class List, class F> TCvAlbum* LastWhere(const List& albums, F&& match) {
    for (auto it = albums.rbegin(); it != albums.rend(); ++it) {
        if (match(**it)) {
            return it->get();
        }
    }
    return nullptr;
}
} // namespace

// Matches the exact case; FindAlbumByName is the lookup that ignores it.
TCvAlbum* TCvAlbums::FindAlbum(const QString& name) const {
    return LastWhere(FAlbums, [&](const TCvAlbum& a) { return a.album_name == name; });
}

TCvAlbum* TCvAlbums::FindAlbumByName(const QString& name) const {
    return CvGuard("FindAlbumByName Failed: ", [&] {
        return LastWhere(
            FAlbums, [&](const TCvAlbum& a) { return a.album_name.compare(name, Qt::CaseInsensitive) == 0; });
    });
}

TCvAlbum* TCvAlbums::FindAlbumById(const TGUID& id) const {
    return CvGuard("FindAlbumById Failed: ",
                   [&] { return LastWhere(FAlbums, [&](const TCvAlbum& a) { return a.Id == id; }); });
}

TCvAlbum* TCvAlbums::FindAlbumByNodeId(const TGUID& nodeId) const {
    return CvGuard("FindAlbumByNodeId Failed: ",
                   [&] { return LastWhere(FAlbums, [&](const TCvAlbum& a) { return a.NodeId == nodeId; }); });
}

// Takes the first match where FindAlbumByNodeId takes the last; the two differ only when several
// albums carry the same node id.
TCvAlbum* TCvAlbums::LocateAlbumByNodeId(const TGUID& nodeId) const {
    for (const auto& album : FAlbums) {
        if (album->NodeId == nodeId) {
            return album.get();
        }
    }
    return nullptr;
}

// Pass the album being renamed as except, so that its own name, or a change of case in it, does
// not count as taken. With a null except all albums count.
bool TCvAlbums::IsAlbumNameUnique(const QString& name, const TCvAlbum* except) const {
    return CvGuard("CvGroup.IsAlbumNameUnique: ", [&] {
        return std::none_of(FAlbums.begin(), FAlbums.end(), [&](const auto& a) {
            return a.get() != except && a->album_name.compare(name, Qt::CaseInsensitive) == 0;
        });
    });
}

TCvGroup* TCvAlbums::FindGroupById(const TGUID& id) const {
    // A null id stands for no sub-album and is never looked up.
    if (IsNullGuid(id)) {
        return nullptr;
    }
    // The temporary UTF-8 text lives until the whole return expression ends, so the guard can use
    // the pointer during the lookup. Keeping only the pointer in a variable beforehand would leave
    // it dangling.
    return CvGuard(("TCvAlbums.FindGroupById Failed (ID=" + GuidToString(id) + ") : ").toUtf8().constData(),
                   [&] {
                       void* entry = CvGuard("ValueOf: ", [&] { return FGroupIdHash.ValueOf(id); });
                       // Only sub-albums enter the hash.
                       return static_cast<TCvGroup*>(entry);
                   });
}

TCvGroup* TCvAlbums::FindGroupByTreeObj(const TCvTreeObj* data) const {
    try {
        return data ? FindGroupById(data->Guid) : nullptr;
    } catch (const std::exception&) {
        // Only a lookup in memory: a tree node whose album cannot be found has none.
        return nullptr;
    }
}

// The first element names the album, in exact case, and the album resolves the rest:
// "Italy.Rome.Day 1" looks for "Rome.Day 1" inside album "Italy".
TCvGroup* TCvAlbums::FindGroupByPartialPath(const QString& path) const {
    return CvGuard("CvAlbums.FindGroupByPartialPath: ", [&]() -> TCvGroup* {
        QString name;
        QString rest;
        int index = -1;
        GetNextPath(path, name, index, rest);
        const TCvAlbum* album = FindAlbum(name);
        return album ? album->FindGroupByPath(rest) : nullptr;
    });
}

// Finds the sub-album at the same place in this collection's album of the same name, going by
// names rather than ids, so it also works between libraries whose ids differ. One missing step on
// the way gives null.
TCvGroup* TCvAlbums::LocateCorrespondingGroup(const TCvGroup* group) const {
    return CvGuard("CvAlbums.LocateCorrespondingGroup: ", [&]() -> TCvGroup* {
        if (!group || !group->Album()) {
            return nullptr;
        }
        TCvAlbum* album = FindAlbumByName(group->Album()->album_name);
        if (!album) {
            return nullptr;
        }
        QStringList chain;
        // Climbs only through user sub-albums, so the chain stops below the All group. For Day 1
        // inside Rome it holds "Rome", "Day 1"; for the All group itself it is empty, and this
        // album's All group is the result.
        for (const TCvGroup* g = group; g && g->GroupType == gtUserGrp; g = g->Parent()) {
            chain.prepend(g->Name);
        }
        TCvGroup* current = album->GetAllGroup();
        for (const QString& name : chain) {
            current = current->FindGroup(name);
            if (!current) {
                return nullptr;
            }
        }
        return current;
    });
}

// Returns the first album from start on that also exists in other, by id or by name ignoring case,
// and is not marked for deletion. To continue the search, pass the index of the album found plus
// one; a negative start counts as 0.
TCvAlbum* TCvAlbums::FirstAutoAlbum(int start, const TCvAlbums& other) const {
    return CvGuard("CvAlbums.FirstAutoAlbum: ", [&]() -> TCvAlbum* {
        for (int i = std::max(start, 0); i < GetCount(); ++i) {
            TCvAlbum* album = FAlbums[std::size_t(i)].get();
            if (album->MergeAction != kMergeDelete &&
                (other.FindAlbumById(album->Id) || other.FindAlbumByName(album->album_name))) {
                return album;
            }
        }
        return nullptr;
    });
}

bool TCvAlbums::IsPicInAnyPublishedAlbums(const TPict& pict) const {
    return CvGuard("CvAlbums.IsPicInAnyPublishedAlbums: ", [&] {
        // Ids with no album in this collection are skipped.
        for (const TGuidItem& item : pict.FAlbumIds) {
            if (TCvAlbum* album = FindAlbumById(item.Guid)) {
                const quint8 mode = album->GetSyncMode();
                // Modes 0 and 2 count as published, mode 1 does not. GetSyncMode reads a stored 3
                // or more as 0 and marks that album changed, so even this const query can leave an
                // album to be saved.
                if (mode == 0 || mode == 2) {
                    return true;
                }
            }
        }
        return false;
    });
}

// Only clears the flag, never sets it: a picture already at 0 stays so even when it is in a
// published album.
void TCvAlbums::FixPicPublishedFlag(TPict& pict) const {
    CvGuard("CvAlbums.FixPicPublishedFlag: ", [&] {
        if (pict.Data.published != 0 && !IsPicInAnyPublishedAlbums(pict)) {
            pict.SetPublishedToWeb(0);
        }
    });
}

// ---- Album order -------------------------------------------------------------------------------

void TCvAlbums::SortAlbums(bool ascending, int (*compare)(const TCvAlbum*, const TCvAlbum*)) {
    // Must be set before sorting, because the comparers read it back through each album's owner.
    FSortAscending = ascending;
    // Stable, so equal albums keep their order in both directions, which a reversed ascending sort
    // would not give.
    std::stable_sort(FAlbums.begin(), FAlbums.end(),
                     [&](const auto& a, const auto& b) { return compare(a.get(), b.get()) < 0; });
}

void TCvAlbums::SortByName(bool ascending) {
    CvGuard("CvAlbums.SortByName: ", [&] { SortAlbums(ascending, SortCompareAlbumName); });
}

void TCvAlbums::SortByAlbumPos(bool ascending) {
    CvGuard("CvAlbums.SortByAlbumPos: ", [&] { SortAlbums(ascending, SortCompareAlbumPos); });
}

void TCvAlbums::SortByCreateDt(bool ascending) {
    CvGuard("CvAlbums.SortByCreateDt: ", [&] { SortAlbums(ascending, SortCompareAlbumCreateDt); });
}

// Numbers smart and plain albums separately from 0 in list order, system albums included: plain,
// smart, plain become 0, 0, 1.
void TCvAlbums::RenumberAlbumPos() {
    try {
        int smart = 0;
        int plain = 0;
        for (const auto& album : FAlbums) {
            album->SetAlbumPos(album->is_smart ? smart++ : plain++);
        }
    } catch (const std::exception&) {
        // Stops where it failed; positions are renumbered again on the next call.
    }
}

void TCvAlbums::CheckAndFixAlbumPos() {
    CvGuard("CvAlbums.CheckAndFixAlbumPos: ", [&] {
        // Sorting first makes the new numbers keep the present order while closing gaps and
        // splitting ties: plain albums at 2, 5, 5 become 1, 2, 3, the tied ones by name. The list
        // itself stays sorted by position afterwards.
        SortByAlbumPos(true);
        int smart = 1;
        int plain = 1;
        for (const auto& album : FAlbums) {
            // System albums are never stored, so they neither get a number nor use one up.
            if (!album->IsSystemAlbum) {
                album->SetAlbumPos(album->is_smart ? smart++ : plain++);
            }
        }
    });
}

qint32 TCvAlbums::MinAlbumPos(bool smart, bool system) const {
    // The start value doubles as the mark for no match, which is returned as 0, so real positions
    // must stay below it.
    qint32 result = 10000000;
    for (const auto& album : FAlbums) {
        if (album->is_smart == smart && album->IsSystemAlbum == system) {
            result = std::min(result, album->album_pos);
        }
    }
    return result == 10000000 ? 0 : result;
}

qint32 TCvAlbums::MaxAlbumPos(bool smart, bool system) const {
    qint32 result = 0;
    bool any = false;
    for (const auto& album : FAlbums) {
        if (album->is_smart == smart && album->IsSystemAlbum == system) {
            // Starts from the first match rather than from 0, so a group whose only position is -1
            // gives -1; 0 is returned when nothing matches.
            result = any ? std::max(result, album->album_pos) : album->album_pos;
            any = true;
        }
    }
    return result;
}

// Changes positions in memory only; the albums marked by it are written by SaveChangesToDb. The
// list order stays as it is until SortByAlbumPos runs.
void TCvAlbums::MoveAlbumPosUpOrDown(TCvAlbum* album, bool up, TCvDB*) {
    if (!album) {
        return;
    }
    CvGuard("CvAlbums.MoveAlbumPosUpOrDown: ", [&] {
        const qint32 pos = album->album_pos;
        const bool canMove = up ? pos > 0 : pos < GetCount() - 1;
        if (canMove) {
            const qint32 target = up ? pos - 1 : pos + 1;
            // The album of the same kind that holds the target position swaps with this one:
            // moving up from 4, the album at 3 gets 4. Smart and plain albums may share a number,
            // hence the test of is_smart. If nobody holds the target, only this album moves.
            for (const auto& other : FAlbums) {
                if (other.get() != album && other->is_smart == album->is_smart &&
                    other->album_pos == target) {
                    other->SetAlbumPos(pos);
                    break;
                }
            }
            album->SetAlbumPos(target);
        }
        // The collection's time is renewed even when the album was already at the edge and did not
        // move.
        UpdateModDt();
    });
}

// ---- Album-tree nodes ------------------------------------------------------------------------------

TCvAlbumTreeNode* TCvAlbums::AppendTreeNode() {
    // Nodes are held by pointer, so the returned address stays valid when the list grows.
    FAlbumTreeNodes.push_back(std::make_unique<TCvAlbumTreeNode>());
    return FAlbumTreeNodes.back().get();
}

TCvAlbumTreeNode* TCvAlbums::AddStarterAlbumNode(TCvDB* db, const QString& name,
                                                 const TCvAlbumTreeNode* parent, qint32 level,
                                                 qint32 imageIndex, TCvNodeType type, qint32 nodePos,
                                                 TPictAttrType smartGrpBy, TAtNodeSortBy sortChildrenBy,
                                                 bool sortChildrenAsc) {
    return CvGuard("CvAlbums.AddStarterAlbumNode: ", [&] {
        const TGUID parentId = parent ? parent->node_id : NullGuid;
        // Makes repeated calls harmless to the tree: a child of that name under the same parent is
        // returned with its own settings, and the other arguments are ignored and nothing is
        // saved.
        if (TCvAlbumTreeNode* found = LocateChildAlbumTreeNode(name, parentId)) {
            return found;
        }
        TCvAlbumTreeNode* node = AppendTreeNode();
        node->parent_node_id = parentId;
        NewGuid(node->node_id);
        node->name = name;
        node->level = level;
        node->image_index = imageIndex;
        node->type = type;
        node->node_pos = nodePos;
        node->smart_grp_by = smartGrpBy;
        node->sort_children_by = sortChildrenBy;
        node->sort_children_asc = sortChildrenAsc;
        node->sort_thumbs_by = atPicDate;
        node->sort_thumbs_asc = true;
        // Without a database the node exists in memory only.
        if (db) {
            node->SaveToDb(*db);
        }
        return node;
    });
}

TCvAlbumTreeNode* TCvAlbums::LocateChildAlbumTreeNode(const QString& name, const TGUID& parentId) const {
    // Names match without regard to case and outer spaces, so " Trips " and "trips" are the same
    // child. The same name under another parent is a different node.
    const QString key = name.trimmed().toUpper();
    for (const auto& node : FAlbumTreeNodes) {
        if (node->parent_node_id == parentId && node->name.trimmed().toUpper() == key) {
            return node.get();
        }
    }
    return nullptr;
}

TCvAlbumTreeNode* TCvAlbums::LocateAlbumTreeNode(const TGUID& nodeId) const {
    for (const auto& node : FAlbumTreeNodes) {
        if (node->node_id == nodeId) {
            return node.get();
        }
    }
    return nullptr;
}

// Several nodes can share a type, and the first in the list is returned, so this suits types that
// occur once in the tree.
TCvAlbumTreeNode* TCvAlbums::LocateAlbumTreeNodeByType(TCvNodeType type) const {
    for (const auto& node : FAlbumTreeNodes) {
        if (node->type == type) {
            return node.get();
        }
    }
    return nullptr;
}

// A null id means there is no such node; top-level nodes carry the same value as parent id, so
// check it before using it as a parent.
TGUID TCvAlbums::GetAllAlbumsNodeId() const {
    const TCvAlbumTreeNode* node = LocateAlbumTreeNodeByType(fntAlbumsAll);
    return node ? node->node_id : NullGuid;
}

TGUID TCvAlbums::GetAllSmartAlbumsNodeId() const {
    const TCvAlbumTreeNode* node = LocateAlbumTreeNodeByType(fntSmartAlbumsAll);
    return node ? node->node_id : NullGuid;
}

TCvAlbumTreeNode* TCvAlbums::GetAllAlbumsNode() const {
    return LocateAlbumTreeNodeByType(fntAlbumsAll);
}

void TCvAlbums::MoveTreeNodeUpOrDown(TCvAlbumTreeNode* node, bool up, TCvDB& db) {
    if (!node) {
        return;
    }
    CvGuard("CvAlbums.MoveTreeNodeUpOrDown: ", [&] {
        const qint32 target = up ? node->node_pos - 1 : node->node_pos + 1;
        // Only a node with the same parent can swap, since positions are counted among siblings.
        // With siblings at 2 and 3, moving the second up writes 3 to the first and then 2 to
        // itself.
        for (const auto& sibling : FAlbumTreeNodes) {
            if (sibling.get() != node && sibling->parent_node_id == node->parent_node_id &&
                sibling->node_pos == target) {
                // Has to happen before node takes the target, because its old position is what the
                // sibling receives.
                sibling->node_pos = node->node_pos;
                sibling->SaveToDb(db);
                break;
            }
        }
        node->node_pos = target;
        node->SaveToDb(db);
    });
}

// Siblings are not shifted; a caller that reorders a whole level saves each node's position
// itself.
void TCvAlbums::SaveTreeNodePos(TCvAlbumTreeNode& node, qint32 position, TCvDB& db) {
    CvGuard("CvAlbums.SaveTreeNodePos: ", [&] {
        node.node_pos = position;
        node.SaveToDb(db);
    });
}

// ---- Persistence ----------------------------------------------------------------------------------

namespace {

// The system node of photo streams, at that position among the top nodes.
TCvAlbumTreeNode PhotoStreamNode(int position) {
    TCvAlbumTreeNode node;
    // The fixed id gives the node the same identity whether it was stored or only made in memory.
    node.node_id = ParseGuid(PhotoStreamNodeId);
    node.name = QStringLiteral("Apple Photo Streams");
    node.image_index = 41;
    node.type = fntSystem;
    // This value is how both LoadAllFromDb and AddPhotoStreamNode recognise the node; with another
    // one each load would take it for missing.
    node.smart_grp_by = atPhotoStream;
    node.level = 0;
    node.node_pos = position;
    node.sort_children_by = fasManual;
    node.sort_children_asc = true;
    node.sort_thumbs_by = atPicDate;
    node.sort_thumbs_asc = true;
    return node;
}

} // namespace

void TCvAlbums::LoadAllFromDb(TCvDB& db) {
    CvGuard("CvAlbums.LoadAllFromDb: ", [&] {
        {
            // The inner block ends this query before the step that may write to the database.
            TCvQuery query(&db);
            query.GetSQL() << QStringLiteral("select * from albums");
            query.Open();
            std::optional<TAlbumColumns> columns;
            while (!query.Eof()) {
                if (!columns) {
                    // Looked up on the first row and reused for the rest, so an empty table needs
                    // no lookup.
                    columns = TAlbumColumns::Lookup(query);
                }
                TCvAlbum* album = Add();
                album->LoadFromCvQuery(query, *columns);
                if (album->is_smart) {
                    // The row supplies only the filter's id; the rules are read by that id, so
                    // this must follow LoadFromCvQuery.
                    album->FSmartFilter->LoadFromDb(&db, album->FSmartFilter->GetFiltId());
                }
                query.Next();
            }
        }
        // A library opened read-only (a device's, a disc's) is never written while it loads: a
        // missing system node is shown from memory instead.
        if (!db.ReadOnly) {
            // Runs before album_tree is read, so that a node added here comes back with the other
            // rows.
            AddPhotoStreamNode(db);
        }
        TCvQuery query(&db);
        query.GetSQL() << QStringLiteral("select * from album_tree");
        query.Open();
        int lastPos = 0;
        bool hasPhotoStream = false;
        while (!query.Eof()) {
            TCvAlbumTreeNode* node = AppendTreeNode();
            node->LoadFromQuery(query);
            // Takes the highest position over all nodes, whatever their level, and at least 0:
            // with positions up to 4 a node made in memory gets 5.
            lastPos = std::max(lastPos, node->node_pos);
            hasPhotoStream = hasPhotoStream || node->smart_grp_by == atPhotoStream;
            query.Next();
        }
        if (!hasPhotoStream) {
            AppendTreeNode()->Assign(PhotoStreamNode(lastPos + 1));
        }
        // Add marked the collection modified through each album's position. Loading is not a
        // change, so the flag is cleared once all rows are in.
        TRecordBase::SetModified(false);
    });
}

void TCvAlbums::AddPhotoStreamNode(TCvDB& db) {
    CvGuard("CvAlbums.AddPhotoStreamNode: ", [&] {
        const QString count =
            GetStrValFromSQL(&db, "select count(*) cnt from album_tree where smart_grp_by = " +
                                      db.QuotedString("atPhotoStream"));
        if (StrToIntDefTrim(count, 0) > 0) {
            return;
        }
        // If the result holds no number, as with an empty table, np is 0 and the node gets
        // position 1; with a maximum of 6 it gets 7.
        const int np = StrToIntDefTrim(GetStrValFromSQL(&db, "select max(node_pos) np from album_tree"), 0);
        PhotoStreamNode(np + 1).SaveToDb(db);
    });
}

// Returns whether any album row was written. Flags are cleared album by album, so if a write
// raises, the albums not yet reached keep theirs and are written by the next call.
bool TCvAlbums::SaveChangesToDb(TCvDB& db) {
    return CvGuard("CvAlbums.SaveChangesToDb: ", [&] {
        bool anything = false;
        for (const auto& album : FAlbums) {
            bool written = false;
            if (!album->IsSystemAlbum) {
                // Tested before the modified flag, because a new album is usually marked modified
                // too and has no row yet that could be updated.
                if (album->NeedsInsert) {
                    if (db.DebugLevel > 1) {
                        db.AddToSaveLog("Adding new album: " + album->album_name);
                    }
                    album->InsertIntoDb(db);
                    written = true;
                } else if (album->GetModified()) {
                    album->UpdateInDb(db);
                    if (db.DebugLevel > 1) {
                        db.AddToSaveLog("Updating album: " + album->album_name);
                    }
                    written = true;
                }
                // A filter is stored only along with its album's row, so a change to the rules
                // must also mark the album changed or it is not saved.
                if (written && album->is_smart) {
                    album->FSmartFilter->AddUpdToDb(&db);
                }
            }
            // System albums lose their flags as well, although nothing is written for them.
            album->NeedsInsert = false;
            album->SetModified(false);
            anything = anything || written;
        }
        // Last: clearing an album's flag sets the collection's.
        TRecordBase::SetModified(false);
        return anything;
    });
}

void TCvAlbums::SaveValues() {
    CvGuard("CvAlbums.SaveValues: ", [&] {
        WriteString("Creator", Creator);
        WriteBoolean("NonRecursive", NonRecursive);
        WriteDate("ModDt", ModDt);
        // An empty collection writes no sub-object section at all. Album-tree nodes are not part
        // of the stream.
        if (!FAlbums.empty()) {
            StartSubObjects();
            for (const auto& album : FAlbums) {
                SaveSubObject(*album);
            }
            EndSubObjects();
        }
    });
}

// Names it does not know are ignored, so a stream with additional properties still loads.
void TCvAlbums::PropRead(const QString& name, const QVariant& value) {
    CvGuard("CvAlbums.PropRead: ", [&] {
        if (name == u"Creator") {
            Creator = value.toString();
        } else if (name == u"NonRecursive") {
            NonRecursive = value.toBool();
        } else if (name == u"ModDt") {
            ModDt = value.toDouble();
        }
    });
}

void TCvAlbums::NewSubObject(const QString& className, TObjectStream& stream) {
    CvGuard("CvAlbums.NewSubObject: ", [&] {
        // The class name is compared in upper case, so it has to arrive that way.
        if (className == u"TCVALBUM") {
            Add()->LoadFromStream(stream);
        } else {
            LoadUnknownObject(stream);
        }
    });
}

void TCvAlbums::CreateXMLNodes(TXMLNode& parent) {
    CvGuard("CvAlbums.CreateXMLNodes: ", [&] {
        TXMLNode* albums = parent.AddChild(QStringLiteral("ALBUMS"));
        // A bare pointer into the XML tree, to be used only while that tree exists.
        XMLNode = albums;
        albums->AddAttribute("creator", Creator);
        albums->AddAttribute("moddt", DateTime2String(ModDt));
        albums->AddAttribute("nonrecursive", BooleanToString(NonRecursive));
        for (const auto& album : FAlbums) {
            album->CreateXMLNodes(*albums);
        }
        // The filters go beside ALBUMS, not inside it. On reading, SetXMLNode has to build the
        // albums before AssignSmartFilters can match filters to them.
        TXMLNode* filters = parent.AddChild(QStringLiteral("SMARTFILTERS"));
        for (const auto& album : FAlbums) {
            if (album->is_smart) {
                album->FSmartFilter->CreateXMLNodes(*filters);
            }
        }
    });
}

void TCvAlbums::SetXMLNode(TXMLNode& element) {
    CvGuard("TCvAlbums.SetXMLNode error: ", [&] {
        XMLNode = &element;
        Creator = element.GetAttributeValue("creator");
        // A missing time leaves ModDt as it was, whereas creator and nonrecursive are overwritten
        // in any case.
        if (element.IsAttribute("moddt")) {
            ModDt = String2DateTime(element.GetAttributeValue("moddt"));
        }
        NonRecursive = StringToBoolean(element.GetAttributeValue("nonrecursive"));
        for (const auto& child : element.Children()) {
            Add()->SetXMLNode(*child);
        }
    });
}

void TCvAlbums::AssignSmartFilters(TXMLNode& smartFilters) {
    CvGuard("CvAlbums.AssignSmartFilters: ", [&] {
        for (const auto& element : smartFilters.Children()) {
            const TGUID id = ParseGuid(element->GetAttributeValue("FiltId"));
            for (const auto& album : FAlbums) {
                // An element with a null id is skipped, or it would match an album whose filter
                // has no id. The loop does not stop at the first match, so albums sharing a filter
                // id all receive its rules.
                if (album->is_smart && !IsNullGuid(id) && album->FSmartFilter->GetFiltId() == id) {
                    album->FSmartFilter->SetXMLNode(*element);
                }
            }
        }
    });
}
