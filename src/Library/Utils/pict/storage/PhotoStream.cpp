/*
 * Finds the installed iCloud client through the Windows registry, reads its photo stream folders
 * from its local SQLite database, and can start the client. Registry and file checks come first,
 * then OpenLocalDb connects read-only, and the readers take single values from the last row of a
 * query. LoadFolders runs this whole path and keeps the two folders in the object. Destruction has
 * a fixed order: the worker thread ends before the download and upload lists are freed. The
 * launcher is shared by the whole process and guarded by a mutex.
 */
#include "Library/Utils/pict/storage/PhotoStream.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/LibSQLite.h"
#include "Library/Utils/system/LibRegistry.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <mutex>

namespace {

const QString kClientKey = QStringLiteral("Software\\Apple Inc.\\Internet Services");

std::mutex gLauncherLock;
std::function<void(const QString&)> gLauncher;

void Launch(const QString& program) {
    std::function<void(const QString&)> launcher;
    {
        // The launcher is copied under the lock and called after its release. A launcher that
        // itself called SetLauncherForTesting would otherwise block on the mutex already held.
        std::lock_guard lock(gLauncherLock);
        launcher = gLauncher;
    }
    if (launcher) {
        launcher(program);
    } else {
        QProcess::startDetached(program, {});
    }
}

// The value of a column in the last row of a query; empty without rows.
QString LastRowValue(TSQDB& db, const QString& sql, const QString& column) {
    TSQQuery query(&db);
    query.SQL << sql;
    query.Open();
    QString value;
    while (!query.Eof()) {
        // Each row overwrites the value, so rows "0" and "1" give "1". A column the result lacks
        // leaves the value empty instead of raising.
        if (TSQField* field = query.FindField(column)) {
            value = field->GetAsString();
        }
        query.Next();
    }
    return value;
}

// Empty stays empty, so callers can still tell a missing folder from a real path.
QString WithDelimiter(const QString& path) {
    return path.isEmpty() ? path : IncludeTrailingPathDelimiter(path);
}

} // namespace

TPhotoStream::TPhotoStream()
    : DownloadList(std::make_unique<TPhotoStreamDownloadList>(this)),
      UploadList(std::make_unique<TPhotoStreamUploadList>(this)) {}

TPhotoStream::~TPhotoStream() {
    if (Thread) {
        // The worker may hand results to this thread while it ends, so keep events flowing.
        Thread->requestInterruption();
        // Waiting without handling events could hang both threads if the worker is itself waiting
        // for this one. Each turn handles events for at most 50 ms and then looks at both end
        // signals again.
        while (!ThreadFinished && !Thread->isFinished()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        // ThreadFinished may end the loop while the thread is still running its last steps, so the
        // real end is awaited before the object is deleted.
        Thread->wait();
        Thread.reset();
    }
    // Released only now, when no worker is left that could still reach them.
    DownloadList.reset();
    UploadList.reset();
}

// Only sfAppData is mapped; any other value gives an empty path, which GetMediaStreamFolder passes
// on as empty.
QString TPhotoStream::GetSpecialFolderPath(TSpecialFolder folder) {
    switch (folder) {
    case sfAppData:
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    }
    return QString();
}

// The key alone is not enough: it must also hold a non-empty InstallDir.
bool TPhotoStream::IsICloudInstalled() {
    try {
        return RegistryKeyExists(HKEY_LOCAL_MACHINE, kClientKey) &&
               !ReadRegistryString(HKEY_LOCAL_MACHINE, kClientKey, QStringLiteral("InstallDir")).isEmpty();
    } catch (const std::exception&) {
        // A registry that cannot be read means the client is not installed here.
        return false;
    }
}

QString TPhotoStream::GetICloudInstallDir() {
    try {
        return WithDelimiter(
            ReadRegistryString(HKEY_LOCAL_MACHINE, kClientKey, QStringLiteral("InstallDir")));
    } catch (const std::exception&) {
        // An install folder that cannot be read is the same as none.
        return QString();
    }
}

// A non-empty result ends in a slash, and GetLocalDbFilename relies on that when it appends the
// file name.
QString TPhotoStream::GetMediaStreamFolder() {
    const QString appData = GetSpecialFolderPath(sfAppData);
    return appData.isEmpty()
               ? QString()
               : IncludeTrailingPathDelimiter(appData) + QStringLiteral("Apple Computer/MediaStream/");
}

QString TPhotoStream::GetLocalDbFilename() {
    const QString folder = GetMediaStreamFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("local.db");
}

bool TPhotoStream::LocalDbExists() {
    const QString file = GetLocalDbFilename();
    return !file.isEmpty() && SafeFileExists(file);
}

// The result tells whether icloud.exe exists in the install folder, not whether the process
// started.
bool TPhotoStream::LaunchICloud() {
    if (!IsICloudInstalled()) {
        return false;
    }
    const QString program = GetICloudInstallDir() + QStringLiteral("icloud.exe");
    Launch(program);
    return SafeFileExists(program);
}

// Fails in two ways callers must both handle: a missing client or database raises, while a
// connection that fails is logged and gives null.
std::unique_ptr<TSQDB> TPhotoStream::OpenLocalDb() {
    if (!IsICloudInstalled()) {
        throw ECvPlainError(QStringLiteral("ICloud not installed on this computer"));
    }
    if (!LocalDbExists()) {
        throw ECvPlainError(QStringLiteral("ICloud media database not found."));
    }
    try {
        auto db = std::make_unique<TSQDB>();
        db->FileName = GetLocalDbFilename();
        db->OpenReadOnly = true; // the client's own database: never written
        db->Connect();
        return db;
    } catch (const std::exception& e) {
        AddToLog(QStringLiteral("PhotoStream.OpenLocalDb: ") + ExceptionMessage(e));
        return nullptr;
    }
}

bool TPhotoStream::IsPhotoStreamEnabled() {
    try {
        // Tested ahead of OpenLocalDb so that a computer without the client simply gets false,
        // with no exception and no log entry.
        if (!IsICloudInstalled() || !LocalDbExists()) {
            return false;
        }
        const std::unique_ptr<TSQDB> db = OpenLocalDb();
        if (!db) {
            return false;
        }
        const QString enabled =
            LastRowValue(*db, QStringLiteral("select enabled from Library"), QStringLiteral("enabled"));
        db->Disconnect();
        // Text that is not a number, or no row at all, converts to 0 and so counts as disabled.
        return enabled.toLongLong() > 0;
    } catch (const std::exception& e) {
        AddToLog(QStringLiteral("PhotoStream.IsPhotoStreamEnabled: ") + ExceptionMessage(e));
        return false;
    }
}

// Selecting all columns lets a database without downloadPath yield an empty path, where naming the
// column in the query would make the statement fail.
QString TPhotoStream::GetDownloadPath(TSQDB& db) {
    return WithDelimiter(
        LastRowValue(db, QStringLiteral("select * from library"), QStringLiteral("downloadPath")));
}

QString TPhotoStream::GetUploadPath(TSQDB& db) {
    return WithDelimiter(
        LastRowValue(db, QStringLiteral("select * from library"), QStringLiteral("uploadPath")));
}

// True means the database could be read; either path may still be empty.
bool TPhotoStream::GetFolders(QString& downloadPath, QString& uploadPath) {
    try {
        const std::unique_ptr<TSQDB> db = OpenLocalDb();
        if (!db) {
            return false;
        }
        downloadPath = GetDownloadPath(*db);
        uploadPath = GetUploadPath(*db);
        db->Disconnect();
        return true;
    } catch (const std::exception& e) {
        AddToLog(QStringLiteral("PhotoStream.GetFolders: ") + ExceptionMessage(e));
        return false;
    }
}

bool TPhotoStream::LoadFolders() {
    // The order matters: the two checks stop early, before GetFolders would run into the
    // exceptions of OpenLocalDb and log them.
    return IsICloudInstalled() && LocalDbExists() && GetFolders(DownloadPath, UploadPath);
}

// Applies to every TPhotoStream in the process. An empty function brings back the real program
// start.
void TPhotoStream::SetLauncherForTesting(std::function<void(const QString&)> launcher) {
    std::lock_guard lock(gLauncherLock);
    gLauncher = std::move(launcher);
}
