#pragma once
// File work of a device sync: whole-or-nothing copies, names a FAT device accepts, flushing a
// device, and running file work off the user-interface thread (one operation, or a queue of
// them on a few workers) while it keeps answering (Cancel, repaints).
#include "platform/files/WholeFileCopy.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

class QEventLoop;
class QObject;
class QThreadPool;

// Copies source to dest through a hidden file beside dest (copy_file_range), checked against
// the source's size (and CRC when crc is not 0) before it is renamed over dest. An existing dest
// is replaced only by a complete copy. With flush the copy is on the medium before the rename;
// without, the caller flushes the file system (SyncFileSystemOf) before it relies on the copy.
// Empty on success, else why not.
QString CopyFileWhole(const QString& source, const QString& dest, qint32 crc = 0, bool flush = true);
// The same, with the system's error number of a failure.
WholeCopyFailure CopyFileWholeWithErrno(const QString& source, const QString& dest, qint32 crc = 0,
                                        bool flush = true);

// True when the file system that holds path is mounted read-only.
bool IsReadOnlyFileSystem(const QString& path);
// True when file or database work failed because the file system has no room left: the
// system's ENOSPC or EDQUOT, or SQLite's own text for a full disk (its exceptions carry no code).
bool IsNoRoomFailure(int error, const QString& text = QString());

// True when the folder (or its nearest existing parent) lies on vfat or exfat.
bool IsFatFileSystem(const QString& path);
// Each component of path below root with the characters FAT refuses replaced by "_".
QString FatSafePath(const QString& path, const QString& root);

// Flushes the file system that holds path (syncfs); false when it could not be flushed.
bool SyncFileSystemOf(const QString& path);

// Runs work on a worker thread; the caller waits in a local event loop. What work raises is
// raised here again.
void RunOffUiThread(const std::function<void()>& work);

// File work of a sync on a few workers while the calling (user-interface) thread keeps handling
// events. Each item's done runs on the calling thread, in the order the items were added, with
// what its work raised (null when nothing): the library and its records stay on that thread.
class TSyncWorkQueue {
public:
    using TDone = std::function<void(std::exception_ptr failure)>;

    explicit TSyncWorkQueue(int workers);
    // Waits for the work still running; the done of unfinished items do not run.
    ~TSyncWorkQueue();
    TSyncWorkQueue(const TSyncWorkQueue&) = delete;
    TSyncWorkQueue& operator=(const TSyncWorkQueue&) = delete;

    // Queues work. Before that it delivers what has finished and, while the queue is full,
    // waits: a run never holds more than a few items beyond the workers.
    void Add(std::function<void()> work, TDone done);
    // Waits until every item added so far has finished and its done has run.
    void Finish();
    int Workers() const { return FWorkers; }

private:
    struct TItem {
        std::function<void()> Work;
        TDone Done;
        std::exception_ptr Failure;
        bool Finished = false;
    };
    // Runs the done of the finished items at the head; with wait, first waits for the head.
    void Deliver(bool wait);
    void WaitForHead();

    int FWorkers;
    std::size_t FLimit;
    std::unique_ptr<QThreadPool> FPool;
    std::unique_ptr<QObject> FWaker;
    QEventLoop* FLoop = nullptr;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<std::shared_ptr<TItem>> FItems;
};
