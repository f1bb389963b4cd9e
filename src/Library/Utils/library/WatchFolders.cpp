/*
 * Manages the watch folders of a library: their ids, their rows in picture_dirs, the marker files
 * in the folders, and the question which watch folder a path belongs to. A folder belongs to one
 * host or, with an empty host name, to all of them, and a row is addressed by id and host
 * together. Path questions compare normalised keys from MatchKey; a folder of the asked host goes
 * before a shared one, and one without a path comes last. TPicDirMatcher prepares the same choice
 * once for many files. CheckFolderAndMarker sets the online state that later queries read from
 * memory, and NextToScan relies on the scan marks kept in the entries.
 */
#include "Library/Utils/library/WatchFolders.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/pict/PictRoutines.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

namespace {

// Ids run from P0 to P9999, the same range that the pattern in IsValidPicDirId accepts; the two
// have to change together.
constexpr int kIdCount = 10000;
// A marker is one short line; more is not a marker.
constexpr qint64 kMarkerReadLimit = 4096;

const QString& DeletedMark() {
    static const QString mark = QString::fromLatin1(kDeletedHostMark);
    return mark;
}

bool SameHost(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// Builds the host part of a where clause, ignoring case: "Studio" gives upper(hostname) =
// 'STUDIO'.
QString PicDirHostCondition(const TCvDB& db, const QString& hostName) {
    // An empty host name is also NULL on SQL Server, which stores empty texts as NULL.
    if (hostName.isEmpty()) {
        return QStringLiteral("(hostname = '' or hostname is null)");
    }
    return QStringLiteral("upper(hostname) = ") + db.QuotedString(hostName.toUpper());
}

// Brings a path into the form in which keys are compared: "C:\Pics" becomes "C:/Pics/". The
// closing slash matters for prefix tests, since without it "/pics" would also match "/pics2/a".
// Upper and lower case stay as they are, and an empty path stays empty rather than becoming the
// root "/".
QString PicDirMatchPath(const QString& path) {
    if (path.isEmpty()) {
        return {};
    }
    QString key = path;
    if (key.contains(u'\\')) {
        key.replace(u'\\', u'/');
    }
    if (!key.endsWith(u'/')) {
        key += u'/';
    }
    return key;
}

// Accepts P0, P42 and P9999 but not P007 or P10000. Without leading zeros each number has one
// spelling, so ids can be compared as plain text.
bool IsValidPicDirId(const QString& picdirId) {
    static const QRegularExpression pattern(QStringLiteral("^P(0|[1-9][0-9]{0,3})$"));
    return pattern.match(picdirId).hasMatch();
}

// ---- TPicDir ------------------------------------------------------------------------------------

TPicDir::TPicDir(TPicDirs* owner) : FOwner(owner), FFolderAlbum(std::make_unique<TCvAlbum>()) {}

TPicDir::~TPicDir() = default;

const QString& TPicDir::MatchKey() const {
    // The key is cached because resolving a path for each lookup would be costly. A changed FPath
    // renews it, and an empty key for a path that isn't empty is worked out again on the next
    // call.
    if (FKeySource != FPath || (FKey.isEmpty() && !FPath.isEmpty())) {
        FKeySource = FPath;
        FKey = FPath.isEmpty() ? QString() : PicDirMatchPath(CanonicalPath(FPath));
    }
    return FKey;
}

// Collects the ids of every host, deleted folders included, because a new id must not collide with
// any of them.
QSet<QString> PicDirIdsInDb(TCvDB& db) {
    return CvGuard("PicDirIdsInDb: ", [&] {
        QSet<QString> ids;
        TCvQuery query(&db);
        query.GetSQL() << QStringLiteral("select picdir_id from picture_dirs");
        for (query.Open(); !query.Eof(); query.Next()) {
            ids.insert(query.GetCvField(0)->GetAsString());
        }
        return ids;
    });
}

// Picks a random start and walks round the whole range to the first free id. With start 9998 it
// tries P9998, P9999, P0, P1 and so on, each number once. Only when all 10000 are taken does it
// throw, and FPicDirId then keeps its old value.
void TPicDir::AssignId(TCvDB* db) {
    CvGuard("AssignId: ", [&] {
        QSet<QString> used = db ? PicDirIdsInDb(*db) : QSet<QString>();
        // The list may hold folders that are not saved yet, so the table alone doesn't show all
        // the ids in use. A folder already in the list also finds its own id taken here and gets a
        // different one.
        if (FOwner) {
            for (const auto& dir : FOwner->FDirList) {
                used.insert(dir->FPicDirId);
            }
        }
        const int start = int(QRandomGenerator::global()->bounded(kIdCount));
        for (int i = 0; i < kIdCount; ++i) {
            const QString id = u'P' + QString::number((start + i) % kIdCount);
            if (!used.contains(id)) {
                FPicDirId = id;
                return;
            }
        }
        throw ECvException(QStringLiteral("No free watch-folder id is left"));
    });
}

// Prefers the id in the folder's marker file, so a folder that was watched before gets its old id
// back. A marker whose id is already used in the list or the table, as in a copied folder, is
// passed over for a new id. Nothing is written to the folder here.
void TPicDir::AdoptMarkerOrAssignId(TCvDB* db) {
    CvGuard("PicDir.AdoptMarkerOrAssignId: ", [&] {
        const QString marker = FPath.isEmpty() ? QString() : GetPicDirIdFromFile(IdFilename());
        if (!marker.isEmpty() && !(FOwner && FOwner->IsIdInUse(marker)) &&
            !(db && PicDirIdsInDb(*db).contains(marker))) {
            FPicDirId = marker;
        } else {
            AssignId(db);
        }
    });
}

// Copies the values but not the owner, so the copy goes on answering to its own list. The cached
// key needs no copying, because MatchKey notices the changed path.
void TPicDir::Assign(const TPicDir& source) {
    CvGuard("PicDir.Assign: ", [&] {
        FPicDirId = source.FPicDirId;
        FMarkerPicDirId = source.FMarkerPicDirId;
        FPath = source.FPath;
        FOrigPath = source.FOrigPath;
        FAutoScan = source.FAutoScan;
        FHostName = source.FHostName;
        FScanHost = source.FScanHost;
        FIdChanged = source.FIdChanged;
        FSaveOrig = source.FSaveOrig;
        FIgnoreHiddenFolders = source.FIgnoreHiddenFolders;
        FDescr = source.FDescr;
        FOnline = source.FOnline;
        FPicCount = source.FPicCount;
        // Starts from an empty album so that groups the target had before don't mix with the
        // copied structure.
        FFolderAlbum = std::make_unique<TCvAlbum>();
        if (source.FFolderAlbum) {
            FFolderAlbum->CopyGroupStructure(*source.FFolderAlbum, false);
        }
        FScanTaken = source.FScanTaken;
        // The host name under which the row is stored goes along, so UpdateInDb on the copy still
        // finds that row.
        FStoredHostName = source.FStoredHostName;
    });
}

// Strict comparison: a shared folder, with its empty host name, matches only an empty hostName.
// IsForThisHost is the test that lets shared folders in.
bool TPicDir::IsForHost(const QString& hostName) const {
    return SameHost(FHostName, hostName);
}

bool TPicDir::IsForThisHost() const {
    return FHostName.isEmpty() || SameHost(FHostName, UpperComputerName);
}

// A deleted folder is recognised by the mark inside its host name, wherever it stands there, so
// the entry stays findable by its id.
bool TPicDir::IsDeleted() const {
    return FHostName.contains(DeletedMark());
}

QString TPicDir::IdFilename() const {
    return GetPicDirIdFileName(FPath);
}

void TPicDir::WriteIdFile() {
    if (FPath.isEmpty()) {
        return;
    }
    try {
        // "/" and ":" are written as the locale's separators.
        const QString created =
            FormatDateTime(QStringLiteral("mm/dd/yyyy hh:nn"), NowLocal(), LocaleFormatSettings());
        const QString file = StoredPathToOsPath(IdFilename());
        QFile::remove(file);
        // GetPicDirIdFromFile looks for the space, the attribute name and the double quote exactly
        // as written here; a change in this layout has to be made there as well.
        SaveTextFile(file, "<AMPRO_ID PicDirID=\"" + FPicDirId + "\" Created=\"" + created + "\">", false);
    } catch (const std::exception&) {
        // A folder we may not write simply has no marker.
    }
}

// Sets the online state from the disk, claims the scan for this computer when nobody has it, and
// compares the marker with the id. A missing or unreadable id leads to a new marker, and an equal
// one changes nothing. The host and the row in the table stay as they are.
void TPicDir::CheckFolderAndMarker() {
    CvGuard("PicDir.CheckFolderAndMarker: ", [&] {
        // An offline folder leaves early, so its scan host and marker results keep their earlier
        // values.
        if (FPath.isEmpty() || !SafeDirectoryExists(StoredPathToOsPath(FPath))) {
            FOnline = false;
            return;
        }
        FOnline = true;
        if (FScanHost.isEmpty()) {
            FScanHost = ComputerName;
        }
        const QString marker = SafeFileExists(StoredPathToOsPath(IdFilename()))
                                   ? GetPicDirIdFromFile(StoredPathToOsPath(IdFilename()))
                                   : QString();
        if (marker.isEmpty()) {
            WriteIdFile();
        } else if (marker != FPicDirId && !(FOwner && FOwner->IsIdInUse(marker))) {
            // The different id is only noted; FPicDirId itself stays, and whoever reads FIdChanged
            // decides what follows. An id that another entry of the list uses is ignored, as
            // adopting it would give two folders the same id.
            FMarkerPicDirId = marker;
            FIdChanged = true;
        }
    });
}

void TPicDir::AddToDb(TCvDB& db) {
    CvGuard("PicDir.AddToDb: ", [&] {
        db.ExecSQL(
            QStringLiteral("insert into picture_dirs (picdir_id, hostname, picdir_path, descr, autoscan_sw, "
                           "save_orig, ignore_hidden_folders) ") +
            QStringLiteral(" values (") + QuotedString(FPicDirId) + u',' + QuotedString(FHostName) + u',' +
            QuotedString(FPath) + u',' + QuotedString(FDescr) + u',' + BoolToDb(FAutoScan) + u',' +
            BoolToDb(FSaveOrig) + u',' + BoolToDb(FIgnoreHiddenFolders) + u')');
        // From now on the row is found under this host name, which UpdateInDb needs for its where
        // clause.
        FStoredHostName = FHostName;
    });
}

// Looks for the row under the host name last stored, not the current one. If a folder moves from
// host A to B, the statement sets hostname to B where it is still A; searching for B would change
// no row.
void TPicDir::UpdateInDb(TCvDB& db) {
    CvGuard("PicDir.UpdateInDb: ", [&] {
        db.ExecSQL(QStringLiteral("update picture_dirs set hostname = ") + db.QuotedString(FHostName) + u',' +
                   QStringLiteral("picdir_path= ") + db.QuotedString(FPath) + u',' +
                   QStringLiteral("descr= ") + db.QuotedString(FDescr) + u',' +
                   QStringLiteral("autoscan_sw=") + BoolToDb(FAutoScan) + u',' +
                   QStringLiteral("save_orig=") + BoolToDb(FSaveOrig) + u',' +
                   QStringLiteral("ignore_hidden_folders=") + BoolToDb(FIgnoreHiddenFolders) +
                   QStringLiteral(" where picdir_id = ") + db.QuotedString(FPicDirId) +
                   QStringLiteral(" and ") + PicDirHostCondition(db, FStoredHostName));
        // Comes after the statement, so that a failed update leaves the old name in place and a
        // second try still finds the row.
        FStoredHostName = FHostName;
    });
}

// ---- TPicDirs -----------------------------------------------------------------------------------

TPicDirs::TPicDirs() = default;

TPicDirs::~TPicDirs() = default;

// Destroys the entries, so pointers from the lookup methods and any TPicDirMatcher built on this
// list must not be used afterwards.
void TPicDirs::Clear() {
    CvGuard("PicDirs.Clear: ", [&] { FDirList.clear(); });
}

void TPicDirs::Assign(const TPicDirs& source) {
    CvGuard("PicDirs.Assign: ", [&] {
        // Without this test Clear would empty the source before it is copied.
        if (&source == this) {
            return;
        }
        Clear();
        for (const auto& dir : source.FDirList) {
            auto copy = std::make_unique<TPicDir>(this);
            copy->Assign(*dir);
            FDirList.push_back(std::move(copy));
        }
    });
}

TPicDir* TPicDirs::GetPicDir(int index) const {
    return index >= 0 && index < GetCount() ? FDirList[std::size_t(index)].get() : nullptr;
}

// Appends without looking for the same id and host in the list. The host name counts as the stored
// one at once, so UpdateInDb works on an entry made for an existing row.
TPicDir* TPicDirs::AddPicDir(const QString& picdirId, const QString& hostName) {
    return CvGuard("PicDirs.AddPicDir: ", [&] {
        auto dir = std::make_unique<TPicDir>(this);
        dir->FPicDirId = picdirId;
        dir->FHostName = hostName;
        dir->FStoredHostName = hostName;
        FDirList.push_back(std::move(dir));
        return FDirList.back().get();
    });
}

// List order decides between several hits. The pointer still belongs to the list.
TPicDir* TPicDirs::FirstWith(const std::function<bool(const TPicDir&)>& test) const {
    for (const auto& dir : FDirList) {
        if (test(*dir)) {
            return dir.get();
        }
    }
    return nullptr;
}

// Takes any host, deleted folders included; since rows are told apart by id and host, another
// computer's folder may be the one found.
TPicDir* TPicDirs::LocatePicDirByIdOnly(const QString& picdirId) const {
    return FirstWith([&](const TPicDir& dir) { return dir.FPicDirId == picdirId; });
}

TPicDir* TPicDirs::LocateLocalPicDirById(const QString& picdirId) const {
    return FirstWith([&](const TPicDir& dir) { return dir.FPicDirId == picdirId && dir.IsForThisHost(); });
}

TPicDir* TPicDirs::LocatePicDirById(const QString& picdirId, const QString& hostName) const {
    return FirstWith(
        [&](const TPicDir& dir) { return dir.FPicDirId == picdirId && dir.IsForHost(hostName); });
}

TPicDir* TPicDirs::LocateDeletedPicDir(const QString& picdirId) const {
    return FirstWith([&](const TPicDir& dir) { return dir.FPicDirId == picdirId && dir.IsDeleted(); });
}

// Answers from the state kept in memory, without looking at the disk.
bool TPicDirs::IsPicDirOnline(const QString& picdirId) const {
    const TPicDir* dir = LocateLocalPicDirById(picdirId);
    return dir && !dir->FPath.isEmpty() && dir->FOnline;
}

int TPicDirs::OnlinePicDirCount(const QString& hostName) const {
    return CvGuard("TPicDirs.OnlinePicDirCount failed: ", [&] {
        int count = 0;
        for (const auto& dir : FDirList) {
            // Counts the folders of the given host and those shared by all, leaving out deleted
            // ones and those without a path.
            if (!dir->IsDeleted() && dir->FOnline && !dir->FPath.isEmpty() &&
                (dir->IsForAllHosts() || dir->IsForHost(hostName))) {
                ++count;
            }
        }
        return count;
    });
}

// With folders P1 and P7 for this computer the text is where picdir_id in ('P1','P7'), or not in
// when include is false. Shared folders count as this computer's.
QString TPicDirs::PicDirIdsAsWhereClause(bool include) const {
    return CvGuard("PicDirs.PicDirIdsAsWhereClause: ", [&] {
        QStringList ids;
        for (const auto& dir : FDirList) {
            if (dir->IsForThisHost()) {
                ids << QuotedString(dir->FPicDirId);
            }
        }
        // An empty list in parentheses is not valid SQL in common databases, so a condition that
        // matches no row is used instead, whatever include says.
        if (ids.isEmpty()) {
            return QStringLiteral(" where 0 = 1 ");
        }
        return QStringLiteral(" where picdir_id") + (include ? QString() : QStringLiteral(" not ")) +
               QStringLiteral(" in (") + ids.join(u',') + u')';
    });
}

// Inserts every entry without looking for existing rows and without a transaction of its own;
// after an error the rows before the failing one have already been sent.
void TPicDirs::SaveToDb(TCvDB& db) {
    CvGuard("TPicDirs.SaveToDb failed: ", [&] {
        for (const auto& dir : FDirList) {
            dir->AddToDb(db);
        }
    });
}

// Searches the folder albums in list order and returns the first group with this id; a null GUID
// is answered with null before any album is opened.
TCvGroup* TPicDirs::FindGroupById(const TGUID& guid) const {
    return CvGuard("TPicDirs.FindGroupById: ", [&]() -> TCvGroup* {
        if (IsNullGuid(guid)) {
            return nullptr;
        }
        std::vector<TCvGroup*> groups;
        for (const auto& dir : FDirList) {
            if (!dir->FFolderAlbum) {
                continue;
            }
            dir->FFolderAlbum->GenerateGroupList(groups);
            for (TCvGroup* group : groups) {
                if (group->Id == guid) {
                    return group;
                }
            }
        }
        return nullptr;
    });
}

// Slashes are normalised here but links are not resolved, whereas the folder keys are canonical. A
// path that reaches a folder by another name is therefore matched only if the caller resolves it
// first.
TPicDir* TPicDirs::DeterminePicDirFromPath(const QString& path, const QString& hostName,
                                           bool prefixMatch) const {
    return CvGuard("PicDirs.DeterminePicDirFromPath: ", [&]() -> TPicDir* {
        // Paths as the file system gives them need no copy; others are normalised first.
        if (!path.isEmpty() && path.endsWith(u'/') && !path.contains(u'\\')) {
            return MatchPicDir(path, hostName, prefixMatch);
        }
        return MatchPicDir(PicDirMatchPath(path), hostName, prefixMatch);
    });
}

// The first matching folder of the host wins at once, even over a shared folder with a longer
// path. For "/pics/2020/" the host's own "/pics/" is chosen before a shared "/pics/2020/".
// Otherwise the last matching shared folder is taken, and failing that the host's first folder
// without a path, so a result doesn't prove that the path matched.
TPicDir* TPicDirs::MatchPicDir(QStringView p, const QString& hostName, bool prefixMatch) const {
    TPicDir* pathless = nullptr;
    TPicDir* shared = nullptr;
    for (const auto& dir : FDirList) {
        const QString& d = dir->MatchKey();
        const bool matches = !d.isEmpty() && (prefixMatch ? p.startsWith(d) : p == d);
        if (SameHost(dir->FHostName, hostName)) {
            if (d.isEmpty()) {
                if (!pathless) {
                    pathless = dir.get();
                }
            } else if (matches) {
                return dir.get();
            }
        } else if (dir->FHostName.isEmpty() && matches) {
            shared = dir.get();
        }
    }
    return shared ? shared : pathless;
}

QString TPicDirs::FolderPicDirId(const QString& fileName, const QString& hostName) const {
    // Builds the whole matcher for one file; a loop over many files should keep one TPicDirMatcher
    // instead.
    return TPicDirMatcher(*this, hostName).FolderPicDirId(fileName);
}

// Sorts out once which folders can matter to this host, so that Match needs no host comparison or
// key check. It keeps pointers to the entries, so the list must outlive the matcher, and later
// changes to paths or hosts are not seen.
TPicDirMatcher::TPicDirMatcher(const TPicDirs& dirs, const QString& hostName) {
    for (const auto& dir : dirs.FDirList) {
        const bool own = SameHost(dir->FHostName, hostName);
        const QString& key = dir->MatchKey();
        if (own && key.isEmpty() && !FPathless) {
            FPathless = dir.get();
        }
        if (!key.isEmpty() && (own || dir->FHostName.isEmpty())) {
            FEntries.push_back({key, dir.get(), own});
        }
    }
}

// Has to choose as MatchPicDir does with prefixMatch set: first own match, last shared match, then
// the folder without a path. A change in one order belongs in the other too.
TPicDir* TPicDirMatcher::Match(QStringView folder) const {
    TPicDir* shared = nullptr;
    for (const TEntry& entry : FEntries) {
        if (folder.startsWith(entry.Key)) {
            if (entry.Own) {
                return entry.Dir;
            }
            shared = entry.Dir;
        }
    }
    return shared ? shared : FPathless;
}

// For "/pics/a/b.jpg" end becomes 8 and the folder is "/pics/a/", with its closing slash as the
// keys have it. A name without any delimiter gives an empty folder, which no key can match, so
// only the folder without a path remains.
QString TPicDirMatcher::FolderPicDirId(const QString& fileName) const {
    // The folder is the text up to the last delimiter; only names with "\\" need a copy.
    qsizetype end = 0;
    bool backslash = false;
    const QChar* text = fileName.constData();
    for (qsizetype i = 0; i < fileName.size(); ++i) {
        if (text[i] == u'/') {
            end = i + 1;
        } else if (text[i] == u'\\') {
            backslash = true;
        }
    }
    const TPicDir* dir = backslash ? Match(PicDirMatchPath(ExtractFilePath(fileName)))
                                   : Match(QStringView(fileName).left(end));
    return dir ? dir->FPicDirId : QString();
}

QString TPicDirs::DeterminePicDirIdFromPath(const QString& path, const QString& hostName,
                                            bool prefixMatch) const {
    const TPicDir* dir = DeterminePicDirFromPath(path, hostName, prefixMatch);
    return dir ? dir->FPicDirId : QString();
}

// Wants the watch folder itself, not a path below it. When none matches, the id may still be that
// of this computer's folder without a path, as MatchPicDir falls back to it.
QString TPicDirs::LocateIdByPath(const QString& path) const {
    return DeterminePicDirIdFromPath(path, UpperComputerName, false);
}

bool TPicDirs::IsPathWithinWatchFolders(const QString& path, bool ignoreOnline) const {
    return CvGuard("TPicDirs.IsPathWithinWatchFolders failed: ", [&] {
        if (path.isEmpty()) {
            return false;
        }
        const TPicDir* dir = DeterminePicDirFromPath(path, UpperComputerName, true);
        // The test for an empty path drops that fallback, which would otherwise make any path
        // count as lying within a watch folder.
        return dir && !dir->FPath.isEmpty() && (ignoreOnline || dir->FOnline);
    });
}

bool TPicDirs::IsWatchFolderPath(const QString& path) const {
    try {
        if (path.isEmpty()) {
            return false;
        }
        // Resolves the path as MatchKey does for the folders, so that both sides of the comparison
        // have the same form.
        const QString p = PicDirMatchPath(CanonicalPath(path));
        for (const auto& dir : FDirList) {
            if (dir->IsForThisHost() && !dir->FPath.isEmpty() && dir->MatchKey() == p) {
                return true;
            }
        }
    } catch (...) {
        // A path that cannot be resolved is no watch folder.
    }
    return false;
}

// Asks the reverse question: whether a watch folder of this computer, or a shared one, lies below
// the given path.
bool TPicDirs::DoesPathContainWatchFolders(const QString& path) const {
    return CvGuard("PicDirs.DoesPathContainWatchFolders: ", [&] {
        for (const auto& dir : FDirList) {
            if (dir->IsForThisHost() && !dir->FPath.isEmpty() && IsASubDir(dir->FPath, path)) {
                return true;
            }
        }
        return false;
    });
}

// Takes over folders that no computer scans yet, whether online or not; a scan host already set is
// left alone. The change is made in memory only.
void TPicDirs::ClaimUnclaimedScans() {
    for (const auto& dir : FDirList) {
        if (dir->IsForThisHost() && !dir->FPath.isEmpty() && dir->FScanHost.isEmpty()) {
            dir->FScanHost = ComputerName;
        }
    }
}

int TPicDirs::CountToScan() const {
    try {
        int count = 0;
        for (const auto& dir : FDirList) {
            if (!dir->FPath.isEmpty() && !dir->FScanTaken) {
                ++count;
            }
        }
        return count;
    } catch (...) {
        // Only counts the list in memory: nothing to lose.
        return 0;
    }
}

// Uses the same condition as CountToScan and doesn't mark the folder as taken. The caller has to
// see that FScanTaken is set, or the next call returns the same folder again.
TPicDir* TPicDirs::NextToScan() const {
    try {
        for (const auto& dir : FDirList) {
            if (!dir->FPath.isEmpty() && !dir->FScanTaken) {
                return dir.get();
            }
        }
    } catch (...) {
        // Only reads the list in memory: nothing to lose.
    }
    return nullptr;
}

// ---- Free routines ------------------------------------------------------------------------------

QString GetHostnameForPath(const QString& path) {
    try {
        // The empty name for a path that is not local makes the folder a shared one, which
        // IsForThisHost accepts on every computer.
        return IsDriveLocal(path) ? ComputerName : QString();
    } catch (const std::exception&) {
        // A path whose file system cannot be told is treated as shared, as a share would be.
        return {};
    }
}

// Gives an empty text for a missing or unopenable file, a missing key, an unfinished quote or an
// id outside the permitted form, so callers need to test only for empty.
QString GetPicDirIdFromFile(const QString& fileName) {
    return CvGuard("GetPicDirIdFromFile: ", [&] {
        QFile file(StoredPathToOsPath(fileName));
        if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
            return QString();
        }
        // Upper-casing lets the key match whatever its case in the file, and turns an id such as
        // p42 into the valid P42.
        const QString text = QString::fromLatin1(file.read(kMarkerReadLimit)).toUpper();
        static const QString key = QStringLiteral(" PICDIRID=");
        const int at = int(text.indexOf(key));
        if (at < 0) {
            return QString();
        }
        // The id starts after the opening double quote that follows the key.
        const int start = at + int(key.size()) + 1;
        // In a marker starting with AMPRO_ID after its bracket the key stands at 9 and is 10 long,
        // so start is 20; for P42 the closing quote is at 23 and three characters are taken.
        const int end = int(text.indexOf(u'"', start));
        if (start > text.size() || end < 0) {
            return QString();
        }
        const QString id = text.mid(start, end - start);
        return IsValidPicDirId(id) ? id : QString();
    });
}
