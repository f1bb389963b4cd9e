#pragma once
// The program's cameras on a thread of their own: that thread alone talks to the camera library
// (detection, the connection, listing, previews and downloads). The window starts a run and
// hears of its end by a queued call; what the run needs of the window (a dialog, filing a
// picture) it asks for with Call, waiting on its own thread, never the window on it. Made, used
// and freed on the window's thread; freeing it stops the run and waits for it.
#include <QObject>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class TCameraWorker {
public:
    TCameraWorker();
    ~TCameraWorker();
    TCameraWorker(const TCameraWorker&) = delete;
    TCameraWorker& operator=(const TCameraWorker&) = delete;

    bool Busy() const { return FBusy; }
    // Runs work on the worker; finished comes on the window's thread with its error (empty when
    // none). A run asked for while one is under way (a cancelled transfer still finishing the
    // pictures it was converting) starts when that one ended; false when one already waits.
    bool Start(std::function<void()> work, std::function<void(const QString& error)> finished);
    // Ends the run and drops the one waiting: its waits end at once, its downloads after the one
    // under way.
    void Stop();
    bool Stopping() const { return FStopping; }

    // From the worker: fn runs on the window's thread, later (results are dropped with the worker).
    void Post(std::function<void()> fn);
    // From the worker: fn runs on the window's thread and is waited for; false when the run was
    // stopped before fn began (it then never runs).
    bool Call(std::function<void()> fn);
    // From the worker: waits until ready() holds, doing the jobs the window sends meanwhile; false
    // when the run was stopped first. ready is read under the worker's lock.
    bool WaitUntil(const std::function<bool()>& ready);
    // From the window: set (which makes ready hold) runs under the worker's lock, then the wait
    // looks again.
    void Wake(const std::function<void()>& set);
    // From the window: job runs on the worker during its next wait.
    void RunOnWorker(std::function<void()> job);
    // From the worker: drops the jobs still queued (they refer to a wait that ended).
    void DropJobs();
    // Lives on the window's thread as long as the worker: a context for connections to it.
    QObject* WindowSide() const { return FWindowSide.get(); }

private:
    struct TRun {
        std::function<void()> Work;
        std::function<void(const QString& error)> Finished;
    };
    void Run(TRun run);

    QThread FThread;
    std::unique_ptr<QObject> FWorkerSide;
    std::unique_ptr<QObject> FWindowSide;
    std::mutex FLock;
    std::condition_variable FWoken;
    std::deque<std::function<void()>> FJobs;
    std::atomic<bool> FBusy{false};
    std::atomic<bool> FStopping{false};
    // The run asked for during another; on the window's thread only.
    std::optional<TRun> FWaiting;
};

// Runs fn on the window's thread through the worker's Call, or at once without a worker (tests
// drive the camera classes on one thread).
bool CallOnWindow(TCameraWorker* worker, std::function<void()> fn);
void PostToWindow(TCameraWorker* worker, std::function<void()> fn);
