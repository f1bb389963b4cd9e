#pragma once
// The source manager a scanner object talks to: one entry point taking triplets, and the queue
// of messages its open source posts (transfer ready, close request). The program's manager
// answers on SANE; tests put a scripted one in its place.
#include "platform/scanner/TwainTypes.h"

#include <functional>
#include <memory>

class TScanSourceManager {
public:
    virtual ~TScanSourceManager() = default;
    // dest is null for the manager itself, else the identity of the source.
    virtual uint16_t Entry(const twain::TW_IDENTITY& origin, twain::TW_IDENTITY* dest, uint32_t dg,
                           uint16_t dat, uint16_t msg, void* data) = 0;
    // The next message the source posted, waited for on the calling thread (the scanner's
    // worker in the program); 0 once the scan was aborted.
    virtual int NextMessage() = 0;
    // From any thread: ends the scan under way (the page being read is cancelled, the wait for
    // the next message ends) and every scan until ResetAbort.
    virtual void Abort() {}
    virtual void ResetAbort() {}
};

// A null manager stands for a system without scanner support: nothing is listed or scanned.
using TScanSourceManagerFactory = std::function<std::unique_ptr<TScanSourceManager>()>;
std::unique_ptr<TScanSourceManager> CreateScanSourceManager();
// Tests replace the manager; nullptr restores the SANE one.
void SetScanSourceManagerFactory(TScanSourceManagerFactory factory);
