#pragma once
// TFormObjectPropPicture: the property pane of one picture of the open library: its General,
// File, Metadata and Albums pages and a live preview of the picture, video or PDF. The main
// window hosts one beside the panes for no picture and for several; the full-screen viewer makes
// its own. Edits go into the picture record as they are made and reach the host through
// OnSaveChanges when the pane applies them. The pane owns its controls, the preview players and
// its album tree; it owns neither the picture nor the library.
#include "Library/Utils/core/lists/LibGuid.h"
#include "dialogs/properties/ObjectPropMetadata.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class QStandardItem;
class QStandardItemModel;
class QTabWidget;
class QTableWidget;
class QTimer;
class QToolButton;
class QTreeView;
class QTreeWidget;
class TCvAlbum;
class TCvGroup;
class TCvIndexFile;
class TPdfDocControl;
class TPicViewer;
class TPict;
class TRatingChanger;
class TVideoPlayerCtl;

// The preferences the pane reads; the host fills them from the program's preferences.
struct TObjectPropSettings {
    bool AutoStartVideo = true;
    int ThumbSize = 180;
    int WebCompress = 0;
    int ShrinkType = 0;
};

// The colours of the current skin that the pane's headers and splitter take.
struct TObjectPropScheme {
    QColor HeaderStart;
    QColor HeaderStop;
    QColor Border;
    QColor BorderHighlight;
    QColor Splitter;
};

class TFormObjectPropPicture : public QWidget {
    Q_OBJECT
public:
    enum { pgGeneral = 0, pgFile = 1, pgMetadata = 2, pgAlbums = 3 };

    explicit TFormObjectPropPicture(QWidget* parent = nullptr);
    ~TFormObjectPropPicture() override;

    // ---- Showing a picture (ObjectPropPicture.cpp)
    // Applies the pending edits of the picture shown before, then shows this one.
    void ShowPic(TPict* pict, TCvIndexFile* library);
    // The shown picture's data changed elsewhere: every field is shown again.
    void CurPictureChanged();
    // Forgets the shown picture without applying its edits; the preview stops.
    void ClearPic();
    void ApplyChangesAndResetToNothing();
    // Applies the pending edits of the active page; writeNow asks the receiver of OnSaveChanges to
    // write the file's metadata at once instead of queueing it.
    void ApplyFinalChanges(bool writeNow);
    // What the host calls before another picture or view is shown, before the library is reloaded
    // or closed, and at shutdown: the pending edits, queued for writing.
    void ApplyPendingEdits() { ApplyFinalChanges(false); }
    // Fills page 0 to 3 and, when asked, makes it the active page. Failures are logged.
    void ShowPage(int page, bool activate);
    void ChangeRating(int rating);
    void RefreshAlbumTab();
    void AlbumTreeChanged();
    void FixScheme(const TObjectPropScheme& scheme);
    void FormResize();
    // The header's two buttons run these actions of the host.
    void SetViewActions(QAction* left, QAction* right);

    TPict* CurPict() const { return FCurPict; }
    TCvIndexFile* Library() const { return FLibrary; }
    bool IsReadOnly() const { return FReadOnly; }
    bool Changed() const { return FChanged; }
    int ActivePage() const { return FCurPage; }

    // ---- Preview (ObjectPropPicturePreview.cpp)
    void StopVideoPreview();
    void FreeVideoPreview();
    void ShowPreview();
    void HidePreview();
    bool IsPreviewVisible() const;
    // Heights outside (100, 500) are not taken.
    void SetPreviewHeight(int height);
    int GetPreviewHeight() const;
    static bool AcceptPreviewHeight(int height) { return height > 100 && height < 500; }
    // The preview timer's step (20 ms after ShowPic or ShowPreview); tests call it directly.
    void TimerPreviewPic();
    QString WaitingFile() const { return FWaitingFile; }
    QString PreviewedFile() const { return FPreviewedFile; }

    // ---- Events
    // (picture, write metadata, refresh smart albums): raised when an apply changed something.
    std::function<void(TPict* pict, bool writeMetadata, bool refreshSmartAlbums)> OnSaveChanges;
    // (picture, write metadata): raised on every edit.
    std::function<void(TPict* pict, bool writeMetadata)> OnUserChangedSomething;

    // ---- What the pane needs of its host; each link or button whose hook is empty stays disabled.
    TObjectPropSettings Settings;
    std::function<bool()> IsLibraryReadOnly;
    // Whether the host shows the property pane now (default: the pane is visible).
    std::function<bool()> PropertiesShown;
    std::function<bool()> FullScreenViewerVisible;
    // The header's "Show Picture Properties" button.
    std::function<void()> HideProperties;
    // The album a picture of no album is published in; nil when the user cancels.
    std::function<TCvAlbum*(TPict& pict)> GetAutoAddAlbum;
    // Adds the picture to the album and its sub-album (default: the library's album add and the
    // sub-album's membership).
    std::function<void(TPict& pict, TCvAlbum& album, TCvGroup& group)> AddToAlbumAndGroup;
    // The keyword selection: replaces the text and returns true on OK.
    std::function<bool(QString& keywordText)> SelectKeywords;
    // The calendar: replaces the date and time texts and returns true on OK.
    std::function<bool(QString& dateText, QString& timeText)> ChooseDate;
    // The video frame chooser: the chosen position in seconds, -1 for the poster frame.
    std::function<double(const QString& fileName, double position)> ChooseVideoFrame;
    // The picture's location on the map (read-only pane), and the dialog that assigns one.
    std::function<void(TPict& pict)> DisplayMapLocation;
    std::function<void(TPict& pict)> AssignLocation;

    // ---- Controls (captions as shown)
    QLabel* LabelTitle;
    QToolButton* BtnViewLeft;
    QToolButton* BtnViewRight;
    QToolButton* BtnHideProperties;
    QTabWidget* PageControl;
    // General
    QScrollArea* ScrollGeneral;
    QWidget* PanelBottom;
    QLabel* LabelCaption;
    QPlainTextEdit* MemoCaption;
    QLabel* LabelComment;
    QPlainTextEdit* MemoComment;
    QLabel* LabelKeywords;
    QLabel* LinkSelectKeywords;
    QPlainTextEdit* MemoKeywords;
    QLineEdit* EditAutoTags;
    QLineEdit* EditDate;
    QToolButton* BtnCalendar;
    QLineEdit* EditTime;
    QLineEdit* EditAuthor;
    QLineEdit* EditCopyright;
    TRatingChanger* RatingCtl;
    QLabel* LinkLocation;
    QRadioButton* RbNotPub;
    QRadioButton* RbPublic;
    QRadioButton* RbPrivate;
    QButtonGroup* PublishGroup;
    QLabel* LabelResize;
    QComboBox* CbResize;
    QLabel* LabelCompress;
    QComboBox* CbCompress;
    QLabel* LinkVideoFrame;
    // File
    QPlainTextEdit* MemoFormat;
    QLineEdit* EditFilename;
    QLineEdit* EditFolder;
    QLineEdit* EditFilesize;
    QLineEdit* EditPictureId;
    QLineEdit* EditCrc;
    QLineEdit* EditModified;
    QLineEdit* EditCreated;
    QCheckBox* CbReadOnly;
    QLineEdit* EditDimension;
    QLineEdit* EditImported;
    QTableWidget* GridArchives;
    // Metadata
    QTreeWidget* ListMetadata;
    QLabel* LinkCopyMetadata;
    // Albums
    QRadioButton* RbTree;
    QRadioButton* RbList;
    QStackedWidget* AlbumNotebook;
    QTreeView* TreeAlbums;
    QStandardItemModel* AlbumModel;
    QListWidget* ListAlbums;
    QPushButton* BtnRemove;
    // Preview
    QSplitter* PreviewSplitter;
    QWidget* PreviewArea;
    QWidget* PreviewHeader;
    QToolButton* BtnPreview;
    QWidget* PreviewPanel;
    TPicViewer* Viewer;
    QTimer* TimerPreview;
    TVideoPlayerCtl* VideoPreview() const { return FVideoPreview; }
    TPdfDocControl* DocControl() const { return FDocControl; }

    // The Metadata page's lines: headings "//" + name, items tab, name, tab, value.
    QStringList MetadataLines() const { return FMetadataLines; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // ---- Layout (ObjectPropPictureLayout.cpp)
    // A link label: a link when enabled, plain grey text when not.
    static void SetLink(QLabel* label, const QString& text, bool enabled);
    void CreateHeader();
    QWidget* CreateGeneralPage();
    QWidget* CreateBottomPanel();
    QWidget* CreateFilePage();
    QWidget* CreateMetadataPage();
    QWidget* CreateAlbumsPage();
    void CreatePreview();
    void ConnectGeneralEdits();

    // ---- Pages and applying (ObjectPropPicture.cpp)
    void PageChanged(int page);
    void FillPage(int page);
    void UserChangedSomething(bool refreshSmartAlbums, bool writeMetadata);
    void ClearChangeFlags();
    // One apply step: a failure is logged with the step's name and the apply goes on.
    void ApplyStep(const char* step, const std::function<void()>& body);
    void SetupEditable();

    // ---- General page (ObjectPropPictureGeneral.cpp)
    void ShowPageGeneral();
    void SetupLocationLink();
    void SetupPublishedFields();
    void ApplyGeneralPage();
    void SaveDAteSettings();
    void SaveCommentSettings();
    void SaveKeywordSettings();
    void SaveAuthorSettings();
    void SavePublishedSettings();
    void SaveCopyrightSettings();
    void rbChangePublished(int state);
    void LocationLinkClick();
    void SelectKeywordsClick();
    void CalendarClick();
    void VideoFrameClick();
    int PublishedState() const;

    // ---- File and Metadata pages (ObjectPropPictureFile.cpp)
    bool LoadMetadata();
    void ShowPageFile();
    void FillArchiveGrid();
    void SetupMetaDataForDisplay();
    void CopyMetadataClick();

    // ---- Albums page (ObjectPropPictureAlbums.cpp)
    void SetupBlankAlbumTree();
    void SetupAlbumTab();
    void RebuildAlbumList();
    void AlbumTreeItemChanged(QStandardItem* item);
    void DisplayMethodChanged();
    void BtnRemoveClick();
    void SaveAlbumSettings();
    QStandardItem* ItemOfGroup(const TCvGroup& group) const;

    // ---- Preview (ObjectPropPicturePreview.cpp)
    void CreateVideoPreview();
    void ShowPdf(const QString& fileName);
    void PreviewSplitterMoved();

    TPict* FCurPict = nullptr;
    TCvIndexFile* FLibrary = nullptr;
    bool FReadOnly = false;
    bool FChanged = false;
    bool FRefreshSmartAlbums = false;
    bool FWriteMetadata = false;
    bool FAlbumTreeClicked = false;
    bool FFilling = false;
    bool FApplying = false;
    QString FDateText;
    QString FTimeText;
    QString FKeywordText;
    // The picture whose values the General page was last filled with: a refill of the same one
    // leaves the field being typed in alone.
    TPict* FFilledPict = nullptr;
    TGUID FFilledId{};
    TObjectPropMetadata FMetadata;
    bool FMetadataLoaded = false;
    QStringList FMetadataLines;
    bool FAlbumTreeBuilt = false;
    bool FAlbumTabReady = false;
    // The page the pane shows and applies (the tab control has moved on when it reports a change).
    int FCurPage = pgGeneral;
    TVideoPlayerCtl* FVideoPreview = nullptr;
    TPdfDocControl* FDocControl = nullptr;
    QString FWaitingFile;
    QString FPreviewedFile;
    int FPreviewHeight = 230;
    QList<int> FAcceptedPreviewSizes;
};
