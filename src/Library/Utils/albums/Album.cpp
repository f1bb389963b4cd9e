/*
 * Implements an album record that owns a tree of sub-albums and a smart filter, and points back to
 * the collection it belongs to without owning it. User edits go through setters or tree operations
 * that call UserChangedAlbum, while loading mostly writes the fields directly. Tree changes pass
 * through the list of roots and the parent links of the groups, and ranks are renumbered to follow
 * list positions. The same data travels through the object stream, through XML and through the
 * merge, which compares two albums and overwrites the older one. Id lookups of groups rely on the
 * hash held by the collection, so they need an owner.
 */
#include "Library/Utils/albums/Album.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/AlbumEnumNames.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/lists/LibList.h"
#include "Library/Utils/objects/LibXML.h"
#include "Library/Utils/objects/ObjectDebugData.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"

#include <QFileInfo>

#include <algorithm>
#include <array>

namespace {

// A name is tied to its node type by position alone, so the order here has to follow TCvNodeType.
const std::array<const char*, 7> kNodeTypeNames = {
    "fntAll", "fntDevice", "fntGroup", "fntSystem", "fntAlbumsAll", "fntSmartAlbumsAll", "fntDevBatch"};

QString Flag(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Depth-first pre-order over a list of root sub-albums.
template <class F> TCvGroup* FindInTree(const TCvGroupList& roots, F&& match) {
    for (const auto& root : roots) {
        std::vector<TCvGroup*> groups;
        root->GenerateGroupList(groups);
        for (TCvGroup* g : groups) {
            if (match(*g)) {
                return g;
            }
        }
    }
    return nullptr;
}

} // namespace

QString CvNodeTypeName(TCvNodeType type) {
    return EnumValueName(kNodeTypeNames, type);
}

// An unknown name gives kNodeTypeNotFound instead of an error.
TCvNodeType StrToCvNodeType(const QString& name) {
    return EnumValueOf(kNodeTypeNames, name, kNodeTypeNotFound);
}

// ---- Life and identity --------------------------------------------------------------------

TCvAlbum::TCvAlbum(TCvAlbums* owner)
    : TRecordBase(StaticClassInfo()), FSmartFilter(std::make_unique<TPicFilter>()), FOwner(owner) {
    // The creation time is local, whereas UpdateModDt stores UTC; the two fields can't be compared
    // directly.
    create_dt = NowLocal();
    AssignNewId();
    NeedsInsert = true;
    if (owner) {
        SetOBParentObject(owner);
    }
}

TCvAlbum::~TCvAlbum() {
    // The sub-albums leave the collection's id hash while the collection is still there.
    FRootGroups.clear();
}

// The description is built on the first call and lives until the program ends, so GetTypeInfo can
// hand out its address. Dates are registered with DateField because TDateTime is a plain double
// and its type alone would not tell it from a number.
const TCvClassInfo& TCvAlbum::StaticClassInfo() {
    using C = TCvAlbum;
    using namespace Published;
    static const TCvClassInfo info(TCvClassInfo::Of<C>{}, "TCvAlbum", &TRecordBase::StaticClassInfo(),
                                   {Field<C>("Name", &C::album_name), Field<C>("Descr", &C::descr),
                                    DateField<C>("CreateDt", &C::create_dt),
                                    DateField<C>("ModDt", &C::mod_dt), Field<C>("AlbumPos", &C::album_pos),
                                    Field<C>("Smart", &C::is_smart), Field<C>("SortAsc", &C::sort_ascending),
                                    Field<C>("Creator", &C::Creator)});
    return info;
}

const TCvClassInfo* TCvAlbum::GetTypeInfo() const {
    return &StaticClassInfo();
}

QString TCvAlbum::DebugInfo() {
    return TRecordBase::DebugInfo() + "(TCvAlbum) " + album_name;
}

QString TCvAlbum::GetDebugInfo() {
    return "(TCvAlbum) " + album_name;
}

// Changes the id while remembering the one the stored row still has. Only the first change is
// recorded: a stored album going from A to B and then to C keeps A as its former id until
// RowWritten clears it.
void TCvAlbum::SetAlbumId(const TGUID& id) {
    CvGuard("TCvAlbum.SetAlbumId: ", [&] {
        // Only a stored row has an id to be found by; a new album is inserted under its id.
        if (!NeedsInsert && IsNullGuid(FFormerId)) {
            FFormerId = Id;
        }
        Id = id;
    });
}

// Used by both loaders. Unlike SetAlbumId it records no former id, and on malformed text it throws
// before Id is touched.
void TCvAlbum::SetAlbumIdStr(const QString& text) {
    TGUID id;
    if (!TryStringToGuid(text.trimmed(), id)) {
        throw ECvPlainError("'" + text + "' is not a valid GUID value");
    }
    Id = id;
}

// Call this once the row is stored: from then on the current Id is the one to find it by, and the
// next SetAlbumId starts a new former id.
void TCvAlbum::RowWritten() {
    NeedsInsert = false;
    ClearGuid(FFormerId);
}

// Copies the album's own data, the id and the merge result included, but no sub-albums. The smart
// filter is copied by content, so the two albums never share one filter object.
void TCvAlbum::AssignWithoutChildren(const TCvAlbum& source) {
    CvGuard("CvAlbum.AssignWithoutChildren: ", [&] {
        SetAlbumId(source.Id);
        is_smart = source.is_smart;
        smart_grp_by = source.smart_grp_by;
        parent_node_id = source.parent_node_id;
        album_name = source.album_name;
        descr = source.descr;
        create_dt = source.create_dt;
        album_pos = source.album_pos;
        auto_publish_mode = source.auto_publish_mode;
        IsSystemAlbum = source.IsSystemAlbum;
        mod_dt = source.mod_dt;
        FSmartFilter->Assign(*source.FSmartFilter);
        MergeAction = source.MergeAction;
        MergeDetail = source.MergeDetail;
        // The getter is not const because it can correct an out-of-range mode, so even the source
        // may be changed and marked by this copy.
        sync_mode = const_cast<TCvAlbum&>(source).GetSyncMode();
        sort_order = source.sort_order;
        sort_ascending = source.sort_ascending;
        Creator = source.Creator;
        CPhoto = source.CPhoto;
    });
}

void TCvAlbum::Assign(const TCvAlbum& source) {
    // Without this test an album assigned to itself would append copies of its own roots and
    // double them.
    if (&source == this) {
        return;
    }
    CvGuard("CvAlbum.Assign: ", [&] {
        AssignWithoutChildren(source);
        CopyGroupStructure(source, false);
    });
}

// Appends copies to the roots already present; to replace them, clear the list first, as
// UpdateFromMerge does. With ownFieldsOnly the roots are copied without their descendants.
void TCvAlbum::CopyGroupStructure(const TCvAlbum& source, bool ownFieldsOnly) {
    CvGuard("CvAlbum.CopyGroupStructure: ", [&] {
        // By index over the roots there were: a copy into itself adds to the list it reads.
        const std::size_t count = source.FRootGroups.size();
        for (std::size_t i = 0; i < count; ++i) {
            // The plain pointer stays valid even if AddRootGroup makes the list reallocate, since
            // the list holds owning pointers and the group itself does not move.
            const TCvGroup* root = source.FRootGroups[i].get();
            TCvGroup* copy = AddRootGroup(root->Name, root->GroupType, -1);
            if (ownFieldsOnly) {
                copy->AssignWithoutChildren(*root);
            } else {
                copy->Assign(*root);
            }
        }
    });
}

// Merges the children of the source's All group into the one here; other roots of the source are
// not visited. GetAllGroup creates a missing All group, so either album may gain one.
void TCvAlbum::MergeGroupStructure(const TCvAlbum& source) {
    try {
        TCvGroup* target = GetAllGroup();
        TCvGroup* from = const_cast<TCvAlbum&>(source).GetAllGroup();
        for (const auto& child : from->Children()) {
            target->MergeGroupTree(*child);
        }
    } catch (const std::exception&) {
        // A merge keeps what it reached.
    }
}

// ---- Setters -------------------------------------------------------------------------------

namespace {
// Common body of the setters. An equal value leaves the album unmarked, so writing back unchanged
// data causes no modification. UserChangedAlbum runs first and therefore still sees the old value.
template <class T> void SetIfChanged(TCvAlbum& album, T& field, const T& value) {
    if (!(field == value)) {
        album.UserChangedAlbum();
        field = value;
    }
}
} // namespace

void TCvAlbum::SetName(const QString& value) {
    CvGuard("CvAlbum.SetName: ", [&] { SetIfChanged(*this, album_name, value); });
}

void TCvAlbum::SetDescr(const QString& value) {
    CvGuard("CvAlbum.SetDescr: ", [&] { SetIfChanged(*this, descr, value); });
}

void TCvAlbum::SetWebMode(quint8 value) {
    SetIfChanged(*this, auto_publish_mode, value);
}

void TCvAlbum::SetSyncMode(quint8 value) {
    SetIfChanged(*this, sync_mode, value);
}

void TCvAlbum::SetSortOrder(TPictAttrType value) {
    SetIfChanged(*this, sort_order, value);
}

void TCvAlbum::SetSortAscending(bool value) {
    SetIfChanged(*this, sort_ascending, value);
}

void TCvAlbum::SetAlbumPos(qint32 value) {
    SetIfChanged(*this, album_pos, value);
}

void TCvAlbum::SetSmartGrpBy(TPictAttrType value) {
    SetIfChanged(*this, smart_grp_by, value);
}

void TCvAlbum::SetParentNodeId(const TGUID& value) {
    SetIfChanged(*this, parent_node_id, value);
}

// Modes 0 to 2 are returned as they are; a larger stored value is reset to 0 and the album is
// marked as changed. Reading can therefore modify the album, which matters to the save, XML and
// merge code that calls this.
quint8 TCvAlbum::GetSyncMode() {
    if (sync_mode >= 3) {
        sync_mode = 0;
        UserChangedAlbum();
    }
    return sync_mode;
}

void TCvAlbum::SetModified(bool value) {
    TRecordBase::SetModified(value);
    if (FOwner) {
        FOwner->SetModified(true);
    }
}

void TCvAlbum::UpdateModDt() {
    mod_dt = NowUtc();
}

TDateTime TCvAlbum::GetLocalModDt() const {
    return UtcToLocalDateTime(mod_dt);
}

// ---- Sub-album tree ---------------------------------------------------------------------------

TCvGroup* TCvAlbum::GetAllGroup() {
    return CvGuard("CvAlbum.GetAllGroup: ", [&] {
        if (!FRootGroups.empty() && FRootGroups.front()->IsAllGroup()) {
            return FRootGroups.front().get();
        }
        if (TCvGroup* found = FindInTree(FRootGroups, [](const TCvGroup& g) { return g.IsAllGroup(); })) {
            return found;
        }
        auto all = std::make_unique<TCvGroup>(this);
        all->Name = album_name;
        all->GroupType = gtAll;
        all->Rank = int(FRootGroups.size());
        FRootGroups.push_back(std::move(all));
        // The local pointer is empty after the move, so the result has to come from the list.
        return FRootGroups.back().get();
    });
}

// Asking for gtAll may create the group, while a missing group of another type gives null.
TCvGroup* TCvAlbum::LocateGroupByType(TCvGroupType type) {
    if (type == gtAll) {
        return GetAllGroup();
    }
    return FindInTree(FRootGroups, [&](const TCvGroup& g) { return g.GroupType == type; });
}

// An index from 0 to size - 1 inserts before that root; anything else appends. With 3 roots, 1
// shifts two roots back, while -1 and 3 both add at the end. The returned pointer stays owned by
// the album.
TCvGroup* TCvAlbum::AddRootGroup(const QString& name, TCvGroupType type, int index) {
    return CvGuard("CvAlbum.AddRootGroup: ", [&] {
        UserChangedAlbum();
        auto group = std::make_unique<TCvGroup>(this);
        group->Name = name;
        group->GroupType = type;
        TCvGroup* result = group.get();
        if (index < 0 || index >= int(FRootGroups.size())) {
            group->Rank = int(FRootGroups.size());
            FRootGroups.push_back(std::move(group));
        } else {
            group->Rank = index;
            FRootGroups.insert(FRootGroups.begin() + index, std::move(group));
            // The roots behind the insertion point have moved by one, so their ranks are stale
            // until this call.
            ReRank(false);
        }
        return result;
    });
}

// The group reads its element before it joins the list, so one that throws while reading is
// destroyed and never becomes a root.
TCvGroup* TCvAlbum::AddRootGroupFromXML(TXMLNode& element) {
    return CvGuard("CvAlbum.AddRootGroup : ", [&] {
        auto group = std::make_unique<TCvGroup>(this);
        group->SetXMLNode(element);
        FRootGroups.push_back(std::move(group));
        return FRootGroups.back().get();
    });
}

// Takes over a group that was detached elsewhere, for example by RemoveGroup, and appends it as
// the last root. The group must not be null. Its parent link is cleared and its album switched
// before it is listed.
TCvGroup* TCvAlbum::AdoptRootGroup(std::unique_ptr<TCvGroup> group) {
    return CvGuard("CvAlbum.AdoptRootGroup: ", [&] {
        UserChangedAlbum();
        group->FParent = nullptr;
        group->ChangeAlbum(this);
        group->Rank = int(FRootGroups.size());
        FRootGroups.push_back(std::move(group));
        return FRootGroups.back().get();
    });
}

void TCvAlbum::ReRank(bool recursive) {
    for (std::size_t i = 0; i < FRootGroups.size(); ++i) {
        FRootGroups[i]->Rank = int(i);
        if (recursive) {
            FRootGroups[i]->ReRank(true);
        }
    }
}

// Detaches the group and passes ownership to the caller; dropping the result destroys the group
// with whatever it owns. A root that is not in this album gives a null result. The group pointer
// itself must not be null.
std::unique_ptr<TCvGroup> TCvAlbum::RemoveGroup(TCvGroup* group) {
    return CvGuard("CvAlbum.RemoveGroup: ", [&] {
        // Taking groups out of a smart album does not count as a user change; the two move
        // operations below follow the same rule.
        if (!is_smart) {
            UserChangedAlbum();
        }
        std::unique_ptr<TCvGroup> taken;
        if (group->Parent()) {
            taken = group->Parent()->TakeChild(group);
        } else {
            auto it = std::find_if(FRootGroups.begin(), FRootGroups.end(),
                                   [&](const auto& g) { return g.get() == group; });
            if (it != FRootGroups.end()) {
                taken = std::move(*it);
                FRootGroups.erase(it);
            }
        }
        // Ranks are renumbered through the whole tree, because the gap may be at any level.
        ReRank(true);
        return taken;
    });
}

// Moves a group one place among its siblings and wraps around at the ends. Roots have no parent
// and stay where they are, as does a null group.
void TCvAlbum::MoveGroupUpDown(TCvGroup* group, bool up) {
    CvGuard("CvAlbum.MoveGroupUpDown: ", [&] {
        if (!is_smart) {
            UserChangedAlbum();
        }
        TCvGroup* parent = group ? group->Parent() : nullptr;
        if (!parent) {
            return;
        }
        parent->ReRank(false);
        const int i = parent->IndexOfChild(group);
        const int last = parent->ChildCount() - 1;
        if (up) {
            // With four children, index 0 moved up goes to 3, and index 3 moved down goes to 0.
            parent->MoveChild(i, i > 0 ? i - 1 : last);
        } else {
            parent->MoveChild(i, i < last ? i + 1 : 0);
        }
        parent->ReRank(false);
    });
}

// Hangs a group, with its subtree, at the end of newParent's children, which may belong to another
// album. Both pointers must be non-null; the group is looked up under its parent or among the
// roots of this album.
void TCvAlbum::MoveGroup(TCvGroup* group, TCvGroup* newParent) {
    CvGuard("CvAlbum.MoveGroup: ", [&] {
        // A sub-album under its own descendant would own itself.
        for (const TCvGroup* g = newParent; g; g = g->Parent()) {
            // The walk starts at newParent itself, so moving a group onto itself is refused too.
            // It runs before any change, so a refused move leaves the tree as it was.
            if (g == group) {
                throw ECvPlainError(QStringLiteral("a sub-album cannot move below itself"));
            }
        }
        if (!is_smart) {
            UserChangedAlbum();
        }
        std::unique_ptr<TCvGroup> taken;
        if (TCvGroup* parent = group->Parent()) {
            taken = parent->TakeChild(group);
            parent->ReRank(false);
        } else {
            auto it = std::find_if(FRootGroups.begin(), FRootGroups.end(),
                                   [&](const auto& g) { return g.get() == group; });
            if (it == FRootGroups.end()) {
                throw ECvPlainError(QStringLiteral("the sub-album is not in this album"));
            }
            taken = std::move(*it);
            FRootGroups.erase(it);
        }
        // Only ownership has moved between the lists, so the group pointer still refers to the
        // same object in the lines below.
        taken->FParent = newParent;
        newParent->FChildGroups.push_back(std::move(taken));
        newParent->ReRank(false);
        // A move inside one album keeps the group's album link; only a target in another album
        // requires it to be switched.
        if (newParent->Album() != this) {
            group->ChangeAlbum(newParent->Album());
        }
        // Whatever type the group had before, it is a user group after a move.
        group->GroupType = gtUserGrp;
    });
}

// Sorts the roots and then lets each root sort its own subtree. The sort is stable, so groups that
// compare equal keep their order.
void TCvAlbum::SortGroupsByName() {
    std::stable_sort(FRootGroups.begin(), FRootGroups.end(), [](const auto& a, const auto& b) {
        return SortCompareGroupNameAscending(a.get(), b.get()) < 0;
    });
    for (const auto& root : FRootGroups) {
        root->SortGroupsByName();
    }
}

void TCvAlbum::Clear() {
    FRootGroups.clear();
}

// Replaces the contents of the list with the whole tree, each root followed by what its
// AddChildren adds. The pointers are borrowed and become invalid once their groups are destroyed.
void TCvAlbum::GenerateGroupList(std::vector<TCvGroup*>& list) {
    CvGuard("TCvAlbum.GenerateGroupList(TList) Failed: ", [&] {
        list.clear();
        for (const auto& root : FRootGroups) {
            list.push_back(root.get());
            root->AddChildren(list);
        }
    });
}

// Adds the ids of user groups only, and appends to the list instead of clearing it as the pointer
// variant does.
void TCvAlbum::GenerateGroupList(QStringList& list) {
    CvGuard("TCvAlbum.GenerateGroupList(TStringList) failed: ", [&] {
        std::vector<TCvGroup*> groups;
        GenerateGroupList(groups);
        for (const TCvGroup* g : groups) {
            if (g->GroupType == gtUserGrp) {
                list << g->GetGroupIdStr();
            }
        }
    });
}

// Looks at the roots only, and the name must match exactly, including case. FindGroupByPath uses
// it for the first step of a path.
TCvGroup* TCvAlbum::FindGroup(const QString& name) const {
    for (const auto& root : FRootGroups) {
        if (root->Name == name) {
            return root.get();
        }
    }
    return nullptr;
}

TCvGroup* TCvAlbum::FindGroupByPath(const QString& path) const {
    return CvGuard("CvAlbum.FindGroupByPath: ", [&]() -> TCvGroup* {
        QString name;
        QString rest;
        int index = -1;
        GetNextPath(path, name, index, rest);
        TCvGroup* group = FindGroup(name);
        // Each round goes one level down and stops at the first name without a match, so a path
        // that is only partly valid gives null and not the deepest group found.
        while (group && !rest.isEmpty()) {
            // The remainder is both input and output of this call; the copy keeps the text being
            // read apart from the one being written.
            GetNextPath(QString(rest), name, index, rest);
            group = group->FindGroup(name);
        }
        return group;
    });
}

// Finds a group through the collection's hash instead of walking the tree. An album without an
// owner therefore finds nothing, even if the group is in its own tree.
TCvGroup* TCvAlbum::FindGroupById(const TGUID& id) const {
    return CvGuard("Album.FindGroupById Failed: ", [&]() -> TCvGroup* {
        if (IsNullGuid(id) || !FOwner) {
            return nullptr;
        }
        auto* group = static_cast<TCvGroup*>(FOwner->GroupIdHash().ValueOf(id));
        // The hash belongs to the collection, so a hit may be a group of another album, which does
        // not count here.
        return group && group->Album() == this ? group : nullptr;
    });
}

void TCvAlbum::AddToTreeView(QStandardItemModel& tree, QStandardItem* parent) {
    CvGuard("CvAlbum.AddToTreeView: ", [&] {
        GetAllGroup(); // every album shows at least its All sub-album
        for (const auto& root : FRootGroups) {
            root->AddToTreeViewNode(tree, parent);
        }
    });
}

// ---- Pictures --------------------------------------------------------------------------------

namespace {

// Pictures of a picture list or of any list of picture pointers.
template <class Pictures, class Test> bool AnyPicture(const Pictures& pictures, Test&& test) {
    return std::any_of(pictures.begin(), pictures.end(), [&](const auto& pict) { return test(*pict); });
}

// Membership is tested first, then the published state, which has to be exactly 1 unless
// anyPublishedState is set. The file check comes last because it may have to touch the disk.
bool CountsForAlbum(const TPict& pict, const TGUID& album, bool onlineOnly, bool anyPublishedState) {
    if (!pict.IsInAlbum(album) || (!anyPublishedState && pict.Data.published != 1)) {
        return false;
    }
    if (!onlineOnly) {
        return true;
    }
    // A recorded "N" or "Y" settles the question; only for another value is the file system asked.
    return pict.exists != u"N" && (pict.exists == u"Y" || QFileInfo::exists(pict.FileName()));
}

} // namespace

bool TCvAlbum::HasPictures(std::span<TPict* const> pictures, bool onlineOnly, bool anyPublishedState) const {
    return CvGuard("Album.HasPictures Failed: ", [&] {
        return AnyPicture(
            pictures, [&](const TPict& p) { return CountsForAlbum(p, Id, onlineOnly, anyPublishedState); });
    });
}

bool TCvAlbum::HasPictures(const TPictList& pictures, bool onlineOnly, bool anyPublishedState) const {
    return CvGuard("Album.HasPictures Failed: ", [&] {
        return AnyPicture(pictures.Picts(), [&](const TPict& p) {
            return CountsForAlbum(p, Id, onlineOnly, anyPublishedState);
        });
    });
}

bool TCvAlbum::HasPublishedPictures() const {
    if (!FOwner || !FOwner->PictList) {
        return false;
    }
    // Here every non-zero published state counts, so a picture with state 2 is found although
    // CountsForAlbum would need anyPublishedState for it.
    return AnyPicture(FOwner->PictList->Picts(),
                      [&](const TPict& p) { return p.Data.published != 0 && p.IsInAlbum(Id); });
}

// Takes the picture out of every group of this album and then out of the album itself. The
// collection's published flag routine runs last, when those memberships are already gone.
void TCvAlbum::RemovePicture(TPict& pict) {
    CvGuard("Album.RemovePicture Failed: ", [&] {
        std::vector<TCvGroup*> groups;
        GenerateGroupList(groups);
        for (const TCvGroup* g : groups) {
            pict.RemoveFromGroup(g->GetId());
        }
        pict.RemoveFromAlbum(Id);
        if (FOwner) {
            FOwner->FixPicPublishedFlag(pict);
        }
    });
}

// Counts by looking up each group id of the picture; ids that belong to other albums are not found
// by FindGroupById and drop out.
int TCvAlbum::NumOfGroupsInThisAlbumPicIsIn(const TPict& pict) const {
    if (!FOwner) {
        return 0;
    }
    int count = 0;
    for (const TGuidItem& item : pict.FUserGrps) {
        if (FindGroupById(item.Guid)) {
            ++count;
        }
    }
    return count;
}

int TCvAlbum::GetIndex() const {
    return FOwner ? FOwner->IndexOf(this) : -1;
}

// ---- Merge -------------------------------------------------------------------------------------

bool TCvAlbum::MergeCompare(TCvAlbum& other, QString& differences) {
    return CvGuard("CvAlbum.MergeCompare: ", [&] {
        QStringList names;
        if (album_name != other.album_name) {
            names << "Name";
        }
        if (descr != other.descr) {
            names << "Description";
        }
        if (auto_publish_mode != other.auto_publish_mode) {
            names << "Auto published type";
        }
        // Both modes are compared after correction: stored values 3 and 7 both become 0 and are no
        // difference.
        if (GetSyncMode() != other.GetSyncMode()) {
            names << "Album type";
        }
        if (sort_order != other.sort_order) {
            names << "Sort order";
        }
        if (sort_ascending != other.sort_ascending) {
            names << "Sort order ascending y/n";
        }
        if (!SameAlbumStructure(other)) {
            names << "Album structure (groups)";
        }
        differences = names.join(", ");
        return names.isEmpty();
    });
}

// Compares the two flattened trees position by position, so the order of the groups matters as
// well as their content. The size test keeps the index valid for both lists.
bool TCvAlbum::SameAlbumStructure(TCvAlbum& other) {
    std::vector<TCvGroup*> mine;
    std::vector<TCvGroup*> theirs;
    GenerateGroupList(mine);
    other.GenerateGroupList(theirs);
    if (mine.size() != theirs.size()) {
        return false;
    }
    for (std::size_t i = 0; i < mine.size(); ++i) {
        if (!mine[i]->MergeCompare(*theirs[i])) {
            return false;
        }
    }
    return true;
}

// Decides which album wins and carries the update out at once. Equal albums need no action;
// otherwise the later modification time wins and the older album is overwritten through
// UpdateFromMerge.
void TCvAlbum::ComputeMergeActions(TCvAlbum& other, double timeOffset) {
    CvGuard("CvAlbum.ComputeMergeActions: ", [&] {
        QString differences;
        if (MergeCompare(other, differences)) {
            MergeAction = other.MergeAction = kMergeNone;
            MergeDetail.clear();
            other.MergeDetail.clear();
            return;
        }
        // The offset is in days, like mod_dt, and shifts only this album's time: 45000.0 with an
        // offset of 0.5 becomes 45000.5 and beats 45000.25 on the other side.
        const double mine = mod_dt + timeOffset;
        // Exactly equal times with different content give no winner, so both sides are marked as a
        // conflict and nothing is copied.
        if (mine == other.mod_dt) {
            MergeAction = other.MergeAction = kMergeConflict;
            MergeDetail = other.MergeDetail = differences;
        } else if (mine > other.mod_dt) {
            MergeAction = kMergeNone;
            other.MergeAction = kMergeUpdate;
            other.MergeDetail = differences;
            other.UpdateFromMerge(this);
        } else {
            MergeAction = kMergeUpdate;
            MergeDetail = differences;
            other.MergeAction = kMergeNone;
            UpdateFromMerge(&other);
        }
    });
}

// Overwrites the compared fields and replaces the whole sub-album tree with copies from the other
// album. The id and the position stay as they are.
void TCvAlbum::UpdateFromMerge(TCvAlbum* other) {
    // Merging an album with itself would clear the very roots it is about to copy.
    if (!other || other == this) {
        return;
    }
    CvGuard("CvAlbum.UpdateFromMerge: ", [&] {
        album_name = other->album_name;
        if (!FRootGroups.empty()) {
            if (TCvGroup* all = FindInTree(FRootGroups, [](const TCvGroup& g) { return g.IsAllGroup(); })) {
                all->Name = album_name;
            }
        }
        descr = other->descr;
        create_dt = other->create_dt;
        auto_publish_mode = other->auto_publish_mode;
        sync_mode = other->GetSyncMode();
        sort_order = other->sort_order;
        sort_ascending = other->sort_ascending;
        FRootGroups.clear();
        CopyGroupStructure(*other, false);
        UserChangedAlbum();
        // The updated album gets the current time, not the time of the album it was copied from.
        UpdateModDt();
    });
}

QString TCvAlbum::GetMergeDescr() const {
    switch (MergeAction) {
    case kMergeAdd:
        return QStringLiteral("Add album");
    case kMergeDelete:
        return QStringLiteral("Delete album");
    case kMergeUpdate:
    case kMergeUpdateId:
        return "Update: " + MergeDetail;
    // Both kMergeNone and kMergeConflict end up here.
    default:
        return "??? " + MergeDetail;
    }
}

// ---- Object stream --------------------------------------------------------------------------

void TCvAlbum::SaveValues() {
    CvGuard("CvAlbum.SaveValues: ", [&] {
        WriteString("Name", album_name);
        WriteString("Descr", descr);
        WriteDate("CreateDt", create_dt);
        WriteInt("WMode", auto_publish_mode);
        WriteDate("ModDt", mod_dt);
        WriteString("Guid", GetAlbumIdStr());
        WriteInt("SortVal", sort_order);
        WriteInt("AlbumPos", album_pos);
        WriteInt("SortAsc", sort_ascending ? 1 : 0);
        WriteString("Creator", Creator);
        // Goes through the getter, so an out-of-range mode is never written.
        WriteInt("AType", GetSyncMode());
        WriteInt("Smart", is_smart ? 1 : 0);
        WriteInt("SmartFld", smart_grp_by);
        WriteInt("Merge", MergeAction);
        WriteString("CPhoto", CPhoto);
        if (FRootGroups.empty()) {
            return;
        }
        StartSubObjects();
        for (const auto& root : FRootGroups) {
            SaveSubObject(*root);
        }
        EndSubObjects();
        StartSubObjects();
        SaveSubObject(*FSmartFilter);
        EndSubObjects();
    });
}

// Receives one stored value at a time and ignores names it does not know. Name, Descr and SortAsc
// go through the setters, so loading a different value there calls UserChangedAlbum; the other
// values are stored directly.
void TCvAlbum::PropRead(const QString& name, const QVariant& value) {
    CvGuard("CvAlbum.PropRead: ", [&] {
        const auto is = [&](const char* key) { return name == QLatin1String(key); };
        if (is("Name")) {
            SetName(value.toString());
        } else if (is("Descr")) {
            SetDescr(value.toString());
        } else if (is("CreateDt")) {
            create_dt = value.toDouble();
        } else if (is("WMode")) {
            auto_publish_mode = quint8(value.toInt());
        } else if (is("AlbumPos")) {
            album_pos = value.toInt();
        } else if (is("ModDt")) {
            mod_dt = value.toDouble();
        } else if (is("Guid")) {
            SetAlbumIdStr(value.toString());
        } else if (is("SortVal")) {
            sort_order = TPictAttrType(value.toInt());
        } else if (is("SortAsc")) {
            SetSortAscending(value.toInt() != 0);
        } else if (is("Creator")) {
            Creator = value.toString();
        } else if (is("AType")) {
            // The value is narrowed to 8 bits but not checked here; a mode of 3 or more stays
            // until GetSyncMode first reads it.
            sync_mode = quint8(value.toInt());
        } else if (is("Smart")) {
            is_smart = value.toInt() == 1;
        } else if (is("SmartFld")) {
            smart_grp_by = TPictAttrType(value.toInt());
        } else if (is("Merge")) {
            MergeAction = quint8(value.toInt());
        } else if (is("CPhoto")) {
            CPhoto = value.toString();
        }
    });
}

// Creates or fills the nested object announced by the stream, chosen by its class name in
// capitals. The filter is read into the existing object, whereas every group becomes a new root.
void TCvAlbum::NewSubObject(const QString& className, TObjectStream& stream) {
    CvGuard("CvAlbum.NewSubObject: ", [&] {
        if (className == u"TCVGROUP") {
            auto group = std::make_unique<TCvGroup>(this);
            TCvGroup* loaded = group.get();
            // The album owns the group before its data is read, so a group whose loading throws
            // remains among the roots, unlike in AddRootGroupFromXML.
            FRootGroups.push_back(std::move(group));
            loaded->LoadFromStream(stream);
        } else if (className == u"TPICFILTER") {
            FSmartFilter->LoadFromStream(stream);
        } else {
            LoadUnknownObject(stream);
        }
    });
}

void TCvAlbum::GetDebugData(const QString& name, TObjectDataItems& items, int index, int depth) {
    TObjectData* entry = TObjectDataItems::AddObjectData(items, TDebugSubject(this), name, index, depth);
    // No entry means nothing is reported for this album, and its sub-albums are skipped as well.
    if (!entry) {
        return;
    }
    entry->AddString(QStringLiteral("AlbumIdStr"), GetAlbumIdStr());
    entry->AddString(QStringLiteral("Name"), album_name);
    entry->AddString(QStringLiteral("Description"), descr);
    for (std::size_t i = 0; i < FRootGroups.size(); ++i) {
        FRootGroups[i]->GetDebugData(QStringLiteral("Group"), items, int(i), depth + 1);
    }
}

// ---- XML -----------------------------------------------------------------------------------------

void TCvAlbum::CreateXMLNodes(TXMLNode& albumsElement) {
    CvGuard("CvAlbum.CreateXMLNodes: ", [&] {
        TXMLNode* e = albumsElement.AddChild(QStringLiteral("ALBUM"));
        // Only a plain pointer is kept; the element belongs to the XML tree and must not be used
        // after that tree is gone.
        XMLNode = e;
        e->AddAttribute("name", album_name);
        e->AddAttribute("descr", descr);
        e->AddAttribute("createdt", DateTime2String(create_dt));
        e->AddAttribute("wmode", QString::number(auto_publish_mode));
        e->AddAttribute("apos", QString::number(album_pos));
        e->AddAttribute("guid", GetAlbumIdStr());
        e->AddAttribute("sortval", QString::number(sort_order));
        e->AddAttribute("sortasc", Flag(sort_ascending));
        e->AddAttribute("moddt", DateTime2String(mod_dt));
        e->AddAttribute("creator", Creator);
        e->AddAttribute("atype", QString::number(GetSyncMode()));
        e->AddAttribute("smart", Flag(is_smart));
        // Only the id of the filter is written, not its conditions, and an empty filter leaves the
        // attribute out.
        if (!FSmartFilter->IsEmpty()) {
            e->AddAttribute("smartfilterid", FSmartFilter->GetFiltIdStr());
        }
        e->AddAttribute("smartfld", QString::number(smart_grp_by));
        e->AddAttribute("merge", QString::number(MergeAction));
        if (!MergeDetail.isEmpty()) {
            e->AddAttribute("mergedescr", MergeDetail);
        }
        e->AddAttribute("cphoto", CPhoto);
        for (const auto& root : FRootGroups) {
            root->CreateXMLNodes(e);
        }
    });
}

// Fills the album from its element and appends the roots found there; roots already present are
// not cleared. Numbers fall back to a default where the text can't be read.
void TCvAlbum::SetXMLNode(TXMLNode& e) {
    CvGuard("TCvAlbum.SetXMLNode failed: ", [&] {
        XMLNode = &e;
        const auto text = [&](const char* name) { return e.GetAttributeValue(QString::fromLatin1(name)); };
        SetName(text("name"));
        SetDescr(text("descr"));
        const int sortVal = StrToIntDefTrim(text("sortval"), 0);
        // A sort value of 0, whether stored or the result of missing text, means sorting by
        // picture date.
        sort_order = sortVal == 0 ? atPicDate : TPictAttrType(sortVal);
        sort_ascending = text("sortasc") == u"1";
        // Without the attribute the album keeps its present position; text that is no number keeps
        // it too.
        if (!text("apos").isEmpty()) {
            album_pos = StrToIntDefTrim(text("apos"), album_pos);
        }
        is_smart = text("smart") == u"1";
        smart_grp_by = TPictAttrType(StrToIntDefTrim(text("smartfld"), 0));
        if (const QString filterId = text("smartfilterid"); !filterId.isEmpty()) {
            FSmartFilter->SetFiltId(ParseGuid(filterId));
        }
        sync_mode = quint8(StrToIntDefTrim(text("atype"), 0));
        MergeAction = quint8(StrToIntDefTrim(text("merge"), 0));
        // The default here is 1, not 0 as for the other modes.
        auto_publish_mode = quint8(StrToIntDefTrim(text("wmode"), 1));
        mod_dt = String2DateTimeDef(text("moddt"));
        create_dt = String2DateTimeDef(text("createdt"));
        // Text that is not a GUID throws at this point: the values above are already set, but the
        // creator, the CPhoto text and the sub-albums are not read.
        SetAlbumIdStr(text("guid"));
        Creator = text("creator");
        CPhoto = text("cphoto");
        // Every child element is taken as a root sub-album, whatever its tag, in document order.
        for (const auto& child : e.Children()) {
            AddRootGroupFromXML(*child);
        }
    });
}
