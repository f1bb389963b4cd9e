#include "admin/AdminHost.h"

#include "Library/Utils/core/CvException.h"
#include "Library/Utils/core/ErrorLog.h"

void RunUiHandler(TAdminUi& ui, const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        const QString message = ExceptionMessage(e);
        AddToLog(message);
        ui.ShowMessage(QStringLiteral("Error"), message, true, false);
    }
}
