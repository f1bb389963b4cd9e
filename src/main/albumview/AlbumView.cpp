// The album view's form, its life cycle and the base view's operations it replaces.
#include "main/albumview/AlbumView.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/AlbumTreeView.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "admin/AmPrefs.h"
#include "controls/CvHtmlMemo.h"
#include "controls/grid/ThumbView.h"
#include "controls/timeline/SelTime.h"
#include "main/albumview/NodeKeepingTreeView.h"
#include "main/albumview/RestingClock.h"
#include "main/baseview/ReorderPics.h"
#include "main/frame/FormMainFrm.h"
#include "main/startup/AppErrors.h"
#include "main/work/ThumbViewThread.h"

#include <QApplication>
#include <QClipboard>
#include <QDragMoveEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

// Builds the library browser's window and ties together the index of pictures, the background
// workers, the album tree and the thumbnail grid. The constructor fills the hooks, makes the
// widgets, then creates the index and the threads and lends the index's picture list to the grid;
// Initialize later loads the open library and starts the clocks. FormDestroy takes all this down
// in the reverse direction, workers before index. The overrides in the second half mostly resolve
// the selected tree node to an album, group or sort order and leave the rest to the base view.
TFormAlbumView* FormAlbumView = nullptr;

namespace {

constexpr int kSidePanelWidth = 235;
// Has to lie within the range AcceptTreeWidth takes (191 to 499), because this is also the first
// width a refused drag falls back to.
constexpr int kInitialTreeWidth = 240;

// With no library or no index database open the answer is read-only, so callers can ask at any
// time and edits stay off until a library is there.
bool LibraryIsReadOnly() {
    return !LibraryDb || !LibraryDb->NdxDb || LibraryDb->IsReadOnly();
}

} // namespace

// The hooks are filled before CreateForm and FormCreate run. Code such as eventFilter calls
// IsReadOnly and IsWatchDirAvail without testing them, and calling an empty std::function throws.
TFormAlbumView::TFormAlbumView(QWidget* parent) : TFormBaseView(parent) {
    setObjectName(QStringLiteral("FormAlbumView"));
    IsBusy = [] { return false; };
    // Looks at FormMainFrm on each call, since the main window may appear or go during the view's
    // life; without one the view counts as current.
    IsCurrentView = [this] { return !FormMainFrm || FormMainFrm->GetCurrentBaseView() == this; };
    IsReadOnly = [] { return LibraryIsReadOnly(); };
    IsWatchDirAvail = [] { return FormMainFrm && FormMainFrm->IsWatchDirAvail(); };
    SavedLocations = [] { return std::vector<TAlbumViewLocation>(); };
    ShowStatusText = [](const QString& text) {
        if (FormMainFrm) {
            FormMainFrm->UpdateThreadStatus(text, 0);
        }
    };
    AlbumTreeChanged = [] {};
    ApplyPendingPropertyEdits = [] {
        if (FormMainFrm) {
            FormMainFrm->ApplyPropertyChanges();
        }
    };
    ChangePicturesPublished = [this](const std::vector<TPict*>& picts, quint8 mode) {
        for (TPict* pict : picts) {
            ChangePublishedValue(*pict, mode);
        }
    };
    // The leading :: is needed: inside the class the plain name means the hook being set here, not
    // the free function.
    GetReorderSettings = [](TPictAttrType& attr, bool& ascending) {
        return ::GetReorderSettings(attr, ascending);
    };
    CreateForm();
    FormCreate();
}

TFormAlbumView::~TFormAlbumView() {
    FormDestroy();
    // Cleared only when it points to this instance, so that destroying a second view leaves the
    // running one reachable.
    if (FormAlbumView == this) {
        FormAlbumView = nullptr;
    }
}

// ---- The form ------------------------------------------------------------------------------------

void TFormAlbumView::CreateForm() {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    AdvSplitterTree = new QSplitter(Qt::Horizontal, this);
    AdvSplitterTree->setObjectName(QStringLiteral("AdvSplitterTree"));
    AdvSplitterTree->setHandleWidth(7);
    // No panel can be dragged shut; a drag that makes the tree too narrow or too wide is undone in
    // Splitter1Moved.
    AdvSplitterTree->setChildrenCollapsible(false);
    layout->addWidget(AdvSplitterTree);

    // QSplitter numbers its children in the order they are made: tree 0, grid 1, then the two side
    // panels. SetSplitterPos, GetSplitterPos, the stretch factor and the initial sizes rely on
    // these positions, so a new panel belongs after them.
    PanelLHS = new QWidget(AdvSplitterTree);
    PanelLHS->setObjectName(QStringLiteral("PanelLHS"));
    auto* left = new QVBoxLayout(PanelLHS);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    TBXToolbar1 = new QToolBar(PanelLHS);
    TBXToolbar1->setObjectName(QStringLiteral("TBXToolbar1"));
    AddMenuButton = new QToolButton(TBXToolbar1);
    AddMenuButton->setText(QStringLiteral("Add"));
    AddMenuButton->setToolTip(QStringLiteral("Create new album, smart album or sub-album"));
    AddMenuButton->setPopupMode(QToolButton::InstantPopup);
    // The main window fills the menu and adds the move buttons with its own actions.
    AddMenuButton->setMenu(new QMenu(AddMenuButton));
    TBXToolbar1->addWidget(AddMenuButton);
    // Syncing with the online service comes later: its button is disabled until then.
    TBXToolbar1->addAction(QStringLiteral("Tidewell"))->setEnabled(false);
    left->addWidget(TBXToolbar1);

    FTreeModel = new QStandardItemModel(this);
    tvMain = new TNodeKeepingTreeView(PanelLHS);
    tvMain->setObjectName(QStringLiteral("tvMain"));
    tvMain->setModel(FTreeModel);
    tvMain->setHeaderHidden(true);
    tvMain->setIndentation(21);
    // Lets Qt measure one row and use its height for the others; an item with a taller row would
    // be drawn wrongly while this is set.
    tvMain->setUniformRowHeights(true);
    // Clicks and keys never open a caption editor by themselves; renaming starts only where code
    // asks the tree to edit an item.
    tvMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvMain->setSelectionMode(QAbstractItemView::SingleSelection);
    tvMain->setContextMenuPolicy(Qt::CustomContextMenu);
    left->addWidget(tvMain, 1);

    PanelRHS = new QWidget(AdvSplitterTree);
    PanelRHS->setObjectName(QStringLiteral("PanelRHS"));
    auto* right = new QVBoxLayout(PanelRHS);
    right->setContentsMargins(0, 0, 0, 0);
    AlbumThumbview = new TThumbView(PanelRHS);
    AlbumThumbview->setObjectName(QStringLiteral("AlbumThumbview"));
    AlbumThumbview->AllowReordering = true;
    AlbumThumbview->AllowMultiSelect = true;
    AlbumThumbview->AllowDragIn = true;
    AlbumThumbview->AllowDragOut = true;
    AlbumThumbview->SetAllowDragMove(true);
    right->addWidget(AlbumThumbview, 1);
    // The description lies over the top of the grid; the grid's top offset leaves it room.
    AlbumDescription = new TCvHtmlMemo(AlbumThumbview);
    AlbumDescription->setObjectName(QStringLiteral("AlbumDescription"));
    AlbumDescription->SetDisplayWhenBlank(QStringLiteral("<Click here to edit album description>"));
    AlbumDescription->SetEditCaption(QStringLiteral(" Album Description:"));
    AlbumDescription->SetFontName(QStringLiteral("Verdana"));
    AlbumDescription->SetFontSize(10);
    AlbumDescription->SetFontColor(Qt::black);
    AlbumDescription->SetAutoCenterHtml(true);
    AlbumDescription->hide();
    // Installed only now because the filter uses tvMain, AlbumThumbview and AlbumDescription
    // without null tests; all three exist from here on.
    AlbumThumbview->installEventFilter(this);
    connect(AlbumDescription, &TCvHtmlMemo::OnEditStart, this,
            [this](QObject*) { AlbumDescriptionEditStart(); });
    connect(AlbumDescription, &TCvHtmlMemo::OnEditApplied, this,
            [this](QObject*) { AlbumDescriptionEditEnd(); });

    PanelShop = new QWidget(AdvSplitterTree);
    PanelShop->setObjectName(QStringLiteral("PanelShop"));
    PanelQuickEditParent = new QWidget(AdvSplitterTree);
    PanelQuickEditParent->setObjectName(QStringLiteral("PanelQuickEditParent"));
    for (QWidget* panel : {PanelShop, PanelQuickEditParent}) {
        panel->setFixedWidth(kSidePanelWidth);
        panel->hide();
    }
    // Only the grid takes up extra room when the window grows; the tree keeps its width.
    AdvSplitterTree->setStretchFactor(1, 1);
    AdvSplitterTree->setSizes({kInitialTreeWidth, 800, 0, 0});
    // Must hold a usable width before the first drag: a refused drag restores this value, and its
    // default of 0 would squeeze the tree.
    FAcceptedTreeWidth = kInitialTreeWidth;
    connect(AdvSplitterTree, &QSplitter::splitterMoved, this, [this](int, int) { Splitter1Moved(); });

    TimerRescan = new QTimer(this);
    TimerRescan->setInterval(1000);
    // Both clocks rest until there is work: thumbnails loaded since the last purge, changes to
    // save (see RestingClock.h).
    TimerPurgeThumbnails = new QTimer(this);
    TimerPurgeThumbnails->setInterval(15000);
    TimerPurgeThumbnails->setSingleShot(true);
    connect(TimerPurgeThumbnails, &QTimer::timeout, this, [this] { PurgeThumbnails(); });
    TimerSaveChanges = new QTimer(this);
    TimerSaveChanges->setInterval(15000);
    TimerSaveChanges->setSingleShot(true);
}

// Returning true swallows the event. Tree keys, drags over the tree and drags over the grid are
// looked at in turn; what none of them takes goes on to the base view's filter.
bool TFormAlbumView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tvMain && event->type() == QEvent::KeyPress) {
        // A key in the tree, as a click, is the user choosing: the node of the last run is no
        // longer waited for.
        FInitialPath.clear();
        if (tvMainKeyPress(static_cast<QKeyEvent*>(event))) {
            return true;
        }
    }
    if (watched == tvMain->viewport() && TreeDragEvent(event)) {
        return true;
    }
    // One cast serves both event types because QDragEnterEvent derives from QDragMoveEvent.
    if (watched == AlbumThumbview->viewport() &&
        (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
        // Files from outside the library need the copy and move window: refused without it.
        auto* move = static_cast<QDragMoveEvent*>(event);
        // Drags that began in this grid, or that carry no URLs, pass through untouched. For the
        // others, ignore() refuses the drop, and returning true keeps the grid's own handler from
        // accepting it again.
        if (!AlbumThumbview->DraggingOut() && move->mimeData()->hasUrls() &&
            (!CanTakeFiles(DroppedFiles(move->mimeData())) || IsReadOnly() || !IsWatchDirAvail())) {
            move->ignore();
            return true;
        }
    }
    // The event is not swallowed here: the grid still has to lay itself out for its new size.
    if (watched == AlbumThumbview && event->type() == QEvent::Resize && AlbumDescription->isVisible()) {
        PlaceDescription();
    }
    return TFormBaseView::eventFilter(watched, event);
}

// Follows the width of the viewport, which leaves out the scroll bars, and keeps the height the
// description already has.
void TFormAlbumView::PlaceDescription() {
    const int width = AlbumThumbview->viewport()->width();
    AlbumDescription->setGeometry(0, 0, width, AlbumDescription->height());
}

// Runs while the user drags the handle. With 240 accepted last, a drag to 191 is kept and the
// pictures are laid out again, while one to 190 or 500 puts the tree back to 240.
// QSplitter::setSizes does not emit splitterMoved, so putting the width back does not call this
// method again.
void TFormAlbumView::Splitter1Moved() {
    const int width = PanelLHS->width();
    if (!AcceptTreeWidth(width) && PanelLHS->isVisible()) {
        SetSplitterPos(FAcceptedTreeWidth);
        return;
    }
    FAcceptedTreeWidth = width;
    RefreshDisplayedPics();
}

// ---- Life cycle ---------------------------------------------------------------------------------

// Runs after the base view's creation (its constructor).
void TFormAlbumView::FormCreate() {
    // FThumbView is the base view's pointer to the grid; CreateForm must have made the grid before
    // this runs.
    FThumbView = AlbumThumbview;
    FTreeScrollPos = -1;
    // SetFilter dereferences the filter without a test, so it has to exist from here until
    // FormDestroy.
    FViewFilter = std::make_unique<TPicFilter>();
    if (AmPrefs) {
        // The node selected in the last run, looked for as the tree fills; a key pressed in the
        // tree clears it.
        FInitialPath = AmPrefs->AVSelectedPath;
        FLastBatchMaxDisplay = AmPrefs->BatchMaxDisplay;
    }
    // The three stages build on each other: the index (aa), then the workers and the grid that
    // shows the index's list (a), then the tree (b).
    PlainGuard("FormAlbumView.FormCreate (aa): ", [&] {
        FOwnIndexFile = std::make_unique<TCvIndexFile>();
        FIndexFile = FOwnIndexFile.get();
        FIndexFile->GetPictList().SetupPhotoStream();
        FIndexFile->FOnLoadThumbnail = [this](TCvIndexFileBC&, TPict& pict) {
            try {
                // Without a connected thumbnail database the picture simply stays without its
                // thumbnail. A failed read is logged and not passed on, so one bad row does not
                // stop whoever asked for the picture.
                if (LibraryDb && LibraryDb->ThumbsDb && LibraryDb->ThumbsDb->GetConnected()) {
                    pict.LoadThumbnailFromDb(*LibraryDb->ThumbsDb);
                    // Not armed before Initialize has finished or after shutdown began: Initialize
                    // starts the clock itself for the thumbnails that loading brought in.
                    ArmRestingClock(TimerPurgeThumbnails, FInitialized && !FShutDown);
                }
            } catch (const std::exception& e) {
                AddToLog("Error loading thumbnail from DB: " + ExceptionMessage(e));
            }
        };
        FIndexFile->FVerInfo.FProgramVersion = GetProgramVersionText();
    });
    PlainGuard("FormAlbumView.FormCreate (a): ", [&] {
        FOwnThumbThread = std::make_unique<TThumbViewThread>(this);
        FThumbThread = FOwnThumbThread.get();
        FThumbThread->OnGenerated = [this](TPict& pict) {
            OnGenerated(pict);
            // A freshly generated thumbnail takes memory just as a loaded one does, so it arms the
            // purge under the same condition.
            ArmRestingClock(TimerPurgeThumbnails, FInitialized && !FShutDown);
        };
        FThumbThread->OnFinishTasks = [this](bool changed) { OnFinishTasks(changed); };
        FThumbThread->OnStatusActive = [this] {
            if (OnBackgroundActivity) {
                OnBackgroundActivity();
            }
        };
        FThumbThread->OnError = [](const QString& text) {
            if (FormMainFrm) {
                FormMainFrm->AddToDebugLog(text);
            }
        };
        FOwnImageCrcThread = std::make_unique<TImageCRCThread>(this);
        FImageCrcThread = FOwnImageCrcThread.get();
        // Has to come before Start, so that the worker finds its callbacks and its copied
        // preferences when it begins.
        BindBackgroundWork();
        FThumbThread->Start();
        // The grid only borrows the list, which belongs to the index; FormDestroy takes it back
        // before the index is freed.
        AlbumThumbview->SetPictList(&FIndexFile->GetPictList());
    });
    PlainGuard("FormAlbumView.FormCreate (b): ", [&] { SetupTreeViewForView(); });
}

// The order matters: first timers and selection signals, then the workers, then the index whose
// pictures they use. It is called from the destructor, while the widgets still exist.
void TFormAlbumView::FormDestroy() {
    // Each stage catches its own exception and writes it to the log file, so a failure in one does
    // not skip the later ones or escape from the destructor.
    const auto stage = [](const char* name, const std::function<void()>& body) {
        try {
            body();
        } catch (const std::exception& e) {
            AddToLogFile(QString::fromLatin1(name) + ExceptionMessage(e), true);
        }
    };
    stage("GPF in FormAlbumView.FormDestroy (StopAllEventHandlers): ", [&] {
        TimerRescan->stop();
        TimerPurgeThumbnails->stop();
        TimerSaveChanges->stop();
        // Emptying the tree model further down changes the selection; without this the view's
        // handlers would run on a half-destroyed view.
        tvMain->selectionModel()->disconnect(this);
    });
    stage("GPF in FormAlbumView.FormDestroy (DropFile): ", [] {});
    stage("GPF in FormAlbumView.FormDestroy (A): ", [&] {
        FRescansAllowed = false;
        AlbumThumbview->SetPictList(nullptr);
        // The plain pointers are cleared before the owners are reset, so that code reached while
        // the threads end finds null and not an object being destroyed.
        FThumbThread = nullptr;
        FImageCrcThread = nullptr;
        FOwnThumbThread.reset();
        FOwnImageCrcThread.reset();
    });
    stage("GPF in FormAlbumView.FormDestroy (b): ", [&] {
        FDescrGroupId = TGUID{};
        FEditDescrGroupId = TGUID{};
        FTreeModel->clear();
        // Cleared before the index is freed for the same reason; GetSelectedGroup, for one, tests
        // this pointer.
        FIndexFile = nullptr;
        FOwnIndexFile.reset();
        FViewFilter.reset();
    });
    // (c), the base view's destruction, follows in its destructor.
}

void TFormAlbumView::Initialize() {
    PlainGuard(" Error in FormAlbumView.Initialize: ", [&] {
        ApplyDescriptionFont();
        // With no library open the loading is skipped, but the view still counts as initialized
        // and its clocks start.
        if (LibraryDb && LibraryDb->NdxDb) {
            LoadAllNdxData(QString());
            RefreshTreeView(true);
        }
        FInitialized = true;
        // Needs the tree that RefreshTreeView has just built; there would be no nodes to open
        // earlier.
        ExpandNodesLikePrevious();
        TimerRescan->start();
        // What loading brought in is purged once; then loads arm the clock.
        TimerPurgeThumbnails->start();
    });
}

// ---- The base view's operations -----------------------------------------------------------------

TPictAttrType TFormAlbumView::GetCurSortOrder() {
    // The selected node's own order wins, then the current album's, then the base view's. The
    // direction, SetSortOrder and OnSortOrderChanged go by the same precedence, so what is read is
    // what was last set.
    return CvGuard("FormAlbumView.GetCurSortOrder: ", [&] {
        if (const TCvAlbumTreeNode* node = SelectedAlbumTreeNode()) {
            return node->sort_thumbs_by;
        }
        if (const TCvAlbum* album = GetCurrentAlbum()) {
            return album->sort_order;
        }
        // No node chosen yet (a start with none saved): the order the user picked for the grid.
        return TFormBaseView::GetCurSortOrder();
    });
}

bool TFormAlbumView::GetCurSortOrderAsc() {
    return CvGuard("FormAlbumView.GetCurSortOrderAsc: ", [&] {
        if (const TCvAlbumTreeNode* node = SelectedAlbumTreeNode()) {
            return node->sort_thumbs_asc;
        }
        if (const TCvAlbum* album = GetCurrentAlbum()) {
            return album->sort_ascending;
        }
        return TFormBaseView::GetCurSortOrderAsc();
    });
}

// Moves room between tree and grid only, leaving the side panels alone: with sizes 240 and 800, a
// width of 300 gives 300 and 740. A width above their sum leaves 0 for the grid. The range that
// drags must keep is not checked here.
void TFormAlbumView::SetSplitterPos(int width) {
    PlainGuard("FormAlbumView.SetSplitterPos: ", [&] {
        QList<int> sizes = AdvSplitterTree->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        sizes[0] = width;
        sizes[1] = std::max(0, total - width);
        AdvSplitterTree->setSizes(sizes);
        FAcceptedTreeWidth = width;
    });
}

int TFormAlbumView::GetSplitterPos() {
    return PlainGuard("FormAlbumView.GetSplitterPos: ", [&] {
        const int width = AdvSplitterTree->sizes().value(0);
        // When the splitter reports no width for the tree, the last accepted one is returned, so a
        // caller gets a width it can set again.
        return width > 0 ? width : FAcceptedTreeWidth;
    });
}

TPicFilter* TFormAlbumView::GetCurFilter() {
    return FViewFilter.get();
}

void TFormAlbumView::ClearAllSelectedLists() {
    PlainGuard("FormAlbumView.ClearAllSelectedLists: ", [&] {
        TFormBaseView::ClearAllSelectedLists();
        // Comes after the base view has emptied its lists, so that the selection handling sees
        // them empty.
        OnSelectionChange(nullptr);
    });
}

// Changes the order in memory only; OnSortOrderChanged is the one that also stores it. The base
// view is told in either case, also when there is neither node nor album to hold the order.
void TFormAlbumView::SetSortOrder(TPictAttrType order, bool ascending) {
    PlainGuard("FormAlbumView.SetSortOrder: ", [&] {
        if (TCvAlbumTreeNode* node = SelectedAlbumTreeNode()) {
            node->sort_thumbs_by = order;
            node->sort_thumbs_asc = ascending;
        } else if (TCvAlbum* album = GetCurrentAlbum()) {
            album->sort_order = order;
            album->sort_ascending = ascending;
        }
        TFormBaseView::SetSortOrder(order, ascending);
    });
}

// A sequence arranged by hand makes sense only in an album the user fills; smart and system albums
// work out their pictures themselves.
bool TFormAlbumView::GetSeqSortSupport() {
    const TCvAlbum* album = GetCurrentAlbum();
    return album && !album->is_smart && !album->IsSystemAlbum;
}

TCvAlbum* TFormAlbumView::GetSelectedAlbum() {
    TCvGroup* group = GetSelectedGroup();
    return group ? group->Album() : nullptr;
}

// Looks the group up by GUID each time, first among the albums and then among the watch folders,
// because smart refreshes free groups. Don't keep the returned pointer across such a refresh. A
// node without a GUID gives nullptr.
TCvGroup* TFormAlbumView::GetSelectedGroup() {
    return PlainGuard("FormAlbumView.GetSelectedGroup: ", [&]() -> TCvGroup* {
        const TCvTreeObj* data = GetSelectedTreeObject();
        if (!data || IsNullGuid(data->Guid) || !FIndexFile) {
            return nullptr;
        }
        if (TCvGroup* group = FIndexFile->GetAlbums().FindGroupById(data->Guid)) {
            return group;
        }
        return FIndexFile->GetPicDirs().FindGroupById(data->Guid);
    });
}

void TFormAlbumView::SetFilter() {
    PlainGuard("FormAlbumView.SetFilter: ", [&] {
        // The filter editor reports OK through EditPicFilter; without one the filter stays.
        if (EditPicFilterProperties && EditPicFilterProperties(*FViewFilter)) {
            // Skipped with the picture refresh when the editor was cancelled; the filter message
            // and the selection are brought up to date either way.
            if (MainTimeline) {
                SetTimelineFromFilter(*FViewFilter, MainTimeline());
            }
            RefreshDisplayedPics();
        }
        SetupActiveFilterMsg();
        OnSelectionChange(nullptr);
    });
}

// While the description is being edited, the clipboard commands act on its text and not on the
// selected pictures; EditCut does the same.
void TFormAlbumView::EditCopy() {
    AlbumDescription->IsEditing() ? AlbumDescription->CopyToClipboard() : TFormBaseView::EditCopy();
}

void TFormAlbumView::EditCut() {
    AlbumDescription->IsEditing() ? AlbumDescription->CutToClipboard() : TFormBaseView::EditCut();
}

void TFormAlbumView::RefreshDisplay() {
    UserHitRefreshDisplay();
}

// The audio comes from the album's root group even when a sub-album is selected, and only if that
// group has IncAudio set; otherwise the result is empty.
QString TFormAlbumView::GetCurrentAudioFile() {
    TCvAlbum* album = GetCurrentAlbum();
    TCvGroup* root = album ? album->GetAllGroup() : nullptr;
    return root && root->Show.IncAudio ? root->Show.Audio : QString();
}

// Only the filter set for the view counts here, not the one a tree node may bring along.
bool TFormAlbumView::IsFilterEnabled() {
    return FViewFilter && !FViewFilter->IsEmpty();
}

bool TFormAlbumView::CanEdit() {
    return PlainGuard("FormAlbumView.CanEdit: ", [&] {
        if (IsReadOnly() || !IsWatchDirAvail()) {
            return false;
        }
        const std::vector<TPict*>* selected = GetSelectedList();
        if (!selected || selected->empty()) {
            return false;
        }
        // A single picture must be editable itself; with two or more the command is offered
        // without testing each one, so the code that edits has to cope with a picture that is not.
        return selected->size() >= 2 || selected->front()->IsEditable();
    });
}

void TFormAlbumView::ClearFilter() {
    PlainGuard("FormAlbumView.ClearFilter: ", [&] {
        TFormBaseView::ClearFilter();
        // Filter and timeline range are both cleared before RefreshDisplayedPics, so the pictures
        // are worked out once, from the final state.
        ResetFilter();
        if (MainTimeline) {
            if (TSelTime* timeline = MainTimeline()) {
                timeline->ClearSelectedRange();
            }
        }
        RefreshDisplayedPics();
    });
}

void TFormAlbumView::OnSortOrderChanged(TPictAttrType order, bool ascending) {
    PlainGuard("FormAlbumView.OnSortOrderChanged: ", [&] {
        if (TCvAlbumTreeNode* node = SelectedAlbumTreeNode()) {
            node->sort_thumbs_by = order;
            node->sort_thumbs_asc = ascending;
            // In a read-only library the node keeps the new order in memory for this run, but
            // nothing is written.
            if (!IsReadOnly() && LibraryDb && LibraryDb->NdxDb) {
                node->SaveToDb(*LibraryDb->NdxDb);
            }
        } else if (TCvAlbum* album = GetCurrentAlbum()) {
            album->SetSortOrder(order);
            album->SetSortAscending(ascending);
            // Marks the album as changed before SaveChanges, which writes pending changes. A tree
            // node, in contrast, is written directly above.
            album->UserChangedAlbum();
            SaveChanges();
        }
    });
}

void TFormAlbumView::WheelScroll(int delta) {
    TFormBaseView::WheelScroll(delta);
    if (tvMain->hasFocus()) {
        QScrollBar* bar = tvMain->verticalScrollBar();
        // One wheel notch is 120 units in Qt. A delta of 240 gives 2 steps and lowers the bar's
        // value by 28, which scrolls up; -120 raises it by 14.
        const int steps = delta / 120;
        bar->setValue(bar->value() - steps * 14);
        tvMain->viewport()->update();
    }
}

void TFormAlbumView::OnPrefsChanged() {
    PlainGuard("FormAlbumView.OnPrefsChanged: ", [&] {
        TFormBaseView::OnPrefsChanged();
        // The batch groups are set up again only when their limit really changed, and before
        // RefreshTreeView below, so the tree shows the new groups.
        if (AmPrefs && AmPrefs->BatchMaxDisplay != FLastBatchMaxDisplay) {
            FLastBatchMaxDisplay = AmPrefs->BatchMaxDisplay;
            SetupBatchGroups();
        }
        ApplyDescriptionFont();
        SetupVideoThumbCreator();
        RefreshDisplayedPics();
        RefreshTreeView(false);
    });
}

// While the description is edited, copying is allowed, since EditCopy then takes its text. With
// the focus in the tree it is refused, because the selected pictures are not what the user is
// working on; OkToCut follows the same rule.
bool TFormAlbumView::OkToCopy() {
    if (AlbumDescription->IsEditing()) {
        return true;
    }
    return !tvMain->hasFocus() && TFormBaseView::OkToCopy();
}

// Unlike copy and cut, paste is not refused when the tree has the focus: files can be pasted onto
// a node.
bool TFormAlbumView::OkToPaste() {
    if (AlbumDescription->IsEditing()) {
        return true;
    }
    if (!TFormBaseView::OkToPaste()) {
        return false;
    }
    const TCvGroup* group = GetSelectedGroup();
    // A folder node needs the PasteIntoFolder hook, so paste stays off for it until that is set.
    if (group && group->GroupType == gtSmartPath && !PasteIntoFolder) {
        return false;
    }
    return CanTakeFiles(DroppedFiles(QApplication::clipboard()->mimeData()));
}

bool TFormAlbumView::OkToCut() {
    if (AlbumDescription->IsEditing()) {
        return true;
    }
    return !tvMain->hasFocus() && TFormBaseView::OkToCut();
}

void TFormAlbumView::AddPicsToAlbumAndGroup(const std::vector<TPict*>& picts, TCvAlbum* album,
                                            TCvGroup* group) {
    PlainGuard("FormAlbumView.AddPicsToAlbumAndGroup: ", [&] {
        for (TPict* pict : picts) {
            AddToAlbumAndGroup(pict, album, group);
        }
        // Done once for the whole list, after each picture has its new album and group, because
        // the automatic keywords are derived from these.
        UpdateAutoKeywords(picts, QString());
    });
}

// Empty when no node is selected. SelectPath is the counterpart that finds a node by its path.
QString TFormAlbumView::GetSelectedPath() {
    const QStandardItem* item = SelectedItem();
    return item ? GetAlbumNodePath(item, true) : QString();
}
