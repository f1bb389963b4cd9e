/*
 * Reports the first run of a version and then looks for an upgrade, on a low-priority thread that
 * leaves what it has done in the user's registry. Start creates the thread and remembers it in
 * RunningChecks, and run goes on to the version query only when the first-run step succeeded.
 * Requests go through Fetch, which publishes the current one in FRequest under FRequestLock, so
 * that Stop can cancel it from another thread. An offer is passed to the user-interface thread
 * through Synchronize; other outcomes usually just save today's date.
 */
#include "online/VersionCheck.h"

#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/http/LibHttp.h"
#include "Library/Utils/system/LibRegistry.h"
#include "online/OnlineService.h"

#include <QPointer>
#include <QScopeGuard>

#include <memory>
#include <stdexcept>

namespace {

// How long the quiet check stays quiet after a check or a postponed offer.
constexpr int kCheckIntervalDays = 30;

std::function<QDate()>& TodayOverride() {
    static std::function<QDate()> today;
    return today;
}

} // namespace

QString CheckVersionUrl(const QString& userId, const QString& version) {
    TQueryPairs query{{QStringLiteral("userid"), userId}, {QStringLiteral("amversion"), version}};
#ifdef AMBRELIS_BETA
    query.emplace_back(QStringLiteral("beta"), QStringLiteral("1"));
#endif
    query.emplace_back(QStringLiteral("utid"), NewGuidString());
    return SyncUrl(QStringLiteral("checkver"), query);
}

QString FirstRunUrl(const QString& version) {
    return SyncUrl(QStringLiteral("falog"), {{QStringLiteral("ver"), version},
                                             {QStringLiteral("logtype"), QStringLiteral("firstranam")}});
}

void SetVersionCheckToday(std::function<QDate()> today) {
    TodayOverride() = std::move(today);
}

QDate VersionCheckToday() {
    return TodayOverride() ? TodayOverride()() : QDate::currentDate();
}

QDate ReadUpgradeCheckDate() {
    // Stored as an ISO date so a change of the user's date format cannot make it unreadable;
    // anything else (an old short-format value) counts as missing.
    return QDate::fromString(
        ReadRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), QStringLiteral("UpgradeCheckDate")),
        Qt::ISODate);
}

// Takes the day from the same source as the comparison in CheckVersion, so a date set through
// SetVersionCheckToday governs both.
void SaveUpgradeCheckDate() {
    WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), QStringLiteral("UpgradeCheckDate"),
                        VersionCheckToday().toString(Qt::ISODate));
}

QString ReadFirstRunVersion() {
    return ReadRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), QStringLiteral("FirstRun"));
}

THttpChecksThread::THttpChecksThread(
    const QString& version, const QString& userId,
    std::function<void(const QString&, const QString&, const QString&)> showUpgrade)
    : FVersion(version), FUserId(userId), FShowUpgrade(std::move(showUpgrade)) {}

namespace {

// The thread Start made last; cleared when it is freed. Used on the user-interface thread only.
QPointer<THttpChecksThread>& RunningChecks() {
    static QPointer<THttpChecksThread> running;
    return running;
}

} // namespace

THttpChecksThread*
THttpChecksThread::Start(const QString& version, const QString& userId,
                         std::function<void(const QString&, const QString&, const QString&)> showUpgrade) {
    auto* thread = new THttpChecksThread(version, userId, std::move(showUpgrade));
    // Connected before the start, so even a thread that finishes at once is freed. The deletion
    // runs in the event loop of the thread that called Start.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Set before the start, so StopWebChecks can find the thread as soon as it runs.
    RunningChecks() = thread;
    thread->start(QThread::LowPriority);
    return thread;
}

void StopWebChecks() {
    if (THttpChecksThread* thread = RunningChecks()) {
        thread->Stop();
    }
}

void THttpChecksThread::Stop() {
    // The flag must be set before the lock is taken. A Fetch that gets the lock later then sees it
    // and throws, while one that has already published its request is cancelled below.
    Terminate();
    {
        std::lock_guard lock(FRequestLock);
        if (FRequest) {
            FRequest->Cancel();
        }
    }
    // Waits with the lock released: Fetch needs it to clear FRequest on its way out, so waiting
    // while holding it would never end.
    wait();
}

QString THttpChecksThread::Fetch(const QString& url) {
    THttpRequest http;
    {
        std::lock_guard lock(FRequestLock);
        // The exception ends the step that called Fetch; LogFirstRun and CheckVersion both catch
        // and log it.
        if (Terminated()) {
            throw std::runtime_error("stopped");
        }
        FRequest = &http;
    }
    // Declared after http, so it runs before http is destroyed, also when the request throws.
    // FRequest therefore never points to a dead request.
    const auto release = qScopeGuard([this] {
        std::lock_guard lock(FRequestLock);
        FRequest = nullptr;
    });
    return GetServiceText(http, url);
}

bool THttpChecksThread::LogFirstRun() {
    // One report per version: with "1.0" stored, a run of "1.1" reports again and then stores
    // "1.1".
    if (ReadFirstRunVersion() == FVersion) {
        return true;
    }
    try {
        Fetch(FirstRunUrl(FVersion));
        // Reached only when Fetch did not throw, so a failed report is repeated at the next start.
        WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), QStringLiteral("FirstRun"), FVersion);
        return true;
    } catch (const std::exception& e) {
        AddToLogFile("First-run report not sent: " + ExceptionMessage(e), false);
        return false;
    }
}

void THttpChecksThread::CheckVersion() {
    try {
        const QDate last = ReadUpgradeCheckDate();
        // Without a readable date nothing is asked; the interval just starts today.
        if (!last.isValid()) {
            SaveUpgradeCheckDate();
            return;
        }
        // With 1 March stored, 31 March is 30 days on and stays quiet, while 1 April is 31 and
        // asks. A stored date in the future gives a negative count and stays quiet too.
        if (last.daysTo(VersionCheckToday()) <= kCheckIntervalDays) {
            return;
        }
        QString reply;
        // A failed request leaves reply empty, so the date is saved below and the next query waits
        // out the interval as well.
        try {
            reply = Fetch(CheckVersionUrl(FUserId, FVersion));
        } catch (const std::exception& e) {
            AddToLogFile("Version check failed: " + ExceptionMessage(e), false);
        }
        // A cancelled request arrives here with an empty reply. Returning before the date is saved
        // lets the next start ask again.
        if (Terminated()) {
            return;
        }
        if (reply.contains(QLatin1String("<UPGRADE>")) && FShowUpgrade) {
            // Not dated: an offer the user neither takes nor postpones comes back next start.
            Synchronize([&] { FShowUpgrade(FUserId, FVersion, reply); });
        } else {
            SaveUpgradeCheckDate();
        }
    } catch (const std::exception& e) {
        // The quiet check never shows an error; the next start tries again.
        AddToLogFile("Version check: " + ExceptionMessage(e), false);
    }
}

void THttpChecksThread::run() {
    if (LogFirstRun() && !Terminated()) {
        CheckVersion();
    }
}
