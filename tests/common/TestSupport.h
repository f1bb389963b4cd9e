#pragma once
// Small helpers shared by every test program.
#include "QStringPrinter.h"

#include <QByteArray>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <span>

class QProcess;

namespace testsupport {

// Folder of the built programs (ambrelis, cvvideo, ...), for tests that start them.
QString binDir();

// Reads a whole file; empty when it cannot be read.
QByteArray readFile(const QString& path);

// Writes a whole file, creating its folder; false on failure.
bool writeFile(const QString& path, const QByteArray& data);

// Runs the thread's events until the condition holds or ms pass; true when it held. For
// results that workers hand to the user-interface thread as queued calls.
bool waitFor(const std::function<bool()>& condition, int ms = 20000);

// The environment of a program started by a test as a user of its own: home, runtime (0700),
// configuration and data folders below home, secrets in a file, no session bus. Its temporary
// folder is the test's own (the test main's TMPDIR), which goes with the test's folder.
QProcessEnvironment privateProgramEnvironment(const QString& home);

// Starts server (Xvfb) with args on a display number the server picks itself (-displayfd):
// tests that start servers at once never take the same number, nor one another's screen. The
// display (":N"), empty when the server did not start within ms.
QString startXvfb(QProcess& server, const QStringList& args, int ms = 30000);

// A run of the main program under xvfb-run (1280 x 800), with the given arguments, that saves its
// window as build/artifacts/<name> and ends. What the window showed at that moment (caption,
// visible, "view" class, "tree" current and expanded nodes, "grid" pictures and thumbnails,
// "status" panels) is in state, also kept as build/artifacts/<name>.json.
struct ScreenshotRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray errors;
    QString shot;
    QJsonObject state;
};
ScreenshotRun runProgramForScreenshot(QProcessEnvironment env, const QString& name,
                                      const QStringList& args = {});

// Where screenshots are left: build/artifacts.
QString artifactsDir();

// This test program run again under xvfb-run on a screen of the size given ("1280x800"), with
// only the tests filter names, the platform xcb and variable set to value; output is what it
// wrote, finished false when it did not end within ms.
struct XvfbRerun {
    bool finished = false;
    int exitCode = -1;
    QByteArray output;
};
XvfbRerun rerunUnderXvfb(const QString& filter, const QString& variable, const QString& value,
                         const QString& screen, int ms);

// Runs the photographing test filter names under Xvfb (1280 x 1024) with AMBRELIS_SHOTS_DIR naming
// build/artifacts, which it leaves its shots in (see common/Photograph.h); checks that it passed
// and that every shot is there, larger than 100 x 40.
void photographUnderXvfb(const QString& filter, std::span<const char* const> shots);

} // namespace testsupport
