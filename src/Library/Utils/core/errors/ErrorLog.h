#pragma once
// The error log: a text file that the program's outer handlers append error reports and notable
// events to, and that users send with crash reports. Each call opens, appends and closes the file;
// logging never fails towards its caller.
#include <QDateTime>
#include <QString>

#include <functional>

// Full path of the log; empty turns logging off. Set when the application object starts to the
// per-user state folder ($XDG_STATE_HOME/Ambrelis, mode 0700), never the shared temp folder; the main
// window moves it to the program's data folder.
extern QString LogFileName;
// A folder the log may make, private to the user, with its first entry (the program's data
// folder), so that a run that logs nothing leaves no empty folder behind.
extern QString LogFolderMadeOnFirstEntry;

// The current local time as "hh:mm:ss dd/mm/yyyy"; empty on failure.
QString FormatLogTime();

// Appends one entry: with a header, an empty line and "================ <time> ====================="
// first; then the text and CR LF.
void AddToLogFile(const QString& text, bool header);
// AddToLogFile without a header.
void AddToLog(const QString& text);
// Logs context and the text of the exception being handled, for a catch block that goes on
// without it; any exception type, never throws. Only valid inside a catch block.
void AddCaughtToLog(const QString& context) noexcept;

// The default log path in the per-user state folder.
QString DefaultLogFileName();
// A log of the given name in this user's private temporary folder (mode 0700), for a run that
// writes nothing into the user's own folders, such as a library viewed from a disc.
QString PrivateTempLogFileName(const QString& name);

// Where FormatLogTime reads the time; tests put a fixed clock here. Empty means the system clock.
extern std::function<QDateTime()> LogClock;
