// The updater program: updrift <update file> <program to replace> <program to start> [-CR].
// The main program starts it from its own folder after downloading and checking an update,
// then exits. SIGTERM, SIGINT and SIGHUP end it as Cancel does while it waits (before it
// touches a file or while a copy of the program closes), with status 0.
#include "Library/Utils/system/Branding.h"
#include "platform/process/EndSignals.h"
#include "updater/UpdriftForm.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Ambrelis"));
    QuitOnEndSignals(&app);
    LoadBrandingRecord();
    updrift::TFormMainFrm form(app.arguments().mid(1));
    form.show();
    return app.exec();
}
