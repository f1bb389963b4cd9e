#pragma once
// Picture devices: TImageDev and its kinds. A device keeps its identity and import options,
// its sync settings, its own picture index read from the device, and the filter that picks
// what the device view shows. Removable drives are mount points, remote devices folders;
// scanners and cameras take part in the list and the tree only until capture lands.
//
// Every path a device acts on is rebuilt below its root and must lie strictly under it after
// canonicalisation; anything else is skipped and logged.
#include "Library/Utils/core/lists/LibGuid.h"
#include "devices/device/DeviceSettings.h"
#include "devices/import/ImportDevice.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class QWidget;
class TCvDB;
class TIpodDevice;
class TCvIndexFile;
class TFormAlbumView;
class TCvTreeObj;
class TCvQuery;
class TImageDevices;
class TPicFilter;
class TPict;
class QStandardItemModel;
class QStandardItem;

// The fixed file names a device library is made of. Found on a device without regard to case.
inline const QString kDevNdxDb = QStringLiteral("Am_Ndx.sq3");
inline const QString kDevThumbsDb = QStringLiteral("Am_Thumbs.sq3");
inline const QString kSettingsFile = QStringLiteral("AmProp.xml");
inline const QString kSyncLogFile = QStringLiteral("SyncLog.xml");

// What devices read of the running program: the open library and its background worker. The
// device view fills it; tests set their own.
struct TDeviceLibrary {
    TCvIndexFile* Index = nullptr;
    // Queue thumbnail work for the pictures of a folder (the device view's).
    std::function<void(const QString& folder)> AddParseWork;
    // Queue one picture's thumbnail at the back of the worker's list.
    std::function<void(TPict& pict)> RequestThumbnail;
    // A library picture of the same file size and CRC, or the same source name and CRC.
    std::function<TPict*(const TPict& pict)> LocateExistingPic;
    std::function<void(const QString& text, const QString& title)> ShowError;
    // What a scanner or camera captures into (the open library's album view), and the window
    // its dialogs belong to.
    TFormAlbumView* Album = nullptr;
    QWidget* DialogParent = nullptr;
};
TDeviceLibrary& DeviceLibrary();

// Path checks on foreign media.
// The path, canonical where it exists (links left as they are), is strictly below root.
bool IsStrictlyUnder(const QString& path, const QString& root);
// The entry of folder whose name equals name without regard to case; folder + name if none.
QString FindNoCase(const QString& folder, const QString& name);
// A watch-folder id read from a device: "P" and digits.
bool IsDevicePicDirId(const QString& id);

// One display copy as SavePicToDevice makes it, in a form a worker thread can carry out: the
// picture's file copied, or resized into a JPEG, under a hidden name that is dated and renamed
// over Dest once whole.
struct TDisplayCopyJob {
    QString Source;
    QString Dest;
    // The display size; 0 copies at full size.
    int Width = 0;
    int Height = 0;
    int Quality = 85;
    // The file's modification time; invalid leaves the new file's own.
    QDateTime Date;
    // Without flush the caller syncs the device before it relies on the copy.
    bool Flush = false;
    // The picture size of a resized copy, and the written file's size.
    int OutWidth = 0;
    int OutHeight = 0;
    qint64 OutSize = 0;
};

class TImageDev : public TImportDevice {
public:
    TImageDev();
    ~TImageDev() override;
    TImageDev(const TImageDev&) = delete;
    TImageDev& operator=(const TImageDev&) = delete;

    // ---- Kinds
    virtual bool IsRemovable() const { return false; }
    bool IsRemote() const override { return false; }
    virtual bool IsTwain() const { return false; }
    virtual bool IsWia() const { return false; }
    bool IsImportOnly() const;
    bool IsIpod() const { return IsRemovable() && Settings.RemDevType == dstIpod; }
    bool IsPSP() const { return IsRemovable() && Settings.RemDevType == dstPSP; }
    bool IsU3() const { return IsRemovable() && Settings.RemDevType == dstU3; }
    bool IsDiscavo() const { return IsRemovable() && IsDiscavoDisc; }
    bool SyncLogExists() const;

    // ---- Virtual operations
    virtual QString GetDevName() const { return Name; }
    virtual void SetDevName(const QString& name) { Name = name; }
    virtual QString GetNdxPath() const;
    // The property dialog of the kind; false when cancelled or none exists.
    virtual bool EditProperties();
    virtual QString GetDevLocation() const { return Location; }
    virtual QString GetDevTypeName() const { return QStringLiteral("Unknown"); }
    virtual void LoadDevSettings() {}
    virtual bool SaveDevSettings(TCvDB& db);
    virtual bool HasImages() const;
    virtual QString GetNdxFileName() const;
    virtual QString GetDisplayPath() const;
    virtual void SaveDeviceNdx();
    virtual void LoadImageList();
    virtual void GetThumbnail(TPict& pict);
    virtual int GetImageIndex() const;
    virtual void UpdateDisplayImageOnDevice(TPict& pict);
    virtual QString FullBackupPath() const;
    virtual QString FullDisplayPathFormat() const { return {}; }
    virtual void SavePicToDevice(TPict& pict);
    // SavePicToDevice in three steps, for a caller that runs the file work on workers: the job
    // (raises as SavePicToDevice does), the file work (any thread; raises), and the picture
    // taking the written copy.
    TDisplayCopyJob DisplayCopyJob(const TPict& pict) const;
    static void WriteDisplayCopy(TDisplayCopyJob& job);
    static void TakeDisplayCopy(TPict& pict, const TDisplayCopyJob& job);
    virtual void ClearDevFilter();
    // Stops a running player update at its next picture.
    virtual void Abort();
    virtual void CloseAllFiles();
    virtual void ClearDevice();
    virtual QString GetThumbsFileName() const;
    virtual void RefreshDeviceNode(QStandardItemModel& tree, QStandardItem* node);
    virtual void SelectionChanged(const TCvTreeObj* object, bool recursive);
    virtual bool SetupDeviceName(const QString& text);

    // ---- The import wizard's view of the device
    QString Description() const override { return GetDescr(); }
    QString DevTypeName() const override { return GetDevTypeName(); }
    QString DevLocation() const override { return GetDevLocation(); }
    std::vector<TPict*> FilteredPicts() override;
    bool IsSelected(const TPict& pict) const override;
    QString ImportFolder() const override { return GetImportFolder(); }
    QString ImportFilename() const override { return GetImportFilename(); }
    bool ImportAutoRotate() const override;
    bool ImportUseFileDates() const override;
    bool ImportRemoveSrc() const override;
    void OnPicImported(const QString& fileName) override;
    // The device view's reaction to an imported picture.
    std::function<void(const QString& fileName)> PicImported;

    // ---- Other operations
    QString GetDescr() const { return Descr.isEmpty() ? Name : Descr; }
    // Location with a trailing "/".
    QString GetDevLocationPath() const;
    QString GetSettingsFilePath() const;
    QString GetSyncLogPath() const;
    QString GetImportFolder() const;
    QString GetImportFilename() const;
    void SaveToStatic(TCvDB& db);
    void LoadFromStatic(TCvQuery& row);
    void PicWasDeleted(const QString& fileName);
    QString PathFromGrp(const class TCvGroup* group) const;
    // The filter of the device's own pictures (below its display path, and above the size
    // limit of an import-only drive).
    void SetupDevFilter(TPicFilter& filter) const;
    // The classes' names in device_settings.
    virtual QString StaticTypeName() const { return QStringLiteral("Unknown"); }

    // ---- Fields
    QString DevId;
    QString Name;
    QString Descr;
    TGUID CaptureBatchId{};
    std::unique_ptr<TCvDB> ThumbDb;
    bool UseGlobal = true;
    QString ImportFolderTemplate;
    QString ImportFilenameTemplate;
    bool IsCaptureDevice = false;
    int TwainDpi = 0;
    bool TwainMultiPageTransfers = false;
    bool TwainAlternateMode = false;
    bool Missing = false;
    bool SettingsLoaded = false;
    int Seq = 0;
    bool NdxFolderExists = false;
    std::unique_ptr<TPicFilter> DevFilter;
    bool ImagesLoaded = false;
    bool IsDiscavoDisc = false;
    bool UseSqlNdx = true;
    bool NdxLoaded = false;
    TGUID SelectedAlbumId{};
    TImageDevSettings Settings;
    TImageDevices* Owner = nullptr;
    QString Location;
    TScanSaveFormat ImportFormat = tsfJPEG;
    int ImportCompression = 85;
    std::unique_ptr<TCvIndexFile> Index;
    // The portable player's photo store, used when the drive is a player. Shared so that the
    // device thread's reference outlives a device that goes away while it decodes.
    std::shared_ptr<TIpodDevice> Player;
    int MinSize = 50;
    bool AutoRotate = false;
    bool UseFileDates = false;
    bool RemoveAfterImport = false;
    bool DisplayAsAlbums = false;
    int AcquiredCount = 0;
    std::function<void(TPict& pict)> OnImageAcquired;
    // The device view's marks of selected pictures by file name.
    std::function<bool(const TPict& pict)> SelectedTest;

    // The dialogs of the kinds; the device view sets them.
    static std::function<bool(TImageDev& device)>& PropertyEditor();

protected:
    // The index read from the device library or the device's folders.
    void LoadDeviceNdx();
    void LoadNdxByFolderStructure(const QString& folder);
    void DetermineNewPics();
    // The player's pictures and albums into the index (players shown as display devices).
    void LoadIpodPictures();
    // The device library at the index folder into the index; false when it could not be read.
    bool LoadSqlNdx(const QString& ndxFile, const QString& thumbsFile);
    void WriteClearedLog();
    // Deletes one file of the device: refused outside the root and for the library's pictures.
    bool DeleteDeviceFile(const QString& file);
    bool DeleteDeviceTree(const QString& folder, bool recreate);
};

class TRemovableImageDev : public TImageDev {
public:
    TRemovableImageDev();
    bool IsRemovable() const override { return true; }
    QString GetDevName() const override { return Descr; }
    QString GetDevTypeName() const override { return QStringLiteral("RemDrive"); }
    QString StaticTypeName() const override { return QStringLiteral("Removable"); }
    void LoadDevSettings() override;
    bool SaveDevSettings(TCvDB& db) override;
    QString FullBackupPath() const override;
    QString FullDisplayPathFormat() const override;
    bool SetupDeviceName(const QString& displayName) override;
    QString ComputeDescription() const;

    // Drive tests on the root, each false on any error.
    bool IsIpodDrive() const;
    bool IsPSPDrive() const;
    bool IsU3Drive() const;
    bool IsDiscavoDrive();
    // The settings of a drive without a settings file.
    void ApplyDefaults();
};

class TRemoteImageDev : public TImageDev {
public:
    TRemoteImageDev();
    bool IsRemote() const override { return true; }
    QString GetDevTypeName() const override { return QStringLiteral("Remote"); }
    QString StaticTypeName() const override { return QStringLiteral("Remote"); }
    void LoadDevSettings() override;
    bool SaveDevSettings(TCvDB& db) override;
    QString FullBackupPath() const override;
    QString FullDisplayPathFormat() const override;
    void SetupDefaults();
};

// Scanners and cameras: listed, shown in the tree and given settings; reading the device's
// pictures is a capture through the scanner's or camera's layer into the open library.
struct TCaptureSettings;
class TCaptureImageDev : public TImageDev {
public:
    TCaptureImageDev() { IsCaptureDevice = true; }
    QString GetDevLocation() const override { return GetDevName(); }
    bool HasImages() const override { return true; }
    void LoadImageList() override;
    void ClearDevFilter() override {}
    void SelectionChanged(const TCvTreeObj*, bool) override {}
    void RefreshDeviceNode(QStandardItemModel&, QStandardItem*) override {}
    // What the capture layer reads of the device.
    TCaptureSettings CaptureSettings() const;

protected:
    // One capture run into the library; returns how many pictures joined it.
    virtual int Capture(TFormAlbumView& album, const TCaptureSettings& settings, QWidget* parent,
                        const std::function<void(TPict&)>& onImage) = 0;
};

class TTwainImageDev : public TCaptureImageDev {
public:
    bool IsTwain() const override { return true; }
    QString GetDevTypeName() const override { return QStringLiteral("TWAIN"); }
    QString StaticTypeName() const override { return QStringLiteral("Twain"); }
    int GetImageIndex() const override { return 23; }
    // "Scanner Settings".
    bool EditProperties() override;

protected:
    int Capture(TFormAlbumView& album, const TCaptureSettings& settings, QWidget* parent,
                const std::function<void(TPict&)>& onImage) override;
};

class TWiaImageDev : public TCaptureImageDev {
public:
    bool IsWia() const override { return true; }
    QString GetDevTypeName() const override { return QStringLiteral("WIA"); }
    QString StaticTypeName() const override { return QStringLiteral("Wia"); }
    int GetImageIndex() const override { return 25; }

protected:
    int Capture(TFormAlbumView& album, const TCaptureSettings& settings, QWidget* parent,
                const std::function<void(TPict&)>& onImage) override;
};
