// The screen saver program. XScreenSaver runs it as a hack ("-root", "-window-id <id>"); the
// Windows-style arguments run its own full-screen show ("/s"), the settings dialog (none, "/c")
// and the preview ("/p <id>"). SIGTERM (and SIGINT, SIGHUP) ends any of them with status 0.
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/objects/WebUtils.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/system/Branding.h"
#include "Library/Utils/system/PictureDirectory.h"
#include "platform/process/EndSignals.h"
#include "screensaver/ScnSaverMode.h"
#include "screensaver/ScnSaverPreview.h"
#include "screensaver/ScnSaverSettings.h"
#include "screensaver/ScnSaverSetup.h"
#include "screensaver/ScnSaverShow.h"
#include "screensaver/ScnSaverX11.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>

#include <cstdio>

namespace {
struct TPictureDirectoryModule {
    TPictureDirectoryModule() { InitializePictureDirectory(); }
    ~TPictureDirectoryModule() { FinalizePictureDirectory(); }
};

int RunMode(QApplication& app, const TScnSaverCommand& command) {
    TScnSaverSettings settings;
    ScnSaverSettings = &settings;
    settings.Load();
    switch (command.Mode) {
    case TScnSaverMode::Preview: {
        TPreviewWindow preview(command.WindowId);
        QObject::connect(&preview, &TPreviewWindow::Finished, &app, [&app] { app.exit(0); });
        preview.Start();
        return app.exec();
    }
    case TScnSaverMode::Configure: {
        TSetup setup(settings);
        setup.show();
        QObject::connect(&setup, &QDialog::finished, &app, [&app] { app.exit(0); });
        return app.exec();
    }
    case TScnSaverMode::Hack: {
        TScrn show(settings, command.Mode, false);
        show.EmbedInto(command.WindowId);
        show.show();
        return app.exec();
    }
    default: {
        TScrn show(settings, command.Mode, false);
        QObject::connect(&show, &TScrn::Closed, &app, [&app] { app.exit(0); });
        show.showFullScreen();
        return app.exec();
    }
    }
}
} // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        args << QFile::decodeName(argv[i]);
    }
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Changing the password belongs to the desktop: nothing to show, nothing to wait for.
    if (ParseScnSaverCommand(args, env, 0).Mode == TScnSaverMode::ChangePassword) {
        return 0;
    }
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Ambrelis"));
    // SIGTERM is how XScreenSaver ends a hack: the event loop ends and the program with it.
    QuitOnEndSignals(&app);
    const TScnSaverCommand command = ParseScnSaverCommand(args, env, X11RootWindow());
    ScnSaverMode = command.Mode;
    if ((command.Mode == TScnSaverMode::Hack || command.Mode == TScnSaverMode::Preview) && !X11Available()) {
        std::fprintf(stderr, "amscnsaver: this mode draws into an X11 window and needs X11.\n");
        return 1;
    }
    if ((command.Mode == TScnSaverMode::Hack || command.Mode == TScnSaverMode::Preview) &&
        command.WindowId == 0) {
        std::fprintf(stderr, "amscnsaver: no X window to draw into.\n");
        return 1;
    }
    try {
        const TWebUtilsModule webUtils;
        const TPictureModule pictureModule;
        const TPictureDirectoryModule pictureDirectory;
        LoadBrandingRecord();
        return RunMode(app, command);
    } catch (const std::exception& e) {
        AddToLog("ScnSaverMain " + ExceptionMessage(e));
        QMessageBox::critical(nullptr, QStringLiteral("Error"), QStringLiteral("ScnSaverMain "));
        return 1;
    }
}
