#pragma once
// Helpers of the database tests: a private folder for database files, and a second process
// (the sqlite3 shell) that holds a write lock on a file until told to let go.
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace dbtest {

class TempFolder {
public:
    QString File(const QString& name) const { return FDir.path() + "/" + name; }
    QString Path() const { return FDir.path(); }

private:
    QTemporaryDir FDir;
};

// Another process that keeps an exclusive lock on a database file.
class LockHolder {
public:
    explicit LockHolder(const QString& file) {
        FProcess.setProgram(QStringLiteral("/usr/bin/sqlite3"));
        FProcess.setArguments({file});
        FProcess.start();
        EXPECT_TRUE(FProcess.waitForStarted(10000));
        Send("BEGIN EXCLUSIVE; SELECT 'locked';\n", "locked");
    }
    ~LockHolder() {
        FProcess.closeWriteChannel();
        FProcess.waitForFinished(10000);
    }
    // Ends the lock; returns once the other process has done so.
    void Release() { Send("COMMIT; SELECT 'released';\n", "released"); }

private:
    void Send(const char* commands, const char* marker) {
        FProcess.write(commands);
        FProcess.waitForBytesWritten(10000);
        QByteArray seen;
        while (!seen.contains(marker) && FProcess.waitForReadyRead(10000)) {
            seen += FProcess.readAllStandardOutput();
        }
        ASSERT_TRUE(seen.contains(marker)) << seen.toStdString() << FProcess.readAllStandardError().toStdString();
    }
    QProcess FProcess;
};

// Records the statements a raw SQLite handle runs.
class StatementTrace {
public:
    explicit StatementTrace(sqlite3* handle) : FHandle(handle) {
        sqlite3_trace_v2(FHandle, SQLITE_TRACE_STMT, &StatementTrace::Callback, this);
    }
    ~StatementTrace() { sqlite3_trace_v2(FHandle, 0, nullptr, nullptr); }
    QStringList Statements;

private:
    static int Callback(unsigned, void* self, void*, void* text) {
        static_cast<StatementTrace*>(self)->Statements << QString::fromUtf8(static_cast<const char*>(text));
        return 0;
    }
    sqlite3* FHandle;
};

} // namespace dbtest
