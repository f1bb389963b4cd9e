#pragma once
// The one door through which the burning core reaches libburn and libisofs. The program uses the
// libburn implementation; tests put a scripted drive behind the same interface, so media kinds,
// trays and erasing can be checked without a recorder.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// What a disc holds, as libburn reports it.
enum class TBurnDiscState { NoDisc, Blank, Appendable, Full, Unsuitable };

struct TBurnDriveIdentity {
    QString Vendor;
    QString Product;
    QString Path;        // the device file (/dev/sr0) or the stdio: address
    QList<int> Profiles; // the MMC profiles the drive knows, those it can write among them
};

struct TBurnMediaInfo {
    int Profile = 0; // the MMC profile of the loaded medium, 0 without one
    TBurnDiscState State = TBurnDiscState::NoDisc;
    qint64 FreeBytes = 0;
    int Tracks = 0;
    bool Erasable = false;
};

// The state of the drive's running job (write or erase).
struct TBurnRunStatus {
    bool Idle = true;
    int Percent = 0;
    qint64 Sector = 0;  // 2048-byte blocks written so far
    qint64 Sectors = 0; // blocks to write, 0 when unknown
    QString Phase;
};

// A tree of files for one disc: folders and files by their disc path ("/a/b"), parents first.
struct TIsoTreeEntry {
    QString Path;   // path on the disc, "/" separated, beginning with "/"
    QString Source; // file on the computer; empty for a folder
};
struct TIsoTree {
    QString VolumeId;
    std::vector<TIsoTreeEntry> Entries;
};

class TBurnBoundary {
public:
    virtual ~TBurnBoundary() = default;
    virtual bool Initialize() = 0;
    virtual QStringList ScanDrives() = 0;
    virtual bool Grab(const QString& address) = 0;
    virtual void Release(const QString& address) = 0;
    virtual TBurnDriveIdentity Identity(const QString& address) = 0;
    virtual TBurnMediaInfo Media(const QString& address) = 0;
    virtual QList<int> WriteSpeeds(const QString& address) = 0; // KB/s
    virtual int MaxWriteSpeed(const QString& address) = 0;      // KB/s, 0 unknown
    virtual void Tray(const QString& address, bool open) = 0;
    virtual bool StartErase(const QString& address, bool fast) = 0;
    virtual bool StartWrite(const QString& address, const TIsoTree& tree, int speedKBs) = 0;
    virtual TBurnRunStatus Status(const QString& address) = 0;
    // Whether the last job that went idle ended well.
    virtual bool LastJobSucceeded(const QString& address) = 0;
    virtual void Cancel(const QString& address) = 0;
    virtual QString LastError() = 0;
};

// The boundary every new core uses; tests replace it. Unset: libburn.
using TBurnBoundaryFactory = std::function<std::unique_ptr<TBurnBoundary>()>;
void SetBurnBoundaryFactory(TBurnBoundaryFactory factory);
std::unique_ptr<TBurnBoundary> CreateBurnBoundary();
