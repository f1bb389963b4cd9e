/*
 * Shows the changes of one index in a modal dialog: picking a tree node filters the index's
 * changed pictures, sorts them and feeds them to a thumbnail grid. A selection change runs
 * DrawCurrentThumbs, which fills Shown and lets ShowInOrder make it the filtered list of Changes.
 * The grid asks back for missing thumbnails, which GetThumbnail copies from an index or requests
 * from ThumbThread. The grid's source and the thread are attached in showEvent and detached in
 * done; the destructor repeats the detaching for a dialog that did not pass through done.
 */
#include "devices/sync/SyncDetails.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/AlbumTreeView.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictRoutines.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/pict/thumbnails/ThumbnailDisplay.h"
#include "admin/AmPrefs.h"
#include "controls/grid/ThumbView.h"
#include "controls/grid/ThumbViewSeams.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

class TChangedPicsSource : public TThumbViewList {
public:
    explicit TChangedPicsSource(const std::vector<TPict*>& picts) : FPicts(picts) {}
    int FilteredCount() const override { return int(FPicts.size()); }
    TPict* GetFilteredPict(int index) const override { return FPicts[std::size_t(index)]; }
    int Count() const override { return int(FPicts.size()); }
    TPict* GetPict(int index) const override { return FPicts[std::size_t(index)]; }
    bool IsBusy() const override { return false; }

private:
    const std::vector<TPict*>& FPicts;
};

} // namespace

// Returns the one shared factory by reference, so it is installed by assigning to the result.
// Until then it is an empty std::function, which StartThumbThread tests before calling.
TThumbFetchThreadMaker& SyncDetailsThumbThreadMaker() {
    static TThumbFetchThreadMaker maker;
    return maker;
}

// One static for all dialogs, set through the returned reference. While it holds a function,
// ShowChgDetail calls that and opens no dialog; assigning an empty function brings the dialog
// back.
std::function<void(const QString&, const QString&)>& TFormSyncDetails::ChangeDetailShower() {
    static std::function<void(const QString&, const QString&)> shower;
    return shower;
}

// Only builds and wires the widgets; showEvent fills the tree and gives the grid its source.
// Changes is kept by reference, so the index must outlive the dialog.
TFormSyncDetails::TFormSyncDetails(TCvIndexFile& changes, const QString& userId, QWidget* parent)
    : QDialog(parent), Changes(changes), FUserId(userId) {
    setWindowTitle(QStringLiteral("Tidewell Details"));
    resize(760, 480);
    auto* layout = new QVBoxLayout(this);
    auto* splitter = new QSplitter(this);
    tvAlbums = new QTreeView(splitter);
    tvAlbums->setObjectName(QStringLiteral("tvAlbums"));
    tvAlbums->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvAlbums->header()->hide();
    TreeModel = new QStandardItemModel(this);
    tvAlbums->setModel(TreeModel);
    // The selection model exists only once setModel has run, and another setModel would replace it
    // and lose this connection. That is why showEvent clears and refills TreeModel instead of
    // making a new one.
    connect(tvAlbums->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { DrawCurrentThumbs(); });
    tvAlbums->setContextMenuPolicy(Qt::CustomContextMenu);
    pmAlbums = new QMenu(this);
    QAction* details = pmAlbums->addAction(QStringLiteral("Change details.."));
    details->setObjectName(QStringLiteral("miChgDetails"));
    connect(details, &QAction::triggered, this, [this] { ShowChangeDetails(); });
    // For a scroll area the requested position is in viewport coordinates, so it is mapped from
    // the viewport and not from the tree itself.
    connect(tvAlbums, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmAlbums->popup(tvAlbums->viewport()->mapToGlobal(at)); });
    ThumbViewChgs = new TThumbView(splitter);
    ThumbViewChgs->setObjectName(QStringLiteral("ThumbViewChgs"));
    ThumbViewChgs->ShowAsChangeList();
    // A change's description is long: its tooltip stays up while the mouse rests on the cell.
    ThumbViewChgs->TooltipShowMs = kTooltipShowMs;
    ThumbViewChgs->AllowMultiSelect = true;
    // Nothing may be thrown out of this slot: Qt does not support exceptions passing through its
    // event handling.
    connect(ThumbViewChgs, &TThumbView::OnNeedThumbnail, this, [this](TPict* pict) {
        try {
            if (pict) {
                GetThumbnail(*pict);
            }
        } catch (const std::exception& e) {
            // Asked for while painting: the cell stays without its thumbnail.
            AddToLog(ExceptionMessage(e));
        }
    });
    // Index 1 is the grid, because the splitter numbers its children in the order they were
    // created, tree first.
    splitter->setStretchFactor(1, 3);
    layout->addWidget(splitter, 1);
    auto* bottom = new QHBoxLayout;
    BtnThumbSize = new QPushButton(QStringLiteral("Large"), this);
    BtnThumbSize->setObjectName(QStringLiteral("BtnThumbSize"));
    BtnThumbSize->setToolTip(QStringLiteral("Change the size of the thumbnails"));
    pmThumbSize = new QMenu(BtnThumbSize);
    pmThumbSize->setObjectName(QStringLiteral("pmThumbSize"));
    miSmall = pmThumbSize->addAction(QStringLiteral("Small"));
    miMedium = pmThumbSize->addAction(QStringLiteral("Medium"));
    MiLarge = pmThumbSize->addAction(QStringLiteral("Large"));
    miXLarge = pmThumbSize->addAction(QStringLiteral("Automatic"));
    miXLarge->setCheckable(true);
    miXLarge->setChecked(true);
    for (QAction* size : pmThumbSize->actions()) {
        connect(size, &QAction::triggered, this, [this] { ResetThumbnailDisplay(); });
    }
    BtnThumbSize->setMenu(pmThumbSize);
    BtnThumbSize->hide();
    bottom->addWidget(BtnThumbSize);
    bottom->addStretch();
    BtnClose = new QPushButton(QStringLiteral("Close"), this);
    BtnClose->setDefault(true);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(BtnClose);
    layout->addLayout(bottom);
    FSource = std::make_unique<TPictListGridSource>(Changes.GetPictList());
}

// The grid is a child widget and is destroyed by the base class, after the members. Its pointer to
// FSource is therefore cleared here, before FSource goes.
TFormSyncDetails::~TFormSyncDetails() {
    ThumbViewChgs->PictList = nullptr;
    StopThumbThread();
}

// Fills the dialog once per showing; a further show event while FIsShown is set changes nothing.
// After done has cleared the flag, the next showing rebuilds the tree and starts a new thread.
void TFormSyncDetails::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (FIsShown) {
        return;
    }
    // Selection signals raised while the tree is cleared and refilled find FIsShown still false,
    // so DrawCurrentThumbs only produces an empty list for them.
    TreeModel->clear();
    Changes.GetAlbums().RefreshTreeView(
        *TreeModel, kTreeMergeView | kTreeShowAllAlbums | kTreeShowPlainAlbums | kTreeShowSmartAlbums, true,
        nullptr);
    tvAlbums->expandAll();
    ThumbViewChgs->PictList = FSource.get();
    ThumbViewChgs->TooltipMergeDebug = AmPrefs && AmPrefs->DebugSync;
    ResetThumbnailDisplay();
    StartThumbThread();
    // Must be set before the call below, which shows no pictures while the flag is false.
    FIsShown = true;
    DrawCurrentThumbs();
}

// Accepting and rejecting both end here. The flag is cleared first, so a late selection change can
// no longer fill the grid.
void TFormSyncDetails::done(int result) {
    FIsShown = false;
    ThumbViewChgs->PictList = nullptr;
    // A failure to stop the thread is logged and swallowed, so the dialog still closes.
    try {
        StopThumbThread();
    } catch (const std::exception& e) {
        AddToLogFile("Problem closing FormSyncDetails (did not display to user): " + ExceptionMessage(e),
                     false);
    }
    QDialog::done(result);
}

// The displays are set up anew before entry 4 is read; if that entry is null the grid keeps the
// display it has.
void TFormSyncDetails::ResetThumbnailDisplay() {
    InitDialogThumbnailDisplays();
    if (TThumbnailDisplay* display = ThumbnailDisplays[4]) {
        ThumbViewChgs->SetThumbnailDisplay(*display);
    }
}

// Does nothing when a thread is already there or no factory is installed; GetThumbnail copes with
// a null ThumbThread.
void TFormSyncDetails::StartThumbThread() {
    if (ThumbThread || !SyncDetailsThumbThreadMaker()) {
        return;
    }
    ThumbThread = SyncDetailsThumbThreadMaker()(FUserId);
    // The callback captures the dialog, so StopThumbThread has to clear it before the thread may
    // outlive the dialog.
    ThumbThread->OnThumbnailFetched = [this](TPict& pict) {
        try {
            ThumbViewChgs->RedrawPic(&pict);
        } catch (const std::exception&) {
            // A cell not redrawn now is drawn with its thumbnail on the grid's next paint.
        }
    };
}

// The thread is asked to end and given a bounded time; one that will not end is never killed
// (that could leave its locks held) but left to free itself once it does. Its events are
// dropped once it was asked to end, so none reaches the closed dialog.
void TFormSyncDetails::StopThumbThread() {
    if (!ThumbThread) {
        return;
    }
    ThumbThread->OnThumbnailFetched = nullptr;
    if (ThumbThread->StopWithin(kThumbThreadStopMs)) {
        ThumbThread.reset();
        return;
    }
    AddToLogFile(
        QStringLiteral("Terminating FormSyncDetails.ThumbThread (because it would not exit normally) !"),
        true);
    // Ownership passes from the unique_ptr to the thread's own finished signal, since destroying a
    // QThread that still runs ends the program.
    TThumbFetchThread* left = ThumbThread.release();
    connect(left, &QThread::finished, left, &QObject::deleteLater);
    // The thread may have finished between the timeout and the connect, in which case the signal
    // was missed and the deletion is scheduled here. If both paths schedule it, the second
    // deleteLater has no further effect.
    if (left->isFinished()) {
        left->deleteLater();
    }
}

// Rebuilds Shown from the current tree node. With no current node, or while the dialog is not
// shown, the list stays empty and the grid is cleared by the same ShowInOrder call.
void TFormSyncDetails::DrawCurrentThumbs() {
    CvGuard("Error drawing current thumbnails: ", [&] {
        Shown.clear();
        const QModelIndex current = tvAlbums->currentIndex();
        TCvAlbum* album = nullptr;
        if (FIsShown && current.isValid()) {
            TCvAlbums& albums = Changes.GetAlbums();
            TCvGroup* group = albums.FindGroupByTreeObj(TreeObjOf(TreeModel->itemFromIndex(current)));
            // From here at most one of album and group is set. A user group keeps group; other
            // nodes are reduced to their album, and when both end up null no membership filter
            // applies.
            if (group && group->GroupType != gtUserGrp) {
                album = group->Album();
                group = nullptr;
            }
            // "All" and the system albums hold no pictures of their own: they show every change.
            if (album && album->IsSystemAlbum) {
                album = nullptr;
            }
            // A group also stands for the children AddChildren appends: with two of them, groups
            // holds three ids and a picture in any one of the three is shown.
            std::vector<TGUID> groups;
            if (group) {
                std::vector<TCvGroup*> all{group};
                group->AddChildren(all);
                for (TCvGroup* g : all) {
                    groups.push_back(g->GetId());
                }
            }
            for (const auto& pict : Changes.GetPictList().Picts()) {
                // A merge action of 0 means the picture does not change, so it is left out
                // whatever node is selected.
                if (pict->Data.merge == 0) {
                    continue;
                }
                if (album && !pict->IsInAlbum(album->AlbumId())) {
                    continue;
                }
                if (group && std::none_of(groups.begin(), groups.end(),
                                          [&](const TGUID& id) { return pict->IsInGroup(id); })) {
                    continue;
                }
                Shown.push_back(pict.get());
            }
        }
        ShowInOrder(album);
    });
}

// The grid shows the change index's displayed list: an album's pictures by its own order,
// others by file name.
void TFormSyncDetails::ShowInOrder(const TCvAlbum* album) {
    // Summed in 64 bits because a selection easily passes the 32-bit range: 600 pictures of
    // 5,000,000 bytes make 3,000,000,000, above 2,147,483,647.
    qint64 size = 0;
    for (TPict* pict : Shown) {
        size += pict->Data.filesize;
        // Each picture carries a single current sequence number, so it is set for the album being
        // shown or reset to -1 before the list is sorted.
        if (album) {
            pict->SetSeqToAlbum(album->AlbumId());
        } else {
            pict->FCurSeq = -1;
        }
    }
    TPictList& list = Changes.GetPictList();
    // A copy is handed over, so Shown keeps its contents until the sorted list replaces it below.
    list.SetFilteredPicts(std::vector<TPict*>(Shown), size);
    if (album) {
        list.SetFilteredSort(album->sort_order, album->sort_ascending);
    } else {
        list.SetFilteredSort(atFilename, true);
    }
    // Read back after sorting so that Shown has the same order as the grid. Only then is the grid
    // told to lay out and repaint.
    Shown = list.FilteredPicts();
    ThumbViewChgs->RecomputeThumbnails();
    ThumbViewChgs->RefreshDisplayedPics();
}

// Fills the picture's thumbnail from a record with the same CRC and file size, first in the change
// index, then in the open library. If neither has one loaded, the thread is asked for it.
void TFormSyncDetails::GetThumbnail(TPict& pict) {
    CvGuard("FormSyncDetails.GetThumbnail: ", [&] {
        TPict* cached = Changes.GetPictList().LocateCachedThumbnail(pict.GetCrc(), pict.Data.filesize);
        // The lookup may return the very picture that lacks the thumbnail; that counts as not
        // found, and the library is tried.
        if ((!cached || cached == &pict) && Library) {
            cached = Library->GetPictList().LocateCachedThumbnail(pict.GetCrc(), pict.Data.filesize);
        }
        if (cached && cached != &pict && cached->VerifyThumbnailIsLoaded()) {
            pict.CopyThumbnail(*cached);
        }
        if (!pict.HasThumbnailLoaded()) {
            if (ThumbThread) {
                ThumbThread->GetThumbnail(&pict);
            }
            // Marked even without a thread, so the picture is in the waiting state whether or not
            // a fetch was started.
            pict.MarkWaitingToBuild();
        }
    });
}

// Opens the details for the current node if it has an album; a node without one, or no current
// node, is silently ignored.
void TFormSyncDetails::ShowChangeDetails() {
    try {
        const QModelIndex current = tvAlbums->currentIndex();
        if (!current.isValid()) {
            return;
        }
        TCvGroup* group =
            Changes.GetAlbums().FindGroupByTreeObj(TreeObjOf(TreeModel->itemFromIndex(current)));
        if (group && group->Album()) {
            ShowChgDetail(group->Album()->album_name, group->Album()->GetMergeDescr(), this);
        }
    } catch (const std::exception& e) {
        throw ECvException::CreateFromException(e, "Error with miChgDetailsClick: " + ExceptionMessage(e));
    }
}

// CustomizeWindowHint drops the default title bar buttons and only the title is asked for, so
// Button1 takes the place of the missing close button.
TFormChgDetail::TFormChgDetail(const QString& name, const QString& change, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Change Details"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QHBoxLayout;
    grid->addWidget(new QLabel(QStringLiteral("Name"), this));
    LblName = new QLabel(name, this);
    LblName->setObjectName(QStringLiteral("LblName"));
    grid->addWidget(LblName, 1);
    layout->addLayout(grid);
    auto* second = new QHBoxLayout;
    second->addWidget(new QLabel(QStringLiteral("Change(s)"), this));
    LblChg = new QLabel(change, this);
    LblChg->setObjectName(QStringLiteral("LblChg"));
    LblChg->setWordWrap(true);
    second->addWidget(LblChg, 1);
    layout->addLayout(second);
    Button1 = new QPushButton(QStringLiteral("Close"), this);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(Button1, 0, Qt::AlignRight);
    resize(360, 140);
}

// Blocks until the dialog is closed, so the indexes passed in need to live only for the call. An
// empty caption keeps the title set by the constructor.
void ShowSyncDetails(TCvIndexFile& changes, const QString& caption, const QString& userId,
                     TCvIndexFile* library, QWidget* parent) {
    CvGuard("ShowSyncDetails: ", [&] {
        TFormSyncDetails form(changes, userId, parent);
        // Set before exec, because thumbnails are requested as soon as the grid paints.
        form.Library = library;
        if (!caption.isEmpty()) {
            form.setWindowTitle(caption);
        }
        form.exec();
    });
}

void ShowChgDetail(const QString& name, const QString& change, QWidget* parent) {
    CvGuard("ShowChgDetail: ", [&] {
        if (TFormSyncDetails::ChangeDetailShower()) {
            TFormSyncDetails::ChangeDetailShower()(name, change);
            return;
        }
        TFormChgDetail form(name, change, parent);
        form.exec();
    });
}
