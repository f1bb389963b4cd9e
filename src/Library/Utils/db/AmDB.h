#pragma once
// TAmDB holds the database connections of one library and knows where its files lie. A
// library is a folder with SQLite files (the index, the thumbnails and, by default inside the
// index, the settings) or one SQL Server database. TAmDB opens a library, creating what is
// missing with the full schema and upgrading an older schema, decides whether the library may
// be written and keeps its identity row (db_info). The main window owns the instance of the
// open library; other modules make short-lived ones for the libraries they copy or create.
// Failures carry "AMDB." and the operation's name.
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/db/LibDB.h"

#include <QString>

#include <functional>
#include <memory>

class TSQLite3Library;

// The schema version that new libraries get and older ones are upgraded to.
inline const QString CurrentSchemaVersion = QStringLiteral("7.0.4.3");

class TAmDB {
public:
    // Kind from the registry value "DatabaseType" ("MsSqlServer" selects SQL Server).
    TAmDB();
    explicit TAmDB(TDbType kind);
    // A SQL Server login given by the caller; the password is kept scrambled in memory only.
    TAmDB(TDbType kind, const QString& server, const QString& database, const QString& user,
          const QString& password);
    ~TAmDB();
    TAmDB(const TAmDB&) = delete;
    TAmDB& operator=(const TAmDB&) = delete;

    // ---- Connection ----------------------------------------------------------------------
    void ConnectToDatabases(const QString& folder, bool readOnly);
    void CloseDatabases();
    void SetReadOnly(bool value);
    bool IsReadOnly() const { return NdxDb->ReadOnly; }
    QString GetNdxFilename();
    // The index file of a folder library in that folder, under its real letter case when a
    // copy from Windows spelled it otherwise.
    static QString GetNdxFilename(const QString& folder);
    QString GetThumbsFilename();
    QString GetSettingsFilename();
    TCvDB* GetSettingsDb() const { return DbType == dbADO ? NdxDb.get() : SettingsDb.get(); }
    bool DatabaseExists();
    bool TableExists(TCvDB* db, const QString& tableName) const;

    // Writes the login for the next start: the kind, and for SQL Server the server, database
    // and user as registry values and the password into the secret store (the registry keeps
    // no password, and a scrambled one of an older release is removed).
    void SaveLoginToRegistry() const;

    // ---- Identity row --------------------------------------------------------------------
    bool LoadSchemaInfo();
    void UpdateSchemaInfoSqlite();
    void UpdateSchemaInfoAdo();
    void UpdateLibraryName(const QString& name);
    void UpdateLastProductRefreshDt();

    // ---- Schema (AmDBSchema.cpp) ---------------------------------------------------------
    void CreateNdxSchema();
    void CreateNdxSchemaSqlite();
    void CreateNdxSchemaAdo();
    void CreateThumbnailSchema();
    static void CreateThumbnailSchemaSqlite(TCvDB* db);
    static void CreateThumbnailSchemaAdo(TCvDB* db);
    static void CreateSettingsSchemaSqlite(TCvDB* db);
    static void CreateSettingsSchemaAdo(TCvDB* db);
    static void CreateExtToolsSchemaSqlite(TCvDB* db);
    static void CreateExtToolsSchemaAdo(TCvDB* db);
    static void CreateSavedLocationsSchemaSqlite(TCvDB* db);
    static void CreateSavedLocationsSchemaAdo(TCvDB* db);
    static void CreateMetaDataSearchSchemaSqlite(TCvDB* db);
    static void CreateMetaDataSearchSchemaAdo(TCvDB* db);
    static bool DoesTableExist(TCvDB* db, const QString& tableName);
    static bool DoesTableExistAdo(TCvDB* db, const QString& tableName);
    void TruncateAllTables();

    // ---- Upgrade (AmDBUpgrade.cpp) -------------------------------------------------------
    void UpgradeSchema();
    void MergeOldSettingsDb();

    // ---- Metadata search table (AmDBMetadataSearch.cpp) ----------------------------------
    static void AddMetaDataSearchEntry(TCvDB* db, const QString& metadataType, const QString& name,
                                       const QString& searchType, bool tagSwitch);
    static void PopulateMetaDataSearch(TCvDB* db);

    QString DbFolder;
    TDbType DbType = dbSQLite;
    std::unique_ptr<TCvDB> NdxDb;
    TGUID DatabaseId;
    std::unique_ptr<TCvDB> ThumbsDb;
    std::unique_ptr<TCvDB> SettingsDb;
    bool NdxIsNew = false;
    bool ThumbsIsNew = false;
    bool SettingsIsNew = false;
    bool Connected = false;
    QString SchemaVersion;
    QString PrevSchemaVersion;
    TDateTime SchemaModDt = 0;
    TDateTime LastCleanupDt = 0;
    TDateTime LastProductRefreshDt = 0;
    QString LibraryName;
    QString ServerName;
    QString DatabaseName;
    QString DatabaseUser;
    // Scrambled: given to the login constructor, or stored by an older release in the registry;
    // empty when the secret store holds the password.
    QString DatabasePassword;
    QString SettingsDbName;

    // Called after each SQLite connection opens (tests make one refuse writes, as a file on
    // read-only media would, or run out of room).
    std::function<void(TCvDB& db)> AfterOpen;
    // The file test of the read-only decision; tests replace it (root may write anything).
    std::function<bool(const QString& path)> FileIsReadOnly;

private:
    void InitConnections();
    void ConnectIndex(bool readOnly);
    void ConnectThumbnails(bool readOnly);
    void ConnectSettings(bool readOnly);
    // Logs in and runs check; any failure of either names the database and server.
    void LoginAdo(TCvDB& db, const std::function<void()>& check);
    // Runs create; on failure removes the SQLite file, which this connect made, and raises.
    void CreateOrRemove(TCvDB& db, const std::function<void()>& create);
    void OpenSqlite(TCvDB& db, const QString& fileName, bool readOnly);
    void UpgradeSteps(const QString& stored);
    void BackUpIndex(const QString& stored);
    void MoveLegacySettingsFile();

    // The identity fields that a failed schema change gives back.
    struct TSavedIdentity {
        QString Version;
        TDateTime ModDt = 0;
        TGUID Id;
    };
    TSavedIdentity SaveIdentity() const { return {SchemaVersion, SchemaModDt, DatabaseId}; }
    void RestoreIdentity(const TSavedIdentity& saved);

    // The legacy settings file to move into the backup folder once the upgrade is committed.
    QString FPendingLegacyMove;
    QString FPendingLegacyTarget;
};

// a is older than b: four numbers each ("4.0" reads as 4, 0, 0, 0); false on any failure.
bool IsOlderSchemaVersion(const QString& a, const QString& b);

// The start-up check of the SQLite library. Asks through the installed question; without one
// the answer to the version warning is Cancel.
bool VerifySQLite3();
bool VerifySQLite3(bool loaded, const QString& version, const QString& libraryPath);
// (title, text, withCancel) -> true for OK. The program's windows install one.
using TAmDBQuestion = std::function<bool(const QString& title, const QString& text, bool withCancel)>;
void SetAmDBQuestion(TAmDBQuestion question);

// The file names a folder library's databases are created with. Existing files are found
// through FindFixedFileName: libraries copied from Windows may spell them in another case.
inline const QString kNdxFileName = QStringLiteral("am_ndx.sq3");
inline const QString kThumbsFileName = QStringLiteral("Am_Thumbs.sq3");

// Deletes the index ("am_ndx.sq3") and thumbnail ("Am_Thumbs.sq3") files of the library in the
// folder, with their journals; names written by Windows in another letter case are found too.
// Every failure is ignored.
void DeleteLibraryDbFiles(const QString& folder);

// The file of that fixed name in the folder: the exact name when it exists, else the first
// entry whose name matches it without regard to case (folders that came from Windows), else
// the exact name.
QString FindFixedFileName(const QString& folder, const QString& name);

// The backup folder beside an index file and the name of an index backup for a version.
QString NdxBackupFolder(const QString& ndxFileName);
QString NdxBackupFileName(const QString& version);
