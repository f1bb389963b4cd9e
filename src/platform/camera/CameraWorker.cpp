/*
 * Runs one piece of work at a time on its own thread and passes calls between that thread and the
 * window's through two QObjects, one living on each side. Start gives a run to Run, which executes
 * it on the worker and posts its end back, where a waiting run is begun. During a run, Call and
 * WaitUntil sleep on FWoken until Wake, RunOnWorker or Stop has changed something.
 */
#include "platform/camera/CameraWorker.h"

#include "platform/threads/ThreadHandOff.h"

#include <QScopeGuard>

#include <exception>

TCameraWorker::TCameraWorker()
    : FWorkerSide(std::make_unique<QObject>()), FWindowSide(std::make_unique<QObject>()) {
    FThread.setObjectName(QStringLiteral("camera"));
    FWorkerSide->moveToThread(&FThread);
    FThread.start();
}

TCameraWorker::~TCameraWorker() {
    Stop();
    FThread.quit();
    FThread.wait();
    // The object belongs to the camera thread, so it is deleted only once that thread has ended.
    // Deleting the window's side then discards posted calls that have not run yet.
    FWorkerSide.reset();
    FWindowSide.reset();
}

bool TCameraWorker::Start(std::function<void()> work, std::function<void(const QString& error)> finished) {
    // FBusy stays true while finished runs, so a Start made from inside that callback is parked in
    // FWaiting and begun right after it.
    if (FBusy.exchange(true)) {
        if (FWaiting) {
            return false;
        }
        FWaiting = TRun{std::move(work), std::move(finished)};
        return true;
    }
    Run({std::move(work), std::move(finished)});
    return true;
}

void TCameraWorker::Run(TRun run) {
    FStopping = false;
    QMetaObject::invokeMethod(FWorkerSide.get(), HandedOver([this, run = std::move(run)] {
                                  QString error;
                                  try {
                                      // A Stop that arrives before the work begins skips it, but
                                      // finished is still called, with an empty error.
                                      if (!FStopping) {
                                          run.Work();
                                      }
                                  } catch (const std::exception& e) {
                                      error = QString::fromUtf8(e.what());
                                  }
                                  DropJobs();
                                  Post([this, finished = run.Finished, error] {
                                      // Whatever finished does, the worker takes the next run.
                                      const auto next = qScopeGuard([this] {
                                          if (FWaiting) {
                                              TRun waiting = std::move(*FWaiting);
                                              FWaiting.reset();
                                              Run(std::move(waiting));
                                          } else {
                                              FBusy = false;
                                          }
                                      });
                                      finished(error);
                                  });
                              }),
                              Qt::QueuedConnection);
}

void TCameraWorker::Stop() {
    FWaiting.reset();
    {
        // Under the lock, so that a wait about to begin cannot miss it.
        std::lock_guard<std::mutex> guard(FLock);
        FStopping = true;
    }
    FWoken.notify_all();
}

void TCameraWorker::Post(std::function<void()> fn) {
    QMetaObject::invokeMethod(FWindowSide.get(), HandedOver(std::move(fn)), Qt::QueuedConnection);
}

bool TCameraWorker::Call(std::function<void()> fn) {
    // Read and written under FLock.
    struct TState {
        bool Running = false;
        bool Done = false;
        bool Abandoned = false;
    };
    // Shared, because an abandoned call can still sit in the window's queue after this function
    // has returned.
    auto state = std::make_shared<TState>();
    Post([this, state, fn = std::move(fn)] {
        {
            std::lock_guard<std::mutex> guard(FLock);
            if (state->Abandoned) {
                return;
            }
            state->Running = true;
        }
        fn();
        Wake([&] { state->Done = true; });
    });
    if (WaitUntil([&] { return state->Done; })) {
        return true;
    }
    // Stopped: a call not begun never will be; one under way uses the caller's data and is waited
    // for (the window never waits on the worker, so it ends).
    std::unique_lock<std::mutex> guard(FLock);
    // Both sides decide under FLock: either Running is seen here, or the posted call sees
    // Abandoned and returns without touching the caller's data.
    if (!state->Running) {
        state->Abandoned = true;
        return false;
    }
    // Waits on the condition itself, since WaitUntil would return at once while the run is
    // stopping.
    FWoken.wait(guard, [&] { return state->Done; });
    return true;
}

bool TCameraWorker::WaitUntil(const std::function<bool()>& ready) {
    std::unique_lock<std::mutex> guard(FLock);
    for (;;) {
        // Tested before FStopping, so a result that is already there counts even when a stop came
        // with it.
        if (ready()) {
            return true;
        }
        if (FStopping) {
            return false;
        }
        if (!FJobs.empty()) {
            auto job = std::move(FJobs.front());
            FJobs.pop_front();
            // The job runs without the lock, so it may itself call Wake or RunOnWorker, which take
            // it. The loop then tests ready again, as the job may have changed it.
            guard.unlock();
            job();
            guard.lock();
            continue;
        }
        FWoken.wait(guard);
    }
}

void TCameraWorker::Wake(const std::function<void()>& set) {
    {
        std::lock_guard<std::mutex> guard(FLock);
        set();
    }
    FWoken.notify_all();
}

void TCameraWorker::RunOnWorker(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> guard(FLock);
        FJobs.push_back(std::move(job));
    }
    FWoken.notify_all();
}

void TCameraWorker::DropJobs() {
    std::lock_guard<std::mutex> guard(FLock);
    FJobs.clear();
}

bool CallOnWindow(TCameraWorker* worker, std::function<void()> fn) {
    if (!worker) {
        fn();
        return true;
    }
    return worker->Call(std::move(fn));
}

void PostToWindow(TCameraWorker* worker, std::function<void()> fn) {
    if (!worker) {
        fn();
        return;
    }
    worker->Post(std::move(fn));
}
