#pragma once
// TFormDeviceView: the main window's device browser. A tree of scanners, cameras, removable
// drives, remote folders and the import batches that came from devices; beside it the grid of
// the selected device's pictures, filtered by the tree's selection. Device pictures can be
// viewed, selected and imported, not edited; batch pictures are library pictures and can.
// It shares the album view's background worker, which builds the device pictures' thumbnails
// and hands them back by file name to the view shown.
#include "main/baseview/BaseView.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QSplitter;
class QStandardItem;
class QStandardItemModel;
class QTimer;
class QToolButton;
class QTreeView;
class TCvGroup;
class TCvTreeObj;
class TDevPlayer;
class TDevThread;
class TDeviceThumbBuilder;
class TDriveWatcher;
class TFormAlbumView;
class TFormMainFrm;
class TImageDev;
class TImageDevices;
class TPictureBatch;
class TWorkerNameList;

class TFormDeviceView : public TFormBaseView {
    Q_OBJECT
public:
    TFormDeviceView(TFormAlbumView& album, TImageDevices& devices, QWidget* parent = nullptr);
    ~TFormDeviceView() override;

    // ---- Life cycle and the main window's calls
    void Initialize() override;
    void FormShow() override;
    void OnDisplay() override;
    void OnHidingView() override;
    void Shutdown() override;
    int RetrievalProgress() override { return ProgressPercent; }
    // A drive (mount point) or device identifier to select once the view is shown.
    void OpenInView(const QString& drive, const QString& deviceId) override;

    // ---- The tree
    void RefreshTree();
    void RefreshBatchesInTree();
    void SelectionChanged();
    void RefreshImagesForCurDevice();
    void RefreshSmartAlbumsForCurDevice();
    void ExpandCurNodeAndRefresh();
    TImageDev* GetSelectedDevice() const;
    TPictureBatch* GetSelectedBatch() const;
    bool SelectDeviceById(const QString& id);
    QStandardItem* LocateDevNode(const QString& devId) const;
    const TCvTreeObj* SelectedObject() const;

    // ---- Base view operations
    TCvIndexFile* GetPicIndexFile() override;
    int GetSplitterPos() override;
    void SetSplitterPos(int width) override;
    // Widths the splitter accepts for the tree.
    static bool SplitterWidthAllowed(int width) { return width >= 191 && width <= 499; }
    void DisplayImportWizard() override;
    TCvAlbum* GetSelectedAlbum() override;
    TCvGroup* GetSelectedGroup() override;
    QString GetSelectionMsg() override;
    bool CanChangeRating() override { return false; }
    void RefreshDisplay() override;
    void AddParseWorkToBackgroundList(bool force, const QString& folder) override;
    void OnNewThumbnail(TPict* pict) override;
    void PicWasDeleted(const QString& fileName) override;
    bool CanEdit() override;
    bool IsAddToEnabled() override;
    void ClearFilter() override;
    void OnSelectNew() override;
    void HandleNewPics(std::vector<std::unique_ptr<TPict>>& newFiles) override;
    void HandleRemovedPics(const std::vector<TPict*>& missing) override;
    void HandleChangedPics(const std::vector<TPict*>& changed) override;
    void OnCopiedPics(const QStringList& fileNames, bool moved) override;
    void OnSelectAllUpdate(QAction* action) override;
    void RefreshDisplayedPics() override;
    void OnWatchDirChanged() override;
    void FinishedTasks(bool done) override;
    void OnPrefsChanged() override;
    bool OkToPaste() override { return false; }
    bool OkToCut() override;
    void SetupFilter();
    // The library mirrors a picture of an import-only drive, so its thumbnail is found again.
    void AddUpdateAlbumViewPic(TPict& pict, TImageDev& device);

    // ---- Device commands
    QString SyncOrCaptureLabel();
    bool IsSyncAllowed();
    void SyncDevice();
    bool OkToImport();
    bool IsDeviceSelected() { return GetSelectedDevice() != nullptr; }
    bool ShowSelectedDeviceProperties();
    void AddRemoteDevice();
    bool IsRemoteDeviceSelected();
    void RemoveRemoteDevice();
    bool OkToClearDevice();
    void ClearDevice();
    bool IsEjectAllowed();
    void EjectDevice();
    // From now on the scanners (cameras) are listed on a worker; the tree shows them once the
    // answer comes.
    void ListScannersOnWorker(std::function<QStringList()> source);
    bool ListingScanners() const;
    void ListCamerasOnWorker(std::function<QStringList()> source);
    bool ListingCameras() const;
    void MountIpods();
    void ClearView();
    void OnPicImported(const QString& fileName);
    // A picture a scanner or camera delivered (already a library picture).
    void OnGotThumbnail(TPict& pict);
    void AssignTagsToSelected();
    // The question after a capture: true when the user wants to scan more; tests answer.
    std::function<bool(const std::vector<TPict*>& picts)> AskScanMore;
    void OnWiaDevicesChanged(const QString& eventId, const QString& device);
    void TimerOpenDevTimer();

    // Player pictures: a thumbnail the player thread made, and the end of a burst of them.
    void OnGotIpodThumbnail(TPict* pict);
    void OnFinishedAllIpodThumbnails();
    // The player of a drive that is one; none until the player layers provide it.
    static std::function<std::shared_ptr<TDevPlayer>(TImageDev& device)>& PlayerOf();
    TDevThread* DevThread = nullptr;

    // The sync wizard, once it exists: (device, subset library, import requested) → nothing.
    static std::function<void(TImageDev& device, TCvIndexFile& subset, bool& importRequested)>&
    StartSyncDevice();
    TFormAlbumView& AlbumView() const { return FAlbum; }
    // What the commands ask the user; tests answer.
    std::function<bool(const QString& deviceName, const QString& extra)> ConfirmClear;
    std::function<bool(const QString& text, const QString& title)> AskOkCancel;
    std::function<void(const QString& text, const QString& title)> ShowMessage;

    // ---- Controls and state
    QSplitter* AdvSplitterTree = nullptr;
    QWidget* PanelLHS = nullptr;
    QTreeView* tvDevices = nullptr;
    QStandardItemModel* TreeModel = nullptr;
    QWidget* ToolBarDevicePics = nullptr;
    QToolButton* BtnSyncOrCapture = nullptr;
    QToolButton* BtnImport = nullptr;
    QToolButton* BtnAssignTags = nullptr;
    QToolButton* BtnSettings = nullptr;
    QToolButton* BtnAddRemote = nullptr;
    QLabel* LblImportInfo = nullptr;
    TThumbView* ThumbViewDevices = nullptr;
    QTimer* TimerOpenDev = nullptr;
    QTimer* TimerNeedToImport = nullptr;
    // Shows the pictures a capture delivered since it started, once for those that came together.
    QTimer* TimerShowCaptured = nullptr;
    // Drives coming and going refresh the tree while the view is shown.
    TDriveWatcher* DriveWatcher() const { return FWatcher; }

    bool Loading = false;
    bool NeedNewBatch = false;
    QStandardItem* BatchesRoot = nullptr;
    QStandardItem* TwainRoot = nullptr;
    QStandardItem* BatchesFromTwain = nullptr;
    QStandardItem* WiaRoot = nullptr;
    QStandardItem* BatchesFromWia = nullptr;
    QStandardItem* RemovableRoot = nullptr;
    QStandardItem* BatchesFromRemovable = nullptr;
    QStandardItem* RemoteRoot = nullptr;
    QStandardItem* BatchesFromRemote = nullptr;
    QString OpenDrive;
    QString OpenDeviceId;
    int ReceivedCount = 0;
    int QueuedCount = 0;
    int ProgressPercent = 0;
    int CapturedCount = 0;
    bool FirstCapture = true;

private:
    void BuildLayout();
    void LinkActions();
    QStandardItem* SelectedItem() const;
    TImageDev* DeviceOfItem(const QStandardItem* item) const;
    QStandardItem* AddRoot(QStandardItem* parent, const QString& text, int image);
    void ResetProgress();
    bool IsDeviceView() const;
    // The grid's refresh after captured pictures came (TimerShowCaptured).
    void ShowCapturedPics();
    // A device no longer shown lets go of its files (the drive can be ejected from the desktop)
    // and is read again when it is shown next.
    void ReleaseShownDevice();

    // Whether the selected device's pictures are built by the view's own decoders.
    bool OwnThumbnails() const;
    int ThumbSize() const;

    TFormAlbumView& FAlbum;
    TImageDevices& FDevices;
    TDeviceThumbBuilder* FBuilder = nullptr;
    TDriveWatcher* FWatcher = nullptr;
    bool FInitialized = false;
    bool FInTreeRefresh = false;
    // The device whose pictures the grid shows, by id.
    QString FShownDevId;
    std::unique_ptr<TWorkerNameList> FScanners;
    std::unique_ptr<TWorkerNameList> FCameras;
    std::unique_ptr<TWorkerNameList> ListOnWorker(std::function<QStringList()> source);
};

// The device view of a main window, when it has one.
TFormDeviceView* DeviceViewOf(TFormMainFrm& frm);
