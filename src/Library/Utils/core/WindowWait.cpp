/*
 * Keeps the window thread's events flowing while another thread does the work. RunOffWindowThread
 * starts the work on a new thread, and WaitForThreadEnd turns a nested event loop until that
 * thread has finished. The join at the end is what lets both threads share the caller's locals by
 * reference.
 */
#include "Library/Utils/core/WindowWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <exception>

bool OnWindowThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void WaitForThreadEnd(QThread& thread, const std::function<bool()>& cancelRequested,
                      const std::function<void()>& cancel, int pollMs) {
    QEventLoop loop;
    // The signal comes from the ending thread; queued delivery makes quit run in this thread,
    // inside the loop.
    QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer poll;
    poll.setInterval(pollMs);
    bool cancelled = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!cancelled && cancelRequested && cancelRequested()) {
            cancelled = true;
            if (cancel) {
                cancel();
            }
        }
        // Catches a thread that finished before the connection above was made, whose signal would
        // never arrive.
        if (thread.isFinished()) {
            loop.quit();
        }
    });
    poll.start();
    if (!thread.isFinished()) {
        loop.exec();
    }
    // The loop also ends when the program is told to exit (the main window closed during a
    // request): the work is cancelled then, or the program would wait for the request's time-out.
    if (!thread.isFinished() && !cancelled && cancel) {
        cancel();
    }
    thread.wait();
}

void RunOffWindowThread(const std::function<void()>& work, const std::function<bool()>& cancelRequested,
                        const std::function<void()>& cancel) {
    if (!OnWindowThread()) {
        work();
        return;
    }
    std::exception_ptr error;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work();
        } catch (...) {
            // An exception must not leave the thread's function. It is read only after the join,
            // so it needs no lock.
            error = std::current_exception();
        }
    }));
    thread->start();
    WaitForThreadEnd(*thread, cancelRequested, cancel);
    if (error) {
        std::rethrow_exception(error);
    }
}
