#include "admin/Backups.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/SQLite3.h"
#include "Library/Utils/db/StaticSaver.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/SavedLocations.h"
#include "Library/Utils/library/WatchFolders.h"
#include "admin/AmPrefs.h"
#include "platform/files/RenameNoReplace.h"
#include "platform/files/SafeFileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {
// A raw connection that closes itself.
class TSqliteHandle {
public:
    TSqliteHandle(const QString& file, int flags) : FApi(SQLite3Api()) {
        if (!FApi.sqlite3_open_v2) {
            throw ECvPlainError("The SQLite library can't open files read-only");
        }
        if (FApi.sqlite3_open_v2(QFile::encodeName(file).constData(), &FDb, flags, nullptr) != SQLITE_OK) {
            const QString reason = FDb ? QString::fromUtf8(FApi.sqlite3_errmsg(FDb)) : QString();
            Close();
            throw ECvPlainError("Unable to open " + file + ": " + reason);
        }
    }
    ~TSqliteHandle() { Close(); }
    TSqliteHandle(const TSqliteHandle&) = delete;
    TSqliteHandle& operator=(const TSqliteHandle&) = delete;
    sqlite3* Db() const { return FDb; }
    QString Error() const { return QString::fromUtf8(FApi.sqlite3_errmsg(FDb)); }
    // The first column of each row the query returns.
    QStringList Column(const char* sql) const {
        QStringList values;
        sqlite3_stmt* stmt = nullptr;
        if (FApi.Prepare(FDb, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            throw ECvPlainError(Error());
        }
        int rc;
        while ((rc = FApi.sqlite3_step(stmt)) == SQLITE_ROW) {
            values << QString::fromUtf8(reinterpret_cast<const char*>(FApi.sqlite3_column_text(stmt, 0)));
        }
        FApi.sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) {
            throw ECvPlainError(Error());
        }
        return values;
    }

private:
    void Close() {
        if (FDb) {
            FApi.sqlite3_close(FDb);
            FDb = nullptr;
        }
    }
    const TSQLite3EntryPoints& FApi;
    sqlite3* FDb = nullptr;
};

// A new, empty file of a unique hidden name in folder, created exclusively.
QString MakeTempFile(const QString& folder) {
    QByteArray pattern = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".am-backup-XXXXXX")));
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        throw ECvPlainError("Unable to create a file in " + folder + ": " +
                            QString::fromLocal8Bit(strerror(errno)));
    }
    ::close(fd);
    return QFile::decodeName(pattern);
}

void SyncPath(const QString& path, int flags) {
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Copies the database source into the (empty) file temp through the online backup.
void BackupInto(const QString& source, const QString& temp) {
    const TSQLite3EntryPoints& api = SQLite3Api();
    if (!api.sqlite3_backup_init) {
        throw ECvPlainError("The SQLite library can't make backups");
    }
    if (!QFileInfo(source).isFile()) {
        throw ECvPlainError("The file " + source + " does not exist");
    }
    TSqliteHandle from(source, SQLITE_OPEN_READONLY);
    TSqliteHandle to(temp, SQLITE_OPEN_READWRITE);
    sqlite3_backup* backup = api.sqlite3_backup_init(to.Db(), "main", from.Db(), "main");
    if (!backup) {
        throw ECvPlainError(to.Error());
    }
    int stepped;
    do {
        // Another connection's write lock makes the step wait briefly and try again.
        stepped = api.sqlite3_backup_step(backup, -1);
    } while (stepped == SQLITE_BUSY || stepped == SQLITE_LOCKED);
    api.sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE) {
        throw ECvPlainError(to.Error());
    }
}

// The sequence part of a backup name: the text after the prefix and the eight date digits.
QString NameBody(const QString& name) {
    QString body = name.mid(kBackupPrefix.size());
    const int dot = body.lastIndexOf(u'.');
    return dot >= 0 ? body.left(dot) : body;
}
} // namespace

void CopySqliteDatabase(const QString& source, const QString& target, bool replace) {
    const QString temp = MakeTempFile(QFileInfo(target).absolutePath());
    try {
        BackupInto(source, temp);
        SyncPath(temp, O_RDONLY);
        const QByteArray from = QFile::encodeName(temp);
        const QByteArray to = QFile::encodeName(target);
        const int error = replace ? (::rename(from.constData(), to.constData()) == 0 ? 0 : errno)
                                  : RenameNoReplace(from.constData(), to.constData());
        if (error != 0) {
            throw ECvPlainError("Unable to name the copy " + target + ": " +
                                QString::fromLocal8Bit(strerror(error)));
        }
        SyncPath(QFileInfo(target).absolutePath(), O_RDONLY | O_DIRECTORY);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
}

void WriteLibraryCopy(TCvIndexFile& index, const TAmDB& source, const QString& target) {
    // The library is made in a folder of its own, as any new folder library, and only its index
    // file is kept: the thumbnail database it also gets is not part of a backup.
    QTemporaryDir work(QDir(QFileInfo(target).absolutePath()).filePath(QStringLiteral(".am-library-XXXXXX")));
    if (!work.isValid()) {
        throw ECvPlainError("Unable to create a folder beside " + target + ": " + work.errorString());
    }
    TAmDB copy(dbSQLite);
    copy.ConnectToDatabases(work.path(), false);
    WriteLibraryContent(index, *copy.NdxDb);
    // A restore takes the library's identity from its backup.
    copy.DatabaseId = source.DatabaseId;
    copy.SchemaModDt = source.SchemaModDt;
    copy.LastCleanupDt = source.LastCleanupDt;
    copy.LastProductRefreshDt = source.LastProductRefreshDt;
    copy.LibraryName = source.LibraryName;
    copy.UpdateSchemaInfoSqlite();
    const QString file = copy.GetNdxFilename();
    copy.CloseDatabases();
    if (::rename(QFile::encodeName(file).constData(), QFile::encodeName(target).constData()) != 0) {
        throw ECvPlainError("Unable to name the copy " + target + ": " +
                            QString::fromLocal8Bit(strerror(errno)));
    }
}

void WriteLibraryContent(TCvIndexFile& index, TCvDB& db) {
    index.SaveDbFromScratch(db);
    index.SaveAllArchiveInfo(db);
    if (AmPrefs) {
        TStaticSaver store;
        AmPrefs->Save(&db, store);
    }
    index.GetPicDirs().SaveToDb(db);
    index.CopyAlbumTreeToDb(db, 0);
    index.CopyBatchesToDb(db);
}

void VerifyLibraryDatabase(const QString& file, bool index) {
    CvGuard("VerifyLibraryDatabase: ", [&] {
        if (!QFileInfo(file).isFile()) {
            throw ECvPlainError("The file " + file + " does not exist");
        }
        TSqliteHandle db(file, SQLITE_OPEN_READONLY);
        const QStringList check = db.Column("pragma integrity_check");
        if (check != QStringList{QStringLiteral("ok")}) {
            throw ECvPlainError(file + " is damaged: " + check.join(u' '));
        }
        if (!index) {
            return;
        }
        const QStringList tables = db.Column("select lower(name) from sqlite_master where type = 'table'");
        for (const char* table : {"pictures", "db_info", "picture_dirs"}) {
            if (!tables.contains(QLatin1String(table))) {
                throw ECvPlainError(file + " is not a photo library (no table " + table + ")");
            }
        }
    });
}

QDate TBackups::NameDate(const QString& name) {
    const QString body = NameBody(name);
    if (!name.startsWith(kBackupPrefix, Qt::CaseInsensitive) || body.size() < 8) {
        return {};
    }
    bool okM = false, okD = false, okY = false;
    const int month = body.mid(0, 2).toInt(&okM);
    const int day = body.mid(2, 2).toInt(&okD);
    const int year = body.mid(4, 4).toInt(&okY);
    return okM && okD && okY ? QDate(year, month, day) : QDate();
}

int TBackups::NameSequence(const QString& name) {
    const QString body = NameBody(name);
    return body.size() > 8 ? body.mid(9, 3).toInt() : 0;
}

void TBackups::LoadFromPrefs() {
    if (AmPrefs) {
        Enabled = AmPrefs->Backups;
        Interval = AmPrefs->BackupFreq;
        NumberKept = AmPrefs->BackupNum;
    }
}

void TBackups::SaveToStatic() {
    CvGuard("Backups.SaveToStatic: ", [&] {
        if (AmPrefs) {
            AmPrefs->Backups = Enabled;
            AmPrefs->BackupFreq = Interval;
            AmPrefs->BackupNum = NumberKept;
            AmPrefs->SaveIfWritable();
        }
    });
}

void TBackups::LoadBackupList() {
    CvGuard("Backups.LoadBackupList: ", [&] {
        Files.clear();
        const QStringList found =
            QDir(BackupDir).entryList({kBackupPrefix + "*.bak"}, QDir::Files | QDir::Hidden);
        for (const QString& name : found) {
            if (!name.isEmpty() && !name.startsWith(u'.')) {
                Files << name;
            }
        }
        // Newest first; a name without a readable date sorts last.
        std::stable_sort(Files.begin(), Files.end(), [](const QString& a, const QString& b) {
            const QDate da = NameDate(a), db = NameDate(b);
            if (da != db) {
                return da.isValid() && (!db.isValid() || da > db);
            }
            return NameSequence(a) > NameSequence(b);
        });
    });
}

QDate TBackups::GetBackupDate(int index) const {
    return index >= 0 && index < Files.size() ? NameDate(Files[index]) : QDate();
}

bool TBackups::GetIsBackupNeeded() {
    return CvGuard("TBackups.GetIsBackupNeeded: ", [&] {
        if (!Enabled) {
            return false;
        }
        LoadBackupList();
        const QDate newest = GetBackupDate(0);
        if (!newest.isValid()) {
            return true;
        }
        return QDateTime(newest, QTime(0, 0)).msecsTo(Now()) > qint64(Interval) * 86400000;
    });
}

QString TBackups::GetBackupFilename() const {
    return CvGuard("TBackups.GetBackupFilename: ", [&] {
        const QString date = Now().date().toString(QStringLiteral("MMddyyyy"));
        for (int n = 0;; ++n) {
            const QString name =
                kBackupPrefix + date + (n > 0 ? "_" + QString::number(n) : QString()) + ".bak";
            const QString path = QDir(BackupDir).filePath(name);
            if (!QFileInfo::exists(path)) {
                return path;
            }
        }
    });
}

QString TBackups::BackupCurNdx() {
    return CvGuard("Error with BackupCurNdx: ", [&] {
        if (!QDir().mkpath(BackupDir)) {
            throw ECvPlainError("Unable to create the folder " + BackupDir);
        }
        // The copy is made under a temporary name first; the name is taken only by a rename that
        // never replaces, so a backup made meanwhile under the same name moves this one on.
        const QString temp = MakeTempFile(BackupDir);
        QString target;
        try {
            if (IsSqlServer()) {
                WriteLibraryCopy(*SqlServerIndex, *SqlServerDb, temp);
            } else {
                BackupInto(NdxFile, temp);
            }
            SyncPath(temp, O_RDONLY);
            for (;;) {
                target = GetBackupFilename();
                const int error = RenameNoReplace(temp, target);
                if (error == 0) {
                    break;
                }
                if (error != EEXIST) {
                    throw ECvPlainError("Unable to name the backup " + target + ": " +
                                        QString::fromLocal8Bit(strerror(error)));
                }
            }
            SyncPath(BackupDir, O_RDONLY | O_DIRECTORY);
        } catch (...) {
            QFile::remove(temp);
            throw;
        }
        PurgeExcess();
        return target;
    });
}

void TBackups::PurgeExcess() {
    CvGuard("Error removing Excess Backups: ", [&] {
        LoadBackupList();
        while (Files.size() > std::max(NumberKept, 0)) {
            QFile::remove(QDir(BackupDir).filePath(Files.takeLast()));
        }
    });
}

QString TBackups::RestoreCopyName() const {
    return QDir(BackupDir).filePath(kBackupPrefix + Now().date().toString(QStringLiteral("MMddyyyy")) +
                                    "_R.bak");
}

void TBackups::RestoreBackupFile(const QString& path, const std::function<void()>& closeLibrary) {
    CvGuard("TBackups.RestoreBackupFile: ", [&] {
        // Nothing changes until the backup proved to be a sound library.
        VerifyLibraryDatabase(path);
        QDir().mkpath(BackupDir);
        if (IsSqlServer()) {
            RestoreIntoSqlServer(path, closeLibrary);
            return;
        }
        // The replaced file is kept first; without that copy the restore does not go on.
        try {
            CopySqliteDatabase(NdxFile, RestoreCopyName(), true);
        } catch (const std::exception& e) {
            throw ECvPlainError("Unable to keep a copy of the library (" + ExceptionMessage(e) +
                                "); nothing was restored");
        }
        QFile source(path);
        if (!source.open(QIODevice::ReadOnly)) {
            throw ECvPlainError("Unable to read " + path + ": " + source.errorString());
        }
        SafeReplaceOptions options;
        options.Rule = SafeTargetRule::MustExist;
        SafeFileReplace replace(NdxFile, options);
        while (!source.atEnd()) {
            const QByteArray chunk = source.read(1 << 20);
            if (chunk.isEmpty() && source.error() != QFileDevice::NoError) {
                throw ECvPlainError("Unable to read " + path + ": " + source.errorString());
            }
            replace.Write(chunk);
        }
        // A journal or write-ahead log of the replaced file would be applied to the restored one.
        for (const char* side : {"-journal", "-wal", "-shm"}) {
            QFile::remove(replace.TargetPath() + QLatin1String(side));
        }
        replace.Commit();
    });
}

void TBackups::RestoreIntoSqlServer(const QString& path, const std::function<void()>& closeLibrary) {
    // The library as it is, written the way its backups are, under the day's restore name
    // (replacing one of the same day only once the new copy is complete).
    const QString temp = MakeTempFile(BackupDir);
    try {
        WriteLibraryCopy(*SqlServerIndex, *SqlServerDb, temp);
        SyncPath(temp, O_RDONLY);
        if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(RestoreCopyName()).constData()) !=
            0) {
            throw ECvPlainError("Unable to name " + RestoreCopyName() + ": " +
                                QString::fromLocal8Bit(strerror(errno)));
        }
        SyncPath(BackupDir, O_RDONLY | O_DIRECTORY);
    } catch (const std::exception& e) {
        QFile::remove(temp);
        throw ECvPlainError("Unable to keep a copy of the library (" + ExceptionMessage(e) +
                            "); nothing was restored");
    }

    // The backup read as a library of its own, from a copy in a work folder (the connection wants
    // the index file's own name and may add a thumbnail file beside it).
    QTemporaryDir work(QDir(BackupDir).filePath(QStringLiteral(".am-restore-XXXXXX")));
    if (!work.isValid()) {
        throw ECvPlainError("Unable to create a folder in " + BackupDir + ": " + work.errorString());
    }
    CopySqliteDatabase(path, TAmDB::GetNdxFilename(work.path()), false);
    TAmDB backup(dbSQLite);
    backup.ConnectToDatabases(work.path(), false);
    TCvIndexFile library;
    library.LoadPicDirs(*backup.NdxDb, QString(), false);
    // Every picture of the backup, whichever computer's watch folder holds it.
    library.LoadAllFromDb(*backup.NdxDb, QString());
    TSavedLocations places;
    places.LoadFromDb(*backup.NdxDb);

    if (closeLibrary) {
        closeLibrary();
    }
    TAmDB& server = *SqlServerDb;
    TCvDB& db = *server.NdxDb;
    // The identity row as it was, for a load that fails.
    const TGUID id = server.DatabaseId;
    const TDateTime modified = server.SchemaModDt;
    const TDateTime cleanup = server.LastCleanupDt;
    const TDateTime refresh = server.LastProductRefreshDt;
    const QString name = server.LibraryName;
    db.StartTransaction();
    try {
        server.TruncateAllTables();
        WriteLibraryContent(library, db);
        for (int i = 0; i < places.GetCount(); ++i) {
            places.GetSavedLoc(i)->SaveToDb(db);
        }
        // The library takes the backup's identity, dates and name; the schema version stays the
        // server's own, since its tables are.
        server.DatabaseId = backup.DatabaseId;
        server.SchemaModDt = backup.SchemaModDt;
        server.LastCleanupDt = backup.LastCleanupDt;
        server.LastProductRefreshDt = backup.LastProductRefreshDt;
        server.LibraryName = backup.LibraryName;
        server.UpdateSchemaInfoAdo();
        db.Commit();
    } catch (...) {
        try {
            db.Rollback();
        } catch (const std::exception&) {
            // The failure that led here is the one reported.
        }
        server.DatabaseId = id;
        server.SchemaModDt = modified;
        server.LastCleanupDt = cleanup;
        server.LastProductRefreshDt = refresh;
        server.LibraryName = name;
        throw;
    }
}
