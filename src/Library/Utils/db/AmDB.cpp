/*
 * Opens, creates and closes the databases of a library and maintains its db_info row, for SQLite
 * files and SQL Server alike. ConnectToDatabases drives the work: it fixes the folder and the
 * read-only mode, then connects the index, the thumbnails and the settings in that order, because
 * each step relies on flags or files left by the one before. A database found missing gets its
 * schema right after opening, and an older index is upgraded before the settings are opened. The
 * identity fields mirror db_info and are written back by the update methods. The free routines at
 * the end find, delete and name library files and check the SQLite version.
 */
#include "Library/Utils/db/AmDB.h"

#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/db/DbEnvironment.h"
#include "Library/Utils/db/SQLite3.h"
#include "Library/Utils/system/LibEncrypt.h"
#include "Library/Utils/system/LibRegistry.h"
#include "Library/Utils/system/PictureDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>

#include <fcntl.h>
#include <unistd.h>

namespace {
const QString kSqlServerKind = QStringLiteral("MsSqlServer");
const QString kMinSQLiteVersion = QStringLiteral("3.5.2.0");

// The static inside the function is built on first use, so a question can be installed at any
// point of start-up. It stays empty until SetAmDBQuestion runs, and callers must test it before
// calling.
TAmDBQuestion& AmDBQuestion() {
    static TAmDBQuestion question;
    return question;
}

QString ReadAppValue(const QString& name) {
    return ReadRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), name);
}

// SQL Server names a database by an identifier that the user typed.
QString BracketQuoted(const QString& name) {
    QString quoted = name;
    // Doubling the closing bracket keeps it part of the name: a]b becomes [a]]b]. Undoubled, it
    // would end the identifier early and the rest would be read as SQL.
    return "[" + quoted.replace(QLatin1String("]"), QLatin1String("]]")) + "]";
}

// A file of its own, made before SQLite opens it so that it never exists with wider rights.
void CreatePrivateFile(const QString& path) {
    // O_EXCL makes the call fail when the file already exists, so an existing file keeps its
    // content and rights. A failure is not reported here; the caller goes on to open the path with
    // SQLite, which takes an empty file as an empty database.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
    }
}

// Takes the journal, WAL and shared-memory files along with the database. Those that don't exist
// are simply skipped, as the result of each removal is ignored.
void RemoveDatabaseFile(const QString& path) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        QFile::remove(path + QLatin1String(suffix));
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Construction

TAmDB::TAmDB() : TAmDB(ReadAppValue(QStringLiteral("DatabaseType")) == kSqlServerKind ? dbADO : dbSQLite) {}

TAmDB::TAmDB(TDbType kind) : DbType(kind) {
    if (DbType == dbADO) {
        ServerName = ReadAppValue(QStringLiteral("ServerName"));
        DatabaseName = ReadAppValue(QStringLiteral("DatabaseName"));
        DatabaseUser = ReadAppValue(QStringLiteral("DatabaseUser"));
        // Only older releases stored the password here (scrambled); it still logs in.
        DatabasePassword = ReadAppValue(QStringLiteral("DatabasePassword"));
    } else {
        // GetNdxFilename adds ".sq3" to this, which gives the same name as kNdxFileName; the two
        // must stay in step.
        DatabaseName = QStringLiteral("am_ndx");
    }
    InitConnections();
}

TAmDB::TAmDB(TDbType kind, const QString& server, const QString& database, const QString& user,
             const QString& password)
    : DbType(kind) {
    ServerName = server;
    DatabaseName = database;
    DatabaseUser = user;
    // The field holds the scrambled form whichever constructor ran, and SaveLoginToRegistry
    // unscrambles it. An empty password stays empty, since that is the mark for a password kept in
    // the secret store.
    DatabasePassword = password.isEmpty() ? QString() : ScrambleTextWithDefaultKey(password);
    InitConnections();
}

TAmDB::~TAmDB() = default;

void TAmDB::InitConnections() {
    NdxDb = std::make_unique<TCvDB>(DbType);
    ThumbsDb = std::make_unique<TCvDB>(DbType);
    // SettingsDb stays null for SQL Server, where GetSettingsDb answers with the index connection
    // instead. Code that uses SettingsDb directly has to check for null, as CloseDatabases does.
    if (DbType == dbSQLite) {
        SettingsDb = std::make_unique<TCvDB>(dbSQLite);
    }
    FileIsReadOnly = [](const QString& path) { return IsFileReadOnly(path); };
}

void TAmDB::SaveLoginToRegistry() const {
    CvGuard("AMDB.SaveLoginToRegistry: ", [&] {
        const QString key = GetAppRegistryKey();
        WriteRegistryString(HKEY_CURRENT_USER, key, QStringLiteral("DatabaseType"),
                            DbType == dbADO ? kSqlServerKind : QStringLiteral("SQLite"));
        // Saving a SQLite choice changes the kind alone; server values from an earlier SQL Server
        // login are left in the registry.
        if (DbType != dbADO) {
            return;
        }
        WriteRegistryString(HKEY_CURRENT_USER, key, QStringLiteral("ServerName"), ServerName);
        WriteRegistryString(HKEY_CURRENT_USER, key, QStringLiteral("DatabaseName"), DatabaseName);
        WriteRegistryString(HKEY_CURRENT_USER, key, QStringLiteral("DatabaseUser"), DatabaseUser);
        // An empty password field means there is nothing new to store, so whatever the secret
        // store already holds is left as it is.
        if (!DatabaseUser.isEmpty() && !DatabasePassword.isEmpty()) {
            StoreSqlServerPassword(ServerName, DatabaseName, DatabaseUser,
                                   UnscrambleTextWithDefaultKey(DatabasePassword));
        }
        // The secret store holds the password; a scrambled copy of an older release goes.
        DeleteRegistryValue(HKEY_CURRENT_USER, key, QStringLiteral("DatabasePassword"));
    });
}

// ---------------------------------------------------------------------------------------------
// File names

QString TAmDB::GetNdxFilename() {
    // For SQL Server the path is just a label: the login goes by ServerName and DatabaseName.
    if (DbType == dbADO) {
        return DbFolder + DatabaseName + ".mdf";
    }
    return FindFixedFileName(DbFolder, DatabaseName + ".sq3");
}

QString TAmDB::GetNdxFilename(const QString& folder) {
    return FindFixedFileName(IncludeTrailingPathDelimiter(folder), kNdxFileName);
}

QString TAmDB::GetThumbsFilename() {
    if (DbType == dbADO) {
        return DbFolder + DatabaseName + ".mdf";
    }
    return FindFixedFileName(DbFolder, kThumbsFileName);
}

QString TAmDB::GetSettingsFilename() {
    if (DbType == dbADO) {
        return DbFolder + (SettingsDbName.isEmpty() ? DatabaseName : SettingsDbName) + ".mdf";
    }
    // The default is written into the field, so the settings share the index file: DatabaseName
    // "am_ndx" gives "am_ndx.sq3". Later calls keep that name even if DatabaseName changes.
    if (SettingsDbName.isEmpty()) {
        SettingsDbName = DatabaseName + ".sq3";
    }
    return FindFixedFileName(DbFolder, SettingsDbName);
}

// ---------------------------------------------------------------------------------------------
// Connection

void TAmDB::ConnectToDatabases(const QString& folder, bool readOnly) {
    PrevSchemaVersion.clear();
    CvGuard("AMDB.ConnectToDatabases: ", [&] {
        if (folder.isEmpty()) {
            throw ECvPlainError("Unable to open DB (Path Not set)");
        }
        // The file name methods build on DbFolder, so it has to be set before the first of them is
        // called below. The flags are reset because the same object may connect more than once.
        DbFolder = IncludeTrailingPathDelimiter(folder);
        NdxIsNew = false;
        ThumbsIsNew = false;
        SettingsIsNew = false;

        bool ro = readOnly;
        SetReadOnly(ro);
        // One write-protected file makes both connections read-only, so the index and the
        // thumbnails can't drift apart. A missing file doesn't count as protected; it may still be
        // created.
        for (const QString& file : {GetNdxFilename(), GetThumbsFilename()}) {
            if (!ro && SafeFileExists(file) && FileIsReadOnly(file)) {
                ro = true;
                SetReadOnly(true);
            }
        }
        if (DbType == dbSQLite && !ro) {
            QDir().mkpath(DbFolder);
        }

        // The index comes first because NdxIsNew steers everything after it: creating the schema,
        // the upgrade check and, on SQL Server, whether the thumbnail tables are made.
        ConnectIndex(ro);
        if (!NdxIsNew) {
            // Matches no row; on a file that can't be written SQLite still refuses it.
            NdxDb->CheckReadOnly("update active_sessions set last_ping_dt = last_ping_dt where hostname=" +
                                 QuotedString(QStringLiteral("xxxxx")));
        }
        // The name is set within the same guarded step as the schema, so a failure in either
        // removes the new file. It must follow CreateNdxSchema because it updates the db_info
        // table.
        if (NdxIsNew && !NdxDb->ReadOnly) {
            CreateOrRemove(*NdxDb, [&] {
                CreateNdxSchema();
                UpdateLibraryName(TPictureDirectory::LastFolderName(DbFolder));
            });
        }
        ConnectThumbnails(ro);
        if (!NdxIsNew && !ro) {
            LoadSchemaInfo();
            if (IsOlderSchemaVersion(SchemaVersion, CurrentSchemaVersion)) {
                UpgradeSchema();
            }
        }
        // Has to come after the index. By default both share one file, and ConnectSettings creates
        // a missing file: run first, it would leave an empty am_ndx.sq3 that ConnectIndex takes
        // for an existing library.
        ConnectSettings(ro);
        Connected = true;
    });
}

void TAmDB::OpenSqlite(TCvDB& db, const QString& fileName, bool readOnly) {
    db.SetFilename(fileName);
    db.SetConnected(true);
    // The hook sees an open connection before its final read-only mode is applied, and an
    // exception from it fails the connect.
    if (AfterOpen) {
        AfterOpen(db);
    }
    db.SetReadOnly(readOnly);
}

void TAmDB::LoginAdo(TCvDB& db, const std::function<void()>& check) {
    try {
        db.ADOLogin(ServerName, DatabaseName, DatabasePassword, DatabaseUser);
        if (check) {
            check();
        }
    } catch (const std::exception&) {
        throw ECvPlainError("Unable to login to database " + DatabaseName + " on database server " +
                            ServerName);
    }
}

// Connects the index and sets NdxIsNew, closing a connection left from an earlier library first.
// Creating the schema is left to ConnectToDatabases.
void TAmDB::ConnectIndex(bool readOnly) {
    if (NdxDb->GetConnected()) {
        NdxDb->SetConnected(false);
    }
    const QString file = GetNdxFilename();
    NdxDb->SetFilename(file);
    if (DbType == dbADO) {
        LoginAdo(*NdxDb, [&] {
            // A database without a db_info table counts as new and gets the full schema, even if
            // the server already lists it.
            NdxIsNew = !(DatabaseExists() && TableExists(NdxDb.get(), QStringLiteral("db_info")));
        });
        NdxDb->SetReadOnly(readOnly);
        return;
    }
    // Must be asked before opening, because SQLite creates a missing file and the answer would
    // then always be that it exists.
    NdxIsNew = !SafeFileExists(file);
    if (NdxIsNew && readOnly) {
        // Opening would make an empty index that later connects take for a library.
        throw ECvPlainError("No library database in " + DbFolder + " (opened read-only)");
    }
    OpenSqlite(*NdxDb, file, readOnly);
}

// Callers pass a create step only for a database they have just found to be new, since a failure
// deletes the whole file. On SQL Server nothing is dropped; the error is just passed on.
void TAmDB::CreateOrRemove(TCvDB& db, const std::function<void()>& create) {
    try {
        create();
    } catch (...) {
        // All or nothing: a half-made database would open as an existing one next time.
        if (DbType == dbSQLite) {
            // The name is read and the connection closed before the files are removed, so SQLite
            // no longer has them open. The original exception is the one that reaches the caller,
            // even if closing fails too.
            const QString file = db.GetFilename();
            try {
                db.SetConnected(false);
            } catch (...) {
                // The file goes either way.
            }
            RemoveDatabaseFile(file);
        }
        throw;
    }
}

void TAmDB::ConnectThumbnails(bool readOnly) {
    if (ThumbsDb->GetConnected()) {
        ThumbsDb->SetConnected(false);
    }
    if (DbType == dbADO) {
        LoginAdo(*ThumbsDb, {});
        ThumbsDb->SetReadOnly(readOnly);
        // On SQL Server the thumbnails live in the same database as the index, so there is no
        // separate file to test and the index's answer holds for both.
        ThumbsIsNew = NdxIsNew;
    } else {
        const QString file = GetThumbsFilename();
        ThumbsIsNew = !SafeFileExists(file);
        OpenSqlite(*ThumbsDb, file, readOnly);
    }
    if (ThumbsIsNew) {
        CreateOrRemove(*ThumbsDb, [&] { CreateThumbnailSchema(); });
    }
}

void TAmDB::ConnectSettings(bool readOnly) {
    const QString file = GetSettingsFilename();
    try {
        // Recorded before CreatePrivateFile makes the file. Testing again later would find the
        // empty file and skip creating the tables.
        SettingsIsNew = !SafeFileExists(file);
        // SQL Server has no settings connection of its own; its settings are reached through the
        // index connection.
        if (DbType != dbSQLite) {
            return;
        }
        if (SettingsIsNew && !readOnly) {
            QDir().mkpath(ExtractFilePath(file));
            // A settings file of its own belongs to this user: it may hold account details.
            CreatePrivateFile(file);
        }
        if (SettingsDb->GetConnected()) {
            SettingsDb->SetConnected(false);
        }
        // The settings file is not part of the read-only test in ConnectToDatabases, so it gets
        // its own here. A protected settings file leaves the index and thumbnails writable.
        OpenSqlite(*SettingsDb, file, readOnly || FileIsReadOnly(file));
        if (SettingsIsNew && !SettingsDb->ReadOnly) {
            CreateSettingsSchemaSqlite(SettingsDb.get());
            CreateExtToolsSchemaSqlite(SettingsDb.get());
        }
    } catch (const std::exception&) {
        throw ECvPlainError("Error creating Preference Database: " + file);
    }
}

void TAmDB::CloseDatabases() {
    CvGuard("AMDB.CloseDatabases: ", [&] {
        NdxDb->SetConnected(false);
        ThumbsDb->SetConnected(false);
        if (SettingsDb) {
            SettingsDb->SetConnected(false);
        }
        // The update methods for db_info make a new id only when this one is null. Left in place,
        // the id of the closed library could be written into the next one created with this
        // object.
        ClearGuid(DatabaseId);
    });
}

// Leaves the settings connection alone; its mode is decided in ConnectSettings when it is opened.
void TAmDB::SetReadOnly(bool value) {
    NdxDb->SetReadOnly(value);
    ThumbsDb->SetReadOnly(value);
}

bool TAmDB::DatabaseExists() {
    return CvGuard("AMDB.DatabaseExists: ", [&] {
        if (DbType != dbADO) {
            return SafeFileExists(GetNdxFilename());
        }
        // The list of databases is read in master, which switches the whole connection. Both the
        // normal path and the catch block switch back, or later statements would run against
        // master.
        NdxDb->ExecSQL(QStringLiteral("use master"));
        bool found = false;
        try {
            TCvQuery query(NdxDb.get());
            query.GetSQL() << "select * from sysdatabases where name = " + NdxDb->QuotedString(DatabaseName);
            query.Open();
            found = !query.Eof();
        } catch (...) {
            NdxDb->ExecSQL("use " + BracketQuoted(DatabaseName));
            throw;
        }
        NdxDb->ExecSQL("use " + BracketQuoted(DatabaseName));
        return found;
    });
}

bool TAmDB::TableExists(TCvDB* db, const QString& tableName) const {
    return DbType == dbADO ? DoesTableExistAdo(db, tableName) : DoesTableExist(db, tableName);
}

// ---------------------------------------------------------------------------------------------
// Identity row

bool TAmDB::LoadSchemaInfo() {
    return CvGuard("AMDB.LoadSchemaInfo: ", [&] {
        // A missing table or an empty one returns false before any field is assigned, so the
        // identity fields keep their earlier values. Callers that need to know whether they are
        // current must look at the result.
        if (!TableExists(NdxDb.get(), QStringLiteral("db_info"))) {
            return false;
        }
        TCvQuery query(NdxDb.get());
        query.GetSQL() << QStringLiteral("select * from db_info");
        query.Open();
        if (query.Eof()) {
            return false;
        }
        DatabaseId = ParseGuid(query.FieldByName(QStringLiteral("database_id"))->GetAsString());
        SchemaVersion = query.FieldByName(QStringLiteral("schema_version"))->GetAsString();
        LastCleanupDt = query.FieldByName(QStringLiteral("last_cleanup_dt"))->GetAsDateTime();
        SchemaModDt = query.FieldByName(QStringLiteral("schema_mod_dt"))->GetAsDateTime();
        LastProductRefreshDt = query.FieldByName(QStringLiteral("last_product_refresh_dt"))->GetAsDateTime();
        LibraryName = query.FieldByName(QStringLiteral("library_name"))->GetAsString();
        return true;
    });
}

namespace {
// The values appended by the SQLite and SQL Server versions below must follow this column order; a
// new column needs a change in all three places.
const QString kInsertDbInfo =
    QStringLiteral("insert into db_info (database_id, schema_version, schema_mod_dt, last_cleanup_dt, "
                   "last_product_refresh_dt,library_name) values (");
} // namespace

void TAmDB::UpdateSchemaInfoSqlite() {
    CvGuard("AMDB.UpdateSchemaInfoSqlite: ", [&] {
        // Deleting before inserting keeps the table at one row, which the updates without a where
        // clause rely on. The row is rebuilt from the fields, so they must be loaded or set
        // beforehand, or old values are lost.
        NdxDb->ExecSQL(QStringLiteral("delete from db_info"));
        // An existing id is kept, so rewriting the row doesn't change the library's identity; only
        // a null id is replaced.
        if (IsNullGuid(DatabaseId)) {
            NewGuid(DatabaseId);
        }
        NdxDb->ExecSQL(kInsertDbInfo + QuotedString(GuidToString(DatabaseId)) + "," +
                       QuotedString(SchemaVersion) + "," + ::DateForDbSQL(SchemaModDt) + "," +
                       ::DateForDbSQL(LastCleanupDt) + "," + ::DateForDbSQL(LastProductRefreshDt) + "," +
                       QuotedString(LibraryName) + ")");
    });
}

// Does the same as UpdateSchemaInfoSqlite, but quotes text through the connection and writes dates
// with QuotedNullDateTime, to suit SQL Server.
void TAmDB::UpdateSchemaInfoAdo() {
    CvGuard("AMDB.UpdateSchemaInfoAdo: ", [&] {
        NdxDb->ExecSQL(QStringLiteral("delete from db_info"));
        if (IsNullGuid(DatabaseId)) {
            NewGuid(DatabaseId);
        }
        NdxDb->ExecSQL(kInsertDbInfo + NdxDb->QuotedString(GuidToString(DatabaseId)) + "," +
                       NdxDb->QuotedString(SchemaVersion) + "," + QuotedNullDateTime(SchemaModDt) + "," +
                       QuotedNullDateTime(LastCleanupDt) + "," + QuotedNullDateTime(LastProductRefreshDt) +
                       "," + NdxDb->QuotedString(LibraryName) + ")");
    });
}

void TAmDB::UpdateLibraryName(const QString& name) {
    CvGuard("AMDB.UpdateLibraryName: ", [&] {
        LibraryName = name;
        // In a read-only library the name changes in memory only, and the stored name returns with
        // the next LoadSchemaInfo.
        if (!IsReadOnly()) {
            NdxDb->ExecSQL("update db_info set library_name = " + NdxDb->QuotedString(name));
        }
    });
}

void TAmDB::UpdateLastProductRefreshDt() {
    CvGuard("AMDB.UpdateLastProductRefreshDt: ", [&] {
        // The field is set even when the library is read-only, so this session sees the new time
        // although db_info keeps the old one.
        LastProductRefreshDt = NowLocal();
        if (!IsReadOnly()) {
            // In the connection's own date form: SQL Server counts a plain number from 1900.
            NdxDb->ExecSQL("update db_info set last_product_refresh_dt = " +
                           NdxDb->DateForDbSQL(LastProductRefreshDt));
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Free routines

bool IsOlderSchemaVersion(const QString& a, const QString& b) {
    try {
        // Up to three parts end at a point; the rest of the text is the fourth part.
        const auto numbers = [](const QString& text) {
            std::array<qint64, 4> parts{};
            QString rest = text;
            for (int i = 0; i < 3; ++i) {
                const int point = rest.indexOf(u'.');
                if (point < 0) {
                    break;
                }
                parts[std::size_t(i)] = rest.left(point).toLongLong();
                rest = rest.mid(point + 1);
            }
            // toLongLong gives 0 for text that is not a number instead of throwing, so such a part
            // compares as 0.
            parts[3] = rest.toLongLong();
            return parts;
        };
        return numbers(a) < numbers(b);
    } catch (const std::exception&) {
        // Versions that cannot be compared are not older, so nothing is upgraded by mistake.
        return false;
    }
}

// Replaces the question set before. Passing an empty function removes it, and VerifySQLite3 then
// refuses an old SQLite version without asking.
void SetAmDBQuestion(TAmDBQuestion question) {
    AmDBQuestion() = std::move(question);
}

bool VerifySQLite3(bool loaded, const QString& version, const QString& libraryPath) {
    return PlainGuard("VerifySQLite3: ", [&] {
        const TAmDBQuestion& ask = AmDBQuestion();
        // Without the library the result is false whatever the user answers; the message only
        // informs, so it is shown without a Cancel choice.
        if (!loaded) {
            if (ask) {
                ask(QStringLiteral("Error"),
                    "Unable to locate a necessary DLL (SQLite3.dll).\n"
                    "In order to continue, you must either install Ambrelis Pro on this PC, or \n"
                    "ensure the necessary file is available.",
                    false);
            }
            return false;
        }
        if (CompareVersionStrings(version, kMinSQLiteVersion, 4) < 0) {
            const QString text =
                "Your SQLite DLL is incorrect (your version is: " + version + ")\n" + libraryPath +
                "\nYou should use version: " + kMinSQLiteVersion + " or newer.\n\n" +
                "Do you wish to run Ambrelis anyway (at some risk of database corruption) ? \n";
            // Here the answer decides: OK accepts the old version and returns true.
            return ask && ask(QStringLiteral("Warning"), text, true);
        }
        return true;
    });
}

bool VerifySQLite3() {
    return VerifySQLite3(SQLite3Loaded, SQLite3Version, SQLite3DllPath);
}

QString FindFixedFileName(const QString& folder, const QString& name) {
    const QString dir = IncludeTrailingPathDelimiter(folder);
    const QString exact = dir + name;
    if (QFileInfo::exists(exact)) {
        return exact;
    }
    // Sorting by name makes the choice repeatable when several entries differ only in case. A
    // search for "am_ndx.sq3" finds "AM_NDX.SQ3" this way even where the file system tells the two
    // apart.
    const QStringList entries =
        QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) {
            return dir + entry;
        }
    }
    // With no match the exact name is returned, so callers can create the file under it; they must
    // test for existence themselves.
    return exact;
}

void DeleteLibraryDbFiles(const QString& folder) {
    for (const QString& name : {kNdxFileName, kThumbsFileName}) {
        // The try block sits inside the loop so that a failure on the index file still lets the
        // thumbnail file be deleted.
        try {
            const QString file = FindFixedFileName(folder, name);
            if (SafeFileExists(file)) {
                // A journal left beside a later library of the same name would be replayed into it.
                RemoveDatabaseFile(file);
            }
        } catch (...) {
            // Deleting a library goes on whatever fails.
        }
    }
}

QString NdxBackupFolder(const QString& ndxFileName) {
    return ExtractFilePath(ndxFileName) + QStringLiteral("NdxBackups/");
}

QString NdxBackupFileName(const QString& version) {
    return "am_ndx_" + QString(version).remove(u'.') + ".sq3";
}
