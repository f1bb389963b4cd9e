#pragma once
// The "Preferences" dialog: sixteen pages over the preferences of the open library, the
// picture import and export settings, this computer's external tools and the screen saver's
// pictures. Nothing is written before OK: the pages edit controls and a copy of the tool list,
// and Apply takes them all at once. What it needs of the running program (the open library,
// the colour scheme, the thumbnails) comes through TPrefsHost, which the main window fills.
#include "Library/Utils/core/lists/LibGuid.h"
#include "admin/AmPrefs.h"
#include "admin/PictureTool.h"

#include <QDialog>
#include <QFont>
#include <QSet>

#include <functional>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QStandardItemModel;
class QToolBox;
class QTreeView;
class QVBoxLayout;
class TCvDB;
class TFormFilenameFormatPreview;
class TCvIndexFile;
class TPict;

// The program's side of the dialog. An unset service means the feature is not part of the
// program: its controls are disabled.
struct TPrefsHost {
    // The open library and its settings connection.
    std::function<TCvIndexFile*()> Library;
    std::function<TCvDB*()> SettingsDb;
    // Applies a colour scheme to the main window at once (and refreshes the thumbnails).
    std::function<void(int scheme)> ApplyScheme;
    std::function<void()> RebuildAllThumbnails;
    // Queues the picture for writing its metadata into its file.
    std::function<void(TPict* pict)> QueueMetadataUpdate;
    // The mail accounts as the list shows them, and their setup dialog.
    std::function<QStringList()> MailAccounts;
    std::function<void()> EditMailServers;
    // The extra file extensions the imaging layer reads (comma text); tests replace it.
    std::function<QString()> ExtraFileTypes;
};
void SetPrefsHost(TPrefsHost host);
TPrefsHost& PrefsHost();

class TFormPrefs : public QDialog {
    Q_OBJECT
public:
    enum TPage {
        tsDisplayGeneral,
        tsThumbnails,
        tsSlideshow,
        tsFullScn,
        tsVideos,
        tsImportSettings,
        tsEXIFImport,
        tsEXIFExport,
        tsTools,
        tsCDDVD,
        tsScreenSaver,
        tsRawSettings,
        tsSync,
        tsEmail,
        tsShop,
        tsCaptions,
        PageCount
    };

    explicit TFormPrefs(QWidget* parent = nullptr);
    ~TFormPrefs() override;

    // The start page by name ("tsDisplayGeneral", "TsFiles", "tsTools", ...).
    void Initialize(const QString& startPage);
    // Shows every value (done on showing).
    void FormPrefsShow();
    // The proxy check; on failure the error is shown and the online page becomes current.
    bool ValidInput();
    void Apply();
    void BtnOkClick();
    void reject() override;
    // Navigation: the page of the tag after validating.
    void SelectPage(int tag);
    int CurrentPage() const;
    QString HeaderText() const;

    // The copy of the tool list that the Tools page edits.
    TPictureTools Tools;
    // Screen saver group and smart value.
    TGUID ScnGroupId{};
    QString ScnSmartValue;
    int ShownScheme = 0;

    // ---- Frame
    QToolBox* GroupBar;
    QListWidget* GroupLists[4];
    QLabel* LblHeader;
    QStackedWidget* Pages;
    QPushButton* BtnOk;
    QPushButton* BtnCancel;
    QPushButton* BtnHelp;

    // ---- General
    QComboBox* CbScheme;
    QCheckBox *ChkStartFullScn, *ChkShowStatusBar, *ChkShowDateBar, *ChkAddAtTop, *ChkShowAlbumDescr,
        *ChkShowPDF, *ChkIntlKeyboards;
    // ---- Thumbnails
    QCheckBox *ChkOnlySelected, *ChkThumbSubs, *ChkArchivedDeleted, *ChkUseAutoRotate;
    QCheckBox *ChkToolCaption, *ChkToolFilename, *ChkToolFilesize, *ChkToolDimensions, *ChkToolPicDate,
        *ChkToolFiledate, *ChkToolKeywords, *ChkToolAuthor, *ChkToolCopyright, *ChkToolComment, *ChkToolExt;
    QComboBox* CbThumbSize;
    QCheckBox *ChkSmooth, *ChkRebuildThumbs;
    QSlider* SliderMemory;
    QLabel *LblMemMin, *LblMemMax, *LblMemPos;
    // ---- Slideshow
    QSpinBox* SpinSSDelay;
    QCheckBox *ChkCycle, *ChkSSRandom, *ChkSSUseCap, *ChkSSUseFname, *ChkSSUseFilter, *ChkSSUseTrans;
    QComboBox *CbSSFilter, *CbSSEffect;
    QSpinBox* SpinSSTransDelay;
    QLabel *LblSSEffect, *LblSSTransDelay;
    // ---- Full Screen
    QSpinBox* SpinMaxScaling;
    QPushButton* BtnBackground;
    TColor BackgroundColor = 0;
    QComboBox *CbInitialSize, *CbFSFilter, *CbMouseWheel;
    QLabel* LblFSFilter;
    QCheckBox *ChkFSFilter, *ChkUseICC, *ChkFSThumbnails, *ChkFSObject, *ChkFSStatus, *ChkFSToolbar,
        *ChkCaptionBar, *ChkFilenameBar;
    // ---- Videos
    QCheckBox *ChkUseMediaPlayer, *ChkAutoStartVideo, *ChkFSStartVideos, *ChkExternalThumbs;
    QComboBox* CbVideoSize;
    QSpinBox* SpinVideoSecs;
    // ---- Import Settings
    QComboBox *CbBatchMax, *CbCopyMove;
    // The default import destination, shown as the import wizard shows it; a click on it or on
    // "Edit..." opens the destination editor.
    TFormFilenameFormatPreview* DestPreview;
    QPushButton* BtnEditDest;
    QString DestFixed, DestDynamic;
    QCheckBox *ChkImportAutoRotate, *ChkImportFileDates, *ChkImportRemoveSrc, *ChkSkipRecycle,
        *ChkSkipDelWarning;
    // ---- Metadata Importing
    QCheckBox *ChkImpCaption, *ChkImpDates, *ChkImpKeywords, *ChkIgnoreCaptions, *ChkImpRating,
        *ChkImpComment, *ChkImpAuthor, *ChkImpExifPrimary, *ChkImpCopyright, *ChkImpXmp;
    QListWidget* ListImportDates;
    QPushButton *BtnImportDateUp, *BtnImportDateDown;
    QPlainTextEdit* MemoIgnore;
    QComboBox* CbImportMethod;
    // ---- Metadata Updating
    QListWidget* ListExportDates;
    QCheckBox *ChkExpKeywords, *ChkExpDates, *ChkExpCaption, *ChkAutoUpdate, *ChkSetExifModified,
        *ChkExpRating, *ChkExpComment, *ChkExpAuthor, *ChkExpCopyright, *ChkUpdateXmp, *ChkUpdateIptc;
    // ---- Tools
    QComboBox* CbFixCompress;
    QLabel *LblCompression, *LblEditorTool;
    QRadioButton *RbBuiltInEditor, *RbExternalEditor;
    QComboBox* CbEditorTool;
    QListWidget* ListTools;
    QPushButton *BtnAddTool, *BtnEditTool, *BtnRemoveTool, *BtnToolUp, *BtnToolDown;
    // ---- CD/DVD
    QRadioButton *RbBurn0, *RbBurn2, *RbBurn1;
    // ---- Screen Saver
    QLabel* LblScnNote;
    QTreeView* TreeAlbums;
    QStandardItemModel* TreeModel;
    QCheckBox *ChkScnTrans, *ChkScnRandom;
    QComboBox* CbScnEffect;
    QSpinBox *SpinScnTransDelay, *SpinScnDelay;
    QLabel *LblScnEffect, *LblScnTransDelay;
    // ---- RAW Support
    QPushButton* BtnScanCodecs;
    QCheckBox *ChkCanonJpeg, *ChkNikonSdk, *ChkWic;
    QLineEdit* EditWicExt;
    // ---- Tidewell (online service)
    QRadioButton *RbProxyAuto, *RbProxyDisable, *RbProxyManual;
    QLineEdit *EditProxyHost, *EditProxyPort;
    QSpinBox* SpinRetries;
    QComboBox* CbHttpMethod;
    QCheckBox *ChkDebugSync, *ChkAutoSelPC, *ChkAutoSelWeb, *ChkReduceWeb, *ChkChangeAll;
    QComboBox *CbReduceTo, *CbWebCompress;
    QLabel *LblReduceTo, *LblWebCompress;
    // ---- Email Setup
    QSpinBox* SpinEmailCompress;
    QSlider* SliderEmail;
    QListWidget* ListSmtp;
    QPushButton* BtnEditServers;
    QCheckBox* ChkResolveNames;
    // ---- Shopping
    QRadioButton *RbCrop, *RbFit, *RbGlossy, *RbMatte;
    QCheckBox* ChkPrintEnhance;
    // ---- Captions (0: picture captions, 1: album descriptions)
    struct TCaptionControls {
        QRadioButton *RbAuto, *RbFixed, *RbMax;
        QSpinBox *SpinFixed, *SpinMax;
        QLabel* LblPreview;
        QPushButton* BtnFont;
        TPrefsFont Font;
    } Captions[2];

    // The tool buttons' work (also called by tests).
    void BtnAddToolClick();
    void BtnEditToolClick();
    void BtnRemoveToolClick();
    void MoveTool(int delta);
    // The WIC scan link and the check box's click.
    void ScanForCodecs();
    void WicCheckClicked();
    void WicCheckReleased();

private:
    QWidget* BuildGeneral();
    QWidget* BuildThumbnails();
    QWidget* BuildSlideshow();
    QWidget* BuildFullScreen();
    QWidget* BuildVideos();
    QWidget* BuildCaptions();
    QWidget* BuildImportSettings();
    QWidget* BuildExifImport();
    QWidget* BuildExifExport();
    QWidget* BuildTools();
    QWidget* BuildCdDvd();
    QWidget* BuildScreenSaver();
    QWidget* BuildRaw();
    QWidget* BuildSync();
    QWidget* BuildEmail();
    QWidget* BuildShop();
    void BuildFrame();
    void ConnectEnablingRules();

    void ShowDisplayPages();
    void ShowImportPages();
    void ShowSystemPages();
    void ShowInternetPages();
    void ApplyDisplayPages();
    void ApplyImportPages();
    void ApplySystemPages();
    void ApplyInternetPages();
    void ApplyToPictures(bool changeAll);

public:
    void SetupEnabledFlds();
    void SetupMemorySlider();
    void RefreshToolLists(int selected);
    void SetupToolButtons();
    void FillScreenSaverTree();
    void TreeSelectionChanged();
    void SetBackgroundColor(TColor color);
    void ShowCaptionFont(int which);

private:
    bool FDateListsFilled = false;
    // Tools added or edited here: confirmed by this user once applied.
    QSet<QString> FConfirmedTools;
};

// Fills a date-field list from a picture-settings list: the listed fields ticked and first,
// in the list's order. GetPrintSettingList reads the ticked fields back from top to bottom.
void SetPrintSettingList(QListWidget& list, const QList<int>& fields);
QList<int> GetPrintSettingList(const QListWidget& list);

// The dialog on the start page; true when closed with OK. Errors are raised again as
// "DisplayEditPrefs: " + message.
bool DisplayEditPrefs(const QString& startPage, QWidget* parent = nullptr);
