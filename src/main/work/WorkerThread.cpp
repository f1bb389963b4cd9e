#include "main/work/WorkerThread.h"

#include "platform/threads/ThreadHandOff.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <QDeadlineTimer>

#include <algorithm>
#include <exception>
#include <memory>
#include <set>
#include <utility>

namespace {

// Every worker of the process. Never destroyed: exit() may still look at it after the static
// objects are gone.
struct TAllWorkers {
    std::mutex Lock;
    std::set<TWorkerThread*> Workers;
};
TAllWorkers& AllWorkers() {
    static auto* all = new TAllWorkers;
    return *all;
}

// The destructors of the calling thread's thread_local objects run first in exit(), before the
// handlers registered with atexit and the destructors of static objects.
struct TStopWorkersAtExit {
    ~TStopWorkersAtExit() {
        TAllWorkers& all = AllWorkers();
        std::lock_guard lock(all.Lock);
        for (TWorkerThread* worker : all.Workers) {
            worker->Terminate();
        }
        const QDeadlineTimer deadline(10000);
        for (TWorkerThread* worker : all.Workers) {
            worker->wait(deadline);
        }
    }
};

// One call handed to the user-interface thread. Dropped when the worker is terminated before
// the call began there.
struct TSyncCall {
    std::mutex Lock;
    std::condition_variable Done;
    bool Started = false;
    bool Finished = false;
    bool Dropped = false;
    std::exception_ptr Error;
};

} // namespace

TWorkerThread::TWorkerThread(QObject* uiContext)
    : FUiContext(uiContext ? uiContext : QCoreApplication::instance()) {
    TAllWorkers& all = AllWorkers();
    std::lock_guard lock(all.Lock);
    all.Workers.insert(this);
}

TWorkerThread::~TWorkerThread() {
    // Never killed in the middle of writing a file: the loop is asked to end and waited for.
    Terminate();
    wait();
    TAllWorkers& all = AllWorkers();
    std::lock_guard lock(all.Lock);
    all.Workers.erase(this);
}

void TWorkerThread::StopAllAtExit() {
    static thread_local TStopWorkersAtExit stopper;
    (void)stopper;
}

int TWorkerThread::RunningCount() {
    TAllWorkers& all = AllWorkers();
    std::lock_guard lock(all.Lock);
    return int(std::count_if(all.Workers.cbegin(), all.Workers.cend(),
                             [](const TWorkerThread* worker) { return worker->isRunning(); }));
}

void TWorkerThread::Terminate() {
    FTerminated = true;
    requestInterruption();
    WakeUp();
}

bool TWorkerThread::TerminateAndWait(int ms) {
    Terminate();
    if (!isRunning()) {
        return true;
    }
    return wait(QDeadlineTimer(ms));
}

void TWorkerThread::WaitForWork(int ms) {
    std::unique_lock lock(FWakeLock);
    const auto woken = [this] { return FWoken || FTerminated.load(); };
    if (ms < 0) {
        FWake.wait(lock, woken);
    } else {
        FWake.wait_for(lock, std::chrono::milliseconds(ms), woken);
    }
    FWoken = false;
}

void TWorkerThread::WakeUp() {
    {
        std::lock_guard lock(FWakeLock);
        FWoken = true;
    }
    FWake.notify_all();
}

bool TWorkerThread::Synchronize(const std::function<void()>& fn) {
    if (!FUiContext || QThread::currentThread() == FUiContext->thread()) {
        fn();
        return true;
    }
    auto call = std::make_shared<TSyncCall>();
    PostToUi([call, fn] {
        {
            std::lock_guard lock(call->Lock);
            if (call->Dropped) {
                return;
            }
            call->Started = true;
        }
        try {
            fn();
        } catch (...) {
            call->Error = std::current_exception();
        }
        std::lock_guard lock(call->Lock);
        call->Finished = true;
        call->Done.notify_all();
    });
    std::unique_lock lock(call->Lock);
    while (!call->Finished) {
        if (FTerminated && !call->Started) {
            call->Dropped = true;
            return false;
        }
        call->Done.wait_for(lock, std::chrono::milliseconds(20));
    }
    if (call->Error) {
        std::rethrow_exception(call->Error);
    }
    return true;
}

void TWorkerThread::Post(std::function<void()> fn) {
    if (FUiContext) {
        PostToUi(std::move(fn));
    }
}

void TWorkerThread::PostToUi(std::function<void()> call) {
    QMetaObject::invokeMethod(FUiContext, HandedOver([held = FHeld, call = std::move(call)] {
                                  if (held->Holds > 0) {
                                      held->Waiting.push_back(call);
                                  } else {
                                      call();
                                  }
                              }),
                              Qt::QueuedConnection);
}

void TWorkerThread::HoldCalls() {
    ++FHeld->Holds;
}

void TWorkerThread::ReleaseCalls() {
    if (FHeld->Holds == 0 || --FHeld->Holds > 0) {
        return;
    }
    // They run from the event loop, as they would have, not inside the caller that held them.
    for (auto& call : std::exchange(FHeld->Waiting, {})) {
        PostToUi(std::move(call));
    }
}
