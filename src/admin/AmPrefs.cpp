/*
 * Keeps the program's preferences in plain fields and moves them between memory and the rows of a
 * settings table through a TStaticSaver. Static tables tie stored names to fields and defaults;
 * SetDefaults, LoadTableKeys and SaveTableKeys walk them, while fonts, GUIDs, the background
 * colour and the burner choice are handled by hand. Rows lie in a shared and a library section,
 * and the store's DatabaseId, set just around the library step, picks between them. LoadFromDb has
 * to run before SaveIfWritable does anything, since it remembers the database to write to. A few
 * registry values and the creation and deletion of the two global objects complete the code.
 */
#include "admin/AmPrefs.h"

#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/thumbnails/ThumbnailDisplay.h"
#include "Library/Utils/system/LibRegistry.h"

#include <cmath>

// Null before InitializeAmPrefs and again after FinalizeAmPrefs, so code that may run outside that
// span has to test the pointer.
TAmPrefs* AmPrefs = nullptr;
TRegSettings* RegSettings = nullptr;
bool WicRestartNoticeShown = false;

namespace {

// The back end that is always there (the MCDB components) until the burning layer says more.
constexpr int kAlwaysAvailableBurner = 1;

// Where a key is stored, and whether the program writes it.
enum KeyFlags : unsigned {
    // Zero means the absence of kLibrary, not a bit of its own, so it cannot be tested with &;
    // InSection compares the kLibrary bit instead.
    kShared = 0,
    kLibrary = 1,  // under the library's database id
    kReadOnly = 2, // read, never written (set in the table by hand)
    kPath = 4,     // a file-system path: a change of letter case is a change
};

// Field is a pointer to member, read and written as this->*key.Field, so one loop can serve every
// row whatever object it works on.
struct BoolKey {
    const char* Name;
    bool TAmPrefs::*Field;
    bool Default;
    unsigned Flags;
};
struct IntKey {
    const char* Name;
    int TAmPrefs::*Field;
    int Default;
    unsigned Flags;
};
// Has no flags: byte fields belong to the shared section and are stored as integers, which is why
// LoadSharedKeys and SaveSharedKeys walk them rather than the table loops.
struct ByteKey {
    const char* Name;
    quint8 TAmPrefs::*Field;
    quint8 Default;
};
// Default is Latin-1 text, turned into a QString by SetDefaults. The save loop for texts tests
// kPath but not kReadOnly, and no text row carries kReadOnly.
struct TextKey {
    const char* Name;
    QString TAmPrefs::*Field;
    const char* Default;
    unsigned Flags;
};

using P = TAmPrefs;

// One row gives a field its default, its loading and its saving. The names are keys of rows
// already stored, so renaming one makes the old value unreachable and the field falls back to its
// default. The same holds for the tables below.
const BoolKey kBoolKeys[] = {
    {"ShowStatusBar", &P::ShowStatusBar, true, kShared},
    {"ShowDateBar", &P::ShowDateBar, false, kShared},
    {"ShowPreview", &P::ShowPreview, false, kShared},
    {"ShowObjectProp", &P::ShowObjectProp, false, kShared},
    {"ShowTree", &P::ShowTree, true, kShared},
    {"LastExpViewSortOrderAsc", &P::LastExpViewSortOrderAsc, true, kShared},
    {"StartFullScn", &P::StartFullScn, false, kShared},
    {"AddAtTop", &P::AddAtTop, false, kShared},
    {"ShowAlbumDescr", &P::ShowAlbumDescr, true, kShared},
    {"ShowPDF", &P::ShowPDF, true, kShared},
    {"EnableInternationalKeyboards", &P::EnableInternationalKeyboards, false, kShared},
    {"DragGroups", &P::DragGroups, true, kReadOnly},
    {"ShowHidden", &P::ShowHidden, false, kShared},
    {"DisplayArchivedDeleted", &P::DisplayArchivedDeleted, true, kShared},
    {"RecursiveMode", &P::RecursiveMode, false, kShared},
    {"ShowThumbSubs", &P::ShowThumbSubs, true, kShared},
    {"SmoothThumbnails", &P::SmoothThumbnails, true, kShared},
    {"ToolCaptions", &P::ToolCaptions, true, kShared},
    {"ToolFilename", &P::ToolFilename, false, kShared},
    {"ToolFilenameExt", &P::ToolFilenameExt, false, kShared},
    {"ToolFilesize", &P::ToolFilesize, false, kShared},
    {"ToolDimensions", &P::ToolDimensions, false, kShared},
    {"ToolPicDate", &P::ToolPicDate, false, kShared},
    {"ToolFiledate", &P::ToolFiledate, false, kShared},
    {"ToolKeywords", &P::ToolKeywords, false, kShared},
    {"ToolAuthor", &P::ToolAuthor, false, kShared},
    {"ToolCopyright", &P::ToolCopyright, false, kShared},
    {"ToolComment", &P::ToolComment, false, kShared},
    {"DisplayCodecDlg", &P::DisplayCodecDlg, true, kShared},
    {"CycleSlideShow", &P::CycleSlideShow, true, kShared},
    {"SSRandom", &P::SSRandom, false, kShared},
    {"SSUseCap", &P::SSUseCap, false, kShared},
    {"SSUseFname", &P::SSUseFname, false, kShared},
    {"SSUseFilter", &P::SSUseFilter, true, kShared},
    {"SSUseTrans", &P::SSUseTrans, true, kShared},
    {"ShowFSStatus", &P::ShowFSStatus, true, kShared},
    {"ShowFSToolbar", &P::ShowFSToolbar, true, kShared},
    {"DispCaptionBar", &P::DispCaptionBar, true, kShared},
    {"DispFilenameBar", &P::DispFilenameBar, false, kShared},
    {"ShowFSObject", &P::ShowFSObject, false, kShared},
    {"FSShowThumbnails", &P::FSShowThumbnails, false, kShared},
    {"FSFilter", &P::FSFilter, false, kShared},
    {"FSTransEnabled", &P::FSTransEnabled, false, kShared},
    {"FSStartVideos", &P::FSStartVideos, true, kShared},
    {"UseMediaPlayer", &P::UseMediaPlayer, false, kShared},
    {"AutoStartVideo", &P::AutoStartVideo, true, kShared},
    {"IgnoreQuickTime", &P::IgnoreQuickTime, false, kShared},
    {"WarnVideoLimit", &P::WarnVideoLimit, true, kShared},
    {"CaptionAutoSize", &P::CaptionAutoSize, false, kShared},
    {"CaptionFixedSize", &P::CaptionFixedSize, false, kShared},
    {"CaptionMaxSize", &P::CaptionMaxSize, true, kShared},
    {"AlbumDescAutoSize", &P::AlbumDescAutoSize, false, kShared},
    {"AlbumDescFixedSize", &P::AlbumDescFixedSize, false, kShared},
    {"AlbumDescMaxSize", &P::AlbumDescMaxSize, true, kShared},
    {"ImportAutoRotate", &P::ImportAutoRotate, true, kShared},
    {"ImportUseFileDates", &P::ImportUseFileDates, true, kShared},
    {"ImportRemoveSrc", &P::ImportRemoveSrc, false, kShared},
    {"SkipDelWarning", &P::SkipDelWarning, false, kShared},
    {"SkipRecycleBin", &P::SkipRecycleBin, false, kShared},
    {"IgnorePDFWarning", &P::IgnorePDFWarning, false, kShared},
    {"WarnSyncToPicDir", &P::WarnSyncToPicDir, true, kShared},
    {"ImgOpRotate", &P::ImgOpRotate, false, kShared},
    {"ImgOpAutoCorrect", &P::ImgOpAutoCorrect, false, kShared},
    {"ImgOpAutoLevel", &P::ImgOpAutoLevel, false, kShared},
    {"ImgOpAutoContrast", &P::ImgOpAutoContrast, false, kShared},
    {"ImgOpAutoSharpen", &P::ImgOpAutoSharpen, false, kShared},
    {"ImgOpApplyFilter", &P::ImgOpApplyFilter, false, kShared},
    {"ImgOpResize", &P::ImgOpResize, false, kShared},
    {"ImgOpConvert", &P::ImgOpConvert, false, kShared},
    {"ImgOpOverwrite", &P::ImgOpOverwrite, false, kShared},
    {"ImgOpSaveExisting", &P::ImgOpSaveExisting, false, kShared},
    {"ImgOpOnlyRotated", &P::ImgOpOnlyRotated, false, kShared},
    {"ImgOpKeep", &P::ImgOpKeep, false, kShared},
    {"ImgOpWarnFormats", &P::ImgOpWarnFormats, true, kShared},
    {"RenameRemoveBlankFolders", &P::RenameRemoveBlankFolders, true, kShared},
    {"RenameCreateLinks", &P::RenameCreateLinks, false, kShared},
    {"RenameRemoveExistLinks", &P::RenameRemoveExistLinks, true, kShared},
    {"ProxyAuto", &P::ProxyAuto, true, kShared},
    {"ProxyDisable", &P::ProxyDisable, false, kShared},
    {"DebugSync", &P::DebugSync, false, kShared},
    {"AutoSelPC", &P::AutoSelPC, true, kShared},
    {"AutoSelWeb", &P::AutoSelWeb, true, kShared},
    {"DebugHttp", &P::DebugHttp, false, kShared},
    {"ShopCrop", &P::ShopCrop, true, kShared},
    {"ShopGlossy", &P::ShopGlossy, true, kShared},
    {"Brightquill", &P::Brightquill, true, kShared},
    {"EmailResolveNames", &P::EmailResolveNames, true, kShared},
    {"CDRunSlideShow", &P::CDRunSlideShow, false, kShared},
    {"Backups", &P::Backups, true, kShared},
    {"WallSet", &P::WallSet, false, kShared},
    {"WallRestoreTile", &P::WallRestoreTile, false, kShared},
    {"WallRestoreStretch", &P::WallRestoreStretch, false, kShared},
    {"ShowCart", &P::ShowCart, false, kLibrary},
    {"ScnSaveRandom", &P::ScnSaveRandom, true, kLibrary},
    {"ScnSaveTransEnabled", &P::ScnSaveTransEnabled, false, kLibrary},
};

// The defaults are starting values and are not all final: ThumbnailMaxMB starts at 0, which
// ApplyLoadRules replaces with a share of the machine's memory once the shared keys are read.
const IntKey kIntKeys[] = {
    {"PreviewHeight", &P::PreviewHeight, 230, kShared},
    {"ObjectPropWidth", &P::ObjectPropWidth, 265, kShared},
    {"MainSplitPos", &P::MainSplitPos, 205, kShared},
    {"ThumbMode", &P::ThumbMode, 3, kShared},
    {"LastView", &P::LastView, 0, kShared},
    {"LastExpViewSortOrder", &P::LastExpViewSortOrder, 1, kShared},
    {"DisplayScheme", &P::DisplayScheme, 0, kShared},
    {"BatchMaxDisplay", &P::BatchMaxDisplay, 10, kShared},
    {"NumBetweenSave", &P::NumBetweenSave, 50, kReadOnly},
    {"DebugSave", &P::DebugSave, 0, kReadOnly},
    {"ThumbSize", &P::ThumbSize, 180, kLibrary},
    {"ThumbnailMaxMB", &P::ThumbnailMaxMB, 0, kShared},
    {"SSDelay", &P::SSDelay, 4, kShared},
    {"SSResizeMethod", &P::SSResizeMethod, 6, kShared},
    {"SSTransEffect", &P::SSTransEffect, 0, kShared},
    {"SSTransDelay", &P::SSTransDelay, 10, kShared},
    {"FSObjectPropSize", &P::FSObjectPropSize, 265, kShared},
    {"MaxScaling", &P::MaxScaling, 200, kShared},
    {"FSStartupSize", &P::FSStartupSize, 0, kShared},
    {"LastZoom", &P::LastZoom, 0, kShared},
    {"FSResizeMethod", &P::FSResizeMethod, 6, kShared},
    {"FSMouseWheel", &P::FSMouseWheel, 0, kShared},
    {"FSTransDelay", &P::FSTransDelay, 10, kShared},
    {"FSTransEffect", &P::FSTransEffect, 99, kShared},
    {"FSVideoSize", &P::FSVideoSize, 0, kShared},
    {"MaxVideoThumbSecs", &P::MaxVideoThumbSecs, 15, kShared},
    {"CaptionFixedHt", &P::CaptionFixedHt, 200, kShared},
    {"CaptionMaxHt", &P::CaptionMaxHt, 400, kShared},
    {"AlbumDescFixedHt", &P::AlbumDescFixedHt, 200, kShared},
    {"AlbumDescMaxHt", &P::AlbumDescMaxHt, 400, kShared},
    {"ExternalEditor", &P::ExternalEditor, -1, kShared},
    {"FixCompress", &P::FixCompress, 85, kShared},
    {"ImgOpFilter", &P::ImgOpFilter, 0, kShared},
    {"ImgOpFilterVal", &P::ImgOpFilterVal, 0, kShared},
    {"ImgOpSize", &P::ImgOpSize, 0, kShared},
    {"ImgOpAlgorithm", &P::ImgOpAlgorithm, 0, kShared},
    {"ImgOpConvertVal", &P::ImgOpConvertVal, 0, kShared},
    {"ImgOpCompression", &P::ImgOpCompression, 0, kShared},
    {"ProxyPort", &P::ProxyPort, 0, kShared},
    {"NumRetries", &P::NumRetries, 3, kShared},
    {"HttpMethod", &P::HttpMethod, 0, kShared},
    {"WebCompress", &P::WebCompress, 0, kShared},
    {"EmailCompress", &P::EmailCompress, 70, kShared},
    {"EmailDefaultMethod", &P::EmailDefaultMethod, 0, kShared},
    {"EmailResize", &P::EmailResize, 2, kShared},
    {"CreateCDDrive", &P::CreateCDDrive, 0, kShared},
    {"CreateCDOpt", &P::CreateCDOpt, 0, kShared},
    {"BackupFreq", &P::BackupFreq, 7, kShared},
    {"BackupNum", &P::BackupNum, 10, kShared},
    {"QuickFlds", &P::QuickFlds, 21, kLibrary},
    {"ScnSaveDelay", &P::ScnSaveDelay, 5, kLibrary},
    {"ScnSaveTransDelay", &P::ScnSaveTransDelay, 0, kLibrary},
    {"ScnSaveTransEffect", &P::ScnSaveTransEffect, 0, kLibrary},
};

const ByteKey kByteKeys[] = {
    {"CopyMoveMode", &P::CopyMoveMode, 3},
    {"ShrinkType", &P::ShrinkType, 0},
};

const TextKey kTextKeys[] = {
    {"ExpandedNodes", &P::ExpandedNodes, "", kShared},
    {"ImportFixedPart", &P::ImportFixedPart, "", kLibrary | kPath},
    {"ImportDynamicFilename", &P::ImportDynamicFilename, "", kLibrary},
    {"AddCDDrives", &P::AddCDDrives, "", kShared},
    {"AddRemDrives", &P::AddRemDrives, "", kShared},
    {"ImgOpCustomW", &P::ImgOpCustomW, "", kShared},
    {"ImgOpCustomH", &P::ImgOpCustomH, "", kShared},
    {"ImgOpSuffix", &P::ImgOpSuffix, "", kShared},
    {"ImgOpSaveTo", &P::ImgOpSaveTo, "", kShared | kPath},
    {"RenameFileFmt", &P::RenameFileFmt, "", kShared},
    {"RenamePathFmt", &P::RenamePathFmt, "", kShared},
    {"ProxyHost", &P::ProxyHost, "", kShared},
    {"AgreedTerms", &P::AgreedTerms, "", kShared},
    {"EmailMaxSize", &P::EmailMaxSize, "", kShared},
    {"EmailClientName", &P::EmailClientName, "", kShared},
    {"EmailSMTPName", &P::EmailSMTPName, "", kShared},
    {"CreateCDISO", &P::CreateCDISO, "", kShared | kPath},
    {"CDStartupPath", &P::CDStartupPath, "", kShared},
    {"ArcRestoreCD", &P::ArcRestoreCD, "", kShared | kPath},
    {"ExportDestDir", &P::ExportDestDir, "", kShared | kPath},
    {"WallRestoreBack", &P::WallRestoreBack, "", kShared | kPath},
    {"QuickFilter", &P::QuickFilter, "", kLibrary},
    {"LastExpPath", &P::LastExpPath, "", kLibrary | kPath},
    {"AVSelectedPath", &P::AVSelectedPath, "", kLibrary},
    {"CurAVFilter", &P::CurAVFilter, "", kLibrary},
    {"CurEXPFilter", &P::CurEXPFilter, "", kLibrary},
    {"ScnSaveSmartValues", &P::ScnSaveSmartValues, "", kLibrary},
};

// Example: ImportFixedPart has kLibrary | kPath = 5, and 5 & 1 is nonzero, so it matches library =
// true. ImgOpSaveTo has kPath = 4, and 4 & 1 is 0, so it matches library = false.
bool InSection(unsigned flags, bool library) {
    return bool(flags & kLibrary) == library;
}

// ColorName is kept apart from Prefix because the colour's key need not be the prefix plus a fixed
// ending: SSFont stores its colour under "SSFontColor3".
struct FontKeys {
    const char* Prefix;
    const char* ColorName;
    TPrefsFont TAmPrefs::*Field;
    TColor DefaultColor;
};
const FontKeys kFonts[] = {
    {"SSFont", "SSFontColor3", &P::SSFont, clWhite},
    {"ADFont", "ADFontColor", &P::ADFont, clBlack},
};

// The fallbacks here are fixed and do not come from the current field, unlike in the table loops.
// With no rows stored, SSFont therefore leaves a load as Verdana, although SetDefaults gave it MS
// Sans Serif; only the colour default differs per font.
void LoadFont(TStaticSaver& store, const FontKeys& keys, TPrefsFont& font) {
    const QString prefix = QLatin1String(keys.Prefix);
    font.Name = store.LoadString(prefix + "Name", QStringLiteral("Verdana"));
    font.Size = store.LoadInteger(prefix + "Size", 8);
    font.Color = store.LoadInteger(QLatin1String(keys.ColorName), keys.DefaultColor);
    font.Bold = store.LoadBoolean(prefix + "Bold", false);
    font.Italic = store.LoadBoolean(prefix + "Italic", false);
    font.Underline = store.LoadBoolean(prefix + "Underline", false);
    font.StrikeOut = store.LoadBoolean(prefix + "StrikeOut", false);
    font.Charset = store.LoadInteger(prefix + "Charset", 1);
}

// Uses the same key names as LoadFont; the two have to change together or a saved style is not
// found again.
void SaveFont(TCvDB* db, TStaticSaver& store, const FontKeys& keys, const TPrefsFont& font) {
    const QString prefix = QLatin1String(keys.Prefix);
    store.SaveString(db, prefix + "Name", font.Name);
    store.SaveInteger(db, prefix + "Size", font.Size);
    store.SaveInteger(db, QLatin1String(keys.ColorName), font.Color);
    store.SaveBoolean(db, prefix + "Bold", font.Bold);
    store.SaveBoolean(db, prefix + "Italic", font.Italic);
    store.SaveBoolean(db, prefix + "Underline", font.Underline);
    store.SaveBoolean(db, prefix + "StrikeOut", font.StrikeOut);
    store.SaveInteger(db, prefix + "Charset", font.Charset);
}

// Value is unsigned because the system colours have the top bit set, for example 0x8000000F, which
// does not fit a signed 32-bit integer.
struct NamedColor {
    const char* Name;
    quint32 Value;
};
// Values hold red in the lowest byte and blue in the third: clRed is 0x0000FF and clBlue is
// 0xFF0000. Entries from 0x80000000 up are system colours, an index rather than an RGB value. Both
// conversions search this list, so a name added here is written as well as read.
const NamedColor kColorNames[] = {
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clNone", 0x1FFFFFFF},
    {"clDefault", 0x20000000},
    {"clScrollBar", 0x80000000},
    {"clBackground", 0x80000001},
    {"clWindow", 0x80000005},
    {"clWindowText", 0x80000008},
    {"clBtnFace", 0x8000000F},
    {"clBtnShadow", 0x80000010},
    {"clBtnText", 0x80000012},
    {"clHighlight", 0x8000000D},
    {"clHighlightText", 0x8000000E},
};

qint32 RoundHalfEven(double value) {
    return qint32(std::nearbyint(value)); // the default rounding mode rounds halves to even
}
} // namespace

// Looks for an exact value in the name list, else writes eight upper-case hex digits: 0x0000FF
// gives "clRed", 0x123456 gives "$00123456". StringToColor reads both forms back to the same
// value.
QString ColorToString(TColor color) {
    for (const NamedColor& named : kColorNames) {
        // The cast to unsigned makes a system colour held as a negative integer equal to its table
        // value.
        if (quint32(color) == named.Value) {
            return QLatin1String(named.Name);
        }
    }
    return "$" + QString::number(quint32(color), 16).toUpper().rightJustified(8, u'0');
}

// Tries the names first, without regard to letter case or outer blanks, then "$" as hexadecimal,
// then signed decimal. "$000000FF" gives 255 and "-2147483633" gives the value of clBtnFace.
TColor StringToColor(const QString& text) {
    const QString trimmed = text.trimmed();
    for (const NamedColor& named : kColorNames) {
        if (trimmed.compare(QLatin1String(named.Name), Qt::CaseInsensitive) == 0) {
            return TColor(named.Value);
        }
    }
    bool ok = false;
    // The hex branch parses unsigned so that "$8000000F" is in range. The decimal branch parses
    // signed, so a decimal above 2147483647 leaves ok false and is refused.
    const quint32 value =
        trimmed.startsWith(u'$') ? trimmed.mid(1).toUInt(&ok, 16) : quint32(trimmed.toInt(&ok));
    // An empty text and a lone "$" also end here, so callers that accept an empty value have to
    // test for it first. The message quotes the text untrimmed.
    if (!ok) {
        throw ECvPlainError("'" + text + "' is not a valid color value");
    }
    return TColor(value);
}

// ---------------------------------------------------------------------------------------------
// TAmPrefs

TAmPrefs::TAmPrefs() : FStore(std::make_unique<TStaticSaver>()) {
    // The hooks are set before SetDefaults because that method calls DefaultBurningLibrary. Code
    // that replaces them must leave them callable: ApplyLoadRules and LoadSharedKeys call them
    // without a test, and an empty std::function throws std::bad_function_call.
    PhysicalMemoryMB = [] { return GetPhysicalMemoryMB(); };
    DefaultBurningLibrary = [] { return kAlwaysAvailableBurner; };
    SupportsBurningLibrary = [](int kind) { return kind == kAlwaysAvailableBurner; };
    // Fields hold something defined before the first load; only ProxyAuto is set on purpose.
    SetDefaults();
    ProxyAuto = true;
}

TAmPrefs::~TAmPrefs() {
    // The database is only pointed at and is not closed here; the store is freed by its
    // unique_ptr.
    FDb = nullptr;
}

// Gives the plain fields their first values, since the class declares them without initialisers. A
// new bool or int field needs a table row or a line below, or it is read uninitialised.
// DatabaseId, the hooks and DefaultLocationRange are left as they are.
void TAmPrefs::SetDefaults() {
    for (const BoolKey& key : kBoolKeys) {
        this->*key.Field = key.Default;
    }
    for (const IntKey& key : kIntKeys) {
        this->*key.Field = key.Default;
    }
    for (const ByteKey& key : kByteKeys) {
        this->*key.Field = key.Default;
    }
    for (const TextKey& key : kTextKeys) {
        this->*key.Field = QString::fromLatin1(key.Default);
    }
    BurningLibrary = quint8(DefaultBurningLibrary ? DefaultBurningLibrary() : kAlwaysAvailableBurner);
    FSBackgroundColor = clBlack;
    EmailToolId = NullGuid;
    ScnSaveGroupId = NullGuid;
    SSFont = TPrefsFont{QStringLiteral("MS Sans Serif"), 8, clWhite};
    ADFont = TPrefsFont{QStringLiteral("Verdana"), 8, clBlack};
}

// DatabaseId has to be set before the call, because Load uses it to find the library section and
// nothing here fills it in.
void TAmPrefs::LoadFromDb(TCvDB* db) {
    // Resetting first matters when a second library is opened: the table loops pass the current
    // field as the fallback, so without it a missing row would keep the previous library's value.
    SetDefaults();
    FStore->LoadAllFromDb(db);
    Load();
    // Set last, so during a first load SaveIfWritable finds no database and cannot write half-read
    // preferences back.
    FDb = db;
}

// Reads from the rows already held by the store, without touching the database and without
// resetting fields first. Called on its own, it leaves a table field with no row at its present
// value. A std::exception stops the reading where it occurs, so one raised by the shared keys also
// skips the library section.
void TAmPrefs::Load() {
    try {
        LoadThumbnailModesFromStatic(*FStore);
        if (PicSettings) {
            PicSettings->LoadFromRegistry(*FStore);
        }
        LoadSharedKeys(*FStore);
        // From here the store looks under the library's id. It has to return to NullGuid on both
        // the normal and the failing path, or later shared keys would be looked up in the library
        // section.
        FStore->DatabaseId = DatabaseId;
        try {
            LoadLibraryKeys(*FStore);
        } catch (...) {
            FStore->DatabaseId = NullGuid;
            throw;
        }
        FStore->DatabaseId = NullGuid;
    } catch (const std::exception&) {
        // Fields not read keep their defaults.
    }
}

// Catches its own errors so that a failure in one thumbnail mode ends this loop only, and Load
// still goes on to the picture settings and the key tables.
void TAmPrefs::LoadThumbnailModesFromStatic(TStaticSaver& store) {
    try {
        for (int mode = 0; mode < ThumbnailDisplayCount; ++mode) {
            if (ThumbnailDisplays[std::size_t(mode)]) {
                ThumbnailDisplays[std::size_t(mode)]->LoadFromRegistry(store, mode);
            }
            // Cleared after each mode, so that a subkey set while reading one mode does not apply
            // to the next mode or to the keys read afterwards.
            store.CurSubkey.clear();
        }
    } catch (const std::exception&) {
        // Modes not read keep their defaults.
        store.CurSubkey.clear();
    }
}

void TAmPrefs::SaveThumbnailModesToStatic(TCvDB* db, TStaticSaver& store) {
    // The loop stops one short of ThumbnailDisplayCount, while the loading loop covers the full
    // count, so the last mode can be read but is not written.
    CvGuard("AMPrefs.SaveThumbnailModesToStatic: ", [&] {
        // Mode 5, the duplicate finder's, is set up in code and never written.
        for (int mode = 0; mode < ThumbnailDisplayCount - 1; ++mode) {
            if (ThumbnailDisplays[std::size_t(mode)]) {
                ThumbnailDisplays[std::size_t(mode)]->SaveToStatic(db, store, mode);
            }
            store.CurSubkey.clear();
        }
    });
}

// Reads the rows of one section; library only selects table rows, and the caller must have set the
// store's DatabaseId to match. The current field value is the fallback, which keeps the default
// when no row exists. Read-only keys are read like the others.
void TAmPrefs::LoadTableKeys(TStaticSaver& store, bool library) {
    for (const BoolKey& key : kBoolKeys) {
        if (InSection(key.Flags, library)) {
            this->*key.Field = store.LoadBoolean(QLatin1String(key.Name), this->*key.Field);
        }
    }
    for (const IntKey& key : kIntKeys) {
        if (InSection(key.Flags, library)) {
            this->*key.Field = store.LoadInteger(QLatin1String(key.Name), this->*key.Field);
        }
    }
    for (const TextKey& key : kTextKeys) {
        if (InSection(key.Flags, library)) {
            this->*key.Field = store.LoadString(QLatin1String(key.Name), this->*key.Field);
        }
    }
}

// Mirrors LoadTableKeys but leaves out the kReadOnly rows, DragGroups, NumBetweenSave and
// DebugSave, so values entered in the table by hand are not overwritten.
void TAmPrefs::SaveTableKeys(TCvDB* db, TStaticSaver& store, bool library) {
    for (const BoolKey& key : kBoolKeys) {
        if (InSection(key.Flags, library) && !(key.Flags & kReadOnly)) {
            store.SaveBoolean(db, QLatin1String(key.Name), this->*key.Field);
        }
    }
    for (const IntKey& key : kIntKeys) {
        if (InSection(key.Flags, library) && !(key.Flags & kReadOnly)) {
            store.SaveInteger(db, QLatin1String(key.Name), this->*key.Field);
        }
    }
    for (const TextKey& key : kTextKeys) {
        if (InSection(key.Flags, library)) {
            // The path variant is chosen so that a change from "photos" to "Photos" alone still
            // counts as a change and is written.
            const QString name = QLatin1String(key.Name);
            (key.Flags & kPath) ? store.SavePath(db, name, this->*key.Field)
                                : store.SaveString(db, name, this->*key.Field);
        }
    }
}

// Goes through the table first, then the values that need checking or converting. The store's
// DatabaseId has to be NullGuid at this point.
void TAmPrefs::LoadSharedKeys(TStaticSaver& store) {
    LoadTableKeys(store, false);
    for (const ByteKey& key : kByteKeys) {
        // Narrowing keeps the low eight bits only: a stored 259 becomes 3.
        this->*key.Field = quint8(store.LoadInteger(QLatin1String(key.Name), this->*key.Field));
    }
    // -1 stands for no stored choice. It is tested on the int because the narrowed field would
    // hold 255. A stored type the program cannot use is replaced as well: with the constructor's
    // hooks a stored 3 is not supported, so the field becomes 1.
    const int burner = store.LoadInteger(QStringLiteral("BurningLibrary"), -1);
    BurningLibrary = quint8(burner);
    if (burner == -1 || !SupportsBurningLibrary(BurningLibrary)) {
        BurningLibrary = quint8(DefaultBurningLibrary());
    }
    EmailToolId = store.LoadGuid(QStringLiteral("EmailToolId"));
    const QString background =
        store.LoadString(QStringLiteral("FSBackgroundColor"), ColorToString(FSBackgroundColor));
    // An empty text is caught here because StringToColor raises on it.
    FSBackgroundColor = background.isEmpty() ? clBlack : StringToColor(background);
    if (FSBackgroundColor == clBtnFace) {
        // Turns the system colour index into the RGB value it has now, so the field holds a real
        // colour, and the next save writes that colour instead of the name clBtnFace.
        FSBackgroundColor = ColorToRGB(clBtnFace);
    }
    for (const FontKeys& keys : kFonts) {
        LoadFont(store, keys, this->*keys.Field);
    }
    // Has to follow the table keys, as it corrects the values just read.
    ApplyLoadRules();
}

// Replaces stored values outside the accepted range with a default instead of moving them to the
// nearest limit: FixCompress 3 becomes 85, not 5. It runs on loading only, so a value set later by
// a window is kept until the next load.
void TAmPrefs::ApplyLoadRules() {
    if (FixCompress < 5 || FixCompress > 95) {
        FixCompress = 85;
    }
    // Only 1 to 9 are reset to 0; 0, negative numbers and 10 or more pass unchanged.
    if (FSStartupSize >= 1 && FSStartupSize <= 9) {
        FSStartupSize = 0;
    }
    // Anything under 25, including the default 0, means a quarter of the memory: 8192 MB gives
    // 2048. Halves go to the even number, so 8186 MB (2046.5) gives 2046. Once saved, the result
    // is an ordinary stored value and is not worked out again if the memory changes.
    if (ThumbnailMaxMB < 25) {
        ThumbnailMaxMB = RoundHalfEven(PhysicalMemoryMB() / 4.0);
    }
}

void TAmPrefs::LoadLibraryKeys(TStaticSaver& store) {
    LoadTableKeys(store, true);
    TGUID group = NullGuid;
    const QString groupText = store.LoadString(QStringLiteral("ScnSaveGroupId"), GuidToString(NullGuid));
    // A text that is not a GUID gives NullGuid instead of an error, so the other library values
    // already read stay in use.
    ScnSaveGroupId = TryStringToGuid(groupText, group) ? group : NullGuid;
}

// Writes through the given store, which need not be FStore, and writes all fields as they stand,
// without the range rules. Errors derived from std::exception are logged and not raised, so the
// caller cannot tell from the call whether everything was stored.
void TAmPrefs::Save(TCvDB* db, TStaticSaver& store) {
    if (db) {
        try {
            store.StartSave(db);
        } catch (const std::exception& e) {
            AddToLog(QStringLiteral("AMPrefs.Save: ") + ExceptionMessage(e));
            // Without a started save nothing is written at all, and FinishSave is not called.
            return;
        }
    }
    try {
        if (PicSettings) {
            PicSettings->SaveToRegistry(db, store);
        }
        SaveThumbnailModesToStatic(db, store);
        SaveSharedKeys(db, store);
        // Through another store (a copy of the library) its own id applies, which for a new
        // store is none: the library's keys then land in the shared section.
        FStore->DatabaseId = DatabaseId;
        try {
            SaveLibraryKeys(db, store);
        } catch (...) {
            FStore->DatabaseId = NullGuid;
            throw;
        }
        // Reset here and in the handler above, because the store outlives this call and its next
        // use expects the shared section.
        FStore->DatabaseId = NullGuid;
    } catch (const std::exception& e) {
        // What was written is committed below; the keys after the failure keep their old rows.
        AddToLog(QStringLiteral("AMPrefs.Save: not every preference was saved: ") + ExceptionMessage(e));
    }
    // Reached also when a std::exception cut the writing short, since the handler above does not
    // return; this pairs FinishSave with the StartSave at the top.
    if (db) {
        try {
            store.FinishSave(db);
        } catch (const std::exception& e) {
            AddToLog(QStringLiteral("AMPrefs.Save: ") + ExceptionMessage(e));
        }
    }
}

// Counterpart of LoadSharedKeys: names and value forms have to agree. The background colour goes
// out as text through ColorToString, the burner as an integer.
void TAmPrefs::SaveSharedKeys(TCvDB* db, TStaticSaver& store) {
    SaveTableKeys(db, store, false);
    for (const ByteKey& key : kByteKeys) {
        store.SaveInteger(db, QLatin1String(key.Name), this->*key.Field);
    }
    store.SaveInteger(db, QStringLiteral("BurningLibrary"), BurningLibrary);
    store.SaveGuid(db, QStringLiteral("EmailToolId"), EmailToolId);
    store.SaveString(db, QStringLiteral("FSBackgroundColor"), ColorToString(FSBackgroundColor));
    for (const FontKeys& keys : kFonts) {
        SaveFont(db, store, keys, this->*keys.Field);
    }
}

void TAmPrefs::SaveLibraryKeys(TCvDB* db, TStaticSaver& store) {
    SaveTableKeys(db, store, true);
    // Always the full GUID text, which the screen saver expects.
    store.SaveString(db, QStringLiteral("ScnSaveGroupId"), GuidToString(ScnSaveGroupId));
}

void TAmPrefs::SaveIfWritable() {
    try {
        // The hooks are called inside the try, so one that raises is logged like a failed save. An
        // unset hook counts as false and does not stop the save.
        if (IsViewingMode && IsViewingMode()) {
            return;
        }
        if ((IsLibraryReadOnly && IsLibraryReadOnly()) || !FDb) {
            return;
        }
        Save(FDb, *FStore);
    } catch (const std::exception& e) {
        AddToLog(QStringLiteral("AMPrefs.SaveIfWritable: ") + ExceptionMessage(e));
    }
}

int TAmPrefs::GetSSDelay() const {
    // Limits the returned value only and leaves the field unchanged: -5 gives 0, 4 gives 4 and
    // 5000 gives 999.
    return std::clamp(SSDelay, 0, 999);
}

// Gives the limit in bytes: the preference, at most the machine's memory, but at least 16 MB. The
// floor is applied last, so it wins even on a smaller memory figure. Before the first load
// ThumbnailMaxMB is 0 and the result is 16777216.
qint64 TAmPrefs::MaxThumbnailMemory() const {
    return CvGuard("FormPrefs.MaxThumbnailMemory: ", [&] {
        constexpr qint64 kMB = 1048576;
        // Widened before multiplying, because 2048 MB is 2147483648 bytes, one more than a 32-bit
        // int holds.
        qint64 limit = qint64(ThumbnailMaxMB) * kMB;
        limit = std::min(limit, qint64(PhysicalMemoryMB()) * kMB);
        return std::max(limit, 16 * kMB);
    });
}

// ---------------------------------------------------------------------------------------------
// TRegSettings

void TRegSettings::Load() {
    // These values come from the current user's registry key, not from a library, so they can be
    // read with no database open. WarnReadOnly falls back to true and Debug to false.
    const QString key = GetAppRegistryKey();
    WarnReadOnly = ReadRegistryBool(HKEY_CURRENT_USER, key, QStringLiteral("WarnReadOnly"), true);
    WebServer = ReadRegistryString(HKEY_CURRENT_USER, key, QStringLiteral("WebServer"));
    Debug = ReadRegistryBool(HKEY_CURRENT_USER, key, QStringLiteral("Debug"), false);
}

void TRegSettings::Save() const {
    WriteRegistryBool(HKEY_CURRENT_USER, GetAppRegistryKey(), QStringLiteral("WarnReadOnly"), WarnReadOnly);
}

// ---------------------------------------------------------------------------------------------
// Module

void InitializeAmPrefs() {
    // A repeated call changes nothing. Calls are not counted, however, so the first
    // FinalizeAmPrefs deletes the objects whatever the number of calls here.
    if (AmPrefs) {
        return;
    }
    // Creates the objects with default values only; the preferences still need LoadFromDb and the
    // registry values still need RegSettings->Load.
    AmPrefs = new TAmPrefs();
    RegSettings = new TRegSettings();
    WicRestartNoticeShown = false;
}

void FinalizeAmPrefs() {
    PlainGuard("Error with AmPrefs.Finalization: ", [] {
        delete AmPrefs;
        // Nulling the pointers lets a second call delete nothing and lets InitializeAmPrefs build
        // new objects afterwards.
        AmPrefs = nullptr;
        delete RegSettings;
        RegSettings = nullptr;
    });
}
