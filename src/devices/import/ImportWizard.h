#pragma once
// The import wizard: pictures from a folder or a device copied into the library under template
// names, in an import batch, with their albums and metadata. The pages follow each other by
// source; the run itself is in ImportWizardRun.cpp.
#include "Library/Utils/core/lists/LibList.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;
class QWidget;
class TCvAlbum;
class TCvGroup;
class TCvIndexFile;
class TFormAlbumView;
class TFormFilenameFormatPreview;
class TImportDevice;
class TImportMerge;
class THttpRequest;
class TPicFilter;
class TImportThumbPrefetch;
class TLibraryPrompter;
class TPict;
class TPictList;
class TPictureBatch;
class TThumbFetchThread;
class TThumbView;
class TThumbViewThread;
class TWizardFrame;

class TFormImportWizard : public QDialog {
    Q_OBJECT
public:
    TFormImportWizard(TFormAlbumView& albumView, TLibraryPrompter& prompter, QWidget* parent = nullptr);
    ~TFormImportWizard() override;

    // Mode 0 intro, 1 folder, 4 device.
    void SetupImport(int mode, TCvGroup* group, TImportDevice* device, const QString& folder);
    void FormActivate();

    // ---- State ---------------------------------------------------------------------------------
    int Mode = 0;
    TFormAlbumView& AlbumView;
    TLibraryPrompter& Prompter;
    TCvIndexFile* LibraryIndex = nullptr;
    std::unique_ptr<TPictList> FolderPicts;
    TCvGroup* DevGroup = nullptr;
    TCvGroup* DestGroup = nullptr;
    TImportDevice* Device = nullptr;
    bool Cancelled = false;
    bool ScanCancelled = false;
    bool ScanRecursed = false;
    bool ImportRan = false;
    bool Importing = false;
    bool PathGiven = false;
    bool RemoteDevice = false;
    bool FolderDevice = false;
    TPictureBatch* Batch = nullptr;
    int TopCount = 0;
    int AllCount = 0;
    int SubFolderCount = 0;
    int Copied = 0;
    int CopyErrors = 0;
    QList<QPair<QString, bool>> History;
    QString SourcePath;
    QStringList SelectedFiles;
    TIdList AlbumIds;
    TIdList GroupIds;
    // The merge engine of the data-file and online sources; null when the program has none, and
    // then the intro offers only the folder.
    std::unique_ptr<TImportMerge> Merge;

    // ---- Widgets -------------------------------------------------------------------------------
    TWizardFrame* Frame = nullptr;
    QWidget* PanelHdg = nullptr;
    QLabel* lbHdg = nullptr;
    QStackedWidget* NoteWizard = nullptr;
    QWidget* tsIntro = nullptr;
    QWidget* tsChooseFolder = nullptr;
    QWidget* tsFolderStartup = nullptr;
    QWidget* tsDeviceStartup = nullptr;
    QWidget* tsCopyOptions = nullptr;
    QWidget* tsImportStatus = nullptr;
    QWidget* tsFinished = nullptr;
    QRadioButton* rbImportWeb = nullptr;
    QRadioButton* rbImportFolder = nullptr;
    QRadioButton* rbImportFile = nullptr;
    QLineEdit* EditImportFrom = nullptr;
    QPushButton* BtnImportFrom = nullptr;
    QLabel* LblFolderTitle = nullptr;
    QLabel* LblFolderText = nullptr;
    QLabel* LblSrcFolder = nullptr;
    QLabel* LblNumAllInFolder = nullptr;
    QLabel* LblNumNewInFolder = nullptr;
    QLabel* LblNumSelectedInFolder = nullptr;
    QRadioButton* rbImportAllFromFolder = nullptr;
    QRadioButton* rbImportNewFromFolder = nullptr;
    QRadioButton* rbImportSelectedFromFolder = nullptr;
    QCheckBox* cbRecursiveAll = nullptr;
    QCheckBox* cbRecursiveNew = nullptr;
    QLabel* LblScanningFolder = nullptr;
    QPushButton* BtnCancelScan = nullptr;
    QLabel* LblSrcPath = nullptr;
    QLabel* LblAlbumFolder = nullptr;
    QLabel* LblSrcAlbumPath = nullptr;
    QLabel* LblNumAll = nullptr;
    QLabel* LblNumNew = nullptr;
    QLabel* LblNumSelected = nullptr;
    QRadioButton* rbAllImages = nullptr;
    QRadioButton* rbNewImages = nullptr;
    QRadioButton* rbSelectedImages = nullptr;
    QWidget* PanelPreview = nullptr;
    TFormFilenameFormatPreview* Preview = nullptr;
    QLabel* RzURLLabel1 = nullptr;
    QWidget* PanelFileOptions = nullptr;
    QCheckBox* cbAutoRotate = nullptr;
    QCheckBox* cbRemoveFilesAfterImport = nullptr;
    QCheckBox* ckbImportPicDate = nullptr;
    QCheckBox* cbCreateAlbumsToMatch = nullptr;
    QLabel* LblSelectDestAlbum = nullptr;
    QCheckBox* cbAddKeywords = nullptr;
    QLineEdit* EditAddKeywords = nullptr;
    QLabel* LblSelectKeywords = nullptr;
    QCheckBox* cbAssignAuthor = nullptr;
    QLineEdit* EditAuthor = nullptr;
    QCheckBox* cbAssignCopyright = nullptr;
    QLineEdit* EditCopyright = nullptr;
    QCheckBox* cbAddToAlbums = nullptr;
    QLineEdit* EditSelAlbums = nullptr;
    QLabel* LblSelectAlbums = nullptr;
    QLabel* lbStatus = nullptr;
    QLabel* lbDownloadCnt = nullptr;
    QLabel* ImageCurrent = nullptr;
    QWidget* PanelStatus = nullptr;
    QProgressBar* ProgressImport = nullptr;
    QPlainTextEdit* MemoTasks = nullptr;
    QLabel* lbFinishedMsg = nullptr;
    QPushButton* BtnBack = nullptr;
    QPushButton* BtnNext = nullptr;
    QPushButton* BtnCancel = nullptr;

    // ---- Pages (ImportWizard.cpp) --------------------------------------------------------------
    void GotoNextPage(QWidget* page, const QString& heading, bool first, bool nextEnabled);
    void GotoPrevPage();
    void BtnNextClick();
    void BtnBackClick();
    void BtnCancelClick();
    void BtnImportFromClick();
    void DisplayImportFolderOptions(bool first);
    void StartScanForPath(const QString& folder, bool withSubFolders);
    void cbRecursiveAllClick(bool checked);
    void SetupFolderStartupScreen();
    void StartupDevice();
    void SetupDeviceStartupScreen();
    void SetupCopyOptions();
    void LblSelectKeywordsClick();
    void LblSelectAlbumsClick();
    void LblSelectDestAlbumClick();
    // The thousands-separated count with " images"; empty for 0.
    static QString CountText(int count, bool separated);

    // ---- Data file and the selection page (ImportWizardData.cpp) -------------------------------
    QWidget* tsImportDataFile = nullptr;
    QLineEdit* EditPicDataFile = nullptr;
    QPushButton* btnPicDataFile = nullptr;
    QLabel* Label6 = nullptr;
    QPushButton* BtnPicSample = nullptr;
    QWidget* tsImportAlbumsPics = nullptr;
    QTreeWidget* tvAlbums = nullptr;
    TThumbView* ThumbView = nullptr;
    QLabel* LblCurSelected = nullptr;
    // The data file's columns: those read and those no value is taken from (data-file source only).
    QLabel* LblDataColumns = nullptr;
    QStringList DataColumnsRead;
    QStringList DataColumnsNotUsed;
    QWidget* tsNothingToDo = nullptr;
    QString DataFileError;
    // The first node of the selection tree is fully ticked (or the tree is empty).
    bool AllSelected = true;
    int SelectedPicCount = 0;
    int SelectedAlbumCount = 0;
    std::unique_ptr<TPicFilter> ImportFilter;
    // Builds the selection page's thumbnails; made when first needed.
    std::unique_ptr<TThumbViewThread> ThumbWorker;
    // The online source's thumbnails; while it exists the grid asks it instead of ThumbWorker.
    std::unique_ptr<TThumbFetchThread> WebThumbThread;

    // The open-file dialog of the data-file page (tests answer it); empty: the system's.
    std::function<QString(const QString& start)> ChooseDataFile;

    void BuildDataFilePages();
    void StartupDataFile(bool first);
    void BtnNextDataFile(QWidget* page);
    void btnPicDataFileClick();
    bool CheckDataFileName();
    void ComputeImportOfData();
    bool LoadModIndexPicsFromFile(const QString& fileName);
    // names[i] is the column name of field i + 1, empty for columns of other names.
    static void DetermineDataFields(const QString& header, QStringList& names);
    static QString DetermineFieldType(int position, const QStringList& names);
    // The sub-album at path ("2003\July") below the album's root, made where missing; null on
    // an empty path or an error.
    TCvGroup* LocateOrCreateGroupPath(TCvAlbum& album, const QString& path);
    void DisplayModTree();
    void RefreshPicDirStats();
    void RefreshAlbumSelection();
    void tvAlbumsClick();
    bool IsPictSelected(const TPict& pict) const;
    // AlbumIds := the fully ticked nodes' groups, GroupIds := the partly ticked ones'; then
    // AllSelected.
    void RebuildCurSelectedGrpIds();
    // Unless everything is ticked: the records and new albums the ticks leave out leave the
    // modification index, so the run applies only what was chosen.
    void DropUnselectedChanges();
    void GetLocalThumbnails(TCvIndexFile& index);
    void ThumbViewNeedThumbnail(TPict& pict);
    void OnGenerated(TPict& built);
    // Empties the queues of both thumbnail threads.
    void ClearThumbnailQueues();
    // Stops both thumbnail threads and lets go of the modification index (closing).
    void ReleaseSelectionPage();

    // ---- The run (ImportWizardRun.cpp) ---------------------------------------------------------
    void ExecuteImport(bool online, bool dataFile, bool folder, bool device);
    // The data-file branch: the chosen changes applied by the merge engine; false when a picture
    // could not be added.
    bool ExecuteDataFileMerge();
    // Every run's end: album container nodes, the integrity pass, the views rebuilt.
    void FinishImportRun();
    bool ExecuteFolderImport();
    bool ExecuteDeviceImport();
    void BuildPicList();
    void CopyPicList();
    void CopyOnePicture(TPict& pict, const QString& destFolder);
    void AddMetadata(TPict& record);
    int NumErrored() const;
    void ImportSuccess();
    void ImportFailed(const QString& resultText);
    // The album (and group, none for the album's root) of a file's folder below root, made when
    // missing; no album for a file directly in root.
    void LocateFolderAlbumAndGroup(const QString& file, const QString& root, TCvAlbum*& album,
                                   TCvGroup*& group);
    // Pumps the event queue; a pump already running is not entered again.
    void Pump();

    // The thumbnail size of the library's preferences.
    int ThumbSize() const;

    // ---- The online source (ImportWizardWeb.cpp) -----------------------------------------------
    // The index downloaded from the service (the import index of the online source).
    std::unique_ptr<TCvIndexFile> OwnIndex;
    TCvIndexFile* ImportIndex = nullptr;
    // The request of the online source, with the program's proxy settings.
    std::unique_ptr<THttpRequest> WebRequest;
    QString WebError;
    int DownloadCount = 0;
    // The index download runs: Close cancels it.
    bool LoadingWeb = false;
    QWidget* tsWebStartup = nullptr;
    QWidget* tsImportAccount = nullptr;
    QWidget* tsImportInvite = nullptr;
    QWidget* tsLoadingWebNdx = nullptr;
    QRadioButton* rbWebAccount = nullptr;
    QRadioButton* rbWebInvite = nullptr;
    QRadioButton* rbImportGuest = nullptr;
    QRadioButton* rbImportOwner = nullptr;
    QLineEdit* EditGuestEmail = nullptr;
    QLineEdit* EditOwnerEmail = nullptr;
    QLineEdit* EditOwnerPassword = nullptr;
    QLineEdit* EditInvite = nullptr;
    QLabel* LbLoadStatus = nullptr;
    QProgressBar* progressLoad = nullptr;
    void BuildWebPages();
    // The website's name of the branding.
    QString WebSiteName() const;
    void BtnNextCorvane(QWidget* page);
    void ShowAccountPage();
    void ShowInvitePage();
    void rbImportGuestClick();
    void rbImportOwnerClick();
    bool CheckReqImportAccount();
    bool CheckInvitationLink();
    void ComputeImportFromWeb();
    bool ConnectToServer(const QString& email, const QString& password, const QString& link);
    bool GetWebIndexFile(const QString& email, const QString& password, QString& error, const QString& link);
    void OnGettingIndexProgress(THttpRequest& request);
    void DisplayWebSelectionScn();
    void GetWebThumbnails(TCvIndexFile& index, const QString& userId);
    void OnWebThumbnail(TPict& pict);
    // The run's handlers of each picture the merge fetches.
    bool ExecuteWebImport();
    void OnGettingPic(TPict& record);
    void OnHTTPProgress(THttpRequest& request);
    void DownloadedPic(TPict& record);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void BuildPages();
    bool FPumping = false;
    // Folder imports: the thumbnails built ahead, and the position of the picture being copied.
    std::unique_ptr<TImportThumbPrefetch> FPrefetch;
    int FCopyIndex = -1;
    // Some record of this run was written at once (its change stamp is still due).
    bool FRecordsWritten = false;
    bool FScanning = false;
};

// The destination the last folder import of this run used (fixed and dynamic parts).
struct TImportDestMemory {
    QString FixedPart;
    QString DynamicPart;
    bool Set = false;
};
TImportDestMemory& ImportDestMemory();

// The entry routines; true when the wizard ended with OK. The album view's background work is
// stopped while the wizard is open.
bool StartImportWizard(TFormAlbumView& view, TLibraryPrompter& prompter, QWidget* parent);
bool StartImportWizardForPath(TFormAlbumView& view, TLibraryPrompter& prompter, const QString& folder,
                              const QStringList& selectedFiles, QWidget* parent);
// The online source; offered only while the program has the merge engine.
bool StartImportWizardForCorvane(TFormAlbumView& view, TLibraryPrompter& prompter, QWidget* parent);
bool StartImportWizardForDataFile(TFormAlbumView& view, TLibraryPrompter& prompter, QWidget* parent);
bool StartImportWizardForDevice(TFormAlbumView& view, TLibraryPrompter& prompter, TImportDevice& device,
                                TCvGroup* group, QWidget* parent);

// The open wizard while one is shown (tests drive it), else nullptr.
TFormImportWizard* FormImportWizard();
