#pragma once
// The chosen pictures of a camera fetched ahead of the one the user-interface thread hands on:
// one thread downloads them in order (a camera takes one request at a time), a small pool works
// on each landed file (the caller's prepare step), and at most a window of files waits in the
// temporary folder, which bounds the disk and memory a long transfer takes. Stopping is
// cooperative: queued work is dropped, the running download and preparations are waited for.
// The thread that takes the pictures (the camera's worker) waits for each on a condition.
#include "platform/camera/CameraBackend.h"

#include <QObject>
#include <QThreadPool>

#include <any>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TCameraTransfer {
public:
    using TPrepare = std::function<std::any(const QString& file)>;
    struct TLanded {
        QString File;
        QString Format;
        // What the prepare step made of the file; empty without one, or when it failed.
        std::any Prepared;
        // Why the picture did not come (the camera's error); empty when it did.
        QString Error;
    };

    // Files land in folder as "item<index>.<format>"; window: how many may wait there.
    TCameraTransfer(TCameraSession& session, const QList<TCameraItem>& items, const QString& folder,
                    TPrepare prepare, int window = 16);
    ~TCameraTransfer();
    TCameraTransfer(const TCameraTransfer&) = delete;
    TCameraTransfer& operator=(const TCameraTransfer&) = delete;

    // Item index once downloaded and prepared, waited for. The file is the caller's from then on
    // (it is removed with the folder at the latest).
    TLanded Take(int index);

private:
    enum class TState { Queued, Landed, Ready };
    struct TSlot {
        TState State = TState::Queued;
        TLanded Landed;
    };
    void ScheduleUpTo(int index);
    void Download(int index);
    void Prepare(int index);
    void Finish(int index, TLanded landed);
    // With the lock held.
    void MarkReady(int index);

    TCameraSession& FSession;
    QList<TCameraItem> FItems;
    QString FFolder;
    TPrepare FPrepare;
    int FWindow;
    int FScheduled = 0;
    std::vector<TSlot> FSlots;
    std::mutex FLock;
    bool FStop = false;
    std::condition_variable FReady;
    QThreadPool FDownloads;
    QThreadPool FPreparers;
};
