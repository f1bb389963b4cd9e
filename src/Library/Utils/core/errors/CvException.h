#pragma once
// The exception type of the foundation library and the picture model, and the guards that
// wrap a routine's body so that a failure travels upwards as a chain of routine names.
#include <QString>

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <utility>

// Message text of any standard exception (UTF-8 decoded).
QString ExceptionMessage(const std::exception& e);

// Plain exception of the standard class with a Unicode message; what() gives UTF-8.
class ECvPlainError : public std::runtime_error {
public:
    explicit ECvPlainError(const QString& message);
};

// Stands for a processor or operating-system fault reported as an exception; carries the
// fault address so that wrapping it records the address as the error code.
class ECvOSFault : public ECvPlainError {
public:
    ECvOSFault(const QString& message, quintptr faultAddress);
    quintptr FaultAddress;
};

class ECvException : public std::exception {
public:
    // ECvException.Create: message and innermost message are the text, the stack is captured here.
    explicit ECvException(const QString& message);

    // ECvException.CreateFromException: wraps a caught exception under the chained message.
    static ECvException CreateFromException(const std::exception& inner, const QString& message);

    const char* what() const noexcept override { return FUtf8.constData(); }
    const QString& Message() const { return FMessage; }

    QString StackText;
    qint32 ErrorCode = 0;
    QString InnermostMessage;

private:
    struct NoCapture {};
    ECvException(const QString& message, NoCapture);
    QString FMessage;
    QByteArray FUtf8;
};

// The current thread's call stack as text, one frame per line (innermost first).
QString CurrentStackText(int skipFrames = 0);

// Runs body; any standard exception is raised again as ECvException with prefix + message.
template <class F> decltype(auto) CvGuard(const char* prefix, F&& body) {
    try {
        return std::forward<F>(body)();
    } catch (const std::exception& e) {
        throw ECvException::CreateFromException(e, QString::fromUtf8(prefix) + ExceptionMessage(e));
    }
}

// Same as CvGuard for routines whose failures are plain exceptions of the standard class.
template <class F> decltype(auto) PlainGuard(const char* prefix, F&& body) {
    try {
        return std::forward<F>(body)();
    } catch (const std::exception& e) {
        throw ECvPlainError(QString::fromUtf8(prefix) + ExceptionMessage(e));
    }
}
