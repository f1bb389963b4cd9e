#pragma once
// The album view's clocks rest while they have nothing to do, so an idle program lets the
// processor sleep. A clock is single-shot: work arms it, its tick does the work, and it rests
// until armed again. Arming a clock that runs leaves its deadline alone: a stream of changes
// must not put the work off for ever.
#include <QAbstractEventDispatcher>
#include <QThread>
#include <QTimer>

#include <functional>

// Any thread may arm: the start is handed to the clock's own thread.
inline void ArmRestingClock(QTimer* clock, bool allowed = true) {
    if (!clock || !allowed) {
        return;
    }
    const auto arm = [clock] {
        if (!clock->isActive()) {
            clock->start();
        }
    };
    if (QThread::currentThread() == clock->thread()) {
        arm();
    } else {
        QMetaObject::invokeMethod(clock, arm);
    }
}

// For work that many routes make (every edit marks the library changed): the clock's thread asks
// `waits` each time before it goes to sleep, which costs nothing at rest. A later call replaces
// the earlier question.
inline void ArmRestingClockBeforeSleep(QTimer* clock, std::function<bool()> waits) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(clock->thread());
    if (!dispatcher) {
        return;
    }
    QObject::disconnect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, clock, nullptr);
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, clock,
                     [clock, waits = std::move(waits)] { ArmRestingClock(clock, waits()); });
}
