#include "main/frame/LibraryWriteWatch.h"

#include "Library/Utils/db/LibDB.h"

#include <QFileInfo>
#include <QFileSystemWatcher>

TLibraryWriteWatch::TLibraryWriteWatch(QObject* parent)
    : QObject(parent), FWatcher(new QFileSystemWatcher(this)) {
    connect(FWatcher, &QFileSystemWatcher::fileChanged, this, [this] { FileChanged(); });
}

bool TLibraryWriteWatch::CanWatch(const TCvDB& db) {
    return db.DbType == dbSQLite && db.GetConnected() && !db.GetFilename().isEmpty() &&
           !db.IsNetworkDatabase();
}

bool TLibraryWriteWatch::Watch(const TCvDB& db, std::function<qint64()> version) {
    Stop();
    if (!CanWatch(db) || !FWatcher->addPath(db.GetFilename())) {
        return false;
    }
    FFile = db.GetFilename();
    FVersion = std::move(version);
    FSeen = FVersion();
    WatchFiles();
    return true;
}

void TLibraryWriteWatch::Stop() {
    if (!FWatcher->files().isEmpty()) {
        FWatcher->removePaths(FWatcher->files());
    }
    FFile.clear();
    FVersion = {};
    FSeen = -1;
}

void TLibraryWriteWatch::WatchFiles() {
    // A file replaced or removed leaves the watch; a log appears with the first commit in WAL mode.
    for (const QString& file : {FFile, FFile + QStringLiteral("-wal")}) {
        if (!FWatcher->files().contains(file) && QFileInfo::exists(file)) {
            FWatcher->addPath(file);
        }
    }
}

void TLibraryWriteWatch::FileChanged() {
    if (!Watching()) {
        return;
    }
    WatchFiles();
    // This program's own commits leave its connection's data_version as it was; one that cannot be
    // read now (the file is busy) counts as another's, so that nothing is missed.
    const qint64 version = FVersion();
    if (version >= 0 && version == FSeen) {
        return;
    }
    FSeen = version;
    if (OnForeignWrite) {
        OnForeignWrite();
    }
}

qint64 DataVersionOf(TCvDB& db) {
    try {
        bool ok = false;
        const qint64 version = GetStrValFromSQL(&db, QStringLiteral("PRAGMA data_version")).toLongLong(&ok);
        return ok ? version : -1;
    } catch (const std::exception&) {
        return -1; // the caller counts it as a change
    }
}
