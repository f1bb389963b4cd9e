/*
 * Burns, erases and writes images through the Nero API in three layers: TCDBurnNero and its drive
 * wrappers face the program, TNero holds the API object and its callbacks, and TNeroDrive holds a
 * device handle and does the work. The API must be connected and the drives listed before anything
 * is burned. A burn blocks the calling thread until the API returns, whereas an erase runs on a
 * TEraseThread while the caller processes events. A cancel only sets a flag, which the next
 * progress callback passes to the API.
 */
#include "export/burning/CDBurnNero.h"

#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/errors/CvException.h"
#include "export/burning/ISODisc.h"

#include <QElapsedTimer>
#include <QFileDialog>
#include <QThread>

#include <cmath>

namespace {
// The static timer starts on the first call, so only the difference between two results has a
// meaning. ElapsedClockMs, when set, takes the timer's place.
qint64 NowMs() {
    static QElapsedTimer timer;
    if (!timer.isValid()) {
        timer.start();
    }
    return TCDBurnBase::ElapsedClockMs ? TCDBurnBase::ElapsedClockMs() : timer.elapsed();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TNeroDrive

TNeroDrive::~TNeroDrive() {
    DisconnectCallback();
    CleanupMediaInfo();
    Close();
}

// Opens the device on first use and keeps the handle. A Handle of 0 means not open, so a repeated
// call does nothing and operations can call this without knowing what ran before.
void TNeroDrive::Open() {
    PlainGuard("TNeroDrive.Open failed: ", [&] {
        if (Handle == 0) {
            Handle = Nero->Api->OpenDevice(DeviceInfo);
        }
    });
}

// Handle returns to 0 even when there is no Api to close it with, so a second Close does nothing
// and a later Open asks for a new handle.
void TNeroDrive::Close() {
    if (Handle != 0 && Nero->Api) {
        Nero->Api->CloseDevice(Handle);
    }
    Handle = 0;
}

QString TNeroDrive::GetDisplayName() const {
    // A device path stands where a drive letter would.
    return DeviceInfo.DriveLetter.isEmpty()
               ? DeviceInfo.DeviceName
               : DeviceInfo.DeviceName + QStringLiteral(" (") + DeviceInfo.DriveLetter + QLatin1Char(')');
}

void TNeroDrive::EjectCD() {
    PlainGuard("TNeroDrive.EjectCD failed: ", [&] {
        Open();
        Nero->Api->EjectLoadCD(Handle, true);
    });
}

void TNeroDrive::LoadCD() {
    PlainGuard("TNeroDrive.LoadCD failed: ", [&] {
        Open();
        Nero->Api->EjectLoadCD(Handle, false);
    });
}

void TNeroDrive::CleanupMediaInfo() {
    MediaInfo.reset();
}

// The old MediaInfo is dropped first, so a read that raises leaves it empty instead of describing
// the disc that was there before.
void TNeroDrive::LoadMediaInfo() {
    PlainGuard("TNeroDrive.LoadMediaInfo failed: ", [&] {
        CleanupMediaInfo();
        Open();
        MediaInfo = PlainGuard("NeroGetCDInfo: ", [&] { return Nero->Api->GetCDInfo(Handle); });
    });
}

void TNeroDrive::GetDefaultWriteSpeeds(TSpeedList& list) {
    for (int speed : DeviceInfo.WriteSpeedsKBs) {
        list.append({FormatTransferSpeed(speed, DeviceInfo.BaseSpeedKBs), speed});
    }
}

// Asks for the drives again, this time for the current media type, and takes the speeds of the
// entry whose adapter and device numbers both match this drive. Without a match nothing is added.
// The list is only appended to; GetWriteSpeeds clears it.
void TNeroDrive::GetMediaWriteSpeeds(TSpeedList& list) {
    PlainGuard("TNeroDrive.GetMediaWriteSpeeds failed: ", [&] {
        const auto devices = Nero->Api->GetAvailableDrives(GetNeroMediaType());
        if (!devices) {
            throw ECvPlainError(QStringLiteral("GetDevicesInfos failed"));
        }
        for (const TBurnApiDevice& device : *devices) {
            if (device.HostAdapterNo == DeviceInfo.HostAdapterNo && device.DeviceId == DeviceInfo.DeviceId) {
                for (int speed : device.WriteSpeedsKBs) {
                    list.append({FormatTransferSpeed(speed, device.BaseSpeedKBs), speed});
                }
            }
        }
    });
}

int TNeroDrive::EraseSeconds(bool quick) {
    return PlainGuard("TNeroDrive.EraseSeconds failed: ", [&] {
        Open();
        return Nero->Api->GetCDRWErasingTime(Handle, quick);
    });
}

// The percentage is estimated from the clock, as the blocking EraseCDRW call hands back nothing
// but a result. That result is returned: 0 for success, -1 when the call raised. The device is
// opened before the worker starts, because the worker uses Handle without opening it.
int TNeroDrive::EraseMedia(bool quick, bool eject) {
    return PlainGuard("TNeroDrive.EraseMedia failed: ", [&] {
        Open();
        EraseExpected = EraseSeconds(quick);
        EraseStartMs = NowMs();
        int result = 0;
        {
            // The thread's destructor joins at the end of this scope, so the final report and the
            // eject come after the worker has ended. If the wait or a report raises, the same join
            // keeps the worker from running on after this call.
            TEraseThread thread(this, quick);
            while (!thread.Finished) {
                // A window frozen for a whole erase would be taken for hung.
                WaitProcessingEvents(500, [&thread] { return thread.Finished.load(); });
                if (thread.Finished) {
                    break;
                }
                const qint64 seconds = (NowMs() - EraseStartMs) / 1000;
                // With 60 seconds expected and 15 gone this gives 25. An expected time of 0 or
                // less gives 0 instead of a division by zero.
                const int percent =
                    EraseExpected > 0 ? int(std::lround(double(seconds) / EraseExpected * 100)) : 0;
                Nero->ReportEraseProgress(this, percent, false, false);
            }
            result = thread.Result;
        }
        Nero->ReportEraseProgress(this, 100, true, result == 0);
        if (eject) {
            EjectCD();
        }
        return result;
    });
}

void TNeroDrive::SaveISOFile(TISODisc* disc, const QString& volumeName, bool isDVD, const QString& fileName) {
    PlainGuard("TNeroDrive.SaveISOFile failed: ", [&] {
        LoadMediaInfo();
        // BurnISO has no parameter for the file name, so it is left here for UserDialog to hand
        // over when the API asks for it.
        Nero->ImageFileName = fileName;
        BurnISO(disc, 0, volumeName, isDVD);
    });
}

void TNeroDrive::BurnISO(TISODisc* disc, int speed, const QString& volumeName, bool isDVD) {
    PlainGuard("TNeroDrive.BurnISO failed: ", [&] {
        Open();
        TBurnApiIsoItem* root = disc->GetISOItemTree();
        TBurnApiIsoTrack* track =
            Nero->Api->CreateIsoTrack(root, volumeName, kBurnApiIsoJoliet | kBurnApiIsoIso9660);
        // Gives the track back to the API on every way out from here, including the exception Burn
        // throws for a failed burn. The track must live until Burn returns, as write.IsoTrack only
        // points at it.
        std::unique_ptr<TBurnApiIsoTrack, std::function<void(TBurnApiIsoTrack*)>> owned(
            track, [this](TBurnApiIsoTrack* t) { Nero->Api->FreeIsoTrack(t); });
        TBurnApiWriteCD write;
        write.IsoTrack = track;
        // isDVD counts only for the image recorder; a real drive takes its type from
        // GetNeroMediaType, so the false passed for disc burns has no effect there.
        if (DeviceInfo.Capabilities & kBurnApiCapImageRecorder) {
            write.MediaType = isDVD ? MediaCode::DVDAll : MediaCode::CDR;
        } else {
            write.MediaType = GetNeroMediaType();
        }
        Burn(kBurnApiFormatData, write, speed);
    });
}

// Runs one burn to its end and throws with the API's last error when the result is not 0. An
// exception from the API becomes result 1, so that the callback is connected again and the disc
// ejected before the failure is raised.
void TNeroDrive::Burn(int format, const TBurnApiWriteCD& data, int speed) {
    PlainGuard("TNeroDrive.Burn failed: ", [&] {
        // Aborted stays true once a burn has been cancelled; without this reset the next burn
        // would be told to stop as well.
        Nero->Aborted = false;
        const TBurnApiProgress progress = Nero->ProgressRecord();
        DisconnectCallback();
        int result = 1;
        try {
            result = Nero->Api->Burn(Handle, format, data, 0xA0C, speed, progress);
        } catch (const std::exception&) {
            result = 1;
        }
        ConnectCallback();
        if (!(DeviceInfo.Capabilities & kBurnApiCapImageRecorder)) {
            EjectCD();
        }
        if (result != 0) {
            throw ECvPlainError(QStringLiteral("Last burn failed: ") + Nero->GetLastError());
        }
    });
}

// ---------------------------------------------------------------------------------------------
// TEraseThread

TEraseThread::TEraseThread(TNeroDrive* drive, bool quick) : Drive(drive), Quick(quick) {
    // Nothing may escape this lambda, since an exception leaving a std::thread function ends the
    // program.
    FThread = std::thread([this] {
        try {
            Result = Drive->Nero->Api->EraseCDRW(Drive->Handle, Quick);
        } catch (...) {
            Result = -1; // reported as a failed erase by the waiting drive
        }
        // Set last, because the waiting drive reads Result as soon as it sees this flag.
        Finished = true;
    });
}

// Destroying a joinable std::thread calls std::terminate. The join waits for the erase to finish,
// however long that takes.
TEraseThread::~TEraseThread() {
    if (FThread.joinable()) {
        FThread.join();
    }
}

// ---------------------------------------------------------------------------------------------
// TNero

TNero::TNero() = default;

// Each drive closes its handle through Api in its destructor, so the list is emptied before Done
// ends the API.
TNero::~TNero() {
    Drives.clear();
    if (Api) {
        Api->ClearErrors();
        Api->Done();
    }
}

void TNero::CheckConnected() {
    if (!Connected && !Connect()) {
        throw ECvPlainError(QStringLiteral("Unable to load Nero API Library"));
    }
}

// Api is created once and kept for later attempts. Settings are initialized only after the version
// has been accepted; a refused version and an exception both give false, and CheckConnected turns
// that into an error.
bool TNero::Connect() {
    try {
        if (!Api) {
            Api = std::make_unique<TBurnApi>();
            Api->SetExtraAddresses(TCDBurnBase::ExtraDriveAddresses());
        }
        Connected = Api->SetExpectedAPIVersion(5, 5, 10, 15);
        if (Connected) {
            InitializeSettings();
        }
    } catch (const std::exception&) {
        return false; // the caller reports a library that does not start
    }
    return Connected;
}

void TNero::InitializeSettings() {
    Settings = TBurnApiSettings{};
    Settings.ApiFolder = NeroAPIPath();
    Settings.Software = QStringLiteral("ahead");
    Settings.LanguageFile = QStringLiteral("nero.txt");
    // A burn blocks the calling thread, so pending events are handled when the API calls this; a
    // cancel from the window can arrive here.
    Settings.Idle = [] {
        ProcessPendingEvents();
        return true;
    };
    Settings.UserDialog = [this](int request, QString& data) { return UserDialog(request, data); };
    const int result = Api->Init(Settings);
    if (result == 1) {
        throw ECvPlainError(QStringLiteral("Nero init failed with invalid arguments"));
    }
    if (result == 6) {
        throw ECvPlainError(QStringLiteral("Nero init failed with cannot lock error"));
    }
    if (result != 0) {
        throw ECvPlainError(QStringLiteral("Nero init failed with unspecified error"));
    }
}

// Answers only the question for an image file name. A name set by SaveISOFile comes first, then
// AskImageFileName if there is one, then a save dialog. An empty choice cancels, and data is
// changed only together with kBurnApiDlgOk.
int TNero::UserDialog(int request, QString& data) {
    if (request != kBurnApiDlgImageFileName) {
        return kBurnApiDlgNotHandled;
    }
    if (!ImageFileName.isEmpty()) {
        data = ImageFileName;
        return kBurnApiDlgOk;
    }
    const QString chosen =
        AskImageFileName ? AskImageFileName()
                         : QFileDialog::getSaveFileName(nullptr, QString(), QStringLiteral("test.iso"),
                                                        QStringLiteral("Image Files (*.iso);;All Files (*)"));
    if (chosen.isEmpty()) {
        return kBurnApiDlgCancel;
    }
    data = chosen;
    return kBurnApiDlgOk;
}

// Destroys the old TNeroDrive objects, so pointers taken from Drives earlier, such as those in the
// TCDBurnNeroDrive wrappers, are invalid afterwards. TCDBurnNero::GetDrives rebuilds the wrappers
// for that reason.
void TNero::GetDrives() {
    PlainGuard("TNero.GetDrives failed: ", [&] {
        CheckConnected();
        Drives.clear();
        const auto devices = Api->GetAvailableDrives(MediaCode::CD);
        if (!devices) {
            throw ECvPlainError(QStringLiteral("GetDevicesInfos failed"));
        }
        for (const TBurnApiDevice& device : *devices) {
            Drives.push_back(std::make_unique<TNeroDrive>(this, device));
        }
    });
}

TNeroDrive* TNero::Drive(int index) const {
    return index >= 0 && index < DriveCount() ? Drives[size_t(index)].get() : nullptr;
}

TNeroDrive* TNero::ImageRecorder() const {
    for (const auto& drive : Drives) {
        if (drive->DeviceInfo.Capabilities & kBurnApiCapImageRecorder) {
            return drive.get();
        }
    }
    return nullptr;
}

QString TNero::GetLastError() const {
    return Api ? Api->GetLastError() : QString();
}

void TNero::ReportEraseProgress(TNeroDrive* drive, int percent, bool done, bool success) {
    if (OnEraseProgress) {
        OnEraseProgress(drive, percent, done, success);
    }
}

// Negative numbers, or a pair that is not in Drives, give the handler a null drive, so it must
// accept one.
void TNero::DriveChange(int hostAdapter, int deviceId) {
    PlainGuard("Error Calling DriveChangeCallback event: ", [&] {
        if (!OnDriveChange) {
            return;
        }
        TNeroDrive* found = nullptr;
        for (const auto& drive : Drives) {
            if (hostAdapter >= 0 && deviceId >= 0 && drive->DeviceInfo.HostAdapterNo == hostAdapter &&
                drive->DeviceInfo.DeviceId == deviceId) {
                found = drive.get();
            }
        }
        OnDriveChange(this, found);
    });
}

// Builds the callbacks for one burn; they capture this, so TNero must outlive it. A non-zero
// answer from OnProgress sets Aborted, and the Aborted callback repeats it until Burn clears the
// flag for the next run. Without a handler the answer is 0 and the burn goes on.
TBurnApiProgress TNero::ProgressRecord() {
    TBurnApiProgress p;
    p.Progress = [this](int percent) {
        return PlainGuard("Error in Nero ProgressCallback: ", [&] {
            const int r = OnProgress ? OnProgress(this, percent) : 0;
            if (r != 0) {
                Aborted = true;
            }
            return r != 0;
        });
    };
    p.Aborted = [this] { return Aborted; };
    p.AddLogLine = [this](int, const QString& text) {
        PlainGuard("Error in Nero LogLineCallback: ", [&] {
            if (OnLogLine) {
                OnLogLine(this, text);
            }
        });
    };
    p.SetPhase = [this](const QString& text) {
        PlainGuard("Error in Nero SetPhaseCallback: ", [&] {
            if (OnSetPhase) {
                OnSetPhase(this, text);
            }
        });
    };
    p.DisableAbort = [] {};
    p.SetMajorPhase = [](int) {};
    p.SubTaskProgress = [](int) { return false; };
    return p;
}

// ---------------------------------------------------------------------------------------------
// TCDBurnNero

TCDBurnNero::TCDBurnNero() : Nero(std::make_unique<TNero>()) {
    Nero->OnEraseProgress = [this](TNeroDrive*, int percent, bool done, bool success) {
        ReportEraseProgress(percent, done, success);
    };
    Nero->OnLogLine = [this](TNero*, const QString& text) { ReportBurnMessage(text); };
    Nero->OnSetPhase = [this](TNero*, const QString& text) { ReportBurnMessage(text); };
    // The way of a cancel: CancelBurn sets CancelRequested, the next progress call returns -1
    // here, and ProgressRecord sets Aborted and answers true to the API. A cancel thus takes
    // effect at a progress call, not at once.
    Nero->OnProgress = [this](TNero*, int percent) {
        ReportBurnProgress(percent);
        return CancelRequested ? -1 : 0;
    };
}

TCDBurnNero::~TCDBurnNero() {
    // The wrappers hold plain pointers to the drives TNero owns, so they go first.
    Drives.clear();
    Nero.reset();
}

int TCDBurnNero::GetDriveCount() {
    return Nero->DriveCount();
}

bool TCDBurnNero::Initialize() {
    return PlainGuard("TCDBurnNero.Initialize failed: ", [&] { return Nero->Connect(); });
}

// Nero->Drives receives what the API lists, Drives only wrappers for the real drives. The recorder
// stays in the first list, where SaveISOImageFile looks it up, so this must have run before an
// image is written.
void TCDBurnNero::GetDrives() {
    PlainGuard("TCDBurnNero.GetDrives failed: ", [&] {
        Nero->GetDrives();
        Drives.clear();
        for (const auto& drive : Nero->Drives) {
            // The image recorder writes image files only; the drive lists offer real drives.
            if (!(drive->DeviceInfo.Capabilities & kBurnApiCapImageRecorder)) {
                Drives.push_back(std::make_unique<TCDBurnNeroDrive>(this, drive.get()));
            }
        }
    });
}

void TCDBurnNero::SaveISOImageFile(TISODisc* disc, const QString& volumeName, const QString& fileName,
                                   bool isDVD) {
    // A cancel left over from an earlier burn would stop this one at its first progress call.
    CancelRequested = false;
    TNeroDrive* drive = Nero->ImageRecorder();
    try {
        if (!drive) {
            throw ECvPlainError(QStringLiteral("No image recorder"));
        }
        SetBurning(true);
        drive->SaveISOFile(disc, volumeName, isDVD, fileName);
        drive->EjectCD();
    } catch (const std::exception& e) {
        // The exception ends here, so the caller learns of a failure from the reports alone. The
        // second argument of ReportBurnComplete is false for an image and true for a disc.
        ReportBurnMessage(QStringLiteral("TCDBurnNeroDrive.SaveISOImageFile failed:: ") +
                          ExceptionMessage(e));
        ReportBurnComplete(false, false);
        return;
    }
    ReportBurnComplete(true, false);
}

// ---------------------------------------------------------------------------------------------
// TCDBurnNeroDrive

void TCDBurnNeroDrive::EjectCD() {
    PlainGuard("TCDBurnNeroDrive.EjectCD failed:: ", [&] { NeroDrive->EjectCD(); });
}

void TCDBurnNeroDrive::LoadCD() {
    PlainGuard("TCDBurnNeroDrive.LoadCD failed:: ", [&] { NeroDrive->LoadCD(); });
}

// The disc is read first because it decides the source: with MediaInfo the API is asked for that
// media type, without it the speeds from the drive listing are used. Both helpers only append,
// hence the clear.
void TCDBurnNeroDrive::GetWriteSpeeds(TSpeedList& list) {
    PlainGuard("TCDBurnNeroDrive.GetWriteSpeeds failed:: ", [&] {
        list.clear();
        NeroDrive->LoadMediaInfo();
        if (NeroDrive->MediaInfo) {
            NeroDrive->GetMediaWriteSpeeds(list);
        } else {
            NeroDrive->GetDefaultWriteSpeeds(list);
        }
    });
}

int TCDBurnNeroDrive::EraseSeconds(bool quick) {
    return PlainGuard("TCDBurnNeroDrive.EraseSeconds failed:: ",
                      [&] { return NeroDrive->EraseSeconds(quick); });
}

int TCDBurnNeroDrive::EraseMedia(bool quick) {
    return PlainGuard("TCDBurnNeroDrive.EraseMedia failed:: ",
                      [&] { return NeroDrive->EraseMedia(quick, false); });
}

void TCDBurnNeroDrive::LoadMediaInfo() {
    PlainGuard("TCDBurnNeroDrive.LoadMediaInfo failed:: ", [&] { NeroDrive->LoadMediaInfo(); });
}

// Works from MediaInfo as last loaded and does not read the disc, so LoadMediaInfo has to run
// first. The same holds for MediaTypeDisplay and CanErase.
QString TCDBurnNeroDrive::MediumTypeDisplay() {
    return NeroDrive->MediaInfo ? MediumClassText(NeroDrive->GetMediumType())
                                : QStringLiteral("No media loaded");
}

QString TCDBurnNeroDrive::MediaTypeDisplay() {
    return NeroDrive->MediaInfo ? NeroDrive->Nero->Api->GetTypeNameOfMedia(NeroDrive->GetNeroMediaType())
                                : QStringLiteral("No media loaded");
}

// Needs bit 0 of EraseModes and at least one track: modes 3 with 2 tracks give true, modes 2 give
// false, and so does a blank disc.
bool TCDBurnNeroDrive::CanErase() {
    return NeroDrive->MediaInfo && (NeroDrive->MediaInfo->EraseModes & 1) && NeroDrive->GetNumTracks() >= 1;
}

// A missing disc throws before BurningStarted and produces no end report. From there on a failure
// is caught and becomes a message and a failed end, so a started burn reports its end once.
void TCDBurnNeroDrive::BurnISO(TISODisc* disc, int speed, const QString& volumeName) {
    PlainGuard("TCDBurnNeroDrive.BurnISO failed:: ", [&] {
        NeroOwner()->CancelRequested = false;
        if (!HasMediaInserted()) {
            throw ECvPlainError(QStringLiteral("Please insert a blank cd/dvd disc."));
        }
        try {
            BurningStarted();
            NeroDrive->BurnISO(disc, speed, volumeName, false);
        } catch (const std::exception& e) {
            Owner->ReportBurnMessage(ExceptionMessage(e));
            Owner->ReportBurnComplete(false, true);
            return;
        }
        Owner->ReportBurnComplete(true, true);
    });
}

// Returns while the burn is still running; its end comes through the report in BurnISO.
void TCDBurnNeroDrive::CancelBurn() {
    NeroOwner()->CancelRequested = true;
}
