#pragma once
// TFormBaseView: what every picture view of the main window shares: the thumbnail grid, the
// selection, the sort order, the system and user filters, the show list for the viewer and the
// references to the background workers. The album, explorer and device views derive from it and
// the main window talks to them through TMainFrameView. User-interface thread only.
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/pict/PictTypes.h"
#include "main/albumview/ViewSurroundings.h"
#include "main/frame/MainFrameView.h"

#include <QPoint>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class TCvAlbum;
class TCvGroup;
class TCvIndexFile;
class TImageCRCThread;
class TLibraryPrompter;
class TPicFilter;
class TPict;
class TPictList;
class TSelTime;
class TSubObj;
class TThumbView;
class TThumbViewThread;
struct TThumbnailWork;

// The copy or move under way, from its target's setup to its end; one for all views.
struct TCopyPasteRequest {
    QStringList Sources;
    bool Copy = true;
    TCvAlbum* TargetAlbum = nullptr;
    TCvGroup* TargetGroup = nullptr;
    QString TargetFolder;
    // The drag uses the right mouse button: the user chooses copy or move from a menu.
    bool RightButtonDrag = false;
};

class TFormBaseView : public QWidget, public virtual TMainFrameView {
    Q_OBJECT
public:
    explicit TFormBaseView(QWidget* parent = nullptr);
    ~TFormBaseView() override;

    QWidget* Form() override { return this; }

    // ---- Life cycle (BaseView.cpp)
    void FormCreate();
    void FormDestroy();
    void FormShow() override;
    void SetupThumbView();
    void RedrawThumbnail(TPict* pict);

    // ---- The view's virtual operations, in their historical order
    virtual const std::vector<TPict*>* GetSelectedList();
    // The pictures the grid shows, in display order.
    std::vector<TPict*> ShownPicts() const;
    virtual TPictAttrType GetCurSortOrder();
    virtual bool GetCurSortOrderAsc();
    virtual TCvIndexFile* GetPicIndexFile();
    void SetSplitterPos(int width) override;
    int GetSplitterPos() override;
    virtual TPicFilter* GetCurFilter();
    void SelTimePicChangedDates() override;
    virtual void DisplayImportWizard();
    virtual void ClearAllSelectedLists();
    virtual void SetSortOrder(TPictAttrType order, bool ascending);
    virtual void SelectDisplayedPic(int oldIndex, int newIndex, bool refreshSmartAlbums);
    virtual bool GetSeqSortSupport();
    virtual TCvAlbum* GetSelectedAlbum();
    virtual TCvGroup* GetSelectedGroup();
    virtual void SetFilter();
    virtual void EditCopy();
    virtual void EditCut();
    QString GetSelectionMsg() override;
    virtual void CopyCurImageToClipboard();
    virtual bool CanChangeRating();
    virtual void ShowSelectionProperties();
    virtual void CopyTargetList(const QStringList& fileNames);
    virtual void SetupCopyTargetDataByCurSelection();
    virtual bool SetupCopyPasteMode(Qt::KeyboardModifiers shift, const QPoint& point, int& dropEffect);
    virtual void ProcessCopyPasteRequest();
    virtual void SetupDropButtonState(Qt::MouseButtons buttons);
    virtual void EndCopyPasteRequest();
    virtual void RefreshDisplay();
    virtual void TransformSelectedPics(int operation);
    virtual QString GetCurrentAudioFile();
    virtual bool IsFilterEnabled();
    virtual void SetupActiveFilterMsg();
    virtual bool CanEdit();
    virtual bool IsAddToEnabled();
    virtual void OnBaseAlbumDragDrop(TCvAlbum* album, TPict* pict);
    virtual void OnSavePropertyChanges(TPict* pict, bool writeMetadata, bool refreshSmartAlbums);
    virtual void OnSelectAll();
    virtual void ClearFilter();
    virtual void OnSelectNew();
    virtual void OnCopiedPics(const QStringList& fileNames, bool moved);
    virtual void RemoveSelectedFromGroup();
    virtual bool OkToAssignLocation();
    virtual bool IsOutsideWatchFolders();
    virtual void OnMiDeletePicture();
    virtual void OnMiAlbumProperties();
    virtual void OnMiRemoveAlbum();
    virtual void OnMiAddGroup();
    virtual void OnMiGroupProperties();
    virtual void OnMiRemoveGroup();
    virtual void OnMiMoveGroupUpDown(bool up);
    virtual void OnSortOrderChanged(TPictAttrType order, bool ascending);
    virtual void WheelScroll(int delta);
    void Shutdown() override;
    virtual void OnSelectAllUpdate(QAction* action);
    virtual void RenameSelectedPic();
    void OnChangeThumbnailSize(int displayIndex) override;
    void RefreshDisplayedPics() override;
    virtual void OnWatchDirChanged();
    virtual void SelectedPicsChanged();
    virtual void OnPicDateChanged();
    void OnDisplay() override;
    void OnHidingView() override;
    void OnSelectionChange(QObject* sender) override;
    void OnPrefsChanged() override;
    virtual bool OkToCopy();
    virtual bool OkToPaste();
    virtual bool OkToCut();
    virtual void OnAfterDrop(const QStringList& fileNames, int dropEffect, bool flag);

    // ==== Copy, cut, paste and drops of picture files (BaseViewCopyPaste.cpp) ====
    static TCopyPasteRequest& Request();
    void CopySelectedPicsToClipboard(bool move);
    // A grid's drop or a paste: the files copied (copy) or moved to the view's target.
    void PerformCopyOrPaste(const QStringList& fileNames, bool copy);
    // The request's files copied or moved into its target folder by the copy and move window;
    // the library follows: copies become new pictures, moves rename theirs.
    void PerformSimpleCopyPaste();
    // The library's records for files the copy and move window copied or moved.
    static void TakeCopiedFiles(TCvIndexFile& index, const QStringList& sources, const QStringList& targets,
                                bool copy);
    // The copy and move window; the default is the program's. Fills the sources and targets done.
    std::function<void(const QStringList& sources, const QString& folder, int mode, bool copy,
                       QStringList& doneSources, QStringList& doneTargets)>
        CopyMoveFilesTo;
    // The "Copy Here" / "Move Here" menu at a grid point (the default pops it up there).
    std::function<void(const QPoint& point)> ShowCopyPasteMenu;

    // ==== Background work (BaseViewWork.cpp) ====
    virtual void CheckForRemovedSharedFiles();
    virtual void AddParseWorkToBackgroundList(bool allMapped, const QString& folder);
    virtual void OnNewThumbnail(TPict* pict);
    virtual void PicWasDeleted(const QString& fileName);
    virtual void HandleNewPics(std::vector<std::unique_ptr<TPict>>& newFiles);
    virtual void HandleRemovedPics(const std::vector<TPict*>& missing);
    virtual void HandleChangedPics(const std::vector<TPict*>& changed);
    virtual TPict* AttemptToLocateDupPicByCRC(const QString& fileName);
    virtual void OnGenerated(TPict& built);
    virtual void OnFinishTasks(bool anythingChanged);
    virtual void FinishedTasks(bool anythingChanged);
    virtual void GetThumbnail(TPict* pict);
    // Hands the worker every shown picture that still needs a thumbnail.
    void GetDisplayedThumbnails();
    // The worker abandons its current work.
    void StopScanning();
    // The backup a picture's file gets before the worker rotates it by its orientation; empty
    // when the worker does not rotate or the picture's watch folder keeps no originals.
    QString BackupNameForWorker(const TPict& pict) const;
    // Queues the picture's thumbnail with what a rotation by the worker needs: its backup name,
    // or why this computer may not rewrite the file.
    void AddThumbnailWork(const TPict& pict, bool atFront);
    TThumbnailWork ThumbnailWorkFor(const TPict& pict) const;
    int NumGenerated() const { return FNumGenerated; }

    // Published pictures whose files vanished, to be asked about (the album view's list is the
    // one used; names compare exactly).
    QStringList FRemovedSharedFiles;
    // The folders the last scan of this view's own folder could not list: their pictures are
    // neither missing nor deleted.
    QStringList UnreadableFolders;

    // What the operations need of the rest of the program; defaults reach the real thing, tests
    // set them. The shown view (nil for none).
    std::function<TFormBaseView*()> CurrentBaseView;
    // The view that owns the open library: the album view.
    std::function<TFormBaseView*()> LibraryView;
    std::function<bool()> IsLibraryWritable;
    // The album view's quiet save, which resets FNumGenerated.
    std::function<void()> SaveQuietly;
    // The main window's thread status text.
    std::function<void(const QString& text)> ShowThreadStatus;
    // The removed-pictures prompt: true for "Retrieve pictures"; and whether one is open now.
    std::function<bool(const QStringList& fileNames)> AskRemovedPics;
    std::function<bool()> RemovedPicsPromptOpen;

protected:
    // Replaces the worker's thumbnail queue, each picture with its backup name.
    void QueueThumbnails(const std::vector<TPict*>& picts);
    // A thumbnail the grid needs and the cache cannot give: queued at the front, unless its
    // build failed lately or too often.
    void QueueMissingThumbnail(TPict* pict, bool skipDeleted);
    void TakeGeneratedThumbnail(TFormBaseView& shown, TPict& pict, TPict& built);
    bool BringBackOfflinePict(const TPict& copy);
    void TakeChangedFile(TFormBaseView& shown, TPict& pict, const TPict& copy);
    void RecordRemovedSharedFiles(TFormBaseView& library, const QStringList& names);

private:
    // Sets the defaults of the hooks above; declared after them so it runs once they exist.
    bool InitBackgroundHooks();
    bool FBackgroundHooksSet = InitBackgroundHooks();

public:
    // ==== End of background work ====

    // ---- Filtering, sorting, quick search and timeline (BaseViewFilter.cpp)
    void InitializeSystemFilter(TPicFilter& filter, bool onlineOnly);
    void ApplyFilterandSetupTimeline(TPicFilter* userFilter, TPicFilter& systemFilter, TSelTime* timeline,
                                     TPicFilter* extraFilter);
    // With a timeline, the same pass fills it as ApplyFilterandSetupTimeline would.
    void ApplyFiltersAndSort(TPicFilter* userFilter, TPicFilter& systemFilter, bool ascending,
                             TPictAttrType sortOrder, TPicFilter* extraFilter, TSelTime* timeline = nullptr);
    void AddQuickSearchCriteria(TPicFilter& filter, const QString& text);
    void PerformQuickFilter(const QString& text) override;
    void ClearQuickFilter() override;
    void ResetFilter();
    void LoadFilterWithSelectedPics(TPicFilter& filter);
    void SetTimelineFromFilter(TPicFilter& filter, TSelTime* timeline);
    // The main window's date bar from the view's own filter.
    void SetTimelineFromViewFilter() override;
    void AddTimelineToFilter(TPicFilter& filter, TSelTime* timeline);
    // A saved location's circle: latitude, longitude and display range in miles.
    void AddLocationCriteria(double latitude, double longitude, double rangeMiles, TPicFilter& filter);
    void UserChangedSort(TPictAttrType order, bool ascending);
    void AddToSelectedList(TPict* pict);
    void RebuildSelectedList();
    void UnselectAll();
    void MoveCursor(int step);

    // ==== Operations on the selected pictures ====
    // Selection feedback and albums (BaseViewSelected.cpp).
    // The grid's selection change, with the sub-album tile it centres on (nil: the pictures
    // selected count, whichever one the change centres on).
    void OnGridSelectionChange(TSubObj* tile);
    void NotifyAlbumTreeChanged();
    // A picture's rating (0 to 7); false when the picture pane took it or nothing changed.
    bool ChangePicRating(TPict* pict, int rating);
    void ChangeSelectedRating(int rating);
    // 0 not published, 1 public, 2 private.
    void ChangePublishedValue(TPict& pict, int mode);
    // The selection's mode, or 3 when nothing is selected or the pictures disagree.
    int GetCurrentPicPublishedMode();
    void BaseChangeWebMode(int mode);
    void SetSelectedPicsHidden(bool hidden);
    // The keyword panel's result on the selection: the keywords replace, join or leave each
    // picture's own; a picture whose keywords changed (every one, when replaceCounts and
    // replacing) is queued for its metadata.
    void ApplyKeywordsToSelection(const QString& keywords, bool add, bool replace, bool replaceCounts);
    bool AreSelectedPicsHidden();
    void BaseChangeDates();
    void AddKeywordToPic(TPict* pict, const QString& keywords);
    void AddToAlbumAndGroup(TPict* pict, TCvAlbum* album, TCvGroup* group);

    // Files (BaseViewFiles.cpp).
    bool VerifyOkToOverwrite(const QString& fileName);
    bool VerifyOkToOverwriteSelected();
    // Lossless turn or flip of one picture's file (the codes of RotateOrFlip), its backup first.
    void HandleTransform(TPict* pict, int operation);
    void DisplaySelectedWithViewer();
    void DisplayVideoWithMediaPlayer(const QString& fileName);
    void LocateInExplorer();
    void AddProductToCartForSelected(const QString& product);
    void CustomizeThumbnails();

    // The viewer and the slide show (BaseViewShow.cpp).
    void DisplayFullScn(const std::vector<TPict*>& shown);
    void StartSlideShow(const std::vector<TPict*>& shown, const QString& audioFile);
    // Copies of the shown pictures (selected marks kept) into target, which shows them all.
    void GetCurChosenPics(TPictList& target, bool& moreThanOne);

    // What the operations need around the view; the defaults reach the main window and the
    // desktop, tests set them.
    TViewPanes Panes;
    TViewWindows Windows;
    TPictFileOps FileOps;
    // The program's message boxes.
    std::function<TLibraryPrompter*()> Prompter;

private:
    bool InitSelectionHooks();
    void InitFileHooks();
    bool FSelectionHooksSet = InitSelectionHooks();
    // What a picture dropped on a group of that kind takes from it.
    void AddToGroupByKind(TPict& pict, const TCvGroup& group);
    // The pane's edits written into the file now or queued at the front of the write-back.
    void WritePaneMetadata(TPict& pict, class TFormAlbumView* album);
    // The album view, which owns the library (nil when this view works without one).
    class TFormAlbumView* LibraryAlbumView();
    TLibraryPrompter& Prompt();
    // The selection as a copy: the operations pump events, which may change the grid's.
    std::vector<TPict*> SelectedCopy();
    void FillShowList(const std::vector<TPict*>& shown, int& start);
    // The show list filled and handed to show (empty: no window to show it), or the one video
    // to the media player; the background work stopped meanwhile.
    void ShowPictures(const std::vector<TPict*>& shown, const std::function<void(int start)>& show);
    void DeleteFilesOneByOne(const QStringList& files);
    bool DefaultCopyMoveFiles(const QStringList& sources, const QString& folder, int mode, bool copy,
                              QStringList& doneSources, QStringList& doneTargets);

public:
    // ==== End of operations on the selected pictures ====

    // ---- What the view needs of the main window; defaults reach the main window, tests set them.
    // The main window's date timeline (nil when there is none).
    std::function<TSelTime*()> MainTimeline;
    // Whether the main window's date toolbar is shown.
    std::function<bool()> DateToolbarVisible;
    // The status bar's panels of the picture a selection change leaves (the single selected
    // picture, else nil), when the view is the one shown.
    std::function<void(TPict* pict)> ShowSelectedPicStatus;
    // The main window's current thumbnail size slot (0 Small .. 3 Automatic), read and written.
    std::function<int()> GetThumbMode;
    std::function<void(int)> SetThumbMode;

    // The copy-paste popup menu of drag-and-drop with the right button.
    QMenu* pmCopyPasteMode = nullptr;
    QAction* miCopyMode = nullptr;
    QAction* miMoveMode = nullptr;
    QAction* Cancel14 = nullptr;
    void miCopyModeClick();
    void miMoveModeClick();

    // Read access for owners and tests.
    int SavedScrollPos() const { return FSavedScrollPos; }
    bool FirstShowDone() const { return FFirstShowDone; }
    int NumFilteredOut() const { return FNumFilteredOut; }
    int NumHidden() const { return FNumHidden; }
    TThumbView* ThumbView() const { return FThumbView; }
    TThumbViewThread* ThumbThread() const { return FThumbThread; }
    TImageCRCThread* ImageCrcThread() const { return FImageCrcThread; }
    TPicFilter* SystemFilter() const { return FSystemFilter.get(); }
    std::vector<TPict*>& ShowList() { return FShowList; }

Q_SIGNALS:
    // The selection changed (the main window's property pane and edit toolbar follow it).
    void SelectionChanged(QObject* sender);
    // The selected pictures' data changed.
    void SelectedPicsDataChanged();
    // The shown pictures were chosen again (a filter or the quick search changed them).
    void ShownPicsChanged();

protected:
    int FSavedScrollPos = -1;
    bool FFirstShowDone = false;
    TPictAttrType FSortOrder = atPicDate;
    bool FSortAscending = true;
    std::unique_ptr<TPicFilter> FSystemFilter;
    std::unique_ptr<TPicFilter> FCurFilter;
    bool FNeedsRefresh = false;
    int FNumFilteredOut = 0;
    int FNumHidden = 0;
    TThumbView* FThumbView = nullptr;
    TThumbViewThread* FThumbThread = nullptr;
    TImageCRCThread* FImageCrcThread = nullptr;
    TCvIndexFile* FIndexFile = nullptr;
    std::vector<TPict*> FShowList;
    bool FSuspendRefresh = false;
    int FNumGenerated = 0;
    // With automatic turns, a sideways picture of a folder this computer scans that another
    // computer read while this one runs: the other refused to turn it and this computer's parse
    // pass would not read it again, so it is queued here for its turn (once a run).
    bool OwesTurn(const TPict& p) const;
    // Pictures this computer's worker built in this run, and when the run began (UTC days).
    QSet<TGUID> FBuiltHere;
    double FRunStartUtc = 0;

private:
    void CreatePopupMenu();
};
