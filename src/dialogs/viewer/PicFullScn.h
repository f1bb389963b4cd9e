#pragma once
// TFormPicFullScn: the full-screen viewer. A view hands it a list of pictures of the open library,
// the sub-album shown (or none) and where to start; the viewer works on copies of the records,
// shows images, videos, PDF files and a message page for missing files, and carries every change
// made here back into the view's record, the database and the file's metadata at once. One
// instance lives for the whole run (closing only hides it); the program makes it at start-up and
// connects its Host hooks to the views, since this floor may not know them.
#include "Library/Utils/core/lists/LibGuid.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolBar;
class TALStatusBar;
class TCvAlbum;
class TCvGroup;
class TCvHtmlMemo;
class TCvIndexFile;
class TFormObjectPropPicture;
struct TObjectPropScheme;
class TPdfDocControl;
class TPicViewer;
class TPict;
class TRatingChanger;
class TVideoPlayerCtl;

// The preferences the viewer reads, and writes where the user changes its bars, pane and zoom.
// The host fills them before each showing and after the preferences dialog, and stores them.
struct TFullScnFont {
    QString Name;
    int Size = 8;
    quint32 Color = 0xFFFFFF;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
};
struct TFullScnPrefs {
    quint32 FSBackgroundColor = 0;
    int MaxScaling = 100;
    bool FSFilter = true;
    int FSResizeMethod = 0;
    bool FSTransEnabled = false;
    int FSTransDelay = 50;
    int FSTransEffect = 0;
    int FSVideoSize = 1;
    bool FSStartVideos = true;
    int FSStartupSize = 0;
    int LastZoom = 100;
    int FSMouseWheel = 0;
    bool CycleSlideShow = false;
    bool ShowFSToolbar = true;
    bool ShowFSStatus = true;
    bool FSShowThumbnails = true;
    bool DispCaptionBar = true;
    bool DispFilenameBar = false;
    bool ShowFSObject = false;
    int FSObjectPropSize = 250;
    bool DisplayCodecDlg = true;
    bool IgnorePDFWarning = false;
    TFullScnFont SSFont;
    bool CaptionAutoSize = true;
    bool CaptionFixedSize = false;
    int CaptionFixedHt = 0;
    int CaptionMaxHt = 0;
    int ThumbSize = 160;
    int WebCompress = 0;
    quint8 ShrinkType = 0;
};

// What the viewer needs of the program around it: the current view and the album view (their
// records, saving, the metadata queue, selection after close) and windows of other units. An
// empty hook leaves its step out; commands whose window hook is empty are disabled.
struct TViewerHost {
    // ---- Preferences: read into the viewer, and stored after the viewer changed them
    std::function<void(TFullScnPrefs& prefs)> LoadPrefs;
    std::function<void(const TFullScnPrefs& prefs)> SavePrefs;

    // ---- The current view and the album view
    std::function<QWidget*()> MainWindow;
    std::function<bool()> HasCurrentView;
    std::function<bool()> IsLibraryReadOnly;
    // The current view's record of a picture, by GUID; nil without view, library or record.
    std::function<TPict*(const TGUID& id)> ViewRecord;
    std::function<void(int startIndex, int lastIndex, bool picturesChanged)> SelectDisplayedPic;
    std::function<void()> RefreshDisplayedPics;
    std::function<void()> SelectedPicsChanged;
    std::function<void()> SaveChanges;
    std::function<void()> RefreshSmartAlbums;
    // Queues the record at the front of the album view's metadata queue.
    std::function<void(TPict* record)> QueueMetadataWrite;
    std::function<QString(const TPict& pict)> BackupFilename;
    // Writes the unchanged file's backup; false when it could not (the file must not change then).
    std::function<bool(const QString& fileName)> SavePicBackup;
    // Takes a picture whose file is gone out of the library and the views.
    std::function<void(const QString& fileName)> DeletePic;
    std::function<void(TPict& record, int mode)> ChangePublishedValue;
    std::function<TCvAlbum*()> GetAutoAddAlbum;
    std::function<void()> StopMainPaneVideo;
    // Fixes a picture's automatic keywords after it left albums; true when they changed.
    std::function<bool(TPict& pict, const QString& formerKeywords)> UpdateAutoKeywords;
    // The album view's thumbnail request for a picture (after a restore).
    std::function<void(TPict& record)> RequestThumbnail;
    std::function<void()> RebuildAfterMerge;
    // The main window's preferences dialog.
    QAction* PreferencesAction = nullptr;

    // ---- Files (tests replace them: they run as root, for whom nothing is read-only)
    std::function<bool(const QString& fileName)> IsReadOnly;
    std::function<bool(const QString& fileName)> MakeWritable;
    // Asks, then moves the file to the trash; true when the file is gone afterwards.
    std::function<bool(const QString& fileName)> DeleteFile;
    std::function<void(const QString& fileName)> OpenWithDesktop;

    // ---- Windows of other units; the command stays disabled while its hook is empty
    std::function<void(std::vector<TPict*>& list, TCvIndexFile* library, const QString& audioFile, int start)>
        StartSlideShow;
    std::function<void(const QString& fileName)> ShowPdfWarning;
    std::function<void(const QString& fileName)> ShowRawCodecNotice;
    // The image editor or the preferred external editor on the picture.
    std::function<void(TPict& pict)> EditImage;
    // The external tools for the menu's "Tools" submenu: each name with its shortcut digit.
    std::function<std::vector<std::pair<QString, int>>()> ToolEntries;
    // The external tool with the digit on the file; false when no tool has the digit.
    std::function<bool(int digit, const QString& fileName)> RunToolByShortcut;
    // The map dialog: true on OK; and the read-only map.
    std::function<bool(TPict& pict)> EditMapLocation;
    std::function<void(TPict& pict)> DisplayMapLocation;
    std::function<void(const QString& fileName)> PrintPicture;
    std::function<void(TPict& pict)> SendEmail;
    // The archive restore dialog; true when the file was restored.
    std::function<bool(TPict& pict)> RestoreFromArchive;
    // The keyword, album and additional-field panels of the main window, opened at a screen
    // point for the shown picture, and closed. OK of a panel reaches the viewer through
    // FinishedEditingKeywords, FinishedAssigningAlbums and FinishedEditingOther.
    std::function<void(int panel, const QPoint& at, TPict& pict)> OpenPanel;
    std::function<void(int panel)> ClosePanel;
    // The album panel's tree applied to the picture; true when its keywords changed.
    std::function<bool(TPict& pict)> ApplyAlbumPanel;
    std::function<void(TPict& pict)> CopyOtherFields;
};

class TFormPicFullScn : public QWidget {
    Q_OBJECT
public:
    enum TPage { pgImage = 0, pgVideo, pgArchive, pgStartup, pgPdf, pgThumbs };
    enum TPanel { pnKeywords = 0, pnAlbums = 1, pnOther = 2 };

    explicit TFormPicFullScn(QWidget* parent = nullptr);
    ~TFormPicFullScn() override;

    TViewerHost Host;
    TFullScnPrefs Prefs;
    // The clock of the key guard and display timer is Qt's; tests run the timer step directly.

    // ---- Starting, showing, closing (PicFullScnShow.cpp)
    void StartFullScn(const std::vector<TPict*>& pictures, TCvIndexFile* library, TCvGroup* group,
                      int startIndex);
    void StartFullScnMsg();
    void CloseShow();
    TPict* GetCurPic() const;
    void OnNextPicture();
    void OnPreviousPicture();
    void FreeVideoPlayer();
    void OnPrefsChanged();
    void AlbumTreeChanged();
    // The skin's splitter colour for the pane's splitter, and the skin for the pane.
    void FixScheme(const TObjectPropScheme& scheme);
    bool IsPicturePropertiesShown() const;
    void ShowPictureProperties();
    void ClosePictureProperties();
    // Runs the display timer's step now (what the 10 ms timer does).
    void TimerDisplayTimer();
    bool RedisplayPic(bool force);
    void RefreshCurPic();

    // ---- Zoom (PicFullScnZoom.cpp)
    void ZoomIn();
    void ZoomOut();
    void FillScreen();
    void Zoom100();
    void StartZoom();
    void EndZoom();
    double Zoom() const { return FZoom; }
    double CustomZoom() const { return FCustomZoom; }
    void SetZoomForTest(double zoom) { FZoom = zoom; }

    // ---- Window modes (PicFullScnShow.cpp)
    void SetWindowMode(bool fullScreen);
    bool FullScreen() const { return FFullScreen; }
    QRect WindowedBounds() const { return FWindowedBounds; }
    void SetWindowedBounds(const QRect& bounds) { FWindowedBounds = bounds; }
    static QRect DefaultWindowedBounds(const QSize& screen);
    static constexpr int MinWidth = 560;

    // ---- Commands and write-back (PicFullScnCommands.cpp)
    void UpdateBaseViewPic(TPict* copy, bool writeMetadata);
    void UpdateChangedPic(const TPict& record);
    static bool NotifyPicChange() { return false; }
    void ChangeRating(int rating);
    void ChangePublish(int mode);
    void SetHidden(bool hidden);
    void RotateCurPic(int kind);
    void DeleteCurrentPic();
    void RemoveCurrentPicFromGroup();
    void DisplayWithDefaultViewer();
    void CopyFileToClipboard();
    void CopyImageToClipboard();
    void RunTool(int digit);
    void StartSlideShow();
    void ShowMapLocation();
    void FixCurImage();
    void PrintCurImage();
    void SendEmail();
    void lbArchiveMsgClick();
    void TogglePanel(int panel);
    void OpenPanel(int panel);
    void ClosePanel(int panel, bool unlessSelecting);
    bool PanelOpen(int panel) const { return FPanelOpen[panel]; }
    void FinishedEditingKeywords(const QStringList& keywords, bool add, bool assignOnly);
    void FinishedAssigningAlbums();
    void FinishedEditingOther();
    void OnPaneSaveChanges(TPict* pict, bool writeMetadata, bool refreshSmartAlbums);

    // ---- State for the host and tests
    int CurrentIndex() const { return FCurIndex; }
    int StartIndex() const { return FStartIndex; }
    int LastIndex() const { return FLastIndex; }
    int Count() const { return int(FPictures.size()); }
    TPict* PictureAt(int index) const;
    bool PicturesChanged() const { return FPicturesChanged; }
    bool ViewRefreshNeeded() const { return FViewRefreshNeeded; }
    bool DisplayPending() const { return FDisplayPending; }
    QString DisplayedFile() const { return FDisplayedFile; }
    QString ErrorText() const { return FErrorText; }
    bool CodecNoticeShown() const { return FCodecNoticeShown; }
    TCvGroup* Group() const { return FGroup; }
    int ActivePage() const;
    QString StatusText(int panel) const;
    // Whether the strip's image and button of a side show a picture and are usable.
    bool StripShows(bool next) const;
    QString ArchiveMessage() const;
    bool ArchiveClickable() const { return FArchiveClickable; }
    QAction* Action(const QString& name) const;

    // The controls, for the host's layout, the tests and the screenshots.
    TPicViewer* Viewer = nullptr;
    TVideoPlayerCtl* VideoPlayer = nullptr;
    TPdfDocControl* PdfControl = nullptr;
    TFormObjectPropPicture* Pane = nullptr;
    QWidget* DockTopToolbar = nullptr;
    QToolBar* ToolbarEdit = nullptr;
    QComboBox* cbZoom = nullptr;
    TRatingChanger* RatingChangerFullScn = nullptr;
    QStackedWidget* Notebook1 = nullptr;
    QWidget* PanelThumbs = nullptr;
    QLabel* ImgPrevThumb = nullptr;
    QLabel* ImgNextThumb = nullptr;
    QPushButton* BtnPrevThumb = nullptr;
    QPushButton* BtnNextThumb = nullptr;
    QPushButton* BtnOptions = nullptr;
    QLabel* LbCount = nullptr;
    TCvHtmlMemo* HtmlPicCaption = nullptr;
    TCvHtmlMemo* HtmlPicFilename = nullptr;
    TCvHtmlMemo* HtmlVideoCaption = nullptr;
    TCvHtmlMemo* HtmlVideoFilename = nullptr;
    QWidget* PanelArchivedImage = nullptr;
    QLabel* ImageArchived = nullptr;
    QLabel* lbArchiveMsg = nullptr;
    QWidget* PanelRHS = nullptr;
    QSplitter* Splitter = nullptr;
    TALStatusBar* StatusBar = nullptr;
    QTimer* TimerDisplay = nullptr;
    QMenu* pmEditFullScn = nullptr;

    // The full-resolution image of the shown file has arrived (benchmarks and tests wait for it).
    bool FullImageLoaded() const { return FFullImageLoaded; }

Q_SIGNALS:
    void FullImageReady();
    // The viewer closed and the view was told (tests wait for it).
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // ---- Building the window (PicFullScn.cpp)
    void FormCreate();
    void CreateToolbar();
    void CreatePages();
    void CreateStrip(QWidget* page);
    void CreateActions();
    void CreateMenu();
    QAction* AddAction(const QString& name, const QString& caption, const QKeySequence& key,
                       const std::function<void()>& run);
    void UpdateActions();
    void UpdateRatingMenu();

    // ---- Showing (PicFullScnShow.cpp)
    void FormClose();
    static void ShowWhereItWas(QWidget& window);
    void CleanUp();
    void SetupDisplayPrefs();
    void ApplyResizeMethod();
    void DisplayPicture(TPict& pict);
    void DisplayVideo(TPict& pict);
    void DisplayPDF(TPict& pict);
    void DisplayArchive(TPict& pict, const QString& text, bool clickable);
    void CenterArchiveMsg();
    void DisplayRestOfPicInfo();
    void UpdateStatusBar();
    void DispThumbnails();
    void RepositionThumbnails();
    void DrawStripThumbnail(QLabel* image, int index);
    void UpdateCaptionBars();
    void ShowImageTools(bool shown);
    TVideoPlayerCtl* GetVideoPlayer();
    void StopVideoPlayer();
    void FocusPending(QWidget* target);
    void RealignPropertyPane();
    void SetPropertiesCaption();
    void SavePanePrefs();
    QString GetCountDisp() const;
    int NextIndex() const;
    int PreviousIndex() const;
    void MoveTo(int index);
    void FlipPreference(bool& preference);
    void SavePrefs();

    // ---- Zoom and loading (PicFullScnZoom.cpp)
    // At fit a reduced decode paints first and the full image follows from a worker thread.
    void LoadViewerImage(const QString& fileName);
    void EnsureFullImage();
    void SetupZoomList();
    void ResetDisplayParms();
    void cbZoomChange(int index);
    void RedrawToNewScale();
    void ChangeCustomZoom();
    void SelectZoomEntry(int index);
    double GetCBScale() const;
    void UncheckZoomRegion();
    void OnViewerZoomSelected(const QRect& rect);
    void SetLastZoomVal();

    // ---- Commands (PicFullScnCommands.cpp)
    bool Writable() const;
    bool Editable() const;
    void RemoveCurrentFromList();
    void FinishEdit(TPict& pict);
    void ApplyPaneFinalChanges();
    void AfterPanelOk(int panel, TPict& pict, bool writeMetadata);

    std::vector<std::unique_ptr<TPict>> FPictures;
    TCvIndexFile* FLibrary = nullptr;
    TCvGroup* FGroup = nullptr;
    int FCurIndex = 0;
    int FStartIndex = 0;
    int FLastIndex = 0;
    int FLastDisplayedIndex = -1;
    QString FDisplayedFile;
    bool FDisplayPending = false;
    // A display is under way: it pumps events, and the timer must not start another inside it.
    bool FDisplaying = false;
    bool FStarting = false;
    bool FFocusPending = false;
    bool FActivated = false;
    bool FPicturesChanged = false;
    bool FViewRefreshNeeded = false;
    QString FErrorText;
    bool FFullScreen = true;
    QRect FWindowedBounds;
    bool FFirstModeChange = false;
    bool FChangingMode = false;
    double FZoom = 1.0;
    double FCustomZoom = 1.0;
    bool FKeyGuard = false;
    bool FCodecNoticeShown = false;
    bool FPaneWidthSet = false;
    bool FArchiveClickable = false;
    bool FPanelOpen[3] = {false, false, false};
    bool FClosing = false;
    bool FFullImageLoaded = false;
    int FLoadGeneration = 0;
    std::vector<int> FZoomPercents;
    std::vector<QAction*> FActions;
    std::vector<QAction*> FRatingActions;
    QAction* FToolbarAction = nullptr;
    QAction* FPanelActions[3] = {nullptr, nullptr, nullptr};
    QAction* FImageTools[6] = {};
    QMenu* FToolbarsMenu = nullptr;
    QPushButton* BtnRestore = nullptr;
};

// The program's one viewer; nil until the program made it.
extern TFormPicFullScn* FormPicFullScn;
