/*
 * Sends developer notices to the installed sink, if there is one, and also to stderr or the
 * logging category.
 */
#include "Library/Utils/core/errors/DebugOutput.h"

#include <QByteArray>
#include <cstdio>
#include <mutex>
#include <utility>

Q_LOGGING_CATEGORY(lcDebugOutput, "ambrelis.debugout", QtInfoMsg)

namespace {
// Recursive, so that a sink may itself call OutputDebugString without blocking on its own lock.
std::recursive_mutex& SinkMutex() {
    static std::recursive_mutex m;
    return m;
}
TDebugOutputSink& Sink() {
    static TDebugOutputSink sink;
    return sink;
}
bool StderrSwitchOn() {
    static const bool on = qEnvironmentVariableIntValue("AMBRELIS_DEBUG_OUTPUT") != 0;
    return on;
}
} // namespace

void OutputDebugString(const QString& text) {
    {
        std::lock_guard lock(SinkMutex());
        if (Sink()) {
            Sink()(text);
        }
    }
    if (StderrSwitchOn()) {
        fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    } else {
        qCDebug(lcDebugOutput).noquote() << text;
    }
}

// Captures must end in reverse order of their creation, because each puts back the sink it found.
TDebugOutputCapture::TDebugOutputCapture(TDebugOutputSink sink) {
    std::lock_guard lock(SinkMutex());
    FPrevious = std::exchange(Sink(), std::move(sink));
}

TDebugOutputCapture::~TDebugOutputCapture() {
    std::lock_guard lock(SinkMutex());
    Sink() = std::move(FPrevious);
}
