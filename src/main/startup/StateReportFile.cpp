/*
 * Passes reports from the posting thread to one writer thread through a single slot guarded by
 * FLock. Post fills the slot and wakes Run, which empties it and writes with the lock released, so
 * a slow write does not hold up Post. A write error travels back in FFailure and is logged by a
 * later Post.
 */
#include "main/startup/StateReportFile.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "platform/files/SafeFileReplace.h"

#include <utility>

// FThread is declared last, so the lock, the slot and the flag exist before Run starts using them.
TStateReportFile::TStateReportFile(QString file) : FFile(std::move(file)), FThread([this] { Run(); }) {}

TStateReportFile::~TStateReportFile() {
    {
        const std::lock_guard lock(FLock);
        FStopping = true;
    }
    FWake.notify_one();
    FThread.join();
}

void TStateReportFile::Post(QByteArray report) {
    QString failure;
    {
        const std::lock_guard lock(FLock);
        FPending = std::move(report);
        failure = std::exchange(FFailure, QString());
    }
    FWake.notify_one();
    if (!failure.isEmpty()) {
        AddToLog(failure);
    }
}

void TStateReportFile::Run() {
    std::unique_lock lock(FLock);
    for (;;) {
        FWake.wait(lock, [this] { return FPending || FStopping; });
        // Empty here means stopping; a report still waiting is written first.
        if (!FPending) {
            return;
        }
        const QByteArray report = *std::exchange(FPending, std::nullopt);
        lock.unlock();
        // Replaced whole: a test reads it at any moment. Not synced: nothing is lost with it.
        QString failure;
        try {
            SafeFileReplace out(FFile, {.SyncFolder = false, .Durable = false});
            out.Write(report);
            out.Commit();
        } catch (const SafeFileError& e) {
            failure = "Unable to write the state report " + FFile + ": " + QString::fromLocal8Bit(e.what());
        }
        lock.lock();
        if (!failure.isEmpty()) {
            FFailure = failure;
        }
    }
}
