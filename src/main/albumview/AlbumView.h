#pragma once
// TFormAlbumView: the library browser, the first page of the main window and the only view that
// owns the open library. On the left the album tree (tvMain, a QTreeView over the album
// collection's item model), on the right the thumbnail grid of the pictures the selected node
// stands for, with the album description above it. One instance lives from start-up to the end
// of the program; it owns the library index, the background worker and the signature worker.
// User-interface thread only.
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumTreeNode.h"
#include "Library/Utils/core/lists/LibGuid.h"
#include "controls/grid/ThumbViewSeams.h"
#include "main/baseview/BaseView.h"

#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QDragMoveEvent;
class QDropEvent;
class QKeyEvent;
class QLineEdit;
class QMimeData;
class QTextEdit;
class QModelIndex;
class QSplitter;
class QStandardItem;
class QStandardItemModel;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;
class TCvAlbumTreeNode;
class TCvHtmlMemo;
class TCvTreeObj;
class TIdList;
class TPictureBatch;
class TSubObj;

// A saved map location as the album tree needs it: the group's GUID and caption and the circle
// its pictures lie in.
struct TAlbumViewLocation {
    TGUID Id{};
    QString Name;
    double Latitude = 0;
    double Longitude = 0;
    double RangeMiles = 0;
};

class TFormAlbumView : public TFormBaseView, public TMainFrameAlbumView {
    Q_OBJECT
public:
    explicit TFormAlbumView(QWidget* parent = nullptr);
    ~TFormAlbumView() override;

    QWidget* Form() override { return this; }

    // ---- Life cycle (AlbumView.cpp) ---------------------------------------------------------
    void FormCreate();
    void FormDestroy();
    // Once, from the main window's initialisation: description font, library loaded, tree
    // expanded like before, timers on.
    void Initialize() override;

    // ---- The base view's operations the album view replaces (AlbumView.cpp) -------------------
    TPictAttrType GetCurSortOrder() override;
    bool GetCurSortOrderAsc() override;
    void SetSplitterPos(int width) override;
    int GetSplitterPos() override;
    TPicFilter* GetCurFilter() override;
    void ClearAllSelectedLists() override;
    void SetSortOrder(TPictAttrType order, bool ascending) override;
    bool GetSeqSortSupport() override;
    TCvAlbum* GetSelectedAlbum() override;
    TCvGroup* GetSelectedGroup() override;
    void SetFilter() override;
    void EditCopy() override;
    void EditCut() override;
    void RefreshDisplay() override;
    QString GetCurrentAudioFile() override;
    bool IsFilterEnabled() override;
    bool CanEdit() override;
    void ClearFilter() override;
    void OnSortOrderChanged(TPictAttrType order, bool ascending) override;
    void WheelScroll(int delta) override;
    void RefreshDisplayedPics() override;
    void OnPrefsChanged() override;
    bool OkToCopy() override;
    bool OkToPaste() override;
    bool OkToCut() override;
    // The one operation the album view adds: each picture into the album and group, then the
    // automatic keywords of the list brought up to date.
    virtual void AddPicsToAlbumAndGroup(const std::vector<TPict*>& picts, TCvAlbum* album, TCvGroup* group);

    // ---- What the main window asks of the album view (AlbumView.cpp) -----------------------------
    void RebuildTree() override { RefreshTreeView(true); }
    QString GetSelectedPath() override;
    void SelectPath(const QString& path) override { SelectNodeByPath(path); }

    // ---- The tree and what a node shows (AlbumViewTree.cpp) -------------------------------------
    void RefreshTreeView(bool rebuild);
    void SetupInitialAlbumTree();
    void ChangeToNode(const TGUID& id);
    void SelectNodeByPath(const QString& path);
    void ShowTree();
    void HideTree();
    void TraceDebug(const QString& text);
    TCvNodeType SelectedNodeType();
    TCvAlbumTreeNode* SelectedAlbumTreeNode();
    TCvAlbum* GetCurrentAlbum();
    TCvTreeObj* GetSelectedTreeObject();
    TPicFilter* GetSelectedFilter();
    void OnPicGrpTreeChange();
    void RebuildFiltList(TCvAlbum* album, TCvGroup* group);
    // The view's refresh: smart groups, rescan, tree and pictures.
    void UserHitRefreshDisplay();
    // Whether the tree's context menu opens over the item.
    bool tvMainContextPopupAllowed(const QStandardItem* item);
    // The pictures of a sub-album tile, in the album's sort order and direction.
    std::vector<TPict*> GetSubPictureList(TCvAlbum& album, TCvGroup& group);
    void AlbumThumbviewViewSub(TSubObj* subObj);
    // The picture as the one selected and in sight: in the node shown when that shows it, else
    // in the dates node (every picture), else with the view's filter cleared.
    void SelectPictInView(TPict* pict);
    // The selected item of tvMain, or nullptr.
    QStandardItem* SelectedItem() const;
    // A new width of PanelLHS is accepted only from 191 to 499 pixels.
    static bool AcceptTreeWidth(int width) { return width >= 191 && width <= 499; }

    // ---- Tree upkeep (AlbumViewUpkeep.cpp) ------------------------------------------------------
    void RefreshSmartAlbumGroups(bool rebuild);
    void SetupBatchGroups();
    void SetupLocationGroups();
    bool AreAlbumsDisplayedSortedByName();
    bool AreAlbumsDisplayedSortedByPos();
    bool AreAlbumsDisplayedSortedByCreateDt();
    void SortAlbumsToMatchDisplay();
    void ChangeTreeNodeSortOrder(TCvAlbumTreeNode* node, TAtNodeSortBy childOrder, bool ascending);
    // Check marks of another window's album tree (Qt::CheckStateRole) from a picture's albums.
    bool SetupAlbumTreeSelection(QStandardItemModel& tree, const TPict* pict, bool reset);
    // The watch-folders node; the first node whose album has the node type; the first node of a
    // smart system album grouping by the attribute.
    QStandardItem* LocateWatchDirTreeNode();
    QStandardItem* LocateWatchDirTreeNode(TCvNodeType kind);
    QStandardItem* LocateWatchDirTreeNode(TCvNodeType kind, TPictAttrType groupedBy);
    void ExpandNodesLikePrevious();
    QString GetNodesExpanded();
    void SaveExpandedAlbumState();
    // Keeps the nodes open now, by their captions, to open them again as a reload of the
    // library brings them back (a restore): the reload makes new items and groups, and the
    // system albums' open state is kept nowhere else. The groups filled from the pictures come
    // with the first scan after the reload; what has not come back by then stays closed.
    void KeepOpenNodesThroughReload();
    void SaveTreeScrollPosition();
    void RestoreTreeScrollPosition();
    void SetupAlbumCaption();
    void AlbumDescriptionEditStart();
    void AlbumDescriptionEditEnd();
    void ApplyDescriptionFont();
    void tvMainExpanded(const QModelIndex& index);
    void tvMainCollapsed(const QModelIndex& index);

    // ---- Read access for the main window, the other units of the view and tests ---------------
    TCvIndexFile* IndexFile() const { return FOwnIndexFile.get(); }
    QStandardItemModel* TreeModel() const { return FTreeModel; }
    bool IsInitialized() const { return FInitialized; }
    bool TreeRebuilding() const { return FTreeRebuilding; }
    // The group whose description is shown, or nullptr.
    TCvGroup* DescriptionGroup() const;

    // What the view needs of the rest of the program; defaults reach the real thing, tests set
    // them. The program-wide busy flag.
    std::function<bool()> IsBusy;
    // Whether the album view is the main window's current view.
    std::function<bool()> IsCurrentView;
    // Whether the library is read-only.
    std::function<bool()> IsReadOnly;
    // Whether a watch folder of this computer is reachable.
    std::function<bool()> IsWatchDirAvail;
    // The saved map locations of the open library.
    std::function<std::vector<TAlbumViewLocation>()> SavedLocations;
    // Reads the saved locations from the library again (another computer changed them).
    std::function<void()> ReloadSavedLocations;
    // Whether the map shows in place of the grid (the map mode sets it).
    std::function<bool()> MapModeShown;
    bool IsMapMode() override { return MapModeShown && MapModeShown(); }
    // Told after the shown pictures were worked out again: the map's points are stale then.
    std::function<void()> DisplayedPicsRefreshed;
    // Status-bar texts of the view's long operations (empty clears).
    std::function<void(const QString& text)> ShowStatusText;
    // Tells the property panel and the full-screen viewer that the album tree changed.
    std::function<void()> AlbumTreeChanged;
    // The picture filter editor on a filter; true on OK.
    std::function<bool(TPicFilter& filter)> EditPicFilterProperties;

    // ---- Widgets ------------------------------------------------------------------------------
    QWidget* PanelLHS = nullptr;
    QToolBar* TBXToolbar1 = nullptr;
    QToolButton* AddMenuButton = nullptr;
    QTreeView* tvMain = nullptr;
    QSplitter* AdvSplitterTree = nullptr;
    QWidget* PanelRHS = nullptr;
    TThumbView* AlbumThumbview = nullptr;
    TCvHtmlMemo* AlbumDescription = nullptr;
    QWidget* PanelShop = nullptr;
    QWidget* PanelQuickEditParent = nullptr;
    QTimer* TimerRescan = nullptr;
    QTimer* TimerPurgeThumbnails = nullptr;
    QTimer* TimerSaveChanges = nullptr;

    // ==== Loading and saving (AlbumViewLoad.cpp) ====
    // (Re)loads the whole library of the open database into the index; picFolder is the picture
    // folder of a new library (empty: the library's own). Failures are shown, not raised.
    void LoadAllNdxData(const QString& picFolder) override;
    // Pictures, albums, tree, archives, user and batches of this computer's watch folders, and
    // the other computers' (offline) pictures.
    void LoadLibraryData();
    void ReloadLibraryData(bool albums, bool pictures, bool savedLocations, bool offlinePictures);
    // Writes pending changes with the background work stopped, the busy cursor and status text.
    void SaveChanges();
    // The periodic save: only with changes and at least one picture; background work goes on.
    void SAveChangesQuietly();
    void SaveChangesToDb(bool shown);
    void TimerSaveChangesTimer();
    // Writes what is unsaved before a reload reads the database over the records in memory.
    // False while a save runs off the window thread or what is unsaved could not be written:
    // the reload then waits (DeferReload) instead of dropping the edits.
    bool SaveBeforeReload();
    // These kinds ("Albums", "Pictures", "SavedLocs") are reloaded once the running save ended.
    void DeferReload(const QStringList& kinds);
    // Runs on the save's worker before it writes the rows taken on the window thread; a test
    // holds the save open here.
    std::function<void()> HoldSaveOffWindowThread;
    void CloseDatabase() override;
    void RebuildMainCaption() override;
    // The main window's caption for the open library.
    QString BuildMainCaption() const;
    void RebuildAfterMerge();
    void ResetModTimestamps(bool now);
    TPictureBatch* AddNewImportBatch(const QString& name, const QString& source);
    TPict* LocateExistingPic(const TPict& pict);
    void DeletePic(const QString& fileName);
    void CheckForFirstScan() override;
    // The watch-folder record without a path, for pictures outside every watch folder.
    // (An elaborated name: the header may not declare the watch-folder class.)
    class TPicDir* EnsureDefaultPicDir();
    void Shutdown() override;

    // What loading and saving needs of the rest of the program; empty ones reach the main window
    // and message boxes, tests set them.
    std::function<bool()> IsDiscMode;
    std::function<bool()> IsPortableDriveMode;
    // The main window's report of a failed save (shown once per run, read-only afterwards).
    std::function<void(const QString& text)> ReportSaveFailure;
    std::function<void(const QString& caption)> SetMainCaption;
    // The main window works out again whether a watch folder is reachable.
    std::function<void()> SetupWatchDirAvail;
    std::function<void()> ShowReadOnlyPrompt;
    // The QuickTime warning's check, once a movie file joined the library.
    std::function<void()> CheckQuickTime;
    // A watch folder like one of another computer was added for this one (sharing).
    std::function<bool()> AutoAddSimilarPicDirs;
    // This computer's row of active_sessions is removed.
    std::function<void()> RemoveActiveSession;

    // ==== Sharing the library with other computers (AlbumViewSharing.cpp) ====
    // Renews this computer's row of active_sessions and works out each watch folder's master;
    // the number of live sessions.
    int UpdateActiveSessions();
    TSessionRenewal UpdateActiveSession() override;
    void RemoveCurrentSession();
    bool CheckForDBChanges() override;
    void ReloadDbChanges() override;
    // Watch folders of other single computers whose marker file is found at the same path here
    // become watch folders of this computer too; true when one was added.
    bool AddSimilarPicDirs();
    // The time sessions are stamped and judged by (local); now when empty.
    std::function<TDateTime()> SessionClock;
    // The device view and the folder explorer view drop a deleted picture file.
    std::function<void(const QString& fileName)> OtherViewsPicWasDeleted;
    // How long shutdown waits for the worker to stop, in ms.
    int WorkerStopWaitMs = 1500;
    // The caption last built.
    QString MainCaption;

private:
    void LoadExistingLibrary();
    void FinishLoading();
    // Picture rows' statements with their metadata, taken on the window thread.
    using TTakenRows = std::vector<std::pair<QString, QByteArray>>;
    void WriteChanges(bool offWindowThread);
    void FinishOffWindowThread(TCvDB& ndx, TCvDB& thumbs, TTakenRows& pictureRows);
    // A quiet save's commits, handed to threads of their own (the save is booked as done).
    void CommitLater(TCvDB& ndx, TCvDB& thumbs);
    void LateCommitFailed(const QString& error);
    bool FWritingOffWindowThread = false;
    // Set while a quiet save writes: its commits end off the window's thread.
    bool FCommitLater = false;
    QStringList FDeferredReloadKinds;
    void ReportFailedSave(const std::exception& e);
    void LogUnsavedChanges(const QString& when);
    bool FSaveFailureReported = false;

public:
    // ==== End of loading and saving ====

    // ==== Former versions (AlbumViewFormerVersions.cpp) ====
    // A new library's first watch folder, with or without its former version's data; then the
    // default tree, sample smart albums, starter albums and the default watch-folder record.
    void LoadAndSetupOldPicDir(const QString& folder, bool importOldData);
    // A folder's former data taken over when it becomes a watch folder (a folder without marker
    // file, import asked for): its legacy index loaded as the library (takeOverAsLibrary) or
    // merged into it, and its legacy thumbnails copied. True when a legacy index was found.
    bool ImportOldPicDirData(const QString& folder, bool takeOverAsLibrary);
    // After a schema upgrade from fromVersion (once, in the run that upgraded).
    void PerformUpgradeCleanup(const QString& fromVersion);
    // In disc mode every album's audio file lies in the disc's "music" folder.
    void FixAudioFilePaths();
    // ==== End of former versions ====

    // ==== Background work (AlbumViewBackground.cpp) ====
    // Binds the workers' remaining callbacks to the operations below and gives the worker the
    // preferences it copies. The first restart calls it when FormCreate has not, so that the
    // preferences of the loaded library are the ones copied.
    void BindBackgroundWork();
    // Before and after exclusive operations: queues emptied, current work abandoned, rescans
    // forbidden and the signature worker paused; then all allowed and queued again.
    void StopAllBackgroundTasks() override;
    void RestartAllBackgroundTasks();
    void GetThumbnail(TPict* pict) override;
    void OnNewThumbnail(TPict* pict) override;
    void OnFinishTasks(bool anythingChanged) override;
    void RebuildAllThumbnails();
    void ReparseBadPics();
    // Queues the picture's metadata for writing into its file (formats that can take it only).
    void AddPictureToExifUpdateList(TPict* pict);
    void AddPictureToExifUpdateListFront(TPict* pict);
    void UpdateEXIFForPics(const std::vector<TPict*>& picts);
    // Automatic keywords of the picture's albums and groups; true when its keywords changed.
    bool UpdateAutoKeywordsForPic(TPict& pict, const QString& formerText);
    bool UpdateAutoKeywords(const std::vector<TPict*>& picts, const QString& formerText);
    bool PerformAutoKeywordUpdate(TCvIndexFile& index, const QString& formerText);
    // Frees loaded thumbnails beyond the memory budget, the most recently viewed kept.
    void PurgeThumbnails();
    bool SavePicBackup(const QString& fileName) override;
    void RevertSelectedFiles(const std::vector<TPict*>& picts);
    void RevertFile(const TGUID& id);
    void SetupVideoThumbCreator();
    // The worker's callbacks, run on the user-interface thread.
    void GetPicCopyForWorker(const QString& guid, TPict& pict, QString& backupName,
                             class TPicSettings& settings);
    void OnMetadataUpdated(TPict& copy);
    void OnWorkerLog(const QString& text);
    void OnImageCrcComputed(TPict& copy);
    bool RescansAllowed() const { return FRescansAllowed; }
    // The worker's state and percentage for the status bar, from one consistent copy.
    void BackgroundStatus(int& state, int& progress) override;

    // Message boxes (error: the error icon, else a warning) and the OK/Cancel question; the
    // folder that holds the video thumbnail creator; the full-screen viewer told of a changed
    // picture. Tests set them.
    std::function<void(const QString& text, const QString& title, bool error)> ShowMessage;
    std::function<bool(const QString& text, const QString& title)> AskOkCancel;
    std::function<QString()> VideoProgramFolder;

private:
    void QueueExifUpdate(TPict* pict, bool atFront);
    bool FBackgroundBound = false;
    // Sets the defaults of the hooks above; declared after them so it runs once they exist.
    bool InitBackgroundWorkHooks();
    bool FBackgroundWorkHooksSet = InitBackgroundWorkHooks();

public:
    // ==== End of background work ====

    // ==== Watch folders (AlbumViewWatchFolders.cpp) ====
    // Binds the worker's scan callbacks, the rescan timer and the tree's caption edits to the
    // operations below; idempotent (the first watch or rescan calls it too).
    void BindWatchFolderWork();
    // Hands the worker a rescan of every watch folder of this computer (scan tag 1), unless the
    // library has no more than its default record.
    void RescanPictureDir() override;
    void OnWatchDirChanged() override;
    void RescanAndParseWatchDir();
    void EnableWatchDirRescan();
    void DisableWatchDirRescan();
    // The notifiers: this computer's watch folders (recursive), and the explorer's or device's
    // current folder (an empty folder stops it).
    void WatchPicDir();
    void StopWatchPicDir();
    void WatchOtherDir(const QString& folder);
    void StopWatchOtherDir();
    void TimerRescanTimer();
    // Adding, checking, moving and removing watch folders.
    class TPicDir* AddWatchFolder(const QString& path, bool forThisComputerOnly);
    TPicDir* AddWatchDirAndImportOldDataIfPossible(const QString& path, bool autoScan, bool importOldData,
                                                   bool takeOverOldIndex, const QString& hostName,
                                                   bool ignoreHiddenFolders, bool saveOriginals);
    // Entries "id=path" (the id may be empty).
    void AddWatchDirAndImportOldDataIfPossible(const QStringList& entries);
    bool ValidateNewWatchFolder(const QString& path);
    void RemoveWatchDir(const QString& path, bool ask);
    void RemoveSubPicDirs(const TPicDir& dir);
    void UserChangedPicDirHosts(const QString& path);
    void UserChangedPicDirs();
    void SetupWatchFolderGroup(const QString& path, const TPicDir* dir, bool cleanUp);
    void FinishedMergingFolders();
    void VerifyAndFixPathSettings();
    bool HasOnlineWatchFolder() override;
    // Scan results and watch-folder checks from the worker.
    void OnFinishScan(int scanTag, struct TScanResults& results);
    void HandleNewPics(std::vector<std::unique_ptr<TPict>>& newFiles) override;
    void OnFinishPicDirOnlineCheck(TPicDir& checked);
    void OnFinishPicDirScan(TPicDir& scanned);
    void OnFinishPicDirAllOnlineCheck();
    // Folder nodes of the tree.
    QString SelectedFolder();
    bool IsSelectedNodeAFolder() { return !SelectedFolder().isEmpty(); }
    void RemoveSelectedWatchFolder();
    void RemoveSelectedFolder();
    void AddFolderToSelectedFolder();
    // Whether the group's caption may be edited (a folder below a watch folder's own group);
    // the edited caption taken as the folder's new name, false when refused or failed.
    bool tvMainEditing(const TCvGroup& group);
    bool tvMainEdited(TCvGroup& group, const QString& newName);
    bool FirstScanHandled() const { return FFirstScanHandled; }
    // The first scan of the watch folders is queued or running on a live worker.
    bool FirstScanPending() const;
    bool WatchDirChangeSeen() const { return FWatchDirChangeSeen; }
    class TShellChangeNotifier* PicDirNotifier() const {
        return JamShellChangeNotifierPicDir;
    }

    // The Yes/No question (text, title; true for Yes), the new-watch-folder dialog (path, host
    // name, automatic scan, ignore hidden folders, save originals; true on OK) and the main
    // window's watch-folder manager. Tests set them.
    std::function<bool(const QString& text, const QString& title)> AskYesNo;
    std::function<bool(QString& path, QString& hostName, bool& autoScan, bool& ignoreHidden, bool& saveOrig,
                       bool forThisComputerOnly)>
        EditNewPicDir;
    std::function<void()> ManagePicDirs;

private:
    bool InitWatchFolderHooks();
    bool FWatchFolderHooksSet = InitWatchFolderHooks();
    bool FWatchFolderWorkBound = false;
    bool FFirstScanHandled = false;
    bool FQuickTimeChecked = false;
    // Children of the view (made by the first watch).
    TShellChangeNotifier* JamShellChangeNotifierPicDir = nullptr;
    TShellChangeNotifier* JamShellChangeNotifierExpDev = nullptr;
    void JamShellChangeNotifierPicDirChange(const QString& event, const QString& path1, const QString& path2);
    // Saves, clears and restores the selection around a reload of the pictures.
    void ReloadPicturesKeepingSelection();
    TPicDir* FindMarkedPicDir(const QString& markerId, const QString& newPath);
    TPicDir* MoveExistingWatchDir(TPicDir& dir, const QString& path, bool ask);
    TPicDir* AddNewWatchDir(const QString& path, const QString& markerId, const QString& id,
                            const QString& hostName, bool autoScan, bool ignoreHidden, bool saveOriginals);
    void FinishAddingWatchDirs();
    void WorkOutWatchDirAvail();
    void HandleNewPic(std::unique_ptr<TPict>& record, TPictureBatch*& batch);
    void LogUnstorableNames(const QStringList& names);
    void TakeMarkerId(TPicDir& dir, const QString& markerId);
    void OnFinishScanTag1(TScanResults& results);
    void ShowRawCodecNoticeOnce(const TScanResults& results);
    void tvMainItemChanged(QStandardItem* item);

public:
    // ==== End of watch folders ====

    // ==== Editing albums, sub-albums, keywords and locations (AlbumViewEditing.cpp) ====
    // The tree's "add" and "remove" entries for the selected node: caption, visibility and
    // whether they are enabled (a writable library, and the window the entry opens present).
    void SetupAddToTreeAction(QAction& action);
    void AddTreeObject();
    void SetupRemoveFromTreeAction(QAction& action);
    void RemoveSelectedTreeObject();
    void ShowSelectedObjectProperties();
    void OnMiAlbumProperties() override;
    void OnMiRemoveAlbum() override;
    void OnMiAddGroup() override;
    void OnMiGroupProperties() override;
    void OnMiRemoveGroup() override;
    void OnMiMoveGroupUpDown(bool up) override;
    // Asks with the album dialog (ask) or takes the name; nullptr when cancelled.
    TCvAlbum* AddNewAlbum(bool ask, const QString& name);
    void AddedNewSmartAlbum(TCvAlbum* album);
    void EditAlbum(TCvAlbum* album);
    bool EditGroupProperties(TCvGroup* group);
    void AddChildGroup();
    void MoveCurrentAlbumGroupUpDown(bool up);
    bool OkToMoveCurrentAlbumGroupUPDown(bool up);
    void DetermineOkToMoveFlags();
    bool CanMoveUp() const { return FOkToMoveUp; }
    bool CanMoveDown() const { return FOkToMoveDown; }
    // The album-assignment and keyword panels hand their results over.
    void FinishedAssigningAlbums(const std::vector<TPict*>& picts);
    void FinishedEditingKeywords(const QString& keywords, bool add, bool replace);
    // Keyword groups: renamed in place (never "No Keywords") and removed from every picture.
    bool IsRenamableKeywordGroup(const TCvGroup* group) const;
    void StartKeywordRename();
    bool RenameKeyword(TCvGroup& group, const QString& newName);
    void RemoveSelectedKeyword();
    // Saved locations.
    bool FindSavedLocation(const TGUID& id, TAlbumViewLocation& found);
    bool IsSavedLocationSelected();
    // The saved-locations editor on the selected location; on OK the tree follows.
    void EditSelectedLocation();
    void RemoveSelectedLocation();
    void SavedLocationsChanged();
    // The pictures an album (its root group) or a sub-album with its descendants holds.
    std::vector<TPict*> PicturesOfGroup(const TCvGroup& group);

    // What editing needs of other windows; nothing set means the entry that opens it stays
    // disabled. The album dialog for a new album (the new album, or nullptr on Cancel).
    std::function<TCvAlbum*(TCvAlbums& albums)> PromptForNewAlbum;
    // The album dialog on an album; true on OK.
    std::function<bool(TCvAlbum& album, bool readOnly)> EditAlbumProperties;
    // The smart-album editor: a new smart album (nullptr on Cancel), and an existing one.
    std::function<TCvAlbum*()> PromptForNewSmartAlbum;
    std::function<bool(TCvAlbum& album)> EditSmartAlbumProperties;
    // The sub-album dialog on a new sub-album (already under its parent, so that its name is
    // checked among its siblings; Cancel takes it out again), and on an existing one; true on OK.
    std::function<bool(TCvGroup& group)> AddNewSubAlbum;
    std::function<bool(TCvGroup& group, bool readOnly)> EditSubAlbum;
    // The saved-locations editor: a new location, an existing one (true on OK), removal.
    std::function<bool()> AddSavedLocation;
    std::function<bool(const TGUID& id)> EditSavedLocation;
    std::function<void(const TGUID& id)> RemoveSavedLocationById;
    // The settings dialog of a new watch folder (EditNewPicDir) is there; "Add watch folder..."
    // stays off while it is not.
    bool NewWatchFolderDialogAvailable = true;
    // The album-assignment panel's choices applied to one picture.
    std::function<void(TPict& pict)> ApplyAlbumAssignmentsToPic;
    // The main window applies pending property edits before albums go away.
    std::function<void()> ApplyPendingPropertyEdits;
    // Sets the published value of the pictures (0 none, 1 public, 2 private).
    std::function<void(const std::vector<TPict*>& picts, quint8 mode)> ChangePicturesPublished;
    // Called with the moved flags after a selection or move (the main window's move buttons).
    std::function<void()> MoveFlagsChanged;

    // ==== Dragging nodes within the tree (AlbumViewNodeDrag.cpp) ====
    bool OnPicGrpTreeDragOver(TCvGroup* dragged, QStandardItem* targetItem);
    void OnPicGrpTreeDragDrop(TCvGroup* dragged, QStandardItem* targetItem);
    // A sub-album becomes an album of its own under "Albums"; the new album.
    TCvAlbum* MoveGroupToCreateAlbum(TCvGroup* group);
    // An album becomes a sub-album of target (in another album); the album is deleted.
    void MoveAlbumIntoAlbumOrGroup(TCvAlbum* album, TCvGroup* target);

    // ==== Typed album paths (AlbumViewAlbumPaths.cpp) ====
    // "album/sub-album/..." entries separated by ","; names compare without regard to case.
    static int NumMultiAlbums(const QString& text);
    static QString GetMultiAlbum(const QString& text, int n);
    TCvGroup* LocateGroupBySimpleEntry(const QString& text, bool create);
    void VerifyAllMultiAlbumsExist(const QString& text);
    void SetupMultiGrpIdList(const QString& text, TIdList& list);
    QString GetAlbumListFromIdList(const TIdList& list);
    void HighlightMultiAlbumEntry(QTextEdit& edit);
    void SetupColorForAlbum(QLineEdit& edit);

    // ==== Pictures dropped and pasted onto the tree, removed, dated, reordered (AlbumViewDrops.cpp)
    void SetupCopyTargetDataByCurSelection() override;
    void SetupCopyTargetDataByCursorPos(const QPoint& point);
    bool OkToDropPicsAtPoint(const QPoint& point, Qt::MouseButtons buttons);
    void ProcessCopyPasteRequest() override;
    void EndCopyPasteRequest() override;
    void CopyTargetList(const QStringList& fileNames) override;
    // Sorts names into pictures already in the library and files copied (or moved) into it.
    void AddFilesToPicDir(const QStringList& names, bool copy, QStringList& existing, QStringList& destNames,
                          QStringList& srcNames);
    void VerifyPicturesExist(const QStringList& names);
    void AddFilesToAlbumAndGroup(const QStringList& names, TCvAlbum* album, TCvGroup* group);
    void RemoveFilesFromAlbum(const QStringList& names, TCvAlbum* album);
    void RemoveFilesFromGroup(const QStringList& names, TCvGroup* group);
    void RemoveSelectedFromGroup() override;
    void RemoveSelectedPics();
    void ReorderDisplayedPics();
    void AlbumThumbviewReorderPics(TPict* cursorPic, TDragMovePos movePos);
    void SetPicDatesToFileDates();
    void SetSelectedPicDates();
    // Files dropped or pasted: each a file:// URL of an existing regular file.
    static QStringList DroppedFiles(const QMimeData* data);
    // The file is a picture of the library (by name in a mapped watch folder, or by content).
    bool IsLibraryFile(const QString& fileName);
    // Files a drop or paste can take: library pictures always, others only through the copy
    // and move window.
    bool CanTakeFiles(const QStringList& fileNames);
    // The drop target on the tree; true when the event was taken.
    void DropFileTargetAlbumsDragOver(QDragMoveEvent& event);
    void DropFileTargetAlbumsDrop(QDropEvent& event);
    void DropFileTargetAlbumsEnter();
    void DropFileTargetAlbumsLeave();
    // Pastes the clipboard's files onto the selected node.
    void PasteOntoSelection();
    // The grid's drop and paste: the files into the selected album and group.
    void PerformCopyOrPaste(const QStringList& fileNames, bool copy);
    QStandardItem* DropHighlightItem() const;
    const QStringList& CopySourceList() const { return FCopySourceList; }
    bool CopyMode() const { return FCopyMode; }

    // The copy and move window: copies (or moves) the files into fixedPart with the file-name
    // template and the mode for existing files; fills the source and destination names of
    // the files done. Without it, files outside the library are refused.
    std::function<bool(const QStringList& files, const QString& fixedPart, const QString& nameTemplate,
                       int mode, bool copy, QStringList& srcNames, QStringList& destNames)>
        CopyMoveFiles;
    // The reorder dialog: the sort attribute and direction; false on Cancel.
    std::function<bool(TPictAttrType& attr, bool& ascending)> GetReorderSettings;
    // The picture date dialog on a date and accuracy; false on Cancel.
    std::function<bool(TDateTime& date, quint8& accuracy)> PromptForPicDate;
    // The base view's paste into a folder (a folder node selected).
    std::function<void(const QStringList& files, const QString& folder, bool copy)> PasteIntoFolder;
    // The main window's popup menu of the tree, at a screen point.
    std::function<void(const QPoint& globalPos)> ShowTreePopup;

private:
    enum class TAddKind { None, Album, SmartAlbum, Location, WatchFolder, Folder, SubAlbum };
    enum class TRemoveKind { None, Location, WatchFolder, Folder, SmartAlbum, Album, Keyword, SubAlbum };
    TAddKind AddKindForSelection();
    TRemoveKind RemoveKindForSelection();
    bool AddKindAvailable(TAddKind kind) const;
    bool TreeDragEvent(QEvent* event);
    void SetDropHighlight(QStandardItem* item);
    void ClearDropHighlight();
    void AddPictsToTarget(const QStringList& names);
    QStringList FCopySourceList;
    bool FCopyMode = true;
    QString FCopyTargetFolder;
    bool FDragEntered = false;
    bool FOkToMoveUp = false;
    bool FOkToMoveDown = false;
    QPersistentModelIndex FDropHighlight;

public:
    // ==== End of editing, drags and drops ====

protected:
    // ---- State the view keeps besides its controls
    std::unique_ptr<TCvIndexFile> FOwnIndexFile;
    std::unique_ptr<TThumbViewThread> FOwnThumbThread;
    std::unique_ptr<TImageCRCThread> FOwnImageCrcThread;
    std::unique_ptr<TPicFilter> FViewFilter;
    int FTreeScrollPos = -1;
    QString FInitialPath;
    // The nodes to open again once a reload brings them back (KeepOpenNodesThroughReload).
    QList<QStringList> FNodesToReopen;
    int FLastBatchMaxDisplay = 0;
    // The groups whose description is shown and edited, by GUID: smart refreshes free groups.
    TGUID FDescrGroupId{};
    TGUID FEditDescrGroupId{};
    // The copy target of a paste or drop onto the tree.
    TCvAlbum* FCopyTargetAlbum = nullptr;
    TCvGroup* FCopyTargetGroup = nullptr;
    bool FInitialized = false;
    bool FTreeRebuilding = false;
    bool FSmartRefreshRunning = false;
    bool FPropertiesHiddenByMap = false;
    bool FWatchDirChangeSeen = false;
    bool FOtherDirChangeSeen = false;
    bool FRescansAllowed = false;
    bool FFirstScanStarted = false;
    bool FNoWatchFolderForHost = false;
    bool FRawCodecPromptShown = false;
    bool FShutDown = false;
    // Held while the view changes the tree's expansion itself.
    bool FApplyingExpansion = false;
    int FAcceptedTreeWidth = 0;
    QStandardItemModel* FTreeModel = nullptr;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateForm();
    void PlaceDescription();
    void Splitter1Moved();
    void SetupTreeViewForView();
    // True for the keys the tree swallows.
    bool tvMainKeyPress(QKeyEvent* event);
    QStandardItem* SelectItemById(const TGUID& id);
    void AddSmartNodeCriteria(TCvAlbum& album, TCvGroup& group, bool photoStream, TPicFilter& filter);
    void ClearSubAlbumTiles();
    void tvMainMouseDown(const QPoint& pos);
    // The view's expansion follows each item's expanded flag.
    void ApplyItemExpansion();
    // Opens the nodes kept open through a reload that are back.
    void ReopenKeptNodes();
    // The item's and its group's expanded flag; a stored album is marked changed.
    void TakeItemExpansion(QStandardItem& item, bool expanded);
    void ApplyFilters(TPicFilter* extraFilter);
    void SetupSubAlbumTiles(TCvAlbum& album, TCvGroup& group);

    // What the last renewal of this computer's session row found (AlbumViewSharing.cpp).
    TSessionRenewal FNextRenewal = TSessionRenewal::Soon;
};

// The album view of the running program (nil before the main window made it and after it ended).
extern TFormAlbumView* FormAlbumView;
