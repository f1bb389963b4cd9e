#pragma once
// A scan into the library: the scanner is set from the device (its dialog shown, the device's
// resolution, 24-bit colour, its alternate multi-page mode) and every page it delivers is
// written into the import folder under the device's naming rules, added to the library and to
// the capture's import batch, with its thumbnail. The scan runs on the scanner's worker; the
// pages are filed here, on the window's thread, as they come.
#include "devices/capture/CaptureDevice.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

class TScannerWorker;

class TScanCapture {
public:
    TScanCapture(TScannerWorker& scanner, const TCaptureSettings& device, TCaptureLibrary& library)
        : FScanner(scanner), FDevice(device), FLibrary(library) {}
    // Starts the scan and returns; done comes once it ended, after its failure (the scanner's,
    // or a page that could not be filed) was shown over parent. False (and no done) while the
    // scanner is busy with another scan.
    bool LoadImageList(QWidget* parent, std::function<void()> done);
    // One page; null when it could not be saved (it then leaves no trace).
    TPict* OnImageAcquired(const QImage& bitmap);
    int AcquiredCount = 0;
    // The resolution the device scans at: its own between 5 and 32000 dpi, else 300.
    static int ScanResolution(int twainDpi);

private:
    void Page(const QImage& bitmap);
    void Finished(const QString& error);
    TScannerWorker& FScanner;
    const TCaptureSettings& FDevice;
    TCaptureLibrary& FLibrary;
    QPointer<QWidget> FParent;
    std::function<void()> FDone;
    // Why filing a page failed; the scan is stopped then.
    QString FPageError;
};
