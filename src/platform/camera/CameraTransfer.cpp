/*
 * Fetches a camera's pictures ahead of need on one download thread, lets a pool prepare each
 * landed file, and hands the results out by index. Take queues the downloads; Download passes a
 * file on to Prepare or, when there is nothing to prepare, to Finish, and both end in MarkReady,
 * which wakes a waiting Take. FLock guards the slots and FStop. FScheduled has no lock, so Take
 * must be called from one thread.
 */
#include "platform/camera/CameraTransfer.h"

#include "platform/camera/CvWia.h"
#include "platform/threads/BackgroundThreads.h"

#include <QFile>

#include <algorithm>

TCameraTransfer::TCameraTransfer(TCameraSession& session, const QList<TCameraItem>& items,
                                 const QString& folder, TPrepare prepare, int window)
    : FSession(session), FItems(items), FFolder(folder), FPrepare(std::move(prepare)),
      FWindow(std::max(1, window)), FSlots(size_t(items.size())) {
    FDownloads.setMaxThreadCount(1);
    // The other cores stay with the downloads, the user-interface thread and the rest of the
    // computer.
    FPreparers.setMaxThreadCount(BackgroundThreadCount());
}

TCameraTransfer::~TCameraTransfer() {
    {
        std::lock_guard<std::mutex> guard(FLock);
        FStop = true;
    }
    // The downloads are drained first, because one that is past its last look at FStop can still
    // start a preparation. The second drain then drops that one or waits for it.
    FDownloads.clear();
    FDownloads.waitForDone();
    FPreparers.clear();
    FPreparers.waitForDone();
}

// FScheduled is the first index not queued yet, so no picture is queued twice. With a window of 16
// and 100 items, Take(0) queues 0 to 16 and Take(1) adds only 17.
void TCameraTransfer::ScheduleUpTo(int index) {
    const int last = std::min(index, int(FItems.size()) - 1);
    for (; FScheduled <= last; ++FScheduled) {
        const int i = FScheduled;
        FDownloads.start([this, i] { Download(i); });
    }
}

void TCameraTransfer::Download(int index) {
    const TCameraItem& item = FItems.at(index);
    TLanded landed;
    landed.Format = ChooseTransferFormat(item.Formats);
    landed.File = FFolder + QStringLiteral("/item%1.%2").arg(index).arg(landed.Format);
    {
        std::lock_guard<std::mutex> guard(FLock);
        if (FStop) {
            return;
        }
    }
    try {
        FSession.Download(item, landed.Format, landed.File);
    } catch (const std::exception& e) {
        landed.Error = QString::fromUtf8(e.what());
        // An empty Error means success, so a failure without a text is given one.
        if (landed.Error.isEmpty()) {
            landed.Error = QStringLiteral("the camera gave no picture");
        }
    }
    if (!landed.Error.isEmpty() || !FPrepare) {
        Finish(index, std::move(landed));
        return;
    }
    {
        std::lock_guard<std::mutex> guard(FLock);
        if (FStop) {
            return;
        }
        // The record must be in its slot before Prepare starts, which reads the file's path from
        // there.
        FSlots[size_t(index)].State = TState::Landed;
        FSlots[size_t(index)].Landed = std::move(landed);
    }
    FPreparers.start([this, index] { Prepare(index); });
}

void TCameraTransfer::Prepare(int index) {
    QString file;
    {
        std::lock_guard<std::mutex> guard(FLock);
        if (FStop) {
            return;
        }
        file = FSlots[size_t(index)].Landed.File;
    }
    std::any prepared;
    try {
        prepared = FPrepare(file);
    } catch (...) {
        // Nothing is lost: without a result the caller does the work itself when the picture
        // reaches it, and reports the error there.
        prepared.reset();
    }
    std::lock_guard<std::mutex> guard(FLock);
    FSlots[size_t(index)].Landed.Prepared = std::move(prepared);
    MarkReady(index);
}

void TCameraTransfer::Finish(int index, TLanded landed) {
    std::lock_guard<std::mutex> guard(FLock);
    FSlots[size_t(index)].Landed = std::move(landed);
    MarkReady(index);
}

void TCameraTransfer::MarkReady(int index) {
    FSlots[size_t(index)].State = TState::Ready;
    FReady.notify_all();
}

TCameraTransfer::TLanded TCameraTransfer::Take(int index) {
    if (index < 0 || index >= int(FItems.size())) {
        TLanded none;
        none.Error = QStringLiteral("no such picture");
        return none;
    }
    ScheduleUpTo(index + FWindow);
    std::unique_lock<std::mutex> guard(FLock);
    TSlot& slot = FSlots[size_t(index)];
    FReady.wait(guard, [&] { return slot.State == TState::Ready; });
    TLanded landed = std::move(slot.Landed);
    // State stays Ready, so taking the same index again returns at once with an empty record.
    slot.Landed = TLanded();
    return landed;
}
