// Upkeep of the album view's tree: the generated groups of batches and locations, the smart
// albums' groups, which nodes are expanded, the order of albums, the check marks of other
// windows' album trees and the album description above the grid.
#include "main/albumview/AlbumView.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/AlbumTreeView.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/PictureBatch.h"
#include "Library/Utils/pict/Pict.h"
#include "admin/AmPrefs.h"
#include "controls/CvHtmlMemo.h"
#include "controls/grid/ThumbView.h"
#include "main/frame/FormMainFrm.h"

#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>

#include <array>

namespace {

// The expanded-state code of each top node, in the order GetNodesExpanded writes them.
struct TTopNodeCode {
    // GetNodesExpanded writes the code with a space on both sides and ExpandNodesLikePrevious
    // looks for it in that form, so a code must hold no space and must stay the same for stored
    // settings to match.
    const char* Code;
    TCvNodeType Type;
    TPictAttrType GroupedBy;
};
// The two "All" nodes are found by their node type alone; AlbumIsNode ignores GroupedBy for them,
// hence atNone. The entries of type fntSystem differ only in GroupedBy, so that value must be
// unique among them.
constexpr std::array<TTopNodeCode, 8> kTopNodeCodes{{
    {"WF", fntSystem, atFilePath},
    {"DT", fntSystem, atPicDate},
    {"AL", fntAlbumsAll, atNone},
    {"SA", fntSmartAlbumsAll, atNone},
    {"RT", fntSystem, atRating},
    {"KW", fntSystem, atKeyword},
    {"IB", fntSystem, atBatch},
    {"LO", fntSystem, atGPSLocation},
}};

// System albums of type fntSystem share one node type and are told apart by what they group by.
// For other node types the type decides, and groupedBy is not looked at.
bool AlbumIsNode(const TCvAlbum& album, TCvNodeType type, TPictAttrType groupedBy) {
    if (!album.IsSystemAlbum || album.NodeType != type) {
        return false;
    }
    return type != fntSystem || album.smart_grp_by == groupedBy;
}

// The lowest byte of a TColor is red, then green, then blue. For example 0x0080FF gives red 255,
// green 128, blue 0.
QColor ToQColor(TColor color) {
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

// Returns the first match, or null when the library has no such system album; the callers then
// leave the tree's groups as they are.
TCvAlbum* FindSystemAlbum(TCvAlbums& albums, TPictAttrType groupedBy) {
    for (int i = 0; i < albums.GetCount(); ++i) {
        TCvAlbum* album = albums.GetAlbum(i);
        if (album->IsSystemAlbum && album->NodeType == fntSystem && album->smart_grp_by == groupedBy) {
            return album;
        }
    }
    return nullptr;
}

// Frees every group of the album below its root group, and any further root groups.
void RemoveGeneratedGroups(TCvAlbum& album) {
    TCvGroup* root = album.GetAllGroup();
    // The root group may stand first or last among the root groups. If the last one is the root,
    // the front one goes instead, so the root itself is not removed while others remain.
    while (album.RootGroups().size() > 1) {
        TCvGroup* other = album.RootGroups().back().get() == root ? album.RootGroups().front().get()
                                                                  : album.RootGroups().back().get();
        album.RemoveGroup(other);
    }
    // Children are taken from the end, and the count is read anew on each pass because it shrinks
    // with each deletion.
    while (root->ChildCount() > 0) {
        root->DeleteChild(root->Child(root->ChildCount() - 1));
    }
}

} // namespace

// ---- Generated groups --------------------------------------------------------------------------

void TFormAlbumView::RefreshSmartAlbumGroups(bool rebuild) {
    // A call that comes in while a refresh is still running is dropped, not queued. The flag must
    // therefore be reset on each way out, or later refreshes would be ignored for good.
    if (FSmartRefreshRunning || !FIndexFile) {
        return;
    }
    FSmartRefreshRunning = true;
    const auto done = [this] {
        FSmartRefreshRunning = false;
        ShowStatusText(QString());
    };
    try {
        PlainGuard("FormAlbumView.RefreshSmartAlbumGroups: ", [&] {
            ShowStatusText(QStringLiteral("Smart Album Refresh"));
            TPicFilter filter;
            InitializeSystemFilter(filter, false);
            FIndexFile->RefreshSmartAlbumGroups(&filter);
            RefreshTreeView(rebuild);
        });
    } catch (...) {
        // An error that gets past PlainGuard still has to clear the running flag and the status
        // text before it travels on to the caller.
        done();
        throw;
    }
    done();
}

void TFormAlbumView::SetupBatchGroups() {
    PlainGuard("FormAlbumView.SetupBatchGroups: ", [&] {
        TCvAlbum* album = FindSystemAlbum(FIndexFile->GetAlbums(), atBatch);
        if (!album) {
            return;
        }
        // Batch groups are built anew on each call, so the old ones go first; otherwise each call
        // would add a second set below the root.
        RemoveGeneratedGroups(*album);
        FIndexFile->SortBatches();
        const int count = FIndexFile->GetBatchCount();
        const int maxDisplay = AmPrefs ? AmPrefs->BatchMaxDisplay : 0;
        // Shows the last BatchMaxDisplay batches of the sorted list. With 30 batches and a limit
        // of 25, first is 5 and batches 5 to 29 get a node; with 10 batches the difference is
        // negative and first becomes 0. A limit of zero or less, or missing preferences, shows the
        // whole list.
        const int first = maxDisplay <= 0 ? 0 : std::max(0, count - maxDisplay);
        TCvGroup* root = album->GetAllGroup();
        for (int i = first; i < count; ++i) {
            const TPictureBatch* batch = FIndexFile->GetBatch(i);
            TCvGroup* group = root->CreateChildGroup(batch->Caption(), -1);
            // The group takes the batch's own id, so a node can be matched with its batch, and it
            // keeps that id when the groups are rebuilt by a later call.
            group->SetId(batch->batch_id);
            group->GroupType = gtSmartBatch;
            group->ModDt = batch->batch_dt;
        }
    });
}

void TFormAlbumView::SetupLocationGroups() {
    PlainGuard("FormAlbumView.SetupLocationGroups: ", [&] {
        TCvAlbum* album = FindSystemAlbum(FIndexFile->GetAlbums(), atGPSLocation);
        if (!album) {
            return;
        }
        TCvGroup* root = album->GetAllGroup();
        const std::vector<TAlbumViewLocation> locations = SavedLocations();
        QStringList names;
        for (const TAlbumViewLocation& location : locations) {
            names.append(location.Name);
            // Unlike the batches, locations are updated in place: a group already known by the
            // location's id is kept and at most renamed, so what hangs on it, such as its Expanded
            // flag, survives the call.
            if (TCvGroup* group = album->FindGroupById(location.Id)) {
                if (!location.Name.isEmpty() && group->Name != location.Name) {
                    group->SetName(location.Name);
                }
            } else {
                TCvGroup* created = root->CreateChildGroup(location.Name, -1);
                created->SetId(location.Id);
                created->GroupType = gtSmartLocation;
            }
        }
        // Groups whose name matches no saved location are dropped. This runs after the renaming
        // above, so a renamed location is compared under its new name. The loop counts down
        // because deleting a child moves those behind it.
        for (int i = root->ChildCount() - 1; i >= 0; --i) {
            if (!names.contains(root->Child(i)->Name)) {
                root->DeleteChild(root->Child(i));
            }
        }
    });
}

// ---- Album order ----------------------------------------------------------------------------------------

bool TFormAlbumView::AreAlbumsDisplayedSortedByName() {
    // Without a library or without the node that holds the albums the answer is false, here and in
    // the two methods below, so all three can be false at the same time.
    const TCvAlbumTreeNode* node = FIndexFile ? FIndexFile->GetAlbums().GetAllAlbumsNode() : nullptr;
    return node && node->sort_children_by == fasName;
}

bool TFormAlbumView::AreAlbumsDisplayedSortedByPos() {
    const TCvAlbumTreeNode* node = FIndexFile ? FIndexFile->GetAlbums().GetAllAlbumsNode() : nullptr;
    return node && node->sort_children_by == fasManual;
}

bool TFormAlbumView::AreAlbumsDisplayedSortedByCreateDt() {
    const TCvAlbumTreeNode* node = FIndexFile ? FIndexFile->GetAlbums().GetAllAlbumsNode() : nullptr;
    return node && node->sort_children_by == fasCreateDate;
}

void TFormAlbumView::SortAlbumsToMatchDisplay() {
    PlainGuard("FormAlbumView.SortAlbumsToMatchDisplay: ", [&] {
        TCvAlbums& albums = FIndexFile->GetAlbums();
        // The library's own album order is made to follow the order chosen on the tree node.
        // Whatever is neither by name nor by creation date falls back to the album position.
        if (AreAlbumsDisplayedSortedByName()) {
            albums.SortByName(true);
        } else if (AreAlbumsDisplayedSortedByCreateDt()) {
            albums.SortByCreateDt(true);
        } else {
            albums.SortByAlbumPos(true);
        }
    });
}

void TFormAlbumView::ChangeTreeNodeSortOrder(TCvAlbumTreeNode* node, TAtNodeSortBy childOrder,
                                             bool ascending) {
    PlainGuard("FormAlbumView.ChangeTreeNodeSortOrder: ", [&] {
        if (!node) {
            return;
        }
        node->sort_children_by = childOrder;
        node->sort_children_asc = ascending;
        // The new order takes effect in memory even in a read-only library; it is just not stored
        // then. The tree is rebuilt in both cases.
        if (!IsReadOnly() && LibraryDb && LibraryDb->NdxDb) {
            node->SaveToDb(*LibraryDb->NdxDb);
        }
        RefreshTreeView(true);
    });
}

// ---- Check marks of other album trees -----------------------------------------------------------------

bool TFormAlbumView::SetupAlbumTreeSelection(QStandardItemModel& tree, const TPict* pict, bool reset) {
    return PlainGuard("FormAlbumView.SetupAlbumTreeSelection: ",
                      [&] { return SetupAlbumTreeChecks(FIndexFile->GetAlbums(), tree, pict, reset); });
}

// ---- Locating system nodes ------------------------------------------------------------------------------

QStandardItem* TFormAlbumView::LocateWatchDirTreeNode() {
    return LocateWatchDirTreeNode(fntSystem, atFilePath);
}

// Returns the first top-level node of that type. Several nodes have type fntSystem, so those need
// the overload that also takes the grouping.
QStandardItem* TFormAlbumView::LocateWatchDirTreeNode(TCvNodeType kind) {
    QStandardItem* root = FTreeModel->invisibleRootItem();
    // Only the top rows are searched, not their children. A missing library ends the loop before
    // its first pass and the result is null.
    for (int row = 0; FIndexFile && row < root->rowCount(); ++row) {
        const TCvGroup* group = FIndexFile->GetAlbums().FindGroupByTreeObj(TreeObjOf(root->child(row)));
        if (group && group->Album() && group->Album()->NodeType == kind) {
            return root->child(row);
        }
    }
    return nullptr;
}

QStandardItem* TFormAlbumView::LocateWatchDirTreeNode(TCvNodeType kind, TPictAttrType groupedBy) {
    QStandardItem* root = FTreeModel->invisibleRootItem();
    for (int row = 0; FIndexFile && row < root->rowCount(); ++row) {
        const TCvGroup* group = FIndexFile->GetAlbums().FindGroupByTreeObj(TreeObjOf(root->child(row)));
        if (group && group->Album() && AlbumIsNode(*group->Album(), kind, groupedBy)) {
            return root->child(row);
        }
    }
    return nullptr;
}

// ---- Expanded state --------------------------------------------------------------------------------------

void TFormAlbumView::ExpandNodesLikePrevious() {
    // Brings back the open nodes from two sources: the codes in the preferences for the top nodes,
    // and the Expanded flag of the groups for the nodes at any depth. It only marks nodes as open
    // and closes none. The items are marked first, then ApplyItemExpansion applies the marks in
    // one go, and the scroll position saved at the start is put back last because opening nodes
    // can move the view.
    PlainGuard("FormAlbumView.ExpandNodesLikePrevious: ", [&] {
        if (!FIndexFile) {
            return;
        }
        SaveTreeScrollPosition();
        const QString codes = AmPrefs ? AmPrefs->ExpandedNodes : QString();
        for (const TTopNodeCode& code : kTopNodeCodes) {
            QStandardItem* item = LocateWatchDirTreeNode(code.Type, code.GroupedBy);
            // The spaces around the code are part of the search. With the stored text " WF  AL ",
            // both " WF " and " AL " are found, and " DT " is not.
            if (item && codes.contains(QLatin1Char(' ') + QLatin1String(code.Code) + QLatin1Char(' '))) {
                SetItemExpanded(*item, true);
            }
        }
        TCvAlbums& albums = FIndexFile->GetAlbums();
        ForEachTreeItem(FTreeModel->invisibleRootItem(), [&](QStandardItem& item) {
            const TCvGroup* group = albums.FindGroupByTreeObj(TreeObjOf(&item));
            if (group && group->Expanded) {
                SetItemExpanded(item, true);
            }
        });
        ApplyItemExpansion();
        RestoreTreeScrollPosition();
    });
}

namespace {

// The captions from the top of the tree down to the item: what finds it again among new items.
QStringList CaptionPath(const QStandardItem& item) {
    // Built from the item upwards, each caption put in front, so the result reads from the top: a
    // node "2023" below "Albums" gives "Albums", "2023".
    QStringList path;
    for (const QStandardItem* it = &item; it; it = it->parent()) {
        path.prepend(it->text());
    }
    return path;
}

} // namespace

// Call this before the tree's items are thrown away and ReopenKeptNodes once new ones exist.
// Captions are kept instead of item pointers, which would not outlive the reload.
void TFormAlbumView::KeepOpenNodesThroughReload() {
    FNodesToReopen.clear();
    ForEachTreeItem(FTreeModel->invisibleRootItem(), [&](QStandardItem& item) {
        if (tvMain->isExpanded(item.index())) {
            FNodesToReopen.append(CaptionPath(item));
        }
    });
}

void TFormAlbumView::ReopenKeptNodes() {
    if (FNodesToReopen.isEmpty()) {
        return;
    }
    ForEachTreeItem(FTreeModel->invisibleRootItem(), [&](QStandardItem& item) {
        // Each match uses up one kept path, so two open nodes with the same captions reopen two
        // nodes and not more. Paths without a match stay in the list, so a later call can still
        // open nodes that appear later, until OnFinishScanTag1 clears the list.
        if (FNodesToReopen.removeOne(CaptionPath(item))) {
            TakeItemExpansion(item, true);
        }
    });
}

// Counterpart of ExpandNodesLikePrevious: with the first and third nodes open the text is " WF  AL
// ". With no open node, or no library, it is empty.
QString TFormAlbumView::GetNodesExpanded() {
    return PlainGuard("FormAlbumView.GetNodesExpanded: ", [&] {
        QString text;
        for (const TTopNodeCode& code : kTopNodeCodes) {
            const QStandardItem* item = LocateWatchDirTreeNode(code.Type, code.GroupedBy);
            if (item && tvMain->isExpanded(item->index())) {
                text += QLatin1Char(' ') + QLatin1String(code.Code) + QLatin1Char(' ');
            }
        }
        return text;
    });
}

// Reads the state from the view itself, so it also catches nodes whose opening or closing raised
// no signal that was handled.
void TFormAlbumView::SaveExpandedAlbumState() {
    PlainGuard("FormAlbumView.SaveExpandedAlbumState: ", [&] {
        if (!FIndexFile) {
            return;
        }
        ForEachTreeItem(FTreeModel->invisibleRootItem(), [&](QStandardItem& item) {
            TakeItemExpansion(item, tvMain->isExpanded(item.index()));
        });
    });
}

void TFormAlbumView::TakeItemExpansion(QStandardItem& item, bool expanded) {
    // The item is marked even if no group belongs to it. The group, and with it the album, is
    // touched only on a real change, so walking the whole tree does not mark unchanged albums as
    // changed.
    SetItemExpanded(item, expanded);
    TCvGroup* group = FIndexFile ? FIndexFile->GetAlbums().FindGroupByTreeObj(TreeObjOf(&item)) : nullptr;
    if (!group || group->Expanded == expanded) {
        return;
    }
    group->Expanded = expanded;
    // System albums are never stored; their top nodes keep their state in ExpandedNodes.
    if (group->Album() && !group->Album()->IsSystemAlbum) {
        group->Album()->UserChangedAlbum();
    }
}

void TFormAlbumView::tvMainExpanded(const QModelIndex& index) {
    // While FApplyingExpansion is set the signal comes from the program's own expanding, which
    // must not be written back as if the user had clicked. The same holds for collapsing.
    if (!FApplyingExpansion) {
        if (QStandardItem* item = FTreeModel->itemFromIndex(index)) {
            TakeItemExpansion(*item, true);
        }
    }
}

void TFormAlbumView::tvMainCollapsed(const QModelIndex& index) {
    if (!FApplyingExpansion) {
        if (QStandardItem* item = FTreeModel->itemFromIndex(index)) {
            TakeItemExpansion(*item, false);
        }
    }
}

void TFormAlbumView::SaveTreeScrollPosition() {
    FTreeScrollPos = tvMain->verticalScrollBar()->value();
}

void TFormAlbumView::RestoreTreeScrollPosition() {
    // A negative position counts as none saved, and the view stays where it is.
    if (FTreeScrollPos >= 0) {
        tvMain->verticalScrollBar()->setValue(FTreeScrollPos);
    }
}

// ---- The description panel --------------------------------------------------------------------------------

TCvGroup* TFormAlbumView::DescriptionGroup() const {
    // The group is kept by id and looked up on each call, so no pointer is left over when groups
    // are deleted or rebuilt. A null id means no description is shown.
    return FIndexFile && !IsNullGuid(FDescrGroupId) ? FIndexFile->GetAlbums().FindGroupById(FDescrGroupId)
                                                    : nullptr;
}

void TFormAlbumView::SetupAlbumCaption() {
    PlainGuard(" Error in FormAlbumView.SetupAlbumCaption: ", [&] {
        TCvGroup* group = GetSelectedGroup();
        TCvAlbum* album = group ? group->Album() : nullptr;
        const bool show = AmPrefs && AmPrefs->ShowAlbumDescr && album && album->NodeType != fntAlbumsAll &&
                          album->NodeType != fntSmartAlbumsAll;
        if (!show) {
            // Clearing the id makes DescriptionGroup return null, and the offset of zero gives the
            // grid back the room the panel took.
            FDescrGroupId = TGUID{};
            AlbumDescription->hide();
            AlbumThumbview->TopOffset = 0;
            return;
        }
        FDescrGroupId = group->Id;
        const bool root = group->IsAllGroup();
        QString blank;
        // The hint appears only where a click can lead to an edit; in a read-only library or a
        // smart album an empty description stays blank.
        if (!IsReadOnly() && !album->is_smart) {
            blank = root ? QStringLiteral("<Click here to edit album description>")
                         : QStringLiteral("<Click here to edit sub-album description>");
        }
        AlbumDescription->SetReadOnly(IsReadOnly() || album->is_smart);
        AlbumDescription->SetDisplayWhenBlank(blank);
        PlaceDescription();
        AlbumDescription->show();
        // The root group stands for the album as a whole and shows the album's text; a sub-album
        // shows its own.
        AlbumDescription->SetText((root ? album->descr : group->Descr).trimmed());
        // Read after the text is set, so the grid starts below the panel at the height it has by
        // then.
        AlbumThumbview->TopOffset = AlbumDescription->height();
    });
}

void TFormAlbumView::AlbumDescriptionEditStart() {
    // SetupAlbumCaption overwrites FDescrGroupId when another node is selected. The copy made here
    // lets the edit end on the group where it began.
    FEditDescrGroupId = FDescrGroupId;
}

void TFormAlbumView::AlbumDescriptionEditEnd() {
    PlainGuard("FormAlbumView.AlbumDescriptionEditEnd: ", [&] {
        TCvGroup* group = FIndexFile && !IsNullGuid(FEditDescrGroupId)
                              ? FIndexFile->GetAlbums().FindGroupById(FEditDescrGroupId)
                              : nullptr;
        // Cleared before the writing, so a second end of the same edit finds no group and changes
        // nothing.
        FEditDescrGroupId = TGUID{};
        TCvAlbum* album = group ? group->Album() : nullptr;
        if (!album) {
            return;
        }
        QString text = AlbumDescription->Text();
        // Only white space at the end is cut: "  Trip " followed by line breaks is stored as "
        // Trip".
        while (!text.isEmpty() && text.back().isSpace()) {
            text.chop(1);
        }
        // Mirrors SetupAlbumCaption: the root group's text belongs to the album. For a sub-album
        // both the group and its album get a new change date.
        if (group->IsAllGroup()) {
            album->SetDescr(text);
        } else {
            group->SetDescr(text);
            group->UpdateModDt();
        }
        album->UpdateModDt();
        SaveChanges();
        AlbumThumbview->setFocus();
        AlbumThumbview->TopOffset = AlbumDescription->isVisible() ? AlbumDescription->height() : 0;
    });
}

void TFormAlbumView::ApplyDescriptionFont() {
    PlainGuard("FormAlbumView.ApplyDescriptionFont: ", [&] {
        if (!AmPrefs) {
            return;
        }
        const TPrefsFont& font = AmPrefs->ADFont;
        AlbumDescription->SetFontSize(font.Size);
        AlbumDescription->SetFontColor(ToQColor(font.Color));
        if (!font.Name.isEmpty()) {
            AlbumDescription->SetFontName(font.Name);
        }
        AlbumDescription->SetFontBold(font.Bold);
        AlbumDescription->SetFontUnderline(font.Underline);
        AlbumDescription->SetFontItalic(font.Italic);
        // CaptionAutoSize wins over CaptionFixedSize, and the maximum height applies when neither
        // is set. Each branch writes both the fixed height and the limit, with zero for the one
        // not in use, so nothing of an earlier setting lingers.
        if (AmPrefs->CaptionAutoSize) {
            AlbumDescription->SetFixedHeight(0);
            AlbumDescription->SetHeightLimit(0);
        } else if (AmPrefs->CaptionFixedSize) {
            AlbumDescription->SetHeightLimit(0);
            AlbumDescription->SetFixedHeight(AmPrefs->CaptionFixedHt);
        } else {
            AlbumDescription->SetFixedHeight(0);
            AlbumDescription->SetHeightLimit(AmPrefs->CaptionMaxHt);
        }
    });
}
