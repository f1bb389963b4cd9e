/*
 * Puts one locked, off-thread gate in front of a TBurnBoundary and adds the rules for stdio:
 * addresses. Call passes work to RunOffThread and takes FMutex on the thread that does it, so
 * boundary calls from different threads follow one another. A stdio: address gets its identity,
 * medium and speeds here without a boundary call, but goes through the boundary for jobs, status
 * and release. A job is begun by StartErase or StartWrite and followed with Status until idle,
 * after which LastJobSucceeded gives its result; WaitIdle joins these last two steps.
 */
#include "platform/burner/BurnerCore.h"

#include "platform/burner/LibBurnBoundary.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QThread>

#include <future>

namespace {
// Held inside a function so that it is constructed by its first use, even when that comes from a
// static initializer elsewhere.
TBurnBoundaryFactory& Factory() {
    static TBurnBoundaryFactory factory;
    return factory;
}
} // namespace

void SetBurnBoundaryFactory(TBurnBoundaryFactory factory) {
    Factory() = std::move(factory);
}

std::unique_ptr<TBurnBoundary> CreateBurnBoundary() {
    // An empty std::function tests false, so setting an empty factory brings back the libburn
    // boundary.
    if (Factory()) {
        return Factory()();
    }
    return std::make_unique<TLibBurnBoundary>();
}

bool IsStdioAddress(const QString& address) {
    return address.startsWith(QLatin1String("stdio:"));
}

int MediaCodeOfProfile(int profile) {
    switch (profile) {
    case 0x08:
        return MediaCode::CDROM;
    case 0x09:
        return MediaCode::CDR;
    case 0x0a:
        return MediaCode::CDRW;
    case 0x10:
        return MediaCode::DVDROM;
    case 0x11:
    case 0x15:
        return MediaCode::DVDR;
    case 0x12:
        return MediaCode::DVDRAM;
    case 0x13:
    case 0x14:
        return MediaCode::DVDRW;
    case 0x1a:
        return MediaCode::DVDPlusRW;
    case 0x1b:
    case 0x2b:
        return MediaCode::DVDPlusR;
    case kStdioProfile:
        return MediaCode::DVDPlusRW;
    default:
        return MediaCode::None;
    }
}

TWriteCaps WriteCapsOf(const TBurnDriveIdentity& identity, const QString& address) {
    TWriteCaps caps;
    if (IsStdioAddress(address)) {
        // A file takes any DVD+ image; it stands for the DVD+R/RW family.
        caps.DVDPlusR = caps.DVDPlusRW = true;
        return caps;
    }
    // Where a medium has two profiles, either one is enough to set its flag.
    const QList<int>& p = identity.Profiles;
    caps.CDR = p.contains(0x09);
    caps.CDRW = p.contains(0x0a);
    caps.DVDR = p.contains(0x11) || p.contains(0x15);
    caps.DVDRW = p.contains(0x13) || p.contains(0x14);
    caps.DVDRAM = p.contains(0x12);
    caps.DVDPlusR = p.contains(0x1b) || p.contains(0x2b);
    caps.DVDPlusRW = p.contains(0x1a);
    return caps;
}

int WritableMediaSet(const TBurnDriveIdentity& identity, const QString& address) {
    return WritableMediaSet(WriteCapsOf(identity, address));
}

// Adds at most one CD code, DVD-RAM and at most one DVD code. These parts share no bits, so adding
// them works like a bitwise or: CD-R, CD-RW, DVD-RAM, DVD-R and DVD-RW give 1 + 16 + 4 = 21, and
// all seven media give 1 + 16 + 12 = 29.
int WritableMediaSet(const TWriteCaps& c) {
    int set = c.CDR && c.CDRW ? MediaCode::CD : c.CDR ? MediaCode::CDR : c.CDRW ? MediaCode::CDRW : 0;
    if (c.DVDRAM) {
        set += MediaCode::DVDRAM;
    }
    // Whole families are tested before single media, because a single code carries a bit of its
    // own: DVD-R alone is 2048 + 4 = 2052, while DVD-R with DVD-RW is 4. A file drive has just the
    // two DVD+ flags, which gives 8.
    if (c.DVDR && c.DVDRW && c.DVDPlusR && c.DVDPlusRW) {
        set += MediaCode::DVDAll;
    } else if (c.DVDR && c.DVDRW) {
        set += MediaCode::DVDMinus;
    } else if (c.DVDPlusR && c.DVDPlusRW) {
        set += MediaCode::DVDPlus;
    } else if (c.DVDR) {
        set += MediaCode::DVDR;
    } else if (c.DVDPlusR) {
        set += MediaCode::DVDPlusR;
    } else if (c.DVDRW) {
        set += MediaCode::DVDRW;
    } else if (c.DVDPlusRW) {
        set += MediaCode::DVDPlusRW;
    }
    return set;
}

// Returns only after f has finished, which is why the functions passed in may capture locals by
// reference.
void RunOffThread(const std::function<void()>& f) {
    QCoreApplication* app = QCoreApplication::instance();
    const bool onUiThread = app && QThread::currentThread() == app->thread();
    if (!onUiThread) {
        f();
        return;
    }
    std::future<void> done = std::async(std::launch::async, f);
    // Event handlers run inside this loop and may call the core again. Such a nested call gets its
    // own worker, which waits for the mutex until this one is through.
    while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        QCoreApplication::processEvents();
    }
    // Rethrows here an exception that f threw on the worker.
    done.get();
}

TBurnerCore::TBurnerCore() : FBoundary(CreateBurnBoundary()) {}

TBurnerCore::~TBurnerCore() {
    // Waits for a boundary call still in progress on another thread before the boundary is
    // destroyed.
    QMutexLocker lock(&FMutex);
    FBoundary.reset();
}

// The lock is taken inside the function that runs on the worker, not around RunOffThread: a
// user-interface thread holding it while it processes events would block for good once a handler
// made another core call. A non-void result type must be default-constructible, since the worker
// fills the value in.
template <class F> auto TBurnerCore::Call(F f) {
    using R = decltype(f(*FBoundary));
    if constexpr (std::is_void_v<R>) {
        RunOffThread([&] {
            QMutexLocker lock(&FMutex);
            f(*FBoundary);
        });
    } else {
        R result{};
        RunOffThread([&] {
            QMutexLocker lock(&FMutex);
            result = f(*FBoundary);
        });
        return result;
    }
}

bool TBurnerCore::Start() {
    // A failed start is not remembered, so the next call tries again.
    if (!FStarted) {
        FStarted = Call([](TBurnBoundary& b) { return b.Initialize(); });
    }
    return FStarted;
}

// A recorder that cannot be grabbed is left out of the list; the listed ones stay grabbed until
// something lets them go.
void TBurnerCore::ScanDrives(const QStringList& extraAddresses) {
    FDrives.clear();
    Call([&](TBurnBoundary& b) {
        QStringList addresses = b.ScanDrives();
        for (const QString& extra : extraAddresses) {
            // Extras without the stdio: prefix are ignored, and an address given twice is listed
            // once.
            if (IsStdioAddress(extra) && !addresses.contains(extra)) {
                addresses << extra;
            }
        }
        for (const QString& address : addresses) {
            if (IsStdioAddress(address)) {
                // A file drive is grabbed only to write: libburn takes a file it finds empty for a
                // medium without room.
                TBurnDriveIdentity identity;
                identity.Vendor = QStringLiteral("File");
                // Cutting six characters removes "stdio:", so stdio:/tmp/a.iso is shown as a.iso.
                identity.Product = QFileInfo(address.mid(6)).fileName();
                identity.Path = address;
                FDrives.push_back({address, identity});
                continue;
            }
            if (b.Grab(address)) {
                FDrives.push_back({address, b.Identity(address)});
            }
        }
    });
}

TBurnMediaInfo TBurnerCore::Media(const QString& address) {
    if (IsStdioAddress(address)) {
        // A file drive holds a blank medium as large as the free space of its folder, never erasable.
        TBurnMediaInfo media;
        media.Profile = kStdioProfile;
        media.State = TBurnDiscState::Blank;
        // The folder is asked, not the file, because the image need not exist yet.
        media.FreeBytes = QStorageInfo(QFileInfo(address.mid(6)).absolutePath()).bytesAvailable();
        return media;
    }
    return Call([&](TBurnBoundary& b) { return b.Media(address); });
}

QList<int> TBurnerCore::WriteSpeeds(const QString& address) {
    // libburn throttles a file drive to a chosen speed; files are written as fast as they go.
    if (IsStdioAddress(address)) {
        return {};
    }
    return Call([&](TBurnBoundary& b) { return b.WriteSpeeds(address); });
}

int TBurnerCore::MaxWriteSpeed(const QString& address) {
    if (IsStdioAddress(address)) {
        return 0;
    }
    return Call([&](TBurnBoundary& b) { return b.MaxWriteSpeed(address); });
}

void TBurnerCore::Tray(const QString& address, bool open) {
    if (IsStdioAddress(address)) {
        return;
    }
    Call([&](TBurnBoundary& b) { b.Tray(address, open); });
}

bool TBurnerCore::StartErase(const QString& address, bool fast) {
    return Call([&](TBurnBoundary& b) { return b.StartErase(address, fast); });
}

bool TBurnerCore::StartWrite(const QString& address, const TIsoTree& tree, int speedKBs) {
    const bool toFile = IsStdioAddress(address);
    const int speed = toFile ? 0 : speedKBs;
    // Release, removal, grab and start share one lock, so no other core call can grab the file
    // between its removal and the write.
    return Call([&](TBurnBoundary& b) {
        if (toFile) {
            // The image replaces the whole file; libburn would take an empty one for a full medium.
            b.Release(address);
            QFile::remove(address.mid(6));
        }
        return b.Grab(address) && b.StartWrite(address, tree, speed);
    });
}

// More than a query: TLibBurnBoundary stores a job's result and frees its objects in the first
// call that finds the drive idle, so a job has to be polled to its end.
TBurnRunStatus TBurnerCore::Status(const QString& address) {
    return Call([&](TBurnBoundary& b) { return b.Status(address); });
}

bool TBurnerCore::LastJobSucceeded(const QString& address) {
    return Call([&](TBurnBoundary& b) { return b.LastJobSucceeded(address); });
}

void TBurnerCore::Cancel(const QString& address) {
    Call([&](TBurnBoundary& b) { b.Cancel(address); });
}

void TBurnerCore::Release(const QString& address) {
    Call([&](TBurnBoundary& b) { b.Release(address); });
}

QString TBurnerCore::LastError() {
    return Call([](TBurnBoundary& b) { return b.LastError(); });
}

bool TBurnerCore::WaitIdle(const QString& address, int intervalMs,
                           const std::function<void(const TBurnRunStatus&)>& tick) {
    for (;;) {
        const TBurnRunStatus status = Status(address);
        // The tick also sees the final idle status, and it may be empty.
        if (tick) {
            tick(status);
        }
        if (status.Idle) {
            return LastJobSucceeded(address);
        }
        // The pause holds no lock and keeps events flowing on the user-interface thread, so a
        // Cancel can get in between two polls.
        RunOffThread([intervalMs] { QThread::msleep(intervalMs); });
    }
}
