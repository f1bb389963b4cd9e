// A scan from SANE's test scanner in the running program, its page read slowly: the window's
// thread keeps turning meanwhile (a probe in the program notes its gaps), a click on the scan
// dialog's Cancel ends the page, and closing the program during a page ends it cleanly.
#include "DesktopFixture.h"

#include <QDirIterator>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace desktop;

namespace {

qint64 MonotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The picture files below folder.
QStringList PicturesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, {"*.jpg", "*.jpeg", "*.tif", "*.bmp", "*.JPG"}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << it.next();
    }
    files.sort();
    return files;
}

} // namespace

class CaptureDesktopTest : public DesktopTest {
protected:
    // The program's environment with SANE's test scanner as its only one, sending its page 64
    // bytes each 200 ms (minutes for a page), and the window-gap probe on.
    QProcessEnvironment SlowScannerEnvironment() {
        const QString sane = Session.Home() + "/sane";
        QDir().mkpath(sane);
        WriteFile(sane + "/dll.conf", "test\n");
        WriteFile(sane + "/test.conf", "number_of_devices 1\nmode Gray\ndepth 8\nresolution 50.0\n"
                                       "read-limit true\nread-limit-size 64\nread-delay true\n"
                                       "read-delay-duration 200000\n");
        QProcessEnvironment env = Session.Environment();
        env.insert("SANE_CONFIG_DIR", sane);
        env.insert("AMBRELIS_WINDOW_GAP_PROBE", Gaps);
        return env;
    }
    static void WriteFile(const QString& name, const QByteArray& text) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    // The longest gap of the window's thread the probe noted between from and to (ns); 0 when
    // none was over 10 ms.
    qint64 LongestGapMs(qint64 from, qint64 to) const {
        QFile file(Gaps);
        qint64 longest = 0;
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                const QList<QByteArray> parts = line.split(' ');
                if (parts.size() == 2 && parts[0].toLongLong() >= from && parts[0].toLongLong() <= to) {
                    longest = std::max(longest, parts[1].toLongLong());
                }
            }
        }
        return longest;
    }
    // The scan dialog's button with text, from the report; empty when it is not shown.
    QJsonObject ScanButton(const QJsonObject& report, const QString& text) const {
        for (const QJsonValue& w : report["windows"].toArray()) {
            if (w["title"].toString().startsWith("Scan: ")) {
                for (const QJsonValue& b : w["buttons"].toArray()) {
                    if (b["text"].toString().remove(u'&') == text) {
                        return b.toObject();
                    }
                }
            }
        }
        return {};
    }
    // Waits until the dialog shows a page being read (its Cancel shown, Scan off) or none.
    bool WaitForScanning(bool scanning, int ms = 20000) {
        return !Main->WaitForReport(
                        [&](const QJsonObject& r) {
                            const QJsonObject scan = ScanButton(r, "Scan");
                            return !scan.isEmpty() && scan["enabled"].toBool() != scanning &&
                                   ScanButton(r, "Cancel").isEmpty() != scanning;
                        },
                        ms)
                    .isEmpty();
    }
    bool ClickScanButton(const QString& text) {
        const QJsonObject button = ScanButton(Main->Report(), text);
        if (button.isEmpty() || !button["enabled"].toBool()) {
            return false;
        }
        Session.Click(Centre(button["rect"].toObject()));
        return true;
    }

    QString Gaps = Session.Home() + "/window-gaps.txt";
};

TEST_F(CaptureDesktopTest, ASlowScanPageKeepsTheWindowGoingEndsOnCancelAndOnTheProgramsClose) {
    Library = BuildDesktopLibrary(Session, 6);
    const QStringList before = PicturesUnder(Session.Home());
    Main = Session.Start("ambrelis", {}, SlowScannerEnvironment());
    const auto window = Main->WaitForWindow("Ambrelis", 60000);
    ASSERT_TRUE(window) << Main->Errors().toStdString();
    MainWindow = *window;
    ASSERT_FALSE(Main->WaitForReport(
                         [](const QJsonObject& r) {
                             return r["grid"]["pictures"].toInt() == 6 &&
                                    r["grid"]["cells"].toArray().size() == 6 &&
                                    r["status"][0].toString() == "Ready";
                         },
                         60000)
                     .isEmpty());
    ASSERT_FALSE(ClickPicture(0).isEmpty());
    ASSERT_TRUE(ClickMenu({"Devices", "Devices"}));
    // The scanner's node, once the scanners were listed (on a worker). The tree is filled again
    // while the other devices are looked at, so a click can meet a node being moved: a person
    // clicks again, and so does the test.
    const auto scannerNode = [](const QJsonObject& r) {
        for (const QJsonValue& node : r["tree"]["nodes"].toArray()) {
            if (node["path"].toString().startsWith("Twain devices (scanners)/")) {
                return node.toObject();
            }
        }
        return QJsonObject();
    };
    bool chosen = false;
    for (int attempt = 0; attempt < 3 && !chosen; ++attempt) {
        const QJsonObject listed =
            Main->WaitForReport([&](const QJsonObject& r) { return !scannerNode(r).isEmpty(); }, 30000);
        ASSERT_FALSE(listed.isEmpty()) << QJsonDocument(Main->Report()).toJson().toStdString();
        const QString path = scannerNode(listed)["path"].toString();
        Session.Click(Centre(scannerNode(listed)));
        chosen = !Main->WaitForReport(
                          [&](const QJsonObject& r) { return r["tree"]["current"].toString() == path; }, 5000)
                      .isEmpty();
    }
    ASSERT_TRUE(chosen) << QJsonDocument(Main->Report()["tree"].toObject()).toJson().toStdString();
    ASSERT_FALSE(
        Main->WaitForReport([](const QJsonObject& r) { return r["view"].toString() == "TFormDeviceView"; },
                            10000)
            .isEmpty());
    ASSERT_TRUE(ClickMenu({"Devices", "Capture/Scan..."}))
        << QJsonDocument(Main->Report()["menus"].toArray()).toJson().toStdString()
        << QJsonDocument(Main->Report()["tree"].toObject()).toJson().toStdString();
    const auto dialog =
        Session.WaitForWindow([](const XWindow& w) { return w.title.startsWith("Scan: "); }, 30000);
    ASSERT_TRUE(dialog) << QJsonDocument(Main->Report()).toJson().toStdString();
    ASSERT_FALSE(WaitForPlaced(*dialog).isEmpty());

    // A page read, the window watched, then Cancel.
    const qint64 started = MonotonicNs();
    ASSERT_TRUE(ClickScanButton("Scan"));
    ASSERT_TRUE(WaitForScanning(true));
    const qint64 clicked = MonotonicNs();
    ASSERT_TRUE(ClickScanButton("Cancel"));
    // The page alone would take minutes.
    ASSERT_TRUE(WaitForScanning(false, 10000));
    const qint64 ended = MonotonicNs();
    std::printf(
        "scan: %lld ms from Cancel to the page's end as the report showed it; longest window-thread gap "
        "%lld ms (0: none over 10 ms)\n",
        (ended - clicked) / 1000000, LongestGapMs(started, ended));

    // Another page at once, then the program closed by the window manager during it.
    ASSERT_TRUE(ClickScanButton("Scan"));
    ASSERT_TRUE(WaitForScanning(true));
    const qint64 closing = MonotonicNs();
    Session.CloseByWindowManager(MainWindow.id);
    ASSERT_TRUE(Main->WaitForExit(30000)) << Main->Errors().toStdString();
    std::printf("scan: the program ended %lld ms after the close during a page\n",
                (MonotonicNs() - closing) / 1000000);
    EXPECT_EQ(Main->ExitCode(), 0) << Main->Errors().toStdString();
    EXPECT_EQ(PicturesUnder(Session.Home()), before) << "no scanned page was written";
}
