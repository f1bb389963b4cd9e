/*
 * Maps a numbered-drive interface with integer codes onto the burner core, which knows drives by
 * address. Callers run Initialise, choose a drive with OpenDrive, collect files with AddFile and
 * then start a job. StartWriting and Erase only start the job and the timer; Poll then reads the
 * core's status, raises the events and ends the job. FJob allows one such job at a time. SaveImage
 * stays outside this scheme and waits for its result itself.
 */
#include "platform/burner/WriterControl.h"

#include <QFileInfo>

int WriterDiscTypeOf(const TBurnMediaInfo& media) {
    // Tested before the profile, so an empty drive gives None whatever its profile field holds.
    if (media.State == TBurnDiscState::NoDisc) {
        return WriterDisc::None;
    }
    switch (MediaCodeOfProfile(media.Profile)) {
    case MediaCode::DVDROM:
        return WriterDisc::DVDROM;
    case MediaCode::DVDRAM:
        return WriterDisc::DVDRAM;
    case MediaCode::DVDR:
        return WriterDisc::DVDR;
    case MediaCode::DVDRW:
        return WriterDisc::DVDRW;
    case MediaCode::DVDPlusRW:
        return WriterDisc::DVDPlusRW;
    case MediaCode::DVDPlusR:
        return WriterDisc::DVDPlusR;
    case MediaCode::CDRW:
        return WriterDisc::CDRW;
    // A CD-R shares the code 255 with a pressed CD, so DiscTypeName shows "CD-ROM" for both;
    // DiscHoldsData helps to tell a blank one apart.
    case MediaCode::CDR:
    case MediaCode::CDROM:
        return WriterDisc::CDROM;
    default:
        return WriterDisc::Other;
    }
}

TWriterControl::TWriterControl() {
    FTimer.setInterval(100);
    QObject::connect(&FTimer, &QTimer::timeout, this, [this] { Poll(); });
}

TWriterControl::~TWriterControl() {
    // A job still running is cancelled and waited for while FCore is alive, since members are
    // destroyed only after this body.
    if (FJob != Job::None && FCurrent >= 0) {
        FCore.Cancel(Current());
        FCore.WaitIdle(Current(), 50, {});
    }
}

int TWriterControl::Initialise(int) {
    if (!FCore.Start()) {
        return 0;
    }
    // The extra addresses are read here, so SetExtraAddresses has an effect only on a later
    // Initialise.
    FCore.ScanDrives(FExtra);
    return 1;
}

int TWriterControl::DriveCount() const {
    return int(FCore.Drives().size());
}

QString TWriterControl::DriveLetter(int index) const {
    return index >= 0 && index < DriveCount() ? FCore.Drives()[size_t(index)].Identity.Path : QString();
}

QString TWriterControl::Identification1(int index) const {
    return index >= 0 && index < DriveCount() ? FCore.Drives()[size_t(index)].Identity.Vendor : QString();
}

QString TWriterControl::Identification2(int index) const {
    return index >= 0 && index < DriveCount() ? FCore.Drives()[size_t(index)].Identity.Product : QString();
}

int TWriterControl::OpenDrive(int index) {
    if (index < 0 || index >= DriveCount()) {
        return 0;
    }
    FCurrent = index;
    return 1;
}

// An empty string stands for no usable current drive, either because none was opened or because
// the index no longer fits the list. Callers test for it before they turn to the core.
QString TWriterControl::Current() const {
    return FCurrent >= 0 && FCurrent < DriveCount() ? FCore.Drives()[size_t(FCurrent)].Address : QString();
}

int TWriterControl::IsRecorder(int index) const {
    if (index < 0 || index >= DriveCount()) {
        return 0;
    }
    const TCoreDrive& drive = FCore.Drives()[size_t(index)];
    return WritableMediaSet(drive.Identity, drive.Address) != 0 ? 1 : 0;
}

void TWriterControl::Tray(bool close) {
    if (!Current().isEmpty()) {
        // The core's flag means open, the control's means close, hence the negation.
        FCore.Tray(Current(), !close);
    }
}

int TWriterControl::DiscType() {
    // Besides giving the code, this refreshes FMedia. DiscHoldsData, FreeBlocks and TrackCount
    // call it for that effect alone, so each of them queries the drive again. Without a current
    // drive FMedia falls back to its defaults.
    FMedia = Current().isEmpty() ? TBurnMediaInfo{} : FCore.Media(Current());
    return WriterDiscTypeOf(FMedia);
}

QString TWriterControl::DiscTypeName(int type) const {
    switch (type) {
    case WriterDisc::DVDROM:
        return QStringLiteral("DVD-ROM");
    case WriterDisc::DVDRAM:
        return QStringLiteral("DVD-RAM");
    case WriterDisc::DVDR:
        return QStringLiteral("DVD-R");
    case WriterDisc::DVDRW:
        return QStringLiteral("DVD-RW");
    case WriterDisc::DVDPlusRW:
        return QStringLiteral("DVD+RW");
    case WriterDisc::DVDPlusR:
        return QStringLiteral("DVD+R");
    case WriterDisc::CDRW:
        return QStringLiteral("CD-RW");
    case WriterDisc::None:
        return QStringLiteral("None");
    case WriterDisc::CDROM:
        return QStringLiteral("CD-ROM");
    default:
        return QStringLiteral("Other");
    }
}

int TWriterControl::DiscHoldsData() {
    DiscType();
    // An unsuitable disc counts as holding data too, not just an appendable or full one.
    return FMedia.State == TBurnDiscState::Appendable || FMedia.State == TBurnDiscState::Full ||
                   FMedia.State == TBurnDiscState::Unsuitable
               ? 1
               : 0;
}

int TWriterControl::MaxWriteSpeed() {
    return Current().isEmpty() ? 0 : FCore.MaxWriteSpeed(Current());
}

int TWriterControl::Capability(int number) const {
    if (FCurrent < 0 || FCurrent >= DriveCount()) {
        return 0;
    }
    const TCoreDrive& drive = FCore.Drives()[size_t(FCurrent)];
    const TWriteCaps caps = WriteCapsOf(drive.Identity, drive.Address);
    switch (number) {
    case WriterCap::CDR:
        return caps.CDR;
    case WriterCap::CDRW:
        return caps.CDRW;
    case WriterCap::DVDR:
        return caps.DVDR;
    case WriterCap::DVDRAM:
        return caps.DVDRAM;
    case WriterCap::DVDRW:
        return caps.DVDRW;
    case WriterCap::DVDPlusR:
        return caps.DVDPlusR;
    case WriterCap::DVDPlusRW:
        return caps.DVDPlusRW;
    default:
        return 0;
    }
}

qint32 TWriterControl::FreeBlocks() {
    DiscType();
    // Counts 2048-byte blocks, rounded down: 4,700,372,992 free bytes give 2,295,104. The clamp
    // comes before the cast so that a huge value cannot wrap to a negative number.
    return qint32(qMin<qint64>(FMedia.FreeBytes / 2048, std::numeric_limits<qint32>::max()));
}

int TWriterControl::TrackCount() {
    DiscType();
    return FMedia.Tracks;
}

int TWriterControl::AddFile(const QString& destination, const QString& source) {
    // Directories and missing paths are refused; only the path is stored, so the source must still
    // exist when the write starts.
    if (!QFileInfo(source).isFile()) {
        return 0;
    }
    QString path = destination;
    // Disc paths are kept absolute with forward slashes: "docs\a.txt" becomes "/docs/a.txt".
    path.replace(u'\\', u'/');
    if (!path.startsWith(u'/')) {
        path.prepend(u'/');
    }
    FFiles.push_back({path, source});
    return 1;
}

qint64 TWriterControl::DataSize() const {
    qint64 size = 0;
    for (const TIsoTreeEntry& entry : FFiles) {
        // Sizes are read from the file system at each call, so a file that grew since AddFile
        // counts with its new size and a vanished one counts as 0.
        size += QFileInfo(entry.Source).size();
    }
    // An empty file still puts an entry on the disc.
    return FFiles.empty() ? 0 : qMax<qint64>(size, 1);
}

TIsoTree TWriterControl::Tree() const {
    TIsoTree tree;
    tree.VolumeId = VolumeIdentifier;
    tree.Entries = FFiles;
    return tree;
}

int TWriterControl::StartWriting() {
    if (FJob != Job::None || Current().isEmpty()) {
        return 0;
    }
    if (OnCreatingDirectories) {
        OnCreatingDirectories();
    }
    if (!FCore.StartWrite(Current(), Tree(), FSpeed)) {
        return 0;
    }
    // Job state is set only once the core has accepted the write, so a refusal leaves the control
    // idle. Clearing FPhase makes the first phase of this job count as a change in Poll.
    FJob = Job::Write;
    FCancelled = false;
    FPhase.clear();
    FTimer.start();
    return 1;
}

int TWriterControl::SaveImage(const QString& fileName) {
    const QString address = QStringLiteral("stdio:") + fileName;
    // An existing file of this name is removed first and stays gone even if the write is then
    // refused.
    QFile::remove(fileName);
    if (OnCreatingDirectories) {
        OnCreatingDirectories();
    }
    if (!FCore.StartWrite(address, Tree(), 0)) {
        FCore.Release(address);
        return 0;
    }
    // Blocks until the image is done and reports progress from inside the wait. FJob and the timer
    // are untouched, so Poll raises no completion event; the return value carries the result.
    const bool ok = FCore.WaitIdle(address, 100, [this](const TBurnRunStatus& status) {
        if (OnTrackWriteStatus && status.Sectors > 0) {
            OnTrackWriteStatus(1, status.Sector, status.Sectors);
        }
    });
    FCore.Release(address);
    return ok ? 1 : 0;
}

int TWriterControl::Erase(bool quick) {
    if (FJob != Job::None || Current().isEmpty() || !FCore.StartErase(Current(), quick)) {
        return 0;
    }
    FJob = Job::Erase;
    FTimer.start();
    return 1;
}

void TWriterControl::CancelWrite() {
    if (FJob == Job::Write) {
        // Only marks the wish; Poll raises the final event once the core is idle. An erase is not
        // affected.
        FCancelled = true;
        FCore.Cancel(Current());
    }
}

void TWriterControl::Poll() {
    const QString address = Current();
    const TBurnRunStatus status = FCore.Status(address);
    if (!status.Idle) {
        // Phase events fire once per change of phase, while progress below is reported on every
        // tick that has a known sector total.
        if (FJob == Job::Write && status.Phase != FPhase) {
            FPhase = status.Phase;
            if (FPhase == QLatin1String("Writing") && OnPreparingToWrite) {
                OnPreparingToWrite();
            } else if (FPhase == QLatin1String("Closing track") && OnClosingTrack) {
                OnClosingTrack(1);
            } else if (FPhase == QLatin1String("Closing session") && OnClosingSession) {
                OnClosingSession();
            }
        }
        if (FJob == Job::Write && OnTrackWriteStatus && status.Sectors > 0) {
            OnTrackWriteStatus(1, status.Sector, status.Sectors);
        }
        return;
    }
    // The timer is stopped and FJob cleared before any final event, so a handler may start the
    // next job at once. The local copy keeps the kind of job for the branches below.
    FTimer.stop();
    const Job job = FJob;
    FJob = Job::None;
    const bool ok = FCore.LastJobSucceeded(address);
    if (job == Job::Erase) {
        if (ok) {
            if (OnEraseDiscComplete) {
                OnEraseDiscComplete();
            }
        } else if (OnWriteError) {
            // A failed erase is reported through the write error event, as there is no separate
            // one.
            OnWriteError(1, 0, FCore.LastError(), QString());
        }
        return;
    }
    // Success is tested before FCancelled, so a cancel that came too late to stop the write still
    // ends in OnWriteComplete.
    if (ok) {
        if (CloseDisc && OnClosingDisc) {
            OnClosingDisc();
        }
        if (OnWriteComplete) {
            OnWriteComplete();
        }
    } else if (FCancelled) {
        if (OnWriteCancelled) {
            OnWriteCancelled();
        }
    } else if (OnWriteError) {
        OnWriteError(1, 0, FCore.LastError(), QString());
    }
}
