// The album view's tree: its items, selecting nodes, and turning the selected node into the
// pictures the grid shows.
#include "main/albumview/AlbumView.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/AlbumTreeView.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/DebugOutput.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/PictureBatch.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictRoutines.h"
#include "Library/Utils/pict/list/PictList.h"
#include "admin/AmPrefs.h"
#include "controls/grid/ThumbView.h"
#include "controls/timeline/SelTime.h"
#include "main/frame/FormMainFrm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <algorithm>

namespace {

// The tree's images by image number: the system nodes' numbers of the default tree, the
// sub-album kinds' numbers (TCvGroup::GetTreeViewImage), and a folder for anything else.
QStyle::StandardPixmap TreeImage(int image) {
    switch (image) {
    case 11: // smart albums
    case 14: // dates
    case 16: // ratings
    case 18: // keywords
        return QStyle::SP_FileDialogDetailedView;
    case 36: // import batches
        return QStyle::SP_DriveCDIcon;
    case 38: // watch folders
        return QStyle::SP_DirHomeIcon;
    case 39: // locations
        return QStyle::SP_DriveNetIcon;
    default:
        return QStyle::SP_DirIcon;
    }
}

// Draws each item with its image; folder nodes show their paths with "/" whatever form the
// library stored them in.
class TAlbumTreeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        // The base call comes first because it fills in the text and icon that the lines below
        // replace.
        QStyledItemDelegate::initStyleOption(option, index);
        option->features |= QStyleOptionViewItem::HasDecoration;
        // An item without an image number gives 0 here, which TreeImage answers with the plain
        // folder.
        option->icon = Icon(TreeImage(index.data(ImageIndexRole).toInt()));
        // Where the platform's separator is already "/", fromNativeSeparators leaves backslashes
        // alone, hence the extra replace: "D:\Pics\2020" is drawn as "D:/Pics/2020". Just the
        // drawn text changes; the item keeps its stored caption, which SelectNodeByPath compares.
        if (option->text.contains(u'\\')) {
            option->text = QDir::fromNativeSeparators(option->text).replace(u'\\', u'/');
        }
    }

private:
    // The style builds a new icon from its files on every call, and the tree draws one for each
    // row it paints: the few it uses are kept for the style that made them.
    QIcon Icon(QStyle::StandardPixmap kind) const {
        QStyle* style = QApplication::style();
        // A change of application style empties the cache, so icons of the old style are not drawn
        // under the new one.
        if (style != FIconStyle) {
            FIcons.clear();
            FIconStyle = style;
        }
        auto found = FIcons.constFind(kind);
        if (found == FIcons.cend()) {
            found = FIcons.insert(kind, style->standardIcon(kind));
        }
        return *found;
    }

    // A QPointer turns null when the style is destroyed, so a new style created at the same
    // address is not taken for the old one. Both fields are mutable because painting goes through
    // const methods.
    mutable QPointer<QStyle> FIconStyle;
    mutable QHash<QStyle::StandardPixmap, QIcon> FIcons;
};

bool IsFolderGroup(const TCvGroup* group) {
    return group && group->GroupType == gtSmartPath;
}

// Captions compare without regard to case, folder paths exactly.
bool CaptionMatches(const QString& caption, QStringView wanted, bool exact) {
    return exact ? caption == wanted : QStringView(caption).compare(wanted, Qt::CaseInsensitive) == 0;
}

// Returns a negative, zero or positive number for ascending order; GetSubPictureList turns it
// round for descending. Orders without a case of their own fall back to the date.
int CompareForTiles(const TPict* a, const TPict* b, TPictAttrType order, const TGUID& album) {
    switch (order) {
    case atFilename:
    case atOrigFilename:
        return PictFilenameCompare(a, b);
    case atUserSeq: {
        const float sa = a->GetAlbumSeq(album);
        const float sb = b->GetAlbumSeq(album);
        // The sequence numbers are fractions, so they are compared rather than subtracted: 1.25
        // and 1.5 differ by 0.25, which would become 0 as an int and count as equal.
        return sa < sb ? -1 : (sa > sb ? 1 : 0);
    }
    default:
        return PictDateCompare(a, b);
    }
}

} // namespace

// ---- Wiring ----------------------------------------------------------------------------------------

void TFormAlbumView::SetupTreeViewForView() {
    // The view does not take ownership of a delegate; passing tvMain as its parent is what gets it
    // deleted.
    tvMain->setItemDelegate(new TAlbumTreeDelegate(tvMain));
    // The selection model belongs to the model set at this moment. The tree's model must therefore
    // be in place before this method runs, and setting another one later would leave this
    // connection on the old selection model.
    connect(tvMain->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex&, const QModelIndex&) { OnPicGrpTreeChange(); });
    connect(tvMain, &QTreeView::pressed, this, [this](const QModelIndex&) {
        // A click in the tree, even on the node already selected, ends the wait for the node
        // of the last run.
        FInitialPath.clear();
    });
    connect(tvMain, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { tvMainMouseDown(pos); });
    connect(tvMain, &QTreeView::expanded, this, [this](const QModelIndex& index) { tvMainExpanded(index); });
    connect(tvMain, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { tvMainCollapsed(index); });
    tvMain->installEventFilter(this);
    // Node drags and file drops both come to the view, which decides what they do.
    tvMain->setDragEnabled(AmPrefs && AmPrefs->DragGroups);
    tvMain->setAcceptDrops(true);
    tvMain->setDragDropMode(QAbstractItemView::DragDrop);
    // Qt delivers mouse and drag events of a scrolling view to its viewport and key events to the
    // view itself, so the tree needs the filter on both.
    tvMain->viewport()->installEventFilter(this);
    AlbumThumbview->viewport()->installEventFilter(this);
    connect(AlbumThumbview, &TThumbView::OnReorderPics, this,
            [this](TPict* pict, TDragMovePos side) { AlbumThumbviewReorderPics(pict, side); });
    connect(AlbumThumbview, &TThumbView::OnTargetDrop, this,
            [this](const QStringList& names, bool copy) { PerformCopyOrPaste(names, copy); });
    connect(AlbumThumbview, &TThumbView::OnViewSub, this,
            [this](TSubObj* sub) { AlbumThumbviewViewSub(sub); });
    connect(AlbumThumbview, &TThumbView::OnNeedThumbnail, this, [this](TPict* pict) { GetThumbnail(pict); });
    connect(AlbumThumbview, &TThumbView::OnCheckThumbCache, this, [this] { PurgeThumbnails(); });
    connect(AlbumThumbview, &TThumbView::OnClearFilter, this, [this] { ClearFilter(); });
    // The picture under the mouse gets the grid's own tooltip; the status bar's picture panels
    // follow the selection (OnSelectionChange), not the mouse.
}

void TFormAlbumView::tvMainMouseDown(const QPoint& pos) {
    try {
        const QModelIndex index = tvMain->indexAt(pos);
        // The node under the mouse becomes current before the popup opens, so the menu's commands
        // act on it. A click on empty space keeps the current node, and the permission check then
        // gets a null item.
        if (index.isValid()) {
            tvMain->setCurrentIndex(index);
        }
        if (ShowTreePopup && tvMainContextPopupAllowed(FTreeModel->itemFromIndex(index))) {
            // The position is in viewport coordinates; mapping it from the tree itself would shift
            // the menu by the frame.
            ShowTreePopup(tvMain->viewport()->mapToGlobal(pos));
        }
    } catch (const std::exception& e) {
        // The tree's mouse handling must not fail.
        AddToLog(ExceptionMessage(e));
    }
}

// Returns true when the key is used up. A plain Delete is used up even if nothing can be removed,
// for instance on a system album or in a read-only library. For a user's album the root node
// removes the whole album, a sub-album node just that group.
bool TFormAlbumView::tvMainKeyPress(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        try {
            const TCvGroup* group = GetSelectedGroup();
            const TCvAlbum* album = group ? group->Album() : nullptr;
            if (album && !album->IsSystemAlbum && !IsReadOnly()) {
                if (group->IsAllGroup()) {
                    OnMiRemoveAlbum();
                } else if (group->GroupType == gtUserGrp) {
                    OnMiRemoveGroup();
                }
            }
        } catch (const std::exception& e) {
            AddToLog(ExceptionMessage(e)); // the key does nothing more
        }
        return true;
    }
    // Enter would start editing the caption; the tree's edits go through the dialogs.
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// Selected here means the view's current index; the result is null when there is none.
QStandardItem* TFormAlbumView::SelectedItem() const {
    const QModelIndex index = tvMain->currentIndex();
    return index.isValid() ? FTreeModel->itemFromIndex(index) : nullptr;
}

TCvTreeObj* TFormAlbumView::GetSelectedTreeObject() {
    return TreeObjOf(SelectedItem());
}

TCvAlbum* TFormAlbumView::GetCurrentAlbum() {
    return GetSelectedAlbum();
}

// Only the tree's own albums stand for a node; a user's album has no node type of its own.
TCvNodeType TFormAlbumView::SelectedNodeType() {
    const TCvAlbum* album = GetSelectedAlbum();
    if (!album) {
        return kNodeTypeNotFound;
    }
    return album->IsSystemAlbum ? album->NodeType : fntAll;
}

// Null for a user's album as well as for no selection, since just the tree's own albums are looked
// up by their node id.
TCvAlbumTreeNode* TFormAlbumView::SelectedAlbumTreeNode() {
    const TCvAlbum* album = GetSelectedAlbum();
    if (!album || !album->IsSystemAlbum || IsNullGuid(album->NodeId) || !FIndexFile) {
        return nullptr;
    }
    return FIndexFile->GetAlbums().LocateAlbumTreeNode(album->NodeId);
}

// The filter stays owned by its album. Null for an album that is not smart.
TPicFilter* TFormAlbumView::GetSelectedFilter() {
    TCvAlbum* album = GetSelectedAlbum();
    return album && album->is_smart ? album->FSmartFilter.get() : nullptr;
}

void TFormAlbumView::TraceDebug(const QString& text) {
    OutputDebugString("Ambrelis --- " + text);
}

void TFormAlbumView::ShowTree() {
    PanelLHS->setVisible(true);
    // Handle 1 lies between the first two panes; handle 0 is one that QSplitter keeps hidden.
    AdvSplitterTree->handle(1)->setVisible(true);
}

void TFormAlbumView::HideTree() {
    PanelLHS->setVisible(false);
    AdvSplitterTree->handle(1)->setVisible(false);
}

// ---- Building the tree ------------------------------------------------------------------------------

void TFormAlbumView::RefreshTreeView(bool rebuild) {
    PlainGuard(" Error in FormAlbumView.RefreshTreeView: ", [&] {
        if (!FIndexFile) {
            return;
        }
        SaveTreeScrollPosition();
        // The selection is remembered by id, not by item, because a refresh can replace items.
        const TCvTreeObj* selected = GetSelectedTreeObject();
        const TGUID selectedId = selected ? selected->Guid : TGUID{};
        const bool wasRebuilding = FTreeRebuilding;
        // While this is set, OnPicGrpTreeChange and RefreshDisplayedPics return at once, so the
        // item changes and the reselection below do not filter the pictures again. A caller that
        // needs the grid brought up to date has to call RefreshDisplayedPics afterwards, as
        // UserHitRefreshDisplay does.
        FTreeRebuilding = true;
        try {
            // The collection updates the items in place; a rebuild also puts them in order again.
            FIndexFile->GetAlbums().RefreshTreeView(*FTreeModel, kTreeShowAllAlbums, rebuild, nullptr);
            ApplyItemExpansion();
            if (!IsNullGuid(selectedId)) {
                SelectItemById(selectedId);
            }
        } catch (...) {
            // The former value is put back, not false, so an outer rebuild stays protected.
            // Without this step an error would leave the view ignoring later selections.
            FTreeRebuilding = wasRebuilding;
            throw;
        }
        FTreeRebuilding = wasRebuilding;
        if (AlbumTreeChanged) {
            AlbumTreeChanged();
        }
        // Comes last, because both expanding nodes and selecting one can move the scroll position.
        RestoreTreeScrollPosition();
    });
}

void TFormAlbumView::ApplyItemExpansion() {
    const bool was = FApplyingExpansion;
    // Marks the expanded and collapsed signals raised below as coming from the program, not from
    // the user.
    FApplyingExpansion = true;
    ReopenKeptNodes();
    ForEachTreeItem(FTreeModel->invisibleRootItem(), [&](QStandardItem& item) {
        const QModelIndex index = item.index();
        // Only nodes whose state differs are touched, which avoids needless signals.
        if (tvMain->isExpanded(index) != ItemExpanded(item)) {
            tvMain->setExpanded(index, ItemExpanded(item));
        }
    });
    FApplyingExpansion = was;
}

QStandardItem* TFormAlbumView::SelectItemById(const TGUID& id) {
    QStandardItem* item = FindTreeItem(FTreeModel->invisibleRootItem(), [&](const QStandardItem& it) {
        const TCvTreeObj* data = TreeObjOf(&it);
        return data && data->Guid == id;
    });
    // Selecting the item that is already current does nothing, so no change is signalled and the
    // pictures are not refreshed. An unknown id leaves the selection alone and returns null.
    if (item && item != SelectedItem()) {
        tvMain->setCurrentIndex(item->index());
    }
    return item;
}

void TFormAlbumView::SetupInitialAlbumTree() {
    PlainGuard("FormAlbumView.SetupInitialAlbumTree: ", [&] {
        if (LibraryDb && LibraryDb->NdxDb) {
            FIndexFile->SetupDefaultTree(*LibraryDb->NdxDb);
        }
        FIndexFile->AddAndFixAlbumContainerNodes();
        FIndexFile->SetupSystemAlbums(true);
    });
}

void TFormAlbumView::ChangeToNode(const TGUID& id) {
    PlainGuard("FormAlbumView.ChangeToNode: ", [&] {
        // A node a command chose ends the wait for the node of the last run.
        FInitialPath.clear();
        SelectItemById(id);
    });
}

void TFormAlbumView::SelectNodeByPath(const QString& path) {
    PlainGuard("FormAlbumView.SelectNodeByPath: ", [&] {
        if (path.isEmpty() || !FIndexFile) {
            return;
        }
        // Folder captions are paths and hold "/" themselves: at each level the longest caption
        // that the rest of the path begins with wins.
        QStringView rest(path);
        QStandardItem* container = FTreeModel->invisibleRootItem();
        QStandardItem* deepest = nullptr;
        while (!rest.isEmpty() && container) {
            QStandardItem* best = nullptr;
            qsizetype bestLength = -1;
            for (int row = 0; row < container->rowCount(); ++row) {
                QStandardItem* item = container->child(row);
                const QString caption = item->text();
                const qsizetype n = caption.size();
                // A caption must be longer than the best so far, fit into the rest and end where
                // the rest ends or has a "/". For "Albums/Trip", "Albums" passes because position
                // 6 is "/", while "Alb" fails because position 3 is "u".
                if (n <= bestLength || n > rest.size() || (n < rest.size() && rest[n] != u'/')) {
                    continue;
                }
                // A folder node may be known to the albums or to the watch folders, so both are
                // asked. Either answer makes the comparison exact.
                const bool exact =
                    IsFolderGroup(FIndexFile->GetAlbums().FindGroupByTreeObj(TreeObjOf(item))) ||
                    IsFolderGroup(FIndexFile->GetPicDirs().FindGroupById(
                        TreeObjOf(item) ? TreeObjOf(item)->Guid : TGUID{}));
                if (CaptionMatches(caption, rest.left(n), exact)) {
                    best = item;
                    bestLength = n;
                }
            }
            if (!best) {
                // The levels found so far still count: a path whose last part is gone selects the
                // nearest ancestor that exists.
                break;
            }
            deepest = best;
            container = best;
            // Skips the caption and its "/": "Albums/Trip" becomes "Trip". At the last level there
            // is no "/", so the minimum keeps the start at the end of the text and the loop stops
            // on an empty rest.
            rest = rest.mid(std::min(rest.size(), bestLength + 1));
        }
        // Trying the path of the last run keeps the wait for it going, even if just part of it was
        // found; any other path ends the wait.
        if (path != FInitialPath) {
            FInitialPath.clear();
        }
        if (deepest) {
            tvMain->setCurrentIndex(deepest->index());
            tvMain->scrollTo(deepest->index());
        }
    });
}

// A node without a group may show the popup. Among keyword nodes, the one for pictures without
// keywords is refused by its name.
bool TFormAlbumView::tvMainContextPopupAllowed(const QStandardItem* item) {
    if (!FIndexFile) {
        return false;
    }
    const TCvGroup* group = FIndexFile->GetAlbums().FindGroupByTreeObj(TreeObjOf(item));
    if (!group) {
        return true;
    }
    switch (group->GroupType) {
    case gtSmartDate:
    case gtSmartRating:
    case gtSmartPublished:
    case gtSmartBatch:
    case gtPhotoStream:
        return false;
    case gtSmartKeyword:
        return group->Name != QLatin1String("No Keywords");
    default:
        return true;
    }
}

// ---- What a node shows ----------------------------------------------------------------------------------

void TFormAlbumView::OnPicGrpTreeChange() {
    // Selection changes caused by a rebuild or arriving before the view is ready are ignored here.
    if (IsBusy() || FTreeRebuilding || !FInitialized) {
        return;
    }
    PlainGuard("FormAlbumView.OnPicGrpTreeChange: ", [&] {
        SetupAlbumCaption();
        if (TSelTime* timeline = MainTimeline ? MainTimeline() : nullptr) {
            // The range has to go before the refresh below, because ApplyFilters would otherwise
            // narrow the new node's pictures to the range chosen for the old one.
            timeline->ClearSelectedRange();
        }
        UnselectAll();
        RefreshDisplayedPics();
    });
}

void TFormAlbumView::RefreshDisplayedPics() {
    if (IsBusy() || FTreeRebuilding || !IsCurrentView() || FSuspendRefresh || !FIndexFile) {
        return;
    }
    PlainGuard("FormAlbumView.RefreshDisplayedPics: ", [&] {
        DetermineOkToMoveFlags();
        SetupAlbumCaption();
        TCvAlbum* album = GetSelectedAlbum();
        // Builds the list of pictures that RefreshDisplay then draws, so the order of the two
        // matters.
        RebuildFiltList(album, GetSelectedGroup());
        AlbumThumbview->RefreshDisplay();
        // Dragging pictures into a new order makes sense just when the grid shows the user's own
        // sequence; a smart album is left out even then, as its pictures come from criteria.
        AlbumThumbview->AllowReordering = GetCurSortOrder() == atUserSeq && GetSeqSortSupport() &&
                                          !IsReadOnly() && IsWatchDirAvail() && !(album && album->is_smart);
        SetupActiveFilterMsg();
        if (FormMainFrm && IsCurrentView()) {
            FormMainFrm->UpdateStatusBar();
        }
        if (DisplayedPicsRefreshed) {
            DisplayedPicsRefreshed();
        }
        Q_EMIT ShownPicsChanged();
    });
}

// Starts the system filter afresh for the node, adds what the node demands, and lets ApplyFilters
// combine it with the user's filter and sort the result. The selected list is rebuilt last, from
// the new result.
void TFormAlbumView::RebuildFiltList(TCvAlbum* album, TCvGroup* group) {
    PlainGuard(" Error in FormAlbumView.RebuildFiltList: ", [&] {
        TPicFilter& filter = *FSystemFilter;
        InitializeSystemFilter(filter, false);
        const bool photoStream = album && album->smart_grp_by == atPhotoStream;
        if (album && album->is_smart && group) {
            AddSmartNodeCriteria(*album, *group, photoStream, filter);
        }
        // Uploaded photo stream pictures are left out except in the photo stream and in folder
        // nodes. In the stream's own Upload node these criteria would contradict the one that
        // AddSmartNodeCriteria adds.
        if (!photoStream && !IsFolderGroup(group)) {
            filter.AddCriteria(fdcPhotoStream, fdoIsNot, QStringLiteral("Upload"));
            filter.AddCriteria(fdcPhotoStream, fdoIsNot, QStringLiteral("DownloadInUpload"));
        }
        // Sets the sequence of the album to be shown before ApplyFilters sorts; without an album
        // the null id is used.
        FIndexFile->GetPictList().SetPicSeq(album ? album->AlbumId() : TGUID{});
        // Done for every kind of node, so tiles of the former node do not stay behind when the new
        // one has none.
        ClearSubAlbumTiles();
        if (album && album->is_smart) {
            ApplyFilters(album->FSmartFilter.get());
        } else {
            const bool recursive = AmPrefs && AmPrefs->RecursiveMode;
            if (group) {
                AddAlbumAndGroupToFilter(filter, album, group, recursive);
            }
            ApplyFilters(nullptr);
            // In recursive mode the sub-albums' pictures are asked for in the grid itself, so no
            // tiles are made for them.
            if (group && album && AmPrefs && AmPrefs->ShowThumbSubs && !recursive) {
                SetupSubAlbumTiles(*album, *group);
            }
        }
        RebuildSelectedList();
    });
}

// The group's type is tested before the photo stream flag, so batches and locations get their own
// criteria first. What none of the special cases takes is left to the album's own rules.
void TFormAlbumView::AddSmartNodeCriteria(TCvAlbum& album, TCvGroup& group, bool photoStream,
                                          TPicFilter& filter) {
    if (group.GroupType == gtSmartBatch) {
        if (FIndexFile->LocateBatchById(group.Id)) {
            filter.AddBatchCriteria(group.Id);
        } else {
            // The batch is gone: a fresh GUID matches no picture.
            TGUID none{};
            NewGuid(none);
            filter.AddIdCriteria(fdcPicId, fdoIs, none);
        }
    } else if (group.GroupType == gtSmartLocation) {
        for (const TAlbumViewLocation& location : SavedLocations()) {
            if (location.Id == group.Id) {
                AddLocationCriteria(location.Latitude, location.Longitude, location.RangeMiles, filter);
                break;
            }
        }
    } else if (photoStream) {
        if (group.GroupType == gtPhotoStream && group.SmartValue == 1) {
            filter.AddCriteria(fdcPhotoStream, fdoIs, QStringLiteral("Download"));
        } else if (group.GroupType == gtPhotoStream && group.SmartValue == 2) {
            filter.AddCriteria(fdcPhotoStream, fdoIs, QStringLiteral("Upload"));
        } else if (group.IsAllGroup()) {
            filter.AddCriteria(fdcPhotoStream, fdoIs, QStringLiteral("DownloadUpload"));
        }
    } else {
        album.AddSmartGroupCriteria(group, filter);
    }
}

void TFormAlbumView::ApplyFilters(TPicFilter* extraFilter) {
    TSelTime* timeline = MainTimeline ? MainTimeline() : nullptr;
    if (timeline) {
        AddTimelineToFilter(*FViewFilter, timeline);
    }
    // Tested after the timeline was added, since a chosen range alone can make the view filter
    // non-empty. A null user filter means there is nothing to narrow by.
    TPicFilter* userFilter = FViewFilter->IsEmpty() ? nullptr : FViewFilter.get();
    ApplyFiltersAndSort(userFilter, *FSystemFilter, GetCurSortOrderAsc(), GetCurSortOrder(), extraFilter,
                        timeline);
}

void TFormAlbumView::ClearSubAlbumTiles() {
    AlbumThumbview->ClearSubObjs();
    AlbumThumbview->SubObjHeader.clear();
    AlbumThumbview->PicturesHeader.clear();
}

void TFormAlbumView::SetupSubAlbumTiles(TCvAlbum& album, TCvGroup& group) {
    for (const auto& child : group.Children()) {
        AlbumThumbview->AddSubObj(child.get(), GetSubPictureList(album, *child));
    }
    // Without children the headers stay empty, as ClearSubAlbumTiles left them. For a group named
    // Trip the first one reads: Sub-Albums for "Trip".
    if (group.ChildCount() > 0) {
        AlbumThumbview->SubObjHeader = "Sub-Albums for \"" + group.Name + "\"";
        AlbumThumbview->PicturesHeader = "Photos for \"" + group.Name + "\"";
    }
}

// Collects the pictures of the group and its descendants, then sorts them by the album's order,
// not by the one chosen for the grid.
std::vector<TPict*> TFormAlbumView::GetSubPictureList(TCvAlbum& album, TCvGroup& group) {
    std::vector<TPict*> picts;
    group.GetRecursivePics(FIndexFile->GetPictList(), picts, nullptr);
    // A file-name order sorts the tiles by the original names.
    const TPictAttrType order = album.sort_order == atFilename ? atOrigFilename : album.sort_order;
    const bool ascending = album.sort_ascending;
    const TGUID albumId = album.AlbumId();
    std::stable_sort(picts.begin(), picts.end(), [&](const TPict* a, const TPict* b) {
        const int c = CompareForTiles(a, b, order, albumId);
        // Descending tests c > 0 instead of negating the ascending test: equal pictures must give
        // false both ways, or the sort's ordering rule is broken. The stable sort keeps equal
        // pictures in the order they were collected.
        return ascending ? c < 0 : c > 0;
    });
    return picts;
}

void TFormAlbumView::AlbumThumbviewViewSub(TSubObj* subObj) {
    if (subObj && subObj->Group) {
        // Selecting the sub-album's node in the tree is enough; the selection change then
        // refreshes the grid.
        ChangeToNode(subObj->Group->Id);
    }
}

void TFormAlbumView::SelectPictInView(TPict* pict) {
    PlainGuard("FormAlbumView.SelectPictInView: ", [&] {
        if (!pict) {
            return;
        }
        RefreshDisplayedPics();
        // A negative position means the picture is not among those shown. The refresh above brings
        // it up to date first.
        if (pict->FFilteredPos < 0) {
            if (QStandardItem* dates = LocateWatchDirTreeNode(fntSystem, atPicDate)) {
                // The selection change is handled before this call returns, so the next test sees
                // the position under the dates node. The user's filter is given up just when
                // changing the node did not help.
                tvMain->setCurrentIndex(dates->index());
            }
        }
        if (pict->FFilteredPos < 0 && IsFilterEnabled()) {
            ClearFilter();
        }
        // Done after any change of node, because OnPicGrpTreeChange unselects everything and would
        // lose the picture.
        ClearAllSelectedLists();
        AddToSelectedList(pict);
        if (!AlbumThumbview->IsPicVisible(pict)) {
            AlbumThumbview->CenterPic(pict);
        }
    });
}

void TFormAlbumView::UserHitRefreshDisplay() {
    PlainGuard("FormAlbumView.UserHitRefreshDisplay: ", [&] {
        RefreshSmartAlbumGroups(false);
        RescanPictureDir();
        AddParseWorkToBackgroundList(false, QString());
        // The rescan above covers what these flags announced, so they are cleared.
        FWatchDirChangeSeen = false;
        FOtherDirChangeSeen = false;
        RefreshTreeView(true);
        TPictList& list = FIndexFile->GetPictList();
        // Both sort orders are marked stale before the final refresh, so that it sorts anew
        // instead of keeping an earlier order.
        list.SetMustResortAll();
        list.SetMustResortDates();
        RefreshDisplayedPics();
    });
}
