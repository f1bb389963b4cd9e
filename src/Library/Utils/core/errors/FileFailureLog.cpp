/*
 * Remembers which reader failed on which file, so that repeated failures give one log entry until
 * the reader succeeds.
 */
#include "Library/Utils/core/errors/FileFailureLog.h"

#include "Library/Utils/core/errors/ErrorLog.h"

#include <QSet>

#include <mutex>

namespace {

// Files of a folder of broken pictures stay few; the cap only keeps a flood from growing it.
constexpr qsizetype kMaxRemembered = 10000;

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

QSet<QString>& Logged() {
    static QSet<QString> logged;
    return logged;
}

QString Key(const char* reader, const QString& fileName) {
    // The line break keeps the two parts apart: readers "A" and "AB" cannot run into the file
    // name.
    return QLatin1String(reader) + QLatin1Char('\n') + fileName;
}

} // namespace

void LogFileFailureOnce(const char* reader, const QString& fileName, const QString& text) {
    {
        std::lock_guard guard(Lock());
        QSet<QString>& logged = Logged();
        const QString key = Key(reader, fileName);
        if (logged.contains(key)) {
            return;
        }
        // Starting afresh bounds the memory; files still failing are then logged once more.
        if (logged.size() >= kMaxRemembered) {
            logged.clear();
        }
        logged.insert(key);
    }
    // Written after the lock is released, so slow file access does not hold up other readers.
    AddToLogFile(text, true);
}

void ForgetFileFailure(const char* reader, const QString& fileName) {
    std::lock_guard guard(Lock());
    Logged().remove(Key(reader, fileName));
}
