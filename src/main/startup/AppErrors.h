#pragma once
// What happens to errors that no handler of the program catches: a short report in the error
// log (release, system, memory, exception type and text, call stack) and the report window.
// Fatal signals write the same report with what can still be done safely inside a signal.
// Also AddParm, the form-encoding helper of the online requests.
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

// The program's file version text ("7.0.0.0").
QString GetProgramVersionText();

// Appends "name=value" to a form-encoded text ("&" between fields); nothing for an empty
// value. The value is percent-encoded as UTF-8 outside the unreserved characters, so a blank
// becomes "%20" and "&", "=", "%" and "+" cannot start or change a field.
void AddParm(QString& form, const QString& name, const QString& value);

// The class name of the exception object, readable ("ECvException", "std::bad_alloc").
QString ExceptionClassName(const std::exception& e);

// The report lines of an unexpected exception, labels padded so that the colons line up.
QStringList AppExceptionReportLines(const QString& typeName, const QString& message);

// Writes the report to the error log, the first line with a header and the call stack after
// it. A failure around the writing is raised as " Error in FormMainFrm.OnAppException: ".
void WriteAppExceptionReport(const QString& typeName, const QString& message, const QString& stackText);

// Fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) write a report to the error log and
// then end the process as the signal would. Call again after the log path changes.
void InstallFatalSignalHandler();

// An exception that escapes everything writes its report before the process ends.
void InstallTerminateHandler();
