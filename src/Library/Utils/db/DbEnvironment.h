#pragma once
// What the database layer needs from the rest of the system (the registry value of its debug
// level, SQL Server passwords, private temporary copies), gathered in one place.
#include <QString>

// The registry value SqliteDebugLevel of the program's key (0 when missing).
int ReadSqliteDebugLevel();

// A stored SQL Server password in its legacy scrambled form, made plain.
QString UnscrambleDbPassword(const QString& scrambled);

// Passwords of SQL Server logins live in the secret store under this key (one per server,
// database and user), not in the registry store or the library.
QString SqlServerSecretKey(const QString& server, const QString& database, const QString& user);
// The stored password of that login; empty when none is stored. A password stored by an
// earlier release for the server and user alone still serves.
QString ReadSqlServerPassword(const QString& server, const QString& database, const QString& user);
void StoreSqlServerPassword(const QString& server, const QString& database, const QString& user,
                            const QString& password);

// Copies a file to a new file created exclusively (mode 0600) in the user's private temporary
// folder (mode 0700); the new file's name begins with prefix. Empty text when the copy fails.
QString CopyToPrivateTempFile(const QString& source, const QString& prefix);
