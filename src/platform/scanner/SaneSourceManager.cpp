/*
 * Answers TWAIN-style calls on behalf of a SANE device. Entry routes each call by its group, data
 * and message codes, and expects the order manager open, source open, capabilities set, source
 * enabled, pages transferred, source disabled and closed. Enabling, the dialog and the end of the
 * pages put messages in a queue that NextMessage hands to the caller. The dialog's device jobs
 * wait in a second queue and run on the thread that calls NextMessage, with one mutex guarding
 * both queues.
 */
#include "platform/scanner/SaneSourceManager.h"

#include <stdexcept>

using namespace twain;

namespace {

// Kept inside a function so that it exists on first use, whatever the order in which static
// objects are set up. While it is empty, the SANE manager is created.
TScanSourceManagerFactory& ManagerFactory() {
    static TScanSourceManagerFactory factory;
    return factory;
}

TScanSourceDialogFactory& DialogFactory() {
    static TScanSourceDialogFactory factory;
    return factory;
}

// The mode text of a pixel type among the ones the device lists; empty when it has none.
QString ModeFor(const QStringList& modes, uint16_t pixelType) {
    // The order is the preference.
    QStringList words;
    switch (pixelType) {
    // Without a line-art mode, black and white is grey at one bit.
    case TWPT_BW:
        words = {QStringLiteral("Lineart"), QStringLiteral("Binary"), QStringLiteral("Black"),
                 QStringLiteral("Gray"), QStringLiteral("Grey")};
        break;
    case TWPT_GRAY:
        words = {QStringLiteral("Gray"), QStringLiteral("Grey")};
        break;
    default:
        words = {QStringLiteral("Color"), QStringLiteral("Colour")};
        break;
    }
    // Words form the outer loop, so preference beats the device's order: Gray, Lineart for black
    // and white gives Lineart. The device's own spelling is returned, because that is what the
    // option accepts.
    for (const QString& word : words) {
        for (const QString& mode : modes) {
            if (mode.contains(word, Qt::CaseInsensitive)) {
                return mode;
            }
        }
    }
    return {};
}

} // namespace

std::unique_ptr<TScanSourceManager> CreateScanSourceManager() {
    if (ManagerFactory()) {
        return ManagerFactory()();
    }
    return std::make_unique<TSaneSourceManager>();
}

void SetScanSourceManagerFactory(TScanSourceManagerFactory factory) {
    ManagerFactory() = std::move(factory);
}

void SetScanSourceDialogFactory(TScanSourceDialogFactory factory) {
    DialogFactory() = std::move(factory);
}

// Null when no factory is set; UserInterface then scans without a dialog.
std::unique_ptr<TScanSourceDialog> CreateScanSourceDialog() {
    return DialogFactory() ? DialogFactory()() : nullptr;
}

// The source goes before the session, because closing a device still calls SANE and releasing the
// last session shuts the library down.
TSaneSourceManager::~TSaneSourceManager() {
    CloseSource();
    FSession.reset();
}

// Keeps the reason for a later DAT_STATUS call and returns the failure code, so that callers can
// do both in one return statement.
uint16_t TSaneSourceManager::Fail(uint16_t condition) {
    FCondition = condition;
    return TWRC_FAILURE;
}

// The checks are in order of need: status works at any time, opening and closing the manager needs
// no session, identities need a session, and everything after them an open source.
uint16_t TSaneSourceManager::Entry(const TW_IDENTITY&, TW_IDENTITY* dest, uint32_t dg, uint16_t dat,
                                   uint16_t msg, void* data) {
    if (dat == DAT_STATUS && msg == MSG_GET && data) {
        // The status answers the call before it; asking does not reset it.
        static_cast<TW_STATUS*>(data)->ConditionCode = FCondition;
        return TWRC_SUCCESS;
    }
    // Cleared for each call other than a status query, so that an old failure is not reported for
    // a newer call that succeeded.
    FCondition = TWCC_SUCCESS;
    if (dg == DG_CONTROL && dat == DAT_PARENT) {
        if (msg == MSG_OPENDSM) {
            // The new session is built before an earlier one is released, so opening twice does
            // not shut SANE down in between.
            FSession = std::make_unique<TSaneSession>();
            if (!FSession->Ok()) {
                // Without this reset the later calls would pass the session check although SANE is
                // not initialised.
                FSession.reset();
                return Fail(TWCC_BUMMER);
            }
            return TWRC_SUCCESS;
        }
        if (msg == MSG_CLOSEDSM) {
            CloseSource();
            FSession.reset();
            return TWRC_SUCCESS;
        }
        return Fail(TWCC_SEQERROR);
    }
    if (!FSession) {
        return Fail(TWCC_SEQERROR);
    }
    if (dg == DG_CONTROL && dat == DAT_IDENTITY) {
        return Identity(msg, static_cast<TW_IDENTITY*>(data));
    }
    // An identity gets a non-zero Id from OpenSource; one that was merely listed has not been
    // opened.
    if (!dest || !FDevice || dest->Id == 0) {
        return Fail(TWCC_SEQERROR);
    }
    if (dg == DG_CONTROL && dat == DAT_CAPABILITY && msg == MSG_SET) {
        return Capability(msg, static_cast<const TW_CAPABILITY*>(data));
    }
    if (dg == DG_CONTROL && dat == DAT_USERINTERFACE) {
        return UserInterface(msg, static_cast<const TW_USERINTERFACE*>(data));
    }
    if (dg == DG_CONTROL && dat == DAT_EVENT && msg == MSG_PROCESSEVENT && data) {
        auto* event = static_cast<TW_EVENT*>(data);
        // pEvent is compared as a plain message number and not followed as a pointer. Other
        // numbers are left to the caller's own handling.
        if (event->pEvent == MSG_XFERREADY || event->pEvent == MSG_CLOSEDSREQ) {
            event->TWMessage = uint16_t(event->pEvent);
            return TWRC_DSEVENT;
        }
        event->TWMessage = 0;
        return TWRC_NOTDSEVENT;
    }
    if (dg == DG_IMAGE && dat == DAT_IMAGEINFO && msg == MSG_GET && data) {
        return ImageInfo(static_cast<TW_IMAGEINFO*>(data));
    }
    if (dg == DG_IMAGE && dat == DAT_IMAGENATIVEXFER && msg == MSG_GET && data) {
        return NativeTransfer(static_cast<TW_NATIVEXFER*>(data));
    }
    if (dg == DG_CONTROL && dat == DAT_PENDINGXFERS && data) {
        return PendingTransfers(msg, static_cast<TW_PENDINGXFERS*>(data));
    }
    return Fail(TWCC_BUMMER);
}

// MSG_GETFIRST asks SANE for the devices again and goes on as MSG_GETNEXT, so one call both
// refreshes the list and delivers its first entry.
uint16_t TSaneSourceManager::Identity(uint16_t msg, TW_IDENTITY* identity) {
    if (!identity) {
        return Fail(TWCC_BUMMER);
    }
    if (msg == MSG_GETFIRST) {
        FIdentities.clear();
        FSaneNames.clear();
        for (const TSaneDeviceName& d : SaneDevices()) {
            TW_IDENTITY id;
            id.Manufacturer = d.Vendor;
            id.ProductFamily = d.Model;
            // The SANE name keeps two scanners of the same model apart, as OpenSource compares
            // this text. simplified removes the spare blanks an empty vendor or model would leave.
            id.ProductName = QStringLiteral("%1 %2 (%3)").arg(d.Vendor, d.Model, d.Name).simplified();
            FIdentities.push_back(id);
            // Both lists grow together: the same index gives the identity shown and the name SANE
            // opens.
            FSaneNames.push_back(d.Name);
        }
        FNext = 0;
        msg = MSG_GETNEXT;
    }
    if (msg == MSG_GETNEXT) {
        // The end of the list is not a failure: the condition stays at success and the identity is
        // not touched.
        if (FNext >= FIdentities.size()) {
            return TWRC_ENDOFLIST;
        }
        *identity = FIdentities[FNext++];
        return TWRC_SUCCESS;
    }
    if (msg == MSG_OPENDS) {
        return OpenSource(identity);
    }
    if (msg == MSG_CLOSEDS) {
        if (!FDevice || identity->Id == 0) {
            return Fail(TWCC_SEQERROR);
        }
        CloseSource();
        return TWRC_SUCCESS;
    }
    return Fail(TWCC_BUMMER);
}

// Finds the source by product name and, on success, overwrites the caller's identity with the
// stored one and its new Id. One source can be open at a time.
uint16_t TSaneSourceManager::OpenSource(TW_IDENTITY* identity) {
    if (FDevice) {
        return Fail(TWCC_SEQERROR);
    }
    // Lets a caller open a source without listing first. It also moves the listing position, so a
    // following MSG_GETNEXT would begin with the second device.
    if (FIdentities.empty()) {
        TW_IDENTITY ignored;
        Identity(MSG_GETFIRST, &ignored);
    }
    // No product name opens the first source, the manager's default.
    size_t found = FIdentities.size();
    for (size_t i = 0; i < FIdentities.size(); ++i) {
        if (identity->ProductName.isEmpty() || FIdentities[i].ProductName == identity->ProductName) {
            found = i;
            break;
        }
    }
    if (found == FIdentities.size()) {
        return Fail(TWCC_BUMMER);
    }
    try {
        FDevice = std::make_unique<TSaneDevice>(FSaneNames[found]);
    } catch (const std::exception&) {
        // The caller learns of the failure through the return code and its status.
        return Fail(TWCC_BUMMER);
    }
    const uint32_t id = FNextId++;
    *identity = FIdentities[found];
    // Set after the copy above, which would otherwise overwrite it.
    identity->Id = id;
    FPageStarted = false;
    // Colour is assumed until a pixel type is set, and the bit depth is interpreted by it.
    FPixelType = TWPT_RGB;
    return TWRC_SUCCESS;
}

// Does no harm when nothing is open. The dialog goes first, since it was given the device and
// callbacks into this object; the queues are emptied afterwards, so anything it posts while
// closing is dropped too.
void TSaneSourceManager::CloseSource() {
    if (FDialog) {
        FDialog->Close();
        FDialog.reset();
    }
    FEnabled = false;
    {
        std::lock_guard<std::mutex> guard(FLock);
        FQueue.clear();
        FJobs.clear();
    }
    // The device's destructor cancels a page that is still started.
    FDevice.reset();
    FPageStarted = false;
}

// When the device has no mode option or no fitting text, its current mode stays, and
// ICAP_PIXELTYPE still reports success.
void TSaneSourceManager::SetMode(uint16_t pixelType) {
    const std::optional<TSaneOption> mode = FDevice->Option(QStringLiteral("mode"));
    if (mode) {
        const QString text = ModeFor(mode->Strings, pixelType);
        if (!text.isEmpty()) {
            FDevice->SetValue(mode->Name, text);
        }
    }
}

uint16_t TSaneSourceManager::Capability(uint16_t, const TW_CAPABILITY* cap) {
    if (!cap || cap->ConType != TWON_ONEVALUE) {
        return Fail(TWCC_BADCAP);
    }
    switch (cap->Cap) {
    case CAP_XFERCOUNT:
        return TWRC_SUCCESS;
    case ICAP_XFERMECH:
    case ICAP_UNITS:
        // Native transfers in inches are all this source offers.
        return cap->Item == 0 ? TWRC_SUCCESS : Fail(TWCC_BADCAP);
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION: {
        const QString axis =
            cap->Cap == ICAP_XRESOLUTION ? QStringLiteral("x-resolution") : QStringLiteral("y-resolution");
        // Both calls are made on purpose, without a short circuit: some devices have one
        // resolution per axis, others a shared one. With only the shared option, own is false,
        // both is true and the capability succeeds.
        const bool own = FDevice->SetValue(axis, cap->Item);
        const bool both = FDevice->SetValue(QStringLiteral("resolution"), cap->Item);
        return own || both ? TWRC_SUCCESS : Fail(TWCC_BADCAP);
    }
    case ICAP_PIXELTYPE:
        if (cap->Item > TWPT_PALETTE) {
            return Fail(TWCC_BADCAP);
        }
        FPixelType = uint16_t(cap->Item);
        SetMode(FPixelType);
        return TWRC_SUCCESS;
    // The pixel type must be set before this, because it decides whether 24 means 8 bits in each
    // of three channels.
    case ICAP_BITDEPTH: {
        // SANE counts bits per sample: 24-bit colour is 8 per channel. The smallest depth the
        // device offers that holds the wanted one is taken.
        int wanted = FPixelType == TWPT_RGB && cap->Item >= 24 ? cap->Item / 3 : cap->Item;
        const std::optional<TSaneOption> depth = FDevice->Option(QStringLiteral("depth"));
        if (!depth || !depth->Active) {
            return Fail(TWCC_BADCAP);
        }
        if (!depth->Numbers.isEmpty()) {
            double best = -1;
            for (double n : depth->Numbers) {
                // Picks the smallest depth that is large enough: 12 among 1, 8 and 16 gives 16.
                if (n >= wanted && (best < 0 || n < best)) {
                    best = n;
                }
            }
            // Nothing listed is deep enough, so the largest is used: 16 among 1 and 8 gives 8.
            if (best < 0) {
                best = *std::max_element(depth->Numbers.begin(), depth->Numbers.end());
            }
            wanted = int(best);
        }
        return FDevice->SetValue(depth->Name, wanted) ? TWRC_SUCCESS : Fail(TWCC_BADCAP);
    }
    default:
        return Fail(TWCC_BADCAP);
    }
}

uint16_t TSaneSourceManager::UserInterface(uint16_t msg, const TW_USERINTERFACE* ui) {
    if (msg == MSG_ENABLEDS) {
        if (FEnabled || !ui) {
            return Fail(TWCC_SEQERROR);
        }
        // Set before any message is posted, because NextMessage returns 0 while the source is not
        // enabled.
        FEnabled = true;
        {
            std::lock_guard<std::mutex> guard(FLock);
            // Messages and jobs left from an earlier enabling must not start or close this one.
            FQueue.clear();
            FJobs.clear();
        }
        FShowUI = ui->ShowUI;
        if (FShowUI) {
            FDialog = CreateScanSourceDialog();
            // Without a dialog the flag is lowered, which makes the scan start at once and lets
            // PendingTransfers close the source after the last page.
            FShowUI = FDialog != nullptr;
        }
        if (FShowUI) {
            // The callbacks only fill the queues; the device work itself is left to the thread
            // inside NextMessage.
            FDialog->Open(
                *FDevice, [this](TScanDeviceJob job) { RunOnDevice(std::move(job)); },
                [this] { Post(MSG_XFERREADY); }, [this] { Post(MSG_CLOSEDSREQ); });
        } else {
            Post(MSG_XFERREADY);
        }
        return TWRC_SUCCESS;
    }
    if (msg == MSG_DISABLEDS) {
        if (FDialog) {
            FDialog->Close();
            FDialog.reset();
        }
        FEnabled = false;
        {
            std::lock_guard<std::mutex> guard(FLock);
            FQueue.clear();
            FJobs.clear();
        }
        // A page can be started without having been read, for instance the next sheet begun by
        // PendingTransfers.
        if (FPageStarted) {
            FDevice->Cancel();
            FPageStarted = false;
        }
        return TWRC_SUCCESS;
    }
    return Fail(TWCC_BUMMER);
}

// Can be called repeatedly: the page that ImageInfo started is the one NativeTransfer reads, and
// the flag keeps a second call from feeding another sheet.
bool TSaneSourceManager::StartPage() {
    if (!FPageStarted) {
        // Some backends refuse to answer options while a page is being scanned.
        const double x = FDevice->Value(QStringLiteral("x-resolution")).toDouble();
        const double y = FDevice->Value(QStringLiteral("y-resolution")).toDouble();
        const double both = FDevice->Value(QStringLiteral("resolution")).toDouble();
        // An option the device lacks reads as 0, so the shared resolution takes its place.
        FPageXRes = x > 0 ? x : both;
        FPageYRes = y > 0 ? y : both;
        // An empty feeder and a real failure both count as no page here.
        FPageStarted = FDevice->Start() == TSaneDevice::TStart::Started;
    }
    return FPageStarted;
}

uint16_t TSaneSourceManager::ImageInfo(TW_IMAGEINFO* info) {
    // The page is started first because SANE's exact size is known only then; before the start it
    // is an estimate.
    if (!StartPage()) {
        return Fail(TWCC_BUMMER);
    }
    *info = TW_IMAGEINFO();
    int width = 0;
    int lines = 0;
    int depth = 0;
    bool colour = false;
    if (!FDevice->PageSize(width, lines, depth, colour)) {
        return Fail(TWCC_BUMMER);
    }
    info->XResolution = FPageXRes;
    info->YResolution = FPageYRes;
    info->ImageWidth = width;
    info->ImageLength = lines;
    info->SamplesPerPixel = colour ? 3 : 1;
    // Counted per pixel, unlike SANE's depth per sample: 8-bit colour gives 24.
    info->BitsPerPixel = int16_t(colour ? depth * 3 : depth);
    info->PixelType = colour ? TWPT_RGB : depth == 1 ? TWPT_BW : TWPT_GRAY;
    return TWRC_SUCCESS;
}

uint16_t TSaneSourceManager::NativeTransfer(TW_NATIVEXFER* xfer) {
    if (!StartPage()) {
        return Fail(TWCC_BUMMER);
    }
    // Forgets a cancel meant for an earlier page but takes over an abort that came before this
    // call, which would otherwise be lost.
    FCancel = FAborted.load();
    if (FDialog) {
        // The callback only raises the flag, which ReadPage polls between chunks.
        FDialog->SetScanning(true, [this] { CancelPage(); });
    }
    QImage page;
    QString error;
    bool cancelled = false;
    const bool ok = FDevice->ReadPage(page, error, cancelled, &FCancel);
    // The page is used up whether or not it was read well, so the next StartPage must start a new
    // one.
    FPageStarted = false;
    if (FDialog) {
        FDialog->SetScanning(false, {});
    }
    // The flag is consulted as well, since a cancel may arrive after the last chunk was read; the
    // finished page is then discarded.
    FPageCancelled = cancelled || FCancel;
    if (ok && !FPageCancelled) {
        xfer->Bitmap = std::move(page);
        return TWRC_XFERDONE;
    }
    if (FPageCancelled) {
        return TWRC_CANCEL;
    }
    return Fail(TWCC_BUMMER);
}

void TSaneSourceManager::CancelPage() {
    // The reading thread cancels the page itself: the device is never called from two threads.
    FCancel = true;
}

// Tells the caller whether to fetch another page: -1 means that more follow in unknown number, 0
// that there are none.
uint16_t TSaneSourceManager::PendingTransfers(uint16_t msg, TW_PENDINGXFERS* pending) {
    if (msg == MSG_ENDXFER) {
        // A feeder has another page when SANE starts one; a flatbed gives one page per Scan. After a
        // cancelled page the feed ends without starting another.
        pending->Count = !FPageCancelled && !FAborted && FDevice->IsFeeder() && StartPage() ? -1 : 0;
        // Cleared once it has stopped this feed, so that the next scan can use the feeder again.
        FPageCancelled = false;
    } else if (msg == MSG_RESET) {
        // Gives up a sheet that an earlier MSG_ENDXFER may already have started.
        FDevice->Cancel();
        FPageStarted = false;
        pending->Count = 0;
    } else {
        return Fail(TWCC_BUMMER);
    }
    if (pending->Count == 0 && !FShowUI) {
        // A source without a dialog closes itself once its pages are done.
        Post(MSG_CLOSEDSREQ);
    }
    return TWRC_SUCCESS;
}

void TSaneSourceManager::Post(int message) {
    {
        std::lock_guard<std::mutex> guard(FLock);
        FQueue.push_back(message);
    }
    // Notified after the lock is released, so the woken thread can take it at once.
    FPosted.notify_all();
}

// Returns before the job has run. The job waits until NextMessage reaches it, and is dropped when
// the source is disabled or closed first.
void TSaneSourceManager::RunOnDevice(TScanDeviceJob job) {
    {
        std::lock_guard<std::mutex> guard(FLock);
        FJobs.push_back(std::move(job));
    }
    FPosted.notify_all();
}

// Stops both places where the scanning thread can be: FCancel ends the page being read, FAborted
// makes NextMessage return 0 and keeps the feeder from going on. It lasts until ResetAbort.
void TSaneSourceManager::Abort() {
    {
        // Under the lock, so that a thread about to wait cannot miss it.
        std::lock_guard<std::mutex> guard(FLock);
        FAborted = true;
        FCancel = true;
    }
    FPosted.notify_all();
}

// FCancel can stay set, since NativeTransfer assigns it anew from this flag for the next page.
void TSaneSourceManager::ResetAbort() {
    FAborted = false;
}

// Runs on the caller's thread, which must be the one that owns the device.
void TSaneSourceManager::RunJobs() {
    for (;;) {
        TScanDeviceJob job;
        {
            std::lock_guard<std::mutex> guard(FLock);
            if (FJobs.empty()) {
                return;
            }
            // Taken out under the lock but run after its release: a job may itself post a message
            // or queue another job, and locking the same mutex again would deadlock.
            job = std::move(FJobs.front());
            FJobs.pop_front();
        }
        if (FDevice) {
            job(*FDevice);
        }
    }
}

// Blocks until a message arrives and returns messages in the order they were posted; 0 means that
// the source is disabled or aborted. Waiting jobs run before the next message is returned.
int TSaneSourceManager::NextMessage() {
    for (;;) {
        RunJobs();
        std::unique_lock<std::mutex> guard(FLock);
        if (!FEnabled || FAborted) {
            return 0;
        }
        // A job may have been queued after RunJobs returned and before the lock was taken. Its
        // notification has already passed, so waiting now could leave it lying.
        if (!FJobs.empty()) {
            continue;
        }
        if (!FQueue.empty()) {
            const int message = FQueue.front();
            FQueue.pop_front();
            return message;
        }
        // Releases the lock while waiting. Each wake-up goes through all the checks again, so one
        // without a cause does no harm.
        FPosted.wait(guard);
    }
}
