/*
 * Turns integer handles, media codes and linked item records into calls on the burning core, and
 * turns the core's answers back into plain records and result codes. SetExpectedAPIVersion has to
 * start the core before Init or GetAvailableDrives can succeed. A device from the drive list is
 * then opened into a handle, and the other calls look its drive address up through that handle. An
 * empty address stands for the image recorder, which Burn sends to a file. Failing steps leave
 * their text in FLastError.
 */
#include "platform/burner/BurnApi.h"

#include <QFile>

namespace {
const QString kImageRecorderName = QStringLiteral("Image Recorder");

// Gives the value stored in MediumType. DVDRAM counts as rewritable and gives 3, while a code not
// listed, such as DDCD, gives 0.
int MediumClassOf(const TBurnMediaInfo& media, int code) {
    switch (code) {
    case MediaCode::CDROM:
    case MediaCode::DVDROM:
        return 1;
    case MediaCode::CDR:
    case MediaCode::DVDR:
    case MediaCode::DVDPlusR:
        return 2;
    case MediaCode::CDRW:
    case MediaCode::DVDRW:
    case MediaCode::DVDPlusRW:
    case MediaCode::DVDRAM:
        return 3;
    default:
        return 0;
    }
}

// Walks siblings in the loop and recurses only into folders, so a folder's entry always precedes
// its contents. With an empty starting folder, a directory A holding b.txt yields "/A" with an
// empty source, then "/A/b.txt". A null item ends the walk, so an empty folder still gets its own
// entry.
void FlattenItems(const TBurnApiIsoItem* item, const QString& folder, TIsoTree& tree) {
    for (; item; item = item->NextItem) {
        const QString path = folder + QLatin1Char('/') + item->FileName;
        if (item->IsDirectory) {
            tree.Entries.push_back({path, {}});
            FlattenItems(item->SubDirFirstItem, path, tree);
        } else {
            tree.Entries.push_back({path, item->SourceFilePath});
        }
    }
}
} // namespace

TBurnApi::TBurnApi() = default;

TBurnApi::~TBurnApi() = default;

bool TBurnApi::SetExpectedAPIVersion(int, int, int, int) {
    return FCore.Start();
}

// Keeps the settings even when it returns 6, the result for a core that has not been started.
int TBurnApi::Init(const TBurnApiSettings& settings) {
    FSettings = settings;
    return FCore.Started() ? 0 : 6;
}

void TBurnApi::Done() {
    for (const QString& address : FHandles) {
        if (!address.isEmpty()) {
            FCore.Release(address);
        }
    }
    // FNextHandle is not reset, so handles given out later differ from those dropped here.
    FHandles.clear();
}

std::optional<std::vector<TBurnApiDevice>> TBurnApi::GetAvailableDrives(int mediaCode) {
    if (!FCore.Started()) {
        FLastError = QStringLiteral("The burning library is not started");
        return std::nullopt;
    }
    // The scan runs once per object; later calls list the core's drives again without scanning.
    // Extra addresses therefore have to be set before the first call.
    if (!FScanned) {
        FCore.ScanDrives(FExtra);
        FScanned = true;
    }
    std::vector<TBurnApiDevice> devices;
    int index = 0;
    for (const TCoreDrive& drive : FCore.Drives()) {
        TBurnApiDevice device;
        device.DeviceName = (drive.Identity.Vendor + QLatin1Char(' ') + drive.Identity.Product).trimmed();
        device.HostAdapterName = QStringLiteral("libburn");
        device.DeviceId = index++;
        device.DriveLetter = drive.Identity.Path;
        device.MediaSupported = WritableMediaSet(drive.Identity, drive.Address);
        device.Address = drive.Address;
        // The base speed follows the media code asked for, not the disc in the drive, so all
        // drives of one list share it. Asking for CDR gives 176.
        device.BaseSpeedKBs = mediaCode >= MediaCode::DVDMinus && mediaCode != MediaCode::CDRW &&
                                      mediaCode != MediaCode::CDR && mediaCode != MediaCode::CDROM
                                  ? 1385
                                  : 176;
        device.WriteSpeedsKBs = FCore.WriteSpeeds(drive.Address);
        devices.push_back(device);
    }
    // The recorder comes last and takes the next id: after two drives with ids 0 and 1 it gets 2.
    // Its Address stays empty, which is how Burn recognises it.
    TBurnApiDevice recorder;
    recorder.DeviceName = kImageRecorderName;
    recorder.HostAdapterName = QStringLiteral("image");
    recorder.DeviceId = index;
    recorder.Capabilities = kBurnApiCapImageRecorder;
    recorder.MediaSupported = MediaCode::CD + MediaCode::DVDAll;
    devices.push_back(recorder);
    return devices;
}

// Only records the address under a new number; the drive itself is not touched. Numbering starts
// at 1.
int TBurnApi::OpenDevice(const TBurnApiDevice& device) {
    const int handle = FNextHandle++;
    FHandles.insert(handle, device.Address);
    return handle;
}

void TBurnApi::CloseDevice(int handle) {
    FHandles.remove(handle);
}

// An unknown or closed handle gives an empty string, the same as the image recorder's.
QString TBurnApi::AddressOf(int handle) const {
    return FHandles.value(handle);
}

void TBurnApi::EjectLoadCD(int handle, bool eject) {
    const QString address = AddressOf(handle);
    if (!address.isEmpty()) {
        FCore.Tray(address, eject);
    }
}

// Returns nothing both for a handle without a drive address and for a drive without a disc.
std::optional<TBurnApiCDInfo> TBurnApi::GetCDInfo(int handle) {
    const QString address = AddressOf(handle);
    if (address.isEmpty()) {
        return std::nullopt;
    }
    const TBurnMediaInfo media = FCore.Media(address);
    if (media.State == TBurnDiscState::NoDisc) {
        return std::nullopt;
    }
    TBurnApiCDInfo info;
    info.MediaType = MediaCodeOfProfile(media.Profile);
    info.MediumType = MediumClassOf(media, info.MediaType);
    info.Writable = media.State == TBurnDiscState::Blank || media.State == TBurnDiscState::Appendable;
    // Counts whole 2048-byte blocks, rounding down: 5000 free bytes give 2.
    info.FreeCapacityBlocks = media.FreeBytes / 2048;
    info.EraseModes = media.Erasable ? 1u : 0u;
    info.NumTracks = media.Tracks;
    return info;
}

QString TBurnApi::GetTypeNameOfMedia(int mediaCode) const {
    switch (mediaCode) {
    case MediaCode::CD:
        return QStringLiteral("CD");
    case MediaCode::CDR:
        return QStringLiteral("CD-R");
    case MediaCode::CDRW:
        return QStringLiteral("CD-RW");
    case MediaCode::CDROM:
        return QStringLiteral("CD-ROM");
    case MediaCode::DDCD:
        return QStringLiteral("DDCD");
    case MediaCode::DVDROM:
        return QStringLiteral("DVD-ROM");
    case MediaCode::DVDR:
        return QStringLiteral("DVD-R");
    case MediaCode::DVDRW:
        return QStringLiteral("DVD-RW");
    case MediaCode::DVDPlusR:
        return QStringLiteral("DVD+R");
    case MediaCode::DVDPlusRW:
        return QStringLiteral("DVD+RW");
    case MediaCode::DVDRAM:
        return QStringLiteral("DVD-RAM");
    default:
        return QStringLiteral("Unknown");
    }
}

// Without a readable disc the code is 0 and both modes give 30. A CDRW gives 45 for quick and 650
// for full.
int TBurnApi::GetCDRWErasingTime(int handle, bool quick) {
    const std::optional<TBurnApiCDInfo> info = GetCDInfo(handle);
    const int code = info ? info->MediaType : 0;
    if (quick) {
        return code == MediaCode::CDRW || code == MediaCode::DVDRW || code == MediaCode::DVDPlusRW ? 45 : 30;
    }
    return code == MediaCode::CDRW                                    ? 650
           : code == MediaCode::DVDRW || code == MediaCode::DVDPlusRW ? 1100
                                                                      : 30;
}

int TBurnApi::EraseCDRW(int handle, bool quick) {
    const QString address = AddressOf(handle);
    // A result of -1 means the erase never started; 1 means it started but failed.
    if (address.isEmpty() || !FCore.StartErase(address, quick)) {
        FLastError = FCore.LastError();
        return -1;
    }
    if (!FCore.WaitIdle(address, 100, {})) {
        FLastError = FCore.LastError();
        return 1;
    }
    return 0;
}

// The caller owns the returned track and hands it back through FreeIsoTrack, after any Burn that
// uses it.
TBurnApiIsoTrack* TBurnApi::CreateIsoTrack(const TBurnApiIsoItem* root, const QString& volumeName, int) {
    auto* track = new TBurnApiIsoTrack;
    track->Tree.VolumeId = volumeName;
    FlattenItems(root, QString(), track->Tree);
    return track;
}

void TBurnApi::FreeIsoTrack(TBurnApiIsoTrack* track) {
    delete track;
}

int TBurnApi::Burn(int handle, int format, const TBurnApiWriteCD& write, unsigned, int speedKBs,
                   const TBurnApiProgress& progress) {
    if (format != kBurnApiFormatData || !write.IsoTrack) {
        FLastError = QStringLiteral("Only data discs can be written");
        return 1;
    }
    QString address = AddressOf(handle);
    const bool toImage = address.isEmpty();
    if (toImage) {
        QString fileName;
        // Any answer other than kBurnApiDlgOk, or no dialog callback at all, ends the burn before
        // a file is touched.
        if (!FSettings.UserDialog ||
            FSettings.UserDialog(kBurnApiDlgImageFileName, fileName) != kBurnApiDlgOk) {
            FLastError = QStringLiteral("No image file name was given");
            return 1;
        }
        // The user chose to replace the file; the image is written from its first byte.
        QFile::remove(fileName);
        address = QStringLiteral("stdio:") + fileName;
    }
    if (progress.SetPhase) {
        progress.SetPhase(QStringLiteral("Preparing files"));
    }
    if (!FCore.StartWrite(address, write.IsoTrack->Tree, speedKBs)) {
        FLastError = FCore.LastError();
        if (toImage) {
            // The image address is not in FHandles, so Done would not release it; each way out
            // after StartWrite does so here instead.
            FCore.Release(address);
        }
        return 1;
    }
    QString phase;
    bool cancelled = false;
    // The callback captures locals by reference, which holds only because WaitIdle blocks while
    // using it.
    const bool ok = FCore.WaitIdle(address, 100, [&](const TBurnRunStatus& status) {
        if (FSettings.Idle) {
            FSettings.Idle();
        }
        // Reports a phase only when it changes: "A", "A", "", "B" produce two reports.
        if (!status.Phase.isEmpty() && status.Phase != phase) {
            phase = status.Phase;
            if (progress.SetPhase) {
                progress.SetPhase(phase);
            }
            if (progress.AddLogLine) {
                progress.AddLogLine(0, phase);
            }
        }
        // Called outside the test below so that the percentage is still reported after a cancel.
        const bool stop = progress.Progress && progress.Progress(status.Percent);
        // The flag lets Cancel run once at most, and an idle drive is not cancelled. Waiting then
        // goes on until the core has wound down.
        if (!cancelled && !status.Idle && (stop || (progress.Aborted && progress.Aborted()))) {
            cancelled = true;
            FCore.Cancel(address);
        }
    });
    if (!ok) {
        // A cancel request counts only if the run failed; a burn that still completes returns 0.
        FLastError = cancelled ? QStringLiteral("The burn was cancelled") : FCore.LastError();
    } else if (progress.Progress) {
        progress.Progress(100);
    }
    if (toImage) {
        FCore.Release(address);
    }
    return ok ? 0 : 1;
}
