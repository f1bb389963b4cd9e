/*
 * Plays a disc drive from a shared script, so that burning code can be tested without hardware.
 * The test and the boundaries hold the same TBurnScript: the test fills in drives and answers, and
 * the boundary writes back the calls it got. Starting an erase or a write marks one address busy,
 * and Status then counts the job down. The poll that uses up the count settles the result, so
 * LastJobSucceeded and LastError speak for a job only after it has been polled to its end.
 */
#pragma once
// A scripted drive behind the burning boundary: tests set profiles, media, speeds, erase progress
// and failures, and read back the tray calls. Jobs end after a set number of status polls.
#include "platform/burner/BurnBoundary.h"

#include <QMap>
#include <QMutex>

#include <memory>

struct TScriptedDrive {
    TBurnDriveIdentity Identity;
    TBurnMediaInfo Media;
    QList<int> Speeds;
    int MaxSpeed = 0;
    bool EraseStarts = true;   // StartErase answer
    bool JobSucceeds = true;   // how the next job ends
    int PollsUntilIdle = 2;    // status polls a job stays busy
    TBurnMediaInfo AfterErase; // the medium once an erase went well
    bool HasAfterErase = false;
};

struct TBurnScript {
    QMutex Mutex;
    bool Starts = true;
    int Initialized = 0; // libburn starts asked for
    QStringList Scanned;
    QMap<QString, TScriptedDrive> Drives;
    QStringList TrayCalls; // "open /dev/sr0", "close /dev/sr0"
    QStringList Calls;     // "erase quick /dev/sr0", "write /dev/sr0 4"
    int Busy = 0;          // polls left of the running job
    QString BusyAddress;
    bool Cancelled = false;
    bool LastOk = true;
    std::function<void(const QString&)> OnTray; // runs as the tray moves
};

class TScriptedBurnBoundary : public TBurnBoundary {
public:
    explicit TScriptedBurnBoundary(std::shared_ptr<TBurnScript> script) : S(std::move(script)) {}
    bool Initialize() override {
        ++S->Initialized;
        return S->Starts;
    }
    QStringList ScanDrives() override { return S->Scanned; }
    bool Grab(const QString& a) override {
        // Addresses that start with "stdio:" can be grabbed without being scripted, which lets a
        // test write to an image file.
        return S->Drives.contains(a) || a.startsWith(QLatin1String("stdio:"));
    }
    void Release(const QString&) override {}
    TBurnDriveIdentity Identity(const QString& a) override {
        TBurnDriveIdentity id = S->Drives.value(a).Identity;
        // A drive scripted without a path, or not scripted at all, reports the address it was
        // asked for.
        if (id.Path.isEmpty()) {
            id.Path = a;
        }
        return id;
    }
    TBurnMediaInfo Media(const QString& a) override {
        if (a.startsWith(QLatin1String("stdio:")) && !S->Drives.contains(a)) {
            TBurnMediaInfo m;
            m.State = TBurnDiscState::Blank;
            // The cast comes before the shift because 4 << 30 does not fit a 32-bit int. The
            // result is 4 GiB.
            m.FreeBytes = qint64(4) << 30;
            return m;
        }
        return S->Drives.value(a).Media;
    }
    QList<int> WriteSpeeds(const QString& a) override { return S->Drives.value(a).Speeds; }
    int MaxWriteSpeed(const QString& a) override { return S->Drives.value(a).MaxSpeed; }
    void Tray(const QString& a, bool open) override {
        // The call is recorded before the hook runs, so OnTray can already find it in TrayCalls.
        S->TrayCalls << (open ? QStringLiteral("open ") : QStringLiteral("close ")) + a;
        if (S->OnTray) {
            S->OnTray(S->TrayCalls.last());
        }
    }
    bool StartErase(const QString& a, bool fast) override {
        S->Calls << QStringLiteral("erase %1 %2").arg(fast ? u"quick" : u"full", a);
        // A refused erase stays in Calls but starts no job, so LastOk keeps the value of the job
        // before.
        if (!S->Drives.value(a).EraseStarts) {
            return false;
        }
        Begin(a);
        return true;
    }
    bool StartWrite(const QString& a, const TIsoTree& tree, int speed) override {
        // The numbers are the count of tree entries and then the speed: 12 entries at speed 4 give
        // "write /dev/sr0 12 4".
        S->Calls << QStringLiteral("write %1 %2 %3").arg(a).arg(tree.Entries.size()).arg(speed);
        Begin(a);
        return true;
    }
    TBurnRunStatus Status(const QString& a) override {
        TBurnRunStatus status;
        if (S->BusyAddress != a || S->Busy <= 0) {
            return status;
        }
        status.Idle = false;
        status.Sectors = 100;
        // With two polls to go the sector is 100 / 3 = 33, and on the last one 100 / 2 = 50. The
        // poll that ends the job still reports busy, and the next one gets the default status.
        status.Sector = 100 / (S->Busy + 1);
        status.Percent = int(status.Sector);
        status.Phase = QStringLiteral("Writing");
        if (--S->Busy == 0) {
            TScriptedDrive& drive = S->Drives[a];
            // Cancelling does not shorten the job. It runs out its polls and then counts as
            // failed.
            S->LastOk = drive.JobSucceeds && !S->Cancelled;
            if (S->LastOk && drive.HasAfterErase && S->Calls.last().startsWith(QLatin1String("erase"))) {
                drive.Media = drive.AfterErase;
            }
        }
        return status;
    }
    bool LastJobSucceeded(const QString&) override { return S->LastOk; }
    void Cancel(const QString& a) override {
        S->Calls << QStringLiteral("cancel ") + a;
        S->Cancelled = true;
    }
    QString LastError() override { return S->LastOk ? QString() : QStringLiteral("scripted failure"); }

private:
    void Begin(const QString& a) {
        S->BusyAddress = a;
        // At least one poll is needed, as the result is settled in Status when the count falls to
        // zero.
        S->Busy = qMax(1, S->Drives.value(a).PollsUntilIdle);
        S->Cancelled = false;
    }
    std::shared_ptr<TBurnScript> S;
};

// Common drives: a CD/DVD writer with a given medium, and a reader.
inline TScriptedDrive ScriptedWriter(int profile, TBurnDiscState state,
                                     QList<int> writable = {0x09, 0x0a, 0x11, 0x13, 0x14, 0x1a, 0x1b, 0x12}) {
    TScriptedDrive d;
    d.Identity.Vendor = QStringLiteral("ACME");
    d.Identity.Product = QStringLiteral("Writer 5000");
    d.Identity.Path = QStringLiteral("/dev/sr0");
    d.Identity.Profiles = writable;
    d.Media.Profile = profile;
    d.Media.State = state;
    d.Media.FreeBytes = state == TBurnDiscState::Blank ? 700LL * 1024 * 1024 : 0;
    d.Media.Tracks = state == TBurnDiscState::Blank ? 0 : 1;
    // A blank disc counts as not erasable, even with a rewritable profile.
    d.Media.Erasable =
        state != TBurnDiscState::Blank &&
        (profile == 0x0a || profile == 0x13 || profile == 0x14 || profile == 0x1a || profile == 0x12);
    return d;
}

// Installs the script as every new core's boundary for the life of the object.
class TScriptedBurnerInstall {
public:
    TScriptedBurnerInstall() : Script(std::make_shared<TBurnScript>()) {
        auto script = Script;
        // The lambda holds its own share of the script instead of this object, so a boundary that
        // outlives the installer still has a valid script.
        SetBurnBoundaryFactory([script] { return std::make_unique<TScriptedBurnBoundary>(script); });
    }
    ~TScriptedBurnerInstall() { SetBurnBoundaryFactory({}); }
    void AddDrive(const QString& address, const TScriptedDrive& drive) {
        // The address goes into both lists: Scanned makes the drive turn up in a scan, and Drives
        // supplies its answers. Adding an address twice lists it twice but keeps the later drive.
        Script->Scanned << address;
        Script->Drives.insert(address, drive);
    }
    std::shared_ptr<TBurnScript> Script;
};
