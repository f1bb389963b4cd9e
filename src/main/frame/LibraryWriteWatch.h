#pragma once
// Tells the main window when another connection, of this program or of another, has committed
// to the library's index, without a clock: the kernel's watch on the file wakes it, and SQLite's
// data_version tells another connection's commit from this program's own. A watch sees only what
// this machine writes, so a database on a network share is not watched. Owned by the main window.
#include <QObject>
#include <QString>

#include <functional>

class QFileSystemWatcher;
class TCvDB;

class TLibraryWriteWatch : public QObject {
public:
    explicit TLibraryWriteWatch(QObject* parent = nullptr);

    // Whether the writes of every connection to db reach this machine's watch: a SQLite file on a
    // local disk.
    static bool CanWatch(const TCvDB& db);
    // Watches db's file (and its write-ahead log, when it keeps one); false when it cannot be
    // watched. version reads data_version on the connection whose own commits do not count, or
    // gives -1; it is asked only while the watch lasts.
    bool Watch(const TCvDB& db, std::function<qint64()> version);
    void Stop();
    bool Watching() const { return !FFile.isEmpty(); }

    // Another connection committed; on the window's thread.
    std::function<void()> OnForeignWrite;

private:
    void FileChanged();
    void WatchFiles();

    QFileSystemWatcher* FWatcher;
    QString FFile;
    std::function<qint64()> FVersion;
    qint64 FSeen = -1;
};

// SQLite's data_version of db's connection: it changes when another connection commits.
qint64 DataVersionOf(TCvDB& db);
