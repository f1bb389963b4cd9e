/*
 * Adapts a callback-driven burning API to the common drive and library classes. A TNero owns the
 * API object and a list of TNeroDrive objects, while a TCDBurnNeroDrive keeps a bare pointer to
 * one of them and forwards to it. Answers about the disc come from the cached MediaInfo record, so
 * they are only as fresh as that record. An erase has its own thread type, which signals its end
 * through an atomic flag.
 */
#pragma once
// Burning library type 0: the track-burning API. TNero is the connection to the API (its drives,
// the callbacks it calls during long operations, its last error); TNeroDrive one of its devices;
// TCDBurnNero and TCDBurnNeroDrive present them through the burning abstraction. Burns and
// erases block the caller until they end, processing events meanwhile.
#include "export/burning/CDDVDBurners.h"
#include "platform/burner/BurnApi.h"

#include <atomic>
#include <optional>
#include <thread>

class TNero;

// The inline getters read MediaInfo and never touch the device. Without a record they return 0 or
// false, so a count of 0 can mean an empty disc or no record at all; test MediaInfo itself to tell
// them apart.
class TNeroDrive {
public:
    TNeroDrive(TNero* nero, const TBurnApiDevice& device) : Nero(nero), DeviceInfo(device) {}
    ~TNeroDrive();

    // Not owned. The TNero holds its drives through unique_ptr, so this back pointer must not be
    // used once that object is gone.
    TNero* Nero;
    std::optional<TBurnApiCDInfo> MediaInfo;
    TBurnApiDevice DeviceInfo;
    int Handle = 0;
    int EraseExpected = 0;
    qint64 EraseStartMs = 0;

    void Open();
    void Close();
    void ConnectCallback() {}
    void DisconnectCallback() {}
    QString GetDisplayName() const;
    void EjectCD();
    void LoadCD();
    void LoadMediaInfo();
    void CleanupMediaInfo();
    int GetMediumType() const { return MediaInfo ? MediaInfo->MediumType : 0; }
    int GetNeroMediaType() const { return MediaInfo ? MediaInfo->MediaType : 0; }
    bool GetIsWritable() const { return MediaInfo && MediaInfo->Writable; }
    qint64 GetFreeBlocks() const { return MediaInfo ? MediaInfo->FreeCapacityBlocks : 0; }
    int GetNumTracks() const { return MediaInfo ? MediaInfo->NumTracks : 0; }
    void GetDefaultWriteSpeeds(TSpeedList& list);
    void GetMediaWriteSpeeds(TSpeedList& list);
    int EraseSeconds(bool quick);
    int EraseMedia(bool quick, bool eject);
    void SaveISOFile(TISODisc* disc, const QString& volumeName, bool isDVD, const QString& fileName);
    void BurnISO(TISODisc* disc, int speed, const QString& volumeName, bool isDVD);
    void Burn(int format, const TBurnApiWriteCD& data, int speed);
};

// Runs the API's erase call off the user-interface thread.
class TEraseThread {
public:
    TEraseThread(TNeroDrive* drive, bool quick);
    ~TEraseThread();
    TNeroDrive* Drive;
    bool Quick;
    std::atomic<bool> Finished{false};
    // A plain int shared between two threads: write it before Finished is set, and read it only
    // after Finished has been seen true or the thread has been joined.
    int Result = 0;

private:
    // Declared last because members are initialised in declaration order; a thread started in the
    // initialiser list then finds Finished and Result ready. It must be joined before destruction,
    // since destroying a joinable std::thread terminates the program.
    std::thread FThread;
};

class TNero {
public:
    TNero();
    ~TNero();

    bool Aborted = false;
    QString ImageFileName;
    std::function<int(TNero*, int percent)> OnProgress;
    std::function<void(TNero*, const QString&)> OnSetPhase;
    std::vector<std::unique_ptr<TNeroDrive>> Drives;
    bool Connected = false;
    TBurnApiSettings Settings;
    std::function<void(TNero*, const QString&)> OnLogLine;
    std::function<void(TNeroDrive*, int, bool, bool)> OnEraseProgress;
    std::function<void(TNero*, TNeroDrive*)> OnDriveChange;
    // Members are destroyed in reverse order, so Api goes before Drives unless the destructor
    // empties the list first. This matters to anything a drive does with the API while closing.
    std::unique_ptr<TBurnApi> Api;
    // Asks where to write an image when no file name is set; tests replace it.
    std::function<QString()> AskImageFileName;

    void CheckConnected();
    bool Connect();
    QString NeroAPIPath() const { return {}; }
    void InitializeSettings();
    void GetDrives();
    int DriveCount() const { return int(Drives.size()); }
    TNeroDrive* Drive(int index) const;
    TNeroDrive* ImageRecorder() const;
    QString GetLastError() const;
    void ReportEraseProgress(TNeroDrive* drive, int percent, bool done, bool success);
    void DriveChange(int hostAdapter, int deviceId);
    TBurnApiProgress ProgressRecord();

private:
    int UserDialog(int request, QString& data);
};

class TCDBurnNero : public TCDBurnBase {
public:
    TCDBurnNero();
    ~TCDBurnNero() override;

    bool CancelRequested = false;
    // Owns the TNeroDrive objects that the adapter drives point to. This member is destroyed
    // before the base class destructor clears its own Drives, so an adapter must not follow
    // NeroDrive while it is being destroyed.
    std::unique_ptr<TNero> Nero;

    static QString ClassLibraryName() { return QStringLiteral("Nero"); }
    int GetDriveCount() override;
    QString LibraryName() const override { return ClassLibraryName(); }
    bool CanCreateVCD() const override { return false; }
    // Must stay equal to the case number that creates this class in TCDDVDBurners::CreateInstance.
    int BurningLibrary() const override { return 0; }
    bool Initialize() override;
    void GetDrives() override;
    void SaveISOImageFile(TISODisc* disc, const QString& volumeName, const QString& fileName,
                          bool isDVD) override;
};

class TCDBurnNeroDrive : public TCDBurnBaseDrive {
public:
    TCDBurnNeroDrive(TCDBurnNero* owner, TNeroDrive* drive) : TCDBurnBaseDrive(owner), NeroDrive(drive) {}
    // Borrowed from TNero::Drives; rebuilding that list leaves this pointer dangling unless the
    // adapters are rebuilt with it.
    TNeroDrive* NeroDrive;

    QString GetDisplayName() override { return NeroDrive->GetDisplayName(); }
    int GetWritableMediaTypes() override { return NeroDrive->DeviceInfo.MediaSupported; }
    bool IsRecorder() override { return NeroDrive->DeviceInfo.MediaSupported != 0; }
    void EjectCD() override;
    void LoadCD() override;
    void GetWriteSpeeds(TSpeedList& list) override;
    int EraseSeconds(bool quick) override;
    int EraseMedia(bool quick) override;
    void LoadMediaInfo() override;
    bool HasMediaInserted() override { return NeroDrive->MediaInfo.has_value(); }
    int MediumType() override { return NeroDrive->GetMediumType(); }
    QString MediumTypeDisplay() override;
    int MediaType() override { return NeroDrive->GetNeroMediaType(); }
    QString MediaTypeDisplay() override;
    bool CanErase() override;
    bool IsWritableDisc() override { return NeroDrive->GetIsWritable(); }
    qint64 FreeBlocks() override { return NeroDrive->GetIsWritable() ? NeroDrive->GetFreeBlocks() : 0; }
    // Multiplication binds tighter than the shift, so this is bytes divided by 1048576, rounded
    // down: 359424 blocks of 2048 bytes give 702. The 64-bit type keeps the product from
    // overflowing on large discs.
    qint64 FreeMB() override { return FreeBlocks() * 2048 >> 20; }
    int NumTracks() override { return NeroDrive->GetNumTracks(); }
    // Also true when no medium record is loaded, because the track count is then 0. Combine it
    // with HasMediaInserted before treating the disc as blank.
    bool DiscIsEmpty() override { return NeroDrive->GetNumTracks() == 0; }
    QString DriveLetter() override { return NeroDrive->DeviceInfo.DriveLetter; }
    int HostAdapterNumber() override { return NeroDrive->DeviceInfo.HostAdapterNo; }
    QString HostAdapterName() override { return NeroDrive->DeviceInfo.HostAdapterName; }
    int DeviceId() override { return NeroDrive->DeviceInfo.DeviceId; }
    void BurnISO(TISODisc* disc, int speed, const QString& volumeName) override;
    void CancelBurn() override;

private:
    // The unchecked cast holds because the constructor accepts only a TCDBurnNero as owner.
    TCDBurnNero* NeroOwner() const { return static_cast<TCDBurnNero*>(Owner); }
};
