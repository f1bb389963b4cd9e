#pragma once
// TWorkerThread: base of the views' background threads. It hands calls to the user-interface
// thread and waits for them (the run-time's Synchronize), sleeps on a condition that new work
// or a stop wakes, and stops cooperatively: a thread is asked to end and never killed.
#include <QObject>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TWorkerThread : public QThread {
public:
    // Calls are handed to the thread of uiContext (the application's when null).
    explicit TWorkerThread(QObject* uiContext = nullptr);
    ~TWorkerThread() override;

    // From the window thread, once: an exit() called on that thread (Qt's X connection ends the
    // process that way when the display goes, as does the web engine on its fatal errors) first
    // stops every worker, before any static object the workers use is destroyed under them. A
    // worker is asked to end as on a close and waited for, at most ten seconds in all.
    static void StopAllAtExit();
    // How many workers' loops are running now.
    static int RunningCount();

    // Asks the loop to end and wakes it; a call waiting for the user-interface thread that has
    // not begun there is dropped, so an owner that waits for the thread never deadlocks.
    void Terminate();
    bool Terminated() const { return FTerminated.load(); }
    // Terminate, then wait up to ms for the loop to end. True when it ended.
    bool TerminateAndWait(int ms);

    // Runs fn on the user-interface thread and waits for it; at once when already there.
    // An exception of fn is raised again here. False when the call was dropped by Terminate.
    bool Synchronize(const std::function<void()>& fn);
    // Hands fn to the user-interface thread without waiting; dropped when the context is gone.
    void Post(std::function<void()> fn);

    // From the user-interface thread: while held, calls that reach it wait and run, in their
    // order, after the last ReleaseCalls. A save that runs off that thread keeps handling
    // events meanwhile; the worker's results must not change the library under it, nor start
    // a second save. Holds nest.
    void HoldCalls();
    void ReleaseCalls();

protected:
    // Sleeps up to ms unless woken by WakeUp or Terminate; a negative ms sleeps until woken.
    void WaitForWork(int ms);
    void WakeUp();

private:
    QObject* FUiContext;
    std::atomic<bool> FTerminated{false};
    std::mutex FWakeLock;
    std::condition_variable FWake;
    bool FWoken = false;
    // Shared with the calls posted to the user-interface thread, which may outlive the worker.
    struct THeldCalls {
        int Holds = 0;
        std::vector<std::function<void()>> Waiting;
    };
    std::shared_ptr<THeldCalls> FHeld = std::make_shared<THeldCalls>();
    // Posts call to the user-interface thread; it waits there while the calls are held.
    void PostToUi(std::function<void()> call);
};
