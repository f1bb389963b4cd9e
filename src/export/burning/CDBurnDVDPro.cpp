/*
 * Burns discs, erases them and saves image files through a TWriterControl. HookEvents turns the
 * control's events into the base class's progress, message and completion reports. Initialize must
 * succeed before GetDrives makes one drive object for each index the control knows. Methods that
 * concern a disc open their drive on the control first, since calls such as DiscType name no
 * drive. Burning and erasing are started and then end through events, while saving an image
 * reports its result before it returns.
 */
#include "export/burning/CDBurnDVDPro.h"

#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/errors/CvException.h"
#include "export/burning/ISODisc.h"

#include <cmath>

// HookEvents dereferences Control, so the control has to be made first.
TCDBurnDVDPro::TCDBurnDVDPro() {
    PlainGuard("TCDBurnDVDPro.Create Create: ", [&] {
        Control = std::make_unique<TWriterControl>();
        Control->SetExtraAddresses(ExtraDriveAddresses());
        Control->UseFileDates = true;
        HookEvents();
    });
}

// The drive objects go before the control, so none of them is left while it is being destroyed.
TCDBurnDVDPro::~TCDBurnDVDPro() {
    Drives.clear();
    Control.reset();
}

void TCDBurnDVDPro::HookEvents() {
    TWriterControl& c = *Control;
    c.OnEraseDiscComplete = [this] { ReportEraseProgress(100, true, true); };
    c.OnTrackWriteStatus = [this](int, qint64 written, qint64 toWrite) {
        // Dividing as double keeps the fraction that integer division would drop: 300 of 1200
        // gives 25. A total of 0 reports 0 instead of dividing by it.
        ReportBurnProgress(toWrite == 0 ? 0 : int(std::lround(double(written) / double(toWrite) * 100)));
    };
    c.OnWriteComplete = [this] {
        ReportBurnMessage(QStringLiteral("Burn completed successfully"));
        ReportBurnComplete(true, true);
    };
    c.OnWriteCancelled = [this] {
        ReportBurnMessage(QStringLiteral("Write cancelled"));
        ReportBurnComplete(false, true);
    };
    // The control has one error event for both kinds of job. Erasing decides whether the failure
    // ends an erase or a burn, so that the matching handler hears of it.
    c.OnWriteError = [this](int, int, const QString& info, const QString&) {
        ReportBurnMessage(QStringLiteral("Burn failed: ") + info);
        if (Erasing) {
            ReportEraseProgress(100, true, false);
        } else {
            ReportBurnComplete(false, true);
        }
    };
    c.OnCreatingDirectories = [this] { ReportBurnMessage(QStringLiteral("Creating directories")); };
    // This event can come many times in a job, so the flag lets one message through. BurnISO and
    // SaveISOImageFile clear it for the next job.
    c.OnCachingStatus = [this](int) {
        if (!CachingReported) {
            CachingReported = true;
            ReportBurnMessage(QStringLiteral("Caching of files started"));
        }
    };
    c.OnPreparingToWrite = [this] { ReportBurnMessage(QStringLiteral("Writing to disc")); };
    c.OnReadingTrackFileError = [this](int, const QString& file, int track) {
        ReportBurnMessage(QStringLiteral("Error reading file %1 for track %2").arg(file).arg(track));
    };
    c.OnClosingTrack = [this](int track) {
        ReportBurnMessage(QStringLiteral("Closing track %1").arg(track));
    };
    c.OnClosingSession = [this] { ReportBurnMessage(QStringLiteral("Closing session")); };
    c.OnClosingDisc = [this] { ReportBurnMessage(QStringLiteral("Closing disc")); };
}

int TCDBurnDVDPro::GetDriveCount() {
    return Control->DriveCount();
}

// The control answers 0 for failure; TBurnerUI::Initialize turns the false result into an error
// and does not go on to GetDrives.
bool TCDBurnDVDPro::Initialize() {
    return PlainGuard("TCDBurnDVDPro.Initialize failed: ", [&] { return Control->Initialise(0) != 0; });
}

// Destroys the former drive objects, so pointers to them kept elsewhere, as in a combo box, end
// here. The loop index becomes the number by which a drive object addresses the control.
void TCDBurnDVDPro::GetDrives() {
    PlainGuard("TCDBurnDVDPro.GetDrives failed: ", [&] {
        Drives.clear();
        for (int i = 0; i < Control->DriveCount(); ++i) {
            Drives.push_back(std::make_unique<TCDBurnDVDProDrive>(this, i));
        }
    });
}

void TCDBurnDVDPro::SaveISOImageFile(TISODisc* disc, const QString& volumeName, const QString& fileName,
                                     bool) {
    PlainGuard("TCDBurnDVDProDrive.SaveISOImageFile failed: ", [&] {
        CachingReported = false;
        TWriterControl& c = *Control;
        c.SetWriteSpeed(0);
        c.VolumeType = 1;
        c.ResetImage();
        // Set again after ResetImage, so the value holds whatever the reset does to it.
        c.VolumeType = 1;
        c.VolumeIdentifier = volumeName;
        ReportBurnMessage(QStringLiteral("Reading Directories"));
        std::vector<TISOItemBase*> items;
        disc->GetISOItemList(items);
        // Directory items are skipped; folders reach the control through the destination paths of
        // their files, and a folder without files is not passed on.
        for (TISOItemBase* item : items) {
            if (!item->IsDirectory()) {
                c.AddFile(item->GetDestinationPath(), item->GetSourcePath());
            }
        }
        // Raised before SetBurning, so an empty image does not leave the burner marked as busy.
        if (c.DataSize() == 0) {
            throw ECvPlainError(QStringLiteral("No data to write"));
        }
        c.CloseSession = true;
        c.CloseDisc = true;
        SetBurning(true);
        // The result is known on return. Completion carries false for toDisc, which keeps
        // TBurnerUI from ejecting a disc that took no part.
        if (c.SaveImage(fileName) != 0) {
            ReportBurnMessage(QStringLiteral("Saved ISO image successfully"));
            ReportBurnComplete(true, false);
        } else {
            ReportBurnMessage(QStringLiteral("Saving ISO image failed"));
            ReportBurnComplete(false, false);
        }
    });
}

// ---------------------------------------------------------------------------------------------
// TCDBurnDVDProDrive

namespace {
template <class F> decltype(auto) DriveGuard(const char* operation, F&& body) {
    const QByteArray prefix = QByteArray("TCDBurnDVDProDrive.") + operation + " failed: ";
    return PlainGuard(prefix.constData(), std::forward<F>(body));
}
} // namespace

QString TCDBurnDVDProDrive::GetDisplayName() {
    return DriveGuard("GetDisplayName", [&] {
        return DriveLetter() + QStringLiteral(": ") + Control->Identification1(Index) + QLatin1Char(' ') +
               Control->Identification2(Index);
    });
}

// Raises when the drive cannot be opened, so callers need no test of their own before they query
// the control.
void TCDBurnDVDProDrive::SelectDrive() {
    DriveGuard("SelectDrive", [&] {
        if (Control->OpenDrive(Index) == 0) {
            throw ECvPlainError(QStringLiteral("OpenDrive failed for drive: ") + DriveLetter());
        }
    });
}

// Adds up at most one CD code, the DVD-RAM code and one further DVD code. The combined codes are
// tested before the single ones, as a drive that writes both DVD-R and DVD-RW would otherwise stop
// at DVDR. A drive with CD-R, CD-RW, DVD-RAM, DVD-R and DVD-RW gives CD + DVDRAM + DVDMinus.
int TCDBurnDVDProDrive::GetWritableMediaTypes() {
    return DriveGuard("GetWritableMediaTypes", [&] {
        SelectDrive();
        auto cap = [this](int n) { return Control->Capability(n) != 0; };
        const bool cdr = cap(WriterCap::CDR), cdrw = cap(WriterCap::CDRW), dr = cap(WriterCap::DVDR),
                   drw = cap(WriterCap::DVDRW), pr = cap(WriterCap::DVDPlusR),
                   prw = cap(WriterCap::DVDPlusRW);
        int set = cdr && cdrw ? MediaCode::CD : cdr ? MediaCode::CDR : cdrw ? MediaCode::CDRW : 0;
        if (cap(WriterCap::DVDRAM)) {
            set += MediaCode::DVDRAM;
        }
        if (dr && drw && pr && prw) {
            set += MediaCode::DVDAll;
        } else if (dr && drw) {
            set += MediaCode::DVDMinus;
        } else if (pr && prw) {
            set += MediaCode::DVDPlus;
        } else if (dr) {
            set += MediaCode::DVDR;
        } else if (pr) {
            set += MediaCode::DVDPlusR;
        } else if (drw) {
            set += MediaCode::DVDRW;
        } else if (prw) {
            set += MediaCode::DVDPlusRW;
        }
        return set;
    });
}

bool TCDBurnDVDProDrive::IsRecorder() {
    return DriveGuard("IsRecorder", [&] { return Control->IsRecorder(Index) != 0; });
}

// Tray(false) opens the tray and Tray(true), used by LoadCD, closes it.
void TCDBurnDVDProDrive::EjectCD() {
    DriveGuard("EjectCD", [&] {
        SelectDrive();
        Control->PreEject = true;
        Control->Tray(false);
    });
}

void TCDBurnDVDProDrive::LoadCD() {
    DriveGuard("LoadCD", [&] {
        SelectDrive();
        Control->Tray(true);
    });
}

// Builds the list downwards from the control's maximum and prepends each entry, so the fastest
// ends up last, where TBurnerUI selects it. An unknown maximum gives one "Default" entry with
// speed 0.
void TCDBurnDVDProDrive::GetWriteSpeeds(TSpeedList& list) {
    DriveGuard("GetWriteSpeeds", [&] {
        try {
            SelectDrive();
        } catch (const std::exception&) {
            // An unselectable drive still lists its speeds from what the control knows.
        }
        list.clear();
        const int type = Control->DiscType();
        // No disc counts as CD here, so an empty drive is listed in CD steps.
        const bool cd = type == WriterDisc::CDRW || type == WriterDisc::None || type == WriterDisc::CDROM;
        const int max = Control->MaxWriteSpeed();
        if (max <= 0) {
            list.append({QStringLiteral("Default"), 0});
            return;
        }
        if (!cd) {
            // Goes down by 690 while at least 1380 is left: 5540 lists 1400, 2090, 2780, 3470,
            // 4160, 4850 and 5540. The loop tests at its end, so a maximum below 1380 still yields
            // one entry.
            int s = max;
            do {
                list.prepend({FormatTransferSpeed(s, 1385), s});
                s -= 690;
            } while (s >= 1380);
            return;
        }
        // Steps are 704 from 1200 upwards and 352 below: 2816 lists 352, 704, 1408, 2112 and 2816.
        int s = max;
        while (s > 0) {
            // A rest under 352 becomes 176 and is the last one added, since the next step goes
            // below zero: 528 lists 176 and 528.
            if (s < 352) {
                s = 176;
            }
            list.prepend({FormatTransferSpeed(s, 176), s});
            s = s < 1200 ? s - 352 : s - 704;
        }
    });
}

// Returns 0 once the erase has started, not when it is finished; the end comes through the
// control's events. A refused start returns -1 after its report, with EraseDone and EraseResult
// set first so that a handler reading them sees the final state.
int TCDBurnDVDProDrive::EraseMedia(bool quick) {
    return DriveGuard("EraseMedia", [&] {
        SelectDrive();
        if (Control->Erase(quick) == 0) {
            // Nothing was started, so no end event will come: one failed end report, at once.
            Owner->EraseDone = true;
            Owner->EraseResult = false;
            Owner->ReportEraseProgress(100, true, false);
            return -1;
        }
        StartEraseProgress(quick);
        return 0;
    });
}

bool TCDBurnDVDProDrive::HasMediaInserted() {
    return DriveGuard("HasMediaInserted", [&] {
        SelectDrive();
        return Control->DiscType() != WriterDisc::None;
    });
}

// CDROM has no case of its own and falls to the general CD code; MediumType tells whether such a
// disc can be written.
int TCDBurnDVDProDrive::MediaType() {
    return DriveGuard("MediaType", [&] {
        SelectDrive();
        switch (Control->DiscType()) {
        case WriterDisc::DVDROM:
            return MediaCode::DVDROM;
        case WriterDisc::DVDRAM:
            return MediaCode::DVDRAM;
        case WriterDisc::DVDR:
            return MediaCode::DVDR;
        case WriterDisc::DVDRW:
            return MediaCode::DVDRW;
        case WriterDisc::DVDPlusRW:
            return MediaCode::DVDPlusRW;
        case WriterDisc::DVDPlusR:
            return MediaCode::DVDPlusR;
        case WriterDisc::CDRW:
            return MediaCode::CDRW;
        case WriterDisc::None:
            return MediaCode::None;
        default:
            return MediaCode::CD;
        }
    });
}

int TCDBurnDVDProDrive::MediumType() {
    return DriveGuard("MediumType", [&] {
        SelectDrive();
        switch (Control->DiscType()) {
        case WriterDisc::DVDROM:
            return kMediumReadOnly;
        case WriterDisc::DVDRAM:
        case WriterDisc::DVDRW:
        case WriterDisc::DVDPlusRW:
        case WriterDisc::CDRW:
            return kMediumRewritable;
        case WriterDisc::DVDR:
        case WriterDisc::DVDPlusR:
            return kMediumRecordable;
        case WriterDisc::None:
            return kMediumNone;
        // The control's CDROM type also covers CDs that can still be recorded. One without data
        // counts as recordable, one with data as read-only.
        case WriterDisc::CDROM:
            return Control->DiscHoldsData() ? kMediumReadOnly : kMediumRecordable;
        default:
            return kMediumReadOnly;
        }
    });
}

QString TCDBurnDVDProDrive::MediumTypeDisplay() {
    return MediumClassText(MediumType());
}

QString TCDBurnDVDProDrive::MediaTypeDisplay() {
    return DriveGuard("MediaTypeDisplay", [&] {
        SelectDrive();
        return Control->DiscTypeName(Control->DiscType());
    });
}

// A blank rewritable disc gives false, as there is nothing to erase.
bool TCDBurnDVDProDrive::CanErase() {
    return DriveGuard("CanErase", [&] {
        return HasMediaInserted() && MediumType() == kMediumRewritable && !DiscIsEmpty();
    });
}

// Judges the kind of disc, not its contents: a DVD-R that already holds data still passes, and
// DiscIsEmpty has to be asked as well.
bool TCDBurnDVDProDrive::IsWritableDisc() {
    return DriveGuard("IsWritableDisc", [&] {
        const int medium = MediumType();
        return HasMediaInserted() && (medium == kMediumRecordable || medium == kMediumRewritable);
    });
}

qint64 TCDBurnDVDProDrive::FreeBlocks() {
    return DriveGuard("FreeBlocks", [&]() -> qint64 {
        SelectDrive();
        return HasMediaInserted() ? Control->FreeBlocks() : 0;
    });
}

int TCDBurnDVDProDrive::NumTracks() {
    return DriveGuard("NumTracks", [&] {
        SelectDrive();
        return Control->TrackCount();
    });
}

// A DVD+RW also counts as empty when it has no files, even if the control says it holds data.
// IsWritableDisc runs first and opens the drive, which the later DiscType call relies on. With no
// disc inserted the result is false.
bool TCDBurnDVDProDrive::DiscIsEmpty() {
    return DriveGuard("DiscIsEmpty", [&] {
        if (IsWritableDisc() && Control->DiscHoldsData() == 0) {
            return true;
        }
        return Control->DiscType() == WriterDisc::DVDPlusRW && !DiscHasFiles();
    });
}

QString TCDBurnDVDProDrive::DriveLetter() {
    return Control->DriveLetter(Index);
}

// Sets up the control, adds the files and starts the burn, raising an error if any step before the
// start fails. The speed is a number as listed by GetWriteSpeeds.
void TCDBurnDVDProDrive::BurnISO(TISODisc* disc, int speed, const QString& volumeName) {
    DriveGuard("BurnISO", [&] {
        // This test also opens the drive that the control calls below work on.
        if (!HasMediaInserted()) {
            throw ECvPlainError(QStringLiteral("Please insert a blank cd/dvd disc."));
        }
        ProOwner()->CachingReported = false;
        TWriterControl& c = *Control;
        c.TestWrite = false;
        c.FurtherBurn = true;
        c.SetWriteSpeed(speed);
        c.VolumeType = 1;
        c.ResetImage();
        c.VolumeType = 1;
        c.VolumeIdentifier = volumeName;
        Owner->ReportBurnMessage(QStringLiteral("Reading Directories"));
        std::vector<TISOItemBase*> items;
        disc->GetISOItemList(items);
        for (TISOItemBase* item : items) {
            if (item->IsDirectory()) {
                continue;
            }
            // One file that cannot be added stops the job here, before anything is written.
            if (c.AddFile(item->GetDestinationPath(), item->GetSourcePath()) == 0) {
                throw ECvPlainError(QStringLiteral("Unable to add file ") + item->GetSourcePath() +
                                    QStringLiteral(" to ") + item->GetDestinationPath());
            }
        }
        c.WriteType = 1;
        // The high compatibility mode concerns DVDs, so it is switched off for both CD types.
        const int type = c.DiscType();
        if (type == WriterDisc::CDROM || type == WriterDisc::CDRW) {
            c.DVDHighCompatibilityMode = false;
        }
        if (c.DataSize() == 0) {
            throw ECvPlainError(QStringLiteral("No data to burn"));
        }
        // Closes the session and the disc, so nothing can be added to a recordable disc later.
        c.CloseSession = true;
        c.CloseDisc = true;
        if (c.StartWriting() == 0) {
            throw ECvPlainError(QStringLiteral("Count not start burn process"));
        }
        // Reached just when the control has accepted the job, so a failed start is not marked as
        // burning. Progress and the end then arrive through the handlers set in HookEvents.
        BurningStarted();
    });
}

// Does not open the drive again; the stop is reported by OnWriteCancelled.
void TCDBurnDVDProDrive::CancelBurn() {
    DriveGuard("CancelBurn", [&] { Control->CancelWrite(); });
}
