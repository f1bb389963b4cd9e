#pragma once
// Thumbnails of the files a one-way merge restores, built by a bounded pool of decoders (the
// imaging layer's builder: shrink-on-load or the file's own preview) while the merge goes on
// copying. The records stay the merge's: a task reads only its file and fills a record of its
// own, and what it built is handed back on the thread that owns the pool when the merge asks
// for it. At most a window of files is queued or waiting to be handed back, which bounds the
// memory; stopping is cooperative (each task is one decode).
#include <QString>
#include <QThreadPool>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class TPict;

class TMergeThumbPool {
public:
    // threads 0: one per core.
    explicit TMergeThumbPool(int thumbSize, int threads = 0);
    // Drops what is queued and waits for the running tasks.
    ~TMergeThumbPool();
    TMergeThumbPool(const TMergeThumbPool&) = delete;
    TMergeThumbPool& operator=(const TMergeThumbPool&) = delete;

    // Queues the thumbnail of file. While the window is full it hands back what is built and
    // runs whileWaiting every few milliseconds (the window's events go on meanwhile).
    void Add(const QString& file, const std::function<void()>& whileWaiting = {});
    // Hands back what is built so far, without waiting.
    void TakeBuilt();
    // Waits for every queued file, handing each back as it comes; stop() true drops the rest.
    void Finish(const std::function<void()>& whileWaiting = {}, const std::function<bool()>& stop = {});
    int Outstanding() const;

    // Called on the owner's thread with the file and the record built from it; a failed build
    // comes back with no width or height.
    std::function<void(const QString& file, TPict& built)> OnBuilt;

private:
    struct TBuilt {
        QString File;
        std::unique_ptr<TPict> Pict;
    };
    void Stop();

    int FThumbSize;
    int FWindow;
    int FOutstanding = 0;
    std::deque<TBuilt> FDone;
    mutable std::mutex FLock;
    std::condition_variable FReady;
    bool FStopping = false;
    QThreadPool FPool;
};
