/*
 * Carries a scan between two threads by queued calls. Start queues one job to the worker, which
 * queues each page and then the end back to the window's side. Stop works directly from the
 * calling thread, as the worker is busy inside the job.
 */
#include "platform/scanner/ScannerWorker.h"

#include "platform/scanner/Scanner.h"
#include "platform/threads/ThreadHandOff.h"

#include <exception>

TScannerWorker::TScannerWorker(TScanner& scanner)
    : FScanner(scanner), FWorkerSide(std::make_unique<QObject>()), FWindowSide(std::make_unique<QObject>()) {
    FThread.setObjectName(QStringLiteral("scanner"));
    FWorkerSide->moveToThread(&FThread);
    FThread.start();
}

TScannerWorker::~TScannerWorker() {
    // The job must end first, since quit takes effect only once the thread is back in its event
    // loop. FWorkerSide is freed after the thread has finished.
    Stop();
    FThread.quit();
    FThread.wait();
    FWorkerSide.reset();
    FWindowSide.reset();
}

bool TScannerWorker::Start(TSetup setup, TPage page, TFinished finished) {
    if (FBusy.exchange(true)) {
        return false;
    }
    // Cleared here, not in the job, so a Stop made while the job is still queued counts.
    FStopping = false;
    QObject* window = FWindowSide.get();
    QMetaObject::invokeMethod(
        FWorkerSide.get(),
        HandedOver([this, window, setup = std::move(setup), page = std::move(page),
                    finished = std::move(finished)] {
            FScanner.ResetAbort();
            QString error;
            try {
                // A Stop that came before the scan began ends it before it opens the source.
                if (!FStopping) {
                    setup(FScanner);
                    FScanner.Acquire([window, page](const QImage& bitmap, int x, int y) {
                        QMetaObject::invokeMethod(window,
                                                  HandedOver([page, bitmap, x, y] { page(bitmap, x, y); }),
                                                  Qt::QueuedConnection);
                    });
                }
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            }
            QMetaObject::invokeMethod(window, HandedOver([this, finished, error] {
                                          // Cleared before the call, so finished may itself start
                                          // the next scan.
                                          FBusy = false;
                                          finished(error);
                                      }),
                                      Qt::QueuedConnection);
        }),
        Qt::QueuedConnection);
    return true;
}

void TScannerWorker::Stop() {
    // Set before Abort: if the job's ResetAbort wipes the abort, its check of this flag still sees
    // the stop.
    FStopping = true;
    FScanner.Abort();
}
