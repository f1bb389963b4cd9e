#pragma once
// A CUPS scheduler of the test's own on 127.0.0.1: configuration, spool, state and logs in a
// temporary folder, one default queue "P" printing to /dev/null with a small PPD (Letter, A4,
// Legal and Photo4x6). CUPS reads CUPS_SERVER once per process, so the port is chosen and set
// before the first printer call (CupsPort) and the scheduler starts when a test needs it.
#include "common/LocalHttpServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace printfixtures {

inline int CupsPort() {
    static const int port = [] {
        const int free = LocalHttpServer::ClosedPort();
        qputenv("CUPS_SERVER", QByteArray("127.0.0.1:") + QByteArray::number(free));
        return free;
    }();
    return port;
}

inline const char* kTestPpd = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "TEST.PPD"
*Manufacturer: "Test"
*Product: "(Test)"
*ModelName: "Test Printer"
*ShortNickName: "Test Printer"
*NickName: "Test Printer"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: Letter
*PageSize Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageSize Legal/US Legal: "<</PageSize[612 1008]>>setpagedevice"
*PageSize Photo4x6/Photo 4x6: "<</PageSize[288 432]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: Letter
*PageRegion Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageRegion Legal/US Legal: "<</PageSize[612 1008]>>setpagedevice"
*PageRegion Photo4x6/Photo 4x6: "<</PageSize[288 432]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: Letter
*ImageableArea Letter/US Letter: "18 36 594 756"
*ImageableArea A4/A4: "18 36 577 806"
*ImageableArea Legal/US Legal: "18 36 594 972"
*ImageableArea Photo4x6/Photo 4x6: "0 0 288 432"
*DefaultPaperDimension: Letter
*PaperDimension Letter/US Letter: "612 792"
*PaperDimension A4/A4: "595 842"
*PaperDimension Legal/US Legal: "612 1008"
*PaperDimension Photo4x6/Photo 4x6: "288 432"
*DefaultResolution: 300dpi
)PPD";

class PrivateCupsd {
public:
    // Starts the scheduler and adds the queue; false (with the reason in Error) when it can not.
    bool Start() {
        const QString root = Dir.path();
        for (const char* sub : {"cache", "state", "spool", "tmp", "log", "ppd"}) {
            QDir(root).mkpath(sub);
        }
        Write("cupsd.conf",
              QStringLiteral("Listen 127.0.0.1:%1\nDefaultAuthType None\nWebInterface No\n"
                             "LogLevel warn\n<Location />\n  Order allow,deny\n  Allow all\n"
                             "</Location>\n<Policy default>\n  <Limit All>\n    Order allow,deny\n"
                             "    Allow all\n  </Limit>\n</Policy>\n")
                  .arg(CupsPort()));
        Write("cups-files.conf",
              QStringLiteral("ServerRoot %1\nCacheDir %1/cache\nStateDir %1/state\nRequestRoot %1/spool\n"
                             "TempDir %1/tmp\nErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
                             "PageLog %1/log/page_log\nFileDevice Yes\n")
                  .arg(root));
        Write("test.ppd", QString::fromLatin1(kTestPpd));
        Daemon.setProgram("cupsd");
        Daemon.setArguments({"-f", "-c", root + "/cupsd.conf", "-s", root + "/cups-files.conf"});
        Daemon.setProcessChannelMode(QProcess::MergedChannels);
        Daemon.start();
        if (!Daemon.waitForStarted(5000)) {
            Error = "cupsd did not start";
            return false;
        }
        // The scheduler takes its queues once it answers; each question is a round trip, so no
        // pause is needed between them.
        for (int attempt = 0; attempt < 500 && !Run("lpstat", {"-r"}).contains("is running"); ++attempt) {
        }
        const QString added =
            Run("lpadmin", {"-p", "P", "-E", "-v", "file:///dev/null", "-P", root + "/test.ppd"});
        Run("lpadmin", {"-d", "P"});
        if (!Run("lpstat", {"-d"}).contains("P")) {
            Error = "no default queue: " + added + ReadLog();
            return false;
        }
        return true;
    }
    ~PrivateCupsd() {
        if (Daemon.state() != QProcess::NotRunning) {
            Daemon.terminate();
            Daemon.waitForFinished(5000);
        }
    }
    static QString Run(const QString& program, const QStringList& args) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, args);
        process.waitForFinished(10000);
        return QString::fromUtf8(process.readAll());
    }
    QString ReadLog() const {
        QFile log(Dir.filePath("log/error_log"));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }
    QString Error;

private:
    void Write(const QString& name, const QString& text) {
        QFile file(Dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(text.toUtf8());
    }
    QTemporaryDir Dir;
    QProcess Daemon;
};

} // namespace printfixtures
