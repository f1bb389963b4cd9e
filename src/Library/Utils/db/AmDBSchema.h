#pragma once
// The format of a library database as data: every table with its columns in both dialects and
// its index, in creation order, and the statements made from them. Every reader and writer of
// the library's tables relies on these names and type words, so they are the format itself.
#include <QString>

#include <functional>
#include <span>

class TCvDB;

enum class TSqlServerNull : quint8 { Null, NotNull, NoClause };

struct TSchemaColumn {
    const char* Name;
    // The type word exactly as written (its case is part of the format).
    const char* Sqlite;
    const char* SqlServer;
    TSqlServerNull Null = TSqlServerNull::Null;
};

struct TSchemaIndex {
    const char* Name = nullptr; // none when null
    const char* Columns = nullptr;
    bool Unique = false;
};

struct TSchemaTable {
    const char* Name;
    std::span<const TSchemaColumn> Columns;
    TSchemaIndex Index;
    // "CREATE TABLE" for the core tables, "create table" for the later ones.
    bool UpperKeyword = true;
};

// The 23 tables of the index database in creation order, then thumbnails.
std::span<const TSchemaTable> LibrarySchemaTables();
// The table of that name; raises for a name that is not in the format.
const TSchemaTable& SchemaTable(const QString& name);

QString SqliteCreateTableSql(const TSchemaTable& table);
QString SqlServerCreateTableSql(const TSchemaTable& table);
// Empty when the table has no index.
QString SqliteCreateIndexSql(const TSchemaTable& table);
QString SqlServerCreateIndexSql(const TSchemaTable& table);

// Runs body in a transaction of db: committed at the end; on failure rolled back and raised
// again, so that nothing of a half-done change stays (DDL included, in both engines). Inside a
// transaction the caller opened, body joins it and the caller commits or rolls back.
void RunInTransaction(TCvDB* db, const std::function<void()>& body);
