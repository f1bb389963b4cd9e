/*
 * Drives a scan as a conversation of triplets, each of them sent through CallDSM. Acquire opens
 * the manager and a source, sends the settings, enables the source and runs the message loop until
 * the source asks to close or the scan is aborted. A transfer-ready message leads to
 * TransferImages, which gives each page to the callback before acknowledging it to the source.
 * FUse is held for a whole scan or listing; FAbortLock is never held across a scan, so Abort can
 * reach the manager while a scan waits.
 */
#include "platform/scanner/Scanner.h"

using namespace twain;

namespace {

bool gInstance = false;

// A failing image-information request is asked this often before the transfer ends.
constexpr int kImageInfoTries = 3;

} // namespace

TScanner::TScanner() {
    // A throw here leaves the flag set for the living scanner, because no destructor runs for an
    // object whose constructor threw.
    if (gInstance) {
        throw EScannerError("Only one scanner object is permitted");
    }
    AppIdentity.MajorNum = 1;
    AppIdentity.MinorNum = 0;
    AppIdentity.Language = 2;
    AppIdentity.Country = 1;
    AppIdentity.ProtocolMajor = 1;
    AppIdentity.ProtocolMinor = 5;
    AppIdentity.SupportedGroups = DG_CONTROL | DG_IMAGE;
    gInstance = true;
    OwnsInstance = true;
}

TScanner::~TScanner() {
    // The manager goes while the flag is still set, so no second scanner can exist beside the old
    // manager.
    CloseSourceManager();
    FSources.clear();
    if (OwnsInstance) {
        gInstance = false;
    }
}

void TScanner::SetProductName(const QString& name) {
    AppIdentity.ProductName = name.left(32);
}

// True means TWRC_SUCCESS, or TWRC_CHECKSTATUS with a clean condition code. TWRC_XFERDONE and
// TWRC_DSEVENT therefore give false, and callers expecting them must pass rc and read it. Without
// a manager rc is left unwritten, so callers preset it to TWRC_FAILURE.
bool TScanner::CallDSM(bool toSource, uint32_t dg, uint16_t dat, uint16_t msg, void* data, uint16_t* rc) {
    if (!FManager) {
        return false;
    }
    uint16_t code = TWRC_FAILURE;
    try {
        code = FManager->Entry(AppIdentity, toSource ? &SourceIdentity : nullptr, dg, dat, msg, data);
    } catch (const std::exception&) {
        // A failing call is a failing return code; the caller decides what it means.
        code = TWRC_FAILURE;
    }
    if (rc) {
        *rc = code;
    }
    if (code == TWRC_SUCCESS) {
        return true;
    }
    // Entry is called directly here: through CallDSM, a failing status request would ask for its
    // own status without end.
    TW_STATUS status;
    FManager->Entry(AppIdentity, toSource ? &SourceIdentity : nullptr, DG_CONTROL, DAT_STATUS, MSG_GET,
                    &status);
    return code == TWRC_CHECKSTATUS && status.ConditionCode == TWCC_SUCCESS;
}

bool TScanner::SetCapOneValue(uint16_t cap, uint16_t itemType, int32_t value) {
    TW_CAPABILITY capability;
    capability.Cap = cap;
    capability.ConType = TWON_ONEVALUE;
    capability.ItemType = itemType;
    capability.Item = value;
    return CallDSM(true, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &capability);
}

void TScanner::ResetPendingXfers() {
    TW_PENDINGXFERS pending;
    CallDSM(true, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
}

// Tells the source the page is taken and learns whether another waits. A count of 3 or of -1
// (TWAIN's unknown number) sets more; 0 clears it. If the call fails, the remaining pages are
// dropped and more is false, so the caller's loop ends.
void TScanner::EndXfer(bool& more) {
    TW_PENDINGXFERS pending;
    if (!CallDSM(true, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending)) {
        more = false;
        ResetPendingXfers();
        return;
    }
    more = pending.Count != 0;
}

// A cancelled or failed page also returns true: only this batch ends, and the message loop waits
// for the source's next message. An aborted wait returns false, just as a close request does.
bool TScanner::TransferImages(const TScanImageCallback& callback) {
    bool more = true;
    while (more) {
        TW_IMAGEINFO info;
        bool infoOk = false;
        for (int i = 0; i < kImageInfoTries && !infoOk; ++i) {
            // A fresh structure for each try keeps values of a failed one from leaking into the
            // next.
            info = TW_IMAGEINFO();
            infoOk = CallDSM(true, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
        }
        // Stays a failure when all three information requests failed, so the transfer is skipped
        // and the batch ends below.
        uint16_t rc = TWRC_FAILURE;
        TW_NATIVEXFER xfer;
        if (infoOk) {
            CallDSM(true, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &xfer, &rc);
        }
        if (rc == TWRC_CANCEL) {
            EndXfer(more);
            if (more) {
                ResetPendingXfers();
            }
            return true;
        }
        if (rc != TWRC_XFERDONE) {
            EndXfer(more);
            ResetPendingXfers();
            return true;
        }
        try {
            // The fraction is cut, not rounded: 299.9 arrives as 299.
            callback(xfer.Bitmap, int(info.XResolution), int(info.YResolution));
        } catch (const std::exception& e) {
            // The source is told the page is taken before the error goes up.
            bool ignored = false;
            EndXfer(ignored);
            ResetPendingXfers();
            throw ETwainError(std::string("Error processing twain image: ") + e.what());
        }
        EndXfer(more);
        if (!more && KeepOpen) {
            // Some sources (sheet feeders in their own mode) deliver further pages later:
            // wait for them until the source asks to close.
            for (;;) {
                const int message = FManager->NextMessage();
                TW_EVENT event;
                event.pEvent = message;
                uint16_t code = TWRC_FAILURE;
                CallDSM(true, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event, &code);
                if (message == 0 || (code == TWRC_DSEVENT && event.TWMessage == MSG_CLOSEDSREQ)) {
                    return false;
                }
                // Leaves the wait and re-enters the page loop with a new information request.
                // Other messages are passed over and the wait goes on.
                if (code == TWRC_DSEVENT && event.TWMessage == MSG_XFERREADY) {
                    more = true;
                    break;
                }
            }
        }
    }
    return true;
}

// done is only ever set, never cleared. TWMessage starts at 0, so a message the source does not
// translate changes nothing.
bool TScanner::ProcessSourceMessage(int message, bool& done, const TScanImageCallback& callback) {
    TW_EVENT event;
    event.pEvent = message;
    uint16_t rc = TWRC_FAILURE;
    CallDSM(true, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event, &rc);
    if (event.TWMessage == MSG_XFERREADY) {
        if (!TransferImages(callback)) {
            done = true;
        }
    } else if (event.TWMessage == MSG_CLOSEDSREQ) {
        done = true;
    }
    return rc == TWRC_DSEVENT;
}

void TScanner::SourceMessageLoop(const TScanImageCallback& callback) {
    bool done = false;
    while (!done) {
        const int message = FManager->NextMessage();
        // An abort leaves the loop without an error, so Acquire still disables and closes the
        // source in the normal way.
        if (message == 0) {
            break;
        }
        ProcessSourceMessage(message, done, callback);
    }
}

// Copies just the two names, so Id stays 0 until the source is opened. An unknown name leaves the
// identity as empty as no name does; of two sources with equal names the first listed is taken.
void TScanner::SelectSource() {
    SourceIdentity = TW_IDENTITY();
    if (SourceName.isEmpty()) {
        return;
    }
    for (const TW_IDENTITY& source : FSources) {
        if (source.ProductName == SourceName) {
            SourceIdentity.Manufacturer = source.Manufacturer;
            SourceIdentity.ProductName = source.ProductName;
            return;
        }
    }
}

// Returns true or throws. Once open, the manager and its source list are kept for later calls
// until CloseSourceManager.
bool TScanner::OpenSourceManager() {
    if (FManagerOpen) {
        return true;
    }
    {
        // Creating the manager and checking FAborted under one lock loses no abort: Abort either
        // finds the new manager or has left the flag for this check.
        std::lock_guard<std::mutex> guard(FAbortLock);
        FManager = CreateScanSourceManager();
        if (FManager && FAborted) {
            FManager->Abort();
        }
    }
    if (!FManager) {
        throw EScannerError("Unable to open TWAIN source manager");
    }
    if (!CallDSM(false, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr)) {
        std::lock_guard<std::mutex> guard(FAbortLock);
        FManager.reset();
        throw EScannerError("Unable to open TWAIN source manager");
    }
    FManagerOpen = true;
    FSources.clear();
    TW_IDENTITY identity;
    // The listing ends at the first call that is not a success, which includes TWRC_ENDOFLIST.
    for (uint16_t msg = MSG_GETFIRST; CallDSM(false, DG_CONTROL, DAT_IDENTITY, msg, &identity);
         msg = MSG_GETNEXT) {
        FSources.push_back(identity);
        identity = TW_IDENTITY();
    }
    return true;
}

void TScanner::CloseSourceManager() {
    if (FManagerOpen) {
        CallDSM(false, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr);
        FManagerOpen = false;
    }
    std::lock_guard<std::mutex> guard(FAbortLock);
    FManager.reset();
}

void TScanner::Abort() {
    std::lock_guard<std::mutex> guard(FAbortLock);
    FAborted = true;
    if (FManager) {
        FManager->Abort();
    }
}

void TScanner::ResetAbort() {
    std::lock_guard<std::mutex> guard(FAbortLock);
    FAborted = false;
    if (FManager) {
        FManager->ResetAbort();
    }
}

// With the user interface shown nothing is sent, and ImageType is not checked either.
void TScanner::SetCaps() {
    if (ShowUI) {
        return;
    }
    // ImageType is the index: 0 gives black and white at 1 bit, 2 gray at 8, 5 RGB at 24. The
    // range check below must follow the table's length.
    static const struct {
        uint16_t PixelType;
        uint16_t BitDepth;
    } kTypes[] = {{TWPT_BW, 1},      {TWPT_GRAY, 4},    {TWPT_GRAY, 8},
                  {TWPT_PALETTE, 4}, {TWPT_PALETTE, 8}, {TWPT_RGB, 24}};
    if (ImageType < 0 || ImageType > 5) {
        throw ETwainError("Invalid image type");
    }
    SetCapOneValue(ICAP_XRESOLUTION, TWTY_FIX32, XResolution);
    SetCapOneValue(ICAP_YRESOLUTION, TWTY_FIX32, YResolution);
    // Pixel type goes before bit depth, since in TWAIN a depth applies to the current pixel type.
    SetCapOneValue(ICAP_PIXELTYPE, TWTY_UINT16, kTypes[ImageType].PixelType);
    SetCapOneValue(ICAP_BITDEPTH, TWTY_UINT16, kTypes[ImageType].BitDepth);
}

void TScanner::GetSourceNames(QStringList& names) {
    // Trying the lock instead of waiting keeps a listing from blocking for the length of a scan.
    std::unique_lock<std::mutex> use(FUse, std::try_to_lock);
    if (!use.owns_lock()) {
        std::lock_guard<std::mutex> guard(FAbortLock);
        names = FLastNames;
        return;
    }
    names.clear();
    try {
        OpenSourceManager();
    } catch (const EScannerError&) {
        // No source manager: no sources, as on a system without scanner support.
        return;
    }
    for (const TW_IDENTITY& source : FSources) {
        names << source.ProductName;
    }
    // The reader above does not hold FUse, so FLastNames needs this second lock.
    std::lock_guard<std::mutex> guard(FAbortLock);
    FLastNames = names;
}

void TScanner::Acquire(const TScanImageCallback& callback) {
    // Held while the callback runs, and not recursive: the callback must call neither Acquire nor
    // GetSourceNames.
    const std::lock_guard<std::mutex> use(FUse);
    try {
        OpenSourceManager();
    } catch (const EScannerError&) {
        // Without a source manager there is nothing to scan with; the caller sees no pages.
        return;
    }
    SelectSource();
    if (!CallDSM(false, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &SourceIdentity)) {
        SourceIdentity = TW_IDENTITY();
        throw ETwainError("Unable to open TWAIN data source");
    }
    auto closeSource = [this] {
        if (SourceIdentity.Id != 0) {
            const bool closed = CallDSM(false, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &SourceIdentity);
            // Cleared before the throw, so a failed close leaves no stale identity behind.
            SourceIdentity = TW_IDENTITY();
            if (!closed) {
                throw ETwainError("Unable to close TWAIN data source");
            }
        }
    };
    try {
        // Failures of these settings are the source's to ignore: it scans with its own.
        SetCapOneValue(CAP_XFERCOUNT, TWTY_UINT16, -1);
        SetCapOneValue(ICAP_XFERMECH, TWTY_UINT16, 0);
        SetCapOneValue(ICAP_UNITS, TWTY_UINT16, 0);
        SetCaps();
        TW_USERINTERFACE ui;
        ui.ShowUI = ShowUI;
        ui.ModalUI = false;
        // If the source cannot be enabled, it is closed again and the caller sees no pages and no
        // error.
        if (CallDSM(true, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui)) {
            try {
                SourceMessageLoop(callback);
            } catch (...) {
                CallDSM(true, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
                throw;
            }
            CallDSM(true, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
        }
    } catch (...) {
        try {
            closeSource();
        } catch (const ETwainError&) {
            // The error that ended the scan is the one the user needs to read.
        }
        throw;
    }
    // Outside the try, so after a scan without errors a failing close does reach the caller.
    closeSource();
}
