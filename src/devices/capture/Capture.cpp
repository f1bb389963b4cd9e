#include "devices/capture/Capture.h"

#include "Library/Utils/core/AppNames.h"
#include "devices/capture/CameraCapture.h"
#include "devices/capture/CameraForms.h"
#include "devices/capture/ScanCapture.h"
#include "devices/capture/ScanSourceForm.h"
#include "main/albumview/AlbumView.h"
#include "platform/camera/CvWia.h"
#include "platform/scanner/Scanner.h"
#include "platform/scanner/ScannerWorker.h"

#include <QCoreApplication>

namespace {

std::unique_ptr<TScanner>& Scanner() {
    static std::unique_ptr<TScanner> scanner;
    return scanner;
}

std::unique_ptr<TScannerWorker>& ScannerWorker() {
    static std::unique_ptr<TScannerWorker> worker;
    return worker;
}

// One scan into the album view's library, from its start until the scanner's worker says it
// ended. A view closed meanwhile stops the scan and takes no more pages.
struct TScanRun {
    TScanRun(TFormAlbumView& view, const TCaptureSettings& device) : Device(device), Library(view) {}
    TCaptureSettings Device;
    TAlbumViewCaptureLibrary Library;
    std::unique_ptr<TScanCapture> Capture;
    // Ends the run's connections with it.
    QObject Context;
};

// The scans under way (one at most); freed when they end, or with the scanner at the end.
std::vector<std::unique_ptr<TScanRun>>& ScanRuns() {
    static std::vector<std::unique_ptr<TScanRun>> runs;
    return runs;
}

void DropScanRun(TScanRun* run) {
    auto& runs = ScanRuns();
    for (auto it = runs.begin(); it != runs.end(); ++it) {
        if (it->get() == run) {
            runs.erase(it);
            return;
        }
    }
}

std::unique_ptr<TCvWia>& Cameras() {
    static std::unique_ptr<TCvWia> wia;
    return wia;
}

std::unique_ptr<TCameraForms>& CameraForms() {
    static std::unique_ptr<TCameraForms> forms;
    return forms;
}

std::function<void(const QString&, const QString&)>& CameraEvents() {
    static std::function<void(const QString&, const QString&)> handler;
    return handler;
}

} // namespace

TScanner& ProgramScanner() {
    if (!Scanner()) {
        UseScanSourceForm();
        Scanner() = std::make_unique<TScanner>();
        Scanner()->SetProductName(QCoreApplication::applicationName());
    }
    return *Scanner();
}

TCameraForms& ProgramCameraForms() {
    if (!CameraForms()) {
        CameraForms() = std::make_unique<TCameraForms>();
    }
    return *CameraForms();
}

TCvWia& ProgramCameras() {
    if (!Cameras()) {
        Cameras() = std::make_unique<TCvWia>(GetAppRegistryKey());
        Cameras()->Dialogs = &ProgramCameraForms();
        Cameras()->OnDeviceEvent = [](const QString& id, const QString& device) {
            if (CameraEvents()) {
                CameraEvents()(id, device);
            }
        };
    }
    return *Cameras();
}

TScannerWorker& ProgramScannerWorker() {
    if (!ScannerWorker()) {
        ScannerWorker() = std::make_unique<TScannerWorker>(ProgramScanner());
    }
    return *ScannerWorker();
}

bool ScannerBusy() {
    return ScannerWorker() && ScannerWorker()->Busy();
}

void FreeCaptureDevices() {
    Cameras().reset();
    CameraForms().reset();
    // The scan under way ends and its worker is waited for before the scanner goes; its pages
    // still queued are dropped with it, and nothing more is filed.
    ScannerWorker().reset();
    for (const auto& run : ScanRuns()) {
        run->Library.Forget();
    }
    ScanRuns().clear();
    Scanner().reset();
}

QStringList CaptureScannerNames() {
    QStringList names;
    ProgramScanner().GetSourceNames(names);
    return names;
}

std::function<QStringList()> CaptureCameraNames() {
    return [detect = ProgramCameras().Detection()] {
        QStringList names;
        for (const TCameraInfo& info : detect()) {
            names << CameraName(info);
        }
        return names;
    };
}

void SetCameraEventHandler(std::function<void(const QString&, const QString&)> handler) {
    CameraEvents() = std::move(handler);
}

int CaptureFromScanner(TFormAlbumView& view, const TCaptureSettings& device, QWidget* parent,
                       const std::function<void(TPict&)>& onImage, std::function<void(int)> done) {
    auto owned = std::make_unique<TScanRun>(view, device);
    TScanRun* run = owned.get();
    run->Library.OnImageAcquired = onImage;
    run->Library.JoinBatch = device.ContinueBatch;
    run->Capture = std::make_unique<TScanCapture>(ProgramScannerWorker(), run->Device, run->Library);
    // A view gone meanwhile is neither filled nor redrawn, and the scan stops.
    QObject::connect(&view, &QObject::destroyed, &run->Context, [run] {
        run->Library.Forget();
        if (ScannerWorker()) {
            ScannerWorker()->Stop();
        }
    });
    ScanRuns().push_back(std::move(owned));
    // The capture hands its end over as its last act: the run may go from there.
    const bool started = run->Capture->LoadImageList(parent, [run, done] {
        const int count = run->Capture->AcquiredCount;
        DropScanRun(run);
        if (done) {
            done(count);
        }
    });
    if (!started) {
        DropScanRun(run);
    }
    return 0;
}

int CaptureFromCamera(TFormAlbumView& view, const TCaptureSettings& device, QWidget* parent,
                      const std::function<void(TPict&)>& onImage) {
    TAlbumViewCaptureLibrary library(view);
    library.OnImageAcquired = onImage;
    library.JoinBatch = device.ContinueBatch;
    TCvWia& wia = ProgramCameras();
    // The device list only names the cameras: the camera chosen is found here.
    if (!wia.FindDevice(device.Name)) {
        wia.RefreshDevices();
    }
    TCameraCapture capture(wia, device, library);
    capture.LoadImageList(parent);
    return capture.AcquiredCount;
}
