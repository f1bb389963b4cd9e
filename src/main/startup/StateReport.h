#pragma once
// What the main window shows, as JSON, for a test that starts the program and photographs it:
// a picture cannot say which view is current or how many pictures the grid holds. A test that
// drives the program with real input also reads where things are on the screen: the windows,
// the open menus and their items, the menu bar, the tool bars, tree nodes and thumbnails.
#include <QtGlobal>

#include <ctime>

class QJsonObject;
class TFormMainFrm;

// The monotonic clock the start and gap reports give their times in, in ns: a test that compares
// them with its own moments reads the same clock.
inline qint64 MonotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Caption, visibility, the current view's class, its tree (current and expanded nodes as
// captions joined by "/"), its grid (pictures, thumbnails in memory, selection, headers) and
// the status bar's panels.
QJsonObject MainWindowState(const TFormMainFrm& mainFrm);

// The top-level windows (class, title, place, active, focus widget), the open menus with their
// items, the main window's menu bar and tool bars with their places on the screen, and the
// clipboard's formats.
QJsonObject DesktopState(const TFormMainFrm& mainFrm);

// AMBRELIS_STATE_REPORT=<file>: writes MainWindowState to the file (before a screenshot, and
// again at every tick of the session timer); nothing when unset.
void WriteStateReportIfAsked(const TFormMainFrm& mainFrm);

// AMBRELIS_START_REPORT=<file>: appends "window <ns>" once the main window is on the screen and
// "idle <ns>" once the album view's worker has had nothing to do for a tenth of a second
// (the time given is the start of that quiet stretch), then closes the program. The times are
// the monotonic clock's, so the caller compares them with its own start of the process.
void ReportStartTimesIfAsked(TFormMainFrm& mainFrm);

// AMBRELIS_WINDOW_GAP_PROBE=<file>: a clock on the window's thread ticks every 5 ms and appends
// "<ns> <ms>" for every stretch over 10 ms between two ticks (the monotonic time the stretch
// ended and its length), so a test finds how long the window went without its events. The clock
// runs only when asked: an idle program makes no wake-ups.
void ProbeWindowGapsIfAsked(TFormMainFrm& mainFrm);

// With AMBRELIS_STATE_REPORT set, the report is written again soon after any window or menu
// shows or hides or the focus moves, so a test waits for what it expects rather than a tick.
void WatchForStateReport(const TFormMainFrm& mainFrm);
