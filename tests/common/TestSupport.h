#pragma once
// Small helpers shared by every test program.
#include <QString>
#include <QByteArray>

#include <functional>
#include <ostream>

// Lets GoogleTest print QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace testsupport {

// Folder of the built programs (ambrelis, cvvideo, ...), for tests that start them.
QString binDir();

// Reads a whole file; empty when it cannot be read.
QByteArray readFile(const QString& path);

// Writes a whole file, creating its folder; false on failure.
bool writeFile(const QString& path, const QByteArray& data);

// Runs the thread's events until the condition holds or ms pass; true when it held. For
// results that workers hand to the user-interface thread as queued calls.
bool waitFor(const std::function<bool()>& condition, int ms = 20000);

} // namespace testsupport
