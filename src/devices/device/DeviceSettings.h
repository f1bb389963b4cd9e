#pragma once
// A device's sync settings (TImageDevSettings): its kind, its role (import only, backup,
// display), what sync writes to it and where. They travel with the device in "AmProp.xml" at
// its root. Folders read from that file are relative to the root and never climb out of it.
#include "Library/Utils/pict/PictTypes.h"

#include <QString>

#include <memory>

class TPicFilter;

enum TSyncMode { tsmLocalMaster, tsmDeviceMaster, tsm2Way, tsmAppendToDevice, tsmImport };
enum TRemovableDevType { dstNotDefined, dstFloppy, dstCDDVD, dstGeneric, dstIpod, dstPSP, dstNetwork, dstU3 };
enum TDisplayDevSize {
    dszNone,
    dszFull,
    dszCustom,
    dszQVGA,
    dszVGA,
    dsz800,
    dsz1024,
    dsz1280,
    dsz1600,
    dszPSP
};
enum TScanSaveFormat { tsfJPEG, tsfBitmap, tsfTIFF, tsfWiaNative };

// Element names, and back ignoring case; a text that names no element gives the default.
QString SyncModeName(TSyncMode mode);
TSyncMode SyncModeOf(const QString& text);
QString RemDevTypeName(TRemovableDevType type);
TRemovableDevType RemDevTypeOf(const QString& text);
QString DisplaySizeName(TDisplayDevSize size);
TDisplayDevSize DisplaySizeOf(const QString& text);
QString ScanFormatName(TScanSaveFormat format);
TScanSaveFormat ScanFormatOf(const QString& text);

// A folder read from a device's file: relative, without "." or ".." parts in either
// separator's form. Tags such as "<Album>" may follow.
bool IsSafeDeviceFolder(const QString& folder);

class TImageDevSettings {
public:
    TImageDevSettings();
    ~TImageDevSettings();
    TImageDevSettings(const TImageDevSettings& other);
    TImageDevSettings& operator=(const TImageDevSettings& other);

    bool IsImportOnly() const { return !BackupDevice && !DisplayDevice; }
    int GetDisplayWidth() const;
    int GetDisplayHeight() const;
    // DisplayPath before its first tag; empty for an import-only device.
    QString DisplayPathRoot() const;
    bool DisplayPathUsesAlbums() const;
    bool DisplayPathUsesGroups() const;

    // Written whole beside the old file and renamed over it; false when anything failed.
    bool SaveToFile(const QString& path) const;
    void LoadFromFile(const QString& path);
    // The file's text as SaveToFile writes it.
    QString ToXml() const;

    bool BackupDevice = false;
    bool DisplayDevice = false;
    TSyncMode SyncMode = tsmLocalMaster;
    TRemovableDevType RemDevType = dstNotDefined;
    std::unique_ptr<TPicFilter> Filter;
    QString DisplayPath;
    QString BackupPath;
    int CompressAmt = 0;
    bool IncludeEmpty = false;
    bool IncludeSmart = false;
    TDisplayDevSize ShrinkSize = dszNone;
    int CustomWidth = 0;
    int CustomHeight = 0;
    QString DispFnameFmt;
    bool Loaded = false;
    bool IpodSaveOrig = false;
    TPictAttrType DisplayOrder = atNone;
    bool DisplayOrderAsc = false;
};

// "StripOffTags": the text before its first "<".
QString StripOffTags(const QString& text);
