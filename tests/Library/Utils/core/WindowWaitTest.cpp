#include "Library/Utils/core/WindowWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

namespace {

// The main window closed while a request waits: the program's exit ends the wait, and the work
// must be cancelled then, or the exit hangs until the request's own time-out.
TEST(WindowWait, TheProgramsExitEndsTheWaitAndCancelsTheWork) {
    QSemaphore answer; // released by cancel only: a server that never answers
    std::atomic<bool> cancelled{false};
    std::unique_ptr<QThread> request(QThread::create([&] { answer.tryAcquire(1, 30000); }));
    qint64 waitedMs = -1;
    QTimer::singleShot(0, [&] {
        request->start();
        QTimer::singleShot(50, [] { QCoreApplication::exit(0); });
        QElapsedTimer clock;
        clock.start();
        WaitForThreadEnd(
            *request, [] { return false; },
            [&] {
                cancelled = true;
                answer.release();
            });
        waitedMs = clock.elapsed();
    });
    QCoreApplication::exec();
    EXPECT_TRUE(cancelled);
    EXPECT_GE(waitedMs, 0);
    EXPECT_LT(waitedMs, 10000);
}

} // namespace
