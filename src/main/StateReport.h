#pragma once
// What the main window shows, as JSON, for a test that starts the program and photographs it:
// a picture cannot say which view is current or how many pictures the grid holds. A test that
// drives the program with real input also reads where things are on the screen: the windows,
// the open menus and their items, the menu bar, the tool bars, tree nodes and thumbnails.
class QJsonObject;
class TFormMainFrm;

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

// With AMBRELIS_STATE_REPORT set, the report is written again soon after any window or menu
// shows or hides or the focus moves, so a test waits for what it expects rather than a tick.
void WatchForStateReport(const TFormMainFrm& mainFrm);
