#include "main/startup/AmApplication.h"

#include "Library/Utils/core/errors/CvException.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QThread>
#include <QWindow>

#include <algorithm>

namespace {
// Asks Qt's list of windows rather than the receiver: Qt also delivers events to objects of Qt
// WebEngine's classes, built without type information, on which a member call cannot be checked
// by the undefined-behaviour sanitizer (it reports them as objects of no known type).
bool IsWindow(const QObject* receiver) {
    const QWindowList windows = QGuiApplication::allWindows();
    return std::any_of(windows.cbegin(), windows.cend(),
                       [receiver](const QWindow* window) { return window == receiver; });
}
} // namespace

bool TAmApplication::notify(QObject* receiver, QEvent* event) {
    // Other threads deliver their own events through here too; only the window thread's count.
    if (QThread::currentThread() != thread()) {
        return Deliver(receiver, event);
    }
    ++FEventDepth;
    struct TLeave {
        int& Depth;
        ~TLeave() { --Depth; }
    } leave{FEventDepth};
    return Deliver(receiver, event);
}

bool TAmApplication::Deliver(QObject* receiver, QEvent* event) {
    // A right press soon after another at the same place makes a double click, which Qt gives
    // the widgets in place of the press. A control that opens its menu on the press never saw
    // it, and a context menu the press opened was closed at once by the double click, which
    // reached it as a press beside it: a second right click (after Escape, say) showed nothing.
    // No control acts on a right double click: each right press goes on as a press of its own.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton && IsWindow(receiver)) {
            if (event->type() == QEvent::MouseButtonDblClick) {
                return true;
            }
            if (mouse->flags() & Qt::MouseEventCreatedDoubleClick) {
                QMouseEvent press(QEvent::MouseButtonPress, mouse->position(), mouse->scenePosition(),
                                  mouse->globalPosition(), mouse->button(), mouse->buttons(),
                                  mouse->modifiers(), mouse->pointingDevice());
                press.setTimestamp(mouse->timestamp());
                const bool done = Deliver(receiver, &press);
                event->setAccepted(press.isAccepted());
                return done;
            }
        }
    }
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        if (OnException) {
            OnException(e);
        }
    } catch (...) {
        if (OnException) {
            OnException(ECvPlainError(QStringLiteral("Unknown exception")));
        }
    }
    return false;
}
