/*
 * Implements the sub-album node: its identity, edits, searches, picture lookup, tree image, and
 * its saving and loading as object stream and as XML. A node owns its children and points back to
 * its parent and album, so code that attaches or detaches a child must keep FParent in step.
 * Pictures refer to sub-albums by GUID and the collection finds them through a GUID hash, which is
 * why id changes go through SetId. Rank is a stored copy of the position and follows just where
 * ReRank is called or it is set directly. Both saved forms leave out generated children, which a
 * refresh makes again.
 */
#include "Library/Utils/albums/SubAlbum.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/AlbumEnumNames.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/lists/LibList.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/objects/LibXML.h"
#include "Library/Utils/objects/ObjectDebugData.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"

#include <QSet>

#include <algorithm>
#include <array>

namespace {

// These texts are the grouptype values in XML, written by CreateXMLNodes and looked up by
// SetXMLNode. Changing a spelling would keep existing XML from being read as that type.
const std::array<const char*, 11> kGroupTypeNames = {"gtUserGrp",        "gtSystemDefined", "gtAll",
                                                     "gtSmartDate",      "gtSmartRating",   "gtSmartKeyword",
                                                     "gtSmartPublished", "gtSmartPath",     "gtSmartBatch",
                                                     "gtSmartLocation",  "gtPhotoStream"};

QString ShowFlag(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Slide-show durations are written with "." whatever the locale; older files hold the writer's
// locale separator, so "," reads as the decimal point too.
QString DurationText(double value) {
    return USAFloatToStr(value);
}

double ReadDuration(const TXMLNode& element, const QString& name, double missing) {
    const QString text = element.GetAttributeValue(name).trimmed();
    // An absent or blank attribute gives the caller's default, while text that is not a number
    // gives 0 further down.
    if (text.isEmpty()) {
        return missing;
    }
    // The comma is replaced first, so that a leading separator of either kind is caught next: ",5"
    // becomes ".5" and then "0.5".
    QString t = text;
    t.replace(u',', u'.');
    if (t.startsWith(u'.')) {
        t.prepend(u'0');
    }
    return USAStrToFloatDef(t, 0);
}

int IntAttr(const TXMLNode& element, const QString& name, int missing) {
    return StrToIntDefTrim(element.GetAttributeValue(name), missing);
}

bool OneAttr(const TXMLNode& element, const QString& name) {
    // Just the value 1 counts as true; 0, 2 and an absent attribute are false.
    return IntAttr(element, name, 0) == 1;
}

} // namespace

QString CvGroupTypeName(TCvGroupType type) {
    return EnumValueName(kGroupTypeNames, type);
}

TCvGroupType StrToCvGroupType(const QString& name) {
    // An unknown name does not raise; it gives the fallback type kGroupTypeNotFound.
    return EnumValueOf(kGroupTypeNames, name, kGroupTypeNotFound);
}

int SortCompareGroupNameAscending(const TCvGroup* a, const TCvGroup* b) {
    return CvGuard("SortCompareGroupNameAscending: ", [&] {
        // Both names are put in upper case before an exact compare, so "raw" and "RAW" tie and
        // give 0. The result is narrowed to -1, 0 or 1.
        const int c = QString::compare(a->Name.toUpper(), b->Name.toUpper(), Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    });
}

// ---- Life and identity --------------------------------------------------------------------

TCvGroup::TCvGroup(TCvAlbum* album) : TRecordBase(StaticClassInfo()), FAlbum(album) {
    // A node has its own GUID from birth, and SetId enters it in the collection's hash if the
    // album already has an owner. Loading and copying replace this id later, again through SetId,
    // which takes the first one out of the hash.
    TGUID id;
    NewGuid(id);
    SetId(id);
}

TCvGroup::~TCvGroup() {
    // The hash would otherwise keep a pointer to a freed node. IdHash goes through FAlbum and its
    // owner, so both must still be alive when a sub-album is destroyed.
    if (TIdHash* hash = IdHash(); hash && !IsNullGuid(Id)) {
        hash->Remove(Id, this);
    }
}

const TCvClassInfo& TCvGroup::StaticClassInfo() {
    using C = TCvGroup;
    using namespace Published;
    // Built at the first call and then shared. Reaching the base's record through its own function
    // makes sure that one is built before this one refers to it.
    static const TCvClassInfo info(TCvClassInfo::Of<C>{}, "TCvGroup", &TRecordBase::StaticClassInfo(),
                                   {Field<C>("Name", &C::Name), Field<C>("Descr", &C::Descr),
                                    Field<C>("Rank", &C::Rank), Field<C>("AutoKeys", &C::AutoKeys),
                                    DateField<C>("ModDt", &C::ModDt), Field<C>("Expanded", &C::Expanded)});
    return info;
}

const TCvClassInfo* TCvGroup::GetTypeInfo() const {
    return &StaticClassInfo();
}

TIdHash* TCvGroup::IdHash() const {
    // Null while the node has no album or the album belongs to no collection; such a node works
    // but is not found by GUID. Callers have to test the result.
    return FAlbum && FAlbum->Owner() ? &FAlbum->Owner()->GroupIdHash() : nullptr;
}

void TCvGroup::SetId(const TGUID& id) {
    CvGuard("TCvGroup.SetId: ", [&] {
        // The old id must leave the hash while Id still holds it, so the field is written last. A
        // null GUID is not entered, and setting the same id again removes the entry and adds it
        // back.
        if (TIdHash* hash = IdHash()) {
            if (!IsNullGuid(Id)) {
                hash->Remove(Id, this);
            }
            if (!IsNullGuid(id)) {
                hash->Add(id, this);
            }
        }
        Id = id;
    });
}

void TCvGroup::SetGroupIdStr(const QString& text) {
    TGUID id;
    // Text that does not parse raises before SetId is reached, so the node keeps the id it has.
    if (!TryStringToGuid(text.trimmed(), id)) {
        throw ECvPlainError("'" + text + "' is not a valid GUID value");
    }
    SetId(id);
}

void TCvGroup::UpdateModDt() {
    ModDt = NowUtc();
}

void TCvGroup::MarkAlbumChanged() {
    // Sub-albums of smart albums are generated, and a refresh makes them through AddChildGroup,
    // which calls this. Without the is_smart test each refresh would count as an edit by the user.
    if (FAlbum && !FAlbum->is_smart) {
        FAlbum->UserChangedAlbum();
    }
}

void TCvGroup::AssignWithoutChildren(const TCvGroup& source) {
    CvGuard("CvGroup.AssignWithoutChildren: ", [&] {
        // The copy takes over the source's GUID, so afterwards two nodes can carry one id; this is
        // why the hash is given the node along with the id when an entry is removed. Name and
        // Descr are written directly, not by their setters, so the album is not reported as
        // changed. Rank and GroupType are not copied.
        SetId(source.Id);
        Name = source.Name;
        Descr = source.Descr;
        ModDt = source.ModDt;
        AutoKeys = source.AutoKeys;
        Password = source.Password;
        Expanded = source.Expanded;
        Show = source.Show;
        CPhoto = source.CPhoto;
        MergeAction = source.MergeAction;
    });
}

void TCvGroup::Assign(const TCvGroup& source) {
    CvGuard("CvGroup.Assign: ", [&] {
        // A sub-album copied into itself or below itself would copy its own copies forever.
        for (const TCvGroup* g = this; g; g = g->FParent) {
            if (g == &source) {
                throw ECvPlainError(QStringLiteral("a sub-album cannot be copied into itself"));
            }
        }
        AssignWithoutChildren(source);
        // Children already present stay, and the copies are added behind them. FParent is set
        // before the nested Assign because the check above climbs through it.
        for (const auto& child : source.FChildGroups) {
            auto copy = std::make_unique<TCvGroup>(FAlbum);
            copy->FParent = this;
            copy->Assign(*child);
            FChildGroups.push_back(std::move(copy));
        }
    });
}

void TCvGroup::MergeGroupTree(const TCvGroup& source) {
    try {
        // Matches by name without regard to case. A missing sub-album is made and filled by Assign
        // with its whole subtree, so the loop below then finds those names in place. An existing
        // one keeps its own fields and gains just the descendants it lacks.
        TCvGroup* target = FindGroup(source.Name);
        if (!target) {
            target = CreateChildGroup(source.Name, -1);
            target->Assign(source);
        }
        for (const auto& child : source.FChildGroups) {
            target->MergeGroupTree(*child);
        }
    } catch (const std::exception&) {
        // A merge keeps what it reached.
    }
}

void TCvGroup::ChangeAlbum(TCvAlbum* album) {
    CvGuard("CvGroup.ChangeAlbum: ", [&] {
        // The old hash has to be fetched before FAlbum changes, since IdHash finds it through that
        // field.
        TIdHash* oldHash = IdHash();
        FAlbum = album;
        TIdHash* newHash = IdHash();
        // A sub-album moved into another collection is found through that collection's hash.
        if (oldHash != newHash && !IsNullGuid(Id)) {
            if (oldHash) {
                oldHash->Remove(Id, this);
            }
            if (newHash) {
                newHash->Add(Id, this);
            }
        }
        // The children follow even when the hash is the same, because each node keeps its own
        // album pointer.
        for (const auto& child : FChildGroups) {
            child->ChangeAlbum(album);
        }
    });
}

// ---- Edits ---------------------------------------------------------------------------------

void TCvGroup::SetName(const QString& text) {
    // Setting the same text again is no edit, so the album is not reported as changed.
    if (text != Name) {
        MarkAlbumChanged();
        Name = text;
    }
}

void TCvGroup::SetDescr(const QString& text) {
    if (text != Descr) {
        MarkAlbumChanged();
        Descr = text;
    }
}

void TCvGroup::AddChildGroup(std::unique_ptr<TCvGroup> child, int index) {
    CvGuard("CvGroup.AddChildGroup: ", [&] {
        MarkAlbumChanged();
        // The node is taken over and must not be null. Its FAlbum is left as it is, so a child
        // coming from another album needs ChangeAlbum as well.
        child->FParent = this;
        // An index of -1, or one at or past the end, appends. The count is read before the
        // insertion, so with three children the new one gets Rank 3.
        if (index < 0 || index >= ChildCount()) {
            child->Rank = ChildCount();
            FChildGroups.push_back(std::move(child));
        } else {
            child->Rank = index;
            FChildGroups.insert(FChildGroups.begin() + index, std::move(child));
            // An insertion moves the later siblings, so the ranks are counted anew: A0, B1, C2
            // with a new child at 1 become A0, new 1, B2, C3.
            ReRank(true);
        }
    });
}

TCvGroup* TCvGroup::CreateChildGroup(const QString& name, int index) {
    return CvGuard("CvGroup.CreateChildGroup: ", [&] {
        auto child = std::make_unique<TCvGroup>(FAlbum);
        child->Name = name;
        // The All type marks an album's root alone; its children are the user's.
        child->GroupType = GroupType == gtAll ? gtUserGrp : GroupType;
        // Taken before the move, which leaves child empty. The pointer returned is for use, not
        // for freeing; this node owns the child.
        TCvGroup* result = child.get();
        AddChildGroup(std::move(child), index);
        return result;
    });
}

void TCvGroup::ReRank(bool descend) {
    // Sets Rank to the current position, closing gaps left by TakeChild and following the order
    // left by MoveChild or SortGroupsByName, none of which touch Rank.
    for (int i = 0; i < ChildCount(); ++i) {
        Child(i)->Rank = i;
        if (descend) {
            Child(i)->ReRank(true);
        }
    }
}

void TCvGroup::SortGroupsByName() {
    // The stable sort keeps the present order of names that differ just in case.
    std::stable_sort(FChildGroups.begin(), FChildGroups.end(), [](const auto& a, const auto& b) {
        return SortCompareGroupNameAscending(a.get(), b.get()) < 0;
    });
    for (const auto& child : FChildGroups) {
        child->SortGroupsByName();
    }
}

int TCvGroup::IndexOfChild(const TCvGroup* child) const {
    for (int i = 0; i < ChildCount(); ++i) {
        if (Child(i) == child) {
            return i;
        }
    }
    return -1;
}

std::unique_ptr<TCvGroup> TCvGroup::TakeChild(TCvGroup* child) {
    // A pointer that is not a direct child gives null and changes nothing. Otherwise ownership
    // passes to the caller, and the cleared FParent ends walks up the tree at the taken node. Its
    // hash entry stays as long as the node lives.
    const int i = IndexOfChild(child);
    if (i < 0) {
        return nullptr;
    }
    std::unique_ptr<TCvGroup> taken = std::move(FChildGroups[std::size_t(i)]);
    FChildGroups.erase(FChildGroups.begin() + i);
    taken->FParent = nullptr;
    return taken;
}

void TCvGroup::MoveChild(int from, int to) {
    // Both indexes must be valid, and to counts in the list after the removal. With A, B, C, D,
    // moving 0 to 2 first leaves B, C, D and then gives B, C, A, D.
    std::unique_ptr<TCvGroup> moving = std::move(FChildGroups[std::size_t(from)]);
    FChildGroups.erase(FChildGroups.begin() + from);
    FChildGroups.insert(FChildGroups.begin() + to, std::move(moving));
}

void TCvGroup::DeleteChild(TCvGroup* child) {
    // The owning pointer returned by TakeChild is dropped at once, which frees the child with its
    // subtree and takes their ids out of the hash. The caller's pointer is invalid afterwards.
    TakeChild(child);
}

// ---- Queries --------------------------------------------------------------------------------

TCvGroup* TCvGroup::FindGroup(const QString& name) const {
    // Direct children, case ignored, first match in list order. SyncChildGroups compares names
    // exactly instead and so cannot use this.
    for (const auto& child : FChildGroups) {
        if (child->Name.compare(name, Qt::CaseInsensitive) == 0) {
            return child.get();
        }
    }
    return nullptr;
}

bool TCvGroup::IsGroupNameUnique(const QString& name, const TCvGroup* except) const {
    return CvGuard("CvGroup.IsGroupNameUnique: ", [&] {
        // except is the sub-album being renamed, so that its own present name does not count as
        // taken; null excludes none.
        return std::none_of(FChildGroups.begin(), FChildGroups.end(), [&](const auto& child) {
            return child.get() != except && child->Name.compare(name, Qt::CaseInsensitive) == 0;
        });
    });
}

void TCvGroup::GenerateGroupList(std::vector<TCvGroup*>& list) {
    CvGuard("TCvGroup.GenerateGroupList(TList) Failed: ", [&] {
        // The list starts with this node, followed by its descendants with each parent ahead of
        // its children. For A holding B and D, with C in B, that is A, B, C, D. Earlier content of
        // the list is lost.
        list.clear();
        list.push_back(this);
        AddChildren(list);
    });
}

void TCvGroup::GenerateGroupList(QStringList& list) const {
    CvGuard("TCvGroup.GenerateGroupList(TStringList) Failed: ", [&] {
        list.clear();
        std::vector<TCvGroup*> groups;
        const_cast<TCvGroup*>(this)->GenerateGroupList(groups);
        for (const TCvGroup* group : groups) {
            list << group->GetGroupIdStr();
        }
    });
}

void TCvGroup::AddChildren(std::vector<TCvGroup*>& list) {
    for (const auto& child : FChildGroups) {
        list.push_back(child.get());
        child->AddChildren(list);
    }
}

bool TCvGroup::IsGroupWithin(const TGUID& id) const {
    return CvGuard("Group.IsGroupWithin Failed: ", [&] {
        // The node itself counts as within, so its own id gives true.
        if (Id == id) {
            return true;
        }
        return std::any_of(FChildGroups.begin(), FChildGroups.end(),
                           [&](const auto& child) { return child->IsGroupWithin(id); });
    });
}

QString TCvGroup::AllAutoKeywords(bool withAncestors, bool withDescendants) const {
    return CvGuard("CvGroup.AllAutoKeywords: ", [&] {
        QString result = AutoKeys;
        if (withAncestors) {
            for (const TCvGroup* g = FParent; g; g = g->FParent) {
                result = AddKeywordsToString(g->AutoKeys, result);
            }
        }
        if (withDescendants) {
            std::vector<TCvGroup*> below;
            // AddChildren leaves this node out, whose keywords already started the result.
            const_cast<TCvGroup*>(this)->AddChildren(below);
            for (const TCvGroup* g : below) {
                result = AddKeywordsToString(g->AutoKeys, result);
            }
        }
        return result;
    });
}

bool TCvGroup::MergeCompare(const TCvGroup& other) const {
    // Names compare exactly here, unlike in FindGroup. Differences in AutoKeys, ModDt or the
    // slide-show settings do not make two sub-albums unequal.
    return Name == other.Name && GroupType == other.GroupType && Descr == other.Descr && Rank == other.Rank &&
           Id == other.Id;
}

QString TCvGroup::GetPath() const {
    return CvGuard("CvGroup.GetPath: ", [&] {
        QStringList names;
        // Ancestors of type gtAll are left out, but the node's own name is added whatever its
        // type. Rome below 2009 below the root of album Trips gives "Trips (2009 -> Rome)".
        for (const TCvGroup* g = FParent; g; g = g->FParent) {
            if (g->GroupType != gtAll) {
                names.prepend(g->Name);
            }
        }
        names << Name;
        return (FAlbum ? FAlbum->album_name : QString()) + " (" + names.join(" -> ") + ")";
    });
}

QString TCvGroup::GetRankPath() const {
    return CvGuard("CvGroup.GetRankPath: ", [&] {
        QString steps;
        // Unlike GetPath this keeps the root and adds the positions, as in
        // "Trips[0].All[0].Rome[2]", so that equal names can be told apart.
        for (const TCvGroup* g = this; g; g = g->FParent) {
            steps.prepend("." + g->Name + "[" + QString::number(g->Rank) + "]");
        }
        const QString album =
            FAlbum ? FAlbum->album_name + "[" + QString::number(FAlbum->GetIndex()) + "]" : QString();
        return album + steps;
    });
}

bool TCvGroup::IsSmartGroup() const {
    // The types listed here are made by grouping, not by the user. SaveValues and CreateXMLNodes
    // use the answer to leave such children out.
    switch (GroupType) {
    case gtSmartDate:
    case gtSmartRating:
    case gtSmartKeyword:
    case gtSmartPublished:
    case gtSmartPath:
    case gtSmartLocation:
    case gtPhotoStream:
        return true;
    default:
        return false;
    }
}

namespace {

// The image of a generated sub-album of a smart album, by the album's grouping.
int SmartGroupImage(const TCvGroup& group, TPictAttrType groupBy) {
    // In most groupings value 0 is the bucket of pictures without a date, rating, keyword or
    // published state, and it gets an image of its own. For file paths the value matters just
    // directly below the All group; deeper folders share one image.
    const int v = group.SmartValue;
    switch (groupBy) {
    case atFilePath:
        if (group.Parent() && group.Parent()->IsAllGroup()) {
            return v == 0 ? 38 : 42;
        }
        return 28;
    case atGPSLocation:
        return 39;
    case atBatch:
        return 36;
    case atPicDate:
        return v == 0 ? 15 : 14;
    case atRating:
        return v == 0 ? 17 : 16;
    case atPhotoStream:
        return 41;
    case atKeyword:
        return v == 0 ? 19 : 18;
    case atPublished:
        return v == 0 ? 22 : (v == 1 ? 20 : 21);
    default:
        return 12;
    }
}

int PlainGroupImage(const TCvGroup& group, const TCvAlbum& album) {
    // The first case that fits wins: a device folder, then the album's pending merge action, then
    // its sync mode, and last whether the node is the root. The merge action read is the album's,
    // not the one of the sub-album.
    if (const TCvAlbums* albums = album.Owner();
        albums && !albums->DeviceText.isEmpty() && albums->DeviceFolder) {
        return 28;
    }
    switch (album.MergeAction) {
    case kMergeAdd:
        return 5;
    case kMergeDelete:
        return 6;
    case kMergeUpdate:
    case kMergeUpdateId:
        return 7;
    case kMergeConflict:
        return 8;
    default:
        break;
    }
    if (album.sync_mode == 1) {
        return 9;
    }
    if (album.sync_mode == 2) {
        return 10;
    }
    return group.IsAllGroup() ? 2 : 3;
}

} // namespace

int TCvGroup::GetTreeViewImage() const {
    return CvGuard("TCvGroup.GetTreeViewImage failed: ", [&] {
        // The order matters. The batch type needs no album; the null test must come before the
        // uses of FAlbum; and the root of a system album shows that album's own image even if the
        // album is smart.
        if (GroupType == gtSmartBatch) {
            return 36;
        }
        if (!FAlbum) {
            return IsAllGroup() ? 2 : 3;
        }
        if (IsAllGroup() && FAlbum->IsSystemAlbum) {
            return int(FAlbum->ImageIndex);
        }
        if (FAlbum->is_smart) {
            return IsAllGroup() ? 11 : SmartGroupImage(*this, FAlbum->smart_grp_by);
        }
        return PlainGroupImage(*this, *FAlbum);
    });
}

// ---- Pictures -------------------------------------------------------------------------------

namespace {

// The pictures of any list that one of the sub-albums holds, in the list's order, once each.
template <class Pictures>
void CollectGroupPictures(TCvGroup& group, const Pictures& pictures, std::vector<TPict*>& result) {
    std::vector<TCvGroup*> groups;
    group.GenerateGroupList(groups);
    // The ids of the whole subtree go into a set first, so the pictures are walked once, with one
    // lookup per membership instead of a search through the sub-albums.
    QSet<TGUID> ids;
    for (const TCvGroup* g : groups) {
        ids.insert(g->GetId());
    }
    for (const auto& pict : pictures) {
        for (const TGuidItem& item : pict->FUserGrps) {
            if (ids.contains(item.Guid)) {
                // Taking the address of the dereferenced element gives a TPict* for plain pointers
                // and for the owning pointers of a list alike. The break keeps a picture held by
                // two of the sub-albums from being added twice.
                result.push_back(&*pict);
                break;
            }
        }
    }
}

} // namespace

void TCvGroup::GetRecursivePics(std::span<TPict* const> pictures, std::vector<TPict*>& result,
                                const TIdList* excluded) const {
    CvGuard("Group.GetRecursivePics Failed: ", [&] {
        result.clear();
        // Just this node's id is looked up in excluded; if it is there the result stays empty. Ids
        // of sub-albums further down are not tested.
        if (!excluded || excluded->IndexOf(Id) < 0) {
            CollectGroupPictures(const_cast<TCvGroup&>(*this), pictures, result);
        }
    });
}

void TCvGroup::GetRecursivePics(const TPictList& pictures, std::vector<TPict*>& result,
                                const TIdList* excluded) const {
    CvGuard("Group.GetRecursivePics Failed: ", [&] {
        result.clear();
        if (!excluded || excluded->IndexOf(Id) < 0) {
            CollectGroupPictures(const_cast<TCvGroup&>(*this), pictures.Picts(), result);
        }
    });
}

void TCvGroup::RemovePicture(TPict& pict) const {
    CvGuard("Group.RemovePicture Failed: ", [&] {
        // The picture leaves this sub-album and those below it, matching what GetRecursivePics
        // would find; its other memberships stay.
        std::vector<TCvGroup*> groups;
        const_cast<TCvGroup*>(this)->GenerateGroupList(groups);
        for (const TCvGroup* g : groups) {
            pict.RemoveFromGroup(g->Id);
        }
    });
}

void TCvGroup::AddGrpToPicFilter(TPicFilter& filter, TFilterOperation operation, bool notRecursive) const {
    CvGuard("CvGroup.AddGrpToPicFilter: ", [&] {
        // Adds one criterion for this id and, unless notRecursive is set, one per descendant,
        // because a picture in a lower sub-album carries just that one's id.
        filter.AddIdCriteria(fdcGroup, operation, Id);
        if (!notRecursive) {
            for (const auto& child : FChildGroups) {
                child->AddGrpToPicFilter(filter, operation, false);
            }
        }
    });
}

// ---- Object stream ---------------------------------------------------------------------------

void TCvGroup::SaveValues() {
    CvGuard("CvGroup.SaveValues: ", [&] {
        // The names here are the keys PropRead compares against, including their case ("shfntCol",
        // "shCapLoc"), so both must be changed together.
        WriteString("Name", Name);
        WriteInt("Rank", Rank);
        // Stored as a number, so the order of the TCvGroupType values is part of the stream
        // format; a new type inserted between others would change what saved streams mean. XML
        // stores the name instead.
        WriteInt("GroupType", GroupType);
        WriteString("Descr", Descr);
        WriteString("Guid", GetGroupIdStr());
        WriteString("AutoKeys", AutoKeys);
        WriteDate("ModDt", ModDt);
        if (!Password.isEmpty()) {
            WriteString("Password", Password);
        }
        WriteInt("expanded", Expanded ? 1 : 0);
        WriteInt("shsize", Show.Size);
        WriteInt("shtran", Show.Tran);
        // Durations are narrowed to single precision: 4.1 is stored as the nearest float, about
        // 4.0999999, and so may not compare equal after loading.
        WriteSingle("shimgdur", float(Show.ImgDur));
        WriteSingle("shtrandur", float(Show.TranDur));
        WriteInt("shincaudio", Show.IncAudio ? 1 : 0);
        WriteString("shaudio", Show.Audio);
        WriteSingle("shfadeout", float(Show.FadeOut));
        WriteString("shoutfile", Show.OutFile);
        WriteString("shdestgrp", GuidToString(Show.DestGrp));
        WriteInt("shtrfirst", Show.TrFirst ? 1 : 0);
        WriteInt("shdrwcap", Show.DrwCap ? 1 : 0);
        WriteString("shfntface", Show.FntFace);
        WriteInt("shcapdec", Show.CapDec);
        WriteInt("shfntsize", Show.FntSize);
        WriteInt("shfntCol", Show.FntCol);
        WriteInt("shfntbld", Show.FntBld ? 1 : 0);
        WriteInt("shfntitl", Show.FntItl ? 1 : 0);
        WriteInt("shfntund", Show.FntUnd ? 1 : 0);
        WriteInt("shCapLoc", Show.CapLoc);
        WriteInt("shCapOpc", Show.CapOpc);
        WriteInt("shauto", Show.Auto ? 1 : 0);
        WriteString("CPhoto", CPhoto);
        if (!FChildGroups.empty()) {
            StartSubObjects();
            for (const auto& child : FChildGroups) {
                // Generated sub-albums are skipped, since the next refresh makes them again from
                // the pictures.
                if (!child->IsSmartGroup()) {
                    SaveSubObject(*child);
                }
            }
            EndSubObjects();
        }
    });
}

void TCvGroup::PropRead(const QString& name, const QVariant& value) {
    CvGuard("CvGroup.PropRead: ", [&] {
        const auto is = [&](const char* key) { return name == QLatin1String(key); };
        // Worked out ahead for the yes/no properties; for values that are not numbers it is 0 and
        // goes unused. A name that matches no branch is ignored, and a property absent from the
        // stream leaves its field as it was.
        const bool flag = value.toInt() != 0;
        if (is("Name")) {
            SetName(value.toString());
        } else if (is("Rank")) {
            Rank = value.toInt();
        } else if (is("GroupType")) {
            GroupType = TCvGroupType(value.toInt());
        } else if (is("Descr")) {
            SetDescr(value.toString());
        } else if (is("Guid")) {
            SetGroupIdStr(value.toString());
        } else if (is("AutoKeys")) {
            AutoKeys = value.toString();
        } else if (is("shsize")) {
            Show.Size = value.toInt();
        } else if (is("shdestgrp")) {
            Show.DestGrp = ParseGuid(value.toString());
        } else if (is("shtrfirst")) {
            Show.TrFirst = flag;
        } else if (is("shdrwcap")) {
            Show.DrwCap = flag;
        } else if (is("shfntface")) {
            Show.FntFace = value.toString();
        } else if (is("shcapdec")) {
            Show.CapDec = value.toInt();
        } else if (is("shfntsize")) {
            Show.FntSize = value.toInt();
        } else if (is("shfntCol")) {
            Show.FntCol = value.toInt();
        } else if (is("shfntbld")) {
            Show.FntBld = flag;
        } else if (is("shfntitl")) {
            Show.FntItl = flag;
        } else if (is("shfntund")) {
            Show.FntUnd = flag;
        } else if (is("shCapLoc")) {
            Show.CapLoc = value.toInt();
        } else if (is("shCapOpc")) {
            Show.CapOpc = value.toInt();
        } else if (is("shtran")) {
            Show.Tran = value.toInt();
        } else if (is("shimgdur")) {
            Show.ImgDur = value.toDouble();
        } else if (is("shtrandur")) {
            Show.TranDur = value.toDouble();
        } else if (is("shincaudio")) {
            Show.IncAudio = flag;
        } else if (is("shaudio")) {
            Show.Audio = value.toString();
        } else if (is("shfadeout")) {
            Show.FadeOut = value.toDouble();
        } else if (is("shauto")) {
            Show.Auto = flag;
        } else if (is("shoutfile")) {
            Show.OutFile = value.toString();
        } else if (is("Password")) {
            Password = value.toString();
        } else if (is("ModDt")) {
            ModDt = value.toDouble();
        } else if (is("expanded")) {
            Expanded = flag;
        } else if (is("CPhoto")) {
            CPhoto = value.toString();
        }
    });
}

void TCvGroup::NewSubObject(const QString& className, TObjectStream& stream) {
    CvGuard("CvGroup.NewSubObject: ", [&] {
        if (className == u"TCVGROUP") {
            auto child = std::make_unique<TCvGroup>(FAlbum);
            // The child is attached directly, not through AddChildGroup: its Rank comes from the
            // stream, and adding it is no edit of the album. It is in the list before its own
            // properties and children are read.
            child->FParent = this;
            TCvGroup* loaded = child.get();
            FChildGroups.push_back(std::move(child));
            loaded->LoadFromStream(stream);
        } else {
            LoadUnknownObject(stream);
        }
    });
}

void TCvGroup::GetDebugData(const QString& name, TObjectDataItems& items, int index, int depth) {
    TObjectData* entry = TObjectDataItems::AddObjectData(items, TDebugSubject(this), name, index, depth);
    // No entry means nothing is to be recorded here, and the children are then not visited either.
    if (!entry) {
        return;
    }
    entry->AddString(QStringLiteral("GroupIdStr"), GetGroupIdStr());
    entry->AddString(QStringLiteral("Name"), Name);
    entry->AddString(QStringLiteral("Description"), Descr);
    for (int i = 0; i < ChildCount(); ++i) {
        Child(i)->GetDebugData(QStringLiteral("Group"), items, i, depth + 1);
    }
}

// ---- XML ---------------------------------------------------------------------------------

void TCvGroup::WriteSlideShow(TXMLNode& e) const {
    // The attribute names are shared with ReadSlideShow, which supplies a default for those it
    // doesn't find.
    e.AddAttribute("shdestgrp", GuidToString(Show.DestGrp));
    e.AddAttribute("shtrfirst", ShowFlag(Show.TrFirst));
    e.AddAttribute("shdrwcap", ShowFlag(Show.DrwCap));
    e.AddAttribute("shcapdec", QString::number(Show.CapDec));
    e.AddAttribute("shfntface", Show.FntFace);
    e.AddAttribute("shfntsize", QString::number(Show.FntSize));
    e.AddAttribute("shfntCol", QString::number(Show.FntCol));
    e.AddAttribute("shfntbld", ShowFlag(Show.FntBld));
    e.AddAttribute("shfntitl", ShowFlag(Show.FntItl));
    e.AddAttribute("shfntund", ShowFlag(Show.FntUnd));
    e.AddAttribute("shCapLoc", QString::number(Show.CapLoc));
    e.AddAttribute("shCapOpc", QString::number(Show.CapOpc));
    e.AddAttribute("shsize", QString::number(Show.Size));
    e.AddAttribute("shtran", QString::number(Show.Tran));
    e.AddAttribute("shimgdur", DurationText(Show.ImgDur));
    e.AddAttribute("shtrandur", DurationText(Show.TranDur));
    e.AddAttribute("shincaudio", ShowFlag(Show.IncAudio));
    e.AddAttribute("shaudio", Show.Audio);
    e.AddAttribute("shfadeout", DurationText(Show.FadeOut));
    e.AddAttribute("shoutfile", Show.OutFile);
    e.AddAttribute("shauto", ShowFlag(Show.Auto));
}

void TCvGroup::CreateXMLNodes(TXMLNode* parent) {
    CvGuard("CvGroup.CreateXMLNodes: ", [&] {
        // With no element given, the one the parent stored in XMLNode is used, or the album's for
        // a root. The parent must therefore have been written first, or this raises.
        if (!parent) {
            parent = FParent ? FParent->XMLNode : (FAlbum ? FAlbum->XMLNode : nullptr);
        }
        if (!parent) {
            throw ECvPlainError(QStringLiteral("no parent element"));
        }
        TXMLNode* e = parent->AddChild(QStringLiteral("GROUP"));
        XMLNode = e;
        e->AddAttribute("name", Name);
        e->AddAttribute("descr", Descr);
        e->AddAttribute("rank", QString::number(Rank));
        e->AddAttribute("guid", GetGroupIdStr());
        e->AddAttribute("autokeys", AutoKeys);
        e->AddAttribute("grouptype", CvGroupTypeName(GroupType));
        e->AddAttribute("moddt", DateTime2String(ModDt));
        if (!Password.isEmpty()) {
            e->AddAttribute("password", Password);
        }
        e->AddAttribute("expanded", ShowFlag(Expanded));
        WriteSlideShow(*e);
        e->AddAttribute("cphoto", CPhoto);
        // A smart album writes its node but none of its children, whatever their type; they come
        // back with the next refresh.
        if (FAlbum && FAlbum->is_smart) {
            return;
        }
        for (const auto& child : FChildGroups) {
            if (!child->IsSmartGroup()) {
                child->CreateXMLNodes(e);
            }
        }
    });
}

void TCvGroup::ReadSlideShow(TXMLNode& e) {
    // The second arguments stand in for attributes an element lacks, so settings not set by the
    // user still give a usable show, such as 4.0 for shimgdur and 1.0 for shtrandur.
    Show.Size = IntAttr(e, "shsize", 1);
    Show.Tran = IntAttr(e, "shtran", 1);
    Show.ImgDur = ReadDuration(e, "shimgdur", 4.0);
    Show.TranDur = ReadDuration(e, "shtrandur", 1.0);
    Show.IncAudio = OneAttr(e, "shincaudio");
    Show.Audio = e.GetAttributeValue("shaudio");
    // Read as a whole number: the format has always stored it so.
    Show.FadeOut = IntAttr(e, "shfadeout", 0);
    Show.Auto = OneAttr(e, "shauto");
    Show.OutFile = e.GetAttributeValue("shoutfile");
    Show.DestGrp = ParseGuid(e.GetAttributeValue("shdestgrp"));
    Show.TrFirst = OneAttr(e, "shtrfirst");
    Show.DrwCap = OneAttr(e, "shdrwcap");
    // Tests for the attribute and not for its text, so a font name stored empty stays empty and
    // the default face is used just when the attribute is absent.
    Show.FntFace =
        e.IsAttribute("shfntface") ? e.GetAttributeValue("shfntface") : QStringLiteral("Arial Black");
    Show.FntSize = IntAttr(e, "shfntsize", 10);
    Show.FntCol = IntAttr(e, "shfntCol", 65535);
    Show.FntBld = OneAttr(e, "shfntbld");
    Show.FntItl = OneAttr(e, "shfntitl");
    Show.FntUnd = OneAttr(e, "shfntund");
    Show.CapLoc = IntAttr(e, "shCapLoc", 4);
    Show.CapOpc = IntAttr(e, "shCapOpc", 255);
    Show.CapDec = IntAttr(e, "shcapdec", 1);
}

void TCvGroup::SetXMLNode(TXMLNode& e) {
    CvGuard("TCvGroup.SetXMLNode failed: ", [&] {
        // Keeps a pointer into the XML tree without owning it; it is valid just as long as that
        // tree.
        XMLNode = &e;
        SetName(e.GetAttributeValue("name"));
        Rank = IntAttr(e, "rank", 0);
        SetDescr(e.GetAttributeValue("descr"));
        GroupType = StrToCvGroupType(e.GetAttributeValue("grouptype"));
        // A GUID that does not parse raises here; the name, rank, description and type read above
        // are then already set, while the fields below and the children are not read.
        SetGroupIdStr(e.GetAttributeValue("guid"));
        AutoKeys = e.GetAttributeValue("autokeys");
        Password = e.GetAttributeValue("password");
        Expanded = e.GetAttributeValue("expanded") == u"1";
        ReadSlideShow(e);
        CPhoto = e.GetAttributeValue("cphoto");
        const QString modDt = e.GetAttributeValue("moddt");
        // An absent date becomes 0, so it is not taken for a change made now.
        ModDt = modDt.isEmpty() ? 0 : String2DateTime(modDt);
        for (const auto& child : e.Children()) {
            CreateChildGroupFromXML(*child);
        }
    });
}

void TCvGroup::CreateChildGroupFromXML(TXMLNode& element) {
    CvGuard("TCvGroup.CreateChildGroup failed: ", [&] {
        auto child = std::make_unique<TCvGroup>(FAlbum);
        child->FParent = this;
        // Reads the whole subtree, as SetXMLNode calls back here for the children. FParent is set
        // beforehand, and the child joins the list afterwards, so one that fails to load is freed
        // and leaves no half-read entry behind.
        child->SetXMLNode(element);
        FChildGroups.push_back(std::move(child));
    });
}
