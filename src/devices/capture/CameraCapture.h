#pragma once
// A camera's pictures into the library: the user chooses among them, each chosen one is
// transferred into a private temporary folder and moved unchanged, or converted to the
// device's format, into the import folder under its naming rules; it joins the library and the
// capture's import batch with its thumbnail. The camera's part runs on the camera's worker; each
// picture is filed on the window's thread.
#include "devices/capture/CaptureDevice.h"

#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

class TCameraWorker;
class TCvWia;
class TCvWiaDevice;
class TCvWiaFile;

class TCameraCapture {
public:
    // Without a worker everything runs on the calling thread.
    TCameraCapture(TCvWia& wia, const TCaptureSettings& device, TCaptureLibrary& library,
                   TCameraWorker* worker = nullptr)
        : FWia(wia), FDevice(device), FLibrary(library), FWorker(worker) {}
    // On the worker: false when the camera is gone or nothing was chosen; the busy camera's
    // message is shown over parent (or Parent, set on the window's thread, with a worker).
    bool LoadImageList(QWidget* parent);
    QPointer<QWidget> Parent;
    // One transferred picture; null when it could not be saved (it then leaves the library).
    TPict* OnImageAcquired(TCvWiaDevice& device, TCvWiaFile& file);
    int AcquiredCount = 0;

private:
    TCvWia& FWia;
    const TCaptureSettings& FDevice;
    TCaptureLibrary& FLibrary;
    TCameraWorker* FWorker;
    std::unique_ptr<QTemporaryDir> FTemp;
    int FTempCount = 0;
    // Files a picture filed on the window's thread left behind. Freeing a file's blocks can wait
    // for the disk (an online discard), so the worker removes them once the window is done.
    QStringList FLeftovers;
};
