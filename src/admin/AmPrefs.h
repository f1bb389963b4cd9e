#pragma once
// The preferences of the open library (TAmPrefs), kept as rows of its settings table, and the
// three program-wide registry values (TRegSettings). One instance of each (AmPrefs,
// RegSettings) lives from InitializeAmPrefs to FinalizeAmPrefs; about thirty windows read and
// set the fields directly and then call SaveIfWritable. The screen saver reads some of the
// same rows, so names and value texts are a stored format.
#include "Library/Utils/core/ColorConversion.h"
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/db/StaticSaver.h"

#include <QString>

#include <functional>
#include <memory>

class TCvDB;

// A font as the preferences keep it (name, size, colour, styles, character set).
struct TPrefsFont {
    QString Name;
    int Size = 8;
    TColor Color = 0;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    int Charset = 1;
};

// Colour texts as the component library writes them: "clBlack" and the other names, else
// "$00BBGGRR". StringToColor also takes decimal numbers; it raises on other texts.
QString ColorToString(TColor color);
TColor StringToColor(const QString& text);
inline constexpr TColor clBlack = 0;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clBtnFace = TColor(0x8000000F);

class TAmPrefs {
public:
    TAmPrefs();
    ~TAmPrefs();
    TAmPrefs(const TAmPrefs&) = delete;
    TAmPrefs& operator=(const TAmPrefs&) = delete;

    void SetDefaults();
    // Defaults, every row of the database's settings table, then Load. A failure of the table
    // read is raised ("StaticSaver.LoadAllFromDb: ..."); failures inside Load are dropped.
    void LoadFromDb(TCvDB* db);
    void Load();
    // Writes every key through the store into the database (null: the store's list only).
    void Save(TCvDB* db, TStaticSaver& store);
    // Save into the remembered database unless in the viewing mode, on a read-only library
    // or before the first load. Drops every error.
    void SaveIfWritable();
    void LoadThumbnailModesFromStatic(TStaticSaver& store);
    void SaveThumbnailModesToStatic(TCvDB* db, TStaticSaver& store);

    int GetSSDelay() const;
    qint64 MaxThumbnailMemory() const;
    // Every burning library writes ISO 9660 images (libburn has no other image format).
    QString GetBurnImageExt() const { return QStringLiteral(".iso"); }

    TStaticSaver& Store() { return *FStore; }
    TCvDB* LoadedDb() const { return FDb; }

    // Hooks the program sets: the main window's read-only viewing mode (a disc made by the
    // program) and the open library's read-only state. Unset means false.
    std::function<bool()> IsViewingMode;
    std::function<bool()> IsLibraryReadOnly;
    // The machine's memory in MB; tests give a fixed figure.
    std::function<int()> PhysicalMemoryMB;
    // The disc-burning back ends: the one always available, and whether a type can be used.
    std::function<int()> DefaultBurningLibrary;
    std::function<bool(int)> SupportsBurningLibrary;

    TGUID DatabaseId;
    TPrefsFont SSFont;
    TPrefsFont ADFont;
    // The display range of a new saved map location; not stored.
    double DefaultLocationRange = 0.1;

    // ---- Main window and views
    bool ShowStatusBar, ShowDateBar, ShowPreview, ShowObjectProp, ShowTree;
    int PreviewHeight, ObjectPropWidth, MainSplitPos, ThumbMode, LastView, LastExpViewSortOrder;
    bool LastExpViewSortOrderAsc;
    int DisplayScheme;
    bool StartFullScn, AddAtTop, ShowAlbumDescr, ShowPDF, EnableInternationalKeyboards;
    QString ExpandedNodes;
    bool DragGroups, ShowHidden, DisplayArchivedDeleted, RecursiveMode, ShowThumbSubs;
    int BatchMaxDisplay, NumBetweenSave, DebugSave;
    // ---- Thumbnails and tooltips
    int ThumbSize;
    bool SmoothThumbnails;
    int ThumbnailMaxMB;
    bool ToolCaptions, ToolFilename, ToolFilenameExt, ToolFilesize, ToolDimensions, ToolPicDate, ToolFiledate,
        ToolKeywords, ToolAuthor, ToolCopyright, ToolComment, DisplayCodecDlg;
    // ---- Slide show
    int SSDelay;
    bool CycleSlideShow, SSRandom, SSUseCap, SSUseFname, SSUseFilter;
    int SSResizeMethod;
    bool SSUseTrans;
    int SSTransEffect, SSTransDelay;
    // ---- Full-screen viewer
    bool ShowFSStatus, ShowFSToolbar, DispCaptionBar, DispFilenameBar, ShowFSObject;
    int FSObjectPropSize;
    bool FSShowThumbnails;
    TColor FSBackgroundColor;
    int MaxScaling, FSStartupSize, LastZoom;
    bool FSFilter;
    int FSResizeMethod, FSMouseWheel;
    bool FSTransEnabled;
    int FSTransDelay, FSTransEffect, FSVideoSize;
    bool FSStartVideos;
    // ---- Videos
    bool UseMediaPlayer, AutoStartVideo;
    int MaxVideoThumbSecs;
    bool IgnoreQuickTime, WarnVideoLimit;
    // ---- Captions and album descriptions
    bool CaptionAutoSize, CaptionFixedSize, CaptionMaxSize;
    int CaptionFixedHt, CaptionMaxHt;
    bool AlbumDescAutoSize, AlbumDescFixedSize, AlbumDescMaxSize;
    int AlbumDescFixedHt, AlbumDescMaxHt;
    // ---- Import, files and devices
    bool ImportAutoRotate, ImportUseFileDates, ImportRemoveSrc;
    QString ImportFixedPart, ImportDynamicFilename;
    bool SkipDelWarning, SkipRecycleBin;
    quint8 CopyMoveMode;
    bool IgnorePDFWarning, WarnSyncToPicDir;
    QString AddCDDrives, AddRemDrives;
    // ---- Editing and image operations
    int ExternalEditor, FixCompress;
    bool ImgOpRotate, ImgOpAutoCorrect, ImgOpAutoLevel, ImgOpAutoContrast, ImgOpAutoSharpen, ImgOpApplyFilter;
    int ImgOpFilter, ImgOpFilterVal;
    bool ImgOpResize;
    int ImgOpSize, ImgOpAlgorithm;
    QString ImgOpCustomW, ImgOpCustomH;
    bool ImgOpConvert;
    int ImgOpConvertVal, ImgOpCompression;
    bool ImgOpOverwrite;
    QString ImgOpSuffix;
    bool ImgOpSaveExisting;
    QString ImgOpSaveTo;
    bool ImgOpOnlyRotated, ImgOpKeep, ImgOpWarnFormats;
    QString RenameFileFmt, RenamePathFmt;
    bool RenameRemoveBlankFolders, RenameCreateLinks, RenameRemoveExistLinks;
    // ---- Online service and network
    bool ProxyAuto, ProxyDisable;
    QString ProxyHost;
    int ProxyPort, NumRetries, HttpMethod;
    bool DebugSync, AutoSelPC, AutoSelWeb, DebugHttp;
    quint8 ShrinkType;
    int WebCompress;
    QString AgreedTerms;
    bool ShopCrop, ShopGlossy, Brightquill;
    // ---- E-mail
    int EmailCompress;
    bool EmailResolveNames;
    int EmailDefaultMethod;
    TGUID EmailToolId;
    QString EmailMaxSize, EmailClientName, EmailSMTPName;
    int EmailResize;
    // ---- Discs, archives, exports and backups
    quint8 BurningLibrary;
    int CreateCDDrive, CreateCDOpt;
    QString CreateCDISO;
    bool CDRunSlideShow;
    QString CDStartupPath, ArcRestoreCD, ExportDestDir;
    bool Backups;
    int BackupFreq, BackupNum;
    // ---- Desktop wallpaper
    bool WallSet;
    QString WallRestoreBack;
    bool WallRestoreTile, WallRestoreStretch;
    // ---- Library section
    int QuickFlds;
    QString QuickFilter, LastExpPath;
    bool ShowCart;
    QString AVSelectedPath, CurAVFilter, CurEXPFilter;
    TGUID ScnSaveGroupId;
    QString ScnSaveSmartValues;
    int ScnSaveDelay;
    bool ScnSaveRandom, ScnSaveTransEnabled;
    int ScnSaveTransDelay, ScnSaveTransEffect;

private:
    void LoadTableKeys(TStaticSaver& store, bool library);
    void SaveTableKeys(TCvDB* db, TStaticSaver& store, bool library);
    void LoadSharedKeys(TStaticSaver& store);
    void LoadLibraryKeys(TStaticSaver& store);
    void SaveSharedKeys(TCvDB* db, TStaticSaver& store);
    void SaveLibraryKeys(TCvDB* db, TStaticSaver& store);
    void ApplyLoadRules();

    std::unique_ptr<TStaticSaver> FStore;
    TCvDB* FDb = nullptr;
};

class TRegSettings {
public:
    void Load();
    // Writes WarnReadOnly only.
    void Save() const;

    bool WarnReadOnly = true;
    QString WebServer;
    bool Debug = false;
};

extern TAmPrefs* AmPrefs;
extern TRegSettings* RegSettings;
// Set once the restart notice after a change of the WIC settings was shown in this run.
extern bool WicRestartNoticeShown;

void InitializeAmPrefs();
// A failure is raised as "Error with AmPrefs.Finalization: " + message.
void FinalizeAmPrefs();

// Keeps the two objects for the lifetime of a program's main function.
class TAmPrefsModule {
public:
    TAmPrefsModule() { InitializeAmPrefs(); }
    ~TAmPrefsModule() { FinalizeAmPrefs(); }
    TAmPrefsModule(const TAmPrefsModule&) = delete;
    TAmPrefsModule& operator=(const TAmPrefsModule&) = delete;
};
