/*
 * Writes discs and image files through one TBurnerComponent, which the library object owns and its
 * drives share. Both kinds of write take the same path: set the options, start a new image, add
 * the tree, prepare, start, then wait. The component's write-done event reports the result and
 * sets WriteDone, which ends the wait. The component works on one selected device at a time, so
 * drive methods such as MediaType select their own before they ask it anything.
 */
#include "export/burning/CDBurnMagic.h"

#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/errors/CvException.h"
#include "export/burning/ISODisc.h"

#include <QThread>

#include <cmath>

namespace {
// For EraseMedia the prefix reads "TCDBurnMagicDrive.EraseMedia failed: ". It is kept in a local
// because constData() points into it during the call. decltype(auto) hands the body's result on
// with its own type.
template <class F> decltype(auto) MagicDriveGuard(const char* operation, F&& body) {
    const QByteArray prefix = QByteArray("TCDBurnMagicDrive.") + operation + " failed: ";
    return PlainGuard(prefix.constData(), std::forward<F>(body));
}

struct DiscTypeRow {
    const char* Name;
    int Media;
    int Medium;
};
// The component's disc types 0 to 14.
const DiscTypeRow kDiscTypes[] = {
    {"UNKNOWN", 0, 255},  {"CD-ROM", 1, 1},   {"CD-R", 257, 2},    {"CD-RW", 129, 3},   {"DVD-ROM", 512, 1},
    {"DVD-R", 2052, 2},   {"DVD-RAM", 16, 3}, {"DVD-RW", 4100, 3}, {"DVD-RW", 4100, 3}, {"DVD-RW", 4100, 2},
    {"DVD+RW", 16392, 3}, {"DVD+R", 8200, 2}, {"DDCD-ROM", 2, 1},  {"DDCD-R", 2, 2},    {"DDCD-RW", 2, 3}};

// The type is the row index, so the order of kDiscTypes matters: 11 gives DVD+R, 8200 and 2. Names
// could not be the key, as 7 to 9 are all DVD-RW but 9 has another medium class. Types below 0 or
// above 14 get a separate row that differs from type 0, which HasMediaInserted takes for no disc.
const DiscTypeRow& RowOf(int type) {
    static const DiscTypeRow other{"UNKNOWN", 257, 1};
    return type >= 0 && type < int(std::size(kDiscTypes)) ? kDiscTypes[type] : other;
}

} // namespace

TCDBurnMagic::TCDBurnMagic() {
    PlainGuard("TCDBurnMagic.Create failed: ", [&] {
        Burner = std::make_unique<TBurnerComponent>();
        Burner->SetExtraAddresses(ExtraDriveAddresses());
        Burner->OnEraseDone = [this](bool failed) { ReportEraseProgress(100, true, !failed); };
        Burner->OnDebugMessage = [this](const QString& text, int) { ReportBurnMessage(text); };
        // Reports the end of a started write; an empty error means success. ImageMode is read when
        // the event comes, so it must be set before the write starts. The report's second argument
        // is true for a disc and false for an image.
        Burner->OnWriteDone = [this](const QString& error) {
            WriteDone = true;
            if (error.isEmpty()) {
                ReportBurnMessage(QStringLiteral("Burn process completed successfully"));
                ReportBurnComplete(true, !ImageMode);
            } else {
                ReportBurnMessage(QStringLiteral("Burn process failed: ") + error);
                ReportBurnComplete(false, !ImageMode);
            }
        };
    });
}

// The drives hold plain pointers to the component, so they go before it.
TCDBurnMagic::~TCDBurnMagic() {
    Drives.clear();
    if (Burner) {
        Burner->ReleaseDeviceAccess();
    }
    Burner.reset();
}

int TCDBurnMagic::GetDriveCount() {
    return int(Burner->DeviceList().size());
}

bool TCDBurnMagic::Initialize() {
    return PlainGuard("TCDBurnMagic.Initialize failed: ",
                      [&] { return Burner->InitializeDeviceAccess(true, {}); });
}

// A drive keeps only its position in DeviceList and looks its entry up again on each use, so this
// has to run again when the list changes.
void TCDBurnMagic::GetDrives() {
    PlainGuard("TCDBurnMagic.GetDrives failed: ", [&] {
        Drives.clear();
        for (int i = 0; i < GetDriveCount(); ++i) {
            Drives.push_back(std::make_unique<TCDBurnMagicDrive>(this, i));
        }
    });
}

// Both callers run NewImage first, so the tree goes into a new image. A file must have a Parent,
// since its target folder is read from there.
void TCDBurnMagic::FillFileSystem(TISODisc* disc) {
    std::vector<TISOItemBase*> items;
    disc->GetISOItemList(items);
    for (TISOItemBase* item : items) {
        if (item->IsDirectory()) {
            Burner->CreateFolder(item->GetDestinationPath());
        } else {
            // The disc name may differ from the source file's name (the library index goes on as
            // Am_Ndx.sq3), so the item's own name is passed along.
            Burner->InsertFile(item->Parent->GetDestinationPath(), item->GetSourcePath(), 0, item->Name);
        }
    }
}

// The caller must clear WriteDone before starting the write. Each round waits up to 100 ms while
// processing events, so the write-done event can arrive and the window stays responsive.
void TCDBurnMagic::WaitForWrite() {
    while (!WriteDone) {
        try {
            WaitProcessingEvents(100, [this] { return WriteDone; });
        } catch (const std::exception&) {
            break; // the write's end is reported by the component whatever the wait does
        }
        try {
            const qint64 blocks = Burner->BlocksToWrite();
            // Bytes become 2048-byte blocks first: 307,200 bytes are 150 blocks, which is 25
            // percent of 600. A total of 0 is skipped, as it would be the divisor.
            if (blocks > 0) {
                ReportBurnProgress(
                    int(std::lround(double(Burner->BytesWritten() / 2048) / double(blocks) * 100)));
            }
        } catch (const std::exception&) {
            // Progress is only shown; the write goes on and its end still arrives.
        }
    }
}

void TCDBurnMagic::SaveISOImageFile(TISODisc* disc, const QString& volumeName, const QString& fileName,
                                    bool) {
    PlainGuard("TCDBurnMagicDrive.SaveISOImageFile failed: ", [&] {
        ImageMode = true;
        Burner->JolietFileSystem = Burner->FinalizeTrack = Burner->FinalizeDisc = true;
        Burner->IdVolume = volumeName;
        Burner->NewImage();
        // Cleared before the write starts; a true left from the last write would end WaitForWrite
        // at once.
        WriteDone = false;
        FillFileSystem(disc);
        SetBurning(true);
        ReportBurnMessage(QStringLiteral("Preparing files"));
        if (!Burner->Prepare(true)) {
            ReportBurnMessage(QStringLiteral("Prepare failed"));
            ReportBurnComplete(false, false);
        } else if (Burner->WriteImage(fileName, false) == -1) {
            // WriteImage answers -1 for a started write, where BurnToDisc answers true. Only a
            // started write is waited for; the two failure branches report the end themselves.
            WaitForWrite();
        } else {
            ReportBurnMessage(QStringLiteral("Burn failed"));
            ReportBurnComplete(false, false);
        }
    });
}

// ---------------------------------------------------------------------------------------------
// TCDBurnMagicDrive

QString TCDBurnMagicDrive::Entry() const {
    const QStringList list = Burner->DeviceList();
    return Index >= 0 && Index < list.size() ? list[Index] : QString();
}

QString TCDBurnMagicDrive::GetDisplayName() {
    return Entry();
}

void TCDBurnMagicDrive::SelectDrive() {
    Burner->SelectDevice(Entry());
}

QString TCDBurnMagicDrive::DriveLetter() {
    // The device path follows the entry's first comma.
    const QString entry = Entry();
    // An entry such as "Recorder,/dev/sr0" gives "/dev/sr0"; further commas stay in the path.
    const int comma = int(entry.indexOf(u','));
    return comma < 0 ? QStringLiteral("?") : entry.mid(comma + 1);
}

int TCDBurnMagicDrive::GetWritableMediaTypes() {
    return MagicDriveGuard("GetWritableMediaTypes", [&] {
        SelectDrive();
        return WritableMediaSet(Burner->Capabilities());
    });
}

void TCDBurnMagicDrive::EjectCD() {
    MagicDriveGuard("EjectCD", [&] {
        SelectDrive();
        Burner->Tray(true);
    });
}

void TCDBurnMagicDrive::LoadCD() {
    MagicDriveGuard("LoadCD", [&] {
        SelectDrive();
        Burner->Tray(false);
    });
}

// Finds the speeds by trial: each candidate from the maximum down is set on the device and read
// back, and one whose text is already listed is dropped. Prepending while going down leaves the
// list in rising order. The last value tried stays set until BurnISO sets the chosen one.
void TCDBurnMagicDrive::GetWriteSpeeds(TSpeedList& list) {
    MagicDriveGuard("GetWriteSpeeds", [&] {
        SelectDrive();
        list.clear();
        const int type = Burner->DiscType();
        const int max = Burner->DeviceMaxWriteSpeed();
        if (type < 4) {
            // A maximum of 704 tries 704, 528, 352 and 176. The value kept is the one asked for,
            // so among equal texts the highest stays; the branch below keeps the speed read back.
            for (int v = max; v > 0; v -= 176) {
                Burner->SetWriteSpeed(v);
                const QString text = FormatCDSpeed(Burner->CurrentWriteSpeed());
                if (!SpeedListHasText(list, text)) {
                    list.prepend({text, v});
                }
            }
        } else {
            for (int v = max; v > 0; v -= 700) {
                Burner->SetWriteSpeed(v);
                const int current = Burner->CurrentWriteSpeed();
                const QString text = FormatDVDSpeed(current);
                if (!SpeedListHasText(list, text)) {
                    list.prepend({text, current});
                }
            }
        }
        list.append({QStringLiteral("Max"), 0});
    });
}

// Returns as soon as the erase has started: 0 means it is running, -1 that it did not start. The
// end of a running erase is reported by OnEraseDone.
int TCDBurnMagicDrive::EraseMedia(bool quick) {
    return MagicDriveGuard("EraseMedia", [&] {
        SelectDrive();
        if (!Burner->Erase(quick)) {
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

bool TCDBurnMagicDrive::HasMediaInserted() {
    return MagicDriveGuard("HasMediaInserted", [&] {
        SelectDrive();
        return Burner->DiscType() != 0;
    });
}

int TCDBurnMagicDrive::MediaType() {
    return MagicDriveGuard("MediaType", [&] {
        SelectDrive();
        return RowOf(Burner->DiscType()).Media;
    });
}

int TCDBurnMagicDrive::MediumType() {
    return MagicDriveGuard("MediumType", [&] {
        SelectDrive();
        return RowOf(Burner->DiscType()).Medium;
    });
}

QString TCDBurnMagicDrive::MediaTypeDisplay() {
    return MagicDriveGuard("MediaTypeDisplay", [&] {
        SelectDrive();
        return QString::fromLatin1(RowOf(Burner->DiscType()).Name);
    });
}

bool TCDBurnMagicDrive::CanErase() {
    return MagicDriveGuard("CanErase", [&] {
        return HasMediaInserted() && MediumType() == kMediumRewritable && !DiscIsEmpty();
    });
}

bool TCDBurnMagicDrive::IsWritableDisc() {
    return MagicDriveGuard("IsWritableDisc", [&] {
        const int medium = MediumType();
        return HasMediaInserted() && (medium == kMediumRecordable || medium == kMediumRewritable);
    });
}

qint64 TCDBurnMagicDrive::FreeBlocks() {
    return MagicDriveGuard("FreeBlocks", [&]() -> qint64 {
        SelectDrive();
        return HasMediaInserted() ? Burner->FreeBlocks() : 0;
    });
}

int TCDBurnMagicDrive::NumTracks() {
    return MagicDriveGuard("NumTracks", [&] {
        SelectDrive();
        return Burner->TrackCount();
    });
}

bool TCDBurnMagicDrive::DiscIsEmpty() {
    return MagicDriveGuard("DiscIsEmpty", [&] {
        if (Burner->RecordedData() == 0 && HasMediaInserted()) {
            return true;
        }
        // A DVD+RW without files counts as empty even when recorded data is reported; another disc
        // type with recorded data does not.
        return MediaType() == MediaCode::DVDPlusRW && !DiscHasFiles();
    });
}

// A missing disc throws before anything is changed. A failed prepare or start reports its own end
// and returns, while a started write is waited for and has its end reported by OnWriteDone. Each
// step has its own guard, whose prefix names it.
void TCDBurnMagicDrive::BurnISO(TISODisc* disc, int speed, const QString& volumeName) {
    MagicDriveGuard("BurnISO", [&] {
        if (!HasMediaInserted()) {
            throw ECvPlainError(QStringLiteral("Please insert a blank cd/dvd disc."));
        }
        TCDBurnMagic& owner = *MagicOwner();
        owner.ImageMode = false;
        PlainGuard("Initialize: ", [&] {
            Burner->JolietFileSystem = Burner->UnderrunProtection = true;
            Burner->FinalizeTrack = Burner->FinalizeDisc = true;
            Burner->IdVolume = volumeName;
            // The speed chosen in the window reaches the device.
            Burner->SetWriteSpeed(speed);
            Burner->NewImage();
            owner.WriteDone = false;
        });
        PlainGuard("BuildList: ", [&] { owner.FillFileSystem(disc); });
        const bool prepared = PlainGuard("BurningStarted: ", [&] {
            BurningStarted();
            Owner->ReportBurnMessage(QStringLiteral("Preparing files"));
            if (!Burner->Prepare(false)) {
                Owner->ReportBurnMessage(QStringLiteral("Prepare failed"));
                Owner->ReportBurnComplete(false, true);
                return false;
            }
            return true;
        });
        if (!prepared) {
            return;
        }
        const bool started = PlainGuard("BurnCD: ", [&] {
            try {
                if (!Burner->BurnToDisc()) {
                    Owner->ReportBurnMessage(QStringLiteral("Burn failed"));
                    Owner->ReportBurnComplete(false, true);
                    return false;
                }
            } catch (...) {
                // A raise after BurningStarted must not leave the flag set for a waiting cancel.
                Owner->SetBurning(false);
                throw;
            }
            return true;
        });
        if (started) {
            owner.WaitForWrite();
        }
    });
}

void TCDBurnMagicDrive::CancelBurn() {
    MagicDriveGuard("CancelBurn", [&] { Burner->Abort(); });
}
