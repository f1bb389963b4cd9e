#pragma once
// Helpers of the database tests: a private folder for database files, and a second process
// (the sqlite3 shell) that holds a write lock on a file until told to let go.
#include <gtest/gtest.h>

#include "Library/Utils/db/LibDB.h"
#include "common/QStringPrinter.h"
#include "platform/odbc/OdbcConnection.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <functional>

namespace dbtest {

// The message of the exception the body raises; empty when it raises none.
inline QString Message(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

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
        ASSERT_TRUE(seen.contains(marker))
            << seen.toStdString() << FProcess.readAllStandardError().toStdString();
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

// Stands in for a SQL Server connection: records each statement and answers with a reply
// that the test chooses (by default: no rows, nothing changed).
class RecordingOdbcConnection : public OdbcConnection {
public:
    void Open(const QString&, int) override { FOpen = true; }
    void Close() override { FOpen = false; }
    bool IsOpen() const override { return FOpen; }
    void BeginTransaction() override { Statements << "<begin>"; }
    void EndTransaction(bool commit) override { Statements << (commit ? "<commit>" : "<rollback>"); }
    OdbcExecResult Execute(const QString& sql, const std::vector<OdbcParam>&, int, bool) override {
        Statements << sql;
        if (Reply) {
            return Reply(sql);
        }
        OdbcExecResult result;
        result.RowsAffected = 0;
        return result;
    }
    QStringList Statements;
    std::function<OdbcExecResult(const QString& sql)> Reply;

private:
    bool FOpen = false;
};

// Makes db (of the SQL Server kind) a connected one served by a recorder.
inline RecordingOdbcConnection* ConnectRecorder(TCvDB& db) {
    auto recorder = std::make_unique<RecordingOdbcConnection>();
    RecordingOdbcConnection* result = recorder.get();
    db.ADODB->FConnection = std::move(recorder);
    db.ADODB->ServerName = QStringLiteral("sqlserver");
    db.ADODB->SetConnected(true);
    result->Statements.clear();
    return result;
}

// A SQLite library database with the two tables of settings and change stamps.
inline void CreateSettingsTables(TCvDB& db) {
    db.ExecSQL("create table settings (hostname TEXT NULL, login_id TEXT NULL, database_id TEXT NULL, "
               "setting_name TEXT, subkey TEXT NULL, value TEXT NULL)");
    db.ExecSQL("create index settingspkey on settings (setting_name)");
    db.ExecSQL("create table last_mods (mod_type TEXT, mod_dt FLOAT, hostname TEXT)");
}

} // namespace dbtest
