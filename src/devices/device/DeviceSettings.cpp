/*
 * Keeps a removable device's settings, writes them to an XML file and reads them back. Enum values
 * travel as names through tables indexed by the value, flags as "T" or "F" and numbers as text;
 * what cannot be read falls back to a default. Folders read from a file are checked before they
 * are taken over, and a refused one is replaced and logged. Saving and loading log their failures
 * instead of throwing them to the caller, and Loaded tells whether a settings node was found. Each
 * object has its own picture filter, which is copied and stored along with the other fields.
 */
#include "devices/device/DeviceSettings.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/objects/LibXML.h"
#include "platform/files/SafeFileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>

namespace {

// A value outside the table gives an empty string instead of reading past the array; read back,
// that text matches no name and yields the fallback.
template <std::size_t N> QString NameOf(const std::array<const char*, N>& names, int value) {
    return value >= 0 && value < int(N) ? QString::fromLatin1(names[std::size_t(value)]) : QString();
}

// Upper and lower case count as equal: "TSM2WAY" in kSyncModes gives index 2. The fallback is
// returned for empty or unknown text.
template <std::size_t N>
int ValueOf(const std::array<const char*, N>& names, const QString& text, int fallback) {
    for (std::size_t i = 0; i < N; ++i) {
        if (text.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) {
            return int(i);
        }
    }
    return fallback;
}

// In this and the next three tables the position of a name is the enum's number, so the order must
// follow the enum. The names are what the files contain: a renamed one would no longer be found in
// files already written and would read as the fallback.
constexpr std::array<const char*, 5> kSyncModes = {"tsmLocalMaster", "tsmDeviceMaster", "tsm2Way",
                                                   "tsmAppendToDevice", "tsmImport"};
constexpr std::array<const char*, 8> kDevTypes = {"dstNotDefined", "dstFloppy", "dstCDDVD",   "dstGeneric",
                                                  "dstIpod",       "dstPSP",    "dstNetwork", "dstU3"};
constexpr std::array<const char*, 10> kSizes = {"dszNone", "dszFull", "dszCustom", "dszQVGA", "dszVGA",
                                                "dsz800",  "dsz1024", "dsz1280",   "dsz1600", "dszPSP"};
constexpr std::array<const char*, 4> kFormats = {"tsfJPEG", "tsfBitmap", "tsfTIFF", "tsfWiaNative"};

// LoadFromFile takes exactly "T" as true, so the two must change together.
QString BoolText(bool value) {
    return value ? QStringLiteral("T") : QStringLiteral("F");
}

// The whole text must be a number that fits an int: " 640 " gives 640, while "640px", an empty
// text or an overflowing number gives the fallback.
int IntOr(const QString& text, int fallback) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

QString SyncModeName(TSyncMode mode) {
    return NameOf(kSyncModes, mode);
}
TSyncMode SyncModeOf(const QString& text) {
    return TSyncMode(ValueOf(kSyncModes, text, tsmLocalMaster));
}
QString RemDevTypeName(TRemovableDevType type) {
    return NameOf(kDevTypes, type);
}
TRemovableDevType RemDevTypeOf(const QString& text) {
    // An unknown type becomes dstGeneric and not dstNotDefined, the first entry of the table.
    return TRemovableDevType(ValueOf(kDevTypes, text, dstGeneric));
}
QString DisplaySizeName(TDisplayDevSize size) {
    return NameOf(kSizes, size);
}
TDisplayDevSize DisplaySizeOf(const QString& text) {
    return TDisplayDevSize(ValueOf(kSizes, text, dszNone));
}
QString ScanFormatName(TScanSaveFormat format) {
    return NameOf(kFormats, format);
}
TScanSaveFormat ScanFormatOf(const QString& text) {
    return TScanSaveFormat(ValueOf(kFormats, text, tsfJPEG));
}

// Accepts relative folders that do not climb: "Photos/<ALBUM>" passes, "Photos/../x" and "C:x" are
// refused. An empty folder passes too, as it means that none was chosen.
bool IsSafeDeviceFolder(const QString& folder) {
    if (folder.isEmpty()) {
        return true;
    }
    // These tests look at the whole text, tags included, unlike the search for dot parts below.
    if (folder.startsWith(u'/') || folder.startsWith(u'\\') || folder.contains(u':') ||
        folder.contains(QChar(0))) {
        return false;
    }
    // Only the part before the tags is a folder; the tags are filled with album names later,
    // which sync checks itself.
    const QString fixed = StripOffTags(folder);
    // Backslashes become slashes first, so that "a\..\b" is split as well and its ".." found. Only
    // whole parts count: "a..b" is accepted.
    for (const QString& part : QString(fixed).replace(u'\\', u'/').split(u'/')) {
        if (part == QLatin1String(".") || part == QLatin1String("..")) {
            return false;
        }
    }
    return true;
}

// Cuts at the first "<" and keeps a separator before it: "Photos/<ALBUM>" gives "Photos/". Text
// without a tag comes back unchanged.
QString StripOffTags(const QString& text) {
    return PlainGuard("StripOffTags: ", [&] {
        const qsizetype tag = text.indexOf(u'<');
        return tag < 0 ? text : text.left(tag);
    });
}

TImageDevSettings::TImageDevSettings() : Filter(std::make_unique<TPicFilter>()) {}
// Defaulted here, where TPicFilter is a complete type, which unique_ptr needs in order to delete
// it.
TImageDevSettings::~TImageDevSettings() = default;

// The filter has to exist before the assignment, which copies into it.
TImageDevSettings::TImageDevSettings(const TImageDevSettings& other)
    : Filter(std::make_unique<TPicFilter>()) {
    *this = other;
}

// The fields are copied one by one, also for the copy constructor, so a new field must be added
// here by hand; if it is to be stored, ToXml and LoadFromFile need it too.
TImageDevSettings& TImageDevSettings::operator=(const TImageDevSettings& other) {
    if (this == &other) {
        return *this;
    }
    std::unique_ptr<TPicFilter> filter = std::move(Filter);
    // Only the filter's contents are taken over; each object keeps its own TPicFilter.
    filter->Assign(*other.Filter);
    BackupDevice = other.BackupDevice;
    DisplayDevice = other.DisplayDevice;
    SyncMode = other.SyncMode;
    RemDevType = other.RemDevType;
    DisplayPath = other.DisplayPath;
    BackupPath = other.BackupPath;
    CompressAmt = other.CompressAmt;
    IncludeEmpty = other.IncludeEmpty;
    IncludeSmart = other.IncludeSmart;
    ShrinkSize = other.ShrinkSize;
    CustomWidth = other.CustomWidth;
    CustomHeight = other.CustomHeight;
    DispFnameFmt = other.DispFnameFmt;
    Loaded = other.Loaded;
    IpodSaveOrig = other.IpodSaveOrig;
    DisplayOrder = other.DisplayOrder;
    DisplayOrderAsc = other.DisplayOrderAsc;
    Filter = std::move(filter);
    return *this;
}

// Returns 0 when the size sets no width, as for dszNone and dszFull. Its cases must stay paired
// with GetDisplayHeight: dszPSP gives 480 here and 272 there.
int TImageDevSettings::GetDisplayWidth() const {
    switch (ShrinkSize) {
    case dszCustom:
        return CustomWidth;
    case dszQVGA:
        return 320;
    case dszVGA:
        return 640;
    case dsz800:
        return 800;
    case dsz1024:
        return 1024;
    case dsz1280:
        return 1280;
    case dsz1600:
        return 1600;
    case dszPSP:
        return 480;
    default:
        return 0;
    }
}

int TImageDevSettings::GetDisplayHeight() const {
    switch (ShrinkSize) {
    case dszCustom:
        return CustomHeight;
    case dszQVGA:
        return 240;
    case dszVGA:
        return 480;
    case dsz800:
        return 600;
    case dsz1024:
        return 768;
    case dsz1280:
        // 1280 x 1024 is 5:4, unlike the 4:3 of the other standard sizes here, so the height
        // cannot simply be worked out from the width.
        return 1024;
    case dsz1600:
        return 1200;
    case dszPSP:
        return 272;
    default:
        return 0;
    }
}

// An import-only device has no display root, whatever DisplayPath holds. For others it is the part
// before the first tag.
QString TImageDevSettings::DisplayPathRoot() const {
    return PlainGuard("ImageDevSettings.DisplayPathRoot : ",
                      [&] { return IsImportOnly() ? QString() : StripOffTags(DisplayPath); });
}

bool TImageDevSettings::DisplayPathUsesAlbums() const {
    return PlainGuard("ImageDevSettings.DisplayPathUsesAlbums : ", [&] {
        // Compared in upper case, so the tag counts in any spelling of case. The closing bracket
        // is part of the search, which keeps "<ALBUMGRP>" from counting as an album tag.
        return DisplayPath.toUpper().contains(QLatin1String("<ALBUM>")) ||
               DispFnameFmt.toUpper().contains(QLatin1String("<ALBUM>"));
    });
}

bool TImageDevSettings::DisplayPathUsesGroups() const {
    return PlainGuard("ImageDevSettings.DisplayPathUsesGroups : ", [&] {
        return DisplayPath.toUpper().contains(QLatin1String("<ALBUMGRP>")) ||
               DispFnameFmt.toUpper().contains(QLatin1String("ALBUMGRP>"));
    });
}

// The attribute names are the ones LoadFromFile asks for, so a name must be changed in both.
// Loaded is not written, as it describes the last read and not the device.
QString TImageDevSettings::ToXml() const {
    TXML doc;
    TXMLNode* root = doc.Root();
    root->SetName(QStringLiteral("RemovableDevice"));
    TXMLNode* node = root->AddChild(QStringLiteral("DeviceSettings"));
    node->AddAttribute(QStringLiteral("SyncMode"), SyncModeName(SyncMode));
    node->AddAttribute(QStringLiteral("RemDevType"), RemDevTypeName(RemDevType));
    node->AddAttribute(QStringLiteral("IpodSaveOrig"), BoolText(IpodSaveOrig));
    node->AddAttribute(QStringLiteral("DisplayPath"), DisplayPath);
    node->AddAttribute(QStringLiteral("DisplayDevice"), BoolText(DisplayDevice));
    node->AddAttribute(QStringLiteral("BackupDevice"), BoolText(BackupDevice));
    node->AddAttribute(QStringLiteral("BackupPath"), BackupPath);
    node->AddAttribute(QStringLiteral("CustomWidth"), QString::number(CustomWidth));
    node->AddAttribute(QStringLiteral("CustomHeight"), QString::number(CustomHeight));
    node->AddAttribute(QStringLiteral("CompressAmt"), QString::number(CompressAmt));
    node->AddAttribute(QStringLiteral("IncludeEmpty"), BoolText(IncludeEmpty));
    node->AddAttribute(QStringLiteral("IncludeSmart"), BoolText(IncludeSmart));
    node->AddAttribute(QStringLiteral("ShrinkSize"), DisplaySizeName(ShrinkSize));
    node->AddAttribute(QStringLiteral("DispFnameFmt"), DispFnameFmt);
    node->AddAttribute(QStringLiteral("DisplayOrder"), PictAttrTypeToStr(DisplayOrder));
    node->AddAttribute(QStringLiteral("DisplayOrderAsc"), BoolText(DisplayOrderAsc));
    // The filter adds its nodes below the same settings node, where LoadFromFile looks for them.
    Filter->CreateXMLNodes(*node);
    return doc.GetString();
}

// A standard exception ends as false and a log entry, so callers need to check only the result.
bool TImageDevSettings::SaveToFile(const QString& path) const {
    try {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Replacing whole keeps the old settings when the write fails half-way.
        ReplaceFileSafely(path, ToXml().toUtf8());
        return true;
    } catch (const std::exception& e) {
        AddToLog("Unable to write the device settings " + path + ": " + ExceptionMessage(e));
        return false;
    }
}

void TImageDevSettings::LoadFromFile(const QString& path) {
    // Stays false when the file is missing, too large, not readable as XML or has no settings
    // node; the other fields then keep their former values.
    Loaded = false;
    try {
        QFileInfo info(path);
        // A settings file is a few kilobytes; anything far larger is not one.
        if (!info.isFile() || info.size() > 4 * 1024 * 1024) {
            return;
        }
        TXML doc;
        doc.LoadFromFile(path);
        TXMLNode* node = doc.Root() ? doc.Root()->ChildByName(QStringLiteral("DEVICESETTINGS")) : nullptr;
        if (!node) {
            return;
        }
        // Set before the fields are read, so an exception further down leaves Loaded true with
        // part of the values taken over.
        Loaded = true;
        const auto text = [node](const char* name) {
            return node->GetAttributeValue(QString::fromLatin1(name));
        };
        // Only an exact "T" is true; "t", "true" and "1" all read as false.
        const auto flag = [&](const char* name) { return text(name) == QLatin1String("T"); };
        SyncMode = SyncModeOf(text("SyncMode"));
        RemDevType = RemDevTypeOf(text("RemDevType"));
        IpodSaveOrig = flag("IpodSaveOrig");
        DisplayDevice = flag("DisplayDevice");
        BackupDevice = flag("BackupDevice");
        // A size that is not a number falls back to 640 x 480, each side by itself: a readable
        // width is kept beside a defaulted height.
        CustomWidth = IntOr(text("CustomWidth"), 640);
        CustomHeight = IntOr(text("CustomHeight"), 480);
        CompressAmt = IntOr(text("CompressAmt"), 0);
        IncludeEmpty = flag("IncludeEmpty");
        IncludeSmart = flag("IncludeSmart");
        ShrinkSize = DisplaySizeOf(text("ShrinkSize"));
        DispFnameFmt = text("DispFnameFmt");
        DisplayOrder = StrToPictAttrType(text("DisplayOrder"));
        DisplayOrderAsc = flag("DisplayOrderAsc");
        // A folder that could leave the device falls back to the kind's default, applied by
        // the device when it sees an empty one.
        const QString display = text("DisplayPath");
        const QString backup = text("BackupPath");
        // The two folders are judged separately, so one refused folder does not cost the other. A
        // refused BackupPath gets a fixed name, but one that is empty in the file is accepted and
        // stays empty.
        DisplayPath = IsSafeDeviceFolder(display) ? display : QString();
        BackupPath = IsSafeDeviceFolder(backup) ? backup : QStringLiteral("Ambrelis");
        // A folder differs from its text in the file only when it was refused, so this logs
        // refusals and not folders that were empty already.
        if (DisplayPath != display || BackupPath != backup) {
            AddToLog("Unsafe folder ignored in the device settings " + path);
        }
        // Cleared even when the file has no filter node, so that criteria from an earlier load do
        // not live on.
        Filter->ClearCriteria();
        if (TXMLNode* filter = node->ChildByName(QStringLiteral("PICFILT"))) {
            Filter->SetXMLNode(*filter);
        }
    } catch (const std::exception& e) {
        // What was read so far stays; the device works on with it.
        AddToLog("Unable to read the device settings " + path + ": " + ExceptionMessage(e));
    }
}
