/*
 * Shows a folder tree beside a thumbnail grid and keeps the grid, the library's picture list and
 * the timeline in step with the chosen folder. A tree selection goes through UserChangedFolder and
 * DisplaySelectedNode to ChangeDir, which sets FCurFolder, rebuilds the filters and asks the
 * thumbnail thread for a scan; HandleNewPics merges scanned records into the list. FCurFolder is
 * the folder loaded in the grid, while GetCurFolder reads the tree's current node, and blanking
 * the first makes the next ChangeDir read the folder again. Initialize has to run first, since
 * ChangeDir does nothing before it.
 */
#include "main/explorer/ExplorerView.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "admin/AmPrefs.h"
#include "controls/grid/ThumbView.h"
#include "controls/timeline/SelTime.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"
#include "main/work/ThumbViewThread.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {
// The folder tree's width is held above 190 and below 500 pixels.
constexpr int kMinTreeWidth = 191;
constexpr int kMaxTreeWidth = 499;
} // namespace

// Folders are compared as plain strings, so each must be brought to one spelling first:
// "/home/a/../b/" becomes "/home/b", with no trailing slash. An empty path becomes "/", so a key
// is never empty and never equals a blanked FCurFolder.
QString ExplorerFolderKey(const QString& folder) {
    QString key = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    return key.isEmpty() ? QStringLiteral("/") : key;
}

// ---- The tree's model ----------------------------------------------------------------------------

TExplorerTreeModel::TExplorerTreeModel(QObject* parent) : QSortFilterProxyModel(parent) {}

// Only the name column's icon is replaced, and only for watch folders; other roles and folders get
// the source model's answer. The icon is loaded once, at the first watch folder drawn.
QVariant TExplorerTreeModel::data(const QModelIndex& index, int role) const {
    if (role == Qt::DecorationRole && index.column() == 0 && Source && IsWatchFolder) {
        const QString path = Source->filePath(mapToSource(index));
        if (IsWatchFolder(path)) {
            static const QIcon icon(QStringLiteral(":/EXP_VIEW_WATCHDIR.png"));
            return icon.isNull() ? QApplication::style()->standardIcon(QStyle::SP_DirHomeIcon) : icon;
        }
    }
    return QSortFilterProxyModel::data(index, role);
}

// The flag is added to every index, even the invalid one for the blank area; canDropMimeData is
// what narrows drops to real nodes.
Qt::ItemFlags TExplorerTreeModel::flags(const QModelIndex& index) const {
    return QSortFilterProxyModel::flags(index) | Qt::ItemIsDropEnabled;
}

// An edit here renames the folder on disk, because the file system model is writable. Refusing "."
// and ".." and invalid names before passing the value on leaves the folder under its old name.
bool TExplorerTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role == Qt::EditRole) {
        const QString name = value.toString();
        if (name == QLatin1String(".") || name == QLatin1String("..") || !IsValidFilename(name)) {
            return false;
        }
    }
    return QSortFilterProxyModel::setData(index, value, role);
}

QStringList TExplorerTreeModel::mimeTypes() const {
    return {QStringLiteral("text/uri-list")};
}

// The action and position do not matter, only that files are dragged over a node. An invalid
// parent means the blank area, which names no target folder.
bool TExplorerTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                         const QModelIndex& parent) const {
    return data && data->hasUrls() && parent.isValid();
}

// The file system model would move dropped files itself; the tree's drop handler hands them to
// the copy and move window instead, with its questions about existing files.
bool TExplorerTreeModel::dropMimeData(const QMimeData*, Qt::DropAction, int, int, const QModelIndex&) {
    return false;
}

// ---- The view ------------------------------------------------------------------------------------

TFormExplorerView::TFormExplorerView(TFormAlbumView& album, QWidget* parent)
    : TFormBaseView(parent), FAlbum(album) {
    setObjectName(QStringLiteral("FormExplorerView"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Splitter = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(Splitter);

    PanelLHS = new QWidget(Splitter);
    auto* left = new QVBoxLayout(PanelLHS);
    left->setContentsMargins(0, 0, 0, 0);
    FFsModel = new QFileSystemModel(this);
    FFsModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    FFsModel->setResolveSymlinks(false);
    FFsModel->setReadOnly(false);
    FFsModel->setRootPath(QStringLiteral("/"));
    TreeModel = new TExplorerTreeModel(this);
    TreeModel->Source = FFsModel;
    TreeModel->setSourceModel(FFsModel);
    // The lambda reads FIndexFile each time it is asked, so an index file taken over later by
    // Initialize is used without setting the callback again.
    TreeModel->IsWatchFolder = [this](const QString& path) {
        return FIndexFile && FIndexFile->IsPathAWatchDir(path);
    };
    JamShellTree1 = new QTreeView(PanelLHS);
    JamShellTree1->setObjectName(QStringLiteral("JamShellTree1"));
    JamShellTree1->setModel(TreeModel);
    for (int column = 1; column < FFsModel->columnCount(); ++column) {
        JamShellTree1->hideColumn(column);
    }
    JamShellTree1->setHeaderHidden(true);
    JamShellTree1->setAcceptDrops(true);
    JamShellTree1->setDragDropMode(QAbstractItemView::DropOnly);
    // In-place editing starts only from code, when CreateSubfolder calls edit; a double click or
    // key press never renames a folder.
    JamShellTree1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt delivers drops on an item view to its viewport, so the filter has to sit there to see
    // them before the tree does.
    JamShellTree1->viewport()->installEventFilter(this);
    left->addWidget(JamShellTree1);
    // This fires for mouse, keyboard and code alike. SelectInTree blocks it while it moves the
    // selection itself.
    connect(JamShellTree1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { UserChangedFolder(); });

    pmExplorerTree = new QMenu(this);
    pmExplorerTree->addAction(QStringLiteral("Create Subfolder"), this, [this] { CreateSubfolder(); });
    // Until the main window hands over its commands, the tree has its own watch-folder item.
    miWatchDirCmd = pmExplorerTree->addAction(QStringLiteral("Add to watchdirs"), this,
                                              [this] { AddOrRemoveCurFolderAsWatchFolder(); });
    JamShellTree1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Caption and enabled state depend on the folder current at that moment, so they are worked
    // out each time the menu opens.
    connect(JamShellTree1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        miWatchDirCmd->setText(WatchDirCommandCaption());
        miWatchDirCmd->setEnabled(OkToAddOrRemoveCurFolderAsWatchFolder());
        pmExplorerTree->popup(JamShellTree1->viewport()->mapToGlobal(pos));
    });

    auto* right = new QWidget(Splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    ToolbarExplorerPics = new QToolBar(right);
    ToolbarExplorerPics->setObjectName(QStringLiteral("ToolbarExplorerPics"));
    ToolbarExplorerPics->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    LblImportInfo =
        new QLabel(QStringLiteral("   Pictures must be imported to modify."), ToolbarExplorerPics);
    LblImportInfo->setObjectName(QStringLiteral("LblImportInfo"));
    ToolbarExplorerPics->addWidget(LblImportInfo);
    ToolbarExplorerPics->hide();
    rightLayout->addWidget(ToolbarExplorerPics);
    ThumbViewExplorer = new TThumbView(right);
    ThumbViewExplorer->setObjectName(QStringLiteral("ThumbViewExplorer"));
    ThumbViewExplorer->setProperty("tag", 99);
    ThumbViewExplorer->AllowMultiSelect = true;
    ThumbViewExplorer->AllowDragIn = true;
    ThumbViewExplorer->AllowDragOut = true;
    ThumbViewExplorer->AllowReordering = false;
    ThumbViewExplorer->SetAllowDragMove(true);
    rightLayout->addWidget(ThumbViewExplorer, 1);
    FThumbView = ThumbViewExplorer;
    connect(ThumbViewExplorer, &TThumbView::OnTargetDrop, this,
            [this](const QStringList& files, bool copy) { PerformCopyOrPaste(files, copy); });
    connect(ThumbViewExplorer, &TThumbView::OnNeedThumbnail, this,
            [this](TPict* pict) { GetThumbnail(pict); });
    connect(ThumbViewExplorer, &TThumbView::OnClearFilter, this, [this] { ClearFilter(); });
    Splitter->addWidget(PanelLHS);
    Splitter->addWidget(right);
    // The tree keeps its width when the window grows, and never leaves 191..499 pixels.
    PanelLHS->setMinimumWidth(kMinTreeWidth);
    PanelLHS->setMaximumWidth(kMaxTreeWidth);
    // A splitter lets a child be dragged shut in spite of its minimum width unless collapsing is
    // turned off for it.
    Splitter->setCollapsible(0, false);
    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({kMinTreeWidth, 600});
    FormCreate();
    FThumbView = ThumbViewExplorer;
}

// The picture list belongs to the index file, not to this view. The grid lets go of it here
// because child widgets are destroyed later, in the base widget's destructor.
TFormExplorerView::~TFormExplorerView() {
    if (ThumbViewExplorer) {
        ThumbViewExplorer->SetPictList(nullptr);
    }
}

// Takes the thread and index file from the album, which must have them by now. The folder
// remembered in the preferences only goes into FStartFolder; OnDisplay opens it. FInitialized is
// set last, so a failure on the first call leaves folder changes switched off.
void TFormExplorerView::Initialize() {
    CvGuard("Unable with TFormExplorerView.Initialize: ", [&] {
        FThumbThread = FAlbum.ThumbThread();
        FIndexFile = FAlbum.IndexFile();
        ThumbViewExplorer->SetPictList(FIndexFile ? &FIndexFile->GetPictList() : nullptr);
        FStartFolder = AmPrefs ? AmPrefs->LastExpPath : QString();
        FInitialized = true;
    });
}

// The action list is read before anything is inserted, so its first entry is still the label's:
// the import command lands in front of the label and the location command at the end.
void TFormExplorerView::SetPicsToolbarCommands(QAction* import, QAction* assignLocation) {
    const QList<QAction*> label = ToolbarExplorerPics->actions();
    if (import) {
        ToolbarExplorerPics->insertAction(label.value(0), import);
    }
    if (assignLocation) {
        ToolbarExplorerPics->addAction(assignLocation);
    }
}

// Rebuilds the menu in a fixed order: create subfolder, import, watch folder. A watchDir command
// passed in takes the place of miWatchDirCmd, so from then on the context menu handler sets the
// caption and state of that shared command.
void TFormExplorerView::SetTreeCommands(QAction* import, QAction* watchDir) {
    pmExplorerTree->clear();
    pmExplorerTree->addAction(QStringLiteral("Create Subfolder"), this, [this] { CreateSubfolder(); });
    if (import) {
        pmExplorerTree->addAction(import);
    }
    if (watchDir) {
        miWatchDirCmd = watchDir;
    }
    pmExplorerTree->addAction(miWatchDirCmd);
}

// Null when no timeline callback is set or it yields none, so callers test the result before use.
TSelTime* TFormExplorerView::Timeline() const {
    return MainTimeline ? MainTimeline() : nullptr;
}

// Answers with the tree's current node, which can differ from FCurFolder, the folder the grid has
// loaded. With no current node the answer is the root.
QString TFormExplorerView::GetCurFolder() const {
    const QModelIndex current = JamShellTree1->currentIndex();
    if (!current.isValid()) {
        return QStringLiteral("/");
    }
    return ExplorerFolderKey(FFsModel->filePath(TreeModel->mapToSource(current)));
}

// Without an index file the answer is false, and the folder is treated as lying outside the
// library.
bool TFormExplorerView::IsInsideOnlineWatchFolder(const QString& folder) const {
    return FIndexFile && FIndexFile->GetPicDirs().IsPathWithinWatchFolders(folder + u'/', false);
}

void TFormExplorerView::SelectInTree(const QString& folder) {
    const QModelIndex index = TreeModel->mapFromSource(FFsModel->index(folder));
    if (index.isValid()) {
        // Without the block, setting the current index would run UserChangedFolder, which clears
        // the timeline's range and calls back into ChangeDir. A folder the model does not know
        // leaves the selection as it was.
        const QSignalBlocker block(JamShellTree1->selectionModel());
        JamShellTree1->setCurrentIndex(index);
        JamShellTree1->scrollTo(index);
    }
}

// Brings tree, tool bars, filter and scan to one folder. The tree and tool bars are updated even
// when the folder is already loaded, because its watch state may have changed in the meantime; the
// rest runs only for a different folder.
void TFormExplorerView::ChangeDir(const QString& folderIn) {
    CvGuard("Error with TFormExplorerView.ChangeDir: ", [&] {
        if (!FInitialized) {
            return;
        }
        const QString folder = ExplorerFolderKey(folderIn);
        SelectInTree(folder);
        FInWatchFolder = IsInsideOnlineWatchFolder(folder);
        ToolbarExplorerPics->setVisible(!FInWatchFolder);
        // The main edit tool bar gives way to this one (as the main window arranges it when the
        // view changes).
        if (FormMainFrm && FormMainFrm->CurViewIndex == TFormMainFrm::viewExplorer) {
            FormMainFrm->ToolbarEdit->setVisible(FInWatchFolder);
        }
        // Callers that need the same folder read again blank FCurFolder first. A key is at least
        // "/", so it then differs and the whole load runs.
        if (folder == FCurFolder) {
            return;
        }
        // The dates of the previous folder's pictures go; OnNewThumbnail adds dates again as
        // thumbnails arrive.
        if (TSelTime* timeline = Timeline()) {
            timeline->ClearAllDates();
            timeline->RecomputeYears();
            timeline->update();
        }
        StopScanning();
        if (ShowThreadStatus) {
            ShowThreadStatus(QString());
        }
        // This must come before SetupFilter, which builds the folder criterion from FCurFolder; in
        // the other order the grid would be filtered to the previous folder.
        FCurFolder = folder;
        SetupFilter();
        ScanFolder(folder);
        // Shows at once what the list already holds for the folder, without waiting for the scan.
        RefreshDisplayedPics();
        FAlbum.WatchOtherDir(folder);
    });
}

// Does nothing until Initialize has supplied both the thread and the index file. Outstanding work
// is cleared before the new request is made, since clearing afterwards could take that request
// with it.
void TFormExplorerView::ScanFolder(const QString& folder) {
    CvGuard("Error with TFormExplorerView.ScanFolder: ", [&] {
        if (!FThumbThread || !FIndexFile) {
            return;
        }
        FIndexFile->GetPictList().ResetThumbnails(true, true, true);
        FThumbThread->ClearOutstandingWork();
        FThumbThread->ScanFolder(nullptr, folder, 3, false, false);
    });
}

// Works with two filters: FCurFilter holds the user's criteria and the timeline's range,
// FSystemFilter the limits of this view. The system filter is set up anew on each call and then
// tied to FCurFolder, so "/home/a/pics" goes in as "/home/a/pics/". The selected list is rebuilt
// last, once the filters have been applied.
void TFormExplorerView::SetupFilter() {
    CvGuard("Error with TFormExplorerView.SetupFilter: ", [&] {
        if (!FIndexFile) {
            return;
        }
        TSelTime* timeline = Timeline();
        if (timeline) {
            AddTimelineToFilter(*FCurFilter, timeline);
        }
        TPicFilter& system = *FSystemFilter;
        InitializeSystemFilter(system, false);
        system.RemoveCriteriaByFldType(fdcFilename);
        system.AddFiltDir(FCurFolder + u'/');
        // This view alone shows the files of folders outside the library.
        system.IncludesBrowsed = true;
        // Both filters need the flag, because a picture has to pass both to be shown, as
        // OnNewThumbnail also tests. HandleNewPics marks files outside the watch folders as
        // Browsed.
        FCurFilter->IncludesBrowsed = true;
        ApplyFilterandSetupTimeline(FCurFilter.get(), system, timeline, nullptr);
        ApplyFiltersAndSort(FCurFilter.get(), system, FSortAscending, FSortOrder, nullptr);
        RebuildSelectedList();
    });
}

// While refreshes are suspended this returns without clearing FNeedsRefresh, so the next
// HandleNewPics tries again. The filter is set up before the grid is redrawn, as the grid shows
// the filtered pictures.
void TFormExplorerView::RefreshDisplayedPics() {
    if (FSuspendRefresh || !FIndexFile) {
        return;
    }
    PlainGuard("Error with TFormExplorerView.RefreshDisplayedPics: ", [&] {
        SetupFilter();
        ThumbViewExplorer->RefreshDisplay();
        OnSelectionChange(nullptr);
        FNeedsRefresh = false;
        SetupActiveFilterMsg();
    });
}

void TFormExplorerView::UserChangedFolder() {
    CvGuard("Error with TFormExplorerView.UserChangedFolder: ", [&] {
        if (!FInitialized) {
            return;
        }
        if (TSelTime* timeline = Timeline()) {
            // The range must go before the folder is loaded: SetupFilter copies the timeline into
            // the user's filter, and dates picked for the old folder would hide pictures in the
            // new one.
            timeline->ClearSelectedRange();
        }
        DisplaySelectedNode();
        FFolderChosen = true;
    });
}

void TFormExplorerView::DisplaySelectedNode() {
    CvGuard("Error with TFormExplorerView.DisplaySelectedNode: ", [&] {
        const QString folder = GetCurFolder();
        ChangeDir(folder);
        // ChangeDir returns early when the folder is already loaded, for example after OnDisplay
        // opened it. FLastDisplayedFolder is set only here, so a folder first chosen in the tree
        // after that still gets its refresh.
        if (folder != FLastDisplayedFolder) {
            RefreshDisplayedPics();
            FLastDisplayedFolder = folder;
        }
    });
}

void TFormExplorerView::PurgeIndexFile() {
    CvGuard("Error with TFormExplorerView.PurgeIndexFile: ", [&] {
        FCurFolder.clear();
        ChangeDir(GetCurFolder());
    });
}

// Clears FStartFolder as well as FCurFolder, so a caller that wants to return to the folder must
// save it before the call, as OnHidingView does.
void TFormExplorerView::CloseAllWork() {
    CvGuard("Error with TFormExplorerView.CloseAllWork: ", [&] {
        FAlbum.StopWatchOtherDir();
        FStartFolder.clear();
        StopScanning();
        FCurFolder.clear();
    });
}

// The selection is kept as a flag on each picture, so the old flags are cleared, one is set, and
// the selected list is rebuilt from them. A name not found leaves nothing selected.
void TFormExplorerView::LocateSelectPic(const QString& fileName) {
    CvGuard("Error with TFormExplorerView.LocateSelectPic: ", [&] {
        UnselectAll();
        ClearAllSelectedLists();
        if (FIndexFile) {
            if (TPict* pict = FIndexFile->GetPictList().LocatePicByName(fileName)) {
                pict->FSelected = true;
            }
        }
        RebuildSelectedList();
    });
}

// Only notes the target; OnDisplay opens the folder and selects the file. For "/photos/2020/a.jpg"
// the start folder is "/photos/2020". Call it after Initialize, which overwrites FStartFolder, and
// before the view is shown.
void TFormExplorerView::OpenExplorerTo(const QString& fileName) {
    FStartFolder = QFileInfo(fileName).absolutePath();
    FLocatePic = fileName;
}

void TFormExplorerView::FinishedEditingKeywords(const QString& keywords, bool add, bool replace) {
    CvGuard("FormExplorerView.FinishedEditingKeywords: ", [&] {
        ApplyKeywordsToSelection(keywords, add, replace, true);
        SelectedPicsChanged();
        FAlbum.SaveChanges();
    });
}

// Inside a watch folder any selection will do. Outside, exactly one picture that already has a GPS
// position is needed, so two selected pictures give false there even if both have one.
bool TFormExplorerView::OkToAssignLocation() {
    const std::vector<TPict*>* selected = GetSelectedList();
    if (FInWatchFolder) {
        return selected && !selected->empty();
    }
    return selected && selected->size() == 1 && selected->front()->HasGPSLocation();
}

// An unset IsLibraryWritable counts as not writable, so the command stays off.
bool TFormExplorerView::OkToImport() {
    return !FInWatchFolder && IsLibraryWritable && IsLibraryWritable();
}

void TFormExplorerView::DisplayImportWizard() {
    CvGuard("FormExplorerView.DisplayImportWizard: ", [&] {
        QStringList files;
        for (TPict* pict : *GetSelectedList()) {
            files << pict->FileName();
        }
        // With no main window or no wizard command set, start is empty and nothing happens. The
        // grid is refreshed only when the wizard returns true.
        const auto& start = FormMainFrm ? FormMainFrm->Commands.StartImportWizardForPath : nullptr;
        if (start && start(GetCurFolder(), files)) {
            RefreshDisplayedPics();
        }
    });
}

// A folder may be added only if no watch folder covers it, and removed only if it is a watch
// folder itself. With "/pics" watched, "/pics" gives true (remove), "/pics/2020" false, and
// "/music" true (add).
bool TFormExplorerView::OkToAddOrRemoveCurFolderAsWatchFolder() {
    return PlainGuard("FormExplorerView.OkToAddOrRemoveCurFolderAsWatchFolder: ", [&] {
        if (!IsLibraryWritable || !IsLibraryWritable() || !FIndexFile) {
            return false;
        }
        if (FIndexFile->GetPicDirs().IsPathWithinWatchFolders(GetCurFolder() + u'/', true)) {
            return FIndexFile->IsPathAWatchDir(GetCurFolder());
        }
        return true;
    });
}

// Uses the same test as AddOrRemoveCurFolderAsWatchFolder, so the caption always names what the
// command will do.
QString TFormExplorerView::WatchDirCommandCaption() {
    return FIndexFile && FIndexFile->IsPathAWatchDir(GetCurFolder()) ? QStringLiteral("Remove from watchdirs")
                                                                     : QStringLiteral("Add to watchdirs");
}

void TFormExplorerView::AddOrRemoveCurFolderAsWatchFolder() {
    CvGuard("FormExplorerView.AddOrRemoveCurFolderAsWatchFolder: ", [&] {
        const QString folder = GetCurFolder();
        if (FIndexFile && FIndexFile->IsPathAWatchDir(folder)) {
            FAlbum.RemoveWatchDir(folder + u'/', true);
            FAlbum.UserChangedPicDirs();
            FAlbum.SaveChanges();
        } else {
            FAlbum.AddWatchFolder(folder + u'/', true);
        }
        // The folder itself has not changed, only its standing, so both remembered folders are
        // blanked to get past the equality tests in ChangeDir and DisplaySelectedNode.
        FLastDisplayedFolder.clear();
        FCurFolder.clear();
        UserChangedFolder();
    });
}

QString TFormExplorerView::CreateSubfolder() {
    return CvGuard("FormExplorerView.CreateFolder1Click: ", [&] {
        const QString parent = GetCurFolder();
        QString name = QStringLiteral("New Folder");
        // Tries "New Folder", then "New Folder (2)", "New Folder (3)" and so on until a name is
        // free.
        for (int n = 2; QFileInfo::exists(parent + u'/' + name); ++n) {
            name = QStringLiteral("New Folder (%1)").arg(n);
        }
        const QModelIndex made = FFsModel->mkdir(FFsModel->index(parent), name);
        if (!made.isValid()) {
            throw ECvPlainError("Unable to create the folder " + parent + u'/' + name);
        }
        const QModelIndex shown = TreeModel->mapFromSource(made);
        // The selection signal is not blocked here, so the view moves into the new folder before
        // its name is opened for editing. The path returned carries the name as created, not what
        // the user then types.
        JamShellTree1->setCurrentIndex(shown);
        JamShellTree1->edit(shown);
        return parent + u'/' + name;
    });
}

// ---- Base view operations ------------------------------------------------------------------------

int TFormExplorerView::GetSplitterPos() {
    return PanelLHS->width();
}

// Widths outside the tree's range are refused, as the splitter refuses them.
void TFormExplorerView::SetSplitterPos(int width) {
    // Both ends are allowed: 191 and 499 are applied, while 190 and 500 change nothing.
    if (width >= kMinTreeWidth && width <= kMaxTreeWidth) {
        // The grid's share is kept at 1 or more, since the splitter can still be narrower than the
        // tree asks for: 300 in a splitter 250 wide would give -50.
        Splitter->setSizes({width, std::max(1, Splitter->width() - width)});
    }
}

bool TFormExplorerView::TreeHasFocus() const {
    return JamShellTree1->hasFocus();
}

// The numbers match the effects used in DropOnFolder, 1 for copy and 2 for move. The clipboard
// takes ownership of the data.
void TFormExplorerView::CopyFolderToClipboard(bool cut) {
    QApplication::clipboard()->setMimeData(TThumbView::MakeFileMimeData({GetCurFolder()}, cut ? 2 : 1));
}

void TFormExplorerView::EditCopy() {
    CvGuard("Error with TFormExplorerView.EditCopy: ", [&] {
        if (TreeHasFocus()) {
            CopyFolderToClipboard(false);
        } else {
            // The request object is shared with drag and drop, so a right-button flag left from an
            // earlier drag is cleared before a keyboard or menu copy.
            Request().RightButtonDrag = false;
            CopySelectedPicsToClipboard(false);
        }
    });
}

void TFormExplorerView::EditCut() {
    CvGuard("Error with TFormExplorerView.EditCut: ", [&] {
        if (TreeHasFocus()) {
            CopyFolderToClipboard(true);
        } else {
            Request().RightButtonDrag = false;
            CopySelectedPicsToClipboard(true);
        }
    });
}

// Album and group are cleared because the request is shared and may still name an earlier target;
// in this view the target is always a folder.
void TFormExplorerView::SetupCopyTargetDataByCurSelection() {
    CvGuard("Error with TFormExplorerView.SetupCopyTargetDataByCurSelection: ", [&] {
        Request().TargetAlbum = nullptr;
        Request().TargetGroup = nullptr;
        Request().TargetFolder = GetCurFolder();
    });
}

// Scanning stops before files are copied or moved. Afterwards the tree's folder is read again from
// disk, since its contents may have changed.
void TFormExplorerView::ProcessCopyPasteRequest() {
    CvGuard("Error with TFormExplorerView.ProcessCopyPasteRequest: ", [&] {
        StopScanning();
        PerformSimpleCopyPaste();
        FCurFolder.clear();
        ChangeDir(GetCurFolder());
    });
}

void TFormExplorerView::DropOnFolder(const QStringList& files, const QString& folder, bool copy,
                                     Qt::MouseButtons buttons, const QPoint& treePoint) {
    CvGuard("FormExplorerView.JamShellTree1BeforeShellDrop: ", [&] {
        TCopyPasteRequest& r = Request();
        r.TargetAlbum = nullptr;
        r.TargetGroup = nullptr;
        r.TargetFolder = ExplorerFolderKey(folder);
        r.Sources = files;
        SetupDropButtonState(buttons);
        constexpr int kEffectCopy = 1;
        constexpr int kEffectMove = 2;
        int effect = copy ? kEffectCopy : kEffectMove;
        // The copy-or-move menu opens where the drop was; its items finish the request.
        const QPoint at = ThumbViewExplorer->mapFromGlobal(JamShellTree1->viewport()->mapToGlobal(treePoint));
        if (SetupCopyPasteMode(QApplication::keyboardModifiers(), at, effect)) {
            ProcessCopyPasteRequest();
            EndCopyPasteRequest();
        }
        // Done on both routes, finished or waiting for the menu, so the next ChangeDir reads the
        // folder again even if it is the same one.
        FCurFolder.clear();
    });
}

// The tree's own drop is always refused; the files go to the copy and move window.
bool TFormExplorerView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != JamShellTree1->viewport() || event->type() != QEvent::Drop) {
        return TFormBaseView::eventFilter(watched, event);
    }
    auto& drop = static_cast<QDropEvent&>(*event);
    const QPoint point = drop.position().toPoint();
    const QModelIndex node = JamShellTree1->indexAt(point);
    const QStringList files = TThumbView::FilesFromMimeData(drop.mimeData());
    // The drag source is told that nothing was done, so one that removes its files after a move
    // leaves them alone. Accepting the event and returning true keeps it from the tree.
    drop.setDropAction(Qt::IgnoreAction);
    drop.accept();
    if (node.isValid() && !files.isEmpty()) {
        const QString folder = FFsModel->filePath(TreeModel->mapToSource(node));
        // Qt does not support exceptions passing through its event handling, so a failed drop is
        // logged here instead.
        try {
            // Ctrl held at the drop asks for a copy; without it the files are to be moved.
            DropOnFolder(files, folder, drop.modifiers() & Qt::ControlModifier, drop.buttons(), point);
        } catch (const std::exception& e) {
            AddToLog(ExceptionMessage(e));
        }
    }
    return true;
}

// A turn of the wheel outside the grid scrolls it when it has the focus.
void TFormExplorerView::wheelEvent(QWheelEvent* event) {
    if (ThumbViewExplorer->GridFocused() && event->angleDelta().y() != 0) {
        // Only the direction counts: a delta of 120 or of 15 gives 1, and -120 gives -1. Sideways
        // turns have no vertical delta and go to the base class.
        WheelScroll(event->angleDelta().y() > 0 ? 1 : -1);
        event->accept();
        return;
    }
    TFormBaseView::wheelEvent(event);
}

void TFormExplorerView::RefreshDisplay() {
    CvGuard("Error with TFormExplorerView.RefreshDisplay: ", [&] {
        FCurFolder.clear();
        ChangeDir(GetCurFolder());
        TFormBaseView::RefreshDisplay();
    });
}

// Merges a scan of FCurFolder into the picture list by marking and sweeping: pictures of the
// folder start as "N", those found on disk become "Y", and what is still "N" at the end is marked
// deleted. With a, b, c known and b, c, d scanned, a is marked deleted and d is added. newFiles
// must therefore hold the folder's full listing, because any file left out would be taken for
// gone.
void TFormExplorerView::HandleNewPics(std::vector<std::unique_ptr<TPict>>& newFiles) {
    CvGuard(" Error in FormExplorerView.HandleNewPics: ", [&] {
        if (!FIndexFile) {
            return;
        }
        TPictList& list = FIndexFile->GetPictList();
        const QString folder = FCurFolder;
        // A folder that could not be listed says nothing about its files.
        const bool unreadable = std::any_of(UnreadableFolders.begin(), UnreadableFolders.end(),
                                            [&](const QString& f) { return ExplorerFolderKey(f) == folder; });
        // Only files directly in the folder are marked; those in subfolders or elsewhere get an
        // empty mark and are left out of the sweep.
        for (const auto& pict : list.Picts()) {
            pict->exists =
                QFileInfo(pict->FileName()).absolutePath() == folder ? QStringLiteral("N") : QString();
        }
        const TPicDirs& dirs = FIndexFile->GetPicDirs();
        // True only if the record's watch folder is known and has a path on this computer. It
        // decides both whether a moved file may be matched and whether a new one is only browsed.
        const auto hasPathHere = [&](const QString& picdirId) {
            const TPicDir* dir = picdirId.isEmpty() ? nullptr : dirs.LocateLocalPicDirById(picdirId);
            return dir && !dir->FPath.isEmpty();
        };
        bool anyChanged = false;
        for (auto& record : newFiles) {
            // The folder id has to be filled in first, since hasPathHere reads it below.
            FIndexFile->SetupPicDirId(*record);
            TPict* found = list.LocatePicByName(record->FileName());
            if (!found && hasPathHere(record->picdir_id)) {
                // A file moved here from another folder of this computer keeps its record.
                TPict* moved =
                    list.AttemptToLocate(record->FileName(), record->Data.filedate, record->Data.filesize);
                if (moved && hasPathHere(moved->picdir_id)) {
                    found = moved;
                }
            }
            if (!found) {
                FNeedsRefresh = true;
                auto created = TPict::CreateWithInit(record->FileName());
                created->SetFilesize(record->Data.filesize);
                created->SetFileDate(record->Data.filedate);
                created->Data.file_create_dt = record->Data.file_create_dt;
                created->SetModDateNow();
                created->exists = QStringLiteral("Y");
                // Outside the watch folders a file is only shown, not taken into the library.
                created->Browsed = !hasPathHere(record->picdir_id);
                FIndexFile->AddNewPic(std::move(created), true);
                continue;
            }
            // Dates compare exactly here: a file touched by one second is rebuilt.
            const bool changed = found->Data.filesize != record->Data.filesize ||
                                 found->Data.filedate != record->Data.filedate;
            const bool renamed = found->FileName() != record->FileName();
            if (changed || found->Data.deleted || renamed) {
                FNeedsRefresh = true;
            }
            anyChanged = anyChanged || changed;
            found->SetFilesize(record->Data.filesize);
            found->SetFileDate(record->Data.filedate);
            found->Data.file_create_dt = record->Data.file_create_dt;
            found->exists = QStringLiteral("Y");
            // A picture marked deleted by an earlier scan comes back to life once its file is seen
            // again.
            found->SetDeleted(false);
            if (renamed) {
                FIndexFile->ChangeFilename(*found, record->FileName());
            }
            // A thumbnail is also made again for an unchanged file whose picture was not valid,
            // giving it another try at each scan.
            if (changed || !found->IsValidImage()) {
                found->ForceRegenThumbnail();
            }
            found->MarkModified();
        }
        if (anyChanged) {
            AddParseWorkToBackgroundList(false, folder + u'/');
        }
        for (const auto& pict : list.Picts()) {
            // When the folder could not be listed the "N" marks prove nothing, and sweeping would
            // mark all its pictures deleted.
            if (pict->exists == QLatin1String("N") && !unreadable) {
                pict->SetDeleted(true);
                FNeedsRefresh = true;
            }
        }
        if (FNeedsRefresh) {
            RefreshDisplayedPics();
        }
        GetDisplayedThumbnails();
    });
}

void TFormExplorerView::OnNewThumbnail(TPict* pict) {
    CvGuard("Error with TFormExplorerView.OnNewThumbnail: ", [&] {
        if (!pict || !FIndexFile) {
            return;
        }
        if (pict->IsDisplayedWithFilter(FCurFilter.get()) &&
            pict->IsDisplayedWithFilter(FSystemFilter.get())) {
            // A negative position means the picture is not in the filtered list yet; the test
            // keeps it from being added twice.
            if (pict->FFilteredPos < 0) {
                FIndexFile->GetPictList().AddPicToFiltered(pict);
            }
            RedrawThumbnail(pict);
        }
        // The date goes on the timeline even when the filters hide the picture.
        if (TSelTime* timeline = Timeline()) {
            timeline->AddDateAndRefresh(pict->GetPictDateOrFileDate());
        }
    });
}

void TFormExplorerView::SetFilter() {
    CvGuard("Error with TFormExplorerView.SetFilter: ", [&] {
        TSelTime* timeline = Timeline();
        // The timeline's range is copied in before the dialog opens, so the user edits the filter
        // as it stands.
        if (timeline) {
            AddTimelineToFilter(*FCurFilter, timeline);
        }
        if (!FAlbum.EditPicFilterProperties || !FAlbum.EditPicFilterProperties(*FCurFilter)) {
            return;
        }
        if (timeline) {
            // The edited dates must reach the timeline before the refresh, because SetupFilter
            // copies the timeline back into the filter and would otherwise bring back the old
            // range.
            SetTimelineFromFilter(*FCurFilter, timeline);
        }
        RefreshDisplayedPics();
        if (FCurFilter->IsEmpty()) {
            ResetFilter();
        }
    });
}

void TFormExplorerView::ClearFilter() {
    CvGuard("Error with TFormExplorerView.ClearFilter: ", [&] {
        ResetFilter();
        // The range is cleared before the refresh; left in place, SetupFilter would put it
        // straight back into the filter just reset.
        if (TSelTime* timeline = Timeline()) {
            timeline->ClearSelectedRange();
        }
        RefreshDisplayedPics();
    });
}

// With the focus in the tree the current folder itself is copied, so no picture need be selected.
bool TFormExplorerView::OkToCopy() {
    return TreeHasFocus() || TFormBaseView::OkToCopy();
}

bool TFormExplorerView::OkToCut() {
    return TreeHasFocus() || TFormBaseView::OkToCut();
}

bool TFormExplorerView::CanEdit() {
    const std::vector<TPict*>* selected = GetSelectedList();
    return selected && !selected->empty();
}

void TFormExplorerView::OnWatchDirChanged() {
    CvGuard("Error with TFormExplorerView.OnWatchDirChanged: ", [&] {
        FCurFolder.clear();
        ChangeDir(GetCurFolder());
    });
}

// What was dropped and where makes no difference; the whole folder is read again.
void TFormExplorerView::OnAfterDrop(const QStringList&, int, bool) {
    OnWatchDirChanged();
}

void TFormExplorerView::OnDisplay() {
    CvGuard(" Error in FormExplorerView.OnDisplay: ", [&] {
        SetTimelineFromViewFilter();
        TFormBaseView::OnDisplay();
        // The start folder comes from the preferences, OpenExplorerTo or the last time the view
        // was hidden. If it no longer exists, the tree's current folder is used.
        if (!FStartFolder.isEmpty() && QFileInfo(FStartFolder).isDir()) {
            ChangeDir(FStartFolder);
        } else {
            ChangeDir(GetCurFolder());
        }
        // Selecting comes after the folder change, and the name is cleared so that a later showing
        // of the view does not select it again.
        if (!FLocatePic.isEmpty()) {
            LocateSelectPic(FLocatePic);
            FLocatePic.clear();
        }
    });
}

void TFormExplorerView::OnHidingView() {
    CvGuard(" Error in FormExplorerView.OnHidingView: ", [&] {
        // Saved first, because CloseAllWork blanks both FCurFolder and FStartFolder.
        const QString shown = FCurFolder;
        TFormBaseView::OnHidingView();
        CloseAllWork();
        // The folder shown comes back when the view is shown again.
        FStartFolder = shown;
        if (ShowThreadStatus) {
            ShowThreadStatus(QString());
        }
    });
}

void TFormExplorerView::Shutdown() {
    CvGuard("Error with TFormExplorerView.Shutdown: ", [&] {
        TFormBaseView::Shutdown();
        // If the view was hidden earlier, FCurFolder is blank and the folder lies in FStartFolder.
        const QString folder = FCurFolder.isEmpty() ? FStartFolder : FCurFolder;
        if (AmPrefs && !folder.isEmpty() && folder != AmPrefs->LastExpPath) {
            AmPrefs->LastExpPath = folder;
            // The preference in memory is updated in any case, but it is written to the settings
            // database only when the library is open and writable.
            if (IsLibraryWritable && IsLibraryWritable() && LibraryDb) {
                AmPrefs->Save(LibraryDb->GetSettingsDb(), AmPrefs->Store());
            }
        }
    });
}
