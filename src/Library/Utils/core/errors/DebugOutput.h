#pragma once
// The debugger output of the Windows design: developer notices (object checks, tracker notices,
// the leak summary) that never reach the user. Quiet by default; AMBRELIS_DEBUG_OUTPUT=1 or the
// logging rule "ambrelis.debugout.debug=true" sends the lines to stderr.
#include <QLoggingCategory>
#include <QString>

#include <functional>

Q_DECLARE_LOGGING_CATEGORY(lcDebugOutput)

// Writes one line to the debugger output.
void OutputDebugString(const QString& text);

// Receives every debugger-output line while installed (tests read the lines through it).
using TDebugOutputSink = std::function<void(const QString&)>;

// Installs a sink for the lifetime of the object; the previous sink comes back afterwards.
class TDebugOutputCapture {
public:
    explicit TDebugOutputCapture(TDebugOutputSink sink);
    ~TDebugOutputCapture();
    TDebugOutputCapture(const TDebugOutputCapture&) = delete;
    TDebugOutputCapture& operator=(const TDebugOutputCapture&) = delete;

private:
    TDebugOutputSink FPrevious;
};
