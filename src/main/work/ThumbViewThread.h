#pragma once
// TThumbViewThread: the one background thread of the picture views. One item per pass, in
// this order: a pending scan task, one thumbnail, one metadata write, else a short idle wait.
// It works on copies and never touches the database: results go back to the owning view
// through calls run on the user-interface thread.
//
// TImageCRCThread: computes the image signature of pictures that have none, at the lowest
// priority; it queues GUIDs and file names, and the view stores each result in the library's
// record by GUID.
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/lists/LibList.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/Pict.h"
#include "main/work/ScanTask.h"
#include "main/work/WorkerThread.h"

#include <QHash>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

class TCvIndexFileBC;

// What the worker asks of the picture record and its files: the picture record's own calls by
// default; tests bind others.
struct TThumbWorkerOps {
    // Builds the thumbnail at size x size; raises on failure.
    std::function<void(TPict& pict, int size)> BuildThumbnail;
    // Takes the video creator's bitmap as the thumbnail (the placeholder when unusable).
    std::function<void(TPict& pict, const QString& bitmapFile)> LoadThumbnailFromBitmapFile;
    std::function<void(TPict& pict)> SetVideoPlaceholderThumbnail;
    // The size a video's frames are shown at; empty when it cannot be read.
    std::function<QSize(const QString& fileName)> VideoFrameSize;
    // Writes the picture's metadata into its file; true when the file was updated; raises.
    std::function<bool(TPict& pict, const TPicSettings& settings, const QString& backupName)>
        WriteMetadataToFile;
    // Rotates source by its EXIF orientation into target.
    std::function<void(const QString& source, const QString& target)> AutoRotateFile;
    // The EXIF orientation the file holds now; raises when it cannot be read.
    std::function<int(const QString& fileName)> FileOrientation;
    // Copies the picture's file to the backup name unless one exists there; raises on failure.
    std::function<void(TPict& pict, const QString& backupName)> SaveBackupFile;
    // Whether the picture's format can be rewritten.
    std::function<bool(const TPict& pict)> IsEditable;
};

// The status fields read by the status bar, as one consistent copy.
struct TThumbStatus {
    quint8 Kind = 0; // 0 idle, 1 building thumbnails, 2 scanning, 3 writing metadata, 4 stopped
    int Percent = 0;
    QString File;
    QString ExifCurrentId;
};

// A picture for the thumbnail queue with what its view worked out for it: the backup its file
// gets before the worker rotates it, or why this computer may not rewrite the file.
struct TThumbnailWork {
    const TPict* Pict = nullptr;
    QString BackupName;
    QString RewriteRefusal;
};

class TThumbViewThread : public TWorkerThread {
public:
    explicit TThumbViewThread(QObject* uiContext = nullptr);
    ~TThumbViewThread() override;

    // Starts the thread (it is created suspended), one step below normal priority.
    void Start();

    void ClearOutstandingWork();
    // Abandons the item in hand; a scan cut short is dropped and its results are not handed back,
    // but for a rescan of the watch folders, which runs again once the worker is next idle.
    void StopScanning();
    // As StopScanning, but a scan cut short is kept and taken up again, from its start and on
    // the copies it was given, once ResumeScanning is called (at once when that came first);
    // a scan asked for meanwhile replaces it. The views pause around work that must not meet
    // the worker's results, a save above all.
    void PauseScanning();
    void ResumeScanning();
    // Forgets the pending scan and a paused one and abandons the one in hand: the library they
    // were taken from is closing.
    void DiscardScans();
    bool GetBusy() const { return FBusy && !Terminated(); }
    bool GetExifBusy() const { return FExifTotal >= 1 && !Terminated(); }

    // backupName: the backup the picture's file gets before the worker rotates it; refusal: why
    // this computer may not rewrite the file, logged when the picture would have been turned.
    void AddThumbnailRequest(const TPict& pict, bool atFront, const QString& backupName = QString(),
                             const QString& refusal = QString());
    // Replaces the thumbnail queue with these pictures, in order, under one lock and with one
    // wake-up: a view queues a whole library's pictures at once.
    void SetThumbnailWork(const std::vector<const TPict*>& picts);
    void SetThumbnailWork(const std::vector<TThumbnailWork>& work);
    void AddExifUpdateRequest(const QString& guidText, bool atFront);
    void AddExifUpdateRequest(const TGUID& id, bool atFront);
    // The same for many pictures at the end of the queue, under one lock and with one wake-up.
    void AddExifUpdateRequests(const std::vector<TGUID>& ids);
    // known: the view's pictures (nullptr for none); light copies of those under folder are kept.
    // A rescan of the watch folders asked for, running or paused is not replaced: it waits and
    // runs, from its start, once the worker is next idle after this scan.
    void ScanFolder(const TPictList* known, const QString& folder, int scanTag, bool locateMoved,
                    bool recursive);
    // A rescan of every watch folder of this computer, on copies of the library's watch folders,
    // of the pictures in its online folders and of its offline pictures; the queues are emptied
    // so that the task is taken at the next idle step.
    void ScanPicDirs(const TCvIndexFileBC* index, int scanTag);

    // One pass of the loop; false once an error stopped the worker. The thread calls it in a
    // loop; tests call it directly, so that callbacks run on their own thread.
    bool ExecutePass();

    TThumbStatus Status() const;
    int ThumbQueueCount() const;
    int ExifQueueCount() const;

    // Settings copied at creation by the owner.
    QString FVideoProgram;         // empty: videos are built in-process
    TDateTime FVideoTimeLimit = 0; // days
    bool FShowPdf = false;
    bool FAutoRotate = false;
    bool FDebug = false;
    int FThumbSize = 180;

    TThumbWorkerOps Ops;
    // Time source of the video time limit (tests move it).
    std::function<TDateTime()> Clock = [] { return NowUtc(); };
    // Idle wait between passes, in ms; negative: until new work or a stop wakes the loop, so
    // an idle program makes no wake-ups. Every request to the thread wakes it.
    int IdleWaitMs = -1;
    // Decoder threads that build thumbnails ahead of the loop, which still hands them back one
    // per pass in queue order; 1 builds each on the worker itself. Read on every pass, so it may
    // be changed while the thread runs.
    std::atomic<int> DecoderThreads{std::max(1, QThread::idealThreadCount())};

    std::atomic<int> FThumbTotal{0};
    std::atomic<int> FThumbDone{0};
    std::atomic<int> FExifTotal{0};
    std::atomic<int> FExifDone{0};
    std::atomic<int> FExifFailures{0};

    // Callbacks, run on the user-interface thread; each is skipped when empty.
    std::function<void(TPict& pict)> OnGenerated;
    std::function<void(bool anythingChanged)> OnFinishTasks;
    std::function<void(int scanTag, TScanResults& results)> OnFinishScan;
    // The task's copy of a watch folder, after its check and after its scan (with its folder
    // tree); then once when all are done.
    std::function<void(TPicDir& dir)> OnFinishPicDirOnlineCheck;
    std::function<void(TPicDir& dir)> OnFinishPicDirScan;
    std::function<void()> OnFinishPicDirAllOnlineCheck;
    std::function<void(const QString& guid, TPict& pict, QString& backupName, TPicSettings& settings)>
        OnNeedExifUpdatePic;
    std::function<void(TPict& pict)> OnFinishedExifUpdate;
    std::function<void(const QString& text)> OnDebugText;
    std::function<void(const QString& text)> OnError;
    // Posted (not waited for) when the worker leaves its rest: whoever shows its status only
    // needs to look while it works.
    std::function<void()> OnStatusActive;

protected:
    void run() override;

private:
    // A queued thumbnail: the picture copy and the backup its file gets before a rotation.
    struct TThumbRequest {
        std::unique_ptr<TPict> Pict;
        // The record's modification time when the build was asked for.
        TDateTime QueuedModDt = 0;
        QString BackupName;
        QString RewriteRefusal;
        // Set by the decoder, written to the debug log by the loop.
        QString BuildError;
        // Valid while a decoder thread builds the thumbnail.
        std::future<void> Job;
        // The queue was emptied meanwhile: built, never handed back.
        std::atomic<bool> Cancelled{false};
    };

    bool Stopping() const { return FStopRequest.load(); }
    void SetStatus(int kind, int percent);
    void SetStatusFile(const QString& file);
    void SetExifCurrentId(const QString& id);
    void DebugLog(const QString& text);
    // A line for the log whatever the debug setting: a file left unchanged that should have been.
    void WorkLog(const QString& text);
    void CallBack(const char* failureText, const std::function<void()>& fn);

    bool ProcessScanDir();
    // The pending task becomes the current one; its lists stay as the copy a paused scan is
    // taken up again from.
    bool TakePendingTask();
    // A scan cut short by PauseScanning: queued again, or kept until ResumeScanning.
    void KeepInterruptedScan(quint8 kind);
    // Under FTaskLock: the watch folders' rescan that is pending, paused or running is put aside
    // for the folder scan asked for now.
    void ParkPicDirsScanUnlocked();
    // After a scan of the given kind ended, handed back or cut short by a plain stop: a rescan of
    // the watch folders cut short waits to run again; one put aside while it ran but that ran to
    // its end is done.
    void AfterScanEnded(quint8 kind, bool handedBack);
    // At an idle step: the watch folders' rescan put aside becomes the pending task and is taken.
    bool TakeParkedTask();
    void DropParkedTaskUnlocked();
    void BindPicDirCallbacks(TFolderScanner& scanner);
    // Under FThumbLock; false when the picture was queued already.
    bool QueueThumbnailUnlocked(const TThumbnailWork& work, bool atFront);
    // Under FExifLock.
    bool QueueExifUnlocked(const TGUID& id, bool atFront);
    bool ProcessThumbnail();
    bool ProcessExifUpdate();
    void Pause();
    void FillAhead();
    void CancelInFlight();
    void BuildOne(TThumbRequest& request);
    void MakeVideoThumbnail(TThumbRequest& request);
    void AutoRotate(TThumbRequest& request);

    TIdHashFifo FThumbQueue{8192};
    // Taken from FThumbQueue, in its order, and being built (guarded by FThumbLock).
    std::deque<std::unique_ptr<TThumbRequest>> FInFlight;
    QThreadPool FDecoders;
    TIdHashFifo FExifQueue{8192};
    mutable std::mutex FThumbLock;
    mutable std::mutex FExifLock;
    std::mutex FTaskLock;
    mutable std::mutex FStatusLock;

    // The tasks are made on first use, mostly by the worker: their picture lists' indexes are
    // large to clear, and the user-interface thread has a window to show. The current task
    // belongs to the worker; the pending one is guarded by FTaskLock.
    TScanTask& CurTask();
    TScanTask& PendingTask();
    std::unique_ptr<TScanTask> FCurTask;
    std::unique_ptr<TScanTask> FPendingTask;
    TScanResults FScanResults;
    std::unique_ptr<TPict> FExifPict;
    TPicSettings FExifSettings;
    QString FExifBackupName;

    // The library's pictures for the pending watch-folder rescan, taken on the user-interface
    // thread (guarded by FTaskLock); taken over by the worker, which makes the current task's
    // known pictures of them and keeps them for a paused scan's new start.
    std::vector<TKnownPicture> FPendingKnown;
    std::vector<TKnownPicture> FCurKnown;
    // Guarded by FTaskLock: the pending task's lists are an untouched copy of the current
    // task; a scan cut short by a pause waits with this kind; scans are paused.
    bool FPendingIsCurrentCopy = false;
    quint8 FPausedScanKind = 0;
    bool FScansPaused = false;
    // Guarded by FTaskLock: the kind of the scan the worker runs (0 between scans); the
    // library's rescan put aside for a folder scan (Kind 2 while one waits) with its pictures,
    // and whether it was put aside while it still ran (a run that ends handed back makes it void).
    quint8 FRunningKind = 0;
    std::unique_ptr<TScanTask> FParkedTask;
    std::vector<TKnownPicture> FParkedKnown;
    bool FParkedWhileRunning = false;
    // The stop asked for keeps a scan cut short (PauseScanning); the resumed scan is taken
    // before any other work; the current scan belongs to a library that closed.
    std::atomic<bool> FStopKeepsScan{false};
    std::atomic<bool> FResumeScanNow{false};
    std::atomic<bool> FDropCurrentScan{false};
    std::atomic<bool> FStopRequest{false};
    std::atomic<bool> FClearRequest{false};
    std::atomic<bool> FBusy{false};
    std::atomic<bool> FFailed{false};
    bool FAnythingChanged = false;
    TThumbStatus FStatus;
};

class TImageCRCThread : public TWorkerThread {
public:
    explicit TImageCRCThread(QObject* uiContext = nullptr);
    ~TImageCRCThread() override;

    // Queues the picture's GUID with its file name unless the GUID is queued.
    void AddPicture(const TPict& pict, bool atFront);
    // The same for many pictures at the end of the queue, under one lock and with one wake-up.
    void AddPictures(const std::vector<const TPict*>& picts);
    // Removes a queued picture (the library is about to free it).
    void RemovePicture(const TGUID& id);
    void StopCrcWork();
    // Resumes the work; the first call starts the thread at the lowest priority.
    void RestartCrcWork();
    bool Paused() const { return FPaused; }
    int QueueCount() const;
    // A signature is queued or being made.
    bool Busy() const { return FInFlight || QueueCount() > 0; }

    // One pass: false when paused or nothing was queued. The thread calls it in a loop; tests
    // call it directly.
    bool ProcessOne();

    // Wait when idle or paused, in ms; negative: until queued work or a restart wakes it.
    int IdleWaitMs = -1;
    // A record of the picture's GUID and file name with its image_crc set; the view stores it
    // in the record of the same GUID.
    std::function<void(TPict& pict)> FOnFinishedCRC;

protected:
    void run() override;

private:
    struct TRequest {
        TGUID Id;
        QString FileName;
        // The file's checksum, the signature of files that are not pictures.
        qint32 FileCrc = 0;
        // A removed request stays in the queue, passed over: its serial is no longer the GUID's.
        quint32 Serial = 0;
    };
    bool QueueUnlocked(const TPict& pict, bool atFront);

    // A library of 100,000 pictures without signatures queues them all at its first start: a
    // request is a GUID with the file name's shared text, in one block of many.
    std::deque<TRequest> FQueue;
    QHash<TGUID, quint32> FQueued;
    quint32 FLastSerial = 0;
    mutable std::mutex FQueueLock;
    std::atomic<bool> FPaused{false};
    // A request was taken from the queue and its signature is not handed over yet.
    std::atomic<bool> FInFlight{false};
};
