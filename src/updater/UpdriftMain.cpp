// The updater program: updrift <update file> <program to replace> <program to start> [-CR].
// The main program starts it from its own folder after downloading and checking an update,
// then exits.
#include "Library/Utils/system/Branding.h"
#include "updater/UpdriftForm.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Ambrelis"));
    LoadBrandingRecord();
    updrift::TFormMainFrm form(app.arguments().mid(1));
    form.show();
    return app.exec();
}
