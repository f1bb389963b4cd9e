/*
 * Builds the exception types and the stack text they carry. An ECvException made from a message
 * records its own stack; one made by CreateFromException takes over the stack, error code and
 * innermost message of an inner ECvException, so a chain of rewraps still points to the first
 * failure.
 */
#include "Library/Utils/CvException.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <QStringList>
#include <cstdlib>
#include <memory>

QString ExceptionMessage(const std::exception& e) {
    if (auto* cv = dynamic_cast<const ECvException*>(&e)) {
        return cv->Message();
    }
    return QString::fromUtf8(e.what());
}

ECvPlainError::ECvPlainError(const QString& message) : std::runtime_error(message.toUtf8().toStdString()) {}

ECvOSFault::ECvOSFault(const QString& message, quintptr faultAddress)
    : ECvPlainError(message), FaultAddress(faultAddress) {}

// The NoCapture constructor sets the texts without walking the stack; skipping one frame leaves
// this constructor out of the trace.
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
    // Another kind of exception has no innermost message to pass on, so the new message takes that
    // place.
    if (result.InnermostMessage.isEmpty()) {
        result.InnermostMessage = message;
    }
    if (innerCv) {
        result.StackText = innerCv->StackText;
        result.ErrorCode = innerCv->ErrorCode;
    } else if (const auto* fault = dynamic_cast<const ECvOSFault*>(&inner)) {
        // Just the low 32 bits of the address fit into the error code.
        result.ErrorCode = static_cast<qint32>(fault->FaultAddress);
    }
    if (result.StackText.isEmpty()) {
        result.StackText = CurrentStackText(1);
    }
    return result;
}

namespace {
// "module(mangled+0x12) [0xaddr]" -> "module  demangled+0x12 [0xaddr]"
QString DemangleFrame(const char* raw) {
    QString text = QString::fromLocal8Bit(raw);
    const qsizetype open = text.indexOf('(');
    const qsizetype plus = text.indexOf('+', open);
    // Without a symbol name, as in module(+0x12), there is nothing to demangle.
    if (open < 0 || plus < 0 || plus == open + 1) {
        return text;
    }
    const QByteArray mangled = text.mid(open + 1, plus - open - 1).toLatin1();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status),
                                                std::free);
    // Names that are not mangled C++, such as main, fail here and keep the raw line.
    if (status != 0 || !name) {
        return text;
    }
    return text.left(open) + " " + QString::fromUtf8(name.get()) + text.mid(plus);
}
} // namespace

QString CurrentStackText(int skipFrames) {
    constexpr int kMaxFrames = 64;
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    // backtrace_symbols returns one malloc block for all lines, so a single free releases it. When
    // it returns null, the bare addresses are listed in hex.
    std::unique_ptr<char*, void (*)(void*)> symbols(::backtrace_symbols(frames, count), std::free);
    QStringList lines;
    // Frame 0 is this function itself.
    for (int i = 1 + skipFrames; i < count; ++i) {
        lines << (symbols ? DemangleFrame(symbols.get()[i]) : QString::number(quintptr(frames[i]), 16));
    }
    return lines.join('\n');
}
