#include "main/startup/AppErrors.h"

#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"

#include <QUrl>

#include <array>
#include <csignal>
#include <cstring>
#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <typeinfo>
#include <unistd.h>

#ifndef AMBRELIS_VERSION
#define AMBRELIS_VERSION "7.0.0.0"
#endif

QString GetProgramVersionText() {
    return QStringLiteral(AMBRELIS_VERSION);
}

void AddParm(QString& form, const QString& name, const QString& value) {
    PlainGuard(" Error in Add Parm: ", [&] {
        if (value.isEmpty()) {
            return;
        }
        if (!form.isEmpty()) {
            form += u'&';
        }
        form += name + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
    });
}

QString ExceptionClassName(const std::exception& e) {
    const char* mangled = typeid(e).name();
    int status = 0;
    char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && readable ? readable : mangled);
    std::free(readable);
    return name;
}

QStringList AppExceptionReportLines(const QString& typeName, const QString& message) {
    return {
        "Application Release: " + GetProgramVersionText(),
        "O/S Release      : " + GetWindowsVersionText(),
        "System Memory    : " + QString::number(GetPhysicalMemoryMB()) + "MB",
        "Exception type   : " + typeName,
        "Error Text       : " + message,
    };
}

void WriteAppExceptionReport(const QString& typeName, const QString& message, const QString& stackText) {
    PlainGuard(" Error in FormMainFrm.OnAppException: ", [&] {
        const QStringList lines = AppExceptionReportLines(typeName, message);
        AddToLogFile(lines.first(), true);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            AddToLog(lines[i]);
        }
        if (!stackText.isEmpty()) {
            AddToLog("Call stack:\r\n" + stackText);
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Fatal signals: everything a handler needs is prepared beforehand, because only write() and
// the like may run inside it.

namespace {
std::array<char, 4096> gFatalLogPath{};
std::array<char, 1024> gFatalHeader{};
std::size_t gFatalHeaderSize = 0;

void WriteAll(int fd, const char* text, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, text, size);
        if (written <= 0) {
            return;
        }
        text += written;
        size -= std::size_t(written);
    }
}

void WriteText(int fd, const char* text) {
    WriteAll(fd, text, std::strlen(text));
}

const char* SignalName(int sig) {
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV (access violation)";
    case SIGBUS:
        return "SIGBUS (bus error)";
    case SIGFPE:
        return "SIGFPE (arithmetic fault)";
    case SIGILL:
        return "SIGILL (illegal instruction)";
    case SIGABRT:
        return "SIGABRT (abort)";
    default:
        return "fatal signal";
    }
}

void WriteFatalReport(int fd, int sig, void* const* frames, int count) {
    WriteAll(fd, gFatalHeader.data(), gFatalHeaderSize);
    WriteText(fd, "Exception type   : ");
    WriteText(fd, SignalName(sig));
    WriteText(fd, "\r\nError Text       : The program was ended by a fatal signal.\r\nCall stack:\r\n");
    ::backtrace_symbols_fd(frames, count, fd);
}

// The report goes to the log and to the standard error as well: a program started from a
// terminal (or by a test) shows where it ended, where the log may be in a folder gone after.
void FatalSignalHandler(int sig) {
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    const int fd = ::open(gFatalLogPath.data(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        WriteFatalReport(fd, sig, frames, count);
        ::close(fd);
    }
    WriteFatalReport(STDERR_FILENO, sig, frames, count);
    std::signal(sig, SIG_DFL);
    ::raise(sig);
}
} // namespace

void InstallFatalSignalHandler() {
    const QByteArray path = QFile::encodeName(LogFileName);
    gFatalLogPath.fill(0);
    std::memcpy(gFatalLogPath.data(), path.constData(),
                std::min<std::size_t>(path.size(), gFatalLogPath.size() - 1));
    const QStringList lines = AppExceptionReportLines(QString(), QString());
    const QByteArray header = ("\r\n================ " + FormatLogTime() + " =====================\r\n" +
                               lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n")
                                  .toUtf8()
                                  .left(int(gFatalHeader.size()) - 1);
    gFatalHeader.fill(0);
    std::memcpy(gFatalHeader.data(), header.constData(), std::size_t(header.size()));
    gFatalHeaderSize = std::size_t(header.size());
    // The first backtrace() loads its unwinder; that must not happen inside the handler.
    void* warmUp[2];
    ::backtrace(warmUp, 2);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        std::signal(sig, FatalSignalHandler);
    }
}

void InstallTerminateHandler() {
    std::set_terminate([] {
        if (const std::exception_ptr current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& e) {
                const auto* cv = dynamic_cast<const ECvException*>(&e);
                try {
                    WriteAppExceptionReport(ExceptionClassName(e), ExceptionMessage(e),
                                            cv ? cv->StackText : QString());
                } catch (...) {
                    // The log cannot be written: nothing is left to report to, and the abort below follows.
                }
            } catch (...) {
                // An exception of another type has no text to report; the abort below still follows.
            }
        }
        // The report is written: abort without a second one from the signal handler.
        std::signal(SIGABRT, SIG_DFL);
        std::abort();
    });
}
