/*
 * Handles files, event waiting and child processes for the tests. Programs that need a screen get
 * one from an Xvfb server, either held by the caller through startXvfb or wrapped around a single
 * run by xvfb-run. The screenshot functions delete old results first, run the child to its end and
 * then read back what it left in artifactsDir, so a file found afterwards comes from that run.
 * Paths derive from binDir, and settings reach the child through its environment.
 */
#include "common/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace testsupport {

QString binDir() {
#ifdef AMBRELIS_TEST_BIN_DIR
    return QStringLiteral(AMBRELIS_TEST_BIN_DIR);
#else
    // Depends on the working directory: started in /b/tests, this gives /b/tests/../bin, that is
    // /b/bin.
    return QDir::currentPath() + "/../bin";
#endif
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return f.readAll();
}

bool writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    // A short write counts as failure too, since the number of bytes taken must equal the size of
    // data.
    return f.write(data) == data.size();
}

bool waitFor(const std::function<bool()>& condition, int ms) {
    QDeadlineTimer deadline(ms);
    // Wakes the wait for events now and then, so the condition is looked at again.
    QTimer wake;
    // Without this timer, WaitForMoreEvents could block past the deadline when no other event
    // arrives.
    wake.start(20);
    while (!condition()) {
        // Tested after the condition, so even ms = 0 looks at the condition once, and a result
        // that comes with the last events still counts.
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

QProcessEnvironment privateProgramEnvironment(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString runtime = home + "/run";
    // Creates home as well when it is missing. The mode is set separately because mkpath leaves it
    // to the umask.
    QDir().mkpath(runtime);
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    env.insert("HOME", home);
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_STATE_HOME", home + "/.local/state");
    env.insert("AMBRELIS_SECRET_STORE", "file");
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    return env;
}

namespace {
// Reads what Xvfb writes to -displayfd (the display number and a newline), up to ms.
QString ReadDisplayNumber(int fd, int ms) {
    QByteArray text;
    QDeadlineTimer deadline(ms);
    while (!text.contains('\n') && !deadline.hasExpired()) {
        pollfd p{fd, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the loop test, which decides by the
        // deadline. The minimum of 1 keeps the wait from becoming zero or negative, and negative
        // would mean endless.
        if (::poll(&p, 1, int(std::max<qint64>(1, deadline.remainingTime()))) <= 0) {
            continue;
        }
        char buffer[32];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // End of file: the server closed its end before a full line came. This is seen only
        // because startXvfb closes its own copy of the write end.
        if (n <= 0) {
            break;
        }
        text.append(buffer, n);
    }
    // "99\n" becomes ":99"; digits without the newline may be cut short, so they give an empty
    // string.
    return text.contains('\n') ? ":" + QString::fromLatin1(text.trimmed()) : QString();
}
} // namespace

QString startXvfb(QProcess& server, const QStringList& args, int ms) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return {};
    }
    // The write end is inherited by the server (no close-on-exec), the read end is not.
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    // The descriptor keeps its number across the fork, so the number passed here is valid in the
    // server.
    server.start("/usr/bin/Xvfb", QStringList{"-displayfd", QString::number(fds[1])} + args);
    const bool started = server.waitForStarted(10000);
    ::close(fds[1]);
    const QString display = started ? ReadDisplayNumber(fds[0], ms) : QString();
    ::close(fds[0]);
    return display;
}

ScreenshotRun runProgramForScreenshot(QProcessEnvironment env, const QString& name, const QStringList& args) {
    ScreenshotRun run;
    QDir().mkpath(artifactsDir());
    run.shot = artifactsDir() + "/" + name;
    const QString report = run.shot + ".json";
    // A picture or report left by an earlier run would otherwise pass for the result of this one.
    QFile::remove(run.shot);
    QFile::remove(report);
    env.insert("AMBRELIS_SCREENSHOT", run.shot);
    env.insert("AMBRELIS_STATE_REPORT", report);
    // An inherited platform choice such as offscreen would keep the program off the virtual
    // display.
    env.remove("QT_QPA_PLATFORM");
    QProcess program;
    program.setProcessEnvironment(env);
    program.start("/usr/bin/xvfb-run",
                  QStringList{"-a", "-s", "-screen 0 1280x800x24 -nolisten tcp", binDir() + "/ambrelis"} +
                      args);
    run.finished = program.waitForFinished(120000);
    // Means something only when finished is true.
    run.exitCode = program.exitCode();
    run.errors = program.readAllStandardError();
    // A missing or malformed report gives an empty object, not an error.
    run.state = QJsonDocument::fromJson(readFile(report)).object();
    return run;
}

QString artifactsDir() {
    return binDir() + "/../artifacts";
}

XvfbRerun rerunUnderXvfb(const QString& filter, const QString& variable, const QString& value,
                         const QString& screen, int ms) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Overrides whatever platform the calling test program uses, so that the rerun draws on the X
    // server.
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert(variable, value);
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start("/usr/bin/xvfb-run", {"-a", "-s", "-screen 0 " + screen + "x24 -nolisten tcp",
                                        QCoreApplication::applicationFilePath(), "--gtest_filter=" + filter});
    XvfbRerun run;
    run.finished = program.waitForFinished(ms);
    run.exitCode = program.exitCode();
    run.output = program.readAll();
    return run;
}

void photographUnderXvfb(const QString& filter, std::span<const char* const> shots) {
    QDir().mkpath(artifactsDir());
    for (const char* shot : shots) {
        QFile::remove(artifactsDir() + "/" + shot);
    }
    const XvfbRerun run = rerunUnderXvfb(filter, "AMBRELIS_SHOTS_DIR", artifactsDir(), "1280x1024", 120000);
    // ASSERT leaves only this function; the calling test goes on, marked as failed.
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0) << run.output.constData();
    for (const char* shot : shots) {
        // A missing or unreadable picture loads as a null image of width and height 0, so the two
        // size checks also catch it.
        const QImage image(artifactsDir() + "/" + shot);
        EXPECT_GT(image.width(), 100) << shot;
        EXPECT_GT(image.height(), 40) << shot;
    }
}

} // namespace testsupport
