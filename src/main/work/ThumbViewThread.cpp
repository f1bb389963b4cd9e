#include "main/work/ThumbViewThread.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/DebugOutput.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/library/LibraryContainer.h"
#include "imaging/PictMetadata.h"
#include "imaging/PictThumbnailBuild.h"
#include "platform/media/MovieDecoder.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

TThumbWorkerOps DefaultOps() {
    TThumbWorkerOps ops;
    ops.BuildThumbnail = [](TPict& p, int size) { BuildThumbnail(p, size, size); };
    ops.LoadThumbnailFromBitmapFile = [](TPict& p, const QString& file) {
        p.LoadThumbnailFromBitmapFile(file);
    };
    ops.SetVideoPlaceholderThumbnail = [](TPict& p) { p.SetVideoPlaceholderThumbnail(); };
    ops.VideoFrameSize = [](const QString& fileName) {
        MovieDecoder decoder;
        if (decoder.Open(fileName) != MovieOpenResult::Ok || decoder.VideoStream() < 0) {
            return QSize();
        }
        const MovieStreamInfo& stream = decoder.Streams()[size_t(decoder.VideoStream())];
        return QSize(stream.Width, stream.Height);
    };
    ops.WriteMetadataToFile = [](TPict& p, const TPicSettings& settings, const QString& backup) {
        return WriteMetadataToFile(p, settings, backup);
    };
    ops.AutoRotateFile = [](const QString& source, const QString& target) {
        AutoRotateFileUsingOrientation(source, target);
    };
    ops.FileOrientation = [](const QString& fileName) { return FileOrientation(fileName); };
    ops.SaveBackupFile = [](TPict& p, const QString& backup) { p.SaveBackupFile(backup); };
    ops.IsEditable = [](const TPict& p) { return p.IsEditable(); };
    return ops;
}

} // namespace

TThumbViewThread::TThumbViewThread(QObject* uiContext) : TWorkerThread(uiContext), Ops(DefaultOps()) {
    CvGuard("Error with ThumbViewThread.Create: ", [&] {
        FExifPict = std::make_unique<TPict>();
        FDecoders.setThreadPriority(QThread::LowPriority);
    });
}

TThumbViewThread::~TThumbViewThread() {
    try {
        // The loop must be over before the queues it reads go away.
        Terminate();
        wait();
        {
            std::lock_guard lock(FThumbLock);
            CancelInFlight();
        }
        FDecoders.waitForDone();
        std::lock_guard lock(FThumbLock);
        FInFlight.clear();
        FThumbQueue.ClearAndFreeObjects<TThumbRequest>();
    } catch (...) {
        // Nothing can be reported while the view goes away.
    }
}

void TThumbViewThread::Start() {
    start(QThread::LowPriority);
}

// ---- Requests from the views ----------------------------------------------------------------

void TThumbViewThread::ClearOutstandingWork() {
    CvGuard("Error with ThumbViewThread.ClearOutstandingWork: ", [&] {
        {
            std::lock_guard lock(FThumbLock);
            FThumbQueue.ClearAndFreeObjects<TThumbRequest>();
            CancelInFlight();
            FThumbTotal = 0;
            FThumbDone = 0;
        }
        std::lock_guard lock(FExifLock);
        FExifQueue.Clear();
        FExifFailures = 0;
        FExifTotal = 0;
    });
}

void TThumbViewThread::StopScanning() {
    FStopKeepsScan = false;
    FStopRequest = true;
    WakeUp();
}

void TThumbViewThread::PauseScanning() {
    {
        std::lock_guard lock(FTaskLock);
        FScansPaused = true;
    }
    FStopKeepsScan = true;
    FStopRequest = true;
    WakeUp();
}

void TThumbViewThread::ResumeScanning() {
    {
        std::lock_guard lock(FTaskLock);
        FScansPaused = false;
        if (FPausedScanKind != 0 && PendingTask().Kind == 0 && FPendingIsCurrentCopy) {
            PendingTask().Kind = FPausedScanKind;
            FResumeScanNow = true;
        }
        FPausedScanKind = 0;
    }
    WakeUp();
}

void TThumbViewThread::DiscardScans() {
    {
        std::lock_guard lock(FTaskLock);
        PendingTask().Clear();
        FPendingKnown.clear();
        FPendingIsCurrentCopy = false;
        FPausedScanKind = 0;
        FScansPaused = false;
        FResumeScanNow = false;
        DropParkedTaskUnlocked();
        // Under the lock: a scan the stop below cuts short must not be put aside again.
        FDropCurrentScan = true;
    }
    StopScanning();
}

bool TThumbViewThread::QueueThumbnailUnlocked(const TThumbnailWork& work, bool atFront) {
    const TGUID id = work.Pict->Data.picture_id;
    if (FThumbQueue.ValueOf(id) != nullptr) {
        if (atFront) {
            FThumbQueue.MoveToFront(id);
        }
        return false;
    }
    auto request = std::make_unique<TThumbRequest>();
    request->Pict = std::make_unique<TPict>();
    request->Pict->AssignForThumbThread(*work.Pict);
    request->QueuedModDt = work.Pict->Data.mod_dt;
    request->BackupName = work.BackupName;
    request->RewriteRefusal = work.RewriteRefusal;
    if (atFront) {
        FThumbQueue.AddToFront(id, request.release());
    } else {
        FThumbQueue.AddToEnd(id, request.release());
    }
    ++FThumbTotal;
    return true;
}

void TThumbViewThread::AddThumbnailRequest(const TPict& pict, bool atFront, const QString& backupName,
                                           const QString& refusal) {
    try {
        std::lock_guard lock(FThumbLock);
        if (!QueueThumbnailUnlocked({&pict, backupName, refusal}, atFront)) {
            return;
        }
    } catch (const std::exception&) {
        // A request that cannot be queued is asked again by the view's next pass.
    }
    WakeUp();
}

void TThumbViewThread::SetThumbnailWork(const std::vector<const TPict*>& picts) {
    std::vector<TThumbnailWork> work;
    work.reserve(picts.size());
    for (const TPict* p : picts) {
        work.push_back({p, {}, {}});
    }
    SetThumbnailWork(work);
}

void TThumbViewThread::SetThumbnailWork(const std::vector<TThumbnailWork>& work) {
    try {
        std::lock_guard lock(FThumbLock);
        FThumbQueue.ClearAndFreeObjects<TThumbRequest>();
        CancelInFlight();
        FThumbTotal = 0;
        FThumbDone = 0;
        for (const TThumbnailWork& item : work) {
            try {
                QueueThumbnailUnlocked(item, false);
            } catch (const std::exception&) {
                // As AddThumbnailRequest.
            }
        }
    } catch (const std::exception&) {
        // As AddThumbnailRequest.
    }
    if (!work.empty()) {
        WakeUp();
    }
}

void TThumbViewThread::AddExifUpdateRequest(const QString& guidText, bool atFront) {
    try {
        AddExifUpdateRequest(ParseGuid(guidText), atFront);
    } catch (const std::exception&) {
        // As AddThumbnailRequest.
    }
}

bool TThumbViewThread::QueueExifUnlocked(const TGUID& id, bool atFront) {
    if (IsNullGuid(id) || FExifQueue.ValueOf(id)) {
        return false;
    }
    // The marker is the thread itself; the queue owns nothing.
    if (atFront) {
        FExifQueue.AddToFront(id, this);
    } else {
        FExifQueue.AddToEnd(id, this);
    }
    ++FExifTotal;
    return true;
}

void TThumbViewThread::AddExifUpdateRequest(const TGUID& id, bool atFront) {
    try {
        std::lock_guard lock(FExifLock);
        if (!QueueExifUnlocked(id, atFront)) {
            return;
        }
    } catch (const std::exception&) {
        // As AddThumbnailRequest.
    }
    WakeUp();
}

void TThumbViewThread::AddExifUpdateRequests(const std::vector<TGUID>& ids) {
    bool added = false;
    try {
        std::lock_guard lock(FExifLock);
        for (const TGUID& id : ids) {
            added = QueueExifUnlocked(id, false) || added;
        }
    } catch (const std::exception&) {
        // As AddThumbnailRequest.
    }
    if (added) {
        WakeUp();
    }
}

void TThumbViewThread::ScanFolder(const TPictList* known, const QString& folder, int scanTag,
                                  bool locateMoved, bool recursive) {
    if (folder.isEmpty()) {
        return;
    }
    CvGuard("Error with ThumbViewThread.ScanFolder: ", [&] {
        {
            std::lock_guard lock(FTaskLock);
            ParkPicDirsScanUnlocked();
            PendingTask().Clear();
            FPendingKnown.clear();
            FPendingIsCurrentCopy = false;
            FPausedScanKind = 0;
            PendingTask().Recursive = recursive;
            PendingTask().LocateMoved = locateMoved;
            PendingTask().ScanTag = scanTag;
            PendingTask().Folder = folder;
            if (known) {
                known->DuplicatePicList(PendingTask().KnownPicts, folder);
            }
            PendingTask().Kind = 1;
        }
        StopScanning();
    });
}

void TThumbViewThread::ScanPicDirs(const TCvIndexFileBC* index, int scanTag) {
    if (Terminated() || !index || index->GetPicDirs().GetCount() == 0) {
        return;
    }
    CvGuard("Error with ThumbViewThread.ScanPicDirs: ", [&] {
        DebugLog(QStringLiteral("ScanPicDirs with %1 PicDirs.").arg(index->GetPicDirs().GetCount()));
        {
            std::lock_guard lock(FTaskLock);
            // This rescan does what one put aside would have done, on newer copies.
            DropParkedTaskUnlocked();
            PendingTask().Clear();
            FPendingIsCurrentCopy = false;
            FPausedScanKind = 0;
            PendingTask().Recursive = true;
            PendingTask().LocateMoved = true;
            PendingTask().ScanTag = scanTag;
            PendingTask().PicDirs.Assign(index->GetPicDirs());
            // Taken here, made into records and indexed by the worker: a library of 100,000
            // pictures costs the user interface a fraction of what copied records would.
            FPendingKnown = KnownPicturesOf(*index);
            index->DuplicateOfflinePicList(PendingTask().OfflinePicts);
            PendingTask().Kind = 2;
        }
        // Emptied now, not at the end of the worker's next pass: work queued after this call
        // (the parse work that follows a rescan) must survive.
        ClearOutstandingWork();
        WakeUp();
    });
}

int TThumbViewThread::ThumbQueueCount() const {
    std::lock_guard lock(FThumbLock);
    return FThumbQueue.Count();
}

int TThumbViewThread::ExifQueueCount() const {
    std::lock_guard lock(FExifLock);
    return FExifQueue.Count();
}

// ---- Status ------------------------------------------------------------------------------------

TThumbStatus TThumbViewThread::Status() const {
    std::lock_guard lock(FStatusLock);
    return FStatus;
}

void TThumbViewThread::SetStatus(int kind, int percent) {
    bool leftRest = false;
    {
        std::lock_guard lock(FStatusLock);
        leftRest = FStatus.Kind == 0 && kind != 0;
        FStatus.Kind = quint8(kind);
        FStatus.Percent = percent;
    }
    if (leftRest && OnStatusActive) {
        Post(OnStatusActive);
    }
}

void TThumbViewThread::SetStatusFile(const QString& file) {
    std::lock_guard lock(FStatusLock);
    FStatus.File = file;
}

void TThumbViewThread::SetExifCurrentId(const QString& id) {
    std::lock_guard lock(FStatusLock);
    FStatus.ExifCurrentId = id;
}

void TThumbViewThread::DebugLog(const QString& text) {
    if (FDebug) {
        WorkLog(text);
    }
}

void TThumbViewThread::WorkLog(const QString& text) {
    if (!OnDebugText) {
        return;
    }
    try {
        Synchronize([&] { OnDebugText(text); });
    } catch (const std::exception&) {
        // The debug log must never stop the work.
    }
}

void TThumbViewThread::CallBack(const char* failureText, const std::function<void()>& fn) {
    PlainGuard(failureText, [&] { Synchronize(fn); });
}

// ---- The loop ----------------------------------------------------------------------------------

void TThumbViewThread::run() {
    // One step below normal: Linux's scheduler ignores thread priorities but honours a
    // thread's nice value, and the user interface must win when both want the processor.
    const auto self = id_t(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, self, std::min(::getpriority(PRIO_PROCESS, self) + 5, 19));
    while (!Terminated() && ExecutePass()) {
    }
}

bool TThumbViewThread::ExecutePass() {
    if (FFailed) {
        return false;
    }
    try {
        if (FDropCurrentScan.exchange(false)) {
            CurTask().Kind = 0;
            std::lock_guard lock(FTaskLock);
            FRunningKind = 0;
        }
        if (!ProcessScanDir() && !ProcessThumbnail() && !ProcessExifUpdate()) {
            Pause();
        }
        if (FClearRequest.exchange(false)) {
            ClearOutstandingWork();
        }
        FStopKeepsScan = false;
        FStopRequest = false;
        return true;
    } catch (const std::exception& e) {
        // The worker does no more work for the rest of the run.
        if (FDebug && OnDebugText) {
            try {
                Synchronize([&] {
                    OnDebugText(QStringLiteral("Error with Thumbnail Thread: ") + ExceptionMessage(e));
                });
            } catch (const std::exception&) {
                // The status set below still tells that the worker stopped.
            }
        }
        SetStatus(4, 0);
        FFailed = true;
        Terminate();
        return false;
    }
}

void TThumbViewThread::Pause() {
    PlainGuard("Error with ThumbViewThread.Pause: ", [&] {
        FBusy = false;
        FExifDone = 0;
        if ((FThumbDone > 0 || FExifFailures > 0) && !Stopping() && OnFinishTasks) {
            const bool changed = FAnythingChanged;
            CallBack("Error with ThumbViewThread.MainFormOnFinishTasks: ", [&] { OnFinishTasks(changed); });
        }
        FAnythingChanged = false;
        {
            std::lock_guard lock(FThumbLock);
            if (FThumbQueue.IsEmpty() && FInFlight.empty()) {
                FThumbDone = 0;
                FThumbTotal = 0;
            }
        }
        if (TakePendingTask() || TakeParkedTask()) {
            return;
        }
        if (!Stopping() && !Terminated()) {
            SetStatus(0, 0);
            WaitForWork(IdleWaitMs);
        }
    });
}

void TThumbViewThread::BindPicDirCallbacks(TFolderScanner& scanner) {
    // A callback's failure is the view's; the scan goes on.
    const auto forward = [this](const char* failureText, const std::function<void()>& fn) {
        try {
            CallBack(failureText, fn);
        } catch (const std::exception& e) {
            DebugLog(ExceptionMessage(e));
        }
    };
    scanner.OnPicDirChecked = [this, forward](TPicDir& dir) {
        if (OnFinishPicDirOnlineCheck) {
            forward("Error with ThumbViewThread.MainFormOnFinishPicDirOnlineCheck: ",
                    [&] { OnFinishPicDirOnlineCheck(dir); });
        }
    };
    scanner.OnPicDirScanned = [this, forward](TPicDir& dir) {
        if (OnFinishPicDirScan) {
            forward("Error with ThumbViewThread.MainFormOnFinishPicDirScan: ",
                    [&] { OnFinishPicDirScan(dir); });
        }
    };
    scanner.OnAllPicDirsChecked = [this, forward] {
        if (OnFinishPicDirAllOnlineCheck) {
            forward("Error with ThumbViewThread.MainFormOnFinishPicDirAllOnlineCheck: ",
                    [&] { OnFinishPicDirAllOnlineCheck(); });
        }
    };
    scanner.TakeNextPicDir = [this, &scanner] {
        std::lock_guard lock(FTaskLock);
        return scanner.TakeNextPicDirUnlocked();
    };
}

TScanTask& TThumbViewThread::CurTask() {
    if (!FCurTask) {
        FCurTask = std::make_unique<TScanTask>();
    }
    return *FCurTask;
}

TScanTask& TThumbViewThread::PendingTask() {
    if (!FPendingTask) {
        FPendingTask = std::make_unique<TScanTask>();
    }
    return *FPendingTask;
}

bool TThumbViewThread::TakePendingTask() {
    {
        std::lock_guard lock(FTaskLock);
        if (PendingTask().Kind == 0) {
            return false;
        }
        // A task taken up again after a pause keeps the copies it was given first.
        if (!FPendingIsCurrentCopy) {
            FCurKnown = std::move(FPendingKnown);
            FPendingKnown.clear();
        }
        CurTask().Assign(PendingTask());
        PendingTask().Kind = 0;
        FPendingIsCurrentCopy = true;
        // A rescan put aside after it was taken but before it began never ran: it waits.
        FParkedWhileRunning = false;
        FRunningKind = CurTask().Kind;
    }
    if (CurTask().Kind == 2) {
        for (const TKnownPicture& known : FCurKnown) {
            try {
                if (auto pict = known.MakeRecord()) {
                    CurTask().KnownPicts.AddPictToLists(std::move(pict));
                }
            } catch (const std::exception&) {
                // As a light copy, a picture that cannot be added is left out.
            }
        }
    }
    return true;
}

void TThumbViewThread::KeepInterruptedScan(quint8 kind) {
    std::lock_guard lock(FTaskLock);
    // A scan asked for since replaces the one cut short.
    if (PendingTask().Kind != 0 || !FPendingIsCurrentCopy) {
        return;
    }
    if (FScansPaused) {
        FPausedScanKind = kind;
    } else {
        PendingTask().Kind = kind;
        FResumeScanNow = true;
    }
}

// ---- The library's rescan put aside ------------------------------------------------------------
// Another view's folder scan replaces the pending task and stops the running one, and the
// explorer stops the worker's scan whenever it leaves a folder. A rescan of the library's watch
// folders lost that way would leave the library as it was until a file changed: the start-up
// scan of a run that starts in the explorer among them. Such a rescan is put aside with its
// copies and runs from its start at the next idle step with nothing pending; a newer rescan
// replaces it, and the library's closing drops it.

void TThumbViewThread::ParkPicDirsScanUnlocked() {
    const bool asked = PendingTask().Kind == 2;
    const bool running = FPendingIsCurrentCopy && FRunningKind == 2;
    const bool paused = FPendingIsCurrentCopy && FPausedScanKind == 2;
    if (!asked && !running && !paused) {
        return;
    }
    // A task taken has its pictures in FCurKnown: the worker only reads them once taken and
    // replaces them under this lock, so a copy here races with nothing.
    std::vector<TKnownPicture> known = FPendingIsCurrentCopy ? FCurKnown : std::move(FPendingKnown);
    std::swap(FPendingTask, FParkedTask);
    FParkedTask->Kind = 2;
    FParkedKnown = std::move(known);
    FParkedWhileRunning = !asked && running;
    FPendingKnown.clear();
}

void TThumbViewThread::AfterScanEnded(quint8 kind, bool handedBack) {
    std::lock_guard lock(FTaskLock);
    FRunningKind = 0;
    if (FParkedWhileRunning) {
        FParkedWhileRunning = false;
        if (handedBack) {
            DropParkedTaskUnlocked();
        }
        return;
    }
    // A plain stop with nothing asked for since: the pending task is still the scan's untouched
    // copy, and the pictures it was given are the worker's own.
    if (handedBack || kind != 2 || Terminated() || FStopKeepsScan || FDropCurrentScan ||
        !FPendingIsCurrentCopy || PendingTask().Kind != 0) {
        return;
    }
    std::swap(FPendingTask, FParkedTask);
    FParkedTask->Kind = 2;
    FParkedKnown = std::move(FCurKnown);
    FCurKnown.clear();
    FPendingIsCurrentCopy = false;
}

bool TThumbViewThread::TakeParkedTask() {
    {
        std::lock_guard lock(FTaskLock);
        if (!FParkedTask || FParkedTask->Kind != 2 || PendingTask().Kind != 0 || FScansPaused) {
            return false;
        }
        std::swap(FPendingTask, FParkedTask);
        FParkedTask->Kind = 0;
        FPendingKnown = std::move(FParkedKnown);
        FParkedKnown.clear();
        FPendingIsCurrentCopy = false;
        FPausedScanKind = 0;
    }
    DebugLog(QStringLiteral("The watch folders' rescan put aside starts again."));
    return TakePendingTask();
}

void TThumbViewThread::DropParkedTaskUnlocked() {
    if (FParkedTask) {
        FParkedTask->Kind = 0;
    }
    FParkedKnown.clear();
    FParkedWhileRunning = false;
}

bool TThumbViewThread::ProcessScanDir() {
    if (!Stopping() && CurTask().Kind == 0 && FResumeScanNow.exchange(false)) {
        TakePendingTask();
    }
    if (Stopping() || CurTask().Kind == 0) {
        return false;
    }
    const quint8 kind = CurTask().Kind;
    PlainGuard("ThumbviewThread.ProcessScanDir ", [&] {
        DebugLog(QStringLiteral("ProcessScanDir found something to do... "));
        FBusy = true;
        FScanResults.Clear();
        SetStatus(2, 0);
        TFolderScanner scanner(CurTask(), FScanResults);
        scanner.ShowPdf = FShowPdf;
        scanner.ShouldStop = [this] { return Stopping() || Terminated(); };
        scanner.DebugText = [this](const QString& text) { DebugLog(text); };
        if (CurTask().Kind == 1) {
            scanner.RunFolderTask();
        } else if (CurTask().Kind == 2) {
            BindPicDirCallbacks(scanner);
            scanner.RunPicDirsTask();
        }
        if (scanner.AnythingChanged) {
            FAnythingChanged = true;
        }
        const bool handedBack = !Stopping() && !Terminated();
        if (handedBack) {
            if (OnFinishScan) {
                const int tag = CurTask().ScanTag;
                CallBack("Error with ThumbViewThread.MainFormOnFinishScan: ",
                         [&] { OnFinishScan(tag, FScanResults); });
            }
        } else if (!Terminated() && FStopKeepsScan) {
            DebugLog(QStringLiteral("Scan paused; it starts again when the work resumes."));
            KeepInterruptedScan(kind);
        }
        CurTask().Kind = 0;
        AfterScanEnded(kind, handedBack);
    });
    return true;
}

bool TThumbViewThread::ProcessExifUpdate() {
    return PlainGuard("Error with ThumbViewThread.ProcessExifUpdate: ", [&] {
        TGUID id{};
        {
            std::lock_guard lock(FExifLock);
            if (!FExifQueue.PopFifoAndId(id)) {
                SetExifCurrentId(QString());
                FExifTotal = 0;
                return false;
            }
        }
        const int total = FExifTotal;
        SetStatus(3, total > 0 ? FExifDone * 100 / total : 0);
        const QString guid = GuidToString(id);
        SetExifCurrentId(guid);
        FExifPict = std::make_unique<TPict>();
        FExifBackupName.clear();
        if (!Terminated() && !Stopping() && OnNeedExifUpdatePic) {
            CallBack("Error with ThumbViewThread.MainFormOnNeedExifUpdatePic: ",
                     [&] { OnNeedExifUpdatePic(guid, *FExifPict, FExifBackupName, FExifSettings); });
        }
        if (!FExifPict->FileName().isEmpty()) {
            // The write changes the copy's dates; the view is given back the record's time of
            // change when copied, to tell an edit made during the write, which is still owed.
            const TDateTime copiedModDt = FExifPict->Data.mod_dt;
            SetStatusFile(FExifPict->FileName());
            try {
                Ops.WriteMetadataToFile(*FExifPict, FExifSettings, FExifBackupName);
            } catch (const std::exception& e) {
                const QString message = ExceptionMessage(e);
                AddToLogFile(QStringLiteral("Error updating metadata of: ") + FExifPict->FileName() + "  " +
                                 message,
                             true);
                ++FExifFailures;
                if (OnError) {
                    CallBack("Error with ThumbViewThread.MainFormOnError: ", [&] { OnError(message); });
                }
            }
            ++FExifDone;
            FExifPict->Data.mod_dt = copiedModDt;
            if (!Terminated() && !Stopping() && OnFinishedExifUpdate) {
                CallBack("Error with ThumbViewThread.MainFormOnFinishedExifUpdate: ",
                         [&] { OnFinishedExifUpdate(*FExifPict); });
            }
        }
        SetExifCurrentId(QString());
        return true;
    });
}
