#pragma once
// TWorkerNameList: the names of a kind of device whose listing may take seconds (SANE probes
// every backend), asked for on a worker so the window never waits for them. The device list
// reads the last answer; an answer that differs from it is told on the window's thread, which
// refreshes its tree. Owned by the device view.
#include <QFutureWatcher>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

class TWorkerNameList : public QObject {
public:
    explicit TWorkerNameList(std::function<QStringList()> source, QObject* parent = nullptr);
    // Waits for a listing under way: the source uses devices that its owner frees next.
    ~TWorkerNameList() override;

    // The last answer (empty before the first); starts a new listing unless one is under way.
    QStringList Names();
    bool Busy() const { return FWatcher.isRunning(); }
    // An answer that changed the names arrived.
    std::function<void()> OnChanged;

private:
    void Start();

    std::function<QStringList()> FSource;
    QFutureWatcher<std::optional<QStringList>> FWatcher;
    QStringList FNames;
};
