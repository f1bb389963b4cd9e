/*
 * Reports what the main window shows and how long it takes to start, each only when an environment
 * variable names an output file. MainWindowState gathers the window, the status panels and the
 * current view's first visible tree and grid into one JSON object, which WriteStateReportIfAsked
 * writes over the old file. ReportStartTimesIfAsked polls from a timer, appends two time lines and
 * then closes the window. Files that cannot be written are noted in the log.
 */
#include "main/StateReport.h"

#include "Library/Utils/core/ErrorLog.h"
#include "Library/Utils/pict/Pict.h"
#include "controls/ThumbView.h"
#include "main/BaseView.h"
#include "main/FormMainFrm.h"
#include "main/ThumbViewThread.h"

#include <QAbstractItemModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <memory>

#include <time.h>

namespace {

// Searches the whole subtree, not just direct children. isVisible is false when a parent is
// hidden, so a tree on a hidden page is passed over.
template <class T> T* FirstVisible(const QWidget* parent) {
    for (T* child : parent->findChildren<T*>()) {
        if (child->isVisible()) {
            return child;
        }
    }
    return nullptr;
}

// Climbs from the node to the root and puts each caption in front: "2024" below "Albums" gives
// "Albums/2024". An invalid index gives an empty string.
QString NodePath(QModelIndex index) {
    QStringList names;
    for (; index.isValid(); index = index.parent()) {
        names.prepend(index.data().toString());
    }
    return names.join(u'/');
}

// Only below expanded nodes: the walk stays as small as what the user sees.
void AddExpanded(const QTreeView& tree, const QModelIndex& parent, QJsonArray& expanded) {
    const QAbstractItemModel* model = tree.model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (tree.isExpanded(index)) {
            // The node is added before its children, so the list follows the order on the screen.
            expanded.append(NodePath(index));
            AddExpanded(tree, index, expanded);
        }
    }
}

QJsonObject TreeState(const QTreeView& tree) {
    QJsonArray expanded;
    // A tree without a model reports an empty list, since AddExpanded uses the model unchecked.
    if (tree.model()) {
        AddExpanded(tree, tree.rootIndex(), expanded);
    }
    return {{"current", NodePath(tree.currentIndex())}, {"expanded", expanded}};
}

// Both counts run over the filtered list, so "thumbnails" reaches "pictures" once every picture
// passing the filter has its thumbnail in memory.
QJsonObject GridState(const TThumbView& grid) {
    const int count = grid.PictList ? grid.PictList->FilteredCount() : 0;
    int thumbnails = 0;
    for (int i = 0; i < count; ++i) {
        const TPict* pict = grid.PictList->GetFilteredPict(i);
        thumbnails += pict && pict->HasThumbnailLoaded() ? 1 : 0;
    }
    return {{"pictures", count},
            {"thumbnails", thumbnails},
            {"selected", grid.GetSelectedPicCount()},
            {"subAlbums", int(grid.SubObjs.size())},
            {"picturesHeader", grid.PicturesHeader},
            {"subAlbumsHeader", grid.SubObjHeader},
            {"filterMessage", grid.FilterMessage}};
}

} // namespace

QJsonObject MainWindowState(const TFormMainFrm& mainFrm) {
    QJsonObject state{{"caption", mainFrm.windowTitle()},
                      {"visible", mainFrm.isVisible()},
                      {"exposed", mainFrm.windowHandle() && mainFrm.windowHandle()->isExposed()},
                      {"width", mainFrm.width()},
                      {"height", mainFrm.height()}};
    QJsonArray status;
    for (const QLabel* panel : mainFrm.StatusPanels) {
        // A missing panel still adds an empty string, so each text keeps the position its panel
        // has in StatusPanels.
        status.append(panel ? panel->text() : QString());
    }
    state["status"] = status;
    TMainFrameView* view = mainFrm.GetCurrentBaseView();
    const QWidget* form = view ? view->Form() : nullptr;
    // Without a view the keys "view", "tree" and "grid" are left out, not set to null.
    if (!form) {
        return state;
    }
    state["view"] = QString::fromLatin1(form->metaObject()->className());
    if (const QTreeView* tree = FirstVisible<QTreeView>(form)) {
        state["tree"] = TreeState(*tree);
    }
    if (const TThumbView* grid = FirstVisible<TThumbView>(form)) {
        state["grid"] = GridState(*grid);
    }
    return state;
}

void WriteStateReportIfAsked(const TFormMainFrm& mainFrm) {
    const QString file = qEnvironmentVariable("AMBRELIS_STATE_REPORT");
    if (file.isEmpty()) {
        return;
    }
    QFile out(file);
    // The flush brings a write error out here, where it can be logged; left to the destructor it
    // would pass unnoticed.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(QJsonDocument(MainWindowState(mainFrm)).toJson()) < 0 || !out.flush()) {
        AddToLog("Unable to write the state report " + file + ": " + out.errorString());
    }
}

namespace {

// The monotonic clock does not jump when the system time is set, and other processes on the
// machine can compare their own readings with it. 3 s and 5 ns become 3000000005.
qint64 MonotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The album view's worker scans, builds thumbnails or writes metadata, or has some queued. A
// scan asked for but not yet taken shows within the worker's idle wait, well inside the quiet
// stretch. Image signatures, made at the lowest priority whenever the processor is free, do
// not count.
bool WorkerBusy(const TFormMainFrm& mainFrm) {
    const auto* albums = dynamic_cast<const TFormBaseView*>(mainFrm.AlbumView());
    TThumbViewThread* worker = albums ? albums->ThumbThread() : nullptr;
    // A missing album view or worker counts as busy, so idleness is not reported before there is a
    // worker to judge.
    return !worker || worker->GetBusy() || worker->Status().Kind != 0 || worker->ThumbQueueCount() > 0 ||
           worker->ExifQueueCount() > 0;
}

// Appends one line such as "window 3000000005", so the later "idle" line joins the first and lines
// already in the file stay.
void AppendStartLine(const QString& file, const char* what, qint64 ns) {
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append) ||
        out.write(QByteArray(what) + ' ' + QByteArray::number(ns) + '\n') < 0 || !out.flush()) {
        AddToLog("Unable to write the start report " + file + ": " + out.errorString());
    }
}

} // namespace

void ReportStartTimesIfAsked(TFormMainFrm& mainFrm) {
    const QString file = qEnvironmentVariable("AMBRELIS_START_REPORT");
    if (file.isEmpty()) {
        return;
    }
    constexpr qint64 kQuietNs = 100000000;
    // The window owns the timer and is also the connection's context, so the lambda and its
    // reference to the window are not used after the window is gone.
    auto* poll = new QTimer(&mainFrm);
    poll->setInterval(5);
    // Shared pointers keep these values alive between ticks, after this function has returned.
    // Zero means not reached yet.
    auto windowAt = std::make_shared<qint64>(0);
    auto quietSince = std::make_shared<qint64>(0);
    QObject::connect(poll, &QTimer::timeout, &mainFrm, [&mainFrm, file, poll, windowAt, quietSince] {
        const qint64 now = MonotonicNs();
        // Until the window is exposed, no tick looks at the worker; the quiet stretch can begin on
        // the next tick at the earliest.
        if (*windowAt == 0) {
            const QWindow* window = mainFrm.windowHandle();
            if (window && window->isExposed()) {
                *windowAt = now;
                AppendStartLine(file, "window", now);
            }
            return;
        }
        // Work seen on a tick discards the stretch so far, so the quiet time must be unbroken as
        // far as the ticks can see.
        if (WorkerBusy(mainFrm)) {
            *quietSince = 0;
            return;
        }
        if (*quietSince == 0) {
            *quietSince = now;
        } else if (now - *quietSince >= kQuietNs) {
            // Stopped before closing, so that no further tick can write a second "idle" line.
            poll->stop();
            // The start of the stretch is reported, not its end: quiet from 1000000000 and
            // confirmed at 1100000000 writes "idle 1000000000", leaving the 100 ms of waiting out
            // of the result.
            AppendStartLine(file, "idle", *quietSince);
            mainFrm.close();
        }
    });
    poll->start();
}
