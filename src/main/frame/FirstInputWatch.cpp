/*
 * Filters the events of the whole application until the first key or mouse press sets a flag,
 * which stays set.
 */
#include "main/frame/FirstInputWatch.h"

#include <QCoreApplication>
#include <QEvent>

TFirstInputWatch::TFirstInputWatch(QObject* parent) : QObject(parent) {
    QCoreApplication::instance()->installEventFilter(this);
}

TFirstInputWatch::~TFirstInputWatch() {
    // The instance is null once the application object is gone; removing a filter already taken
    // off after a press does nothing.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeEventFilter(this);
    }
}

bool TFirstInputWatch::eventFilter(QObject*, QEvent* event) {
    const QEvent::Type type = event->type();
    if (!FSeen && (type == QEvent::MouseButtonPress || type == QEvent::KeyPress)) {
        FSeen = true;
        QCoreApplication::instance()->removeEventFilter(this);
    }
    // False passes the event on, so the noted press still reaches its target.
    return false;
}
