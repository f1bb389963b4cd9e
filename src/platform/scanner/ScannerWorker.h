#pragma once
// The program's scanner on a thread of its own: that thread alone calls the scanner (its source
// manager and the open SANE device); the window starts a scan and hears of its pages and its end
// through queued calls, so no window event waits on the device and none runs inside a device
// call. Made, used and freed on the window's thread; freeing it ends the scan and waits for it.
#include <QImage>
#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class TScanner;

class TScannerWorker {
public:
    using TSetup = std::function<void(TScanner&)>;
    using TPage = std::function<void(const QImage& page, int xResolution, int yResolution)>;
    using TFinished = std::function<void(const QString& error)>;

    explicit TScannerWorker(TScanner& scanner);
    ~TScannerWorker();
    TScannerWorker(const TScannerWorker&) = delete;
    TScannerWorker& operator=(const TScannerWorker&) = delete;

    // A scan runs (from Start until its finished call).
    bool Busy() const { return FBusy; }
    // Sets the scanner up and scans on the worker; page and finished come on the window's thread,
    // finished last with the scan's error (empty when none). False while a scan runs.
    bool Start(TSetup setup, TPage page, TFinished finished);
    // Ends the scan under way: the page being read is cancelled and the source closes.
    void Stop();

private:
    TScanner& FScanner;
    QThread FThread;
    // Lives on the worker: the scans are queued to it.
    std::unique_ptr<QObject> FWorkerSide;
    // Lives on the window's thread: results still queued when it goes are dropped with it.
    std::unique_ptr<QObject> FWindowSide;
    std::atomic<bool> FBusy{false};
    std::atomic<bool> FStopping{false};
};
