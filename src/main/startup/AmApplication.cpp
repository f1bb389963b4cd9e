#include "main/startup/AmApplication.h"

#include "Library/Utils/core/errors/CvException.h"

bool TAmApplication::notify(QObject* receiver, QEvent* event) {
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
