#pragma once
// TDeviceIndexSync keeps a library and a writable device (a removable drive or a network
// folder acting as backup or display device) in step. Compute compares a filtered copy of the
// library (Source) with the device's index into two change indexes, one per side; execute
// applies the library side to the open library, rebuilds the device library and copies,
// replaces and deletes files on the device, and last appends to the device's sync log.
//
// Everything runs on the user-interface thread; file copies and resizes go to a worker while
// the thread keeps handling events, so that Cancel can set Aborted (tested between pictures).
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/lists/LibGuid.h"
#include "devices/device/DeviceSettings.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <unordered_map>

class TCvAlbum;
class TCvDB;
class TCvGroup;
class TCvIndexFile;
class TImageDev;
class TPict;
class TPicFilter;

// Merge actions of pictures and albums.
inline constexpr quint8 kSyncNone = 0;
inline constexpr quint8 kSyncAdd = 1;
inline constexpr quint8 kSyncUpdate = 2;
inline constexpr quint8 kSyncRemove = 3;
inline constexpr quint8 kSyncRefresh = 5;

class TDeviceIndexSync {
public:
    // (picture or null, text, device percent, PC percent); -1 leaves a bar as it is.
    using TProgressEvent =
        std::function<void(TPict* pict, const QString& text, int devicePercent, int pcPercent)>;

    TDeviceIndexSync();
    ~TDeviceIndexSync();
    TDeviceIndexSync(const TDeviceIndexSync&) = delete;
    TDeviceIndexSync& operator=(const TDeviceIndexSync&) = delete;

    // ---- Compute
    void ComputeSync(TCvIndexFile& source, TImageDev& device, bool keepExtra, TSyncMode mode);
    void ChangeSyncAndRecompute(TSyncMode mode, bool keepExtra);
    void ClearMerges();
    bool GetAnyMods() const;
    bool IsUpdateOnLocal(TDateTime deviceTime, TDateTime libraryTime) const;

    // ---- Execute
    // True when everything asked for ran without error and the user did not cancel.
    bool ExecuteMerge(TCvIndexFile& local, bool applyToLocal, bool applyToDevice);
    void Abort();
    void AddToSyncLog();

    // ---- Id maps
    void AddIdMapping(const TGUID& localId, const TGUID& deviceId);
    TGUID GetDeviceIdFromLocalId(const TGUID& id) const;
    TGUID GetLocalIdFromDeviceId(const TGUID& id) const;

    // ---- Fields
    TCvIndexFile* Source = nullptr;
    TCvIndexFile* Local = nullptr;
    TImageDev* Device = nullptr;
    std::unique_ptr<TCvIndexFile> LocalMods;
    std::unique_ptr<TCvIndexFile> DeviceMods;
    bool KeepExtra = false;
    std::unordered_map<TGUID, TGUID> LocalToDevice;
    std::unordered_map<TGUID, TGUID> DeviceToLocal;
    QString LastError;
    bool Aborted = false;
    TSyncMode Mode = tsm2Way;
    TProgressEvent OnProgress;

    // The library's database, for its deletion records and the deletions it records; the
    // open library's when null.
    TCvDB* LibraryDb = nullptr;
    // The open library whose watch folders a sync never deletes from and whose thumbnails
    // and album tree go to the device; Local when null.
    TCvIndexFile* OpenLibrary = nullptr;
    // Thumbnail size for thumbnails built from files.
    int ThumbSize = 160;
    // Files the sync refused to touch (outside the device, or the library's own), for the log
    // and the tests.
    QStringList Skipped;

private:
    friend class TDisplaySync;
    friend class TSyncExecution;

    TCvDB* LibDb() const;
    TCvIndexFile& Library() const;
    TCvIndexFile& DeviceIndex() const;
    void UpdateProgress(TPict* pict, const QString& text, int devicePercent, int pcPercent);
    void PumpEvents();

    // Albums
    void ComputeAlbumMerges();
    void SetupMergedAlbum(TCvAlbum* local, TCvAlbum* device);
    void ComputeAlbumSync(TCvAlbum& localCopy, TCvAlbum& deviceCopy);
    bool ComputeGroupSync(TCvGroup& source, TCvGroup& target, bool localWins);
    void CompareAllAlbumOrdering();
    void CompareAlbumOrdering(TCvAlbum& a, TCvAlbum& b);
    // Pictures
    void ComputeBackupPictureMerges();
    void SetupBackupPic(TPict* local, TPict* device);
    void FullCompareLocalAndDevicePics(TPict& localCopy, TPict& deviceCopy);
    TPict* AddCopyToLocalMods(const TPict& pict);
    TPict* AddCopyToDestMods(const TPict& pict);
    void LoadDeviceDeletions();
    bool DeletedOnDevice(const TGUID& id) const;
    bool DeletedInLibraryById(const TGUID& id) const;
    bool DeletedInLibraryByName(const QString& name) const;

    bool FReentered = false;
};

// What the open library offers a sync, installed by the program: keeping a library original
// before a device file replaces it (false when no backup could be made), and writing the
// built-in print layouts into a new backup device library.
std::function<bool(const QString& fileName)>& SyncSavePicBackup();
std::function<void(TCvDB& db)>& SyncSetupInitialLayouts();
// The time a sync judges the device's temporary files by; the system clock unless a test sets one.
std::function<std::chrono::system_clock::time_point()>& SyncClock();

// The name itself when no DeviceMods picture has it as destination name, else base + "_01"
// .. "_09", then "_10" and up, + extension.
QString GetNonDupDestName(const TCvIndexFile& mods, const QString& name);
