#include "main/startup/AmApplication.h"

#include "Library/Utils/core/errors/CvException.h"

#include <QMouseEvent>

bool TAmApplication::notify(QObject* receiver, QEvent* event) {
    // A right press soon after another at the same place is followed by a double click. The press
    // alone opens the context menu; the double click that follows reaches that menu as a press
    // beside it and closes it again, so a second right click (after Escape, say) showed nothing.
    // No control of the program acts on a right double click.
    if (event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        return true;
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
