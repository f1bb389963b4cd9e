#pragma once
// What one start of the screen saver does, read from its command line. The Windows-style
// arguments of the display settings ("/s", "/c:1234", "/p 1234", "/a") and XScreenSaver's
// hack arguments ("-window-id <id>", "-root") both select a mode.
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

enum class TScnSaverMode {
    // Password change: the desktop's business here, so the program ends at once.
    ChangePassword,
    // The bouncing icon inside a given X window.
    Preview,
    Configure,
    // Our own full-screen show, which input ends.
    Run,
    // A show drawn into an X window that XScreenSaver owns; input ends nothing, SIGTERM does.
    Hack,
};

struct TScnSaverCommand {
    TScnSaverMode Mode = TScnSaverMode::Configure;
    // The X window of Preview and Hack; 0 when none was given or it could not be read.
    quint64 WindowId = 0;
};

// Reads an X window id: decimal or "0x" hexadecimal. False for anything else or 0.
bool ParseWindowId(const QString& text, quint64& id);

// The mode of the arguments (program name left out). "-root" takes XSCREENSAVER_WINDOW from
// env, else rootWindow.
TScnSaverCommand ParseScnSaverCommand(const QStringList& args, const QProcessEnvironment& env,
                                      quint64 rootWindow);

// Program-wide: the mode of this run and the settings dialog's test flag (the show reads both).
extern TScnSaverMode ScnSaverMode;
extern bool ScnSaverTesting;
