/*
 * Keeps the program's scanner, cameras, dialogs and workers in function-local statics and runs
 * captures on them. Each capture gets a run record with its own settings, its link to the album
 * view and the capture object. The record sits in a list until the worker reports the end or
 * refuses the start, and that list keeps alive the bare run pointers held by the callbacks.
 * Closing the album view stops the device and makes the run drop further pictures. At shutdown the
 * workers go first, then the runs, then the devices.
 */
#include "devices/capture/Capture.h"

#include "Library/Utils/core/AppNames.h"
#include "devices/capture/CameraCapture.h"
#include "devices/capture/CameraForms.h"
#include "devices/capture/ScanCapture.h"
#include "devices/capture/ScanSourceForm.h"
#include "main/albumview/AlbumView.h"
#include "platform/camera/CameraWorker.h"
#include "platform/camera/CvWia.h"
#include "platform/scanner/Scanner.h"
#include "platform/scanner/ScannerWorker.h"

#include <QCoreApplication>

namespace {

// Returns the holder itself, so callers can test, fill or reset it. Looking never makes the
// object; ProgramScanner does, and the other holders below follow the same pattern.
std::unique_ptr<TScanner>& Scanner() {
    static std::unique_ptr<TScanner> scanner;
    return scanner;
}

std::unique_ptr<TScannerWorker>& ScannerWorker() {
    static std::unique_ptr<TScannerWorker> worker;
    return worker;
}

std::unique_ptr<TCameraWorker>& CameraWorker() {
    static std::unique_ptr<TCameraWorker> worker;
    return worker;
}

// One capture into the album view's library, from its start until its device's worker says it
// ended. A view closed meanwhile stops it and takes no more pictures.
struct TCaptureRun {
    TCaptureRun(TFormAlbumView& view, const TCaptureSettings& device) : Device(device), Library(view) {}
    // Members are freed from the last to the first: Context cuts the view's connection, then the
    // captures go, and only then the library and settings they refer to.
    TCaptureSettings Device;
    TAlbumViewCaptureLibrary Library;
    std::unique_ptr<TScanCapture> Scan;
    std::unique_ptr<TCameraCapture> Camera;
    // Ends the run's connections with it.
    QObject Context;
};

// The captures under way (one per device at most); freed when they end, or with the devices at
// the end.
std::vector<std::unique_ptr<TCaptureRun>>& CaptureRuns() {
    static std::vector<std::unique_ptr<TCaptureRun>> runs;
    return runs;
}

TCaptureRun* NewCaptureRun(TFormAlbumView& view, const TCaptureSettings& device,
                           const std::function<void(TPict&)>& onImage) {
    auto owned = std::make_unique<TCaptureRun>(view, device);
    TCaptureRun* run = owned.get();
    run->Library.OnImageAcquired = onImage;
    run->Library.JoinBatch = device.ContinueBatch;
    // By the time destroyed is emitted the view's own part is already gone, so the handler touches
    // only the run. Forget also keeps the library's destructor from redrawing the view. The run
    // stays in the list, because the worker's end callback still uses it.
    QObject::connect(&view, &QObject::destroyed, &run->Context, [run] {
        run->Library.Forget();
        if (run->Scan && ScannerWorker()) {
            ScannerWorker()->Stop();
        }
        if (run->Camera && CameraWorker()) {
            CameraWorker()->Stop();
        }
    });
    CaptureRuns().push_back(std::move(owned));
    return run;
}

// Erasing frees the run, and with it the library, whose destructor redraws the view if pictures
// were added. A pointer not in the list is ignored.
void DropCaptureRun(TCaptureRun* run) {
    auto& runs = CaptureRuns();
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

// The run's end: it is freed, then done hears its count.
void EndCaptureRun(TCaptureRun* run, int count, const std::function<void(int)>& done) {
    // The count was passed by value, so it outlives the run. Freeing first means the view is
    // already redrawn when done is called.
    DropCaptureRun(run);
    if (done) {
        done(count);
    }
}

} // namespace

TScanner& ProgramScanner() {
    if (!Scanner()) {
        UseScanSourceForm();
        Scanner() = std::make_unique<TScanner>();
        // The name is read once, here, so the application name has to be set before the scanner is
        // first asked for.
        Scanner()->SetProductName(QCoreApplication::applicationName());
    }
    return *Scanner();
}

TCameraWorker& ProgramCameraWorker() {
    if (!CameraWorker()) {
        CameraWorker() = std::make_unique<TCameraWorker>();
    }
    return *CameraWorker();
}

// Asks without making the worker: before the first camera use there is none, and the answer is
// false.
bool CameraBusy() {
    return CameraWorker() && CameraWorker()->Busy();
}

TCameraForms& ProgramCameraForms() {
    if (!CameraForms()) {
        CameraForms() = std::make_unique<TCameraForms>(nullptr, &ProgramCameraWorker());
    }
    return *CameraForms();
}

TCvWia& ProgramCameras() {
    if (!Cameras()) {
        Cameras() = std::make_unique<TCvWia>(GetAppRegistryKey());
        // A bare pointer: the forms have to outlive the cameras, which FreeCaptureDevices ensures
        // by freeing the cameras first.
        Cameras()->Dialogs = &ProgramCameraForms();
        // The handler is looked up at each event, so it can be set, replaced or cleared after the
        // cameras are made. With none set, the event is dropped.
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
    // The captures under way end and their workers are waited for before the devices go; what
    // they still had queued for the window is dropped with them, and nothing more is filed.
    CameraWorker().reset();
    ScannerWorker().reset();
    for (const auto& run : CaptureRuns()) {
        // Sets the added count to zero, so freeing the runs below does not redraw their views.
        run->Library.Forget();
    }
    CaptureRuns().clear();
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
    // Detection is fetched now and kept in the returned function, which therefore does not reach
    // for the program's cameras when it runs later.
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
    TCaptureRun* run = NewCaptureRun(view, device, onImage);
    // The capture is given the run's own copies, not the caller's device, which may be gone before
    // the scan ends.
    run->Scan = std::make_unique<TScanCapture>(ProgramScannerWorker(), run->Device, run->Library);
    // The capture hands its end over as its last act: the run may go from there.
    const bool started =
        run->Scan->LoadImageList(parent, [run, done] { EndCaptureRun(run, run->Scan->AcquiredCount, done); });
    if (!started) {
        // A refused start frees the run at once and done is not called.
        DropCaptureRun(run);
    }
    return 0;
}

int CaptureFromCamera(TFormAlbumView& view, const TCaptureSettings& device, QWidget* parent,
                      const std::function<void(TPict&)>& onImage, std::function<void(int)> done) {
    TCaptureRun* run = NewCaptureRun(view, device, onImage);
    TCvWia& wia = ProgramCameras();
    run->Camera = std::make_unique<TCameraCapture>(wia, run->Device, run->Library, &ProgramCameraWorker());
    run->Camera->Parent = parent;
    // Set before Start, since the worker may ask for a dialog as soon as it runs.
    ProgramCameraForms().SetParent(parent);
    const bool started = ProgramCameraWorker().Start(
        [run, &wia] {
            // The device list only names the cameras: the camera chosen is found here.
            if (!wia.FindDevice(run->Device.Name)) {
                // The cameras are searched again only when the name is not among those already
                // known.
                wia.RefreshDevices();
            }
            run->Camera->LoadImageList(nullptr);
        },
        [run, done](const QString& error) {
            // An empty error is a normal end. The message takes its parent from the run, so it
            // comes before the run is freed; it is not waited for, so done follows while the box
            // is still open.
            if (!error.isEmpty()) {
                ShowCaptureMessage(run->Camera->Parent,
                                   QStringLiteral("Unable to retrieve images from device.\r\nYou might try "
                                                  "again or re-connect the device.:\r\n") +
                                       error,
                                   true);
            }
            EndCaptureRun(run, run->Camera->AcquiredCount, done);
        });
    // As with the scanner, a refused start runs neither callback, so done is not called.
    if (!started) {
        DropCaptureRun(run);
    }
    return 0;
}
