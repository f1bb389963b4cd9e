#pragma once
// The real desktop a person sits at, for tests that start the built programs through their own
// main(): a private X server (Xvfb on a free display) with a real window manager (openbox), a
// private home, and real X input (XTest through xdotool). What a test reads back is what a
// person could see: the windows on the screen, where they are, which has the focus, and
// screenshots; the main program also writes its state report (AMBRELIS_STATE_REPORT).
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct xcb_connection_t;

namespace desktop {

// A top-level window as X knows it: a client the window manager manages, or a popup (an
// override-redirect window such as a menu) that it does not.
struct XWindow {
    uint32_t id = 0;
    QString title;
    QString wmClass;
    qint64 pid = 0;
    // On the screen, in root coordinates, without the window manager's frame.
    QRect rect;
    bool mapped = false;
    bool popup = false;
};

class DesktopProgram;

class DesktopSession {
public:
    // Starts the X server of the given size and the window manager; Ready() tells whether both
    // came up (SkipReason says why not when Xvfb is not installed).
    explicit DesktopSession(QSize screen = {1280, 1024});
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    bool Ready() const { return FConnection != nullptr && FWindowManagerUp; }
    // Non-empty only when the machine has no Xvfb: the test may skip, never in CI.
    QString SkipReason;
    QString Display() const { return FDisplay; }
    QRect Screen() const { return {QPoint(0, 0), FScreenSize}; }
    // The private home: XDG folders below it, the registry in .config/ambrelis/registry.ini.
    QString Home() const { return FHome.path(); }
    // The environment a program gets: private home, this display, the xcb platform, the FFmpeg
    // media back end, the online service host a closed local port.
    QProcessEnvironment Environment() const;

    // Writes count small JPEG files of different colours (name-1.jpg ...) into folder; returns
    // their paths.
    static QStringList WritePictures(const QString& folder, int count, const QString& name = "picture");

    // The built program (bin/<name>) started with args; env defaults to Environment(). The
    // state report goes to Home()/state-<name>.json.
    std::unique_ptr<DesktopProgram> Start(const QString& name, const QStringList& args = {},
                                          std::optional<QProcessEnvironment> env = {});

    // ---- What is on the screen ----
    // Managed windows bottom to top (the window manager's stacking order), then mapped popups.
    QList<XWindow> Windows();
    // The first window for which match holds, waited for up to ms.
    std::optional<XWindow> WaitForWindow(const std::function<bool(const XWindow&)>& match, int ms = 20000);
    // True once no window matches (within ms).
    bool WaitForNoWindow(const std::function<bool(const XWindow&)>& match, int ms = 20000);
    // The window the window manager made active (_NET_ACTIVE_WINDOW), 0 when none.
    uint32_t ActiveWindow();
    // The managed window on top of the others.
    uint32_t TopWindow();
    // Whether rect lies wholly on the screen.
    bool OnScreen(const QRect& rect) const { return Screen().contains(rect); }

    // ---- Real input (XTest) ----
    // xdotool key names, one or more separated by spaces ("ctrl+a", "Escape", "alt+f Down Return").
    void Key(const QString& keys);
    void Type(const QString& text);
    void MoveMouse(QPoint at);
    // Where the pointer is, in root coordinates.
    QPoint Pointer();
    void Click(QPoint at, int button = 1);
    void DoubleClick(QPoint at);
    void RightClick(QPoint at) { Click(at, 3); }
    // Press at from, move to to in steps, release.
    void Drag(QPoint from, QPoint to);
    // Raises and focuses the window as a click on its title bar would (_NET_ACTIVE_WINDOW).
    void Activate(uint32_t window);
    // The window manager's close (the title bar's close button): _NET_CLOSE_WINDOW to the root.
    void CloseByWindowManager(uint32_t window);
    // Runs xdotool with the arguments on this display; its output.
    QByteArray Xdotool(const QStringList& args);

    // ---- Pictures ----
    // The whole screen saved as file (PNG), cut to clip when it is given.
    QImage Shot(const QString& file, const QRect& clip = {});

private:
    bool StartServer(QSize screen);
    bool StartWindowManager();
    uint32_t Atom(const char* name);
    QByteArray Property(uint32_t window, uint32_t property, uint32_t type, int maxLength = 4096);
    std::optional<XWindow> Describe(uint32_t window, bool popup);

    QTemporaryDir FHome;
    QString FDisplay;
    QSize FScreenSize;
    QProcess FServer;
    QProcess FWindowManager;
    xcb_connection_t* FConnection = nullptr;
    uint32_t FRoot = 0;
    bool FWindowManagerUp = false;
};

// A program started in a session: its process, its output and its state report.
class DesktopProgram {
public:
    DesktopProgram(DesktopSession& session, const QString& path, const QStringList& args,
                   const QProcessEnvironment& env, const QString& report);
    ~DesktopProgram();

    qint64 Pid() const { return FProcess.processId(); }
    bool Running() const { return FProcess.state() != QProcess::NotRunning; }
    // Waits for the process to end; false when it did not within ms.
    bool WaitForExit(int ms = 30000);
    int ExitCode() const { return FProcess.exitCode(); }
    bool Crashed() const { return FProcess.exitStatus() == QProcess::CrashExit; }
    // What it wrote to standard error so far.
    QByteArray Errors();

    // Its top-level windows (by _NET_WM_PID), waited for; the first whose title contains title.
    std::optional<XWindow> WaitForWindow(const QString& title = {}, int ms = 30000);
    QList<XWindow> Windows();

    // The state report as last written; empty when there is none yet (or it is being replaced).
    QString ReportFile() const { return FReport; }
    const QJsonObject Report() const;
    // The report once condition holds on it, waited for up to ms; empty when it never did.
    const QJsonObject WaitForReport(const std::function<bool(const QJsonObject&)>& condition,
                                    int ms = 20000) const;

private:
    DesktopSession& FSession;
    QProcess FProcess;
    QString FReport;
    QByteArray FErrors;
};

// The folder screenshots and tables of the desktop tier go to: build/artifacts/desktop, or the
// folder AMBRELIS_DESKTOP_SCREENSHOTS names (docs/screenshots/desktop when they are refreshed).
QString DesktopShotsDir();

// The centre of a rectangle the state report gives as {"x","y","w","h"}.
QPoint Centre(const QJsonObject& rect);
QRect RectOf(const QJsonObject& rect);

} // namespace desktop
