#pragma once
// The program's scanner: opens the source manager, lists its sources, opens one, sets its
// capabilities, waits on the calling thread for its source's messages (Scan, Close) and hands
// every page of a native transfer to a callback. One object per program run; the program scans
// on the scanner's worker (TScannerWorker).
#include "platform/scanner/ScanSourceManager.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

class EScannerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class ETwainError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Called for each page with its bitmap and the whole parts of the source's resolutions.
using TScanImageCallback = std::function<void(const QImage& bitmap, int xResolution, int yResolution)>;

class TScanner {
public:
    // Raises EScannerError "Only one scanner object is permitted" while another one lives.
    TScanner();
    ~TScanner();
    TScanner(const TScanner&) = delete;
    TScanner& operator=(const TScanner&) = delete;

    void SetProductName(const QString& name);
    void SetShowUI(bool show) { ShowUI = show; }
    void SetXResolution(int dpi) { XResolution = dpi; }
    void SetYResolution(int dpi) { YResolution = dpi; }
    void SetImageType(int type) { ImageType = type; }
    bool SetSourceName(const QString& name) {
        SourceName = name;
        return true;
    }
    void SetKeepOpen(bool keep) { KeepOpen = keep; }
    // Stored for the device's sake; a scan does not depend on it.
    void SetMultiPageTransfers(bool multi) { MultiPageTransfers = multi; }
    // Empty (no error) when no source manager can be opened. Asked on another thread during a
    // scan, the names read before.
    void GetSourceNames(QStringList& names);
    // Scans until the source asks to close; returns at once when there is no source manager.
    void Acquire(const TScanImageCallback& callback);
    // From any thread: ends the scan under way, and any started before ResetAbort.
    void Abort();
    void ResetAbort();

    // Read by tests and the device's settings.
    twain::TW_IDENTITY AppIdentity;
    twain::TW_IDENTITY SourceIdentity;
    bool ShowUI = true;
    int XResolution = 200;
    int YResolution = 200;
    int ImageType = 0;
    QString SourceName;
    bool KeepOpen = false;
    bool MultiPageTransfers = false;
    // The source manager while it is open (tests reach the SANE device through it).
    TScanSourceManager* Manager() const { return FManager.get(); }

private:
    bool CallDSM(bool toSource, uint32_t dg, uint16_t dat, uint16_t msg, void* data, uint16_t* rc = nullptr);
    bool SetCapOneValue(uint16_t cap, uint16_t itemType, int32_t value);
    void ResetPendingXfers();
    void EndXfer(bool& more);
    // False when the source asked to close meanwhile (only while waiting with KeepOpen).
    bool TransferImages(const TScanImageCallback& callback);
    bool ProcessSourceMessage(int message, bool& done, const TScanImageCallback& callback);
    void SourceMessageLoop(const TScanImageCallback& callback);
    void SelectSource();
    bool OpenSourceManager();
    void CloseSourceManager();
    void SetCaps();

    std::unique_ptr<TScanSourceManager> FManager;
    // Guards FManager, FAborted and FLastNames against the calls from other threads.
    std::mutex FAbortLock;
    bool FAborted = false;
    // Held by a scan and a listing: the device list lists on a pool thread while a scan runs.
    std::mutex FUse;
    QStringList FLastNames;
    bool FManagerOpen = false;
    std::vector<twain::TW_IDENTITY> FSources;
    bool OwnsInstance = false;
};
