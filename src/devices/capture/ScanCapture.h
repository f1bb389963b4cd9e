#pragma once
// A scan into the library: the scanner is set from the device (its dialog shown, the device's
// resolution, 24-bit colour, its alternate multi-page mode) and every page it delivers is
// written into the import folder under the device's naming rules, added to the library and to
// the capture's import batch, with its thumbnail.
#include "devices/capture/CaptureDevice.h"

#include <QImage>

class TScanner;
class QWidget;

class TScanCapture {
public:
    TScanCapture(TScanner& scanner, const TCaptureSettings& device, TCaptureLibrary& library)
        : FScanner(scanner), FDevice(device), FLibrary(library) {}
    // Scans; the scanner's own failures are shown to the user (over parent), every other one
    // is raised.
    void LoadImageList(QWidget* parent);
    // One page; null when it could not be saved (it then leaves no trace).
    TPict* OnImageAcquired(const QImage& bitmap);
    int AcquiredCount = 0;
    // The resolution the device scans at: its own between 5 and 32000 dpi, else 300.
    static int ScanResolution(int twainDpi);

private:
    TScanner& FScanner;
    const TCaptureSettings& FDevice;
    TCaptureLibrary& FLibrary;
};
