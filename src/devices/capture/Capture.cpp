#include "devices/capture/Capture.h"

#include "Library/Utils/core/AppNames.h"
#include "devices/capture/CameraCapture.h"
#include "devices/capture/CameraForms.h"
#include "devices/capture/ScanCapture.h"
#include "devices/capture/ScanSourceForm.h"
#include "platform/camera/CvWia.h"
#include "platform/scanner/Scanner.h"

#include <QCoreApplication>

namespace {

std::unique_ptr<TScanner>& Scanner() {
    static std::unique_ptr<TScanner> scanner;
    return scanner;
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

void FreeCaptureDevices() {
    Cameras().reset();
    CameraForms().reset();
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
                       const std::function<void(TPict&)>& onImage) {
    TAlbumViewCaptureLibrary library(view);
    library.OnImageAcquired = onImage;
    library.JoinBatch = device.ContinueBatch;
    TScanCapture capture(ProgramScanner(), device, library);
    capture.LoadImageList(parent);
    return capture.AcquiredCount;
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
