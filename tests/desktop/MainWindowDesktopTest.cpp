// The main program as a person meets it on a real desktop: its window on the screen and
// active, the pictures in the grid, a click and a key reaching it, the window manager's close
// ending the program.
#include "DesktopFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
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

// A second start hands over to the running program and ends: the minimised window comes back
// active, and a picture named on the second command line is not opened (only a drive would be).
TEST_F(DesktopTest, ASecondStartBringsTheRunningWindowBackAndChangesNothingElse) {
    StartMain();
    ASSERT_NE(MainWindow.id, 0u);
    const QString viewBefore = Main->Report()["view"].toString();
    Session.Xdotool({"windowminimize", QString::number(MainWindow.id)});
    ASSERT_TRUE(Session.WaitForNoWindow([&](const XWindow& w) { return w.id == MainWindow.id && w.mapped; }))
        << "the window manager did not minimise the window";

    const std::unique_ptr<DesktopProgram> second = Session.Start("ambrelis", {Library.Pictures.value(0)});
    ASSERT_TRUE(second->WaitForExit(30000)) << "the second start kept running";
    EXPECT_EQ(second->ExitCode(), 0) << second->Errors().toStdString();
    EXPECT_TRUE(second->Windows().isEmpty()) << "the second start showed a window";

    EXPECT_TRUE(Session.WaitForWindow(
        [&](const XWindow& w) { return w.id == MainWindow.id && w.mapped && Session.ActiveWindow() == w.id; },
        10000))
        << "the running window did not come back active";
    // Both starts share the report's file, which the second one's start removed: the running
    // program writes it again.
    const QJsonObject after =
        Main->WaitForReport([](const QJsonObject& r) { return r.contains("view"); }, 10000);
    EXPECT_EQ(after["view"].toString(), viewBefore) << QJsonDocument(Main->Report()).toJson().toStdString();
    EXPECT_TRUE(ReportWindow(after, "Display Picture").isEmpty()) << "the picture was opened";
    EXPECT_TRUE(Main->Running()) << Main->Errors().toStdString();
}

// The thumbnail size drop-down of the filter bar opens its sizes on a click, as the sort
// drop-down beside it does, and the size chosen there shows on the button.
TEST_F(DesktopTest, AClickOnTheThumbnailSizeButtonOpensTheSizes) {
    StartMain();
    const auto sizeButton = [](const QJsonObject& r) {
        return ToolBarControl(ReportWindow(r, r["caption"].toString()),
                              "Change thumbnail display mode (size and options)");
    };
    const QJsonObject button = sizeButton(Main->Report());
    ASSERT_TRUE(button["shown"].toBool()) << QJsonDocument(button).toJson().toStdString();
    Session.Click(Centre(button["rect"].toObject()));
    const auto smallItem = [](const QJsonObject& r) {
        for (const QJsonValue& menu : r["menus"].toArray()) {
            for (const QJsonValue& item : menu["items"].toArray()) {
                if (item["text"].toString().remove(u'&').section(u'\t', 0, 0) == "Small") {
                    return item.toObject();
                }
            }
        }
        return QJsonObject();
    };
    const QJsonObject shown =
        Main->WaitForReport([&](const QJsonObject& r) { return !smallItem(r).isEmpty(); }, 5000);
    ASSERT_FALSE(shown.isEmpty()) << "a click on the button opened no menu of sizes";
    Session.Click(Centre(smallItem(shown)["rect"].toObject()));
    EXPECT_FALSE(Main->WaitForReport([&](const QJsonObject& r) {
                         return r["checked"].toArray().contains("Small") &&
                                sizeButton(r)["text"].toString() == "Small";
                     })
                     .isEmpty())
        << QJsonDocument(sizeButton(Main->Report())).toJson().toStdString();
}

namespace {

// Times each thread of the process has gone to sleep so far (its voluntary context switches:
// one for every wait it woke from), by thread name and id.
std::map<QString, long long> ThreadSleeps(qint64 pid) {
    std::map<QString, long long> sleeps;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + "/" + tid + "/comm");
        QFile status(tasks + "/" + tid + "/status");
        if (!comm.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly)) {
            continue;
        }
        long long count = 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:")) {
                count = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
            }
        }
        sleeps[QString::fromUtf8(comm.readAll()).trimmed() + " " + tid] = count;
    }
    return sleeps;
}

// Processor time the process has used so far, in clock ticks (user and system).
long long CpuTicks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // The fields after the command's name, which is in parentheses and may hold spaces: the
    // 14th and 15th fields of the line are the 12th and 13th after it.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : 0;
}

long long Total(const std::map<QString, long long>& sleeps) {
    long long total = 0;
    for (const auto& [name, count] : sleeps) {
        total += count;
    }
    return total;
}

// The threads that woke between two readings, and how often.
std::string Woken(const std::map<QString, long long>& before, const std::map<QString, long long>& after) {
    std::string woken;
    for (const auto& [name, count] : after) {
        const auto was = before.find(name);
        const long long delta = count - (was == before.end() ? 0 : was->second);
        if (delta != 0) {
            woken += name.toStdString() + ": " + std::to_string(delta) + "\n";
        }
    }
    return woken;
}

} // namespace

// An idle program lets the processor sleep: once the pictures are built no thread of the
// program wakes for a clock. Alone on a library on this disk, even the change check and this
// session's mark rest after the first renewal: a watch on the library's file wakes them when
// another program writes to it. Of up to six stretches of 4 seconds the quietest is judged, so
// that a stray event of the desktop or work that a busy machine delayed does not count; a clock
// of any beat under 4 seconds shows in every stretch.
TEST_F(DesktopTest, TheProgramAtRestMakesNoWakeUps) {
    StartMain();
    ASSERT_TRUE(Main && Main->Running());
    // Settled: the thumbnails and signatures are done when a second passes with few wake-ups
    // and next to no processor time. On a busy machine a thread at work is taken off the
    // processor without going to sleep, so the wake-ups alone would look quiet.
    std::map<QString, long long> before = ThreadSleeps(Main->Pid());
    long long ticks = CpuTicks(Main->Pid());
    for (int i = 0; i < 60; ++i) {
        QThread::msleep(1000);
        std::map<QString, long long> now = ThreadSleeps(Main->Pid());
        const long long woken = Total(now) - Total(before);
        const long long used = CpuTicks(Main->Pid()) - ticks;
        ticks += used;
        before = std::move(now);
        if (woken <= 3 && used <= 1) {
            break;
        }
    }
    constexpr int kSeconds = 4;
    long long quietest = -1;
    std::string woken;
    for (int stretch = 0; stretch < 6 && quietest != 0; ++stretch) {
        QThread::msleep(kSeconds * 1000);
        std::map<QString, long long> after = ThreadSleeps(Main->Pid());
        const long long count = Total(after) - Total(before);
        if (quietest < 0 || count < quietest) {
            quietest = count;
            woken = Woken(before, after);
        }
        before = std::move(after);
    }
    EXPECT_EQ(quietest, 0) << woken;
    Session.CloseByWindowManager(MainWindow.id);
    EXPECT_TRUE(Main->WaitForExit(30000));
}

// A person closes a menu with Escape and clicks again at once where the pointer rests: each
// click brings the menu up, though the second press comes soon enough to make a double click.
TEST_F(DesktopTest, AClickRightAfterEscapeBringsTheMenuUpAgain) {
    StartMain();
    SelectAllPictures();
    const auto plain = [](QString text) { return text.remove(u'&').section(u'\t', 0, 0); };
    const QJsonObject report = Main->Report();
    QPoint file;
    for (const QJsonValue& entry : report["menubar"].toArray()) {
        if (plain(entry["text"].toString()) == "File") {
            file = Centre(entry["rect"].toObject());
        }
    }
    const struct {
        const char* menu;
        QPoint at;
        int button;
        QString item;
    } cases[] = {
        {"the pictures popup", Centre(report["grid"]["cells"].toArray().first().toObject()), 3, "Hidden"},
        {"the File menu", file, 1, "Exit"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menu);
        const auto shown = [&](const QJsonObject& r) {
            for (const QJsonValue& menu : r["menus"].toArray()) {
                for (const QJsonValue& item : menu["items"].toArray()) {
                    if (plain(item["text"].toString()) == c.item) {
                        return true;
                    }
                }
            }
            return false;
        };
        Session.Click(c.at, c.button);
        for (int round = 0; round <= 5; ++round) {
            ASSERT_FALSE(Main->WaitForReport(shown, 60000).isEmpty())
                << "no menu after " << round << " Escapes";
            Session.Key("Escape");
            ASSERT_FALSE(Main->WaitForReport(
                                 [](const QJsonObject& r) { return r["menus"].toArray().isEmpty(); }, 60000)
                             .isEmpty());
            if (round < 5) {
                // Where the pointer already is: a move would part the two presses.
                Session.Xdotool({"click", QString::number(c.button)});
            }
        }
    }
    EXPECT_TRUE(Main->Running()) << Main->Errors().toStdString();
}
