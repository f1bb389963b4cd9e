#pragma once
// What the database layer needs from the rest of the foundation library (registry values,
// the computer name, the password store, temporary files, the network-path test), gathered
// in one place.
#include <QString>

// The registry value SqliteDebugLevel of the program's key (0 when missing).
int ReadSqliteDebugLevel();

// This computer's name as the stamps of shared libraries record it.
QString DbComputerName();

// A stored SQL Server password in its legacy scrambled form, made plain.
QString UnscrambleDbPassword(const QString& scrambled);

// Passwords of SQL Server libraries live in the secret store under this key, not in the
// registry store.
QString SqlServerSecretKey(const QString& server, const QString& database, const QString& user);
// The password of that key; empty when none is stored.
QString ReadSqlServerPassword(const QString& server, const QString& database, const QString& user);

// True when the path lies on a network file system.
bool IsNetworkDatabasePath(const QString& path);

// Copies a file to a new file created exclusively (mode 0600) in the user's private temporary
// folder (mode 0700); the new file's name begins with prefix. Empty text when the copy fails.
QString CopyToPrivateTempFile(const QString& source, const QString& prefix);
