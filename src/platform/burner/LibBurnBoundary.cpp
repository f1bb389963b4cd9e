/*
 * Scans drives, reads discs, erases and writes with libburn and libisofs. An address in use has a
 * Drive entry, which Grabbed creates on demand and which owns the library objects of its job.
 * StartWrite builds an ISO tree and its byte source, then gives the source to libburn for a
 * recorder or to a TImageFileWrite thread for a stdio: file. Jobs run in the background, and
 * Status has to be polled: its first idle answer stores the result and frees the job. The drive
 * map, results and last error have no lock here, so callers must take turns.
 */
#include "platform/burner/LibBurnBoundary.h"

#include <libburn/libburn.h>
#include <libisofs/libisofs.h>

#include <QDir>
#include <QFile>
#include <QMutex>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace burn;

namespace {
QMutex gInitMutex;
// Number of successful StartLibraries calls not yet matched by StopLibraries; guarded by
// gInitMutex.
int gInitCount = 0;

// libburn and libisofs keep process-wide state: started once for every boundary alive.
bool StartLibraries() {
    QMutexLocker lock(&gInitMutex);
    if (gInitCount == 0) {
        if (!burn_initialize()) {
            return false;
        }
        // When libisofs fails, libburn is stopped again and the count stays 0, so a later call
        // starts both from the beginning.
        if (iso_init() < 0) {
            burn_finish();
            return false;
        }
        // Messages go to our own reports, not to the terminal.
        burn_msgs_set_severities(const_cast<char*>("ALL"), const_cast<char*>("NEVER"),
                                 const_cast<char*>("libburn: "));
        iso_set_msgs_severities(const_cast<char*>("ALL"), const_cast<char*>("NEVER"),
                                const_cast<char*>("libisofs: "));
        // Names for the disc are handed over with toUtf8, so libisofs has to read them as UTF-8
        // whatever the system locale is.
        iso_set_local_charset(const_cast<char*>("UTF-8"), 0);
    }
    ++gInitCount;
    return true;
}

// To be called once for each successful StartLibraries; the last call stops both libraries.
void StopLibraries() {
    QMutexLocker lock(&gInitMutex);
    if (--gInitCount == 0) {
        iso_finish();
        burn_finish();
    }
}

// Empties the queue of messages of severity FAILURE or worse and keeps the last one, so an old
// message is not taken for the reason of a later failure. The result is empty when nothing was
// queued.
QString PullMessages() {
    QString text;
    char msg[BURN_MSGS_MESSAGE_LEN], sev[80];
    int code = 0, prio = 0;
    while (burn_msgs_obtain(const_cast<char*>("FAILURE"), &code, msg, &prio, sev) == 1) {
        text = QString::fromLocal8Bit(msg);
    }
    return text;
}
bool IsFileAddress(const QString& address) {
    return address.startsWith(QLatin1String("stdio:"));
}

// An image written to a file by reading libisofs's source straight into large aligned blocks:
// the same bytes libburn's file drive would write, without its second buffer, its zero-filling
// and its small writes, which made most of the time of an image.
class TImageFileWrite {
public:
    // 4,194,304 bytes, which is 2048 disc sectors and a multiple of the 4096-byte alignment used
    // in Run.
    static constexpr int kBlock = 4 << 20;

    // Takes over fd, which the destructor closes, but not the source, which must outlive this
    // object. A source that gives no size leaves FTotal at 0. The thread starts last, when all the
    // members it uses are initialized, and so FTotal needs no lock.
    TImageFileWrite(burn::burn_source* source, int fd) : FSource(source), FFd(fd) {
        const off_t size = source->get_size ? source->get_size(source) : 0;
        FTotal = size > 0 ? qint64(size) : 0;
        FThread = std::thread([this] { Run(); });
    }
    // The join comes before the close, because the thread may still be writing to the descriptor.
    // It can take as long as the read or write in progress; after a finished job the cancel has no
    // effect.
    ~TImageFileWrite() {
        Cancel();
        FThread.join();
        ::close(FFd);
    }
    TImageFileWrite(const TImageFileWrite&) = delete;
    TImageFileWrite& operator=(const TImageFileWrite&) = delete;

    // Sets a flag that Run looks at before each read, so a block already being read is still
    // written.
    void Cancel() { FCancel = true; }
    bool Done() const { return FDone; }
    bool Ok() const { return FOk; }
    qint64 Written() const { return FWritten; }
    qint64 Total() const { return FTotal; }
    QString Error() const {
        std::lock_guard lock(FLock);
        return FError;
    }

private:
    void Fail(const QString& text) {
        std::lock_guard lock(FLock);
        FError = text;
    }
    // A source offers one of two read functions with the same arguments; read is used when it is
    // set.
    int Read(unsigned char* buffer, int size) {
        return FSource->read ? FSource->read(FSource, buffer, size) : FSource->read_xt(FSource, buffer, size);
    }
    // write may accept less than it was given, so the loop goes on from where it stopped and
    // counts each part in FWritten for the progress display.
    bool WriteAll(const unsigned char* data, size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(FFd, data, size);
            // A signal interrupted the call before anything was written, so the same data is tried
            // again.
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // Zero counts as a failure too; otherwise the loop could spin without getting on.
            if (n <= 0) {
                Fail(QStringLiteral("Unable to write the image: ") +
                     QString::fromLocal8Bit(std::strerror(errno)));
                return false;
            }
            data += n;
            size -= size_t(n);
            FWritten += n;
        }
        return true;
    }
    void Run() {
        void* memory = nullptr;
        if (::posix_memalign(&memory, 4096, kBlock) != 0) {
            Fail(QStringLiteral("Out of memory"));
            // FOk is still false here, so the job ends as failed.
            FDone = true;
            return;
        }
        auto* buffer = static_cast<unsigned char*>(memory);
        bool ok = true;
        qint64 left = FTotal;
        // With a known size of 10 MB (10,485,760 bytes) the reads ask for 4,194,304, 4,194,304 and
        // 2,097,152 bytes, and the fourth round finds nothing left and ends.
        for (;;) {
            // Checked before the end of data, so a cancel that arrives after the last block but
            // before this test still makes the job fail.
            if (FCancel) {
                Fail(QStringLiteral("Aborted by user"));
                ok = false;
                break;
            }
            // libisofs answers a read it cannot fill whole with the end of data and drops what it
            // had: the last read asks for exactly what is left (sector by sector without a size).
            const int want = FTotal > 0 ? int(std::min<qint64>(kBlock, left)) : 2048;
            if (want == 0) {
                break;
            }
            const int n = Read(buffer, want);
            // With a known size a short read means the image is incomplete. Without one it is the
            // normal end, and what it did deliver is still written below.
            if (n < 0 || (n < want && FTotal > 0)) {
                Fail(QStringLiteral("Unable to make the image"));
                ok = false;
                break;
            }
            if (n > 0 && !WriteAll(buffer, size_t(n))) {
                ok = false;
                break;
            }
            left -= n;
            if (n < want) {
                break;
            }
        }
        std::free(memory);
        // The result is stored before FDone, and the error text was set earlier still, so a poller
        // that sees Done gets the final outcome.
        FOk = ok;
        FDone = true;
    }

    burn::burn_source* FSource;
    int FFd;
    // Bytes to write, 0 when unknown; not changed once the thread runs.
    qint64 FTotal = 0;
    std::atomic<qint64> FWritten{0};
    std::atomic<bool> FCancel{false};
    std::atomic<bool> FDone{false};
    std::atomic<bool> FOk{false};
    // Guards FError, which the worker sets and the polling thread reads; the other shared values
    // are atomics.
    mutable std::mutex FLock;
    QString FError;
    std::thread FThread;
};

} // namespace

// One grabbed drive and the job that runs on it.
struct TLibBurnBoundary::Drive {
    // Owned: freed by Drop. Handle is the same drive as Info->drive and is not freed separately.
    burn_drive_info* Info = nullptr;
    burn_drive* Handle = nullptr;
    // The write job's objects, kept until the drive is idle again.
    IsoImage* Image = nullptr;
    ::burn_source* IsoSource = nullptr;
    // Used for recorders only; it buffers what it reads from IsoSource.
    burn::burn_source* FifoSource = nullptr;
    burn_disc* Disc = nullptr;
    burn_session* Session = nullptr;
    burn_track* Track = nullptr;
    burn_write_opts* Opts = nullptr;
    // An image written to a file drive (it reads IsoSource).
    std::unique_ptr<TImageFileWrite> FileWrite;
    // True from the start of a job until the first Status that finds it finished, so that a result
    // is recorded once and no second job starts meanwhile.
    bool Running = false;

    // Copes with a job built only in part, since each pointer is tested and then cleared, and a
    // second call does nothing. The drive must not be working on a libburn job at this point.
    void FreeJob() {
        // Goes first: it cancels and joins the writer thread, which reads from IsoSource. The
        // sources follow later, and the image they draw on comes last.
        FileWrite.reset();
        if (Opts) {
            burn_write_opts_free(Opts);
        }
        if (Track) {
            burn_track_free(Track);
        }
        if (Session) {
            burn_session_free(Session);
        }
        if (Disc) {
            burn_disc_free(Disc);
        }
        if (FifoSource) {
            burn_source_free(FifoSource);
        }
        if (IsoSource) {
            burn_source_free(reinterpret_cast<burn::burn_source*>(IsoSource));
        }
        if (Image) {
            iso_image_unref(Image);
        }
        Opts = nullptr;
        Track = nullptr;
        Session = nullptr;
        Disc = nullptr;
        FifoSource = nullptr;
        IsoSource = nullptr;
        Image = nullptr;
    }
    // The job goes before the drive it belongs to, and the drive is released before Info is freed,
    // because its pointer is read from there. Callers then remove the entry from FDrives.
    void Drop(bool eject) {
        FreeJob();
        if (Info) {
            burn_drive_release(Info->drive, eject ? 1 : 0);
            burn_drive_info_free(Info);
        }
        Info = nullptr;
        Handle = nullptr;
    }
};

TLibBurnBoundary::TLibBurnBoundary() = default;

TLibBurnBoundary::~TLibBurnBoundary() {
    for (auto& drive : FDrives) {
        // Only the flag is set here; Drop below waits for the writer thread.
        if (drive->FileWrite) {
            drive->FileWrite->Cancel();
        } else if (drive->Handle && drive->Running) {
            burn_drive_cancel(drive->Handle);
            // libburn works in its own thread, so the job's objects and the drive must stay until
            // it reports idle.
            while (burn_drive_get_status(drive->Handle, nullptr) != BURN_DRIVE_IDLE) {
                usleep(10000);
            }
        }
        drive->Drop(false);
    }
    FDrives.clear();
    // Comes after all drives are gone, as their release still needs libburn. A boundary that was
    // never started must not lower the count.
    if (FStarted) {
        StopLibraries();
    }
}

bool TLibBurnBoundary::Initialize() {
    // Makes this boundary count once in gInitCount, however often it is initialized.
    if (!FStarted) {
        FStarted = StartLibraries();
    }
    return FStarted;
}

QStringList TLibBurnBoundary::ScanDrives() {
    // The optical drives by their device files. libburn's own bus scan is left alone: after it,
    // a stdio: drive grabbed later wrote nothing.
    QStringList result;
    // QDir lists device files only with the System filter.
    const QStringList names = QDir(QStringLiteral("/dev")).entryList({QStringLiteral("sr*")}, QDir::System);
    for (const QString& name : names) {
        const QByteArray path = QStringLiteral("/dev/%1").arg(name).toLocal8Bit();
        if (burn_drive_is_enumerable_adr(const_cast<char*>(path.constData())) == 1) {
            result << QString::fromLocal8Bit(path);
        }
    }
    return result;
}

// Looks up without grabbing. The pointer is good until the entry is removed from FDrives.
TLibBurnBoundary::Drive* TLibBurnBoundary::Find(const QString& address) {
    auto it = FDrives.find(address);
    return it == FDrives.end() ? nullptr : it->get();
}

bool TLibBurnBoundary::Grab(const QString& address) {
    return GrabDrive(address, false);
}

bool TLibBurnBoundary::GrabDrive(const QString& address, bool loadTray) {
    Drive* drive = Find(address);
    // A drive already held is not touched, not even with loadTray; whoever wants the tray loaded
    // has to drop the drive first, as Tray does.
    if (drive && drive->Handle) {
        return true;
    }
    burn_drive_info* info = nullptr;
    QByteArray adr = address.toLocal8Bit();
    // Looking at a drive never pulls in a tray the user opened; only LoadCD closes it.
    if (burn_drive_scan_and_grab(&info, adr.data(), loadTray ? 1 : 0) <= 0 || !info) {
        FLastError = PullMessages();
        if (FLastError.isEmpty()) {
            FLastError = QStringLiteral("Cannot open drive ") + address;
        }
        return false;
    }
    auto fresh = std::make_shared<Drive>();
    fresh->Info = info;
    fresh->Handle = info->drive;
    FDrives.insert(address, fresh);
    return true;
}

// An address that is not held is ignored. For a file write in progress this cancels it and waits
// for its thread.
void TLibBurnBoundary::Release(const QString& address) {
    if (Drive* drive = Find(address)) {
        drive->Drop(false);
        FDrives.remove(address);
    }
}

// Lets the queries work on an address that was released or never grabbed; null means the grab
// failed and FLastError tells why.
TLibBurnBoundary::Drive* TLibBurnBoundary::Grabbed(const QString& address) {
    if (!Grab(address)) {
        return nullptr;
    }
    return Find(address);
}

TBurnDriveIdentity TLibBurnBoundary::Identity(const QString& address) {
    TBurnDriveIdentity id;
    Drive* drive = Grabbed(address);
    if (!drive) {
        // A drive that cannot be grabbed is still named by its address, with vendor, product and
        // profiles left empty.
        id.Path = address;
        return id;
    }
    id.Vendor = QString::fromLatin1(drive->Info->vendor).trimmed();
    id.Product = QString::fromLatin1(drive->Info->product).trimmed();
    char adr[BURN_DRIVE_ADR_LEN] = {};
    id.Path = burn_drive_d_get_adr(drive->Handle, adr) > 0 ? QString::fromLocal8Bit(adr) : address;
    int count = 0, profiles[64] = {};
    char current[64] = {};
    if (burn_drive_get_all_profiles(drive->Handle, &count, profiles, current) > 0) {
        for (int i = 0; i < count; ++i) {
            id.Profiles << profiles[i];
        }
    }
    return id;
}

TBurnMediaInfo TLibBurnBoundary::Media(const QString& address) {
    TBurnMediaInfo media;
    Drive* drive = Grabbed(address);
    if (!drive) {
        return media;
    }
    switch (burn_disc_get_status(drive->Handle)) {
    case BURN_DISC_BLANK:
        media.State = TBurnDiscState::Blank;
        break;
    case BURN_DISC_APPENDABLE:
        media.State = TBurnDiscState::Appendable;
        break;
    case BURN_DISC_FULL:
        media.State = TBurnDiscState::Full;
        break;
    case BURN_DISC_UNSUITABLE:
        media.State = TBurnDiscState::Unsuitable;
        break;
    // Other libburn states, such as a drive that is not ready, are treated as no disc.
    default:
        media.State = TBurnDiscState::NoDisc;
        break;
    }
    // Leaves profile, free space and tracks at zero, as the struct promises without a medium.
    if (media.State == TBurnDiscState::NoDisc) {
        return media;
    }
    char name[80] = {};
    burn_disc_get_profile(drive->Handle, &media.Profile, name);
    media.FreeBytes = qint64(burn_disc_available_space(drive->Handle, nullptr));
    media.Erasable = burn_disc_erasable(drive->Handle) == 1;
    // The track count is a sum over all sessions: one with 1 track and one with 3 give 4. Without
    // a disc description it stays 0.
    if (burn_disc* disc = burn_drive_get_disc(drive->Handle)) {
        int sessions = 0;
        burn_session** list = burn_disc_get_sessions(disc, &sessions);
        for (int i = 0; i < sessions; ++i) {
            int tracks = 0;
            burn_session_get_tracks(list[i], &tracks);
            media.Tracks += tracks;
        }
        // The session list belongs to the disc object, so the disc is freed only after the loop.
        burn_disc_free(disc);
    }
    return media;
}

QList<int> TLibBurnBoundary::WriteSpeeds(const QString& address) {
    QList<int> speeds;
    Drive* drive = Grabbed(address);
    burn_speed_descriptor* list = nullptr;
    if (!drive || burn_drive_get_speedlist(drive->Handle, &list) <= 0) {
        return speeds;
    }
    for (burn_speed_descriptor* d = list; d; d = d->next) {
        // Several descriptors can carry the same speed; it is listed once, and entries without a
        // write speed are skipped.
        if (d->write_speed > 0 && !speeds.contains(d->write_speed)) {
            speeds << d->write_speed;
        }
    }
    burn_drive_free_speedlist(&list);
    // TBurnerComponent::SetWriteSpeed depends on this order: it takes the first speed as the
    // slowest and the last one that fits as the best.
    std::sort(speeds.begin(), speeds.end());
    return speeds;
}

int TLibBurnBoundary::MaxWriteSpeed(const QString& address) {
    Drive* drive = Grabbed(address);
    return drive ? burn_drive_get_write_speed(drive->Handle) : 0;
}

void TLibBurnBoundary::Tray(const QString& address, bool open) {
    if (open) {
        // libburn opens the tray as it lets go of a drive; the next use grabs and loads it again.
        if (Drive* drive = Find(address)) {
            drive->Drop(true);
            FDrives.remove(address);
        }
        return;
    }
    // Dropped first, because GrabDrive returns at once for a held drive and would not load the
    // tray.
    if (Drive* drive = Find(address)) {
        drive->Drop(false);
        FDrives.remove(address);
    }
    GrabDrive(address, true);
}

// Starts the erase and returns; Status reports its progress and outcome. A drive with a running
// job is refused.
bool TLibBurnBoundary::StartErase(const QString& address, bool fast) {
    Drive* drive = Grabbed(address);
    if (!drive || drive->Running) {
        return false;
    }
    if (burn_disc_erasable(drive->Handle) != 1) {
        FLastError = QStringLiteral("The disc cannot be erased");
        return false;
    }
    burn_disc_erase(drive->Handle, fast ? 1 : 0);
    drive->Running = true;
    return true;
}

namespace {
// Walks the first count parts from the root and makes the folders that are missing, so a file's
// parents need no entries of their own. For "/a/b/c.txt" with count 2 it returns b; count 0 gives
// the root. It returns null when a folder cannot be made.
IsoDir* EnsureDir(IsoImage* image, const QStringList& parts, int count) {
    IsoDir* dir = iso_image_get_root(image);
    for (int i = 0; i < count; ++i) {
        QByteArray name = parts[i].toUtf8();
        IsoNode* node = nullptr;
        if (iso_dir_get_node(dir, name.constData(), &node) == 1 && iso_node_get_type(node) == LIBISO_DIR) {
            dir = reinterpret_cast<IsoDir*>(node);
            continue;
        }
        IsoDir* made = nullptr;
        if (iso_tree_add_new_dir(dir, name.constData(), &made) < 0) {
            return nullptr;
        }
        dir = made;
    }
    return dir;
}

QString IsoError(int code) {
    return QString::fromLocal8Bit(iso_error_to_msg(code));
}
} // namespace

bool TLibBurnBoundary::StartWrite(const QString& address, const TIsoTree& tree, int speedKBs) {
    Drive* drive = Grabbed(address);
    if (!drive || drive->Running) {
        return false;
    }
    // libburn writes only to media whose state it has read, and only to blank ones.
    if (burn_disc_get_status(drive->Handle) != BURN_DISC_BLANK) {
        FLastError = QStringLiteral("The disc in the drive is not blank");
        return false;
    }
    // Removes anything left on the drive, since the pointers set below would otherwise be
    // overwritten and lost.
    drive->FreeJob();
    QByteArray volume = tree.VolumeId.toUtf8();
    int rc = iso_image_new(volume.constData(), &drive->Image);
    if (rc < 0) {
        FLastError = IsoError(rc);
        return false;
    }
    iso_image_set_volume_id(drive->Image, volume.constData());
    for (const TIsoTreeEntry& entry : tree.Entries) {
        QStringList parts = entry.Path.split(u'/', Qt::SkipEmptyParts);
        // The path "/" has no parts: the root exists already.
        if (parts.isEmpty()) {
            continue;
        }
        const bool isDir = entry.Source.isEmpty();
        // A folder entry makes its whole path, a file entry only the part above its name.
        IsoDir* parent = EnsureDir(drive->Image, parts, isDir ? parts.size() : parts.size() - 1);
        if (!parent) {
            FLastError = QStringLiteral("Cannot add folder ") + entry.Path;
            drive->FreeJob();
            return false;
        }
        if (!isDir) {
            QByteArray name = parts.last().toUtf8();
            // libisofs opens the source by this name, so it is in the local encoding, while the
            // name on the disc is UTF-8.
            QByteArray source = entry.Source.toLocal8Bit();
            rc = iso_tree_add_new_node(drive->Image, parent, name.constData(), source.constData(), nullptr);
            if (rc < 0) {
                FLastError = QStringLiteral("Unable to add file %1: %2").arg(entry.Source, IsoError(rc));
                drive->FreeJob();
                return false;
            }
        }
    }
    IsoWriteOpts* opts = nullptr;
    iso_write_opts_new(&opts, 2);
    // ISO level 3 allows a file to span several extents, which files of 4 GB and more need.
    iso_write_opts_set_iso_level(opts, 3);
    iso_write_opts_set_rockridge(opts, 1);
    iso_write_opts_set_joliet(opts, 1);
    iso_write_opts_set_joliet_long_names(opts, 1);
    // Joliet readers show names as they were given, without the ";1" version suffix.
    iso_write_opts_set_omit_version_numbers(opts, 2);
    // Both buffers hold 32 MB and 64 MB: with libisofs's 2 MB and libburn's 4 MB the writer kept
    // waiting for the reader, and an image took four to six times as long as xorriso's.
    iso_write_opts_set_fifo_size(opts, 16384);
    rc = iso_image_create_burn_source(drive->Image, opts, &drive->IsoSource);
    // Freed before the check so that the failing path does not leak it; the source no longer needs
    // the options.
    iso_write_opts_free(opts);
    if (rc < 0) {
        FLastError = IsoError(rc);
        drive->FreeJob();
        return false;
    }
    if (IsFileAddress(address)) {
        const QByteArray path = QFile::encodeName(address.mid(6));
        // O_CLOEXEC keeps programs started during the write from inheriting the open image.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) {
            FLastError = QStringLiteral("Unable to create %1: %2")
                             .arg(address.mid(6), QString::fromLocal8Bit(std::strerror(errno)));
            drive->FreeJob();
            return false;
        }
        // The writer owns fd from here and starts at once on its own thread. libburn's burn
        // objects stay null on this path, and FileWrite being set is what sends Status and Cancel
        // to the writer.
        drive->FileWrite =
            std::make_unique<TImageFileWrite>(reinterpret_cast<burn::burn_source*>(drive->IsoSource), fd);
        drive->Running = true;
        return true;
    }
    auto* source = reinterpret_cast<burn::burn_source*>(drive->IsoSource);
    // 32768 chunks of 2048 bytes, 64 MB, smooth out pauses in reading the source files while the
    // recorder writes.
    drive->FifoSource = burn_fifo_source_new(source, 2048, 32768, 0);
    drive->Disc = burn_disc_create();
    drive->Session = burn_session_create();
    drive->Track = burn_track_create();
    burn_track_define_data(drive->Track, 0, 0, 0, BURN_MODE1);
    burn_track_set_source(drive->Track, drive->FifoSource);
    burn_session_add_track(drive->Session, drive->Track, BURN_POS_END);
    burn_disc_add_session(drive->Disc, drive->Session, BURN_POS_END);
    drive->Opts = burn_write_opts_new(drive->Handle);
    burn_write_opts_set_perform_opc(drive->Opts, 0);
    // No further session can be added: the disc is closed after this one.
    burn_write_opts_set_multi(drive->Opts, 0);
    burn_write_opts_set_underrun_proof(drive->Opts, 1);
    char reasons[BURN_REASONS_LEN] = {};
    // Chooses a write mode that suits both the drive and the disc, so it comes after the disc is
    // complete and the options are set. On failure libburn fills in reasons.
    if (burn_write_opts_auto_write_type(drive->Opts, drive->Disc, reasons, 0) == BURN_WRITE_NONE) {
        FLastError = QStringLiteral("Cannot write this disc: ") + QString::fromLocal8Bit(reasons);
        drive->FreeJob();
        return false;
    }
    // For libburn a speed of 0 means the fastest possible; here that applies to reading, and to
    // writing when the caller passes 0.
    burn_drive_set_speed(drive->Handle, 0, speedKBs);
    // Returns while libburn goes on in its own thread, so the objects stay in drive until Status
    // finds it idle.
    burn_disc_write(drive->Opts, drive->Disc);
    drive->Running = true;
    return true;
}

TBurnRunStatus TLibBurnBoundary::Status(const QString& address) {
    TBurnRunStatus status;
    Drive* drive = Find(address);
    // A drive that is not held has no job, and the default status says idle.
    if (!drive || !drive->Handle) {
        return status;
    }
    if (drive->FileWrite) {
        return FileWriteStatus(address, *drive);
    }
    burn_progress progress{};
    const burn_drive_status state = burn_drive_get_status(drive->Handle, &progress);
    status.Idle = state == BURN_DRIVE_IDLE;
    status.Sector = progress.sector;
    status.Sectors = progress.sectors;
    if (progress.sectors > 0) {
        // Widened before multiplying, since an int would overflow above 21,474,836 sectors. Sector
        // 1000 of 3000 gives 100000 / 3000 = 33.
        status.Percent = int(qint64(progress.sector) * 100 / progress.sectors);
    }
    switch (state) {
    case BURN_DRIVE_ERASING:
        status.Phase = QStringLiteral("Erasing");
        break;
    case BURN_DRIVE_WRITING:
    case BURN_DRIVE_WRITING_SYNC:
        status.Phase = QStringLiteral("Writing");
        break;
    case BURN_DRIVE_WRITING_LEADIN:
    case BURN_DRIVE_WRITING_PREGAP:
        status.Phase = QStringLiteral("Writing lead-in");
        break;
    case BURN_DRIVE_WRITING_LEADOUT:
        status.Phase = QStringLiteral("Writing lead-out");
        break;
    case BURN_DRIVE_CLOSING_TRACK:
        status.Phase = QStringLiteral("Closing track");
        break;
    case BURN_DRIVE_CLOSING_SESSION:
        status.Phase = QStringLiteral("Closing session");
        break;
    case BURN_DRIVE_SPAWNING:
        status.Phase = QStringLiteral("Preparing");
        break;
    default:
        break;
    }
    // Runs once per job, at the first idle answer. The verdict and messages are fetched before the
    // job and perhaps the drive are let go.
    if (status.Idle && drive->Running) {
        drive->Running = false;
        const bool ok = burn_drive_wrote_well(drive->Handle) == 1;
        FLastOk.insert(address, ok);
        if (!ok) {
            FLastError = PullMessages();
        }
        drive->FreeJob();
        if (address.startsWith(QLatin1String("stdio:"))) {
            // A file drive is let go after each job, so the file is complete and closed for readers;
            // the next use grabs it again.
            drive->Drop(false);
            // This destroys the Drive, so nothing after it may use the pointer; the status was
            // filled in before.
            FDrives.remove(address);
        }
    }
    return status;
}

TBurnRunStatus TLibBurnBoundary::FileWriteStatus(const QString& address, Drive& drive) {
    TBurnRunStatus status;
    const TImageFileWrite& write = *drive.FileWrite;
    // Read before the byte count: once Done is true the count is final, so an idle status never
    // shows an older one.
    status.Idle = write.Done();
    status.Sector = int(write.Written() / 2048);
    status.Sectors = int(write.Total() / 2048);
    // Without a known size the percentage stays 0 for the whole job.
    if (status.Sectors > 0) {
        status.Percent = int(qint64(status.Sector) * 100 / status.Sectors);
    }
    status.Phase = QStringLiteral("Writing");
    if (status.Idle && drive.Running) {
        drive.Running = false;
        // The result is copied out first, because FreeJob destroys the object that write refers
        // to, and removing the entry destroys drive.
        FLastOk.insert(address, write.Ok());
        if (!write.Ok()) {
            FLastError = write.Error();
        }
        drive.FreeJob();
        // Let go after each job, as a file drive written through libburn.
        drive.Drop(false);
        FDrives.remove(address);
    }
    return status;
}

bool TLibBurnBoundary::LastJobSucceeded(const QString& address) {
    // Kept by address apart from the drive, so it outlives a file drive dropped after its job. An
    // address without a finished job gives false.
    return FLastOk.value(address, false);
}

// Only asks the job to stop. The drive is still busy afterwards, and Status has to be polled until
// it is idle.
void TLibBurnBoundary::Cancel(const QString& address) {
    if (Drive* drive = Find(address); drive && drive->FileWrite) {
        drive->FileWrite->Cancel();
    } else if (drive && drive->Handle && drive->Running) {
        burn_drive_cancel(drive->Handle);
    }
}

QString TLibBurnBoundary::LastError() {
    // Not cleared by a success, so it means something only right after a call or job that failed.
    return FLastError;
}
