// A USB stick carrying a backup library, shown in the device view of the running program: once
// the user moves to another node or view, and after Eject, the program holds no file open on it,
// so the desktop can unmount it. The stick is a folder of the home that a stand-in UDisks2, on a
// bus of the test's own given to the program as its system bus, offers as a mounted drive.
#include "DesktopFixture.h"
#include "Library/Utils/db/AmDB.h"
#include "devices/device/DeviceSettings.h"
#include "devices/device/ImageDev.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <iostream>

using namespace desktop;

namespace {

// The files below folder that the process pid holds open.
QStringList OpenFilesUnder(qint64 pid, const QString& folder) {
    const QString root = QFileInfo(folder).canonicalFilePath() + "/";
    QStringList open;
    const QDir fds(QString("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget();
        if (target.startsWith(root)) {
            open << target;
        }
    }
    return open;
}

// dbus-daemon with the stand-in UDisks2 service offering one drive mounted at a folder.
class StandInDrives {
public:
    static bool Installable() {
        return QFile::exists("/usr/bin/dbus-daemon") &&
               QProcess::execute("/usr/bin/python3", {"-c", "import dbus, gi"}) == 0;
    }
    ~StandInDrives() {
        for (QProcess* p : {&Service, &Daemon}) {
            p->kill();
            p->waitForFinished();
        }
    }
    // The bus's address once the service is on it; empty when it did not come up.
    QString Start(const QString& mount, const QString& label, const QString& log) {
        Log = log;
        // Its socket in the test's own temporary folder: the session bus's configuration puts it
        // in /tmp, where a killed daemon leaves it.
        Daemon.start("/usr/bin/dbus-daemon",
                     {"--session", "--nofork", "--print-address", "--address=unix:dir=" + QDir::tempPath()});
        if (!Daemon.waitForReadyRead(5000)) {
            return {};
        }
        const QString address = QString::fromUtf8(Daemon.readLine().trimmed());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SYSTEM_BUS_ADDRESS", address);
        Service.setProcessEnvironment(env);
        Service.start("/usr/bin/python3",
                      {QStringLiteral(AMBRELIS_SOURCE_DIR) + "/tests/devices/device/fake_udisks2.py", mount,
                       label, log});
        // The service writes "ready" once it holds its name.
        for (int i = 0; i < 200 && !Calls().contains("ready"); ++i) {
            Service.waitForFinished(50);
        }
        return Calls().contains("ready") ? address : QString();
    }
    QStringList Calls() const {
        QFile file(Log);
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                   : QStringList();
    }

private:
    QString Log;
    QProcess Daemon;
    QProcess Service;
};

} // namespace

class DevicesDesktopTest : public DesktopTest {
protected:
    // The tree node of the report whose path starts with prefix.
    static QJsonObject Node(const QJsonObject& report, const QString& prefix) {
        for (const QJsonValue& node : report["tree"]["nodes"].toArray()) {
            if (node["path"].toString().startsWith(prefix)) {
                return node.toObject();
            }
        }
        return {};
    }
    QJsonObject MainWindowReport() {
        for (const QJsonValue& w : Main->Report()["windows"].toArray()) {
            if (w["class"].toString() == "TFormMainFrm") {
                return w.toObject();
            }
        }
        return {};
    }
    // Clicks the Devices menu's item: the menu bar's entry, then the item once the menu shows
    // (its first showing may take seconds on a loaded machine).
    bool ClickDevicesItem(const QString& text) {
        for (const QJsonValue& entry : Main->Report()["menubar"].toArray()) {
            if (entry["text"].toString() == "&Devices") {
                Session.Click(Centre(entry["rect"].toObject()));
            }
        }
        const QJsonObject report =
            Main->WaitForReport([](const QJsonObject& r) { return !r["menus"].toArray().isEmpty(); }, 30000);
        for (const QJsonValue& item : report["menus"][0]["items"].toArray()) {
            if (item["text"].toString().remove(u'&').section(u'\t', 0, 0) == text &&
                item["enabled"].toBool()) {
                Session.Click(Centre(item["rect"].toObject()));
                return true;
            }
        }
        return false;
    }
    // Waits until the program's open files below Stick are (not) empty.
    bool WaitForOpen(bool open) {
        Main->WaitForReport(
            [&](const QJsonObject&) { return OpenFilesUnder(Main->Pid(), Stick).isEmpty() != open; }, 20000);
        return OpenFilesUnder(Main->Pid(), Stick).isEmpty() != open;
    }
    // Clicks the stick's node in the device tree and waits until its library is read. The tree
    // is filled again while the devices are first looked at, so a click can meet a node being
    // replaced: a person clicks again, and so does the test, once.
    void ShowStick() {
        bool open = false;
        for (int attempt = 0; attempt < 2 && !open; ++attempt) {
            const QJsonObject report = Main->WaitForReport(
                [](const QJsonObject& r) { return !Node(r, "Removable devices/BACKUP").isEmpty(); }, 20000);
            ASSERT_FALSE(report.isEmpty()) << QJsonDocument(Main->Report()).toJson().toStdString();
            Session.Click(Centre(Node(report, "Removable devices/BACKUP")));
            open = WaitForOpen(true);
        }
        ASSERT_TRUE(open) << "the stick's library is read while it is shown";
    }

    // What shows the start's background work going on: the status bar's gauge, and the newest
    // write to the pictures' files.
    QString WorkShown(const QJsonObject& report) const {
        QDateTime newest;
        for (const QString& picture : Library.Pictures) {
            newest = std::max(newest, QFileInfo(picture).lastModified());
        }
        const QJsonObject gauge = report["gauge"].toObject();
        return gauge["shown"].toBool() ? gauge["text"].toString() + " " + newest.toString(Qt::ISODateWithMs)
                                       : QString();
    }
    // Waits for the report to meet condition while the start's work goes on: the first start
    // writes the library's dates and keywords into the pictures ("Updating Exif...") and scans
    // the folder again after each batch, long work for a large library on a loaded machine. The
    // wait ends empty once a minute passes with no work shown or none of it moving.
    QJsonObject WaitWhileWorking(const std::function<bool(const QJsonObject&)>& condition) {
        QString last;
        for (;;) {
            const QJsonObject met = Main->WaitForReport(condition, 60000);
            if (!met.isEmpty()) {
                return met;
            }
            const QString now = WorkShown(Main->Report());
            if (now.isEmpty() || now == last) {
                return {};
            }
            std::cout << "the start's work goes on: " << now.toStdString() << "\n";
            last = now;
        }
    }

    // The program started on a library of pictures with the stick offered by drives, and the
    // stick shown in the device view.
    void StartOnStick(StandInDrives& drives, int pictures) {
        {
            // The library a sync leaves on the stick: its index and thumbnails.
            TAmDB db(dbSQLite);
            db.ConnectToDatabases(Stick + "/Ndx", false);
            db.CloseDatabases();
        }
        const QString bus = drives.Start(Stick, "BACKUP", Session.Home() + "/udisks.log");
        ASSERT_FALSE(bus.isEmpty());
        QProcessEnvironment env = Session.Environment();
        env.insert("DBUS_SYSTEM_BUS_ADDRESS", bus);
        Library = BuildDesktopLibrary(Session, pictures);
        ASSERT_TRUE(StartPlaced({}, env));
        const QJsonObject ready = WaitWhileWorking([&](const QJsonObject& r) {
            // The first scan of the watch folders redraws the grid; a click before it ends
            // can land on a cell that is being replaced.
            // A large library shows only the cells in view.
            const int cells = int(r["grid"]["cells"].toArray().size());
            return r["grid"]["pictures"].toInt() == pictures &&
                   (pictures > 6 ? cells > 0 : cells == pictures) && r["status"][0].toString() == "Ready";
        });
        ASSERT_FALSE(ready.isEmpty()) << [&] {
            const QJsonObject r = Main->Report();
            return std::to_string(r["grid"]["pictures"].toInt()) + " " +
                   std::to_string(r["grid"]["cells"].toArray().size()) + " " +
                   r["status"][0].toString().toStdString();
        }();
        // A click on a picture, as a person starts, brings the window forward.
        ASSERT_FALSE(ClickPicture(0).isEmpty());
        ASSERT_TRUE(ClickDevicesItem("Devices"));
        ShowStick();
    }
    // The title of the sync wizard in the report.
    static QString WizardTitle(const QJsonObject& report) {
        for (const QJsonValue& w : report["windows"].toArray()) {
            if (w["title"].toString().startsWith("Sync with device: ")) {
                return w["title"].toString();
            }
        }
        return {};
    }
    // How many of the report's windows have a title starting with title.
    static int WindowsTitled(const QJsonObject& report, const QString& title) {
        int count = 0;
        for (const QJsonValue& w : report["windows"].toArray()) {
            count += w["title"].toString().startsWith(title) ? 1 : 0;
        }
        return count;
    }

    // A stick set up to carry the library's pictures at full size, the program started on a
    // library of pictures with the stick shown, and the sync wizard's run started: returns once
    // the run shows its progress. Summary is the report that offered Go.
    void StartLongSync(StandInDrives& drives, int pictures) {
        ASSERT_TRUE(QDir().mkpath(Stick));
        {
            TImageDevSettings settings;
            settings.DisplayDevice = true;
            settings.ShrinkSize = dszFull;
            settings.DispFnameFmt = "<FileName>";
            ASSERT_TRUE(settings.SaveToFile(Stick + "/" + kSettingsFile));
        }
        StartOnStick(drives, pictures);
        if (HasFatalFailure()) {
            return;
        }
        // While the first start still builds the thumbnails the program asks to wait for them:
        // a person says OK and asks again later.
        const QString told = "Please wait...";
        const auto offered = [&](const QJsonObject& r) {
            return WindowButton(r, kWizard, "Go")["enabled"].toBool();
        };
        Summary = {};
        QElapsedTimer asking;
        asking.start();
        while (Summary.isEmpty() && asking.elapsed() < 300000) {
            ASSERT_TRUE(ClickMenu({"Devices", "Sync Device..."}));
            const QJsonObject answer = Main->WaitForReport(
                [&](const QJsonObject& r) { return offered(r) || !WindowButton(r, told, "OK").isEmpty(); },
                60000);
            ASSERT_FALSE(answer.isEmpty()) << QJsonDocument(Main->Report()).toJson().toStdString();
            if (offered(answer)) {
                Summary = answer;
                continue;
            }
            Session.Click(Centre(WindowButton(answer, told, "OK")["rect"].toObject()));
            ASSERT_FALSE(
                Main->WaitForReport(
                        [&](const QJsonObject& r) { return WindowButton(r, told, "OK").isEmpty(); }, 60000)
                    .isEmpty());
        }
        ASSERT_FALSE(Summary.isEmpty()) << QJsonDocument(Main->Report()).toJson().toStdString();
        Session.Click(Centre(WindowButton(Summary, kWizard, "Go")["rect"].toObject()));
        ASSERT_FALSE(
            Main->WaitForReport(
                    [&](const QJsonObject& r) { return !WindowButton(r, kWizard, "Minimize").isEmpty(); },
                    60000)
                .isEmpty());
    }
    // The pictures below the stick.
    int PicturesOnStick() const {
        int count = 0;
        for (QDirIterator it(Stick, {"*.jpg"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();
             it.next()) {
            ++count;
        }
        return count;
    }

    static constexpr const char* kWizard = "Sync with device: ";
    QJsonObject Summary;
    QString Stick = Session.Home() + "/media/BACKUP";
};

TEST_F(DevicesDesktopTest, AStickShownInTheDeviceViewIsLetGoOfWhenLeftAndAfterEject) {
    if (!StandInDrives::Installable()) {
        GTEST_SKIP() << "dbus-daemon or python3's dbus and gi modules are missing";
    }
    StandInDrives drives;
    StartOnStick(drives, 6);
    Session.Shot(DesktopShotsDir() + "/devices-backup-stick.png");

    // Another node of the tree, then another view: the stick is let go of each time.
    const QJsonObject report = Main->Report();
    Session.Click(Centre(Node(report, "Remote systems")));
    EXPECT_TRUE(WaitForOpen(false)) << OpenFilesUnder(Main->Pid(), Stick).join(", ").toStdString();
    ShowStick();
    Session.Click(Centre(ToolBarControl(MainWindowReport(), "My Photos")["rect"].toObject()));
    ASSERT_FALSE(
        Main->WaitForReport([](const QJsonObject& r) { return r["view"].toString() == "TFormAlbumView"; })
            .isEmpty());
    EXPECT_TRUE(WaitForOpen(false)) << OpenFilesUnder(Main->Pid(), Stick).join(", ").toStdString();

    // Eject: the drive is unmounted and ejected with no file of it open.
    ASSERT_TRUE(ClickDevicesItem("Devices"));
    ShowStick();
    ASSERT_TRUE(ClickDevicesItem("Eject"));
    const auto ejected = [&] {
        const QStringList calls = drives.Calls();
        return calls.filter(QRegularExpression("^Unmount ")).size() == 1 &&
               calls.filter(QRegularExpression("^Eject ")).size() == 1;
    };
    EXPECT_FALSE(Main->WaitForReport([&](const QJsonObject&) { return ejected(); }).isEmpty())
        << drives.Calls().join(", ").toStdString();
    EXPECT_TRUE(WaitForOpen(false)) << OpenFilesUnder(Main->Pid(), Stick).join(", ").toStdString();
}

// The sync wizard runs its sync inside the window's thread, turning its events: while it runs,
// whatever would start another sync or import, or close the library or the program, is held
// off by the wizard's modality or deferred to an abort; the library and the stick stay whole.
TEST_F(DevicesDesktopTest, CommandsDuringALongSyncAreRefusedOrDeferredAndLeaveLibraryAndStickWhole) {
    if (!StandInDrives::Installable()) {
        GTEST_SKIP() << "dbus-daemon or python3's dbus and gi modules are missing";
    }
    StandInDrives drives;
    StartLongSync(drives, 1000);
    if (HasFatalFailure()) {
        return;
    }
    const QString wizard = kWizard;
    const QJsonObject summary = Summary;
    const auto running = [&](const QJsonObject& r) { return !WindowButton(r, wizard, "Minimize").isEmpty(); };

    // Each attempt is made as soon as the one before was sent: the report says whether the sync
    // still ran when it was.
    const auto attempt = [&](const char* what, const std::function<void()>& act) {
        std::cout << what << ": sync " << (running(Main->Report()) ? "running" : "over") << "\n";
        act();
    };
    // The main window's menu bar: File (Import) and Devices (Sync Device...) stay shut.
    for (const QString& menu : {QStringLiteral("&File"), QStringLiteral("&Devices")}) {
        for (const QJsonValue& entry : summary["menubar"].toArray()) {
            if (entry["text"].toString() == menu) {
                // The wizard does not cover the entry: the click reaches the main window.
                EXPECT_FALSE(RectOf(ReportWindow(summary, WizardTitle(summary))["rect"].toObject())
                                 .contains(Centre(entry["rect"].toObject())));
                attempt(qPrintable("a click on the menu bar's " + menu),
                        [&] { Session.Click(Centre(entry["rect"].toObject())); });
            }
        }
    }
    // The import's key (F9) and a refresh (F5), pressed where the focus is: in the wizard.
    attempt("F9", [&] { Session.Key("F9"); });
    attempt("F5", [&] { Session.Key("F5"); });
    // The window manager's close of the main window, as a person's quit.
    attempt("the main window's close", [&] { Session.CloseByWindowManager(MainWindow.id); });
    // The window manager's close of the wizard: the sync is aborted at its next picture, and
    // the wizard stays to show how it ended.
    std::optional<XWindow> wizardWindow;
    for (const XWindow& w : Session.Windows()) {
        if (w.mapped && w.title.startsWith(wizard)) {
            wizardWindow = w;
        }
    }
    ASSERT_TRUE(wizardWindow);
    attempt("the wizard's close", [&] { Session.CloseByWindowManager(wizardWindow->id); });

    // Input is handled in order: once the wizard shows its end, each attempt above was handled.
    const QJsonObject ended = Main->WaitForReport(
        [&](const QJsonObject& r) { return WindowButton(r, wizard, "Close")["enabled"].toBool(); }, 60000);
    ASSERT_FALSE(ended.isEmpty()) << QJsonDocument(Main->Report()).toJson().toStdString();
    EXPECT_EQ(WindowsTitled(ended, wizard), 1);
    EXPECT_TRUE(ended["menus"].toArray().isEmpty());
    EXPECT_EQ(WindowsTitled(ended, "Import"), 0) << QJsonDocument(ended).toJson().toStdString();
    EXPECT_TRUE(Main->Running()) << Main->Errors().toStdString();
    Session.Click(Centre(WindowButton(ended, wizard, "Close")["rect"].toObject()));
    ASSERT_FALSE(
        Main->WaitForReport([&](const QJsonObject& r) { return WindowsTitled(r, wizard) == 0; }, 60000)
            .isEmpty());

    // The program ends on a close of its own, then its library and the stick are whole.
    Session.CloseByWindowManager(MainWindow.id);
    ASSERT_TRUE(Main->WaitForExit(60000)) << Main->Errors().toStdString();
    EXPECT_EQ(DamagedFilesUnder(Session.Home() + "/lib"), QStringList());
    EXPECT_EQ(DamagedFilesUnder(Stick), QStringList());
    std::cout << PicturesOnStick() << " pictures on the stick once the sync ended\n";
}

// The system ends the program (SIGTERM, and again while it closes) in the middle of a sync: the
// close cancels the sync through its own Cancel and waits for it, then saves and ends as Exit
// does. The library and the
// stick's library are whole, and every picture on the stick under its own name decodes.
TEST_F(DevicesDesktopTest, ASyncEndedBySigtermIsCancelledAndLeavesLibraryAndStickWhole) {
    if (!StandInDrives::Installable()) {
        GTEST_SKIP() << "dbus-daemon or python3's dbus and gi modules are missing";
    }
    StandInDrives drives;
    StartLongSync(drives, 400);
    if (HasFatalFailure()) {
        return;
    }
    std::cout << PicturesOnStick() << " pictures on the stick when SIGTERM was sent\n";
    QElapsedTimer ending;
    ending.start();
    ASSERT_EQ(::kill(pid_t(Main->Pid()), SIGTERM), 0);
    // A second one, as a system that grows impatient sends, starts no second close.
    ASSERT_EQ(::kill(pid_t(Main->Pid()), SIGTERM), 0);
    ASSERT_TRUE(Main->WaitForExit(120000)) << Main->Errors().toStdString();
    std::cout << "SIGTERM during the sync: the program ended " << ending.elapsed() << " ms after it\n";
    EXPECT_FALSE(Main->Crashed());
    EXPECT_EQ(Main->ExitCode(), 0);
    EXPECT_EQ(DamagedFilesUnder(Session.Home() + "/lib"), QStringList());
    EXPECT_EQ(DamagedFilesUnder(Stick), QStringList());
    std::cout << PicturesOnStick() << " pictures on the stick once the program ended\n";
}
