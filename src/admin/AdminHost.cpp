/*
 * Runs a handler and turns a std::exception into a log entry, then an error box; other thrown
 * types pass through.
 */
#include "admin/AdminHost.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"

void RunUiHandler(TAdminUi& ui, const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        const QString message = ExceptionMessage(e);
        AddToLog(message);
        ui.ShowMessage(QStringLiteral("Error"), message, true, false);
    }
}
