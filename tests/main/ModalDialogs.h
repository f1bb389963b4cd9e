#pragma once
// Acting on the modal dialogs a routine shows: each one of class T that comes up while the
// routine runs is handed to act (and rejected if act leaves it open); the count tells how many
// came up. A routine that shows none never runs an event loop, so nothing waits.
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace modal {

template <class T> int Count(const std::function<void()>& routine, const std::function<void(T&)>& act = {}) {
    int shown = 0;
    QPointer<T> handled;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QPointer<T> dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog || dialog == handled) {
            return;
        }
        handled = dialog;
        ++shown;
        if (act) {
            act(*dialog);
        }
        if (dialog && dialog->isVisible()) {
            dialog->reject();
        }
    });
    poll.start();
    routine();
    poll.stop();
    return shown;
}

} // namespace modal
