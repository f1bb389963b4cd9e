#include "Library/Utils/core/WindowWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

namespace {

// The main window closed while a request waits: the program's exit ends the wait, and the work
// must be cancelled then, or the exit hangs until the request's own time-out.
TEST(WindowWait, TheProgramsExitEndsTheWaitAndCancelsTheWork) {
    // Released by the cancel only: a server that never answers. The request's own time-out lies
    // far beyond any exit, so that only the cancel can end it.
    QSemaphore answer;
    std::atomic<bool> cancelled{false};
    std::unique_ptr<QThread> request(QThread::create([&] { answer.tryAcquire(1, 120000); }));
    bool waited = false;
    QTimer::singleShot(0, [&] {
        request->start();
        QTimer::singleShot(50, [] { QCoreApplication::exit(0); });
        WaitForThreadEnd(
            *request, [] { return false; },
            [&] {
                cancelled = true;
                answer.release();
            });
        waited = true;
    });
    QCoreApplication::exec();
    EXPECT_TRUE(waited);
    EXPECT_TRUE(cancelled);
}

} // namespace
