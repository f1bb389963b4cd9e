#pragma once
// Asking the online service for a newer release: the start-up checks thread (first-run report
// of each version, then a quiet check at most every 30 days) and the reply's tags. The dialog
// that offers, downloads and hands over an update is TFormVersionCheck.
#include "main/work/WorkerThread.h"
#include "online/VersionReply.h"

#include <QDate>
#include <QString>

#include <functional>
#include <mutex>

// The checkver address; utid is a new GUID each time, "&beta=1" in a beta build.
QString CheckVersionUrl(const QString& userId, const QString& version);
// The first-run report of a version.
QString FirstRunUrl(const QString& version);

// Today as the checks see it; tests set their own (null restores the clock).
void SetVersionCheckToday(std::function<QDate()> today);
QDate VersionCheckToday();
// "UpgradeCheckDate", kept as an ISO date; a missing or unreadable value gives a null date.
QDate ReadUpgradeCheckDate();
void SaveUpgradeCheckDate();
QString ReadFirstRunVersion();

// Started once after start-up; it ends (and is freed) by itself. An offered update is shown
// through ShowUpgrade on the user-interface thread. The program stops it before it ends
// (StopWebChecks): a request still running while the process exits would use the network and
// encryption libraries as they are torn down.
class THttpRequest;

class THttpChecksThread : public TWorkerThread {
public:
    THttpChecksThread(
        const QString& version, const QString& userId,
        std::function<void(const QString& userId, const QString& version, const QString& reply)> showUpgrade);
    // Creates and starts a thread that deletes itself when done.
    static THttpChecksThread*
    Start(const QString& version, const QString& userId,
          std::function<void(const QString&, const QString&, const QString&)> showUpgrade);

    // The two steps, callable on their own; false when the first-run report failed.
    bool LogFirstRun();
    void CheckVersion();
    // From the user-interface thread: ends the loop and the request in progress, then waits.
    void Stop();

protected:
    void run() override;

private:
    // The request through the calls of one step; Stop cancels it.
    QString Fetch(const QString& url);

    std::mutex FRequestLock;
    THttpRequest* FRequest = nullptr;
    QString FVersion, FUserId;
    std::function<void(const QString&, const QString&, const QString&)> FShowUpgrade;
};

// Stops the checks thread Start made last, if it still runs; the program calls it as it ends.
void StopWebChecks();
