#pragma once
// The registry's list of libraries used before (key DbHist under the program's key): each
// value ("DB01", "DB02" ... "DB10" ...) holds the folder of a folder library, each sub-key
// ("DB00" ...) a SQL Server library with DBDir, DatabaseName, ServerName, DatabaseUser,
// DatabasePassword and DatabaseType. The password itself lives in the secret store (keyed by
// server, database and user); DatabasePassword holds only a reference to it, or the scrambled
// text an older release wrote. Also the program-wide list of former-version picture folders
// already made into libraries (value Imported50PDirs).
#include <QString>
#include <QStringList>

#include <vector>

enum TDbKind { dbkFolder = 0, dbkSqlServer = 1 };

struct TDbHistoryEntry {
    TDbKind Kind = dbkFolder;
    QString Folder;
    QString DatabaseName;
    QString Server;
    QString User;
    // As stored: a secret-store reference, a legacy scrambled text, or empty.
    QString Password;
};

QString DbHistoryKey();
// The name of entry n: "DB0" + digit below 10, else "DB" + number.
QString DbHistoryName(int index);

// Records a library unless the history holds it: a folder library (compared as a path,
// exactly) is appended after the folders present; a SQL Server library (same database and
// server, exactly) takes the lowest free sub-key name from DB00, so no stored entry is ever
// overwritten. A password given (plain) goes to the secret store, the entry keeps a reference.
void AddToDbHistory(const QString& folder, const QString& databaseName, TDbKind kind, const QString& password,
                    const QString& user, const QString& server);
// Deletes every SQL Server entry of that database and server; the others keep their names.
void RemoveFromDbHistory(const QString& databaseName, const QString& serverName);
// Deletes the folder's entry and numbers the remaining folders again from DB01.
void RemoveFromDbHistory(const QString& folder);
// Folder libraries (values, sorted by name), then SQL Server libraries (sub-keys, sorted).
std::vector<TDbHistoryEntry> LoadDbHistory();
void ClearDbHistory();

// The plain password of a history entry: looked up for a reference, unscrambled for a value of
// an older release; empty when there is none.
QString DbHistoryPassword(const TDbHistoryEntry& entry);

// The former-version picture folders already imported; program-wide, loaded from the registry.
QStringList& Imported50PDirs();
void LoadImported50PDirs();
// Adds the folder (once) and writes the list back.
void AddImported50PDir(const QString& folder);
