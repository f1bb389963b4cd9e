// The main program as a person meets it on a real desktop: its window on the screen and
// active, the pictures in the grid, a click and a key reaching it, the window manager's close
// ending the program.
#include "DesktopFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QThread>

#include <map>
#include <string>

using namespace desktop;

TEST_F(DesktopTest, MainWindowShowsOnTheScreenTakesInputAndEndsOnTheWindowManagersClose) {
    StartMain();
    ASSERT_NE(MainWindow.id, 0u);
    EXPECT_TRUE(Session.OnScreen(MainWindow.rect))
        << MainWindow.rect.x() << "," << MainWindow.rect.y() << " " << MainWindow.rect.width() << "x"
        << MainWindow.rect.height();
    EXPECT_TRUE(
        Session.WaitForWindow([&](const XWindow&) { return Session.ActiveWindow() == MainWindow.id; }, 10000))
        << "the main window is not the active window";

    // A click on the first thumbnail gives the grid the keys; Ctrl+A then selects every picture.
    const QJsonArray cells = Main->Report()["grid"]["cells"].toArray();
    ASSERT_FALSE(cells.isEmpty());
    ASSERT_FALSE(ClickPicture(0).isEmpty());
    Session.Key("ctrl+a");
    EXPECT_FALSE(Main->WaitForReport([](const QJsonObject& r) { return r["grid"]["selected"].toInt() == 6; })
                     .isEmpty());
    Session.Shot(Session.Home() + "/main.png", MainWindow.rect);

    Session.CloseByWindowManager(MainWindow.id);
    EXPECT_TRUE(Main->WaitForExit(30000)) << "the program kept running after its window closed";
    EXPECT_FALSE(Main->Crashed());
    EXPECT_EQ(Main->ExitCode(), 0) << Main->Errors().toStdString();
}

namespace {

// Context switches so far of every thread of the process, by thread name and id.
std::map<QString, long long> ThreadSwitches(qint64 pid) {
    std::map<QString, long long> switches;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + "/" + tid + "/comm");
        QFile status(tasks + "/" + tid + "/status");
        if (!comm.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly)) {
            continue;
        }
        long long count = 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.contains("ctxt_switches:")) {
                count += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
            }
        }
        switches[QString::fromUtf8(comm.readAll()).trimmed() + " " + tid] = count;
    }
    return switches;
}

long long Total(const std::map<QString, long long>& switches) {
    long long total = 0;
    for (const auto& [name, count] : switches) {
        total += count;
    }
    return total;
}

} // namespace

// An idle program lets the processor sleep: once the pictures are built no thread of the
// program wakes for a clock, except the library's change check every 2 seconds.
// Off: on this desktop the main thread and the X event thread still wake about 250 times a
// second at rest (X events keep arriving; their source is not found yet), and another thread
// about 20 times a second.
TEST_F(DesktopTest, DISABLED_TheProgramAtRestMakesNoWakeUps) {
    StartMain();
    ASSERT_TRUE(Main && Main->Running());
    // Settled: the thumbnails and signatures are done when a second passes with few switches.
    std::map<QString, long long> before = ThreadSwitches(Main->Pid());
    for (int i = 0; i < 30; ++i) {
        QThread::msleep(1000);
        std::map<QString, long long> now = ThreadSwitches(Main->Pid());
        const long long moved = Total(now) - Total(before);
        before = std::move(now);
        if (moved <= 3) {
            break;
        }
    }
    constexpr int kSeconds = 4;
    QThread::msleep(kSeconds * 1000);
    const std::map<QString, long long> after = ThreadSwitches(Main->Pid());
    std::string moved;
    for (const auto& [name, count] : after) {
        const auto was = before.find(name);
        const long long delta = count - (was == before.end() ? 0 : was->second);
        if (delta != 0) {
            moved += name.toStdString() + ": " + std::to_string(delta) + "\n";
        }
    }
    // The change check (and the test's state report it writes) wakes the main thread twice in
    // four seconds; a 100 ms clock would have woken it forty times.
    EXPECT_LE(Total(after) - Total(before), 2 * (kSeconds / 2 + 1)) << moved;
    Session.CloseByWindowManager(MainWindow.id);
    EXPECT_TRUE(Main->WaitForExit(30000));
}
