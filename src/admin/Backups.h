#pragma once
// Dated backups of the library's index database in the folder "NdxBackups" beside it: when one is
// due, making one, dropping the oldest beyond the number kept, and restoring one. A backup is a
// consistent copy made through SQLite's online backup from a read connection of its own, so the
// live file's bytes are never copied while someone writes; a restore replaces the index file only
// whole, after the backup proved sound and a copy of the replaced file was kept. A SQL Server
// library is backed up as a new SQLite library written from the library in memory.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class TAmDB;
class TCvDB;
class TCvIndexFile;

class TBackups {
public:
    // The backup folder and the index file it backs up (set by the owner for the open library).
    QString BackupDir;
    QString NdxFile;
    // The clock; tests put one in its place.
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
    // Set both for a SQL Server library: it has no file here, so a backup is a new SQLite library
    // written from the library in memory (SqlServerDb gives its identity row).
    TAmDB* SqlServerDb = nullptr;
    TCvIndexFile* SqlServerIndex = nullptr;
    bool IsSqlServer() const { return SqlServerDb && SqlServerIndex; }

    bool Enabled = true;
    int Interval = 7;
    int NumberKept = 10;
    // Names (without folder) of the backups found, newest first.
    QStringList Files;

    void LoadFromPrefs();
    void SaveToStatic();
    void LoadBackupList();
    // The date in the name at index; invalid when it cannot be read.
    QDate GetBackupDate(int index) const;
    bool GetIsBackupNeeded();
    QString GetBackupFilename() const;
    // Makes a backup now and purges; the path of the new backup.
    QString BackupCurNdx();
    void PurgeExcess();
    // Replaces the library's content by the backup's. A folder library: the index file is
    // replaced whole; its connections must be closed. A SQL Server library: a copy of the library
    // in memory is kept first (the restore stops without it), closeLibrary then lets the album
    // view go of it, and every table is emptied and the backup's library written in one
    // transaction on the server, so a failed load leaves the library as it was. The caller
    // connects again afterwards.
    void RestoreBackupFile(const QString& path, const std::function<void()>& closeLibrary = {});

    // The date and sequence number a backup's name carries (sequence 0 for none and for "R").
    static QDate NameDate(const QString& name);
    static int NameSequence(const QString& name);

private:
    QString RestoreCopyName() const;
    void RestoreIntoSqlServer(const QString& path, const std::function<void()>& closeLibrary);
};

// The file name prefix of every backup.
inline const QString kBackupPrefix = QStringLiteral("corvane_");

// Copies the SQLite database file source into target through the online backup, from a read
// connection of its own: target is made new (an existing one fails with EEXIST unless replace).
void CopySqliteDatabase(const QString& source, const QString& target, bool replace);
// Opens file read-only and checks it: integrity_check answers "ok" and, for an index, it holds
// the library's tables. Raises with the reason otherwise.
void VerifyLibraryDatabase(const QString& file, bool index = true);
// Writes the library in memory (pictures, albums, archive records, preferences, watch folders,
// album tree, import batches; no thumbnails) as a new SQLite library into the existing, empty
// file target, under source's identity row.
void WriteLibraryCopy(TCvIndexFile& index, const TAmDB& source, const QString& target);
// Writes that same content of index into db (inside the caller's transaction when one is open).
void WriteLibraryContent(TCvIndexFile& index, TCvDB& db);
