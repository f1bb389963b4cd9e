// Entry point of the main program: one instance per user, the library opened (or the user
// gives up), the main window shown, the event loop run. It belongs to the whole program (its
// target sits on top of every floor), so it may join the floors above the main window.
#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/objects/WebUtils.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/system/Branding.h"
#include "Library/Utils/system/PictureDirectory.h"
#include "ProgramFeatures.h"
#include "admin/AmPrefs.h"
#include "main/frame/FormMainFrm.h"
#include "main/startup/AmApplication.h"
#include "main/startup/AppErrors.h"
#include "main/startup/FormInstanceWait.h"
#include "main/startup/MainProgram.h"
#include "main/startup/SingleInstance.h"
#include "main/startup/StateReport.h"
#include "main/startup/SystemEnd.h"
#include "main/startup/U3Install.h"
#include "platform/process/EndSignals.h"

#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {
TInstanceMessage HandOverMessage(const QStringList& args) {
    const QString drive = FindDriveArgument(args, TStartupFileSystem::Real());
    return {drive.isEmpty() ? 0 : kInstanceShowDrive, drive};
}

// AMBRELIS_SCREENSHOT=<file>: once the window is on the screen, the screen is saved to the
// file and the program closes (release checks and documentation pictures).
void ScreenshotAndClose(TFormMainFrm& mainFrm, const QString& file, int triesLeft) {
    QWindow* window = mainFrm.windowHandle();
    if ((!window || !window->isExposed()) && triesLeft > 0) {
        QTimer::singleShot(50, &mainFrm,
                           [&mainFrm, file, triesLeft] { ScreenshotAndClose(mainFrm, file, triesLeft - 1); });
        return;
    }
    QCoreApplication::processEvents();
    WriteStateReportIfAsked(mainFrm);
    QScreen* screen = mainFrm.screen();
    const QPixmap shot = screen && QGuiApplication::platformName() == QLatin1String("xcb")
                             ? screen->grabWindow(0)
                             : mainFrm.grab();
    shot.save(file, "PNG");
    mainFrm.close();
}

struct TPictureDirectoryModule {
    TPictureDirectoryModule() { InitializePictureDirectory(); }
    ~TPictureDirectoryModule() { FinalizePictureDirectory(); }
};
} // namespace

int main(int argc, char** argv) {
    // Videos and music play through Qt's FFmpeg back end (the one the program is tested with),
    // unless the user chose another.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) {
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    }
    // The web engine, opened with the first page long after this, needs shared contexts set
    // before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // It may set the environment, which is safe only while no other thread runs.
    UseWebEngineWithoutSandboxWhereItCannotRun();
    TAmApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Ambrelis"));
    // From here the system's end signals are noted and answered by the close below, never by
    // ending the process where it stands.
    TEndSignals endSignals;
    const QStringList args = app.arguments().mid(1);
    // Before the single-instance check: the answer is the same with another instance running.
    if (ParseStartupParms(args, TStartupFileSystem::Real()).CreatePortablePackage) {
        return CreateU3Package();
    }

    // The wait for a closing copy shows the product's name.
    LoadBrandingRecord();
    TSingleInstance instance(GetSingleInstanceName());
    // A running instance takes this start's message; one that is closing is waited for, and
    // this start goes on once it has ended.
    if (!instance.CheckSingleInstance() && HandOverStart(instance, HandOverMessage(args), endSignals) !=
                                               TInstanceHandOver::TOutcome::OnlyInstance) {
        return 0;
    }
    // From the first signal on, later starts are told this instance is closing: the signal is
    // read at the moment a start asks, so none is taken just before the close begins.
    instance.Closing = [&endSignals] { return endSignals.Poll() != 0 || ShuttingDown; };
    if (FindU3Switch(args) == TU3Switch::Stop) {
        instance.PostToRunningInstance({kInstanceStop, QString()});
        return 0;
    }

    // Tracked objects and their leak summary live from here to the end of main.
    const TWebUtilsModule webUtils;
    const TPictureModule pictureModule;
    const TPictureDirectoryModule pictureDirectory;
    const TAmPrefsModule prefs;
    InstallTerminateHandler();
    AddProgramFeatures();

    int result = 0;
    {
        TMainProgram program(args);
        TFormMainFrm& mainFrm = program.MainFrm();
        app.OnException = [&](const std::exception& e) { mainFrm.OnAppException(e); };
        TSystemEnd systemEnd(app, mainFrm);
        QObject::connect(&endSignals, &TEndSignals::EndRequested, &systemEnd, &TSystemEnd::Begin);
        if (endSignals.Received() != 0) {
            systemEnd.Begin(endSignals.Received());
        }
        if (program.Start()) {
            WatchForStateReport(mainFrm);
            ProbeWindowGapsIfAsked(mainFrm);
            instance.TakeMessages([&](const TInstanceMessage& message) {
                mainFrm.HandleInstanceMessage(message.WParam, message.Path);
            });
            // Queued after the first showing that start-up posted.
            const QString shotFile = qEnvironmentVariable("AMBRELIS_SCREENSHOT");
            if (!shotFile.isEmpty()) {
                QTimer::singleShot(0, &mainFrm,
                                   [&mainFrm, shotFile] { ScreenshotAndClose(mainFrm, shotFile, 100); });
            }
            ReportStartTimesIfAsked(mainFrm);
            systemEnd.MainLoopRuns();
            result = app.exec();
        }
        app.OnException = nullptr;
        // Past the main loop this instance is closing, whatever ended it.
        instance.Closing = [] { return true; };
        instance.TakeMessages(nullptr);
    }
    FreeProgramWideObjects();
    return result;
}
