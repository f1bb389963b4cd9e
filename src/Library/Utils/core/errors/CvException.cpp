/*
 * Carries a failure's text, call stack and error code upwards through nested wrappers. A new
 * ECvException captures its own stack, while CreateFromException takes over what the inner
 * exception already holds and fills only the gaps. However many wrappers follow, the stack and
 * innermost message thus stay those of the deepest ECvException.
 */
#include "Library/Utils/core/errors/CvException.h"

#include "Library/Utils/core/errors/LibCallStack.h"

#include <QStringList>

QString ExceptionMessage(const std::exception& e) {
    if (auto* cv = dynamic_cast<const ECvException*>(&e)) {
        return cv->Message();
    }
    return QString::fromUtf8(e.what());
}

ECvPlainError::ECvPlainError(const QString& message) : std::runtime_error(message.toUtf8().toStdString()) {}

ECvOSFault::ECvOSFault(const QString& message, quintptr faultAddress)
    : ECvPlainError(message), FaultAddress(faultAddress) {}

// The delegated constructor captures nothing; skipping 1 frame keeps this constructor out of the
// text.
ECvException::ECvException(const QString& message) : ECvException(message, NoCapture{}) {
    InnermostMessage = message;
    StackText = CurrentStackText(1);
}

ECvException::ECvException(const QString& message, NoCapture) : FMessage(message), FUtf8(message.toUtf8()) {}

ECvException ECvException::CreateFromException(const std::exception& inner, const QString& message) {
    ECvException result(message, NoCapture{});
    const auto* innerCv = dynamic_cast<const ECvException*>(&inner);
    if (innerCv) {
        result.InnermostMessage = innerCv->InnermostMessage;
    }
    // A foreign inner exception has no innermost message, so the first wrapper's text is used: "A
    // failed: disk full" stays innermost when "B failed: " is put in front later.
    if (result.InnermostMessage.isEmpty()) {
        result.InnermostMessage = message;
    }
    if (innerCv) {
        result.StackText = innerCv->StackText;
        result.ErrorCode = innerCv->ErrorCode;
    } else if (const auto* fault = dynamic_cast<const ECvOSFault*>(&inner)) {
        // Only the low 32 bits fit: 0x7F0012345678 is recorded as 0x12345678.
        result.ErrorCode = static_cast<qint32>(fault->FaultAddress);
    }
    if (result.StackText.isEmpty()) {
        result.StackText = CurrentStackText(1);
    }
    return result;
}

__attribute__((noinline)) QString CurrentStackText(int skipFrames) {
    // A failure while capturing raises an ECvException, which captures again: stop there.
    thread_local bool capturing = false;
    if (capturing) {
        return {};
    }
    capturing = true;
    QStringList lines;
    try {
        // No grab here, as the frames are loaded below with an exact skip count.
        TCvCallStack stack(false);
        // Drop CurrentThreadFrames' caller (this function) and the frames the caller asks to skip.
        stack.LoadFrames(LibCallStack::CurrentThreadFrames(1 + skipFrames));
        stack.OutputToStrings(QString(), lines);
    } catch (...) {
        // Capturing must not fail the exception it serves: it just carries no stack.
        lines.clear();
    }
    capturing = false;
    return lines.join('\n');
}
