#pragma once
// Thumbnails of a folder import built ahead of the copy loop by a small pool of decoders, so the
// user-interface thread only copies and records. At most a window of pictures is built ahead,
// which bounds the memory; stopping is cooperative (each task is one decode).
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TPict;

class TImportThumbPrefetch {
public:
    TImportThumbPrefetch(const QStringList& files, int thumbSize, int window);
    // Tells the tasks not yet started to skip their picture and waits for the running ones.
    ~TImportThumbPrefetch();
    // The record of file index, read and with its thumbnail, once built; nullptr when it was
    // taken already. While it waits, whileWaiting runs every few milliseconds (the window's
    // events go on meanwhile).
    std::unique_ptr<TPict> Take(int index, const std::function<void()>& whileWaiting = {});

private:
    void ScheduleUpTo(int index);
    struct TSlot {
        std::unique_ptr<TPict> Pict;
        bool Done = false;
    };
    QStringList FFiles;
    int FThumbSize;
    int FWindow;
    int FScheduled = 0;
    std::vector<TSlot> FSlots;
    std::mutex FLock;
    std::condition_variable FReady;
    std::atomic<bool> FStop{false};
    QThreadPool FPool;
};
