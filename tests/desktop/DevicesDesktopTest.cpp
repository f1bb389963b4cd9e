// A USB stick carrying a backup library, shown in the device view of the running program: once
// the user moves to another node or view, and after Eject, the program holds no file open on it,
// so the desktop can unmount it. The stick is a folder of the home that a stand-in UDisks2, on a
// bus of the test's own given to the program as its system bus, offers as a mounted drive.
#include "DesktopFixture.h"
#include "Library/Utils/db/AmDB.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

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
        Daemon.start("/usr/bin/dbus-daemon", {"--session", "--nofork", "--print-address"});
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

    QString Stick = Session.Home() + "/media/BACKUP";
};

TEST_F(DevicesDesktopTest, AStickShownInTheDeviceViewIsLetGoOfWhenLeftAndAfterEject) {
    if (!StandInDrives::Installable()) {
        GTEST_SKIP() << "dbus-daemon or python3's dbus and gi modules are missing";
    }
    {
        // The backup library a sync leaves on the stick: its index and thumbnails.
        TAmDB db(dbSQLite);
        db.ConnectToDatabases(Stick + "/Ndx", false);
        db.CloseDatabases();
    }
    StandInDrives drives;
    const QString bus = drives.Start(Stick, "BACKUP", Session.Home() + "/udisks.log");
    ASSERT_FALSE(bus.isEmpty());
    QProcessEnvironment env = Session.Environment();
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", bus);
    Library = BuildDesktopLibrary(Session, 6);
    Main = Session.Start("ambrelis", {}, env);
    const auto window = Main->WaitForWindow("Ambrelis", 60000);
    ASSERT_TRUE(window) << Main->Errors().toStdString();
    const QJsonObject ready = Main->WaitForReport(
        [](const QJsonObject& r) {
            // The first scan of the watch folders redraws the grid; a click before it ends can
            // land on a cell that is being replaced.
            return r["grid"]["pictures"].toInt() == 6 && r["grid"]["cells"].toArray().size() == 6 &&
                   r["status"][0].toString() == "Ready";
        },
        60000);
    ASSERT_FALSE(ready.isEmpty());
    // A click on a picture, as a person starts, brings the window forward.
    ASSERT_FALSE(ClickPicture(0).isEmpty());

    ASSERT_TRUE(ClickDevicesItem("Devices"));
    ShowStick();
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
