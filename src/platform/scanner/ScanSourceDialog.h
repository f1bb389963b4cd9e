#pragma once
// The source's own dialog: the program supplies it (a window of the level above), the SANE
// source opens it when a scanner object asks for the user interface. Scan posts "transfer
// ready", Close posts "close request". The source calls it on the thread that owns the device;
// the dialog reaches the device only through run, whose jobs that thread does between pages.
#include <functional>
#include <memory>

class TSaneDevice;

using TScanDeviceJob = std::function<void(TSaneDevice&)>;
using TScanDeviceRunner = std::function<void(TScanDeviceJob)>;

class TScanSourceDialog {
public:
    virtual ~TScanSourceDialog() = default;
    virtual void Open(TSaneDevice& device, TScanDeviceRunner run, std::function<void()> scan,
                      std::function<void()> close) = 0;
    // A page is being read (Scan and the options are off meanwhile; Cancel stops the page).
    virtual void SetScanning(bool scanning, std::function<void()> cancel) = 0;
    virtual void Close() = 0;
};

using TScanSourceDialogFactory = std::function<std::unique_ptr<TScanSourceDialog>()>;
// Without a factory the source scans at once, as if no dialog had been asked for.
void SetScanSourceDialogFactory(TScanSourceDialogFactory factory);
std::unique_ptr<TScanSourceDialog> CreateScanSourceDialog();
