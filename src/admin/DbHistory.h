#pragma once
// The registry's list of libraries used before (key DbHist under the program's key): each
// value holds the folder of a folder library, each sub-key ("DB00".."DB09", then "DB10"...) a
// SQL Server library with DBDir, DatabaseName, ServerName and DatabaseUser. The password of a
// SQL Server library lives in the secret store, keyed by server and user, never here.
#include <QString>

#include <vector>

enum TDbKind { dbkFolder = 0, dbkSqlServer = 1 };

struct TDbHistoryEntry {
    TDbKind Kind = dbkFolder;
    QString Folder;
    QString DatabaseName;
    QString Server;
    QString User;
};

QString DbHistoryKey();
// The name of the n-th entry: "DB0" + digit below 10, else "DB" + number.
QString DbHistoryName(int index);

// Puts the library at the top of the history unless it is there (same folder for a folder
// library; same database and server, without regard to case, for SQL Server). A password
// given goes to the secret store.
void AddToDbHistory(const QString& folder, const QString& databaseName, TDbKind kind, const QString& password,
                    const QString& user, const QString& server);
// Folder libraries (values, sorted), then SQL Server libraries (sub-keys, sorted).
std::vector<TDbHistoryEntry> LoadDbHistory();
void ClearDbHistory();
