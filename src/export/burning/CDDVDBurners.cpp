/*
 * Holds what the burning libraries share: creating a library by type number, describing what a
 * drive can write, and passing progress on to the owner's handlers. Drives belong to a TCDBurnBase
 * and reach its state through Owner. During an erase, StartEraseProgress loops on the owner's
 * EraseDone flag while events are processed, and a done report to ReportEraseProgress ends the
 * loop. LinkBurningPrefs gives the preferences their questions about libraries, and
 * CreateBurningLibrary builds the library chosen there.
 */
#include "export/burning/CDDVDBurners.h"

#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/system/LibRegistry.h"
#include "admin/AmPrefs.h"
#include "export/burning/CDBurnDVDPro.h"
#include "export/burning/CDBurnMagic.h"
#include "export/burning/CDBurnNero.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cmath>

std::function<qint64()> TCDBurnBase::ElapsedClockMs;
std::function<void(int)> TCDBurnBase::WaitMs;

bool SpeedListHasText(const TSpeedList& list, const QString& text) {
    return std::any_of(list.begin(), list.end(), [&](const TSpeedEntry& e) { return e.Text == text; });
}

QString MediumClassText(int mediumType) {
    switch (mediumType) {
    case kMediumReadOnly:
        return QStringLiteral("Read-only media ");
    case kMediumRecordable:
        return QStringLiteral("Recordable media ");
    case kMediumRewritable:
        return QStringLiteral("Rewriteable media ");
    default:
        return QStringLiteral("Unknown media type ");
    }
}

// Runs whatever handlers are waiting, so state may have changed when it returns and callers must
// test their flags again. A standard exception thrown by a handler is logged here, which keeps it
// from breaking off the waiting loop of a burn or erase.
void ProcessPendingEvents() {
    try {
        QCoreApplication::processEvents();
    } catch (const std::exception& e) {
        AddToLog(QStringLiteral("Error while processing events: ") + ExceptionMessage(e));
    }
}

// Tests done before each step, so a condition already met costs no wait. The limit counts nominal
// steps of 10 ms, not the time spent in events: 25 gives three steps, at 0, 10 and 20, and so at
// least 30 ms of real sleep.
void WaitProcessingEvents(int ms, const std::function<bool()>& done) {
    // Short steps keep the window answering while a drive works.
    for (int waited = 0; waited < ms && !done(); waited += 10) {
        if (TCDBurnBase::WaitMs) {
            TCDBurnBase::WaitMs(10);
        } else {
            QThread::msleep(10);
        }
        ProcessPendingEvents();
    }
}

// ---------------------------------------------------------------------------------------------
// TCDBurnBaseDrive

QString TCDBurnBaseDrive::GetWritableMediaTypesDisplay() {
    return PlainGuard("TCDBurnBaseDrive.GetWritableMediaTypesDisplay failed: ", [&] {
        const int w = GetWritableMediaTypes();
        QStringList list;
        // The single codes carry the family bits, so they are matched before the families.
        const int dvd = w & ~(MediaCode::DVDRAM | MediaCode::CDR | MediaCode::CDRW);
        // Comparing with the whole mask matters: a plain & would already succeed on a family bit
        // shared with another code.
        if ((dvd & MediaCode::DVDAll) == MediaCode::DVDAll) {
            list << QStringLiteral("DVD+R/RW") << QStringLiteral("DVD-R/RW");
        } else if ((dvd & MediaCode::DVDPlusRW) == MediaCode::DVDPlusRW) {
            list << QStringLiteral("DVD+RW");
        } else if ((dvd & MediaCode::DVDPlusR) == MediaCode::DVDPlusR) {
            list << QStringLiteral("DVD+R");
        } else if ((dvd & MediaCode::DVDRW) == MediaCode::DVDRW) {
            list << QStringLiteral("DVD-RW");
        } else if ((dvd & MediaCode::DVDR) == MediaCode::DVDR) {
            list << QStringLiteral("DVD-R");
        } else if (dvd & MediaCode::DVDPlus) {
            // Reached when the family bit is present but neither complete code of that family is,
            // so both kinds are named.
            list << QStringLiteral("DVD+R/RW");
        } else if (dvd & MediaCode::DVDMinus) {
            list << QStringLiteral("DVD-R/RW");
        }
        // Starts a new chain, so DVD-RAM is listed beside the DVD entry found above instead of
        // being shut out by it.
        if (w & MediaCode::DVDRAM) {
            list << QStringLiteral("DVD-RAM");
        }
        if ((w & MediaCode::CDR) == MediaCode::CDR) {
            list << QStringLiteral("CD-R");
        } else if ((w & MediaCode::CDRW) == MediaCode::CDRW) {
            list << QStringLiteral("CD-RW");
        } else if (w & MediaCode::CD) {
            list << QStringLiteral("CD-R/RW");
        }
        return list.join(u',');
    });
}

// Rough durations in seconds, used by StartEraseProgress as the 100 percent mark. A full CD-RW
// erase counts as 650, so 65 seconds in, it shows 10 percent. Media without a case of their own,
// or no known medium, get 30.
int TCDBurnBaseDrive::EraseSeconds(bool quick) {
    return PlainGuard("TCDBurnBaseDrive.EraseSeconds failed: ", [&] {
        switch (MediaType()) {
        case MediaCode::DVDRAM:
            return quick ? 45 : 500;
        case MediaCode::CDRW:
            return quick ? 45 : 650;
        case MediaCode::DVDRW:
        case MediaCode::DVDPlusRW:
            return quick ? 45 : 1100;
        default:
            return 30;
        }
    });
}

// Fallback for drives that do not override it: the caller gets an error instead of a call that
// quietly writes nothing.
void TCDBurnBaseDrive::BurnVideoCD(const std::vector<TVideoCDItem>&, int, const QString&, bool, TISODisc*) {
    throw ECvPlainError(QStringLiteral("This library does not support creation of Video CDs"));
}

namespace {
// The mount point of a device file, from the kernel's mount table.
QString MountRootOf(const QString& device) {
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (device.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Resolves symbolic links, since a name such as /dev/cdrom may be a link while the mount table
    // shows the real device. The result is empty if the file does not exist, which is why it is
    // checked before the comparison below.
    const QString canonical = QFileInfo(device).canonicalFilePath();
    // Files under /proc report a size of zero, so a loop on atEnd() would stop at once; readAll
    // does not rely on the size.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // A varying number of optional fields comes before the dash, so the source is found
        // relative to it. In "36 25 11:0 / /media/disc ro - iso9660 /dev/sr0 ro" the dash is field
        // 6, the source field 8, and the mount point always field 4.
        const int dash = int(fields.indexOf("-"));
        if (dash < 0 || dash + 2 >= fields.size()) {
            continue;
        }
        const QString source = QString::fromLocal8Bit(fields[dash + 2]);
        if (source == device || (!canonical.isEmpty() && source == canonical)) {
            // Spaces and other specials in the mount point are written as octal escapes.
            QString mount = QString::fromLocal8Bit(fields[4]);
            mount.replace(QLatin1String("\\040"), QLatin1String(" "));
            return mount;
        }
    }
    return {};
}
} // namespace

bool TCDBurnBaseDrive::DiscHasFiles() {
    return PlainGuard("TCDBurnBaseDrive.DiscHasFiles failed: ", [&] {
        const QString root = MountRootOf(DriveLetter());
        // A disc that is not mounted also ends here, so false means that no files could be seen,
        // not that the disc is blank.
        if (root.isEmpty()) {
            return false;
        }
        // Hidden and system entries count as content too. Without NoDotAndDotDot the list would
        // hold the directory's own dot entries and never be empty.
        return !QDir(root)
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                    .isEmpty();
    });
}

bool TCDBurnBaseDrive::CanWriteToMedia(int mediaType) {
    return PlainGuard("TCDBurnBaseDrive.CanWriteToMedia failed: ", [&] {
        const int w = GetWritableMediaTypes();
        auto has = [w](int bit, int code) { return (w & bit) != 0 || (w & code) != 0; };
        switch (mediaType) {
        // The general CD code is answered as for CD-R.
        case MediaCode::CD:
        case MediaCode::CDR:
            return has(MediaCode::CD, MediaCode::CDR);
        case MediaCode::CDRW:
            return has(MediaCode::CD, MediaCode::CDRW);
        case MediaCode::DVDR:
            return has(MediaCode::DVDMinus, MediaCode::DVDR);
        case MediaCode::DVDRW:
            return has(MediaCode::DVDMinus, MediaCode::DVDRW);
        case MediaCode::DVDPlusR:
            return has(MediaCode::DVDPlus, MediaCode::DVDPlusR);
        case MediaCode::DVDPlusRW:
            return has(MediaCode::DVDPlus, MediaCode::DVDPlusRW);
        case MediaCode::DVDRAM:
            return (w & MediaCode::DVDRAM) != 0;
        default:
            return false;
        }
    });
}

bool TCDBurnBaseDrive::IsReWritableDisc() {
    return PlainGuard("TCDBurnBaseDrive.IsReWritableDisc failed: ",
                      [&] { return MediumType() == kMediumRewritable; });
}

// Pairs with ReportBurnComplete, which clears Burning after success and failure alike; a burn that
// ends without that report leaves the owner marked as burning.
void TCDBurnBaseDrive::BurningStarted() {
    Owner->SetBurning(true);
}

// Blocks until a done report reaches the owner, showing a percentage estimated from elapsed time
// instead of one measured by the drive.
void TCDBurnBaseDrive::StartEraseProgress(bool quick) {
    TCDBurnBase& owner = *Owner;
    owner.Erasing = true;
    // Holds back the handler's done message while the loop runs. ReportEraseProgress then only
    // records the outcome, and finish raises the message once.
    owner.ReportEraseDone = false;
    auto finish = [&owner] {
        // Cleared before the report so that a handler called from it already sees the erase as
        // over.
        owner.Erasing = false;
        owner.ReportEraseDone = true;
        owner.ReportEraseProgress(100, true, owner.EraseResult);
    };
    try {
        QElapsedTimer timer;
        timer.start();
        auto elapsedMs = [&] {
            return TCDBurnBase::ElapsedClockMs ? TCDBurnBase::ElapsedClockMs() : timer.elapsed();
        };
        const qint64 start = elapsedMs();
        // The done report must arrive after this point. An earlier one is wiped here, and the loop
        // would go on waiting for another.
        owner.EraseDone = false;
        const int expected = EraseSeconds(quick);
        while (!owner.EraseDone) {
            if (TCDBurnBase::WaitMs) {
                TCDBurnBase::WaitMs(10);
            } else {
                QThread::msleep(10);
            }
            // The flag may have been set during the wait; leaving now avoids another round of
            // events and a late progress report.
            if (owner.EraseDone) {
                break;
            }
            ProcessPendingEvents();
            // Whole seconds, so the percentage moves in steps: 20 of 45 seconds gives 44. It is
            // not capped, and 54 of 45 gives 120, so handlers must accept values above 100. An
            // estimate of zero or less reports 0 instead of dividing by it.
            const qint64 elapsed = (elapsedMs() - start) / 1000;
            const int percent = expected > 0 ? int(std::lround(double(elapsed) / expected * 100)) : 0;
            // Event processing may have delivered the done report; without this test a handler
            // could still get an unfinished percentage after it.
            if (!owner.EraseDone) {
                owner.ReportEraseProgress(percent, false, false);
            }
        }
    } catch (const std::exception& e) {
        // Runs before the rethrow so that the owner is not left marked as erasing and the handler
        // still gets its closing report.
        finish();
        throw ECvPlainError(QStringLiteral("TCDBurnBaseDrive.StartEraseProgress failed: ") +
                            ExceptionMessage(e));
    }
    finish();
}

// ---------------------------------------------------------------------------------------------
// TCDBurnBase

TCDBurnBase::TCDBurnBase() {
    PlainGuard("TCDBurnBase.Create failed: ", [&] {
        // The callback captures this, so the watcher must not outlive the object; the destructor
        // releases it explicitly.
        ShellNotifier = std::make_unique<TMediaWatcher>(
            [this](const TMediaEvent& e) { MediaChanged(e.DevicePath, e.Inserted); });
    });
}

TCDBurnBase::~TCDBurnBase() {
    try {
        // The watcher goes first because its callback searches Drives through FindDrive; clearing
        // the list first could let an event run into drives being destroyed.
        ShellNotifier.reset();
        Drives.clear();
    } catch (const std::exception& e) {
        AddToLog(QStringLiteral("Error destorying TCDBurnBase: ") + ExceptionMessage(e));
    }
}

TCDBurnBaseDrive* TCDBurnBase::GetDrive(int index) {
    return PlainGuard("TCDBurnBase.GetDrive failed: ", [&] {
        // The test is made on the signed value, since a negative index cast to size_t would become
        // a huge one.
        if (index < 0 || index >= int(Drives.size())) {
            throw ECvPlainError(QStringLiteral("List index out of bounds (%1)").arg(index));
        }
        // The list keeps ownership, so the pointer is good only while the drive stays in Drives.
        return Drives[size_t(index)].get();
    });
}

TCDBurnBaseDrive* TCDBurnBase::FindDrive(const QString& devicePath) {
    return PlainGuard("TCDBurnBase.FindDrive failed: ", [&]() -> TCDBurnBaseDrive* {
        for (auto& drive : Drives) {
            // An empty path never matches, even if a drive has an empty device name. The
            // comparison is on exact text, so another link to the same device is not found and the
            // result is null.
            if (!devicePath.isEmpty() && drive->DriveLetter() == devicePath) {
                return drive.get();
            }
        }
        return nullptr;
    });
}

// List order decides when several drives can record; null means that none can.
TCDBurnBaseDrive* TCDBurnBase::FirstRecorder() {
    return PlainGuard("TCDBurnBase.FirstRecorder failed: ", [&]() -> TCDBurnBaseDrive* {
        for (auto& drive : Drives) {
            if (drive->IsRecorder()) {
                return drive.get();
            }
        }
        return nullptr;
    });
}

void TCDBurnBase::ReportEraseProgress(int percent, bool done, bool success) {
    PlainGuard("TCDBurnBase.ReportEraseProgress failed: ", [&] {
        if (done) {
            EraseDone = true;
            EraseResult = success;
            // False while StartEraseProgress is looping: the flags set above end the loop, which
            // then calls again with ReportEraseDone true to reach the handler. Reports with done
            // unset skip this block and go straight through.
            if (!ReportEraseDone) {
                return;
            }
        }
        if (OnEraseProgress) {
            OnEraseProgress(this, percent, done, success);
        }
    });
}

void TCDBurnBase::ReportBurnComplete(bool success, bool toDisc) {
    PlainGuard("TCDBurnBase.ReportBurnComplete failed: ", [&] {
        // Cleared before the handler is called, so the handler finds the library no longer
        // burning.
        Burning = false;
        if (OnBurnComplete) {
            OnBurnComplete(this, success, toDisc);
        }
    });
}

void TCDBurnBase::ReportBurnMessage(const QString& text) {
    PlainGuard("TCDBurnBase.ReportBurnMessage failed: ", [&] {
        if (OnBurnMessage) {
            OnBurnMessage(this, text);
        }
    });
}

void TCDBurnBase::ReportBurnProgress(int percent) {
    PlainGuard("TCDBurnBase.ReportBurnProgress failed: ", [&] {
        if (OnBurnProgress) {
            OnBurnProgress(this, percent);
        }
    });
}

void TCDBurnBase::MediaChanged(const QString& devicePath, bool inserted) {
    // Null when the path belongs to no listed drive. The handler is called all the same and must
    // accept a null drive.
    TCDBurnBaseDrive* drive = FindDrive(devicePath);
    const auto& handler = inserted ? OnMediaInsert : OnMediaRemove;
    if (handler) {
        handler(this, drive);
    }
}

QStringList TCDBurnBase::ExtraDriveAddresses() {
    const QString value =
        ReadRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), QStringLiteral("ExtraBurnDrives"));
    QStringList addresses;
    // Entries are separated by semicolons, so an address cannot contain one. From "
    // stdio:/tmp/a.img ; /dev/sr1" only "stdio:/tmp/a.img" is kept: spaces are trimmed and entries
    // without the lower-case prefix are dropped.
    for (const QString& part : value.split(u';', Qt::SkipEmptyParts)) {
        if (part.trimmed().startsWith(QLatin1String("stdio:"))) {
            addresses << part.trimmed();
        }
    }
    return addresses;
}

// ---------------------------------------------------------------------------------------------
// TCDDVDBurners

QString TCDDVDBurners::LibraryName(int type) {
    // These numbers must agree with CreateInstance and with the range tested in Supports; a new
    // library needs a change in all three.
    switch (type) {
    case 0:
        return TCDBurnNero::ClassLibraryName();
    case 1:
        return TCDBurnMagic::ClassLibraryName();
    case 2:
        return TCDBurnDVDPro::ClassLibraryName();
    default:
        return QStringLiteral("Unknown burning library");
    }
}

std::unique_ptr<TCDBurnBase> TCDDVDBurners::CreateInstance(int type) {
    return PlainGuard("TCDDVDBurners.CreateInstance failed: ", [&]() -> std::unique_ptr<TCDBurnBase> {
        switch (type) {
        case 0:
            return std::make_unique<TCDBurnNero>();
        case 1:
            return std::make_unique<TCDBurnMagic>();
        case 2:
            return std::make_unique<TCDBurnDVDPro>();
        default:
            // An unknown type is not an error here. CreateBurningLibrary passes the null on, so
            // its callers must check for it.
            return nullptr;
        }
    });
}

int TCDDVDBurners::DefaultLibrary() {
    return PlainGuard("TCDDVDBurners.DefaultLibrary failed: ", [] { return 0; });
}

bool TCDDVDBurners::Supports(int type) {
    return PlainGuard("TCDDVDBurners.Supports failed: ", [&] {
        // The type matters only for this range test; types 0 to 2 then share one answer, whether a
        // TBurnerCore starts.
        if (type < 0 || type > 2) {
            return false;
        }
        try {
            // A local object, so the trial core is destroyed on return and none is kept for later
            // use.
            TBurnerCore core;
            return core.Start();
        } catch (const std::exception& e) {
            AddToLog(QStringLiteral("The burning library does not start: ") + ExceptionMessage(e));
            // A start that throws counts as unsupported, and the log keeps the reason.
            return false;
        }
    });
}

void LinkBurningPrefs() {
    // The preferences object must exist before this call; otherwise nothing is linked, and the
    // function has to be called again later.
    if (!AmPrefs) {
        return;
    }
    // Neither lambda captures anything; both call static functions, so they stay valid without any
    // library instance.
    AmPrefs->DefaultBurningLibrary = [] { return TCDDVDBurners::DefaultLibrary(); };
    AmPrefs->SupportsBurningLibrary = [](int type) { return TCDDVDBurners::Supports(type); };
}

std::unique_ptr<TCDBurnBase> CreateBurningLibrary() {
    // The stored type is passed on without a range check, so a value outside 0 to 2 produces a
    // null library, not the default one. The default is used only when there are no preferences.
    const int type = AmPrefs ? AmPrefs->BurningLibrary : TCDDVDBurners::DefaultLibrary();
    return TCDDVDBurners::CreateInstance(type);
}
