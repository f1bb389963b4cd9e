// TCvIndexFileBC: integrity check, duplicate removal, album order, compression, duplicate sets
// and resequencing.
#include "Library/Utils/library/LibraryIntegrity.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/LibraryContainer.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictRoutines.h"
#include "Library/Utils/pict/list/PictList.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

// Repairs and reorganises a library that is already in memory: its albums, their trees of groups,
// and the pictures that refer to both by GUID. The integrity check first removes or renumbers
// duplicates, then walks the remaining albums and pictures, so that references are tested against
// the albums that stay. Findings pass as text through TIntegrityLog, which writes into the
// caller's string and drops minor lines once that text is too long. The rest aligns album order
// with another library, drops deleted pictures, groups duplicates into a result list and renumbers
// pictures within albums. Database rows are touched only where CanWriteTo accepts the database.
const QString& kCrLf = TIntegrityLog::kCrLf;

// Keeps the trailing slash: "/pics/a/b.jpg" gives "/pics/a/". A name without "/" gives an empty
// folder.
QString FolderOf(const QString& fileName) {
    const qsizetype slash = fileName.lastIndexOf(u'/');
    return slash < 0 ? QString() : fileName.left(slash + 1);
}

// A range test, so it depends on the order of TCvGroupType: a new smart type must be declared
// between gtSmartDate and gtPhotoStream to pass here.
bool IsSmartGroupType(TCvGroupType type) {
    return type >= gtSmartDate && type <= gtPhotoStream;
}

// Finds the same album in another collection. The GUID decides first; the name is the fallback for
// an album that carries a different GUID there. Null when neither matches.
TCvAlbum* CounterpartAlbum(const TCvAlbums& albums, const TCvAlbum& album) {
    TCvAlbum* found = albums.FindAlbumById(album.Id);
    return found ? found : albums.FindAlbumByName(album.album_name);
}

// Flattens the tree with a parent ahead of its children. FixDuplicateGroupIds depends on this
// order, because the first group met with an ID is the one that keeps it.
void CollectGroups(TCvGroup& group, std::vector<TCvGroup*>& list) {
    list.push_back(&group);
    for (const auto& child : group.Children()) {
        CollectGroups(*child, list);
    }
}

} // namespace

// ---- Integrity ---------------------------------------------------------------------------------

void TCvIndexFileBC::CheckIntegry(TCvDB* db, QString& log) {
    // Albums are merged first, because that rewrites the album references the picture pass tests
    // later. Duplicate pictures also go before that pass, which then need not repair records about
    // to be dropped.
    CvGuard("CvIndexFileBC.CheckIntegry: ", [&] {
        log.clear();
        TIntegrityLog out(log);
        QString report;
        RemoveDupAlbums(report);
        out.AddReport(report);
        FixDuplicateGroupIds(report);
        out.AddReport(report);
        // RemoveDups appends to the report without clearing it, unlike the two calls before it.
        // Without this line the group ID findings would be logged twice.
        report.clear();
        RemoveDups(db, report);
        out.AddReport(report);
        for (int i = 0; i < FAlbums->GetCount(); ++i) {
            CheckAlbumIntegrity(*FAlbums->GetAlbum(i), out);
        }
        // The loop iterates the live list, so the checks on a picture may change that picture but
        // must not add pictures to the list or remove them.
        for (const auto& pict : FPictList->Picts()) {
            out.CheckLength();
            CheckPictIntegrity(*pict, out);
        }
    });
}

void TCvIndexFileBC::CheckAlbumIntegrity(TCvAlbum& album, TIntegrityLog& out) {
    const QString& name = album.album_name;
    if (!IsValidFilename(name)) {
        out.Add("Album (" + name + ") has invalid characters.  You should rename this album.");
    }
    TCvGroup* all = album.GetAllGroup();
    if (!all) {
        throw ECvException("CheckIntegrity: GetAllGroup should never return nil");
    }
    // The root group stands for the whole album and must be of type gtAll. It is repaired here
    // because the recursive check below starts at its children.
    if (all->GroupType != gtAll) {
        out.Add("Album (" + name + ") had invalid root-group (fixed).");
        all->GroupType = gtAll;
        album.SetModified(true);
    }
    for (const auto& child : all->Children()) {
        QString report;
        CheckUserGrpIntegrity(*child, report);
        out.AddReport(report);
    }
    // The root group carries the album's name. The comparison comes first so that an album already
    // in order is not marked as modified.
    if (all->Name != name) {
        all->SetName(name);
        album.SetModified(true);
        out.Add("Fixed Root-level group on album: " + name);
    }
    album.ReRank(false);
}

// Repairs one picture in place. Most findings are minor and vanish from a truncated log, though
// the repair itself is still made; a corrected folder ID is logged with Add and so is reported
// even then.
void TCvIndexFileBC::CheckPictIntegrity(TPict& pict, TIntegrityLog& out) {
    const QString& fileName = pict.FileName();
    const bool inWatch = FPicDirs->IsPathWithinWatchFolders(FolderOf(fileName), false);
    int albumCount = 0;
    CvGuard("CvIndexFileBC.CheckIntegry (Album cleanup): ", [&] {
        if (IsNullGuid(pict.Data.picture_id)) {
            pict.AssignGuid();
            out.AddMinor("Assigned picture ID to: " + fileName);
        }
        // Ratings above 5 are reset to 0, not clamped: a stored 7 becomes 0. The old value was
        // read beforehand so that the log can name it.
        const int rating = pict.GetRating();
        if (rating > 5) {
            pict.SetRating(0);
            out.AddMinor("Fixed bad rating (set to 0 from " + QString::number(rating) + ") for: " + fileName);
        }
        // Runs backwards because RemoveFromAlbum shortens the list being walked; going forwards
        // would skip the entry that slides into the freed place. The GUID is copied out first, so
        // it stays valid after its entry is gone.
        for (int i = pict.FAlbumIds.GetCount() - 1; i >= 0; --i) {
            const TGUID id = pict.FAlbumIds.GetGuid(i);
            if (FAlbums->FindAlbumById(id)) {
                ++albumCount;
                continue;
            }
            pict.RemoveFromAlbum(id);
            // The bad reference is removed in either case; being inside a watch folder decides
            // only whether the log mentions it.
            if (inWatch) {
                out.AddMinor("Removed Bad Album Reference from Pic: " + fileName);
            }
        }
        for (int i = pict.FArchiveIds.GetCount() - 1; i >= 0; --i) {
            const QString archiveId = pict.FArchiveIds.GetStrItem(i);
            if (!LocateArchiveById(archiveId)) {
                pict.RemoveFromArchive(archiveId);
                out.AddMinor("Removed bad ArchiveID from pic: " + fileName);
            }
        }
    });
    CvGuard("CvIndexFileBC.CheckIntegry (Group cleanup): ", [&] { CheckPictGroups(pict, inWatch, out); });
    if (pict.Data.published != 0 && albumCount == 0) {
        pict.SetPublishedToWeb(0);
        out.AddMinor("Unpublished picture (not in any album): " + fileName);
    }
    const QString picdirId = FPicDirs->FolderPicDirId(fileName, ComputerName);
    if (picdirId != pict.picdir_id) {
        pict.SetPicDirId(picdirId);
        out.Add("Fixed PicDirID for: " + fileName);
    }
    if (inWatch && pict.IsNew()) {
        pict.SetNewFlag(false);
        out.AddMinor("Removed New Indicator from : " + fileName);
    }
}

// Checks the picture's group references, again from the end because bad ones are removed on the
// way. A group that exists but has a bad name is reported and left as it is, and the line recurs
// for each picture in that group.
void TCvIndexFileBC::CheckPictGroups(TPict& pict, bool inWatch, TIntegrityLog& out) {
    for (int i = pict.FUserGrps.GetCount() - 1; i >= 0; --i) {
        const TGUID id = pict.FUserGrps.GetGuid(i);
        TCvGroup* group = FAlbums->FindGroupById(id);
        if (!group) {
            pict.RemoveFromGroup(id);
            if (inWatch) {
                out.AddMinor("Removed bad group reference from pic: " + pict.FileName());
            }
            continue;
        }
        TCvAlbum* album = group->Album();
        const QString albumName = album ? album->album_name : QString();
        if (!IsValidFilename(group->Name)) {
            out.AddMinor("Sub-album (" + group->Name + ") in the (" + albumName +
                         ") album has invalid characters.  You should rename this group.");
        }
        // Membership of a group implies membership of the album that owns it. A picture with the
        // group's ID but not the album's is therefore added to the album; the group reference
        // stays.
        if (album && !pict.IsInAlbum(album->Id)) {
            pict.AddToAlbum(album->Id, -1);
            out.Add(QStringLiteral("Fixed group/album reference (missing Album ID)."));
        }
    }
}

// Derives the type a group should have from its place: gtAll without a parent, a smart type inside
// a smart album, gtUserGrp elsewhere. The parent test must come first, or the root of a smart
// album would be turned into gtSmartDate. The function then recurses into the children.
void TCvIndexFileBC::CheckUserGrpIntegrity(TCvGroup& group, QString& report) {
    CvGuard("CvIndexFileBC.CheckUserGrpIntegrity: ", [&] {
        report.clear();
        TIntegrityLog out(report);
        const auto fix = [&](TCvGroupType type, const QString& line) {
            group.GroupType = type;
            if (TCvAlbum* album = group.Album()) {
                album->SetModified(true);
            }
            out.Add(line);
        };
        const QString& name = group.Name;
        if (!group.Parent()) {
            if (group.GroupType != gtAll) {
                fix(gtAll, "Sub-album (" + name + ") was not set to gtAll (Changed).");
            }
        } else if (group.Album() && group.Album()->is_smart) {
            if (!IsSmartGroupType(group.GroupType)) {
                fix(gtSmartDate, "Sub-album (" + name + ") was not set to smart type.");
            }
        } else if (group.GroupType != gtUserGrp) {
            fix(gtUserGrp, "Sub-album (" + name + ") was not set to User Group (changed).");
        }
        for (const auto& child : group.Children()) {
            // Each child needs a string of its own, since the call clears the one it is given;
            // passing the parent's report would wipe the lines collected so far.
            QString childReport;
            CheckUserGrpIntegrity(*child, childReport);
            out.AddReport(childReport);
        }
    });
}

void TCvIndexFileBC::FixDuplicateGroupIds(QString& report) {
    // GUIDs must be unique across all albums, not just within one, so the set of seen IDs outlives
    // the album loop. If groups G1 and G2 share an ID, G1 keeps it when it is met first and G2
    // gets a new one.
    report.clear();
    try {
        QSet<QString> seen;
        for (int i = 0; i < FAlbums->GetCount(); ++i) {
            std::vector<TCvGroup*> groups;
            for (const auto& root : FAlbums->GetAlbum(i)->RootGroups()) {
                CollectGroups(*root, groups);
            }
            for (TCvGroup* group : groups) {
                const QString id = group->GetGroupIdStr();
                if (seen.contains(id)) {
                    AssignNewGroupId(*group);
                    report += kCrLf + "Fixed duplicate Group ID for: " + group->Name;
                } else {
                    seen.insert(id);
                }
            }
        }
    } catch (...) {
        // A repair pass: what it could not fix stays as it was.
    }
}

void TCvIndexFileBC::AssignNewGroupId(TCvGroup& group) {
    try {
        // Copied before SetId overwrites it, because the picture loop below still searches by the
        // old ID.
        const TGUID oldId = group.Id;
        TGUID newId{};
        NewGuid(newId);
        group.SetId(newId);
        if (TCvAlbum* album = group.Album()) {
            album->SetModified(true);
        }
        // A shared ID does not tell which of the two groups a picture was meant for. Its pictures
        // therefore keep the old reference and gain the new one, which leaves them in both groups.
        for (const auto& pict : FPictList->Picts()) {
            if (pict->IsInGroup(oldId)) {
                pict->AddToGroup(newId);
            }
        }
    } catch (...) {
        // Never raises: callers run it inside repair passes.
    }
}

// ---- Duplicate pictures and albums -----------------------------------------------------------

void TCvIndexFileBC::RemoveDups(TCvDB* db, QString& report) {
    CvGuard("PictList.RemoveDups: ", [&] {
        QHash<QString, TGUID> names; // file name -> GUID of the picture kept
        names.reserve(FPictList->Count());
        QSet<TGUID> ids;
        // Walking from the end keeps the last picture of a name and makes removal by index
        // harmless to the indexes still to come. With files a, b, a at 0, 1, 2, the picture at 2
        // is kept and the one at 0 removed. Names compare exactly, including case.
        for (int i = FPictList->Count() - 1; i >= 0; --i) {
            TPict* pict = FPictList->GetPict(i);
            const auto name = names.constFind(pict->FileName());
            if (name != names.constEnd()) {
                report += kCrLf + "Removed dup filename picture: " + pict->FileName();
                // A repeat that shares the kept picture's GUID shares its row too.
                if (CanWriteTo(db) && *name != pict->GetId()) {
                    pict->DeleteFromDb(*db);
                }
                FPictList->RemovePicFromList(i);
                continue;
            }
            names.insert(pict->FileName(), pict->GetId());
            try {
                // Reached by a picture whose file name is new but whose GUID may be taken. It is
                // dropped from memory without deleting a row, because the row under that GUID also
                // belongs to the picture kept.
                if (ids.contains(pict->GetId())) {
                    report += kCrLf + "Removed dup ID picture: " + pict->FileName();
                    FPictList->RemovePicFromList(i);
                } else {
                    ids.insert(pict->GetId());
                }
            } catch (...) {
                // The GUID test is best effort; the picture stays.
            }
        }
    });
}

void TCvIndexFileBC::RemoveDupAlbums(QString& report) {
    CvGuard("CvIndexFileBC.RemoveDupAlbums: ", [&] {
        report.clear();
        QSet<QString> ids;
        QHash<QString, TCvAlbum*> names; // upper-case name -> album kept
        // Of several albums with one ID or one name, the last in the list survives. For "Trip" at
        // 0 and "TRIP" at 1 with different IDs, album 1 stays, the pictures of album 0 are moved
        // over to it, and album 0 is removed. Album names compare without case.
        for (int i = FAlbums->GetCount() - 1; i >= 0; --i) {
            TCvAlbum* album = FAlbums->GetAlbum(i);
            const QString id = album->GetAlbumIdStr();
            const QString upper = album->album_name.toUpper();
            if (!ids.contains(id)) {
                ids.insert(id);
                // A reference to the slot in the hash, created as null when the name is new, so
                // assigning to it registers the album. Nothing may be inserted into names while it
                // is in use.
                TCvAlbum*& kept = names[upper];
                if (!kept) {
                    kept = album;
                    continue;
                }
                // Needed only when the IDs differ: an album dropped for a repeated ID leaves
                // references that already point to its surviving twin. It must run before
                // RemoveAlbum, while the album's ID can still be read.
                FixAlbumIdRefs(album->Id, kept->Id);
            }
            report += kCrLf + "Removed duplicate album: " + album->album_name;
            FLastAlbumSeq.remove(album->Id);
            FAlbums->RemoveAlbum(i);
        }
    });
}

void TCvIndexFileBC::FixAlbumIdRefs(const TGUID& fromId, const TGUID& toId) {
    CvGuard("CvIndexFileBC.FixAlbumIdRefs failed: ", [&] {
        for (const auto& pict : FPictList->Picts()) {
            if (pict->IsInAlbum(fromId)) {
                pict->RemoveFromAlbum(fromId);
                pict->AddToAlbum(toId, -1);
            }
        }
        // The entry for the target album predates the pictures just moved into it, so it is
        // dropped after the loop.
        FLastAlbumSeq.remove(toId);
    });
}

// Returns true when the albums already stood in the other library's order, and false when
// something had to be moved, even though the order has been corrected by then. Both libraries lose
// their duplicate albums first, so that a lookup by ID or name has one answer. With fewer than two
// albums on either side there is nothing to compare.
bool TCvIndexFileBC::CheckRelativeOrder(TCvIndexFileBC& other, bool markReorder) {
    return CvGuard("TCvIndexFileBC.CheckRelativeOrder: ", [&] {
        QString dropped;
        RemoveDupAlbums(dropped);
        other.RemoveDupAlbums(dropped);
        if (FAlbums->GetCount() <= 1 || other.FAlbums->GetCount() <= 1) {
            return true;
        }
        bool anyMoved = false;
        // Each pass moves at most one album and then starts again from the top. The cap makes the
        // loop end even if the passes do not settle.
        constexpr int kMaxPasses = 100000;
        for (int pass = 0; pass < kMaxPasses && ReorderPass(*other.FAlbums, markReorder); ++pass) {
            anyMoved = true;
        }
        return !anyMoved;
    });
}

// Looks for the first pair a, b in the other library whose counterparts stand the wrong way round
// here, fixes that pair and returns true. False means that no such pair is left.
bool TCvIndexFileBC::ReorderPass(const TCvAlbums& other, bool markReorder) {
    for (int i = 0; i <= other.GetCount() - 2; ++i) {
        TCvAlbum* a = other.FirstAutoAlbum(i, *FAlbums);
        if (!a) {
            continue;
        }
        TCvAlbum* b = other.FirstAutoAlbum(other.IndexOf(a) + 1, *FAlbums);
        if (!b) {
            continue;
        }
        TCvAlbum* mineA = CounterpartAlbum(*FAlbums, *a);
        TCvAlbum* mineB = CounterpartAlbum(*FAlbums, *b);
        if (!mineA || !mineB || FAlbums->IndexOf(mineB) > FAlbums->IndexOf(mineA)) {
            continue;
        }
        // Moves mineB down one place at a time until it has passed mineA. From B, X, A the steps
        // give X, B, A and then X, A, B. Both indexes are looked up anew at each step, since every
        // move shifts them.
        for (int at = FAlbums->IndexOf(mineB);
             at < FAlbums->GetCount() - 1 && FAlbums->IndexOf(mineB) < FAlbums->IndexOf(mineA); ++at) {
            FAlbums->Move(at, at + 1);
        }
        // A merge action already set on the album is kept; the reorder mark is placed only where
        // none is pending.
        if (markReorder && mineB->MergeAction == kMergeNone) {
            mineB->MergeAction = kMergeUpdate;
            mineB->MergeDetail = QStringLiteral("Reorder");
        }
        return true;
    }
    return false;
}

// ---- Deleted pictures ------------------------------------------------------------------------

int TCvIndexFileBC::Compress(TCvDB* db, bool keepArchived, bool removeDefaultFolderPictures) {
    // Drops deleted pictures and returns how many pictures went. keepArchived spares a deleted
    // picture that is archived, but only from the first rule: the default-folder rule can still
    // remove it.
    return CvGuard("IndexFileBC.Compress : ", [&] {
        SetModified(true);
        QString pathlessId;
        for (const auto& dir : FPicDirs->FDirList) {
            if (dir->IsForThisHost() && !dir->IsDeleted() && dir->FPath.isEmpty()) {
                pathlessId = dir->FPicDirId;
                break;
            }
        }
        const auto removes = [&](const TPict& pict) {
            if (pict.Data.deleted != 0 && !(keepArchived && pict.GetArchived())) {
                return true;
            }
            return removeDefaultFolderPictures && pict.picdir_id == pathlessId;
        };
        const bool write = CanWriteTo(db);
        int removed = 0;
        const auto removeAll = [&] {
            // Goes backwards so that removing index i leaves the lower ones valid. The row is
            // deleted first, because that call needs the picture object which the list then gives
            // up.
            for (int i = FPictList->Count() - 1; i >= 0; --i) {
                TPict* pict = FPictList->GetPict(i);
                if (!removes(*pict)) {
                    continue;
                }
                if (write) {
                    pict->DeleteFromDb(*db);
                }
                FPictList->RemovePicFromList(i);
                ++removed;
            }
        };
        // The rows already deleted match the pictures already dropped, so a failure commits too.
        if (write) {
            CommitEvenOnFailure(*db, removeAll);
        } else {
            removeAll();
        }
        return removed;
    });
}

// ---- Duplicate sets ----------------------------------------------------------------------------

namespace {

// One row of behaviour per match mode. Compare must place pictures with equal keys next to each
// other, and SameKey must read the field that SetKey writes; otherwise BuildDupList would split
// one set into several.
struct TDupModeInfo {
    int (*Compare)(const TPict*, const TPict*);
    // Pictures the mode leaves out of every set.
    bool (*LeftOut)(const TPict&);
    bool (*SameKey)(const TDupObject&, const TPict&);
    void (*SetKey)(TDupObject&, const TPict&);
};

// Without a slash lastIndexOf gives -1, so mid(0) returns the whole name. "/a/x.jpg" and
// "/b/x.jpg" both give "x.jpg" and so count as duplicates by name.
QString NameOnly(const QString& fileName) {
    return fileName.mid(fileName.lastIndexOf(u'/') + 1);
}

const TDupModeInfo& DupMode(TDupMatchMode mode) {
    static const TDupModeInfo modes[] = {
        {PictCRCCompare, [](const TPict& p) { return p.GetCrc() == 0; },
         [](const TDupObject& d, const TPict& p) { return d.FCrcKey == p.GetCrc(); },
         [](TDupObject& d, const TPict& p) { d.FCrcKey = p.GetCrc(); }},
        {PictImageCRCCompare, [](const TPict& p) { return p.image_crc == 0; },
         [](const TDupObject& d, const TPict& p) { return d.FImageCrcKey == p.image_crc; },
         [](TDupObject& d, const TPict& p) { d.FImageCrcKey = p.image_crc; }},
        {PictFileSizeCompare, [](const TPict& p) { return p.Data.filesize == 0; },
         [](const TDupObject& d, const TPict& p) { return d.FSizeKey == qint64(p.Data.filesize); },
         [](TDupObject& d, const TPict& p) { d.FSizeKey = p.Data.filesize; }},
        {PictFilenameCompare, [](const TPict&) { return false; },
         [](const TDupObject& d, const TPict& p) { return d.FNameKey == NameOnly(p.FileName()); },
         [](TDupObject& d, const TPict& p) { d.FNameKey = NameOnly(p.FileName()); }},
        {PictDateCompare, [](const TPict&) { return false; },
         [](const TDupObject& d, const TPict& p) { return d.FDateKey == p.Data.pict_date; },
         [](TDupObject& d, const TPict& p) { d.FDateKey = p.Data.pict_date; }},
    };
    // The mode is used directly as an index, so the table rows must follow the order of
    // TDupMatchMode, and a value past the last row must be refused here.
    if (mode > dmPictDate) {
        throw ECvException("Unknown duplicate match mode: " + QString::number(int(mode)));
    }
    return modes[mode];
}

} // namespace

void TCvIndexFileBC::BuildDupList(TPictList& result, TDupMatchMode mode) {
    CvGuard("TCvIndexFileBC.BuildDupList failed: ", [&] {
        const TDupModeInfo& info = DupMode(mode);
        result.Clear();
        std::vector<TPict*> candidates;
        for (const auto& pict : FPictList->Picts()) {
            if (pict->Data.deleted == 0 && pict->FOnline) {
                pict->FIsDup = false;
                candidates.push_back(pict.get());
            }
        }
        // Sorting brings equal keys together, which is why the loop below compares a picture with
        // the newest set alone. For CRCs 0, 7, 7, 9 it skips the 0 and builds the sets {7, 7} and
        // {9}; the second is discarded later because it has one member.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [&](const TPict* a, const TPict* b) { return info.Compare(a, b) < 0; });
        std::vector<std::unique_ptr<TDupObject>> sets;
        for (TPict* pict : candidates) {
            if (!info.LeftOut(*pict)) {
                if (sets.empty() || !info.SameKey(*sets.back(), *pict)) {
                    sets.push_back(std::make_unique<TDupObject>(quint8(mode)));
                    info.SetKey(*sets.back(), *pict);
                }
                sets.back()->FPictures.push_back(pict);
            }
            // Every mode advances the progress bar once per picture, so it fills evenly.
            if (FOnProgress) {
                FOnProgress(*this);
            }
        }
        // Takes the sets from last to first, so the result receives them in descending order of
        // the sort key.
        for (auto set = sets.rbegin(); set != sets.rend(); ++set) {
            AddDupSetToResult(**set, result);
        }
    });
}

// Puts one copy of the master into the result and hangs the other members on it. Those are
// pointers to the library's own pictures, not copies, so the result must not be used after they
// are destroyed.
void TCvIndexFileBC::AddDupSetToResult(TDupObject& set, TPictList& result) {
    if (set.FPictures.size() < 2) {
        return;
    }
    TPict* master = set.ChooseMaster();
    result.AddPictCopy(*master);
    // The duplicates must hang on the copy inside the result, not on the library's master, so the
    // copy is looked up again by the GUID it shares with the master.
    TPict* copy = result.LocatePicById(master->GetId());
    if (!copy) {
        throw ECvException("Unable to copy duplicate master: " + master->FileName());
    }
    std::vector<TPict*>& dups = copy->EnsureDups();
    for (TPict* pict : set.FPictures) {
        if (pict != master) {
            dups.push_back(pict);
        }
    }
}

// ---- Resequencing ----------------------------------------------------------------------------

namespace {

constexpr float kFirstSeq = 5000;
constexpr float kSeqStep = 100;

// Numbers the pictures in the order given: 5000, 5100, 5200 and so on. The gaps leave room to
// place a picture between two neighbours without renumbering the rest.
void Renumber(const std::vector<TPict*>& picts, const TGUID& albumId) {
    for (std::size_t i = 0; i < picts.size(); ++i) {
        picts[i]->SetAlbumSeq(albumId, kFirstSeq + kSeqStep * float(i));
    }
}

} // namespace

void TCvIndexFileBC::ResequenceFilteredPics(const TGUID& albumId) {
    // Takes the filtered list in its present order, so whatever order it has now becomes the
    // sequence stored for the album.
    CvGuard("PictList.ResequenceFilteredPics: ", [&] { Renumber(FPictList->FilteredPicts(), albumId); });
}

// Renumbers an album while keeping the sequence its pictures already have. A null album applies no
// criteria and stores the numbers under NullGuid.
void TCvIndexFileBC::ResequenceAlbum(TCvAlbum* album) {
    CvGuard("PictList.ResequenceAlbum: ", [&] {
        const TGUID albumId = album ? album->Id : NullGuid;
        TPicFilter filter;
        if (album) {
            filter.AddIdCriteria(fdcAlbumGroup, fdoIs, albumId);
        }
        std::vector<TPict*> picts;
        FPictList->BuildFilteredList(picts, &filter);
        const TPictAttrType order = FPictList->CurSortOrder();
        const bool asc = FPictList->CurSortAsc();
        // PictSortInList receives just two pictures and takes its order from the current sort
        // setting, so that is switched to the user sequence for the sort. The old setting is put
        // back on both the normal path and the failing one.
        FPictList->SetCurSort(atUserSeq, true);
        try {
            std::stable_sort(picts.begin(), picts.end(),
                             [](const TPict* a, const TPict* b) { return PictSortInList(a, b) < 0; });
        } catch (...) {
            FPictList->SetCurSort(order, asc);
            throw;
        }
        FPictList->SetCurSort(order, asc);
        Renumber(picts, albumId);
    });
}

void TCvIndexFileBC::ResequenceAllAlbums() {
    CvGuard("CvIndexFileBC.ResequenceAllAlbums: ", [&] {
        ResequenceAlbum(nullptr);
        for (int i = 0; i < FAlbums->GetCount(); ++i) {
            TCvAlbum* album = FAlbums->GetAlbum(i);
            // Albums sorted by another attribute do not take their order from the sequence
            // numbers, so they are left alone.
            if (album->sort_order == atUserSeq) {
                ResequenceAlbum(album);
            }
        }
    });
}

// ---- The integrity log ------------------------------------------------------------------------

void TIntegrityLog::AddReport(const QString& report) {
    // The repair passes put a line break before each line they report, while Add supplies its own
    // separator. Stripping the leading breaks avoids blank lines in the log, and a report with
    // nothing else in it adds nothing.
    QString lines = report;
    while (lines.startsWith(kCrLf)) {
        lines.remove(0, kCrLf.size());
    }
    if (!lines.isEmpty()) {
        Add(lines);
    }
}

void TIntegrityLog::Add(const QString& line) {
    if (!FText.isEmpty()) {
        FText += kCrLf;
    }
    FText += line;
}

// Suppressed after truncation, whereas Add keeps writing, so important repairs still appear below
// the truncation notice.
void TIntegrityLog::AddMinor(const QString& line) {
    if (!FTruncated) {
        Add(line);
    }
}

// Called between pictures and not on each added line, so the text can pass kMaxLogLength by what
// the preceding steps wrote. The flag ensures that the notice is written once.
void TIntegrityLog::CheckLength() {
    if (!FTruncated && FText.size() > kMaxLogLength) {
        Add(QStringLiteral("<Log was too long ... rest of the log was truncated>"));
        FTruncated = true;
    }
}
