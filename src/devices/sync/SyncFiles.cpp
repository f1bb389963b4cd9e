/*
 * Copies files with an optional checksum check, answers questions about the file system under a
 * path, and keeps long work off the user-interface thread. RunOffUiThread runs one job and returns
 * when it ends. TSyncWorkQueue runs several jobs at once on a pool, but hands their results back
 * one by one, in the order they were added, on the thread that calls Add or Finish. That thread
 * alone touches the item list; the workers share only each item's result, published by setting
 * Finished under FLock. Callers end with Finish to receive the remaining results.
 */
#include "devices/sync/SyncFiles.h"

#include "Library/Utils/core/streams/CRC.h"
#include "platform/files/FileDescriptor.h"
#include "platform/threads/ThreadHandOff.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

constexpr long kExfatMagic = 0x2011BAB0;

} // namespace

QString CopyFileWhole(const QString& source, const QString& dest, qint32 crc, bool flush) {
    return CopyFileWholeWithErrno(source, dest, crc, flush).Text;
}

WholeCopyFailure CopyFileWholeWithErrno(const QString& source, const QString& dest, qint32 crc, bool flush) {
    WholeCopyOptions options;
    options.Flush = flush;
    // A crc of 0 skips the comparison. Otherwise an empty string from Finish means the copy
    // matches, and any text is the failure. The unsigned checksum is compared as signed, so
    // 0xFFFFFFFF matches a crc of -1.
    if (crc != 0) {
        options.Finish = [&](const QString& temp) {
            quint32 copied = 0;
            return FileCrc32(temp, copied) && qint32(copied) == crc
                       ? QString()
                       : "The copy of " + source + " does not match its checksum";
        };
    }
    return CopyFileThroughTempWithErrno(source, dest, options);
}

bool IsReadOnlyFileSystem(const QString& path) {
    struct statvfs fs {};
    return ::statvfs(QFile::encodeName(path).constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
}

bool IsNoRoomFailure(int error, const QString& text) {
    // The text test catches SQLite's message for a full disk, which may arrive without a matching
    // errno.
    return error == ENOSPC || error == EDQUOT || text.contains(QLatin1String("database or disk is full"));
}

bool IsFatFileSystem(const QString& path) {
    QFileInfo at(path);
    // statfs fails on a missing path, so a destination not yet created is judged by its nearest
    // existing parent.
    while (!at.exists() && !at.isRoot() && at.absolutePath() != at.absoluteFilePath()) {
        at = QFileInfo(at.absolutePath());
    }
    struct statfs fs {};
    if (::statfs(QFile::encodeName(at.absoluteFilePath()).constData(), &fs) != 0) {
        return false;
    }
    return long(fs.f_type) == long(MSDOS_SUPER_MAGIC) || long(fs.f_type) == kExfatMagic;
}

QString FatSafePath(const QString& path, const QString& root) {
    const QString base = QDir::cleanPath(root);
    // Only the part below root is rewritten, and slashes stay: with root /mnt/cam,
    // /mnt/cam/a:b/c?.jpg becomes /mnt/cam/a_b/c_.jpg. A path outside root comes back unchanged.
    if (!path.startsWith(base + '/')) {
        return path;
    }
    QString rest = path.mid(base.size() + 1);
    for (QChar& c : rest) {
        const char16_t u = c.unicode();
        if (u < 32 || u == '"' || u == '*' || u == ':' || u == '<' || u == '>' || u == '?' || u == '|') {
            c = u'_';
        }
    }
    return base + '/' + rest;
}

bool SyncFileSystemOf(const QString& path) {
    QFileInfo at(path);
    while (!at.exists() && at.absolutePath() != at.absoluteFilePath()) {
        at = QFileInfo(at.absolutePath());
    }
    TFd fd(::open(QFile::encodeName(at.absoluteFilePath()).constData(), O_RDONLY | O_CLOEXEC));
    // syncfs flushes the whole file system holding the descriptor, so an open parent directory
    // serves as well as the file.
    return fd.Fd >= 0 && ::syncfs(fd.Fd) == 0;
}

void RunOffUiThread(const std::function<void()>& work) {
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        work();
        return;
    }
    std::exception_ptr failure;
    QEventLoop loop;
    QThread* thread = QThread::create([&] {
        // An exception leaving the thread would end the program, so it is kept and rethrown to the
        // caller after the join.
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // Queued, so a thread that finishes just before exec still has its quit delivered inside the
    // loop.
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    // The user-interface thread keeps handling events (Cancel, repaints) meanwhile; input that
    // would start other work is the wizard's to refuse.
    if (!thread->isFinished()) {
        loop.exec();
    }
    thread->wait();
    delete thread;
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// ---- TSyncWorkQueue ----------------------------------------------------------------------------------

namespace {

bool OnUiThread() {
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

// At least one worker, and twice as many undelivered items as workers: 4 workers allow 8, 0 is
// raised to 1 and allows 2.
TSyncWorkQueue::TSyncWorkQueue(int workers)
    : FWorkers(std::max(1, workers)), FLimit(std::size_t(FWorkers) * 2),
      FPool(std::make_unique<QThreadPool>()), FWaker(std::make_unique<QObject>()) {
    FPool->setMaxThreadCount(FWorkers);
}

TSyncWorkQueue::~TSyncWorkQueue() {
    // Running jobs use this object's lock and waker, so they must end first. Results not yet
    // delivered are dropped without calling Done.
    FPool->waitForDone();
}

void TSyncWorkQueue::Add(std::function<void()> work, TDone done) {
    Deliver(false);
    // A full queue holds the caller here until the oldest item is delivered, so Done callbacks can
    // run inside Add.
    while (FItems.size() >= FLimit) {
        Deliver(true);
    }
    auto item = std::make_shared<TItem>();
    item->Work = std::move(work);
    item->Done = std::move(done);
    FItems.push_back(item);
    FPool->start(HandedOver([this, item] {
        try {
            item->Work();
        } catch (...) {
            item->Failure = std::current_exception();
        }
        {
            // Failure is written before Finished is set under the lock, so whoever sees Finished
            // can read Failure.
            const std::lock_guard lock(FLock);
            item->Finished = true;
        }
        FChanged.notify_all();
        // Wakes the waiting thread's local loop; a wake that finds no loop is dropped.
        const auto wake = [this] {
            if (FLoop) {
                FLoop->quit();
            }
        };
        QMetaObject::invokeMethod(FWaker.get(), HandedOver(wake), Qt::QueuedConnection);
    }));
}

void TSyncWorkQueue::Finish() {
    while (!FItems.empty()) {
        Deliver(true);
    }
}

void TSyncWorkQueue::WaitForHead() {
    const std::shared_ptr<TItem> head = FItems.front();
    const auto finished = [&] {
        const std::lock_guard lock(FLock);
        return head->Finished;
    };
    if (!OnUiThread()) {
        std::unique_lock lock(FLock);
        FChanged.wait(lock, [&] { return head->Finished; });
        return;
    }
    // The user-interface thread keeps handling events (Cancel, repaints) meanwhile; input that
    // would start other work is the wizard's to refuse. A wake posted before the loop runs is
    // delivered inside it.
    while (!finished()) {
        QEventLoop loop;
        FLoop = &loop;
        loop.exec();
        FLoop = nullptr;
    }
}

void TSyncWorkQueue::Deliver(bool wait) {
    while (!FItems.empty()) {
        const std::shared_ptr<TItem> head = FItems.front();
        bool finished = false;
        {
            const std::lock_guard lock(FLock);
            finished = head->Finished;
        }
        if (!finished) {
            if (!wait) {
                return;
            }
            WaitForHead();
        }
        // One item delivered is what a waiting caller needs; the rest only when already done.
        wait = false;
        // Removed before Done runs, so a Done that throws does not get the same item again on the
        // next call. Failure is null when the work succeeded.
        FItems.pop_front();
        if (head->Done) {
            head->Done(head->Failure);
        }
    }
}
