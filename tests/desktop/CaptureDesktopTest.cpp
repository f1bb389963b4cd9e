// Capture in the running program from SANE's test scanner, its page read slowly, and from
// gphoto2's directory camera with fifty large pictures: the window's thread keeps turning
// meanwhile (a probe in the program notes its gaps), a click on Cancel ends the work, and closing
// the program during it ends it cleanly.
#include "DesktopFixture.h"
#include "Library/Utils/core/AppNames.h"
#include "main/startup/StateReport.h"
#include "platform/registry/RegistryStore.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>

using namespace desktop;

namespace {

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
    // The program's environment with SANE's test scanner as its only one, and the window-gap
    // probe on. The backend's delay comes after each pipe-full it writes (about 64 KB), not after
    // each read, so the page is made large: 4.5 MB at 600 dpi, some 14 s or more, where a page at
    // 50 dpi ended in a fifth of a second, before a Cancel under load could reach it.
    QProcessEnvironment SlowScannerEnvironment() {
        const QString sane = Session.Home() + "/sane";
        QDir().mkpath(sane);
        WriteFile(sane + "/dll.conf", "test\n");
        WriteFile(sane + "/test.conf", "number_of_devices 1\nmode Gray\ndepth 8\nresolution 600.0\n"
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
        return WindowButton(report, "Scan: ", text);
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

    // Starts the program on the small library with env and opens the device view.
    void StartOnDevices(const QProcessEnvironment& env) {
        Library = BuildDesktopLibrary(Session, 6);
        ASSERT_TRUE(StartPlaced({}, env));
        ASSERT_FALSE(Main->WaitForReport(
                             [](const QJsonObject& r) {
                                 return r["grid"]["pictures"].toInt() == 6 &&
                                        r["grid"]["cells"].toArray().size() == 6 &&
                                        r["status"][0].toString() == "Ready";
                             },
                             60000)
                         .isEmpty());
        ASSERT_FALSE(ClickPicture(0).isEmpty()) << QJsonDocument(Main->Report()).toJson().toStdString();
        ASSERT_TRUE(ClickMenu({"Devices", "Devices"}));
    }
    // Makes the device node whose path starts with prefix the current one, once the devices were
    // listed (on a worker). The tree is filled again while the other devices are looked at, so
    // a click can meet a node being moved: a person clicks again, and so does the test.
    bool ChooseDevice(const QString& prefix) {
        const auto node = [&](const QJsonObject& r) {
            for (const QJsonValue& n : r["tree"]["nodes"].toArray()) {
                if (n["path"].toString().startsWith(prefix)) {
                    return n.toObject();
                }
            }
            return QJsonObject();
        };
        for (int attempt = 0; attempt < 3; ++attempt) {
            const QJsonObject listed =
                Main->WaitForReport([&](const QJsonObject& r) { return !node(r).isEmpty(); }, 30000);
            if (listed.isEmpty()) {
                return false;
            }
            const QString path = node(listed)["path"].toString();
            Session.Click(Centre(node(listed)));
            if (!Main->WaitForReport(
                         [&](const QJsonObject& r) { return r["tree"]["current"].toString() == path; }, 5000)
                     .isEmpty()) {
                return true;
            }
        }
        return false;
    }
    // Clicks the window's button once the report shows it enabled, and the window where the
    // window manager placed it (within ms).
    bool ClickWindowButton(const QString& title, const QString& text, int ms = 20000) {
        const QJsonObject report = Main->WaitForReport(
            [&](const QJsonObject& r) {
                return WindowButton(r, title, text)["enabled"].toBool() && Placed(r, title);
            },
            ms);
        if (report.isEmpty()) {
            return false;
        }
        Session.Click(Centre(WindowButton(report, title, text)["rect"].toObject()));
        return true;
    }

    QString Gaps = Session.Home() + "/window-gaps.txt";
};

TEST_F(CaptureDesktopTest, ASlowScanPageKeepsTheWindowGoingEndsOnCancelAndOnTheProgramsClose) {
    StartOnDevices(SlowScannerEnvironment());
    const QStringList before = PicturesUnder(Session.Home());
    ASSERT_TRUE(ChooseDevice("Twain devices (scanners)/"));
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
    const QStringList after = PicturesUnder(Session.Home());
    EXPECT_EQ(after, before) << "no scanned page was written: " << after.join(", ").toStdString();
}

// Fifty pictures of 12 megapixels on gphoto2's directory camera, stored as TIFF: all chosen, then
// Cancel in the transfer's progress; then again, and the program closed during the transfer.
// Every picture filed is whole.
TEST_F(CaptureDesktopTest, ACameraTransferKeepsTheWindowGoingEndsOnCancelAndOnTheProgramsClose) {
    const QString card = Session.Home() + "/card/DCIM/100TEST";
    QDir().mkpath(card);
    for (int i = 1; i <= 50; ++i) {
        QImage image(4000, 3000, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((i * 37) % 360, 150, 200));
        QPainter(&image).fillRect(200 + i * 40, 300, 900, 700,
                                  QColor::fromHsv((i * 37 + 180) % 360, 200, 90));
        const QString file = card + QString("/IMG_%1.JPG").arg(i, 4, 10, QChar('0'));
        ASSERT_TRUE(image.save(file, "JPEG", 95));
    }
    RegistryStore::SetDefaultFiles(Session.Home() + "/.config/ambrelis/registry.ini", {});
    RegistryStore::Default().WriteValue(
        RegistryRoot::CurrentUser, GetAppRegistryKey(), "ExtraCameras",
        RegistryValue::FromString("Directory Browse|disk:" + Session.Home() + "/card"));
    RegistryStore::SetDefaultFiles({}, {});
    QProcessEnvironment env = Session.Environment();
    env.insert("AMBRELIS_WINDOW_GAP_PROBE", Gaps);
    StartOnDevices(env);
    const QStringList before = PicturesUnder(Session.Home());
    ASSERT_TRUE(ChooseDevice("WIA devices/Directory Browse"));
    // The pictures filed so far.
    const auto filed = [&] {
        QStringList now = PicturesUnder(Session.Home());
        for (const QString& f : before) {
            now.removeAll(f);
        }
        return now;
    };
    // Each is a whole picture of the card, stored again in the device's format.
    const auto expectWhole = [&](const QStringList& files) {
        for (const QString& f : files) {
            EXPECT_TRUE(f.endsWith(".tif")) << f.toStdString();
            EXPECT_EQ(QImage(f).size(), QSize(4000, 3000)) << f.toStdString();
        }
    };

    // The device stores its pictures as TIFF: each is converted as it is filed.
    ASSERT_TRUE(ClickWindowButton("Ambrelis", "Settings"));
    // A radio button takes a click on its circle or its text, not on the room beside them.
    const QJsonObject tiff = Main->WaitForReport(
        [&](const QJsonObject& r) {
            return !WindowButton(r, "WIA Device Settings", "TIFF (uncompressed)").isEmpty() &&
                   Placed(r, "WIA Device Settings");
        },
        20000);
    ASSERT_FALSE(tiff.isEmpty());
    const QRect circle =
        RectOf(WindowButton(tiff, "WIA Device Settings", "TIFF (uncompressed)")["rect"].toObject());
    Session.Click(QPoint(circle.left() + circle.height() / 2, circle.center().y()));
    ASSERT_FALSE(
        Main->WaitForReport(
                [](const QJsonObject& r) {
                    return WindowButton(r, "WIA Device Settings", "TIFF (uncompressed)")["checked"].toBool();
                },
                20000)
            .isEmpty());
    ASSERT_TRUE(ClickWindowButton("WIA Device Settings", "Ok"));
    ASSERT_FALSE(
        Main->WaitForReport(
                [](const QJsonObject& r) { return WindowButton(r, "WIA Device Settings", "Ok").isEmpty(); },
                20000)
            .isEmpty());
    ASSERT_TRUE(ChooseDevice("WIA devices/Directory Browse"));
    ASSERT_TRUE(ClickMenu({"Devices", "Capture/Scan..."}));
    const qint64 started = MonotonicNs();
    ASSERT_TRUE(ClickWindowButton("Get Pictures from ", "Select All", 30000));
    ASSERT_TRUE(ClickWindowButton("Get Pictures from ", "Get Pictures"));
    // The window is watched while it files pictures, so a few are filed before the Cancel.
    ASSERT_FALSE(
        Main->WaitForReport([&](const QJsonObject&) { return filed().size() >= 5; }, 60000).isEmpty())
        << filed().size() << " filed; " << QJsonDocument(Main->Report()).toJson().toStdString()
        << Main->Errors().toStdString();
    ASSERT_TRUE(ClickWindowButton("Copying Pictures", "Cancel"));
    const qint64 clicked = MonotonicNs();
    // The progress hides at the click; the transfer ends after the picture being filed.
    ASSERT_FALSE(
        Main->WaitForReport(
                [](const QJsonObject& r) { return WindowButton(r, "Copying Pictures", "Cancel").isEmpty(); },
                10000)
            .isEmpty());
    const QStringList first = filed();
    EXPECT_LT(first.size(), 50);
    expectWhole(first);

    // The capture showed its pictures in the tree's batch: the camera is chosen again.
    ASSERT_TRUE(ChooseDevice("WIA devices/Directory Browse"));
    // The camera's worker may still end the conversions under way: the capture asked for now
    // starts when it is free.
    ASSERT_TRUE(ClickMenu({"Devices", "Capture/Scan..."}))
        << QJsonDocument(Main->Report()).toJson().toStdString() << Main->Errors().toStdString()
        << "window-thread gaps over 10 ms (end, ms):\n"
        << testsupport::readFile(Gaps).right(3000).toStdString();
    ASSERT_TRUE(ClickWindowButton("Get Pictures from ", "Select All", 60000))
        << QJsonDocument(Main->Report()).toJson().toStdString() << Main->Errors().toStdString();
    std::printf("camera: %lld of 50 pictures filed; %lld ms from Cancel to the next capture's picture list; "
                "longest window-thread gap %lld ms (0: none over 10 ms)\n",
                qint64(first.size()), (MonotonicNs() - clicked) / 1000000, LongestGapMs(started, clicked));
    ASSERT_TRUE(ClickWindowButton("Get Pictures from ", "Get Pictures"));
    ASSERT_FALSE(
        Main->WaitForReport(
                [](const QJsonObject& r) { return !WindowButton(r, "Copying Pictures", "Cancel").isEmpty(); },
                20000)
            .isEmpty());
    const qint64 closing = MonotonicNs();
    Session.CloseByWindowManager(MainWindow.id);
    ASSERT_TRUE(Main->WaitForExit(30000)) << Main->Errors().toStdString();
    std::printf("camera: the program ended %lld ms after the close during a transfer\n",
                (MonotonicNs() - closing) / 1000000);
    EXPECT_EQ(Main->ExitCode(), 0) << Main->Errors().toStdString();
    const QStringList all = filed();
    EXPECT_LT(all.size(), 100);
    expectWhole(all);
}
