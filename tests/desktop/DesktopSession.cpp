/*
 * Runs a private X server and window manager for a test, starts programs on it, and lets the test
 * act and look as a person would. Input goes out through xdotool, while windows, focus and the
 * pointer are read over one xcb connection that the session owns. A program started here gets the
 * session's environment and a path for a JSON report, which DesktopProgram reads again and again
 * until a condition holds. Nearly everything is asynchronous, so the usual order is to act, then
 * wait for a window or a report. The session must outlive its programs, which keep a reference to
 * it.
 */
#include "DesktopSession.h"

#include "Library/Utils/core/AppNames.h"
#include "common/TestSupport.h"
#include "platform/registry/RegistryStore.h"

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPainter>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace desktop {

namespace {

constexpr int kPoll = 40;

// Asks politely first and kills only after five seconds, so ending a process takes at most about
// ten. The wait after the kill lets QProcess collect the process before it is destroyed.
void EndProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

// Without Xvfb it sets SkipReason and makes nothing, which lets a test tell a machine that lacks
// the server from a server that failed to start. Otherwise folders, registry values and helper
// scripts are all in place before the first process starts.
DesktopSession::DesktopSession(QSize screen) : FScreenSize(screen) {
    if (!QFileInfo::exists("/usr/bin/Xvfb")) {
        SkipReason = "Xvfb is not installed";
        return;
    }
    for (const char* sub :
         {"/.config/ambrelis", "/.local/share", "/.local/state", "/.cache", "/Pictures", "/Documents"}) {
        QDir().mkpath(Home() + sub);
    }
    // Program tests never reach the real online services: their hosts are a closed port here.
    RegistryStore registry(Home() + "/.config/ambrelis/registry.ini", Home() + "/machine.ini");
    // Written before any program starts, since a program finds these values in the registry file
    // of its home.
    registry.WriteValue(HKEY_CURRENT_USER, GetAppRegistryKey(), "WebServer",
                        RegistryValue::FromString("127.0.0.1:9"));
    for (const char* social : {"FacebookGraphUrl", "FacebookLoginUrl"}) {
        registry.WriteValue(HKEY_CURRENT_USER, GetAppRegistryKey(), social,
                            RegistryValue::FromString("http://127.0.0.1:9"));
    }
    // Stand-ins for the desktop's helpers: a link, a file or a mail handed to the desktop is
    // noted in handoffs/, where a test sees it, and nothing outside starts.
    QDir().mkpath(Home() + "/bin");
    // The scripts append with >>, which creates a missing file but not a missing folder.
    QDir().mkpath(Home() + "/handoffs");
    for (const char* tool : {"xdg-open", "xdg-email", "xdg-mime", "sensible-browser", "x-www-browser"}) {
        const QString script = Home() + "/bin/" + tool;
        // Each call adds one line with its arguments to the tool's own log. For example, "xdg-mime
        // query default image/jpeg" adds "query default image/jpeg" to handoffs/xdg-mime.log and
        // prints standin.desktop, so that a caller asking for a handler gets an answer.
        testsupport::writeFile(script, QByteArray("#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"") +
                                           QFile::encodeName(Home()) + "/handoffs/" + tool +
                                           ".log\"\n[ \"$1\" = query ] && echo standin.desktop\nexit 0\n");
        // Without the execute bit a search of PATH would pass over the script and go on to the
        // machine's real tool.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The window manager needs the display name and the connection that StartServer sets, so it is
    // tried only after that succeeded.
    if (StartServer(screen)) {
        FWindowManagerUp = StartWindowManager();
    }
}

// Takes things down in the reverse order of their start: the server goes last, because the window
// manager and this connection are its clients.
DesktopSession::~DesktopSession() {
    EndProcess(FWindowManager);
    if (FConnection) {
        xcb_disconnect(FConnection);
    }
    EndProcess(FServer);
}

// On success FDisplay, FConnection and FRoot are set; on failure FConnection stays null, which the
// query methods check. With -noreset the server keeps its state when its last client leaves.
bool DesktopSession::StartServer(QSize screen) {
    FServer.setStandardOutputFile(Home() + "/xvfb.log");
    FServer.setStandardErrorFile(Home() + "/xvfb.log", QIODevice::Append);
    FDisplay = testsupport::startXvfb(FServer, {"-screen", "0",
                                                QString("%1x%2x24").arg(screen.width()).arg(screen.height()),
                                                "-nolisten", "tcp", "-noreset"});
    if (FDisplay.isEmpty()) {
        return false;
    }
    int screenNumber = 0;
    FConnection = xcb_connect(FDisplay.toLatin1().constData(), &screenNumber);
    // xcb_connect returns an object even when it fails, so the error has to be asked for, and the
    // failed connection still has to be released with xcb_disconnect.
    if (xcb_connection_has_error(FConnection)) {
        xcb_disconnect(FConnection);
        FConnection = nullptr;
        return false;
    }
    FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
    return true;
}

bool DesktopSession::StartWindowManager() {
    QProcessEnvironment env = Environment();
    FWindowManager.setProcessEnvironment(env);
    FWindowManager.setStandardOutputFile(Home() + "/openbox.log");
    FWindowManager.setStandardErrorFile(Home() + "/openbox.log", QIODevice::Append);
    FWindowManager.start("/usr/bin/openbox", {"--sm-disable"});
    if (!FWindowManager.waitForStarted(10000)) {
        return false;
    }
    // The manager is up once it names its check window on the root.
    const uint32_t check = Atom("_NET_SUPPORTING_WM_CHECK");
    // A window id takes four bytes, so a shorter value means that the property is not set yet.
    return testsupport::waitFor([&] { return Property(FRoot, check, XCB_ATOM_WINDOW).size() >= 4; }, 30000);
}

QProcessEnvironment DesktopSession::Environment() const {
    QProcessEnvironment env = testsupport::privateProgramEnvironment(Home());
    env.insert("DISPLAY", FDisplay);
    env.insert("PATH", Home() + "/bin:" + env.value("PATH", "/usr/bin:/bin"));
    env.insert("BROWSER", Home() + "/bin/sensible-browser");
    // Keeps Qt on X11; windows of another platform plugin would not show up in the queries made
    // here.
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("QT_MEDIA_BACKEND", "ffmpeg");
    env.insert("XDG_CACHE_HOME", Home() + "/.cache");
    env.insert("AMBRELIS_MACHINE_REGISTRY", Home() + "/machine.ini");
    // The tests run as root in CI, where Chromium's sandbox refuses to start.
    env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    env.remove("XAUTHORITY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("SESSION_MANAGER");
    return env;
}

// The hue moves by 47 degrees per picture, and the rectangle has the opposite hue. Picture 1 has
// 47 and 227; picture 8 has 376 % 360 = 16 and 556 % 360 = 196. Only files that were saved are
// returned, so a list shorter than count means that some failed.
QStringList DesktopSession::WritePictures(const QString& folder, int count, const QString& name) {
    QDir().mkpath(folder);
    QStringList files;
    for (int i = 1; i <= count; ++i) {
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((i * 47) % 360, 160, 220));
        QPainter painter(&image);
        painter.fillRect(40, 40, 120, 80, QColor::fromHsv((i * 47 + 180) % 360, 200, 120));
        painter.end();
        const QString file = QString("%1/%2-%3.jpg").arg(folder, name).arg(i);
        if (image.save(file, "JPEG")) {
            files << file;
        }
    }
    return files;
}

std::unique_ptr<DesktopProgram> DesktopSession::Start(const QString& name, const QStringList& args,
                                                      std::optional<QProcessEnvironment> env) {
    const QString report = Home() + "/state-" + name + ".json";
    // A report left by an earlier run of the same program would otherwise satisfy a wait before
    // the new run has written its own.
    QFile::remove(report);
    // An env given by the caller replaces the session's environment as a whole, so it should be
    // built from Environment() to keep the display and the private folders.
    return std::make_unique<DesktopProgram>(*this, testsupport::binDir() + "/" + name, args,
                                            env ? *env : Environment(), report);
}

// The 0 passed for only_if_exists makes the server create an unknown atom, so a name can be asked
// for before the window manager has used it. The result is 0 when no reply came. Each call is a
// round trip to the server.
uint32_t DesktopSession::Atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        FConnection, xcb_intern_atom(FConnection, 0, uint16_t(strlen(name)), name), nullptr);
    const uint32_t atom = reply ? reply->atom : 0;
    free(reply);
    return atom;
}

// Returns the raw bytes, empty when the property is missing, has another type or the window is
// gone. maxLength counts units of four bytes, as the protocol does: 1024 allows 4096 bytes, or
// 1024 window ids. A longer value is cut there.
QByteArray DesktopSession::Property(uint32_t window, uint32_t property, uint32_t type, int maxLength) {
    if (!FConnection) {
        return {};
    }
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        FConnection, xcb_get_property(FConnection, 0, window, property, type, 0, uint32_t(maxLength)),
        nullptr);
    QByteArray value;
    if (reply) {
        // The value's length is in bytes already (xcb multiplies by the format).
        value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
        free(reply);
    }
    return value;
}

// A window can vanish between being listed and being asked about. The replies are then null and
// the result is empty, so a window is described only when all three arrived.
std::optional<XWindow> DesktopSession::Describe(uint32_t window, bool popup) {
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(FConnection, xcb_get_window_attributes(FConnection, window), nullptr);
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(FConnection, xcb_get_geometry(FConnection, window), nullptr);
    // Geometry gives a position relative to the parent, which for a managed window is usually the
    // window manager's frame. Translating the window's own (0, 0) to the root gives its place on
    // the screen.
    xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
        FConnection, xcb_translate_coordinates(FConnection, window, FRoot, 0, 0), nullptr);
    std::optional<XWindow> described;
    if (attributes && geometry && origin) {
        XWindow w;
        w.id = window;
        w.popup = popup;
        // Viewable means that the window and all its ancestors are mapped, which is stricter than
        // the window being mapped itself.
        w.mapped = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        w.rect = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        w.title = QString::fromUtf8(Property(window, Atom("_NET_WM_NAME"), Atom("UTF8_STRING")));
        if (w.title.isEmpty()) {
            w.title = QString::fromLocal8Bit(Property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
        }
        const QByteArray wmClass = Property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
        // WM_CLASS holds two strings, instance and class, each ended by a zero byte. From
        // "app\0App\0" the part after the first zero is "App\0", and dropping the zero leaves the
        // class "App". An empty property gives an empty class.
        w.wmClass = QString::fromLatin1(wmClass.mid(wmClass.indexOf('\0') + 1)).remove(QChar(0));
        const QByteArray pid = Property(window, Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
        if (pid.size() >= 4) {
            uint32_t value = 0;
            memcpy(&value, pid.constData(), 4);
            w.pid = value;
        }
        described = w;
    }
    free(attributes);
    free(geometry);
    free(origin);
    return described;
}

// Lists the managed windows first, from bottom to top as the window manager stacks them, and then
// the visible popups. TopWindow relies on that order.
QList<XWindow> DesktopSession::Windows() {
    QList<XWindow> windows;
    if (!FConnection) {
        return windows;
    }
    const QByteArray clients = Property(FRoot, Atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 1024);
    for (int i = 0; i + 4 <= clients.size(); i += 4) {
        uint32_t id = 0;
        memcpy(&id, clients.constData() + i, 4);
        if (auto w = Describe(id, false)) {
            windows << *w;
        }
    }
    // Menus and tool tips bypass the window manager and are missing from its client list. They are
    // found among the root's children by their override-redirect flag.
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, FRoot), nullptr);
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                FConnection, xcb_get_window_attributes(FConnection, children[i]), nullptr);
            const bool popup = attributes && attributes->override_redirect &&
                               attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
            if (popup) {
                if (auto w = Describe(children[i], true)) {
                    windows << *w;
                }
            }
        }
        free(tree);
    }
    return windows;
}

// Looks at a fresh list on each try and returns the first match in the order of Windows(), as it
// was at that moment; empty when none came within ms.
std::optional<XWindow> DesktopSession::WaitForWindow(const std::function<bool(const XWindow&)>& match,
                                                     int ms) {
    std::optional<XWindow> found;
    testsupport::waitFor(
        [&] {
            for (const XWindow& w : Windows()) {
                if (match(w)) {
                    found = w;
                    return true;
                }
            }
            return false;
        },
        ms);
    return found;
}

// True as soon as one look finds no match, so it is also true for a window that has not opened
// yet. Wait for the window to appear before waiting for it to go.
bool DesktopSession::WaitForNoWindow(const std::function<bool(const XWindow&)>& match, int ms) {
    return testsupport::waitFor(
        [&] {
            for (const XWindow& w : Windows()) {
                if (match(w)) {
                    return false;
                }
            }
            return true;
        },
        ms);
}

// Gives 0 when the window manager names no active window.
uint32_t DesktopSession::ActiveWindow() {
    const QByteArray active = Property(FRoot, Atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    uint32_t id = 0;
    if (active.size() >= 4) {
        memcpy(&id, active.constData(), 4);
    }
    return id;
}

uint32_t DesktopSession::TopWindow() {
    uint32_t top = 0;
    // The last mapped window that is not a popup wins, because the list runs from bottom to top; 0
    // when there is none.
    for (const XWindow& w : Windows()) {
        if (!w.popup && w.mapped) {
            top = w.id;
        }
    }
    return top;
}

// Blocks until the tool has ended, for up to 20 seconds, so that inputs sent one after another
// arrive in that order.
QByteArray DesktopSession::Xdotool(const QStringList& args) {
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", FDisplay);
    tool.setProcessEnvironment(env);
    tool.start("/usr/bin/xdotool", args);
    tool.waitForFinished(20000);
    return tool.readAllStandardOutput();
}

// Spaces separate key presses made in turn, and a plus sign joins keys held together: "ctrl+a
// Right" presses Ctrl+A and then Right.
void DesktopSession::Key(const QString& keys) {
    Xdotool(QStringList{"key", "--delay", "30"} + keys.split(' ', Qt::SkipEmptyParts));
}

// The text goes as a single argument and is typed as it is, spaces included, where Key would read
// them as separators.
void DesktopSession::Type(const QString& text) {
    Xdotool({"type", "--delay", "30", text});
}

QPoint DesktopSession::Pointer() {
    // A place off the screen stands for an unknown pointer, so MoveMouse never takes it for the
    // place of a control.
    QPoint at(-1, -1);
    if (!FConnection) {
        return at;
    }
    xcb_query_pointer_reply_t* reply =
        xcb_query_pointer_reply(FConnection, xcb_query_pointer(FConnection, FRoot), nullptr);
    if (reply) {
        at = QPoint(reply->root_x, reply->root_y);
        free(reply);
    }
    return at;
}

void DesktopSession::MoveMouse(QPoint at) {
    // xdotool's --sync waits for the pointer to leave where it was: sent to the place it already
    // is, it waits some 15 s for a move that never comes.
    if (Pointer() == at) {
        return;
    }
    Xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
}

void DesktopSession::Click(QPoint at, int button) {
    MoveMouse(at);
    Xdotool({"click", QString::number(button)});
}

void DesktopSession::DoubleClick(QPoint at) {
    MoveMouse(at);
    // One xdotool call sends both clicks 80 ms apart. Two calls would put the start of a process
    // between them, which could stretch the pair beyond the double-click time.
    Xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
}

// Moves in eight steps with the button down, since toolkits begin a drag only once they see the
// pointer move some distance. From (100, 100) to (180, 140) the first step goes to (110, 105) and
// the last exactly to the end, because the product is formed before the division.
void DesktopSession::Drag(QPoint from, QPoint to) {
    MoveMouse(from);
    Xdotool({"mousedown", "1"});
    constexpr int kSteps = 8;
    for (int i = 1; i <= kSteps; ++i) {
        MoveMouse(from + (to - from) * i / kSteps);
    }
    Xdotool({"mouseup", "1"});
}

namespace {
// The event names the window it is about but is sent to the root. The substructure masks deliver
// it to the window manager, which listens there for such requests.
void SendRootMessage(xcb_connection_t* c, uint32_t root, uint32_t window, uint32_t type, uint32_t d0,
                     uint32_t d1) {
    xcb_client_message_event_t event;
    // Clears the data words that are not set below, so that no stray values are sent along.
    memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    event.data.data32[0] = d0;
    event.data.data32[1] = d1;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    // xcb only queues requests; without the flush the message could stay in the buffer while the
    // caller waits for its effect.
    xcb_flush(c);
}
} // namespace

void DesktopSession::Activate(uint32_t window) {
    // Source 2: a pager, which the window manager obeys without focus-stealing checks.
    SendRootMessage(FConnection, FRoot, window, Atom("_NET_ACTIVE_WINDOW"), 2, XCB_CURRENT_TIME);
    // The wait ends after five seconds even when the window did not become active; ActiveWindow
    // tells which one is.
    testsupport::waitFor([&] { return ActiveWindow() == window; }, 5000);
}

// The time comes first and the source second here, the reverse of _NET_ACTIVE_WINDOW. It returns
// at once: the program still has its own closing to do, so follow it with WaitForExit or
// WaitForNoWindow.
void DesktopSession::CloseByWindowManager(uint32_t window) {
    SendRootMessage(FConnection, FRoot, window, Atom("_NET_CLOSE_WINDOW"), XCB_CURRENT_TIME, 2);
}

QImage DesktopSession::Shot(const QString& file, const QRect& clip) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    const QString whole = Home() + "/screen.png";
    QProcess tool;
    tool.start("/usr/bin/import", {"-display", FDisplay, "-window", "root", whole});
    tool.waitForFinished(30000);
    QImage image(whole);
    // The clip is in screen coordinates and is cut to the screen, since QImage::copy would fill
    // the parts outside with blank pixels. An empty clip keeps the whole screen.
    if (!clip.isEmpty()) {
        image = image.copy(clip.intersected(Screen()));
    }
    image.save(file, "PNG");
    return image;
}

// ---- DesktopProgram ----------------------------------------------------------------------------

DesktopProgram::DesktopProgram(DesktopSession& session, const QString& path, const QStringList& args,
                               const QProcessEnvironment& env, const QString& report)
    : FSession(session), FReport(report) {
    QProcessEnvironment e = env;
    // Set on a copy after the caller's values, so that the program writes its report where
    // Report() looks, whatever env held.
    e.insert("AMBRELIS_STATE_REPORT", report);
    FProcess.setProcessEnvironment(e);
    // Output to files: a pipe nobody reads would block a program that writes a lot.
    const QString log = session.Home() + "/" + QFileInfo(path).fileName() + ".log";
    FProcess.setStandardOutputFile(log, QIODevice::Append);
    FProcess.setStandardErrorFile(log, QIODevice::Append);
    // FErrors holds the path of the log, not its text; Errors() reads the file anew on each call.
    // Both streams go there, and as it is appended to, it also has the output of earlier starts in
    // this session.
    FErrors = log.toUtf8();
    FProcess.start(path, args);
    FProcess.waitForStarted(10000);
}

DesktopProgram::~DesktopProgram() {
    if (FProcess.state() == QProcess::NotRunning) {
        return;
    }
    // The main program answers SIGTERM with its own close (the library saved, its work ended),
    // which takes longer than a plain end: it gets that time, and is killed only past it, saying so.
    constexpr int kCloseMs = 60000;
    QElapsedTimer closing;
    closing.start();
    FProcess.terminate();
    if (FProcess.waitForFinished(kCloseMs)) {
        std::fprintf(stderr, "%s ended %lld ms after SIGTERM\n", qPrintable(FProcess.program()),
                     closing.elapsed());
        return;
    }
    std::fprintf(stderr, "%s did not end within %d ms of SIGTERM: killed\n", qPrintable(FProcess.program()),
                 kCloseMs);
    FProcess.kill();
    FProcess.waitForFinished(5000);
}

// True at once for a program that has already ended or never started.
bool DesktopProgram::WaitForExit(int ms) {
    return testsupport::waitFor([&] { return FProcess.state() == QProcess::NotRunning; }, ms);
}

QByteArray DesktopProgram::Errors() {
    return testsupport::readFile(QString::fromUtf8(FErrors));
}

QList<XWindow> DesktopProgram::Windows() {
    QList<XWindow> mine;
    for (const XWindow& w : FSession.Windows()) {
        // Pid() is 0 while no process runs; the second test keeps such a program from claiming
        // windows that carry no process id.
        if (w.pid == Pid() && Pid() != 0) {
            mine << w;
        }
    }
    return mine;
}

// The title needs only to contain the text, so a caption that also names the node shown still
// matches. Windows of other processes, child processes included, do not count.
std::optional<XWindow> DesktopProgram::WaitForWindow(const QString& title, int ms) {
    const qint64 pid = Pid();
    return FSession.WaitForWindow(
        [&](const XWindow& w) { return w.pid == pid && w.mapped && !w.popup && w.title.contains(title); },
        ms);
}

// A report that is missing or only half written does not parse and comes back as an empty object.
// The const return type makes Report()["key"] use the reading operator, which leaves the object
// unchanged for an absent key.
const QJsonObject DesktopProgram::Report() const {
    return QJsonDocument::fromJson(testsupport::readFile(FReport)).object();
}

// Returns the very report for which the condition held, so that places taken from it fit what was
// checked; a second Report() could already differ. The condition never sees an empty report, and
// an empty result therefore always means that the time ran out.
const QJsonObject DesktopProgram::WaitForReport(const std::function<bool(const QJsonObject&)>& condition,
                                                int ms) const {
    QJsonObject report;
    const bool held = testsupport::waitFor(
        [&] {
            report = Report();
            return !report.isEmpty() && condition(report);
        },
        ms);
    return held ? report : QJsonObject();
}

QString DesktopShotsDir() {
    // A run of the suite leaves the checkout as it was; only scripts/screenshots.sh names the
    // documented folder.
    const QString named = qEnvironmentVariable("AMBRELIS_DESKTOP_SCREENSHOTS");
    return named.isEmpty() ? testsupport::artifactsDir() + "/desktop" : named;
}

// Absent keys read as 0, so an empty object gives an empty rectangle at the origin.
QRect RectOf(const QJsonObject& rect) {
    return {rect["x"].toInt(), rect["y"].toInt(), rect["w"].toInt(), rect["h"].toInt()};
}

// For x 10, y 20, w 100, h 30 the last pixel is (109, 49), and the centre comes out as (59, 34) in
// whole pixels.
QPoint Centre(const QJsonObject& rect) {
    return RectOf(rect).center();
}

} // namespace desktop
