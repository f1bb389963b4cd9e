// The two-way comparison of the library sync: which albums, pictures and account details change
// on this computer (source) and online (destination).
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "online/sync/IndexMerge.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Builds two lists of changes, FSrcMods for this computer and FDestMods for the online side, out
// of copies of albums and pictures that each carry a merge action. ComputeMerge must run first, as
// it sets the two indexes, the change lists' folders and the options that the other steps read.
// Albums come before pictures, because the album step leaves relinked picture copies in FSrcMods
// and a set of deleted albums that the picture step consults. Where both sides have a picture, the
// later modification time usually wins, after TimeDelta has moved the local time onto the
// service's clock.
constexpr double kDateTolerance = 1e-8;

// Album names compared without case; only a name no other album of its side has is a match.
QHash<QString, int> NameCounts(const TCvAlbums& albums) {
    // Keys are upper-cased, so "Trip" and "TRIP" share one entry with count 2 and neither can
    // later be matched by name. System albums are left out and so never make a name ambiguous.
    QHash<QString, int> counts;
    for (int i = 0; i < albums.GetCount(); ++i) {
        const TCvAlbum* album = albums.GetAlbum(i);
        if (!album->IsSystemAlbum) {
            ++counts[album->album_name.toUpper()];
        }
    }
    return counts;
}

// Returns null unless the name occurs exactly once on both sides. An absent name reads as 0 from
// the hash, so a missing name and a duplicated one are refused by the same test.
TCvAlbum* UniqueNameMatch(const TCvAlbums& albums, const QHash<QString, int>& counts,
                          const QHash<QString, int>& otherCounts, const QString& name) {
    const QString key = name.toUpper();
    if (counts.value(key) != 1 || otherCounts.value(key) != 1) {
        return nullptr;
    }
    return albums.FindAlbumByName(name);
}

// The order of the keywords matters but their case does not: "Sea, Sun" equals "SEA, sun" but
// differs from "Sun, Sea".
bool KeywordListsEqual(const QStringList& a, const QStringList& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].compare(b[i], Qt::CaseInsensitive) != 0) {
            return false;
        }
    }
    return true;
}

// The byte order has no meaning of its own. It only gives both sides the same sort order, so that
// sorted id lists can be compared position by position.
bool GuidLess(const TGUID& a, const TGUID& b) {
    return std::memcmp(&a, &b, sizeof(TGUID)) < 0;
}

// One album membership of a picture. Sorting looks at Id alone, because Pos is compared in a
// separate step once the ids are known to agree.
struct TMembership {
    TGUID Id;
    float Pos;
    bool operator<(const TMembership& o) const { return GuidLess(Id, o.Id); }
};

// The input is a fraction of a day: 0.01 gives "0.01000 = 14 mins", since 0.01 * 1440 is 14.4 and
// is rounded to the nearest minute.
QString DaysText(double days) {
    return QString::number(std::fabs(days), 'f', 5) + " = " + QString::number(std::lround(days * 24 * 60)) +
           " mins";
}

} // namespace

void TIndexMerge::ComputeMerge(TCvIndexFile* src, TCvIndexFile* dest, bool applyToDest, bool applyToSrc) {
    // Cleared before the work and set only after the guarded block, so an exception that leaves
    // the guard also leaves the result marked as not computed.
    FComputedOk = false;
    CvGuard("IndexMerge.ComputeMerge : ", [&] {
        if (!src || !dest) {
            throw ECvPlainError(
                QStringLiteral("Must specify a source and destination index file to merge !"));
        }
        ErrorText.clear();
        FSrcIndex = src;
        FDestIndex = dest;
        ApplyToDest = applyToDest;
        ApplyToSrc = applyToSrc;
        FSrcMods->GetPicDirs().Assign(src->GetPicDirs());
        FDestMods->GetPicDirs().Assign(dest->GetPicDirs());
        // The order of these calls matters. The picture step needs FAlbumsDeletedHere and the
        // relinked copies from the album step, and the statistics can be counted only when the
        // actions are final.
        FillFolderPrefixes();
        ComputeAlbumMerges();
        ComputePictureMerges();
        ComputeUserMerge();
        FSrcMods->RecomputeModStats();
        FDestMods->RecomputeModStats();
    });
    FComputedOk = true;
}

// Collects the distinct root folders that online pictures came from, in order of first appearance.
// The root is what precedes the relative folder in the original path: with "C:\Pics\2020\a.jpg"
// and a relative folder of "2020\", it is "C:\Pics\". Pictures without a relative folder, or whose
// path does not contain it, add nothing.
void TIndexMerge::FillFolderPrefixes() {
    FolderPrefixes.clear();
    QSet<QString> seen;
    for (const auto& p : FDestIndex->GetPictList().Picts()) {
        const QString relative = p->Locsub();
        if (relative.isEmpty()) {
            continue;
        }
        const QString orig = p->GetOrigFilename();
        const qsizetype at = orig.indexOf(relative);
        if (at < 0) {
            continue;
        }
        const QString prefix = IncludeTrailingPathDelimiter(orig.left(at));
        if (!seen.contains(prefix)) {
            seen.insert(prefix);
            FolderPrefixes << prefix;
        }
    }
}

// Works on copies in the two change lists, so the indexes keep their own user data. Only the
// source copy can receive an update action; the destination copy stays at 0.
void TIndexMerge::ComputeUserMerge() {
    CvGuard("IndexMerge.ComputeUserMerge : ", [&] {
        TCvUser& srcUser = FSrcMods->GetUser();
        TCvUser& destUser = FDestMods->GetUser();
        srcUser.Assign(FSrcIndex->GetUser());
        destUser.Assign(FDestIndex->GetUser());
        // Reset after Assign, so that no flag or action carried over from an index is taken for a
        // result of this comparison.
        srcUser.WriteSecrets = destUser.WriteSecrets = false;
        srcUser.MergeAction = destUser.MergeAction = 0;
        if (srcUser.LastName != destUser.LastName || srcUser.FirstName != destUser.FirstName ||
            srcUser.EMailAddress != destUser.EMailAddress ||
            // Indexes from the service never carry the password: only one it gives counts.
            (!destUser.Password.isEmpty() && srcUser.Password != destUser.Password)) {
            // The online account's details always win.
            srcUser.AssignAccountInfo(destUser);
            srcUser.MergeAction = kMergeUpdate;
        }
    });
}

// ---- Albums ---------------------------------------------------------------------------------

bool TIndexMerge::FollowAlbumOrder(TCvAlbums& albums, const TCvAlbums& reference) {
    std::vector<std::pair<int, TCvAlbum*>> order;
    for (int i = 0; i < albums.GetCount(); ++i) {
        TCvAlbum* album = albums.GetAlbum(i);
        TCvAlbum* match = reference.FindAlbumById(album->AlbumId());
        // The sort key is the album's position in the reference, or a value past its end when it
        // is unknown there. With reference A, B, C and albums X, C, A the keys are 3, 2, 0, which
        // gives A, C, X. Adding i keeps unknown albums in their present order.
        order.emplace_back(match ? reference.IndexOf(match) : reference.GetCount() + i, album);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    bool moved = false;
    for (int target = 0; target < int(order.size()); ++target) {
        // The position is looked up afresh for each album because every Move shifts others. Slots
        // before target are already final, so an album is only ever moved towards the front.
        const int from = albums.IndexOf(order[std::size_t(target)].second);
        if (from != target) {
            albums.Move(from, target);
            moved = true;
        }
    }
    return moved;
}

// Pairs albums by id first and by unique name second; what remains is handled as existing on one
// side only. The second loop repeats both tests from the destination's side, so a pair already
// handled is not set up twice.
void TIndexMerge::ComputeAlbumMerges() {
    CvGuard("IndexMerge.ComputeAlbumMerges : ", [&] {
        TCvAlbums& srcAlbums = FSrcIndex->GetAlbums();
        TCvAlbums& destAlbums = FDestIndex->GetAlbums();
        // The change lists need these times for the AlbumOrder decision at the end, which reads
        // them from there and not from the indexes.
        FSrcMods->GetAlbums().ModDt = srcAlbums.ModDt;
        FDestMods->GetAlbums().ModDt = destAlbums.ModDt;
        // Filled by SetupMergedAlbum and read by PictureBelongsOnDest, so entries of an earlier
        // run must not remain.
        FAlbumsDeletedHere.clear();
        const QHash<QString, int> srcNames = NameCounts(srcAlbums);
        const QHash<QString, int> destNames = NameCounts(destAlbums);

        for (int i = 0; i < srcAlbums.GetCount(); ++i) {
            TCvAlbum* src = srcAlbums.GetAlbum(i);
            if (src->IsSystemAlbum) {
                continue;
            }
            if (TCvAlbum* dest = destAlbums.FindAlbumById(src->AlbumId())) {
                SetupMergedAlbum(src, dest);
            } else if (TCvAlbum* named = UniqueNameMatch(destAlbums, destNames, srcNames, src->album_name)) {
                // Same name but different ids: the online id wins. The source list gets a copy of
                // the online album, and no entry is added for the destination, which already has
                // the right id.
                TCvAlbum* copy = FSrcMods->GetAlbums().Add();
                copy->Assign(*named);
                copy->MergeAction = kMergeUpdateId;
                copy->MergeDetail = QStringLiteral("Update album id");
                // Pictures refer to albums by id, so each one in the renumbered album needs a copy
                // with the new id. A picture in two such albums gets one copy, since SrcModsCopy
                // returns the first again and both replacements collect in it.
                for (const auto& pict : FSrcIndex->GetPictList().Picts()) {
                    const int at = pict->FAlbumIds.IndexOf(src->AlbumId());
                    if (at < 0) {
                        continue;
                    }
                    TPict* pc = SrcModsCopy(*pict);
                    const int copyAt = pc->FAlbumIds.IndexOf(src->AlbumId());
                    if (copyAt >= 0) {
                        pc->FAlbumIds.SetGuid(copyAt, named->AlbumId());
                    }
                    pc->Data.merge = pmaUpdate;
                    pc->SetMergeDescr(QStringLiteral("Relink to album"));
                }
            } else {
                SetupMergedAlbum(src, nullptr);
            }
        }
        for (int i = 0; i < destAlbums.GetCount(); ++i) {
            TCvAlbum* dest = destAlbums.GetAlbum(i);
            if (dest->IsSystemAlbum || srcAlbums.FindAlbumById(dest->AlbumId()) ||
                UniqueNameMatch(srcAlbums, srcNames, destNames, dest->album_name)) {
                continue;
            }
            SetupMergedAlbum(nullptr, dest);
        }
        // The model's own reordering also merges albums of one name; here no album may be lost.
        FollowAlbumOrder(FSrcMods->GetAlbums(), srcAlbums);
        FollowAlbumOrder(FDestMods->GetAlbums(), destAlbums);
        if (AlbumOrder) {
            // Both times are put on the service's clock, and a tie keeps the order of this
            // computer. With TimeDelta 0.01, a local time of 100.000 beats an online time of
            // 100.005, because 100.010 is compared.
            if (FSrcMods->GetAlbums().ModDt + TimeDelta >= FDestMods->GetAlbums().ModDt) {
                FollowAlbumOrder(FDestMods->GetAlbums(), FSrcMods->GetAlbums());
            } else {
                FollowAlbumOrder(FSrcMods->GetAlbums(), FDestMods->GetAlbums());
            }
        }
    });
}

// Covers three cases: a pair, an online album alone and a local album alone. For a single album,
// the entry on the side that has it may say delete, while an add entry goes to the side that lacks
// it. Passing two null pointers throws.
void TIndexMerge::SetupMergedAlbum(TCvAlbum* src, TCvAlbum* dest) {
    CvGuard("IndexMerge.SetupMergedAlbum : ", [&] {
        if (!src && !dest) {
            throw ECvPlainError(
                QStringLiteral("SetupMergedAlbums: At least src or dest album must be specified !"));
        }
        if (src && dest) {
            TCvAlbum* s = FSrcMods->GetAlbums().Add();
            s->Assign(*src);
            TCvAlbum* d = FDestMods->GetAlbums().Add();
            d->Assign(*dest);
            s->ComputeMergeActions(*d, TimeDelta);
            return;
        }
        if (dest) {
            TCvAlbum* d = FDestMods->GetAlbums().Add();
            d->AssignWithoutChildren(*dest);
            d->MergeAction = kMergeNone;
            // With sync mode 2 an album found only online stays there: its entry keeps no action
            // and nothing is added for this computer.
            if (dest->GetSyncMode() != 2) {
                // The time limit is 0 and not the album's modification time, so a later edit
                // online does not outweigh the deletion recorded here.
                if (FSrcIndex->WasDeletedAfter(dest->AlbumId(), 0)) {
                    d->MergeAction = kMergeDelete;
                } else {
                    TCvAlbum* s = FSrcMods->GetAlbums().Add();
                    s->Assign(*dest);
                    s->MergeAction = kMergeAdd;
                }
            }
            return;
        }
        // Smart albums and albums without published pictures are dropped before any entry is made,
        // so they cause no action on either side.
        if (src->is_smart || !src->HasPublishedPictures()) {
            return;
        }
        TCvAlbum* s = FSrcMods->GetAlbums().Add();
        s->Assign(*src);
        s->MergeAction = kMergeNone;
        if (src->GetSyncMode() != 1) {
            if (FDestIndex->WasDeletedAfter(src->AlbumId(), 0)) {
                s->MergeAction = kMergeDelete;
                // Remembered because the source index still holds the album during the picture
                // step. Without this, its pictures would still count as belonging online through
                // it.
                FAlbumsDeletedHere.insert(src->AlbumId());
            } else {
                TCvAlbum* d = FDestMods->GetAlbums().Add();
                d->Assign(*src);
                d->MergeAction = kMergeAdd;
            }
        }
    });
}

// ---- Pictures -------------------------------------------------------------------------------

TPict* TIndexMerge::SrcModsCopy(const TPict& src) {
    if (TPict* copy = FSrcMods->GetPictList().LocatePicById(src.GetId())) {
        return copy;
    }
    return AddCopyToSrcMods(src);
}

void TIndexMerge::ComputePictureMerges() {
    CvGuard("IndexMerge.ComputePictureMerges : ", [&] {
        TPictList& srcList = FSrcIndex->GetPictList();
        TPictList& destList = FDestIndex->GetPictList();
        // Marks from an earlier run are removed first, because LocatePicToRelink passes over
        // matched candidates and the last step below treats a match as a reason not to upload.
        for (const auto& p : srcList.Picts()) {
            p->SetMergeMatch(nullptr);
        }
        try {
            // The first pass takes every local picture, with or without an online partner. The
            // second takes only online pictures whose id is unknown here, so no pair is processed
            // twice.
            for (const auto& p : srcList.Picts()) {
                TPict* dest = destList.LocatePicById(p->GetId());
                SetupMergedPic(p.get(), dest);
                if (dest) {
                    dest->FreeThumbnailMemory();
                    dest->FreePictureMemory();
                }
            }
        } catch (const std::exception& e) {
            throw ECvPlainError("Error copying from src to dest: " + ExceptionMessage(e));
        }
        try {
            for (const auto& p : destList.Picts()) {
                if (!srcList.LocatePicById(p->GetId())) {
                    SetupMergedPic(nullptr, p.get());
                }
            }
        } catch (const std::exception& e) {
            throw ECvPlainError("Error copying from dest to src: " + ExceptionMessage(e));
        }
        CvGuard("IndexMerge.IsPictureRelinked : ", [&] {
            // A local picture may have been queued for upload in the first pass and then matched
            // to an online picture with another id in the second. Local id 1 and online id 2 for
            // the same image would otherwise cause both a relink and an upload, so the add is
            // withdrawn here.
            for (const auto& d : FDestMods->GetPictList().Picts()) {
                if (d->Data.merge != pmaAdd) {
                    continue;
                }
                const TPict* s = srcList.LocatePicById(d->GetId());
                if (s && s->MergeMatch()) {
                    d->Data.merge = pmaNone;
                }
            }
        });
    });
}

// Decides the action for one id. A picture flagged deleted counts as absent from its side, but the
// pointer is still passed, so src can be non-null in the branch for online pictures only.
void TIndexMerge::SetupMergedPic(TPict* src, TPict* dest) {
    CvGuard("IndexMerge.SetupMergedPic : ", [&] {
        if (!src && !dest) {
            throw ECvPlainError(
                QStringLiteral("SetupMergedPic: At least a src or dest pic must be specified !"));
        }
        const bool srcExists = src && src->Data.deleted == 0;
        const bool destExists = dest && dest->Data.deleted == 0;
        if (srcExists && destExists) {
            if (src->IsValidImage() && dest->IsValidImage()) {
                // A picture that already has a copy in FSrcMods must not leave early: its copy may
                // hold new album ids that the index picture compared here lacks. Debug also takes
                // the long way, as its texts are attached to copies.
                if (!Debug && src->GetCrc() == dest->GetCrc() && PictureBelongsOnDest(*src, dest) &&
                    !FSrcMods->GetPictList().LocatePicById(src->GetId())) {
                    // Most pairs are unchanged: compared in place, they need no copies at all
                    // (copies without an action would be stripped before anything is sent).
                    QString unused;
                    if (!PicMergeCompare(*src, *dest, unused) &&
                        !PicMergeCompareAlbums(*src, *dest, unused)) {
                        return;
                    }
                }
                TPict* s = SrcModsCopy(*src);
                TPict* d = AddCopyToDestMods(*dest);
                if (PictureBelongsOnDest(*src, dest)) {
                    ComputePicMerge(s, d);
                } else {
                    d->Data.merge = pmaRemove;
                    d->SetMergeDescr(
                        d->FOnline
                            ? QStringLiteral("Picture does not belong on dest.  Picture is online")
                            : QStringLiteral("Picture does not belong on dest.  Picture is NOT online"));
                }
            } else if (src->IsValidImage()) {
                // Only the local image is valid, so the destination entry is built from the local
                // picture and marked for refresh.
                TPict* d = AddCopyToDestMods(*src);
                d->Data.merge = pmaRefresh;
            } else {
                // The local image is not valid, so the entry is built from the online data. It
                // takes back the local file name, which keeps the refresh aimed at the file
                // already known here.
                TPict* s = AddCopyToSrcMods(*dest);
                s->SetFileName(src->FileName());
                s->Data.merge = pmaRefresh;
                AddCopyToDestMods(*dest);
            }
            return;
        }
        if (destExists) {
            TPict* d = AddCopyToDestMods(*dest);
            // Deleted on this computer: the online picture is removed too, unless an online album
            // with sync mode 2 still holds it. Either way the branch returns, so a picture deleted
            // here is not fetched again.
            if (FSrcIndex->WasDeletedAfter(dest->GetId(), 0)) {
                if (!IsPicOnWebAlbums(*d)) {
                    d->Data.merge = pmaRemove;
                    d->SetMergeDescr(QStringLiteral("Was deleted after"));
                }
                return;
            }
            if (!PictureBelongsOnSrc(*dest)) {
                return;
            }
            if (src) {
                TPict* s = AddCopyToSrcMods(*dest);
                SetupNewLocalFilename(*s);
                s->Data.merge = pmaAdd;
                if (Debug) {
                    s->SetMergeDebug(QStringLiteral("on web not on pc copy back"));
                }
            } else if (TPict* local = LocatePicToRelink(*dest)) {
                TPict* s = AddCopyToSrcMods(*dest);
                s->Data.merge = pmaRelink;
                s->SetMergeDescr(QStringLiteral("Re-link picture (Modify ID)"));
                s->SetMergeMatch(local);
                // The mark on the local picture keeps it from being chosen for another online
                // picture and lets ComputePictureMerges cancel its pending upload.
                local->SetMergeMatch(dest);
            } else {
                TPict* s = AddCopyToSrcMods(*dest);
                SetupNewLocalFilename(*s);
                s->Data.merge = pmaAdd;
                if (Debug) {
                    s->SetMergeDebug(QStringLiteral("on web not on pc add to pc"));
                }
            }
            return;
        }
        if (srcExists && src->IsValidImage()) {
            TPict* s = SrcModsCopy(*src);
            // Here the deletion must be later than the last local edit, expressed on the service's
            // clock. With mod_dt 100.0 and TimeDelta 0.5 the limit is 100.5, so a deletion at
            // 100.4 does not count and the picture may go online again. A later one only
            // unpublishes the local picture.
            if (FDestIndex->WasDeletedAfter(src->GetId(), s->Data.mod_dt + TimeDelta)) {
                if (s->Data.published != 0) {
                    s->Data.merge = pmaUnpublish;
                }
            } else if (PictureBelongsOnDest(*src, nullptr)) {
                // Copied from s and not from src, so that album ids replaced in the album step go
                // online with the picture.
                TPict* d = AddCopyToDestMods(*s);
                d->Data.merge = pmaAdd;
                if (Debug) {
                    d->SetMergeDebug(QStringLiteral("on pc not on web"));
                }
            }
        }
    });
}

// True if at least one album of the picture is known online and has sync mode 2. Such membership
// protects the picture from removal when it was deleted or unpublished on this computer.
bool TIndexMerge::IsPicOnWebAlbums(const TPict& pict) const {
    return CvGuard("IndexMerge.IsPicOnWebAlbums: ", [&] {
        const TCvAlbums& albums = FDestIndex->GetAlbums();
        for (int i = 0; i < pict.FAlbumIds.GetCount(); ++i) {
            TCvAlbum* album = albums.FindAlbumById(pict.FAlbumIds.GetGuid(i));
            if (album && album->GetSyncMode() == 2) {
                return true;
            }
        }
        return false;
    });
}

// One online album with a sync mode other than 2 is enough. A picture in no album, or only in
// albums unknown to the online index, is not brought to this computer.
bool TIndexMerge::PictureBelongsOnSrc(const TPict& dest) const {
    return CvGuard("IndexMerge.PictureBelongsOnSrc : ", [&] {
        const TCvAlbums& albums = FDestIndex->GetAlbums();
        for (int i = 0; i < dest.FAlbumIds.GetCount(); ++i) {
            TCvAlbum* album = albums.FindAlbumById(dest.FAlbumIds.GetGuid(i));
            if (album && album->GetSyncMode() != 2) {
                return true;
            }
        }
        return false;
    });
}

// The tests run from strongest to weakest. Lying outside the online folders rules a picture out
// whatever else holds, while the two tests on dest accept it before its published flag, file type
// and albums are examined.
bool TIndexMerge::PictureBelongsOnDest(const TPict& src, const TPict* dest) const {
    return CvGuard("IndexMerge.PictureBelongsOnDest : ", [&] {
        if (!FSrcIndex->IsPicInOnlineDir(src)) {
            return false;
        }
        if (dest && IsPicOnWebAlbums(*dest)) {
            return true;
        }
        // A newer online version counts as belonging even if the local picture is unpublished. The
        // pair then reaches ComputePicMerge, where the online changes can flow back, and is not
        // marked for removal.
        if (dest && src.Data.mod_dt + TimeDelta < dest->Data.mod_dt) {
            return true;
        }
        const QString& name = src.FileName();
        if (src.Data.published == 0 || src.Data.deleted != 0 ||
            !(IsPictureFile(name) || IsVideoFile(name) || IsPdfFile(name))) {
            return false;
        }
        const TCvAlbums& albums = FSrcIndex->GetAlbums();
        for (int i = 0; i < src.FAlbumIds.GetCount(); ++i) {
            const TGUID id = src.FAlbumIds.GetGuid(i);
            TCvAlbum* album = albums.FindAlbumById(id);
            // Albums with sync mode 1 do not send pictures online, and neither do those being
            // deleted here because they were deleted online.
            if (album && album->GetSyncMode() != 1 && !FAlbumsDeletedHere.contains(id)) {
                return true;
            }
        }
        return false;
    });
}

// The first argument receives the values of the second. The callers pass entries of the change
// lists, so the pictures in the indexes are not the ones written to.
void TIndexMerge::SrcTakes(TPict& s, const TPict& d) {
    FSrcIndex->UpdatePicFromMerge(s, d);
}

void TIndexMerge::DestTakes(TPict& d, const TPict& s) {
    FDestIndex->UpdatePicFromMerge(d, s);
}

// Compares a copied pair, then decides from shrunk state, compression settings, CRC and time which
// side changes. The winner's data is written into the loser's copy, while a conflict marks both
// and copies nothing. Both pointers must be set.
void TIndexMerge::ComputePicMerge(TPict* s, TPict* d) {
    if (!s || !d) {
        throw ECvPlainError(QStringLiteral("IndexMerge.ComputePicMerge (Parms=nil)"));
    }
    s->Data.merge = d->Data.merge = pmaNone;
    s->SetMergeDescr(QString());
    d->SetMergeDescr(QString());
    if (Debug) {
        SetMergeDebugInfo(s, d);
    }
    QString props, albums;
    const bool propsDiffer = PicMergeCompare(*s, *d, props);
    const bool albumsDiffer = PicMergeCompareAlbums(*s, *d, albums);
    QString descr = props;
    if (propsDiffer && albumsDiffer) {
        descr += "," + albums;
    } else if (albumsDiffer) {
        descr = albums;
    }
    // Equal properties alone do not end the merge: a different CRC means the image itself changed
    // and still needs an action.
    if (!propsDiffer && !albumsDiffer && s->GetCrc() == d->GetCrc()) {
        return;
    }
    const double sTime = s->Data.mod_dt + TimeDelta;
    const double dTime = d->Data.mod_dt;
    // Compression counts only where reduction is in use. With web_reduce 0 on both sides,
    // compression 80 against 60 is no change; with web_reduce 2 on both it is. Videos never count
    // as changed here.
    const bool compressChanged =
        !(IsVideoFile(s->FileName()) ||
          (s->Data.web_reduce == d->Data.web_reduce &&
           (s->Data.web_compression == d->Data.web_compression || s->Data.web_reduce == 0)));
    const auto mark = [&](TPict* p, quint8 action, const QString& text) {
        p->Data.merge = action;
        p->SetMergeDescr(text);
    };
    // If the albums, positions or groups are the only difference, the narrower membership action
    // replaces a full update.
    const quint8 propsAction = (!propsDiffer && albumsDiffer) ? pmaMemberships : pmaUpdate;
    const auto propertiesOnly = [&] {
        // Times are compared exactly: only equal values are a conflict, and any other gap, however
        // small, gives one side the win.
        if (sTime == dTime) {
            mark(s, pmaConflict, descr);
            mark(d, pmaConflict, descr);
        } else if (sTime > dTime) {
            mark(d, propsAction, descr);
            DestTakes(*d, *s);
        } else {
            mark(s, propsAction, descr);
            SrcTakes(*s, *d);
        }
    };
    const bool sShrunk = s->Data.shrunk != 0;
    const bool dShrunk = d->Data.shrunk != 0;
    if (sShrunk != dShrunk) {
        if (sShrunk) {
            // Only this computer's copy is shrunk, so it is refreshed from the full online picture
            // whichever side was modified last.
            mark(s, pmaRefresh, descr);
            SrcTakes(*s, *d);
        } else if (s->Data.parsedcrc == d->Data.parsedcrc) {
            if (compressChanged) {
                if (sTime >= dTime) {
                    mark(d, pmaRefresh, descr);
                    DestTakes(*d, *s);
                } else {
                    // Both sides come from the same image and the local file is full-size, so
                    // newer online settings are taken over as properties, without refreshing the
                    // file.
                    mark(s, pmaUpdate, QStringLiteral("Update compress properties"));
                    SrcTakes(*s, *d);
                }
            } else if (propsDiffer || albumsDiffer) {
                propertiesOnly();
            }
        } else if (sTime >= dTime) {
            // A shrunk online copy never replaces the full-size file here.
            mark(d, pmaRefresh, descr);
            DestTakes(*d, *s);
        }
    } else if (compressChanged) {
        // A tie goes to this computer here, and does not become a conflict as it does for plain
        // property changes.
        if (sTime >= dTime) {
            mark(d, pmaRefresh, descr);
            DestTakes(*d, *s);
        } else {
            mark(s, pmaRefresh, descr);
            SrcTakes(*s, *d);
        }
    } else if (s->GetCrc() == d->GetCrc()) {
        propertiesOnly();
    } else if (sTime > dTime) {
        mark(d, propsDiffer ? pmaUpdate : pmaRefresh, descr);
        DestTakes(*d, *s);
    } else if (sTime == dTime) {
        mark(s, pmaConflict, descr);
        mark(d, pmaConflict, descr);
    } else {
        mark(s, propsDiffer ? pmaUpdate : pmaRefresh, descr);
        SrcTakes(*s, *d);
    }
    // The flag is read from the online index, because d may by now hold this computer's value
    // after DestTakes.
    if ((d->Data.merge == pmaUpdate || d->Data.merge == pmaRefresh) && d->Data.published == 0) {
        // Publishing is never withdrawn online by an update from this computer.
        const TPict* online = FDestIndex->GetPictList().LocatePicById(d->GetId());
        if (online && online->Data.published != 0) {
            d->SetPublishedToWeb(online->Data.published);
        }
    }
}

// Appends the name of each differing property to descr and reports whether descr ends up
// non-empty. It must therefore be passed in empty, or leftover text would count as a difference.
bool TIndexMerge::PicMergeCompare(const TPict& s, const TPict& d, QString& descr) const {
    return CvGuard("IndexMerge.PicMergeCompare : ", [&] {
        const auto add = [&](const char* text) { AddToMergeDescr(descr, QString::fromLatin1(text)); };
        if (s.caption != d.caption) {
            add("Caption");
        }
        if (s.GetId() != d.GetId()) {
            add("Picture ID");
        }
        // The tolerance keeps rounding noise from appearing as an edit: 40000.5 and
        // 40000.500000001 differ by 1e-9 and count as the same date.
        if (std::fabs(s.Data.pict_date - d.Data.pict_date) > kDateTolerance) {
            add("Picture Date");
        }
        if (s.Data.date_accuracy != d.Data.date_accuracy) {
            add("Date accuracy");
        }
        if (s.author != d.author) {
            add("Author");
        }
        // Coordinates are compared only if at least one side has a location, so leftover values on
        // two pictures without one make no difference. The date tolerance serves here for degrees
        // as well.
        if ((s.HasGPSLocation() || d.HasGPSLocation()) &&
            (std::fabs(s.gps_latitude - d.gps_latitude) > kDateTolerance ||
             std::fabs(s.gps_longitude - d.gps_longitude) > kDateTolerance || s.gps_zoom != d.gps_zoom)) {
            add("GPS Location");
        }
        if (s.comment != d.comment) {
            add("Comment");
        }
        if (s.copyright != d.copyright) {
            add("Copyright");
        }
        if (s.GetRating() != d.GetRating()) {
            add("Rating");
        }
        // Unpublished here but published online is no difference while an online album with sync
        // mode 2 holds the picture. Without this exception such pictures would be reported at
        // every comparison.
        if (s.Data.published != d.Data.published && (s.Data.published != 0 || !IsPicOnWebAlbums(d))) {
            add("Published Flag");
        }
        if (!KeywordListsEqual(d.FKeywordList, s.FKeywordList)) {
            add("Keywords");
        }
        if (s.Data.web_reduce != d.Data.web_reduce) {
            add("Web reduction level");
        }
        // Compression is skipped if either side has no reduction; a differing reduction level is
        // already reported above.
        if (s.Data.web_compression != d.Data.web_compression && s.Data.web_reduce != 0 &&
            d.Data.web_reduce != 0) {
            add("Web compression level");
        }
        return !descr.isEmpty();
    });
}

bool TIndexMerge::PicMergeCompareAlbums(const TPict& s, const TPict& d, QString& descr) const {
    return CvGuard("IndexMerge.PicMergeCompareAlbums : ", [&] {
        const TCvAlbums& srcAlbums = FSrcIndex->GetAlbums();
        const TCvAlbums& destAlbums = FDestIndex->GetAlbums();
        // Keeps only memberships worth comparing. An album unknown to its own side is dropped, and
        // so is one with a nonzero sync mode that the other side lacks, since that absence is not
        // a change to the picture.
        const auto albumsOf = [](const TPict& p, const TCvAlbums& own, const TCvAlbums& other) {
            std::vector<TMembership> list;
            for (int i = 0; i < p.FAlbumIds.GetCount(); ++i) {
                const TGUID id = p.FAlbumIds.GetGuid(i);
                TCvAlbum* album = own.FindAlbumById(id);
                if (!album || (album->GetSyncMode() != 0 && !other.FindAlbumById(id))) {
                    continue;
                }
                // Positions matter only in albums sorted by the user. Others get -1 on both sides,
                // so a changed sequence number there is not reported.
                list.push_back({id, album->sort_order == atUserSeq ? p.GetAlbumSeq(id) : -1.0f});
            }
            std::sort(list.begin(), list.end());
            return list;
        };
        // Groups follow the same idea as albums: a group must exist on its own side, and either
        // its album has sync mode 0 or the other side knows the group too.
        const auto groupsOf = [](const TPict& p, const TCvAlbums& own, const TCvAlbums& other) {
            std::vector<TGUID> list;
            for (int i = 0; i < p.FUserGrps.GetCount(); ++i) {
                const TGUID id = p.FUserGrps.GetGuid(i);
                TCvGroup* group = own.FindGroupById(id);
                if (!group) {
                    continue;
                }
                TCvAlbum* album = group->Album();
                if ((album && album->GetSyncMode() == 0) || other.FindGroupById(id)) {
                    list.push_back(id);
                }
            }
            std::sort(list.begin(), list.end(), GuidLess);
            return list;
        };
        const std::vector<TMembership> sa = albumsOf(s, srcAlbums, destAlbums);
        const std::vector<TMembership> da = albumsOf(d, destAlbums, srcAlbums);
        bool differ = false;
        // The size test must come first, as std::equal takes its length from sa and would read
        // past a shorter da. Positions are compared only after the ids agree, when equal indexes
        // mean the same album.
        if (sa.size() != da.size() ||
            !std::equal(sa.begin(), sa.end(), da.begin(),
                        [](const auto& a, const auto& b) { return a.Id == b.Id; })) {
            AddToMergeDescr(descr, QStringLiteral("Assigned albums"));
            differ = true;
        } else if (!std::equal(sa.begin(), sa.end(), da.begin(),
                               [](const auto& a, const auto& b) { return a.Pos == b.Pos; })) {
            AddToMergeDescr(descr, QStringLiteral("Position in album"));
            differ = true;
        }
        if (groupsOf(s, srcAlbums, destAlbums) != groupsOf(d, destAlbums, srcAlbums)) {
            AddToMergeDescr(descr, QStringLiteral("Assigned groups"));
            differ = true;
        }
        return differ;
    });
}

// Finds a local picture with the same content as an online one but another id. A direct lookup by
// CRC is tried first; if its result does not fit, all local pictures of that file size are scored.
// Returns null when none fits.
TPict* TIndexMerge::LocatePicToRelink(const TPict& web) const {
    return CvGuard("IndexMerge.LocatePicToRelink: ", [&]() -> TPict* {
        const qint32 crc = web.GetCrc();
        // A CRC of 0 means that none has been calculated, so it would match unrelated pictures.
        if (crc == 0) {
            return nullptr;
        }
        const TPictList& destList = FDestIndex->GetPictList();
        const auto sameFile = [&](const TPict& p) {
            // A CRC alone may collide: size and dimensions must agree too.
            return p.GetCrc() == crc && p.Data.filesize == web.Data.filesize &&
                   p.Data.height == web.Data.height && p.Data.width == web.Data.width;
        };
        TPict* first = FSrcIndex->GetPictList().LocatePicByCrc(crc);
        // A local picture whose own id exists online already has its partner and must not be given
        // another id.
        if (first && sameFile(*first) && !destList.LocatePicById(first->GetId())) {
            return first;
        }
        TPict* best = nullptr;
        int bestScore = 0;
        const QString webOrig = StoredPathToOsPath(web.GetOrigFilename());
        const TPictList& srcList = FSrcIndex->GetPictList();
        for (TNonUniqueHashItem* e = srcList.LocateFirstPicsBySize(web.Data.filesize); e;
             e = srcList.LocateNextPicBySize(e)) {
            TPict* p = static_cast<TPict*>(e->Obj);
            // Candidates that are deleted, already matched, outside the online folders or paired
            // online by their own id are passed over, so one local file is not linked to two
            // online pictures.
            if (!p || !sameFile(*p) || p->Data.deleted != 0 || p->MergeMatch() ||
                !FSrcIndex->IsPicInOnlineDir(*p) || destList.LocatePicById(p->GetId())) {
                continue;
            }
            // Equal content alone scores 70, an equal file name 80 and an equal full path 100.
            // With candidates scoring 70, 80 and 80 the first 80 wins, because only a higher score
            // replaces the best. Nothing beats 100, so the search stops there.
            int score = 70;
            if (p->FileName().compare(webOrig, Qt::CaseInsensitive) == 0) {
                score = 100;
            } else if (ExtractFileName(p->FileName())
                           .compare(ExtractFileName(webOrig), Qt::CaseInsensitive) == 0) {
                score = 80;
            }
            if (score > bestScore) {
                best = p;
                bestScore = score;
            }
            if (score == 100) {
                break;
            }
        }
        return best;
    });
}

// Writes one explanatory text to whichever pictures are given. Either pointer may be null; a
// missing side counts with time 0, and with both null nothing happens.
void TIndexMerge::SetMergeDebugInfo(TPict* s, TPict* d) const {
    const TPict* any = s ? s : d;
    if (!any) {
        return;
    }
    const double sTime = s ? s->Data.mod_dt + TimeDelta : 0;
    const double dTime = d ? d->Data.mod_dt : 0;
    // Picks one of three texts by comparing the times: 5 against 3 gives the first, equal values
    // the middle one and 3 against 5 the last.
    const auto order = [](double a, double b, const char* first, const char* same, const char* second) {
        return QString::fromLatin1(a > b ? first : a == b ? same : second);
    };
    QString text = "ID = " + any->GetIdStr();
    text += "\r\n" + order(sTime, dTime, "PC was modified last !",
                           "Both modified on same date (or zero) !!! ", "Web was modified last !");
    if (s && d && s->Data.parsedcrc != d->Data.parsedcrc) {
        text += QStringLiteral("\r\nPic Images (CRCs) are different !");
        text +=
            "\r\n" + order(sTime, dTime, "PC PIC was modified last !",
                           "Both PICs modified on same date (or zero) !!! ", "Web PIC was modified last !");
    }
    if (s && s->Data.parsedcrc == 0) {
        text += QStringLiteral("\r\nLocal (PC) CRC not calculated yet !");
    }
    if (s && s->Data.shrunk) {
        text += "\r\nLocal (PC) was shrunk: ShrunkCRC = " + QString::number(s->Data.scrc);
    }
    if (d && d->Data.parsedcrc == 0) {
        text += QStringLiteral("\r\nWeb CRC not calculated yet !");
    }
    if (d && d->Data.shrunk) {
        text += "\r\nWeb was shrunk: ShrunkCRC = " + QString::number(d->Data.scrc);
    }
    // TimeDelta is the service's clock minus this computer's: a positive value means this
    // computer's clock is behind.
    text += QString::fromLatin1(TimeDelta >= 0 ? "\r\nPCs time is slow by: " : "\r\nPCs time is fast by: ") +
            DaysText(TimeDelta);
    if (d) {
        text += "\r\nWeb Pic Exif Save Date: " + QString::number(d->exif_save_dt, 'f', 6);
    }
    if (s) {
        s->SetMergeDebug(text);
    }
    if (d) {
        d->SetMergeDebug(text);
    }
}
