#pragma once
// The state report's file is written by a thread of its own: replacing a file waits on the disk
// (a rename behind an import's large writes takes tens of milliseconds), and the window's thread,
// which builds the report, must not wait with it. Only the newest report is kept for writing, so
// a slow disk delays the file, never the window, and never piles reports up.
#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

class TStateReportFile {
public:
    explicit TStateReportFile(QString file);
    // Writes the report still waiting, then ends the thread.
    ~TStateReportFile();
    TStateReportFile(const TStateReportFile&) = delete;
    TStateReportFile& operator=(const TStateReportFile&) = delete;

    // Hands the report over; one not yet written is replaced. A failure of an earlier write is
    // logged here, on the caller's thread.
    void Post(QByteArray report);

private:
    void Run();

    const QString FFile;
    std::mutex FLock;
    std::condition_variable FWake;
    // The report waiting to be written.
    std::optional<QByteArray> FPending;
    bool FStopping = false;
    QString FFailure;
    std::thread FThread;
};
