/*
 * Builds T-SQL for creating, finding and sizing SQL Server databases and runs it on the connection
 * it is given. A name used as an identifier goes through QuoteSqlIdentifier, a name compared as a
 * value through the connection's QuotedString. The functions share the connection's current
 * database as hidden state: SqlDatabaseExists and GetDatabaseLocation leave it on master, while
 * CreateSqlServerDatabase ends on the new database. ListUserDatabases does not switch, so it
 * queries from whichever database is current.
 */
#include "admin/SqlServerLibrary.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/db/LibDB.h"

namespace {
// Takes the later of the two kinds of separator, so mixed paths work, and keeps it:
// C:\Data\lib.mdf has its last one at index 7 and gives the first 8 characters, C:\Data\. A bare
// file name gives an empty string.
QString FolderOf(const QString& file) {
    const qsizetype cut = std::max(file.lastIndexOf(u'\\'), file.lastIndexOf(u'/'));
    return cut < 0 ? QString() : file.left(cut + 1);
}

void Exec(TCvDB& db, const QString& sql) {
    db.ExecSQL(sql);
}
} // namespace

QString QuoteSqlIdentifier(const QString& name) {
    if (name.isEmpty()) {
        throw ECvPlainError(QStringLiteral("A database name is needed."));
    }
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control) {
            throw ECvPlainError(QStringLiteral("A database name can not hold control characters."));
        }
    }
    // Within brackets only "]" ends the name, so doubling it keeps the whole name one identifier:
    // a]b becomes [a]]b]. The replacement works in place, hence the copy.
    return "[" + QString(name).replace(u']', QStringLiteral("]]")) + "]";
}

const QStringList& SqlServerDatabaseOptions() {
    // Each entry begins with a blank because CreateSqlServerDatabase appends it directly to the
    // closing bracket of the name.
    static const QStringList options = {" SET COMPATIBILITY_LEVEL = 100",
                                        " SET ANSI_NULL_DEFAULT OFF",
                                        " SET ANSI_NULLS OFF",
                                        " SET ANSI_PADDING OFF",
                                        " SET ANSI_WARNINGS OFF",
                                        " SET ARITHABORT OFF",
                                        " SET AUTO_CLOSE OFF",
                                        " SET AUTO_CREATE_STATISTICS ON",
                                        " SET AUTO_SHRINK OFF",
                                        " SET AUTO_UPDATE_STATISTICS ON",
                                        " SET CURSOR_CLOSE_ON_COMMIT OFF",
                                        " SET CURSOR_DEFAULT  GLOBAL",
                                        " SET CONCAT_NULL_YIELDS_NULL OFF",
                                        " SET NUMERIC_ROUNDABORT OFF",
                                        " SET QUOTED_IDENTIFIER OFF",
                                        " SET RECURSIVE_TRIGGERS OFF",
                                        " SET  DISABLE_BROKER",
                                        " SET AUTO_UPDATE_STATISTICS_ASYNC OFF",
                                        " SET DATE_CORRELATION_OPTIMIZATION OFF",
                                        " SET PARAMETERIZATION SIMPLE",
                                        " SET  READ_WRITE",
                                        " SET RECOVERY SIMPLE",
                                        " SET  MULTI_USER",
                                        " SET PAGE_VERIFY CHECKSUM"};
    return options;
}

QStringList ListUserDatabases(TCvDB& db) {
    static const QStringList system = {"tempdb", "master", "model", "msdb"};
    QStringList names;
    TCvQuery query(&db);
    query.GetSQL() << QStringLiteral("select * from sysdatabases");
    query.Open();
    for (; !query.Eof(); query.Next()) {
        // The try is inside the loop, so a bad row costs only that row; an error from opening the
        // query still reaches the caller.
        try {
            const QString name = query.FieldByName(QStringLiteral("name"))->GetAsString();
            if (!system.contains(name, Qt::CaseInsensitive)) {
                names << name;
            }
        } catch (const std::exception&) {
            // A row that cannot be read is not offered.
        }
    }
    return names;
}

bool SqlDatabaseExists(TCvDB& db, const QString& name) {
    Exec(db, QStringLiteral("use master"));
    TCvQuery query(&db);
    query.GetSQL() << "select * from sysdatabases where name = " + db.QuotedString(name);
    query.Open();
    return !query.Eof();
}

QString GetDatabaseLocation(TCvDB& db, const QString& name) {
    // The check comes first, so a connection of another type raises before its current database is
    // changed.
    if (db.DbType != dbADO) {
        throw ECvPlainError(QStringLiteral(
            "TFormAddLibrary.GetDatabaseLocation can only be called with a database type of ADO"));
    }
    Exec(db, QStringLiteral("use master"));
    TCvQuery query(&db);
    query.GetSQL() << "select * from sysdatabases where name = " + db.QuotedString(name);
    query.Open();
    // An unknown database gives an empty folder, not an exception.
    if (query.Eof()) {
        return {};
    }
    return FolderOf(query.FieldByName(QStringLiteral("filename"))->GetAsString().trimmed());
}

void UseSqlDatabase(TCvDB& db, const QString& name) {
    Exec(db, "use " + QuoteSqlIdentifier(name));
}

QString CreateSqlServerDatabase(TCvDB& db, const QString& name) {
    // Quoting first means that an unusable name raises before any statement has run.
    const QString quoted = QuoteSqlIdentifier(name);
    Exec(db, QStringLiteral("use master"));
    Exec(db, " CREATE DATABASE " + quoted);
    for (const QString& option : SqlServerDatabaseOptions()) {
        Exec(db, "ALTER DATABASE " + quoted + option);
    }
    // The folder has to be read before the switch below: GetDatabaseLocation itself runs "use
    // master", and in the other order the connection would stay there.
    const QString folder = GetDatabaseLocation(db, name);
    UseSqlDatabase(db, name);
    return folder;
}

QString SqlServerDbSize(TCvDB& db, const QString& name) {
    try {
        TCvQuery query(&db);
        query.GetSQL() << "sp_helpdb " + db.QuotedString(name);
        query.Open();
        QString size;
        for (; !query.Eof(); query.Next()) {
            // FindField is tested because a result without this column is accepted and yields an
            // empty size. If several rows carry it, the last one counts.
            if (const TCvField* field = query.FindField(QStringLiteral("db_size"))) {
                size = field->GetAsString();
                while (size.endsWith(u' ')) {
                    size.chop(1);
                }
            }
        }
        return size.trimmed();
    } catch (const std::exception&) {
        return {}; // the size is a detail: unreachable servers show none
    }
}

QString SqlServerLibraryName(const QString& name) {
    return "Microsoft Sql Server Library " + name;
}

QString SqlServerLibraryFileName(const QString& name) {
    return name + ".mdf";
}
