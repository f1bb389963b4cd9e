#include "Library/Utils/db/AmDB.h"

#include "Library/Utils/db/AmDBSchema.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/db/StaticSaver.h"
#include "Library/Utils/system/PictureDirectory.h"
#include "platform/files/SafeFileReplace.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {
const QString kLegacySettingsName = QStringLiteral("Am_settings.sq3");

void IgnoreFailure(TCvDB* db, const QString& sql) {
    try {
        db->ExecSQL(sql);
    } catch (const std::exception&) {
        // A column that is there already stays as it is.
    }
}

// Copies the open database into a new file through SQLite's backup, which reads one
// consistent state even while other computers write; the copy replaces target only whole.
void BackUpSqlite(TCvDB* db, const QString& target) {
    const TSQLite3EntryPoints& api = db->SQDB->Api();
    if (!api.sqlite3_backup_init || !api.sqlite3_open_v2) {
        throw ECvPlainError("The SQLite library can't make backups");
    }
    // The copy is no more open to others than the library itself.
    struct stat source {};
    SafeReplaceOptions options;
    if (::stat(QFile::encodeName(db->GetFilename()).constData(), &source) == 0) {
        options.Mode = mode_t(source.st_mode & 0777);
    }
    std::optional<SafeFileReplace> replace;
    try {
        replace.emplace(target, options);
    } catch (const SafeFileError& e) {
        throw ECvPlainError("Unable to back up the library to " + target + ": " + e.what());
    }
    // SQLite writes the empty temporary file by its name.
    const QString temporary = replace->TempPath();
    sqlite3* copy = nullptr;
    const int opened = api.sqlite3_open_v2(QFile::encodeName(temporary).constData(), &copy,
                                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    QString failure;
    if (opened != SQLITE_OK) {
        failure = "Unable to create " + temporary;
    } else if (sqlite3_backup* backup =
                   api.sqlite3_backup_init(copy, "main", db->SQDB->Connection(), "main")) {
        const int stepped = api.sqlite3_backup_step(backup, -1);
        api.sqlite3_backup_finish(backup);
        if (stepped != SQLITE_DONE) {
            failure = QString::fromUtf8(api.sqlite3_errmsg(copy));
        }
    } else {
        failure = QString::fromUtf8(api.sqlite3_errmsg(copy));
    }
    if (copy) {
        api.sqlite3_close(copy);
    }
    if (failure.isEmpty()) {
        try {
            replace->Commit();
        } catch (const SafeFileError& e) {
            failure = QString::fromStdString(e.what());
        }
    }
    if (!failure.isEmpty()) {
        throw ECvPlainError("Unable to back up the library to " + target + ": " + failure);
    }
}

// One external tool as table ext_tools keeps it.
struct TToolRow {
    QString ToolId, Name, Pgm, Parms, WorkingDir;
    qint32 Shortcut = 0;
    bool AutoBackup = false;
};

std::vector<TToolRow> LoadToolRows(TCvDB* db) {
    std::vector<TToolRow> rows;
    TCvQuery query(db);
    // Compared as the name lookup of the tool list does, without regard to case.
    query.GetSQL() << "select * from ext_tools where upper(hostname) = " + QuotedString(UpperComputerName) +
                          " order by seq";
    for (query.Open(); !query.Eof(); query.Next()) {
        TToolRow row;
        row.ToolId = query.FieldByName(QStringLiteral("tool_id"))->GetAsString();
        row.Name = query.FieldByName(QStringLiteral("name"))->GetAsString();
        row.Pgm = query.FieldByName(QStringLiteral("pgm"))->GetAsString();
        row.Parms = query.FieldByName(QStringLiteral("parms"))->GetAsString();
        row.WorkingDir = query.FieldByName(QStringLiteral("working_dir"))->GetAsString();
        row.Shortcut = query.FieldByName(QStringLiteral("shortcut"))->GetAsInteger();
        row.AutoBackup = query.FieldByName(QStringLiteral("auto_backup"))->GetAsInteger() == 1;
        rows.push_back(row);
    }
    return rows;
}

// Appends this computer's legacy tools whose program the library doesn't list yet.
void MergeToolRows(TCvDB* legacy, TCvDB* ndx) {
    const std::vector<TToolRow> old = LoadToolRows(legacy);
    const std::vector<TToolRow> current = LoadToolRows(ndx);
    const QString last = GetStrValFromSQL(ndx, "select max(seq) from ext_tools where upper(hostname) = " +
                                                   QuotedString(UpperComputerName));
    int seq = last.toInt();
    for (const TToolRow& tool : old) {
        const bool known = std::any_of(current.begin(), current.end(), [&](const TToolRow& other) {
            return other.Pgm.compare(tool.Pgm, Qt::CaseInsensitive) == 0;
        });
        if (known) {
            continue;
        }
        ndx->ExecSQL(
            "insert into ext_tools (hostname, tool_id, seq, name, pgm, parms, working_dir, shortcut, "
            "auto_backup)  values (" +
            ndx->QuotedString(ComputerName) + "," + ndx->QuotedString(tool.ToolId) + "," +
            QString::number(++seq) + "," + ndx->QuotedString(tool.Name) + "," + ndx->QuotedString(tool.Pgm) +
            "," + ndx->QuotedString(tool.Parms) + "," + ndx->QuotedString(tool.WorkingDir) + "," +
            QString::number(tool.Shortcut) + "," + BoolToDb(tool.AutoBackup) + ")");
    }
}

// Writes every legacy setting whose key the library lacks, with its own database id.
void MergeSettingRows(TCvDB* legacy, TCvDB* ndx) {
    TStaticSaver old;
    TStaticSaver current;
    old.LoadAllFromDb(legacy);
    current.LoadAllFromDb(ndx);
    for (int i = 0; i < old.GetCount(); ++i) {
        const TStaticValue* value = old.GetStaticValue(i);
        if (current.LocateValueInList(value->SettingName, value->Subkey, value->DatabaseId)) {
            continue;
        }
        current.DatabaseId = value->DatabaseId;
        current.UpdateOrInsertValue(ndx, value->SettingName, value->Value, value->Subkey);
    }
}
} // namespace

void TAmDB::UpgradeSchema() {
    CvGuard("AMDB.UpgradeSchema: ", [&] {
        const QString stored = SchemaVersion;
        if (IsReadOnly()) {
            throw ECvPlainError("The library has schema version " + stored + " and must be upgraded to " +
                                CurrentSchemaVersion + ", but it can't be written");
        }
        const bool upgrade = CompareVersionStrings(stored, CurrentSchemaVersion, 4) < 0;
        const TSavedIdentity saved = SaveIdentity();
        TCvDB* db = NdxDb.get();
        FPendingLegacyMove.clear();
        try {
            // DDL is transactional in both engines: a failure leaves the library as it was, and
            // the next connect starts again from the same version and the same backup.
            RunInTransaction(db, [&] {
                if (upgrade) {
                    BackUpIndex(stored);
                }
                UpgradeSteps(stored);
                if (upgrade) {
                    SchemaVersion = CurrentSchemaVersion;
                    SchemaModDt = NowLocal();
                    if (DbType == dbADO) {
                        UpdateSchemaInfoAdo();
                    } else {
                        UpdateSchemaInfoSqlite();
                    }
                }
            });
        } catch (...) {
            RestoreIdentity(saved);
            FPendingLegacyMove.clear();
            throw;
        }
        if (upgrade) {
            PrevSchemaVersion = stored;
        }
        MoveLegacySettingsFile();
    });
}

void TAmDB::BackUpIndex(const QString& stored) {
    if (DbType != dbSQLite) {
        return; // SQL Server databases are backed up by the server.
    }
    // Read first, so that the copy shows the state this transaction starts from.
    GetStrValFromSQL(NdxDb.get(), QStringLiteral("select count(*) from sqlite_master"));
    const QString folder = NdxBackupFolder(NdxDb->GetFilename());
    if (!QDir().mkpath(folder)) {
        throw ECvPlainError("Unable to create the backup folder " + folder);
    }
    BackUpSqlite(NdxDb.get(), folder + NdxBackupFileName(stored));
}

void TAmDB::UpgradeSteps(const QString& stored) {
    const auto below = [&](const char* version) {
        return CompareVersionStrings(stored, QLatin1String(version), 4) < 0;
    };
    TCvDB* db = NdxDb.get();
    const bool ado = DbType == dbADO;
    if (stored != QLatin1String("4.0") && below("6.0.1.1")) {
        CreateSavedLocationsSchemaSqlite(db);
        // The settings connection opens after the upgrade; settings kept in the index get the
        // table there.
        GetSettingsFilename();
        const bool settingsInIndex = SettingsDbName == DatabaseName + ".sq3";
        CreateExtToolsSchemaSqlite(settingsInIndex || ado ? db : SettingsDb.get());
    }
    if (below("6.0.4.0")) {
        IgnoreFailure(db, QStringLiteral("alter table device_settings add auto_rotate integer"));
        IgnoreFailure(db, QStringLiteral("alter table device_settings add use_filedates integer"));
        IgnoreFailure(db, QStringLiteral("alter table device_settings add remove_after_import integer"));
    }
    if (below("6.0.5.0")) {
        // Older releases wrote 8-bit text; the album view switches this off after its first load.
        db->SetAnsiStrings(true);
        if (TCvDB* settings = GetSettingsDb()) {
            settings->SetAnsiStrings(true);
        }
    }
    if (below("6.0.6.0")) {
        db->ExecSQL(QStringLiteral("alter table picture_dirs add save_orig integer"));
        db->ExecSQL(QStringLiteral("update picture_dirs set save_orig = 1"));
    }
    if (below("6.0.6.1")) {
        db->ExecSQL(QStringLiteral("alter table device_settings add twain_dpi integer "));
        db->ExecSQL(QStringLiteral("alter table device_settings add twain_multi_page_transfers integer "));
        db->ExecSQL(QStringLiteral("alter table device_settings add twain_alternate_mode integer "));
    }
    if (below("6.9.9.9")) {
        db->ExecSQL(QStringLiteral("alter table picture_dirs add ignore_hidden_folders integer"));
    }
    if (below("7.0.0.1")) {
        if (ado) {
            CreateMetaDataSearchSchemaAdo(db);
            db->ExecSQL(QStringLiteral("alter table filter_criteria add name nvarchar(120) NULL"));
            db->ExecSQL(QStringLiteral("alter table filter_criteria add operation_group int NULL"));
            db->ExecSQL(QStringLiteral("alter table pictures add exif_save_dt datetime NULL"));
        } else {
            CreateMetaDataSearchSchemaSqlite(db);
            // TEXT, not STRING: criterion names must stay texts.
            db->ExecSQL(QStringLiteral("alter table filter_criteria add name text"));
            db->ExecSQL(QStringLiteral("alter table filter_criteria add operation_group integer"));
            db->ExecSQL(QStringLiteral("alter table pictures add exif_save_dt float"));
        }
        db->ExecSQL(
            QStringLiteral("update pictures set exif_save_dt = (select mod_dt from pictures as p2 where "
                           "pictures.picture_id = p2.picture_id)"));
    }
    if (below("7.0.0.2")) {
        if (TableExists(db, QStringLiteral("picture_metadata"))) {
            db->ExecSQL(QStringLiteral("drop table picture_metadata"));
        }
        db->ExecSQL(ado ? QStringLiteral("alter table pictures add metadata image")
                        : QStringLiteral("alter table pictures add metadata blob"));
        db->ExecSQL(QStringLiteral("update pictures set parsed_dt = -1, rebuild_sw = 1"));
    }
    if (below("7.0.3.2")) {
        db->ExecSQL(ado ? QStringLiteral("alter table pictures add image_crc int NULL")
                        : QStringLiteral("alter table pictures add image_crc integer"));
    }
    if (below("7.0.4.1")) {
        MergeOldSettingsDb();
        db->ExecSQL(QStringLiteral("update pictures set image_crc = 0"));
    }
    if (below("7.0.4.3")) {
        db->ExecSQL(QStringLiteral("update pictures set parsed_dt = -1, rebuild_sw = 1"));
        db->ExecSQL(QStringLiteral("delete from metadata_search"));
        PopulateMetaDataSearch(db);
    }
}

void TAmDB::MergeOldSettingsDb() {
    CvGuard("AMDB.MergeOldSettingsDb: ", [&] {
        // Only settings kept in the index take over the legacy ones.
        GetSettingsFilename();
        if (DbType != dbSQLite || SettingsDbName != DatabaseName + ".sq3") {
            return;
        }
        QString legacy = FindFixedFileName(DbFolder, kLegacySettingsName);
        if (!SafeFileExists(legacy)) {
            legacy = FindFixedFileName(TPictureDirectory::GetDefaultBaseDir(), kLegacySettingsName);
        }
        if (!SafeFileExists(legacy)) {
            return;
        }
        {
            TCvDB old(dbSQLite);
            old.SetFilename(legacy);
            old.SetConnected(true);
            MergeToolRows(&old, NdxDb.get());
            MergeSettingRows(&old, NdxDb.get());
        }
        // Retired only once its rows are in the library for good: inside an upgrade, after the
        // commit. A failed merge leaves it where it is, to be merged again.
        FPendingLegacyMove = legacy;
        FPendingLegacyTarget =
            NdxBackupFolder(GetNdxFilename()) + "am_settings_" + QString(SchemaVersion).remove(u'.') + ".sq3";
        if (!NdxDb->InTransaction()) {
            MoveLegacySettingsFile();
        }
    });
}

void TAmDB::MoveLegacySettingsFile() {
    if (FPendingLegacyMove.isEmpty()) {
        return;
    }
    const QString source = FPendingLegacyMove;
    FPendingLegacyMove.clear();
    // A failing move (a file of that name there already) leaves the legacy file in place.
    QDir().mkpath(ExtractFilePath(FPendingLegacyTarget));
    if (!QFile::exists(FPendingLegacyTarget)) {
        QFile::rename(source, FPendingLegacyTarget);
    }
}
