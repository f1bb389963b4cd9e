#pragma once
// TWorkerNameList: the names of a kind of device whose listing may take seconds (SANE probes
// every backend), asked for on a worker so the window never waits for them. The device list
// reads the last answer; an answer that differs from it is told on the window's thread, which
// refreshes its tree. Owned by the device view.
#include <QFutureWatcher>
#include <QObject>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <optional>

class TWorkerNameList : public QObject {
public:
    explicit TWorkerNameList(std::function<QStringList()> source, QObject* parent = nullptr);
    // Waits for a listing under way: the source uses devices that its owner frees next. A listing
    // that has not begun is dropped instead.
    ~TWorkerNameList() override;

    // The last answer (empty before the first); starts a new listing unless one is under way.
    QStringList Names();
    // From the start of a listing until its answer has been taken here.
    bool Busy() const { return FListing; }
    // An answer that changed the names arrived.
    std::function<void()> OnChanged;

private:
    void Start();
    void TakeAnswer();

    std::function<QStringList()> FSource;
    // A thread of the listing's own. On the shared pool a probe held for seconds would hold up
    // Qt's own painting, which waits there for its pieces (two threads on two cores), and a
    // listing would wait behind other work.
    QThreadPool FPool;
    QFutureWatcher<std::optional<QStringList>> FWatcher;
    QStringList FNames;
    bool FListing = false;
};
