#pragma once
// The T-SQL that creating, listing and sizing SQL Server libraries runs. Database names come
// from the user or from the server's list and may hold blanks or hyphens: they reach SQL only
// bracket-quoted as identifiers or as N'...' literals, never as bare text.
#include <QString>
#include <QStringList>

class TCvDB;

// [name] with "]" doubled; raises for an empty name or one holding a control character.
QString QuoteSqlIdentifier(const QString& name);
// The server's databases from sysdatabases, without tempdb, master, model and msdb; a row that
// cannot be read is skipped.
QStringList ListUserDatabases(TCvDB& db);
// "use master", then the database looked up by name.
bool SqlDatabaseExists(TCvDB& db, const QString& name);
// "use master", CREATE DATABASE, the ALTER DATABASE options one by one; then "use" it. Returns
// the folder of its data file.
QString CreateSqlServerDatabase(TCvDB& db, const QString& name);
// The folder (with trailing delimiter) of the database's data file as the server reports it.
QString GetDatabaseLocation(TCvDB& db, const QString& name);
void UseSqlDatabase(TCvDB& db, const QString& name);
// The db_size that sp_helpdb reports, trimmed; empty on any failure.
QString SqlServerDbSize(TCvDB& db, const QString& name);
// "Microsoft Sql Server Library " + name, and its file name name + ".mdf".
QString SqlServerLibraryName(const QString& name);
QString SqlServerLibraryFileName(const QString& name);
// The options every new library database gets, in the order they are set.
const QStringList& SqlServerDatabaseOptions();
