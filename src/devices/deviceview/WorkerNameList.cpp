#include "devices/deviceview/WorkerNameList.h"

#include "Library/Utils/core/errors/ErrorLog.h"

#include <QtConcurrent/QtConcurrentRun>

#include <exception>

TWorkerNameList::TWorkerNameList(std::function<QStringList()> source, QObject* parent)
    : QObject(parent), FSource(std::move(source)) {
    FPool.setMaxThreadCount(1);
    connect(&FWatcher, &QFutureWatcher<std::optional<QStringList>>::finished, this,
            &TWorkerNameList::TakeAnswer);
}

TWorkerNameList::~TWorkerNameList() {
    FWatcher.disconnect(this);
    // A cancelled listing that has not begun ends at once on the pool's thread. No wait on the
    // future itself: Qt would run a listing not yet begun on the waiting thread, the window's.
    FWatcher.cancel();
    FPool.waitForDone();
}

QStringList TWorkerNameList::Names() {
    // A queued listing already counts as running in Qt 6, but between its end and the delivery
    // of its answer it does not: the flag keeps a second listing from replacing that answer.
    if (!FListing) {
        Start();
    }
    return FNames;
}

void TWorkerNameList::Start() {
    FListing = true;
    FWatcher.setFuture(QtConcurrent::run(&FPool, [source = FSource]() -> std::optional<QStringList> {
        try {
            return source ? source() : QStringList();
        } catch (const std::exception& e) {
            // No answer this time: the devices shown stay as they were.
            AddToLog("Listing devices: " + QString::fromUtf8(e.what()));
            return std::nullopt;
        }
    }));
}

void TWorkerNameList::TakeAnswer() {
    FListing = false;
    const std::optional<QStringList> names = FWatcher.result();
    if (names && *names != FNames) {
        FNames = *names;
        if (OnChanged) {
            OnChanged();
        }
    }
}
