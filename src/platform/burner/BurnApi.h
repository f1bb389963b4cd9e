#pragma once
// The track-burning API that the first burning back end drives: device records, disc information,
// ISO item records linked into a tree, and a blocking burn that calls the caller back for progress,
// phases, log lines and aborting. It stands on the burning core; an "Image Recorder" device writes
// the track to an image file whose name the user dialog callback gives.
#include "platform/burner/BurnerCore.h"

#include <QHash>

#include <optional>

inline constexpr unsigned kBurnApiCapImageRecorder = 64;
// User dialog requests and answers.
inline constexpr int kBurnApiDlgImageFileName = 20;
inline constexpr int kBurnApiDlgOk = 1, kBurnApiDlgCancel = 21, kBurnApiDlgNotHandled = 15;
// ISO track flags and burn formats.
inline constexpr int kBurnApiIsoJoliet = 1, kBurnApiIsoIso9660 = 8;
inline constexpr int kBurnApiFormatData = 0, kBurnApiFormatVideoCD = 1;

struct TBurnApiDevice {
    QString DeviceName;
    QString HostAdapterName;
    int HostAdapterNo = 0;
    int DeviceId = 0;
    QString DriveLetter; // the device path; empty for the image recorder
    unsigned Capabilities = 0;
    int BaseSpeedKBs = 176;
    QList<int> WriteSpeedsKBs;
    int MediaSupported = 0; // media set
    QString Address;        // the core's drive address
};

struct TBurnApiCDInfo {
    qint64 FreeCapacityBlocks = 0;
    bool Writable = false;
    int MediumType = 0;      // 0 unknown, 1 read-only, 2 recordable, 3 rewritable
    unsigned EraseModes = 0; // bit 0: full erase available
    int MediaType = 0;       // media code
    int NumTracks = 0;
};

// One file or folder of an ISO track. Names and paths are held whole.
struct TBurnApiIsoItem {
    QString FileName;
    bool IsDirectory = false;
    bool IsReference = false;
    QString SourceFilePath;
    TBurnApiIsoItem* SubDirFirstItem = nullptr;
    TBurnApiIsoItem* NextItem = nullptr;
    void* UserData = nullptr;
    qint64 DataStartSec = 0;
    qint64 DataLength = 0;
};

struct TBurnApiSettings {
    QString ApiFolder, Vendor, Software, LanguageFile;
    std::function<bool()> Idle;
    // (request, in/out text) -> answer
    std::function<int(int, QString&)> UserDialog;
    bool Overburn = false;
    qint64 OverburnSize = 0;
};

struct TBurnApiProgress {
    std::function<bool(int)> Progress; // true: stop
    std::function<bool()> Aborted;
    std::function<void(int, const QString&)> AddLogLine;
    std::function<void(const QString&)> SetPhase;
    std::function<void()> DisableAbort;
    std::function<void(int)> SetMajorPhase;
    std::function<bool(int)> SubTaskProgress;
};

struct TBurnApiIsoTrack {
    TIsoTree Tree;
};

struct TBurnApiWriteCD {
    TBurnApiIsoTrack* IsoTrack = nullptr;
    int MediaType = 0;
};

class TBurnApi {
public:
    TBurnApi();
    ~TBurnApi();

    // Declares the API version the caller was written for; false when the core cannot start.
    bool SetExpectedAPIVersion(int major, int minor, int release, int build);
    int Init(const TBurnApiSettings& settings); // 0 on success
    void Done();
    std::optional<std::vector<TBurnApiDevice>> GetAvailableDrives(int mediaCode);
    int OpenDevice(const TBurnApiDevice& device); // a handle, 0 on failure
    void CloseDevice(int handle);
    void EjectLoadCD(int handle, bool eject);
    std::optional<TBurnApiCDInfo> GetCDInfo(int handle);
    QString GetTypeNameOfMedia(int mediaCode) const;
    int GetCDRWErasingTime(int handle, bool quick);
    // Blocks until the erase has ended; may run on any thread. 0 on success.
    int EraseCDRW(int handle, bool quick);
    TBurnApiIsoTrack* CreateIsoTrack(const TBurnApiIsoItem* root, const QString& volumeName, int flags);
    void FreeIsoTrack(TBurnApiIsoTrack* track);
    // Blocks until the burn has ended, calling the progress record. 0 on success.
    int Burn(int handle, int format, const TBurnApiWriteCD& write, unsigned flags, int speedKBs,
             const TBurnApiProgress& progress);
    QString GetLastError() const { return FLastError; }
    void ClearErrors() { FLastError.clear(); }

    // The extra stdio: addresses listed after the scanned recorders.
    void SetExtraAddresses(const QStringList& addresses) { FExtra = addresses; }
    TBurnerCore& Core() { return FCore; }

private:
    QString AddressOf(int handle) const;

    TBurnerCore FCore;
    TBurnApiSettings FSettings;
    QStringList FExtra;
    QHash<int, QString> FHandles;
    int FNextHandle = 1;
    bool FScanned = false;
    QString FLastError;
};
