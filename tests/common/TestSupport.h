#pragma once
// Small helpers shared by every test program.
#include "QStringPrinter.h"

#include <QByteArray>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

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
// configuration and data folders below home, secrets in a file, no session bus.
QProcessEnvironment privateProgramEnvironment(const QString& home);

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

} // namespace testsupport
