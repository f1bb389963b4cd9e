/*
 * Turns device selection, a file tree built call by call, and burn, image and erase requests into
 * jobs of a TBurnerCore. One job runs at a time: Start and Erase record it in FJob and start the
 * timer, and Poll then reads the core's status until the drive is idle and raises the matching
 * done event. InitializeDeviceAccess has to come before SelectDevice, which finds a drive by its
 * position in the list. Prepare has to succeed before a write, and a disc write takes the speed
 * that SetWriteSpeed settled on.
 */
#include "platform/burner/BurnerComponent.h"

#include <QFile>

// Returns 0 without a disc and 15 for a profile not listed here. Unlike MediaCodeOfProfile, this
// keeps the two DVD-RW profiles apart: 0x13 gives 8 and 0x14 gives 9.
int ComponentDiscTypeOf(const TBurnMediaInfo& media) {
    if (media.State == TBurnDiscState::NoDisc) {
        return 0;
    }
    switch (media.Profile) {
    case 0x08:
        return 1;
    case 0x09:
        return 2;
    case 0x0a:
        return 3;
    case 0x10:
        return 4;
    case 0x11:
    case 0x15:
        return 5;
    case 0x12:
        return 6;
    case 0x13:
        return 8;
    case 0x14:
        return 9;
    case 0x1a:
    case kStdioProfile:
        return 10;
    case 0x1b:
    case 0x2b:
        return 11;
    default:
        return 15;
    }
}

namespace {
// A comma separates name and device in a list entry, so commas inside a drive's name are taken
// out.
QString Clean(QString text) {
    return text.remove(u',').trimmed();
}
} // namespace

TBurnerComponent::TBurnerComponent() {
    FTimer.setInterval(100);
    QObject::connect(&FTimer, &QTimer::timeout, this, [this] { Poll(); });
}

TBurnerComponent::~TBurnerComponent() {
    // A running job is cancelled and waited for, because the core is a member and is destroyed
    // right after this body.
    if (FJob != Job::None) {
        FCore.Cancel(FJobAddress);
        FCore.WaitIdle(FJobAddress, 50, {});
    }
}

bool TBurnerComponent::InitializeDeviceAccess(bool, const QString&) {
    if (!FCore.Start()) {
        return false;
    }
    FCore.ScanDrives(FExtra);
    // Entry n of FList describes drive n of the core; SelectDevice relies on both lists keeping
    // the same order.
    FList.clear();
    for (const TCoreDrive& drive : FCore.Drives()) {
        const QString name = Clean(drive.Identity.Vendor + QLatin1Char(' ') + drive.Identity.Product);
        FList << (name.isEmpty() ? QStringLiteral("Drive") : name) + QLatin1Char(',') + drive.Identity.Path;
    }
    return true;
}

void TBurnerComponent::ReleaseDeviceAccess() {
    for (const TCoreDrive& drive : FCore.Drives()) {
        FCore.Release(drive.Address);
    }
}

// An entry that is not in the list clears the selection.
void TBurnerComponent::SelectDevice(const QString& entry) {
    const int index = int(FList.indexOf(entry));
    FSelected = index >= 0 ? FCore.Drives()[size_t(index)].Address : QString();
}

void TBurnerComponent::Tray(bool open) {
    if (!FSelected.isEmpty()) {
        FCore.Tray(FSelected, open);
    }
}

// Reads the medium afresh into FMedia; FreeBlocks, TrackCount and RecordedData call this for that
// side effect.
int TBurnerComponent::DiscType() {
    FMedia = FSelected.isEmpty() ? TBurnMediaInfo{} : FCore.Media(FSelected);
    return ComponentDiscTypeOf(FMedia);
}

void TBurnerComponent::SetWriteSpeed(int kbs) {
    FWriteSpeed = kbs;
    const QList<int> speeds = FSelected.isEmpty() ? QList<int>{} : FCore.WriteSpeeds(FSelected);
    // Without a speed list, as for a stdio: file or with no drive selected, the request is taken
    // as it is.
    if (speeds.isEmpty()) {
        FCurrentSpeed = kbs;
        return;
    }
    // The device settles on the fastest speed it has that does not exceed the request.
    FCurrentSpeed = speeds.first();
    // Needs the speeds in ascending order: with 1385, 2770 and 5540 a request of 4000 ends at
    // 2770, while a request of 1000 stays at the first, 1385.
    for (int speed : speeds) {
        if (speed <= kbs) {
            FCurrentSpeed = speed;
        }
    }
}

int TBurnerComponent::DeviceMaxWriteSpeed() {
    return FSelected.isEmpty() ? 0 : FCore.MaxWriteSpeed(FSelected);
}

qint64 TBurnerComponent::FreeBlocks() {
    DiscType();
    return FMedia.FreeBytes / 2048;
}

int TBurnerComponent::TrackCount() {
    DiscType();
    return FMedia.Tracks;
}

// A flag, not an amount: 1 when the disc already holds data, otherwise 0.
qint64 TBurnerComponent::RecordedData() {
    DiscType();
    return FMedia.State == TBurnDiscState::Appendable || FMedia.State == TBurnDiscState::Full ? 1 : 0;
}

TComponentCaps TBurnerComponent::Capabilities() const {
    TComponentCaps caps;
    for (const TCoreDrive& drive : FCore.Drives()) {
        if (drive.Address != FSelected) {
            continue;
        }
        const TWriteCaps c = WriteCapsOf(drive.Identity, drive.Address);
        caps = {c.CDR, c.CDRW, c.DVDR, c.DVDRW, c.DVDRAM, c.DVDPlusR, c.DVDPlusRW};
    }
    return caps;
}

namespace {
// Gives disc paths one form: "docs\music\" becomes "/docs/music", and an empty path becomes "/".
QString DiscPath(QString path) {
    path.replace(u'\\', u'/');
    if (!path.startsWith(u'/')) {
        path.prepend(u'/');
    }
    while (path.size() > 1 && path.endsWith(u'/')) {
        path.chop(1);
    }
    return path;
}
} // namespace

void TBurnerComponent::InsertFile(const QString& folder, const QString& source, int, const QString& name) {
    QString dir = DiscPath(folder);
    // The root becomes an empty prefix, or the join below would give "//name".
    if (dir == QLatin1String("/")) {
        dir.clear();
    }
    FTree.push_back({dir + QLatin1Char('/') + (name.isEmpty() ? source.section(u'/', -1) : name), source});
}

void TBurnerComponent::CreateFolder(const QString& path) {
    FTree.push_back({DiscPath(path), {}});
}

bool TBurnerComponent::Prepare(bool) {
    // Cleared first, so a failed check also withdraws an earlier success and Start refuses to
    // write.
    FPrepared = false;
    for (const TIsoTreeEntry& entry : FTree) {
        if (!entry.Source.isEmpty() && !QFile::exists(entry.Source)) {
            if (OnDebugMessage) {
                OnDebugMessage(QStringLiteral("File not found: ") + entry.Source, 0);
            }
            return false;
        }
    }
    FPrepared = true;
    return true;
}

bool TBurnerComponent::Start(const QString& address, Job job) {
    if (FJob != Job::None || !FPrepared) {
        return false;
    }
    TIsoTree tree;
    tree.VolumeId = IdVolume;
    tree.Entries = FTree;
    if (!FCore.StartWrite(address, tree, job == Job::Image ? 0 : FCurrentSpeed)) {
        if (OnDebugMessage) {
            OnDebugMessage(FCore.LastError(), 0);
        }
        return false;
    }
    // Set once the core has accepted the job, so a refused start leaves the component idle.
    FJob = job;
    FJobAddress = address;
    FAborted = false;
    FSector = FSectors = 0;
    FTimer.start();
    return true;
}

bool TBurnerComponent::BurnToDisc() {
    return !FSelected.isEmpty() && Start(FSelected, Job::Write);
}

// Returns -1 when the write has started and 0 when it has not; how it ended comes later through
// OnWriteDone.
int TBurnerComponent::WriteImage(const QString& fileName, bool) {
    QFile::remove(fileName);
    const QString address = QStringLiteral("stdio:") + fileName;
    if (!Start(address, Job::Image)) {
        FCore.Release(address);
        return 0;
    }
    return -1;
}

bool TBurnerComponent::Erase(bool quick) {
    if (FJob != Job::None || FSelected.isEmpty() || !FCore.StartErase(FSelected, quick)) {
        return false;
    }
    FJob = Job::Erase;
    FJobAddress = FSelected;
    FTimer.start();
    return true;
}

void TBurnerComponent::Abort() {
    // An erase is not cancelled here. An aborted write stays the current job until Poll finds the
    // drive idle.
    if (FJob == Job::Write || FJob == Job::Image) {
        FAborted = true;
        FCore.Cancel(FJobAddress);
    }
}

void TBurnerComponent::Poll() {
    const TBurnRunStatus status = FCore.Status(FJobAddress);
    FSector = status.Sector;
    FSectors = status.Sectors;
    if (!status.Idle) {
        return;
    }
    // Stopped before the core calls below, because they can process events and a running timer
    // could then enter Poll again.
    FTimer.stop();
    const Job job = FJob;
    // Cleared before the events are raised, so a handler can start the next job at once.
    FJob = Job::None;
    const bool ok = FCore.LastJobSucceeded(FJobAddress);
    const QString error = ok ? QString() : FAborted ? QStringLiteral("Aborted by user") : FCore.LastError();
    if (job == Job::Image) {
        FCore.Release(FJobAddress);
    }
    if (job == Job::Erase) {
        if (OnEraseDone) {
            OnEraseDone(!ok);
        }
        return;
    }
    if (OnWriteDone) {
        // Empty text means success, so a failure that left no message is given one.
        OnWriteDone(ok || !error.isEmpty() ? error : QStringLiteral("Write failed"));
    }
}
