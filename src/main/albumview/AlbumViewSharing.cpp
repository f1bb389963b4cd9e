// A library open on several computers at once: this computer's row of active_sessions, the
// masters that scan each shared watch folder, and the reload of what other computers changed.
// Rows are matched by host name alone: the first IPv4 address is often a loopback or bridge
// address that many machines share, so matching by address would touch other computers' rows.
#include "main/albumview/AlbumView.h"

#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictRoutines.h"
#include "Library/Utils/pict/list/PictList.h"
#include "main/frame/FormMainFrm.h"

#include <QFileInfo>

#include <QHostAddress>
#include <QNetworkInterface>

namespace {

constexpr double kSessionTimeoutDays = 3.0 / (24 * 60);
// Stamps and pings are read back from the database: a row exactly 3 minutes old must not be
// dropped over a rounding of its time.
constexpr double kSecondDays = 1.0 / 86400;

// For information only: the first address of an interface that is up, not a loopback and not
// a virtual bridge.
QString InformationalIpAddress() {
    for (const QNetworkInterface& nif : QNetworkInterface::allInterfaces()) {
        const auto flags = nif.flags();
        if (!(flags & QNetworkInterface::IsUp) || (flags & QNetworkInterface::IsLoopBack) ||
            nif.type() == QNetworkInterface::Virtual || nif.name().startsWith(QLatin1String("docker")) ||
            nif.name().startsWith(QLatin1String("br-")) || nif.name().startsWith(QLatin1String("veth"))) {
            continue;
        }
        for (const QNetworkAddressEntry& entry : nif.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback()) {
                return ip.toString();
            }
        }
    }
    return {};
}

// Whether another computer, opening the library while this computer's row is stale, would
// become the master of dir: a folder of all computers, or one whose id another computer's folder
// shares.
bool ClaimableByOthers(const TPicDirs& dirs, const TPicDir& dir) {
    if (dir.IsForAllHosts()) {
        return true;
    }
    return std::any_of(dirs.FDirList.begin(), dirs.FDirList.end(), [&](const auto& other) {
        return other.get() != &dir && other->FPicDirId == dir.FPicDirId && !other->IsForThisHost();
    });
}

} // namespace

int TFormAlbumView::UpdateActiveSessions() {
    int live = 0;
    // Until the row is written below.
    FNextRenewal = TSessionRenewal::Soon;
    bool othersLive = false;
    bool claimable = false;
    try {
        TCvDB* db = LibraryDb ? LibraryDb->NdxDb.get() : nullptr;
        if (!db || !FIndexFile || db->InTransaction()) {
            return 0;
        }
        const TDateTime now = SessionClock ? SessionClock() : NowLocal();
        TPicDirs& dirs = FIndexFile->GetPicDirs();
        QStringList stale;
        CvGuard("A: ", [&] {
            for (const auto& dir : dirs.FDirList) {
                dir->FScanHost.clear();
            }
            TCvQuery query(db);
            query.GetSQL() << QStringLiteral("select * from active_sessions");
            query.Open();
            for (; !query.Eof(); query.Next()) {
                const QString host = query.FieldByName(QStringLiteral("hostname"))->GetAsString();
                const TDateTime ping = query.FieldByName(QStringLiteral("last_ping_dt"))->GetAsDateTime();
                if (now - ping > kSessionTimeoutDays + kSecondDays / 2) {
                    stale << host;
                    continue;
                }
                ++live;
                othersLive = othersLive || host != ComputerName;
                const QString ids = query.FieldByName(QStringLiteral("master_for_picdirs"))->GetAsString();
                for (const QString& id : ids.split(u',', Qt::SkipEmptyParts)) {
                    for (const auto& dir : dirs.FDirList) {
                        if (dir->FPicDirId == id && (dir->IsForThisHost() || dir->IsForAllHosts()) &&
                            dir->FScanHost.isEmpty()) {
                            dir->FScanHost = host;
                        }
                    }
                }
            }
        });
        QStringList mine;
        CvGuard("B: ", [&] {
            for (const auto& dir : dirs.FDirList) {
                if ((dir->IsForThisHost() || dir->IsForAllHosts()) &&
                    (dir->FScanHost.isEmpty() || dir->FScanHost == ComputerName)) {
                    dir->FScanHost = ComputerName;
                    if (!mine.contains(dir->FPicDirId)) {
                        mine << dir->FPicDirId;
                    }
                    claimable = claimable || ClaimableByOthers(dirs, *dir);
                }
            }
        });
        const TSessionRenewal written = othersLive  ? TSessionRenewal::Soon
                                        : claimable ? TSessionRenewal::BeforeStale
                                                    : TSessionRenewal::WhenAnotherJoins;
        if (db->InTransaction()) {
            return live;
        }
        if ((IsReadOnly && IsReadOnly()) || db->ReadOnly) {
            FNextRenewal = written;
            return live;
        }
        const QString host = db->QuotedString(ComputerName);
        db->StartTransaction();
        try {
            for (const QString& gone : stale) {
                db->ExecSQL("delete from active_sessions where hostname = " + db->QuotedString(gone));
            }
            const QString when = db->DateForDbSQL(now);
            db->ExecSQL("update active_sessions set last_ping_dt = " + when + ",master_for_picdirs=" +
                        db->QuotedString(mine.join(u',')) + " where hostname = " + host);
            if (db->LastNumChanges() <= 0) {
                db->ExecSQL("insert into active_sessions (hostname, ip_addr, last_ping_dt, "
                            "master_for_picdirs) values (" +
                            host + "," + db->QuotedString(InformationalIpAddress()) + "," + when + "," +
                            db->QuotedString(mine.join(u',')) + ")");
            }
            // The row is a sign of life: its commit, which waits for the disk, ends on a thread of
            // its own, and the window goes on.
            db->CommitLater(
                [](const QString& error) { AddToLog("Unable to UpdateActiveSessions: " + error); });
            FNextRenewal = written;
        } catch (...) {
            db->Rollback();
            throw;
        }
    } catch (const std::exception& e) {
        if (LibraryDb && LibraryDb->NdxDb && LibraryDb->NdxDb->DebugLevel > 0) {
            LibraryDb->NdxDb->AddToSaveLog("Unable to UpdateActiveSessions: " + ExceptionMessage(e));
        }
    }
    return live;
}

TSessionRenewal TFormAlbumView::UpdateActiveSession() {
    UpdateActiveSessions();
    return FNextRenewal;
}

void TFormAlbumView::RemoveCurrentSession() {
    try {
        TCvDB* db = LibraryDb ? LibraryDb->NdxDb.get() : nullptr;
        if (!db || db->ReadOnly || (IsReadOnly && IsReadOnly())) {
            return;
        }
        db->ExecSQL("delete from active_sessions where hostname = " + db->QuotedString(ComputerName));
    } catch (const std::exception& e) {
        AddToLog("Unable to RemoveCurrentSession: " + ExceptionMessage(e));
    }
}

bool TFormAlbumView::CheckForDBChanges() {
    TCvDB* db = LibraryDb ? LibraryDb->NdxDb.get() : nullptr;
    const bool changed = db && FOwnIndexFile && FOwnIndexFile->CheckForDBChanges(*db);
    return changed || !FDeferredReloadKinds.isEmpty();
}

void TFormAlbumView::ReloadDbChanges() {
    CvGuard("FormAlbumView.ReloadDbChanges: ", [&] {
        // What the last check found, including kinds stamped for the first time, and what waited
        // for a save.
        QStringList changed = FOwnIndexFile->ChangedKinds() + FDeferredReloadKinds;
        const bool albums = changed.contains(QStringLiteral("Albums"));
        const bool pictures = changed.contains(QStringLiteral("Pictures"));
        const bool locations = changed.contains(QStringLiteral("SavedLocs"));
        if (!albums && !pictures && !locations) {
            return;
        }
        if (!SaveBeforeReload()) {
            DeferReload(changed);
            return;
        }
        FDeferredReloadKinds.clear();
        std::vector<TGUID> selected;
        for (TPict* pict : *GetSelectedList()) {
            selected.push_back(pict->Data.picture_id);
        }
        ClearAllSelectedLists();
        TCvDB* db = LibraryDb->NdxDb.get();
        if (db->DebugLevel > 1) {
            db->AddToSaveLog(QStringLiteral("Reloading changed objects ...  ") +
                             (albums ? QStringLiteral("Albums changed.  ") : QString()) +
                             (pictures ? QStringLiteral("Pictures changed.  ") : QString()) +
                             (locations ? QStringLiteral("Saved Locations changed.  ") : QString()));
        }
        ReloadLibraryData(albums, pictures, locations, false);
        if (locations) {
            SetupLocationGroups();
        }
        if (albums) {
            RebuildAfterMerge();
        }
        RebuildTree();
        TPictList& list = FOwnIndexFile->GetPictList();
        for (const TGUID& id : selected) {
            if (TPict* pict = list.LocatePicById(id)) {
                AddToSelectedList(pict);
            }
        }
        OnSelectionChange(nullptr);
        RefreshDisplayedPics();
    });
}

bool TFormAlbumView::AddSimilarPicDirs() {
    return CvGuard("FormAlbumView.AutoAddSimilarPicDirs: ", [&] {
        TPicDirs& dirs = FOwnIndexFile->GetPicDirs();
        std::vector<const TPicDir*> others;
        for (const auto& dir : dirs.FDirList) {
            if (!dir->IsForAllHosts() && !dir->IsForThisHost() && !dir->IsDeleted() &&
                !dir->FPath.isEmpty()) {
                others.push_back(dir.get());
            }
        }
        bool added = false;
        TCvDB* db = LibraryDb ? LibraryDb->NdxDb.get() : nullptr;
        for (const TPicDir* other : others) {
            // The marker proves that the folder here is the one the other computer watches.
            const QString marker = GetPicDirIdFileName(other->FPath);
            if (dirs.LocateLocalPicDirById(other->FPicDirId) || !QFileInfo::exists(marker) ||
                GetPicDirIdFromFile(marker).compare(other->FPicDirId, Qt::CaseInsensitive) != 0) {
                continue;
            }
            // The list holds its folders by pointer: other stays valid while one is added.
            TPicDir* dir = dirs.AddPicDir(other->FPicDirId, ComputerName);
            dir->Assign(*other);
            dir->FHostName = ComputerName;
            dir->FPath = other->FPath.endsWith(u'/') ? other->FPath : other->FPath + u'/';
            dir->FOnline = true;
            if (db && !db->ReadOnly && !(IsReadOnly && IsReadOnly())) {
                dir->AddToDb(*db);
            }
            added = true;
        }
        return added;
    });
}
