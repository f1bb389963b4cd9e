#pragma once
// The burning abstraction: one burning library (back end) with its drives, the media codes every
// back end shares, and the factory that makes a back end from the library type of the
// preferences. Whoever creates a library owns it; a library owns its drives.
#include "platform/burner/BurnerCore.h"
#include "platform/burner/MediaWatcher.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TCDBurnBase;
class TISODisc;

// One write speed: its display text and its value in KB/s (0: the back end's default or maximum).
struct TSpeedEntry {
    QString Text;
    int Speed = 0;
};
using TSpeedList = QList<TSpeedEntry>;
bool SpeedListHasText(const TSpeedList& list, const QString& text);

// Medium classes.
inline constexpr int kMediumUnknown = 0, kMediumReadOnly = 1, kMediumRecordable = 2, kMediumRewritable = 3,
                     kMediumNone = 255;
QString MediumClassText(int mediumType);

// One video file of a Video CD: its path, and whether it carries an item object.
struct TVideoCDItem {
    QString Path;
    bool HasObject = false;
};

class TCDBurnBaseDrive {
public:
    explicit TCDBurnBaseDrive(TCDBurnBase* owner) : Owner(owner) {}
    virtual ~TCDBurnBaseDrive() = default;
    TCDBurnBaseDrive(const TCDBurnBaseDrive&) = delete;
    TCDBurnBaseDrive& operator=(const TCDBurnBaseDrive&) = delete;

    TCDBurnBase* Owner;

    virtual QString GetDisplayName() = 0;
    virtual int GetWritableMediaTypes() = 0;
    virtual QString GetWritableMediaTypesDisplay();
    virtual bool IsRecorder() { return true; }
    virtual void EjectCD() = 0;
    virtual void LoadCD() = 0;
    virtual void GetWriteSpeeds(TSpeedList& list) = 0;
    virtual int EraseSeconds(bool quick);
    // 0 on success; returns when the erase has ended.
    virtual int EraseMedia(bool quick) = 0;
    virtual void LoadMediaInfo() {}
    virtual bool HasMediaInserted() = 0;
    virtual int MediumType() = 0;
    virtual QString MediumTypeDisplay() = 0;
    virtual int MediaType() = 0;
    virtual QString MediaTypeDisplay() = 0;
    virtual bool CanErase() = 0;
    virtual bool IsWritableDisc() = 0;
    virtual qint64 FreeBlocks() = 0;
    virtual qint64 FreeMB() = 0;
    virtual int NumTracks() = 0;
    virtual bool DiscIsEmpty() = 0;
    // The drive's device path (/dev/sr0); a stdio: drive gives its address.
    virtual QString DriveLetter() = 0;
    virtual int HostAdapterNumber() = 0;
    virtual QString HostAdapterName() = 0;
    virtual int DeviceId() = 0;
    virtual void BurnISO(TISODisc* disc, int speed, const QString& volumeName) = 0;
    virtual void BurnVideoCD(const std::vector<TVideoCDItem>& items, int speed, const QString& volumeName,
                             bool pal, TISODisc* disc);
    virtual void CancelBurn() = 0;

    // The mounted file system of the disc holds at least one entry.
    bool DiscHasFiles();
    bool CanWriteToMedia(int mediaType);
    bool IsReWritableDisc();
    void BurningStarted();
    // Follows an erase that reports only its end, by elapsed time against EraseSeconds.
    void StartEraseProgress(bool quick);
};

class TCDBurnBase {
public:
    TCDBurnBase();
    virtual ~TCDBurnBase();
    TCDBurnBase(const TCDBurnBase&) = delete;
    TCDBurnBase& operator=(const TCDBurnBase&) = delete;

    bool EraseResult = false;
    bool ReportEraseDone = true;
    bool Burning = false;
    std::function<void(TCDBurnBase*, int percent, bool done, bool success)> OnEraseProgress;
    std::function<void(TCDBurnBase*, TCDBurnBaseDrive*)> OnMediaInsert;
    std::function<void(TCDBurnBase*, TCDBurnBaseDrive*)> OnMediaRemove;
    std::function<void(TCDBurnBase*, bool success, bool toDisc)> OnBurnComplete;
    std::function<void(TCDBurnBase*, const QString&)> OnBurnMessage;
    std::function<void(TCDBurnBase*, int percent)> OnBurnProgress;
    bool EraseDone = false;
    std::vector<std::unique_ptr<TCDBurnBaseDrive>> Drives;
    // Media put into or taken out of optical drives, from UDisks2.
    std::unique_ptr<TMediaWatcher> ShellNotifier;
    bool Erasing = false;

    virtual int GetDriveCount() = 0;
    virtual TCDBurnBaseDrive* GetDrive(int index);
    virtual QString LibraryName() const = 0;
    virtual bool CanCreateVCD() const = 0;
    virtual int BurningLibrary() const = 0;
    virtual QString DefaultImageExtension() const { return QStringLiteral(".iso"); }
    virtual bool Initialize() = 0;
    virtual void GetDrives() {}
    virtual void SaveISOImageFile(TISODisc* disc, const QString& volumeName, const QString& fileName,
                                  bool isDVD) = 0;

    // The drive whose device path is the given device file; nullptr when none.
    TCDBurnBaseDrive* FindDrive(const QString& devicePath);
    TCDBurnBaseDrive* FirstRecorder();
    void ReportEraseProgress(int percent, bool done, bool success);
    void ReportBurnComplete(bool success, bool toDisc);
    void ReportBurnMessage(const QString& text);
    void ReportBurnProgress(int percent);
    bool IsBurning() const { return Burning; }
    void SetBurning(bool value) { Burning = value; }
    // A medium arrived in or left the drive with this device file (from the media watcher).
    void MediaChanged(const QString& devicePath, bool inserted);

    // The stdio: addresses listed after the scanned recorders (the registry value ExtraBurnDrives).
    static QStringList ExtraDriveAddresses();

    // Time and waiting of the erase-progress loop; tests replace them.
    static std::function<qint64()> ElapsedClockMs;
    static std::function<void(int ms)> WaitMs;
};

// The burning libraries by type: 0 the track-burning API, 1 the burner component, 2 the writer control.
class TCDDVDBurners {
public:
    static QString LibraryName(int type);
    static std::unique_ptr<TCDBurnBase> CreateInstance(int type);
    static int DefaultLibrary();
    static bool Supports(int type);
};

// The library of the preferences' choice; sets the preferences' hooks on first use.
std::unique_ptr<TCDBurnBase> CreateBurningLibrary();
// Sets the preferences' DefaultBurningLibrary and SupportsBurningLibrary hooks.
void LinkBurningPrefs();

// Processes pending events of the user-interface thread; errors are logged and dropped.
void ProcessPendingEvents();
// Waits up to ms in short steps, processing events, until done answers true.
void WaitProcessingEvents(int ms, const std::function<bool()>& done);
