#include "devices/deviceview/WorkerNameList.h"

#include "Library/Utils/core/errors/ErrorLog.h"

#include <QtConcurrent/QtConcurrentRun>

#include <exception>

TWorkerNameList::TWorkerNameList(std::function<QStringList()> source, QObject* parent)
    : QObject(parent), FSource(std::move(source)) {
    connect(&FWatcher, &QFutureWatcher<std::optional<QStringList>>::finished, this, [this] {
        const std::optional<QStringList> names = FWatcher.result();
        if (names && *names != FNames) {
            FNames = *names;
            if (OnChanged) {
                OnChanged();
            }
        }
    });
}

TWorkerNameList::~TWorkerNameList() {
    FWatcher.disconnect(this);
    FWatcher.waitForFinished();
}

QStringList TWorkerNameList::Names() {
    if (!FWatcher.isRunning()) {
        Start();
    }
    return FNames;
}

void TWorkerNameList::Start() {
    FWatcher.setFuture(QtConcurrent::run([source = FSource]() -> std::optional<QStringList> {
        try {
            return source ? source() : QStringList();
        } catch (const std::exception& e) {
            // No answer this time: the devices shown stay as they were.
            AddToLog("Listing devices: " + QString::fromUtf8(e.what()));
            return std::nullopt;
        }
    }));
}
