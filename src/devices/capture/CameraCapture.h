#pragma once
// A camera's pictures into the library: the user chooses among them, each chosen one is
// transferred into a private temporary folder and moved unchanged, or converted to the
// device's format, into the import folder under its naming rules; it joins the library and the
// capture's import batch with its thumbnail.
#include "devices/capture/CaptureDevice.h"

#include <QTemporaryDir>

class TCvWia;
class TCvWiaDevice;
class TCvWiaFile;
class QWidget;

class TCameraCapture {
public:
    TCameraCapture(TCvWia& wia, const TCaptureSettings& device, TCaptureLibrary& library)
        : FWia(wia), FDevice(device), FLibrary(library) {}
    // False when the camera is gone or nothing was chosen; the busy camera's message is shown.
    bool LoadImageList(QWidget* parent);
    // One transferred picture; null when it could not be saved (it then leaves the library).
    TPict* OnImageAcquired(TCvWiaDevice& device, TCvWiaFile& file);
    int AcquiredCount = 0;

private:
    TCvWia& FWia;
    const TCaptureSettings& FDevice;
    TCaptureLibrary& FLibrary;
    std::unique_ptr<QTemporaryDir> FTemp;
    int FTempCount = 0;
};
