#pragma once
// The burning core that the three engine facades share: the drive list (scanned recorders, then
// the stdio: addresses the user added), media codes from MMC profiles, write speeds, erasing and
// writing ISO trees. Every boundary call runs on a worker thread while the calling thread, when it
// is the user-interface thread, keeps processing events, so no drive call freezes a window.
#include "platform/burner/BurnBoundary.h"

#include <QMutex>

#include <memory>

// Media codes shared by every back end (bits of the classic media-set word).
namespace MediaCode {
inline constexpr int None = 0, CD = 1, DDCD = 2, DVDMinus = 4, DVDPlus = 8, DVDAll = 12, DVDRAM = 16,
                     CDRW = 129, CDR = 257, DVDROM = 512, CDROM = 1024, DVDR = 2052, DVDRW = 4100,
                     DVDPlusR = 8200, DVDPlusRW = 16392;
}

// The stdio: pseudo-drive always reports this profile.
inline constexpr int kStdioProfile = 0xffff;

bool IsStdioAddress(const QString& address);
// The media code of a medium's profile (a stdio: file counts as a blank DVD+RW).
int MediaCodeOfProfile(int profile);
// The writable media set of a drive from the profiles it knows (a CD part, DVD-RAM, a DVD part).
int WritableMediaSet(const TBurnDriveIdentity& identity, const QString& address);
// What a drive writes, one flag per medium.
struct TWriteCaps {
    bool CDR = false, CDRW = false, DVDR = false, DVDRW = false, DVDRAM = false, DVDPlusR = false,
         DVDPlusRW = false;
};
TWriteCaps WriteCapsOf(const TBurnDriveIdentity& identity, const QString& address);
// The media codes a drive with these capabilities writes, as one set.
int WritableMediaSet(const TWriteCaps& caps);

// One drive as the core lists it.
struct TCoreDrive {
    QString Address;
    TBurnDriveIdentity Identity;
};

class TBurnerCore {
public:
    TBurnerCore();
    ~TBurnerCore();
    TBurnerCore(const TBurnerCore&) = delete;
    TBurnerCore& operator=(const TBurnerCore&) = delete;

    // Starts libburn; false when it cannot start.
    bool Start();
    bool Started() const { return FStarted; }
    // Scans the recorders and appends the extra stdio: addresses (each a file path after "stdio:").
    void ScanDrives(const QStringList& extraAddresses);
    const std::vector<TCoreDrive>& Drives() const { return FDrives; }

    TBurnMediaInfo Media(const QString& address);
    QList<int> WriteSpeeds(const QString& address);
    int MaxWriteSpeed(const QString& address);
    void Tray(const QString& address, bool open);
    bool StartErase(const QString& address, bool fast);
    bool StartWrite(const QString& address, const TIsoTree& tree, int speedKBs);
    TBurnRunStatus Status(const QString& address);
    bool LastJobSucceeded(const QString& address);
    void Cancel(const QString& address);
    void Release(const QString& address);
    QString LastError();

    // Waits for the drive's job to go idle, polling every interval; tick sees each status.
    // Returns the job's success.
    bool WaitIdle(const QString& address, int intervalMs,
                  const std::function<void(const TBurnRunStatus&)>& tick);

private:
    template <class F> auto Call(F f);

    std::unique_ptr<TBurnBoundary> FBoundary;
    QMutex FMutex;
    bool FStarted = false;
    std::vector<TCoreDrive> FDrives;
};

// Runs f on a worker thread; on the user-interface thread events are processed while it runs.
void RunOffThread(const std::function<void()>& f);
