#pragma once
// TShellChangeNotifier: tells its owner that something changed in a set of folders (a file
// created, written, deleted, renamed, a folder added or removed), through inotify. The album
// view keeps one for its watch folders and one for the explorer's or device's folder; it only
// sets a flag from the event and rescans later, so events carry no more than a name and paths.
//
// Symbolic links to folders are never entered: a link may point anywhere (a loop, another
// disk), and the scan does not follow them either. When the kernel refuses more watches (the
// per-user inotify limit) or drops events (queue overflow), the notifier falls back to
// reporting a change every FallbackMs, so the periodic rescan still finds what changed.
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;

class TShellChangeNotifier : public QObject {
public:
    explicit TShellChangeNotifier(QObject* parent = nullptr);
    ~TShellChangeNotifier() override;

    // Watch the sub-folders too (new ones as they appear).
    void SetWatchSubTree(bool value) { FWatchSubTree = value; }
    bool WatchSubTree() const { return FWatchSubTree; }
    // The folders to watch; takes effect at once when active.
    void SetRoots(const QStringList& roots);
    const QStringList& Roots() const { return FRoots; }
    // Starts (true) or stops (false) watching; stopping drops every watch.
    void SetActive(bool value);
    bool Active() const { return FActive; }

    // (event name, first path, second path); the second path is set for a rename.
    std::function<void(const QString& event, const QString& path1, const QString& path2)> OnChange;

    // Reads the events the kernel has queued and reports them; the socket notifier calls it,
    // tests call it right after changing the file system (inotify queues synchronously).
    void ReadEvents();
    // Some folders could not be watched, or events were lost: changes are reported by the timer.
    bool UsingFallback() const { return FFallback; }
    // The fallback's period, and one of its ticks.
    int FallbackMs = 5 * 60 * 1000;
    void FallbackTick();
    int WatchCount() const { return int(FPaths.size()); }
    // Adds a watch; tests replace it to act out the kernel's limit. Returns the watch
    // descriptor or -1 with errno set.
    std::function<int(int fd, const QByteArray& path, quint32 mask)> AddWatch;

private:
    void Start();
    void Stop();
    void WatchTree(const QString& folder);
    bool WatchOne(const QString& folder);
    void HandleEvent(int wd, quint32 mask, quint32 cookie, const QString& name);
    void Report(const QString& event, const QString& path1, const QString& path2 = QString());
    void EnterFallback();

    QStringList FRoots;
    bool FWatchSubTree = true;
    bool FActive = false;
    bool FFallback = false;
    int FFd = -1;
    std::unique_ptr<QSocketNotifier> FSocket;
    std::unique_ptr<QTimer> FFallbackTimer;
    QHash<int, QString> FPaths;
    // The path of the last "moved from" event, by its cookie, to report renames as one event.
    quint32 FMoveCookie = 0;
    QString FMoveFrom;
};
