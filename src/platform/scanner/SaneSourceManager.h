#pragma once
// The source manager on SANE. Sources are SANE's devices, named "vendor model (SANE name)";
// resolution, pixel type and bit depth become the options "resolution", "mode" and "depth"; a
// native transfer reads a page into an image on the calling thread, which alone talks to the
// device; a feeder's pages stay pending until SANE reports no more documents. The dialog's
// requests, a cancel and an abort may come from any thread.
#include "platform/scanner/SaneDevice.h"
#include "platform/scanner/ScanSourceDialog.h"
#include "platform/scanner/ScanSourceManager.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

class TSaneSourceManager : public TScanSourceManager {
public:
    TSaneSourceManager() = default;
    ~TSaneSourceManager() override;

    uint16_t Entry(const twain::TW_IDENTITY& origin, twain::TW_IDENTITY* dest, uint32_t dg, uint16_t dat,
                   uint16_t msg, void* data) override;
    int NextMessage() override;
    void Abort() override;
    void ResetAbort() override;

    // The open device (null outside an open source), for tests that look at its options.
    TSaneDevice* Device() const { return FDevice.get(); }
    // Stops the page being read, as the dialog's Cancel does (from any thread).
    void CancelPage();
    // Runs job on the device's thread before the next message is handled (from any thread).
    void RunOnDevice(TScanDeviceJob job);

private:
    uint16_t Fail(uint16_t condition);
    uint16_t Identity(uint16_t msg, twain::TW_IDENTITY* identity);
    uint16_t OpenSource(twain::TW_IDENTITY* identity);
    void CloseSource();
    uint16_t Capability(uint16_t msg, const twain::TW_CAPABILITY* cap);
    uint16_t UserInterface(uint16_t msg, const twain::TW_USERINTERFACE* ui);
    uint16_t ImageInfo(twain::TW_IMAGEINFO* info);
    uint16_t NativeTransfer(twain::TW_NATIVEXFER* xfer);
    uint16_t PendingTransfers(uint16_t msg, twain::TW_PENDINGXFERS* pending);
    bool StartPage();
    void Post(int message);
    void RunJobs();
    void SetMode(uint16_t pixelType);

    std::unique_ptr<TSaneSession> FSession;
    std::vector<twain::TW_IDENTITY> FIdentities;
    std::vector<QString> FSaneNames;
    size_t FNext = 0;
    std::unique_ptr<TSaneDevice> FDevice;
    uint32_t FNextId = 1;
    std::unique_ptr<TScanSourceDialog> FDialog;
    bool FShowUI = false;
    bool FEnabled = false;
    bool FPageStarted = false;
    double FPageXRes = 0;
    double FPageYRes = 0;
    uint16_t FPixelType = twain::TWPT_RGB;
    uint16_t FCondition = twain::TWCC_SUCCESS;
    // Guards the queues: the dialog and the worker's owner post from other threads.
    std::mutex FLock;
    std::condition_variable FPosted;
    std::deque<int> FQueue;
    std::deque<TScanDeviceJob> FJobs;
    std::atomic<bool> FCancel{false};
    std::atomic<bool> FAborted{false};
    // The last page was cancelled: the feeder's next one is not started.
    bool FPageCancelled = false;
};
