// The one-way merges of TIndexMerge: bringing albums and pictures from another index (an archive,
// the online library, an imported data file) into the open library. Nothing is ever deleted; a
// restored file never replaces a newer one.
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/WindowWait.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/core/streams/CRC.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "imaging/PictThumbnailBuild.h"
#include "online/sync/IndexMerge.h"
#include "online/sync/MergeThumbPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cmath>

namespace {

// What a file read tells a restored record: its size, thumbnail and technical values, and the
// values the archive's record lacks. Whatever the import preference says, the archive's
// caption, texts, keywords, rating, date and place stay.
void TakeParsedKeepingValues(TPict& pict, const TPict& built) {
    // AssignParsedInfo writes into the same fields, so the archived values are taken out first.
    // Below, each one that holds something goes back in; an empty one lets the value read from the
    // file stand.
    const QString caption = pict.caption;
    const QString comment = pict.comment;
    const QString author = pict.author;
    const QString copyright = pict.copyright;
    const QStringList keywords = pict.FKeywordList;
    const int rating = pict.GetRating();
    const TDateTime date = pict.Data.pict_date;
    // One coordinate other than zero is enough to count as a place, so latitude 0 with longitude
    // 10 is kept. Only 0/0 reads as no position.
    const bool placed = pict.gps_latitude != 0 || pict.gps_longitude != 0;
    const double latitude = pict.gps_latitude;
    const double longitude = pict.gps_longitude;
    const double altitude = pict.gps_altitude;
    pict.AssignParsedInfo(built);
    const auto keep = [](QString& value, const QString& archived) {
        if (!archived.isEmpty()) {
            value = archived;
        }
    };
    keep(pict.caption, caption);
    keep(pict.comment, comment);
    keep(pict.author, author);
    keep(pict.copyright, copyright);
    if (!keywords.isEmpty()) {
        pict.FKeywordList = keywords;
    }
    if (rating != 0) {
        // The rating sits in bits 1 to 3 of pflags, which is the mask 0x0E. With flags 0x03 and
        // rating 5, the mask leaves 0x01, the shifted rating is 0x0A and the result is 0x0B; the
        // bits outside the mask stay as the file read set them.
        pict.Data.pflags = quint8((pict.Data.pflags & ~0x0E) | ((rating & 7) << 1));
    }
    if (date != 0) {
        pict.Data.pict_date = date;
    }
    // The three values go back together, even an altitude of 0, so that an archived position never
    // ends up with the altitude of the file.
    if (placed) {
        pict.gps_latitude = latitude;
        pict.gps_longitude = longitude;
        pict.gps_altitude = altitude;
    }
}

const QString kLineEnd = QStringLiteral("\r\n");

// One file-name component: no folder part, no control character, never "." or "..".
QString SafeNameComponent(const QString& name) {
    QString base = name;
    // Both separators are searched whatever the platform, because the name may come from another
    // system. Without a separator the index is -1 and the whole name stays; a name that ends in a
    // separator leaves nothing here and gets the fallback name below.
    const int cut = std::max(base.lastIndexOf(u'/'), base.lastIndexOf(u'\\'));
    base = base.mid(cut + 1);
    QString result;
    for (const QChar c : base) {
        // A colon is replaced too, so "a:b.jpg" becomes "a_b.jpg".
        result += (c.unicode() < 32 || c == u':') ? u'_' : c;
    }
    result = result.trimmed();
    if (result.isEmpty() || result == u'.' || result == QStringLiteral("..")) {
        result = QStringLiteral("Picture");
    }
    return result;
}

// Whether path lies below folder once "." and ".." are resolved (the path need not exist).
bool LiesBelow(const QString& path, const QString& folder) {
    // The comparison is one of cleaned text and is case-sensitive; symbolic links are not
    // followed. An empty path or folder is never below anything.
    const QString file = QDir::cleanPath(QDir::fromNativeSeparators(path));
    QString root = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    if (root.isEmpty() || file.isEmpty()) {
        return false;
    }
    // The closing slash keeps sibling folders apart: without it "/lib/pics2/a.jpg" would count as
    // lying below "/lib/pics".
    if (!root.endsWith(u'/')) {
        root += u'/';
    }
    // The folder itself does not count as below itself. The size test is what settles this for the
    // root folder, where cleaned path and folder are both "/".
    return file.startsWith(root) && file.size() > root.size();
}

// Letter case is ignored but order counts: "Sea, Sun" equals "sea, sun" and differs from "sun,
// sea".
bool SameKeywords(const QStringList& a, const QStringList& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (int i = 0; i < a.size(); ++i) {
        if (a[i].compare(b[i], Qt::CaseInsensitive) != 0) {
            return false;
        }
    }
    return true;
}

// Returns null for an album with no root or with several, which the callers treat as a malformed
// album. The album keeps ownership of the group.
TCvGroup* SingleRoot(TCvAlbum& album) {
    return album.RootGroups().size() == 1 ? album.RootGroups().front().get() : nullptr;
}

// Sub-albums of the two sides are paired by name, ignoring case, because a restored sub-album has
// an id of its own. Only the immediate children are searched and the first match wins; deeper
// levels are reached by the callers' recursion.
TCvGroup* DirectChild(const TCvGroup& parent, const QString& name) {
    for (const auto& child : parent.Children()) {
        if (child->Name.compare(name, Qt::CaseInsensitive) == 0) {
            return child.get();
        }
    }
    return nullptr;
}

TGUID FreshGuid() {
    TGUID id{};
    NewGuid(id);
    return id;
}

QString FileNameOnly(const QString& name) {
    return QFileInfo(QDir::fromNativeSeparators(name)).fileName();
}

// A picture the merge leaves alone, as the selection page shows and filters it: identity, file,
// sizes and dates, watch folder, memberships and texts; no metadata lists or transfer state.
std::unique_ptr<TPict> DisplayCopyOf(const TPict& src) {
    auto copy = std::make_unique<TPict>();
    // The whole data block is taken, including the merge action the source record happens to
    // carry, so the caller must set the action after the copy is made.
    copy->Data = src.Data;
    copy->SetFileName(src.FileName());
    copy->SetOrigFilename(src.GetOrigFilename());
    copy->picdir_id = src.picdir_id;
    copy->caption = src.caption;
    copy->comment = src.comment;
    copy->author = src.author;
    copy->copyright = src.copyright;
    copy->FKeywordList = src.FKeywordList;
    copy->FAlbumIds.Assign(src.FAlbumIds);
    copy->FUserGrps.Assign(src.FUserGrps);
    copy->hidden = src.hidden;
    copy->FOnline = src.FOnline;
    return copy;
}

// Drops the merge's thumbnail pool however the loop that uses it ends.
struct TThumbPoolReset {
    // This is a reference to the merge's own pointer, not a second owner: the reset empties the
    // member itself, also when an exception leaves the loop. After a normal end FinishThumbnails
    // has emptied it already and the reset does nothing.
    std::shared_ptr<TMergeThumbPool>& Pool;
    ~TThumbPoolReset() { Pool.reset(); }
};

void PumpEvents() {
    QCoreApplication::processEvents();
}

// Same size and the same bytes (CRC of the whole file in 1 MB blocks).
bool SameContent(const QString& a, const QString& b) {
    // The cheap size test comes first, so files of different length are never read.
    if (QFileInfo(a).size() != QFileInfo(b).size()) {
        return false;
    }
    const auto crc = [](const QString& name, quint32& out) {
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly)) {
            return false;
        }
        quint32 value = 0;
        QByteArray block;
        while (!(block = f.read(1 << 20)).isEmpty()) {
            value = AccumulateCrc32(value, block.constData(), block.size());
        }
        out = value;
        return true;
    };
    quint32 ca = 0;
    quint32 cb = 0;
    // A file that cannot be opened makes the answer false, that is, "different". The checksums are
    // compared only when both files could be read.
    return crc(a, ca) && crc(b, cb) && ca == cb;
}

} // namespace

// Each change is kept twice. The list is replayed in order by ApplyArchiveIdChanges once the
// pictures are merged; ChangedIds serves lookups before that, in SetupGrpIdMap and in the calls of
// MergeDupPic. Equal ids and a null old id are left out, since there is nothing to rename.
void TIndexMerge::RecordIdChange(QChar kind, const TGUID& oldId, const TGUID& newId) {
    if (oldId == newId || IsNullGuid(oldId)) {
        return;
    }
    FArchiveIdChanges.push_back({kind, oldId, newId});
    ChangedIds.AddIdChg(oldId, newId, QString(kind));
}

void TIndexMerge::UpdateMergeProgress(int position, const QString& text) {
    CvGuard("IndexMerge.UpdateMergeProgress : ", [&] {
        if (OnProgress) {
            OnProgress(position, text);
        }
    });
}

// ---- Computing --------------------------------------------------------------------------------------

void TIndexMerge::ComputeArchiveMerge(TCvIndexFile* src, TCvIndexFile* dest, bool fromWeb) {
    CvGuard("IndexMerge.ComputeArchiveMerge : ", [&] {
        if (!src || !dest) {
            throw ECvException("Must specify a source and destination index file to merge archive !");
        }
        ErrorText.clear();
        FromWeb = fromWeb;
        FSrcIndex = src;
        FDestIndex = dest;
        // The flag stays false until the last step is through, so an exception anywhere in between
        // leaves a partial result that ExecuteArchiveMerge refuses to apply.
        FComputedOk = false;
        FSrcMods->Clear();
        FDestMods->Clear();
        // The change indexes hold one entry per source picture, and two pictures of a source may
        // bear the same file name. This has to be set before the first picture is added.
        FSrcMods->GetPictList().AllowDupNames = true;
        FDestMods->GetPictList().AllowDupNames = true;
        src->CopyArchiveInfo(*FDestMods);
        // Copied pictures keep their picdir_id, so both change indexes need the source's folders
        // under the same ids.
        for (int i = 0; i < src->GetPicDirs().GetCount(); ++i) {
            const TPicDir* dir = src->GetPicDirs().GetPicDir(i);
            for (TCvIndexFile* mods : {FSrcMods.get(), FDestMods.get()}) {
                mods->GetPicDirs().AddPicDir(dir->FPicDirId, dir->FHostName)->Assign(*dir);
            }
        }
        if (!fromWeb) {
            FDestMods->AddAndFixAlbumContainerNodes();
        }
        // The order matters: the last album step reads the actions the picture step has set, and
        // the statistics are counted when no action changes any more.
        ComputeAlbumArchiveMerges();
        ComputePictureArchiveMerges();
        ComputeFinalAlbumArchiveMerges();
        FSrcMods->RecomputeModStats();
        FDestMods->RecomputeModStats();
        FComputedOk = true;
    });
}

void TIndexMerge::ComputeAlbumArchiveMerges() {
    CvGuard("IndexMerge.ComputeAlbumArchiveMerges : ", [&] {
        TCvAlbums& lib = FDestIndex->GetAlbums();
        for (int i = 0; i < FSrcIndex->GetAlbums().GetCount(); ++i) {
            TCvAlbum* src = FSrcIndex->GetAlbums().GetAlbum(i);
            // The system albums of the tree's nodes are the library's own.
            if (src->IsSystemAlbum) {
                continue;
            }
            TCvAlbum* copy = FDestMods->GetAlbums().Add();
            copy->Assign(*src);
            copy->SetParentNodeId(src->is_smart ? FDestMods->GetAlbums().GetAllSmartAlbumsNodeId()
                                                : FDestMods->GetAlbums().GetAllAlbumsNodeId());
            // Assign may have brought along an action left in the source album, so the copy starts
            // from "none" and gets its own below.
            copy->MergeAction = kMergeNone;
            // The id finds albums both sides share. The name is the second try because
            // ExecuteArchiveMerge gives a restored album a fresh id: when the same archive is
            // merged again, only the name leads to the album of the first run.
            TCvAlbum* match = lib.FindAlbumById(src->AlbumId());
            if (!match) {
                match = lib.FindAlbumByName(src->album_name);
            }
            if (!match) {
                copy->MergeAction = kMergeAdd;
            } else if (!CompareAlbumArchiveChanges(*copy, *match)) {
                copy->MergeAction = kMergeUpdate;
            }
        }
    });
}

// True means the library album has every sub-album of the source album. A malformed root on either
// side adds a line to ErrorText and gives false, so the album is marked as an update while the
// computation goes on with the next one.
bool TIndexMerge::CompareAlbumArchiveChanges(TCvAlbum& src, TCvAlbum& dest) {
    return CvGuard("IndexMerge.CompareAlbumArchiveChanges : ", [&] {
        TCvGroup* s = SingleRoot(src);
        TCvGroup* d = SingleRoot(dest);
        if (!s || !d) {
            ErrorText +=
                kLineEnd + QStringLiteral("Problem comparing album modifications.  Src or Dest Album "
                                          "root structure is not correct");
            return false;
        }
        return CompareGroupMergeChanges(*s, *d);
    });
}

// The comparison runs one way, from the source into the library. If the source has Trips/Rome and
// the library only Trips, the answer is false; the other way round it is true, because sub-albums
// only the library has are no reason for a change. The recursion ends at the first one lacking.
bool TIndexMerge::CompareGroupMergeChanges(const TCvGroup& src, const TCvGroup& dest) const {
    return CvGuard("IndexMerge.CompareGroupMergeChanges : ", [&] {
        for (const auto& child : src.Children()) {
            const TCvGroup* match = DirectChild(dest, child->Name);
            if (!match || !CompareGroupMergeChanges(*child, *match)) {
                return false;
            }
        }
        return true;
    });
}

// The id is tried first, then checksum and file size together. A checksum of 0 means none is known
// and is not searched for; AddUpdArchivePicture therefore computes a missing one before it calls
// this.
TPict* TIndexMerge::LocateDestPic(const TPict& pict) const {
    TPict* found = FDestIndex->GetPictList().LocatePicById(pict.GetId());
    if (!found && pict.GetCrc() != 0) {
        found = FDestIndex->LocatePicByCRC(pict.GetCrc(), false, pict.Data.filesize, false);
    }
    return found;
}

void TIndexMerge::ComputePictureArchiveMerges() {
    CvGuard("IndexMerge.ComputePictureArchiveMerges : ", [&] {
        TPictList& changes = FDestMods->GetPictList();
        for (const auto& src : FSrcIndex->GetPictList().Picts()) {
            if (src->Data.deleted) {
                continue;
            }
            TPict* match = FDestIndex->GetPictList().LocatePicById(src->GetId());
            if (!match && src->GetCrc() != 0) {
                match = FDestIndex->LocatePicByCRC(src->GetCrc(), true, src->Data.filesize, true);
            }
            quint8 action = pmaNone;
            QString descr;
            // A record alone does not make a picture present: when it is deleted, or
            // IsPicInOnlineDir denies it, the picture is added again. The match is still attached
            // to the copy below, and on execution a record LocateDestPic finds is reused instead
            // of a second one being made.
            if (!match || match->Data.deleted || !FDestIndex->IsPicInOnlineDir(*match)) {
                action = pmaAdd;
            } else if (!PicMergeArchiveCompare(src.get(), match, descr)) {
                action = pmaUpdate;
            }
            // Only what the merge applies needs the whole record; the rest is shown and no more.
            TPict* copy =
                action == pmaNone ? changes.AddPictToLists(DisplayCopyOf(*src)) : AddCopyToDestMods(*src);
            // Set only now, because both ways of copying can carry over the action of the source
            // record.
            copy->Data.merge = action;
            copy->SetMergeMatch(match);
            if (!descr.isEmpty()) {
                copy->SetMergeDescr(descr);
            }
        }
    });
}

bool TIndexMerge::PicMergeArchiveCompare(const TPict* src, const TPict* dest, QString& descr) const {
    return CvGuard("IndexMerge.PicMergeArchiveCompare : ", [&] {
        if (!src || !dest) {
            throw ECvException("IndexMerge.PicMergeArchiveCompare (Src or Dest is nil)");
        }
        const TCvAlbums& srcAlbums = FSrcIndex->GetAlbums();
        const TCvAlbums& lib = FDestIndex->GetAlbums();
        for (int i = 0; i < src->FAlbumIds.GetCount(); ++i) {
            const TCvAlbum* album = srcAlbums.FindAlbumById(src->FAlbumIds.GetGuid(i));
            if (!album) {
                continue;
            }
            // The library's album is looked up by name, as its id can differ from the source's. An
            // id that leads to no album in the source is skipped above, having no name to look
            // for. One missing album is enough, so the loop stops and the item is named once.
            const TCvAlbum* here = lib.FindAlbumByName(album->album_name);
            if (!here || !dest->IsInAlbum(here->AlbumId())) {
                AddToMergeDescr(descr, QStringLiteral("Assigned albums"));
                break;
            }
        }
        for (int i = 0; i < src->FUserGrps.GetCount(); ++i) {
            const TCvGroup* group = srcAlbums.FindGroupById(src->FUserGrps.GetGuid(i));
            if (!group) {
                continue;
            }
            // The library's counterpart of the sub-album is looked up first, since membership has
            // to be tested with the library's id and not the source's.
            const TCvGroup* here = lib.LocateCorrespondingGroup(group);
            if (!here || !dest->IsInGroup(here->Id)) {
                AddToMergeDescr(descr, QStringLiteral("Assigned groups"));
                break;
            }
        }
        if (dest->caption.isEmpty() && !src->caption.isEmpty()) {
            AddToMergeDescr(descr, QStringLiteral("Caption"));
        }
        if (dest->comment.isEmpty() && !src->comment.isEmpty()) {
            AddToMergeDescr(descr, QStringLiteral("Comment"));
        }
        if (dest->author != src->author && !src->author.isEmpty()) {
            AddToMergeDescr(descr, QStringLiteral("Author"));
        }
        if (dest->copyright != src->copyright && !src->copyright.isEmpty()) {
            AddToMergeDescr(descr, QStringLiteral("Copyright"));
        }
        if (dest->GetRating() != src->GetRating()) {
            AddToMergeDescr(descr, QStringLiteral("Rating"));
        }
        if (dest->Data.pict_date == 0 && src->Data.pict_date != 0) {
            AddToMergeDescr(descr, QStringLiteral("Picture Date"));
        }
        if (!SameKeywords(src->FKeywordList, dest->FKeywordList)) {
            AddToMergeDescr(descr, QStringLiteral("Keywords"));
        }
        return descr.isEmpty();
    });
}

// An album can have all its sub-albums in the library and still lack pictures. This raises such an
// album from "none" to "update", so the execution also stamps it as changed; an album marked for
// adding stays as it is. The ids agree because the copied pictures and the copied albums both
// still carry those of the source.
void TIndexMerge::ComputeFinalAlbumArchiveMerges() {
    CvGuard("IndexMerge.ComputeFinalAlbumArchiveMerges : ", [&] {
        QSet<TGUID> withChanges;
        for (const auto& pict : FDestMods->GetPictList().Picts()) {
            if (pict->Data.merge != pmaNone) {
                for (int i = 0; i < pict->FAlbumIds.GetCount(); ++i) {
                    withChanges.insert(pict->FAlbumIds.GetGuid(i));
                }
            }
        }
        for (int i = 0; i < FDestMods->GetAlbums().GetCount(); ++i) {
            TCvAlbum* album = FDestMods->GetAlbums().GetAlbum(i);
            if (album->MergeAction == kMergeNone && withChanges.contains(album->AlbumId())) {
                album->MergeAction = kMergeUpdate;
            }
        }
    });
}

// ---- Selection --------------------------------------------------------------------------------------

bool TIndexMerge::IsGroupSelected(const TGUID& groupId) const {
    return CvGuard("IndexMerge.IsGroupSelected : ", [&] {
        // An empty selection means everything is selected. ExtraGroups only widens a selection
        // that exists: with Rome selected and Paris extra, both pass and Oslo does not.
        return SelectedGroups.GetCount() == 0 || SelectedGroups.IndexOf(groupId) >= 0 ||
               ExtraGroups.IndexOf(groupId) >= 0;
    });
}

bool TIndexMerge::IsPicSelected(const TPict& pict) const {
    // ExtraGroups is not passed on: it lets albums and sub-albums through, but does not select
    // pictures.
    return FDestMods->PictInSelectedGroups(pict, &SelectedGroups);
}

// ---- Executing --------------------------------------------------------------------------------------

bool TIndexMerge::ExecuteArchiveMerge(const TIdList& selectedGroups, const TIdList& extraGroups,
                                      bool applyPictures, bool includeAll) {
    try {
        if (!FDestIndex || !FComputedOk) {
            throw ECvException("no computed merge");
        }
        StartTime = Now ? Now() : NowUtc();
        // The library's counters must start at zero because BuildMergeSummary reports them as the
        // work of this run.
        FDestMods->ClearStats();
        FDestIndex->ClearStats();
        SelectedGroups.Assign(selectedGroups);
        ExtraGroups.Assign(extraGroups);
        SkippedFiles.clear();
        // Left-over changes of an earlier run would be replayed over the library again at the end,
        // so both records are emptied before the albums are applied.
        FArchiveIdChanges.clear();
        ChangedIds.Clear();
        ApplyArchiveInfoChgs();
        UpdateMergeProgress(5, QStringLiteral("Applying album changes"));
        // Albums go before pictures: this step records which source id becomes which library id,
        // and merging a picture is handed that record.
        ApplyArchiveAlbumChanges();
        UpdateMergeProgress(10, QString());
        bool result = true;
        if (applyPictures) {
            result = FromWeb ? ApplyArchiveWebPictures() : ApplyArchivePictureChanges(includeAll);
        }
        // A cancelled archive restore also returns true, so what was taken over up to that point
        // still gets its final ids.
        if (result) {
            ApplyArchiveIdChanges();
        }
        EndTime = Now ? Now() : NowUtc();
        return result;
    } catch (const std::exception& e) {
        throw ECvException("Error Executing Archive Merge: " + ExceptionMessage(e));
    }
}

void TIndexMerge::ApplyArchiveInfoChgs() {
    CvGuard("IndexMerge.ApplyArchiveInfoChgs : ", [&] {
        for (int i = 0; i < FDestMods->GetArchiveCount(); ++i) {
            const TArchiveObject* archive = FDestMods->GetArchive(i);
            if (!FDestIndex->LocateArchiveById(archive->FArchiveId)) {
                TArchiveObject* added =
                    FDestIndex->AddArchiveObject(archive->FVolumeName, archive->FDescr, archive->FCreateDate);
                // The archive keeps its id in the library, so another merge of the same archive
                // finds it and does not add it twice.
                added->FArchiveId = archive->FArchiveId;
            }
        }
    });
}

void TIndexMerge::ApplyArchiveAlbumChanges() {
    CvGuard("IndexMerge.ApplyArchiveAlbumChanges : ", [&] {
        TCvAlbums& lib = FDestIndex->GetAlbums();
        for (int i = 0; i < FDestMods->GetAlbums().GetCount(); ++i) {
            TCvAlbum* album = FDestMods->GetAlbums().GetAlbum(i);
            TCvGroup* all = album->GetAllGroup();
            // The root sub-album decides for the album as a whole: when it is not selected,
            // nothing below it is looked at, even if a deeper sub-album is selected.
            if (!all || !IsGroupSelected(all->Id)) {
                continue;
            }
            TCvAlbum* match = nullptr;
            if (album->MergeAction == kMergeAdd) {
                match = lib.Add();
                match->AssignWithoutChildren(*album);
                match->MergeAction = kMergeNone;
                match->mod_dt = Now ? Now() : NowUtc();
                match->SetParentNodeId(album->is_smart ? lib.GetAllSmartAlbumsNodeId()
                                                       : lib.GetAllAlbumsNodeId());
                // The root alone: the selected sub-albums follow as the tree is applied.
                for (const auto& root : album->RootGroups()) {
                    match->AddRootGroup(root->Name, root->GroupType, -1)->AssignWithoutChildren(*root);
                }
                FDestIndex->FAlbumsAdded++;
                // A restored album is a new album: it and its root get identities of their own.
                RecordIdChange(u'A', album->AlbumId(), FreshGuid());
                RecordIdChange(u'G', all->Id, FreshGuid());
                // This comes after the root was added, as it needs exactly one root on both sides
                // and finds the new album through the library's list.
                ApplyAlbumModChgs(*album);
            } else {
                match = lib.FindAlbumById(album->AlbumId());
                if (!match) {
                    match = lib.FindAlbumByName(album->album_name);
                }
                if (!match) {
                    continue;
                }
                // The update runs before the id map is built, so that sub-albums it creates are in
                // the tree and already have their id change on record.
                if (album->MergeAction == kMergeUpdate) {
                    ApplyAlbumModChgs(*album);
                }
                // Albums without changes are mapped as well: their pictures still refer to the
                // source's ids, and those have to become the library's.
                SetupAlbumIdMap(*album, *match);
            }
        }
    });
}

// Brings the missing sub-albums of one change album into its library album. When that album is not
// found or a root is malformed, a line goes into ErrorText and the method returns normally, so the
// remaining albums are still applied.
void TIndexMerge::ApplyAlbumModChgs(TCvAlbum& album) {
    CvGuard("IndexMerge.ApplyAlbumModChgs : ", [&] {
        TCvAlbums& lib = FDestIndex->GetAlbums();
        TCvAlbum* dest = lib.FindAlbumById(album.AlbumId());
        if (!dest) {
            dest = lib.FindAlbumByName(album.album_name);
        }
        if (!dest) {
            ErrorText +=
                kLineEnd + QStringLiteral("Problem apply album modifications.  Unable to locate dest album.");
            return;
        }
        TCvGroup* s = SingleRoot(album);
        TCvGroup* d = SingleRoot(*dest);
        if (!s || !d) {
            ErrorText +=
                kLineEnd + QStringLiteral("Problem apply album modifications.  Mod or Dest Album root "
                                          "structure is not correct");
            return;
        }
        ApplyGroupModChgs(*s, *d);
        dest->mod_dt = Now ? Now() : NowUtc();
        dest->UserChangedAlbum();
    });
}

// Creates the selected sub-albums the library lacks, matching by name level by level. One that is
// not selected cuts off its branch: with Trips unselected, a selected Trips/Rome is not created.
void TIndexMerge::ApplyGroupModChgs(const TCvGroup& src, TCvGroup& dest) {
    CvGuard("IndexMerge.ApplyGroupModChgs : ", [&] {
        for (const auto& child : src.Children()) {
            if (!IsGroupSelected(child->Id)) {
                continue;
            }
            TCvGroup* match = DirectChild(dest, child->Name);
            if (!match) {
                match = dest.CreateChildGroup(child->Name, -1);
                match->AssignWithoutChildren(*child);
                // The assignment brought the source's type and merge action; in the library it is
                // an ordinary user sub-album without a pending action.
                match->GroupType = gtUserGrp;
                match->MergeAction = 0;
                FDestIndex->FGroupsAdded++;
                RecordIdChange(u'G', child->Id, FreshGuid());
            }
            // The recursion also enters sub-albums that were there already, because something may
            // be missing further down.
            ApplyGroupModChgs(*child, *match);
        }
    });
}

void TIndexMerge::SetupAlbumIdMap(TCvAlbum& src, TCvAlbum& dest) {
    CvGuard("IndexMerge.SetupAlbumIdMap : ", [&] {
        RecordIdChange(u'A', src.AlbumId(), dest.AlbumId());
        TCvGroup* s = SingleRoot(src);
        TCvGroup* d = SingleRoot(dest);
        if (s && d) {
            SetupGrpIdMap(*s, *d);
        }
    });
}

// Walks both trees side by side and records the library's id for each source sub-album. A child
// without a partner, such as one left unselected, is passed over with everything below it.
void TIndexMerge::SetupGrpIdMap(const TCvGroup& src, const TCvGroup& dest) {
    CvGuard("IndexMerge.SetupGrpIdMap : ", [&] {
        // A sub-album created by ApplyGroupModChgs already has its fresh id on record. A second
        // entry would give the same old id two targets.
        if (ChangedIds.LookupIdChg(src.Id) == TGUID{}) {
            RecordIdChange(u'G', src.Id, dest.Id);
        }
        for (const auto& child : src.Children()) {
            if (const TCvGroup* match = DirectChild(dest, child->Name)) {
                SetupGrpIdMap(*child, *match);
            }
        }
    });
}

void TIndexMerge::StartThumbnails() {
    FThumbs.reset();
    if (ThumbnailSize > 0) {
        FThumbs = std::make_shared<TMergeThumbPool>(ThumbnailSize);
        // The callback holds a bare pointer to this object, so the pool must not deliver after the
        // merge object is gone. FinishThumbnails and TThumbPoolReset both end the object's hold on
        // the pool before the executing method returns.
        FThumbs->OnBuilt = [this](const QString& file, TPict& built) { TakeBuiltThumbnail(file, built); };
    }
}

void TIndexMerge::FinishThumbnails() {
    if (FThumbs) {
        // The flag is read anew at each call, so a cancel that arrives through the events pumped
        // during the wait can still be noticed.
        FThumbs->Finish(PumpEvents, [this] { return Cancel; });
        FThumbs.reset();
    }
}

// What the pool read from a restored file joins the library's record of that file, as the
// album view's own thumbnail work does it: the record's values stay, the file fills the gaps.
void TIndexMerge::TakeBuiltThumbnail(const QString& file, TPict& built) {
    try {
        // The record is looked up by file name when the result arrives. No picture pointer travels
        // with the job, because the file is handed to the pool before its new record joins the
        // library.
        TPict* pict = FDestIndex ? FDestIndex->GetPictList().LocatePicByName(file) : nullptr;
        if (!pict || built.Data.width < 1 || built.Data.height < 1) {
            return; // no record or no picture read: the library's background work builds it
        }
        TakeParsedKeepingValues(*pict, built);
        pict->SetFileDate(built.Data.filedate);
        pict->SetModified(true);
    } catch (const std::exception& e) {
        AddToLog("IndexMerge.TakeBuiltThumbnail : " + ExceptionMessage(e));
    }
}

bool TIndexMerge::ApplyArchivePictureChanges(bool includeAll) {
    return CvGuard("IndexMerge.ApplyArchivePictureChanges : ", [&] {
        StartThumbnails();
        const TThumbPoolReset reset{FThumbs};
        // Events are handled between two pictures, so the loop walks its own list of pointers and
        // not the container. The pictures still belong to the change index, which must not be
        // cleared while this runs.
        std::vector<TPict*> picts;
        for (const auto& p : FDestMods->GetPictList().Picts()) {
            picts.push_back(p.get());
        }
        const int count = int(picts.size());
        for (int i = 0; i < count && !Cancel; ++i) {
            TPict& pict = *picts[std::size_t(i)];
            if (pict.Data.merge == pmaNone || !(includeAll || IsPicSelected(pict))) {
                continue;
            }
            if (pict.Data.merge == pmaAdd) {
                // Progress runs from 5 to at most 95: picture 30 of 60 gives 0.5 * 90 + 5 = 50.
                // The steps before use 5 and 10, and a count of zero never gets here.
                UpdateMergeProgress(int(std::lround(double(i) / count * 90)) + 5,
                                    "Importing: " + FileNameOnly(pict.FileName()));
            }
            // The result is not needed: a picture left out is noted in SkippedFiles and the loop
            // goes on with the next.
            AddUpdArchivePicture(pict);
            // Finished thumbnails are collected after the picture is applied, since
            // TakeBuiltThumbnail can use one only when the library has a record with that file
            // name.
            if (FThumbs) {
                FThumbs->TakeBuilt();
            }
            QCoreApplication::processEvents();
        }
        FinishThumbnails();
        FDestIndex->FixAllPicDirIds();
        SummaryText = BuildMergeSummary();
        return true;
    });
}

// Replaces the archive's folder by the watch folder it was made from. With FPath "/disc/Pics" and
// FOrigPath "/home/Photos", "/disc/Pics/2020/a.jpg" becomes "/home/Photos/2020/a.jpg". The first
// folder that contains the file decides. An empty result sends ComputeNewArchiveFilename to the
// file-name template.
QString TIndexMerge::OriginalPlaceOf(const TPict& pict) const {
    const QString file = QDir::fromNativeSeparators(pict.FileName());
    for (int i = 0; i < FSrcIndex->GetPicDirs().GetCount(); ++i) {
        const TPicDir* dir = FSrcIndex->GetPicDirs().GetPicDir(i);
        if (dir->FPath.isEmpty() || dir->FOrigPath.isEmpty()) {
            continue;
        }
        const QString root = IncludeTrailingPathDelimiter(QDir::fromNativeSeparators(dir->FPath));
        if (!file.startsWith(root)) {
            continue;
        }
        QStringList parts = file.mid(root.size()).split(u'/', Qt::SkipEmptyParts);
        for (QString& part : parts) {
            // Each part is cleaned on its own, so the sub-folders stay while a part ".." turns
            // into "Picture" and cannot lead upwards.
            part = SafeNameComponent(part);
        }
        const QString origRoot = IncludeTrailingPathDelimiter(QDir::fromNativeSeparators(dir->FOrigPath));
        const QString target = origRoot + parts.join(u'/');
        return LiesBelow(target, origRoot) ? target : QString();
    }
    return {};
}

QString TIndexMerge::ComputeNewArchiveFilename(const TPict& pict) {
    return CvGuard("IndexMerge.ComputeNewArchiveFilename : ", [&] {
        // The folder is required even when restoring to the original places, because a picture
        // without one falls back to it.
        if (DestFolder.isEmpty()) {
            throw ECvException("Must specify ImportFixedPart in ComputeNewArchiveFilename.");
        }
        QString name = RestoreToOriginal ? OriginalPlaceOf(pict) : QString();
        if (name.isEmpty()) {
            // Names from outside feed the template as one plain component.
            TPict safe;
            safe.AssignFields(pict);
            safe.SetFileName(IncludeTrailingPathDelimiter(DestFolder) + SafeNameComponent(pict.FileName()));
            safe.SetOrigFilename(SafeNameComponent(
                pict.GetOrigFilename().isEmpty() ? pict.FileName() : pict.GetOrigFilename()));
            name = FDestIndex->ComputeNewImportFilename(safe, DestFolder, FilenameTemplate, true, nullptr,
                                                        nullptr);
            // The template can produce folders of its own. A result that leaves the destination
            // folder is dropped for the plain name directly inside it.
            if (!LiesBelow(name, DestFolder)) {
                name = IncludeTrailingPathDelimiter(DestFolder) + SafeNameComponent(pict.FileName());
            }
        }
        const QFileInfo info(name);
        const QString stem = info.path() + u'/' + info.completeBaseName();
        const QString ext = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
        // Tries a.jpg, a_1.jpg, a_2.jpg and so on until no live library picture has the name. Each
        // try starts from the first stem, so numbers do not pile up. The name of a deleted record
        // counts as free.
        for (int n = 1;; ++n) {
            const TPict* other = FDestIndex->GetPictList().LocatePicByName(name);
            if (!other || other->Data.deleted) {
                break;
            }
            name = stem + u'_' + QString::number(n) + ext;
        }
        if (QFileInfo::exists(name)) {
            return name; // the restore decides about an existing file
        }
        // The place must take a file; else a private download folder does.
        QDir().mkpath(QFileInfo(name).path());
        QFile probe(name);
        // NewOnly makes the open fail if the file has appeared in the meantime, so the probe can
        // never empty an existing picture. The empty file is removed at once, because the copy
        // that follows needs a free name.
        if (probe.open(QIODevice::NewOnly | QIODevice::WriteOnly)) {
            probe.close();
            probe.remove();
            return name;
        }
        const QString base =
            FallbackFolder.isEmpty() ? QFileInfo(DefaultLogFileName()).path() : FallbackFolder;
        const QString download = IncludeTrailingPathDelimiter(base) + QStringLiteral("Download/");
        QDir().mkpath(download);
        // The temporary file only serves to find an unused name. It is closed and removed again
        // below, and the path is returned for the restore to fill.
        QTemporaryFile temp(download + QStringLiteral("Pic_XXXXXX") + ext);
        temp.setAutoRemove(false);
        if (!temp.open()) {
            throw ECvException("no place to write " + name);
        }
        const QString tempName = temp.fileName();
        temp.close();
        QFile::remove(tempName);
        return tempName;
    });
}

namespace {

// RestoreArchiveFile turns LeftAlone into a plain false, which skips the picture, and Failed into
// an exception with the error text.
enum class TRestoreCopy { Copied, LeftAlone, Failed };

// The file work of one restored picture; it reads and writes whole files, so it runs off the
// window's thread. An existing file is replaced only when asked and only by a newer, different
// one, through a temporary file renamed over it.
TRestoreCopy CopyForRestore(const QString& source, const QString& target, bool overwrite, QString& error) {
    if (!QFileInfo::exists(target)) {
        QFile in(source);
        if (!in.copy(target)) {
            error = in.errorString();
            return TRestoreCopy::Failed;
        }
        // QFile::copy takes over the permissions of the source, so a picture from a read-only
        // archive would otherwise stay write-protected for its owner.
        QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
        return TRestoreCopy::Copied;
    }
    const QFileInfo old(target);
    // All three conditions protect the file in place, and equal times count in its favour: a
    // target of 12:00 stays against a source of 12:00 and gives way to one of 12:01, if the
    // contents differ.
    if (!overwrite || SameContent(source, target) || old.lastModified() >= QFileInfo(source).lastModified()) {
        return TRestoreCopy::LeftAlone;
    }
    const QString temp = target + QStringLiteral(".restoring");
    // QFile::copy does not overwrite, so a temporary file left by an interrupted run would block
    // the copy.
    QFile::remove(temp);
    QFile from(source);
    if (!from.copy(temp)) {
        return TRestoreCopy::LeftAlone;
    }
    QFile::setPermissions(temp, QFile::permissions(temp) | QFileDevice::WriteOwner);
    // The system call is used because QFile::rename refuses an existing target, while POSIX rename
    // replaces it in one step. Both names are in the same folder, so it stays on one file system.
    // If it fails, the old picture is still whole and the result is LeftAlone.
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(temp);
        return TRestoreCopy::LeftAlone;
    }
    return TRestoreCopy::Copied;
}

} // namespace

bool TIndexMerge::RestoreArchiveFile(TPict& pict, const QString& source) {
    return CvGuard("Unable to restore archive file : ", [&] {
        const QString target = pict.FileName();
        QDir().mkpath(QFileInfo(target).path());
        if (!QFileInfo::exists(source)) {
            return false;
        }
        TRestoreCopy result = TRestoreCopy::Failed;
        QString error;
        // Result and error are captured by reference and read on the next lines, so this relies on
        // the call returning only when the copy is done.
        RunOffWindowThread([&] { result = CopyForRestore(source, target, OverwriteExisting, error); });
        if (result == TRestoreCopy::LeftAlone) {
            return false;
        }
        if (result == TRestoreCopy::Failed) {
            throw ECvException("Error restoring picture to: " + target + kLineEnd + "From: " + source +
                               kLineEnd + "Error= " + error);
        }
        // With a pool the thumbnail is built in the background and joins the record later by file
        // name; without one it is built here, directly into the picture.
        if (ThumbnailSize > 0 && FThumbs) {
            FThumbs->Add(target, PumpEvents);
        } else if (ThumbnailSize > 0) {
            try {
                BuildThumbnail(pict, ThumbnailSize, ThumbnailSize);
            } catch (const std::exception& e) {
                // The file is back; the thumbnail is built again by the library's background work.
                AddToLog("Restored picture without thumbnail: " + ExceptionMessage(e));
            }
        }
        return true;
    });
}

bool TIndexMerge::AddUpdArchivePicture(TPict& p) {
    return CvGuard("IndexMerge.AddUpdArchivePicture : ", [&] {
        if (p.GetCrc() == 0) {
            p.ComputeCrc();
        }
        TPict* found = LocateDestPic(p);
        const quint8 action = p.Data.merge;
        // Only added pictures need a file. One that already lies inside the library's watch
        // folders stays where it is and just gets its record.
        const bool mustCopy = action == pmaAdd && !FDestIndex->IsFileInsideWatchDirs(p.FileName());
        const QString newName = mustCopy ? ComputeNewArchiveFilename(p) : p.FileName();
        std::unique_ptr<TPict> created;
        TPict* target = found;
        QString formerName;
        if (found) {
            if (mustCopy && found->FileName() != newName) {
                // The record is renamed before the copy because the restore writes to the file
                // name of its target. The former name is kept so that a skipped copy can be undone
                // below.
                formerName = found->FileName();
                FDestIndex->ChangeFilename(*found, newName);
            }
        } else {
            // No record matched by id or checksum, but one may still hold this name, for instance
            // a deleted one, which ComputeNewArchiveFilename treats as free. It is taken over and
            // brought back by SetDeleted further down.
            target = FDestIndex->GetPictList().LocatePicByName(newName);
            if (!target) {
                created = std::make_unique<TPict>();
                created->AssignFields(p);
                created->SetFileName(newName);
                created->SetUniqueId(p.GetId());
                // AssignFields has filled in the source's memberships and texts. They are emptied
                // so that MergeDupPic, which is given the id changes, is the single step that
                // brings them into new and existing records alike.
                created->FAlbumIds.Clear();
                created->FUserGrps.Clear();
                created->ClearKeywords();
                created->caption.clear();
                created->comment.clear();
                created->author.clear();
                created->copyright.clear();
                target = created.get();
            }
        }
        bool ok = true;
        bool copied = false;
        // Three outcomes: no copy needed leaves ok true; a target that exists while overwriting is
        // off counts as skipped; otherwise the restore decides, and it may still leave a newer or
        // equal file alone.
        if (mustCopy && !(QFileInfo::exists(target->FileName()) && !OverwriteExisting)) {
            ok = RestoreArchiveFile(*target, p.FileName());
            copied = ok;
        } else if (mustCopy) {
            ok = false;
        }
        if (!ok) {
            SkippedFiles << target->FileName();
            if (!formerName.isEmpty()) {
                // The record keeps the file it had: nothing was copied to the new name.
                FDestIndex->ChangeFilename(*found, formerName);
            }
            // A record created above has not joined the library yet and is freed on return, so a
            // skipped picture leaves no entry behind.
            return false;
        }
        target->batch_id = BatchId;
        target->MergeDupPic(p, &ChangedIds);
        target->SetDeleted(false);
        FDestIndex->SetupPicDirId(*target);
        if (copied) {
            FDestIndex->FPicsAdded++;
        } else if (action == pmaUpdate) {
            FDestIndex->FPicsUpdated++;
        }
        target->Data.merge = pmaNone;
        if (created) {
            target->Data.merge = pmaNone;
            // The library takes ownership only now, with the file in place and memberships and
            // texts merged.
            FDestIndex->AddNewPic(std::move(created), false);
        }
        // A picture that was deleted here earlier is back and must no longer be listed as deleted.
        FDestIndex->RemoveFromDeletedList(target->GetId());
        return true;
    });
}

// Updates are merged at once, since they need no file. Added pictures first get their local name
// and are then downloaded together in one call at the end.
bool TIndexMerge::ApplyArchiveWebPictures() {
    bool result = true;
    try {
        std::vector<TPict*> download;
        for (const auto& p : FDestMods->GetPictList().Picts()) {
            if (!IsPicSelected(*p)) {
                continue;
            }
            if (p->Data.merge == pmaUpdate) {
                if (TPict* here = FDestIndex->GetPictList().LocatePicById(p->GetId())) {
                    here->MergeDupPic(*p, &ChangedIds);
                    FDestIndex->FPicsUpdated++;
                }
            } else if (p->Data.merge == pmaAdd) {
                if (!p->GetOrigFilename().isEmpty()) {
                    p->SetFileName(IncludeTrailingPathDelimiter(DestFolder) +
                                   SafeNameComponent(p->GetOrigFilename()));
                }
                // From here on the change record's own file name is the local target the download
                // writes to.
                p->SetFileName(ComputeNewArchiveFilename(*p));
                download.push_back(p.get());
            }
        }
        const QString user = FSrcIndex->GetUser().UserId;
        const bool got = FetchPicsFromWeb ? FetchPicsFromWeb(download, user) : GetPicsFromWeb(download, user);
        if (!got) {
            // The text the download left is kept behind the general message, so the caller sees
            // the cause as well.
            ErrorText = "Unable to retrieve pictures from web: \r\n" + ErrorText;
            result = false;
        }
        FSrcIndex->FixAllPicDirIds();
        SummaryText = BuildMergeSummary();
    } catch (const std::exception& e) {
        // The downloads that arrived are in the library already; the caller reports ErrorText.
        AddToLog("IndexMerge.ApplyArchiveWebPictures : " + ExceptionMessage(e));
    }
    return result;
}

// Replays the recorded changes over the library in the order they were made. For a newly added
// album or sub-album this replaces the source's id by the fresh one; for one that was there
// before, it moves the pictures' memberships from the source's id to the library's.
void TIndexMerge::ApplyArchiveIdChanges() {
    CvGuard("IndexMerge.ApplyArchiveIdChanges : ", [&] {
        TCvAlbums& albums = FDestIndex->GetAlbums();
        for (const TArchiveIdChange& change : FArchiveIdChanges) {
            if (change.Kind == u'A') {
                for (int i = 0; i < albums.GetCount(); ++i) {
                    if (albums.GetAlbum(i)->AlbumId() == change.OldId) {
                        albums.GetAlbum(i)->SetAlbumId(change.NewId);
                    }
                }
                for (const auto& pict : FDestIndex->GetPictList().Picts()) {
                    if (pict->IsInAlbum(change.OldId)) {
                        // The position is read before the removal, which would lose it: a picture
                        // at 3.5 in the old id stands at 3.5 in the new one. If it is already a
                        // member under the new id, the position it has there wins.
                        const float seq = pict->GetAlbumSeq(change.OldId);
                        pict->RemoveFromAlbum(change.OldId);
                        if (!pict->IsInAlbum(change.NewId)) {
                            pict->AddToAlbum(change.NewId, seq);
                        }
                    }
                }
            } else if (change.Kind == u'P') {
                if (TPict* pict = FDestIndex->GetPictList().LocatePicById(change.OldId)) {
                    pict->SetUniqueId(change.NewId);
                }
            } else if (change.Kind == u'G') {
                if (TCvGroup* group = albums.FindGroupById(change.OldId)) {
                    group->SetId(change.NewId);
                }
                for (const auto& pict : FDestIndex->GetPictList().Picts()) {
                    if (pict->IsInGroup(change.OldId)) {
                        pict->RemoveFromGroup(change.OldId);
                        // The picture may already be in the library's own sub-album, and it must
                        // not be entered twice.
                        if (!pict->IsInGroup(change.NewId)) {
                            pict->AddToGroup(change.NewId);
                        }
                    }
                }
            }
        }
    });
}

// Counters at zero give no line, so a merge that changed nothing returns an empty text, and 2
// albums without pictures give a single line. The counters belong to the library and hold one run
// only because each execution clears them first.
QString TIndexMerge::BuildMergeSummary() const {
    QString text;
    if (!FDestIndex) {
        return text;
    }
    if (FDestIndex->FAlbumsAdded > 0) {
        text += "    - Added " + QString::number(FDestIndex->FAlbumsAdded) + " albums" + kLineEnd;
    }
    if (FDestIndex->FPicsAdded > 0) {
        text += "    - Added " + QString::number(FDestIndex->FPicsAdded) + " pictures" + kLineEnd;
    }
    if (FDestIndex->FPicsUpdated > 0) {
        text += "    - Updated " + QString::number(FDestIndex->FPicsUpdated) + " pictures" + kLineEnd;
    }
    return text;
}

// ---- Prepared changes (data-file imports) ---------------------------------------------------------

bool TIndexMerge::ExecuteFileMerge(TCvIndexFile& library) {
    return CvGuard("IndexMerge.ExecuteFileMerge : ", [&] {
        // No computation precedes this merge, so the library is set as destination here;
        // TakeBuiltThumbnail and BuildMergeSummary both reach it through this member.
        FDestIndex = &library;
        library.ClearStats();
        FDestMods->ClearStats();
        SkippedFiles.clear();
        StartThumbnails();
        const TThumbPoolReset reset{FThumbs};
        for (int i = 0; i < FDestMods->GetAlbums().GetCount(); ++i) {
            TCvAlbum* album = FDestMods->GetAlbums().GetAlbum(i);
            if (album->MergeAction == kMergeAdd) {
                TCvAlbum* added = library.GetAlbums().Add();
                // Unlike the archive restore, the album is taken over whole, with all its
                // sub-albums and without recording id changes.
                added->Assign(*album);
                added->MergeAction = kMergeNone;
                added->UserChangedAlbum();
                library.FAlbumsAdded++;
            } else if (album->MergeAction == kMergeUpdate) {
                TCvAlbum* here = library.GetAlbums().FindAlbum(album->album_name);
                TCvGroup* from = album->GetAllGroup();
                TCvGroup* to = here ? here->GetAllGroup() : nullptr;
                if (from && to) {
                    for (const auto& child : from->Children()) {
                        to->MergeGroupTree(*child);
                    }
                }
            }
        }
        std::vector<TPict*> picts;
        for (const auto& p : FDestMods->GetPictList().Picts()) {
            picts.push_back(p.get());
        }
        const int count = int(picts.size());
        for (int i = 0; i < count && !Cancel; ++i) {
            TPict& p = *picts[std::size_t(i)];
            TPict* here = library.GetPictList().LocatePicById(p.GetId());
            if (p.Data.merge == pmaAdd) {
                UpdateMergeProgress(int(std::lround(double(i) / count * 90)) + 5,
                                    "Importing: " + FileNameOnly(p.FileName()));
                // A live record with the same id means the picture is here already: it takes in
                // the new details and no file is copied. A deleted record does not count.
                if (!here || here->Data.deleted) {
                    const QString folder = QFileInfo(QDir::fromNativeSeparators(p.GetDestFilename())).path();
                    const QString wanted =
                        IncludeTrailingPathDelimiter(folder) +
                        SafeNameComponent(p.GetDestFilename().isEmpty() ? p.FileName() : p.GetDestFilename());
                    // An empty DestFolder lifts this limit. With a folder set, a picture whose
                    // wanted place lies outside it is skipped and noted, not moved elsewhere.
                    if (!DestFolder.isEmpty() && !LiesBelow(wanted, DestFolder)) {
                        SkippedFiles << wanted;
                        continue;
                    }
                    // The first name neither a file nor a library picture has.
                    QString name = MakeUniqueFilename(wanted, QStringLiteral("_"));
                    const QFileInfo parts(wanted);
                    // The name must be free on disk and in the library at once. Each try is built
                    // from the wanted name with two digits, so a.jpg is followed by a_01.jpg,
                    // a_02.jpg and later a_10.jpg.
                    for (int n = 1; library.GetPictList().LocatePicByName(name) || QFileInfo::exists(name);
                         ++n) {
                        name = parts.path() + u'/' + parts.completeBaseName() + u'_' +
                               QString::number(n).rightJustified(2, u'0') +
                               (parts.suffix().isEmpty() ? QString() : u'.' + parts.suffix());
                    }
                    auto created = std::make_unique<TPict>();
                    created->AssignFields(p);
                    created->SetFileName(name);
                    created->Data.merge = pmaNone;
                    // The copy comes before the record joins the library, so a missing source file
                    // leaves no entry without a picture.
                    if (!RestoreArchiveFile(*created, p.FileName())) {
                        SkippedFiles << name;
                        continue;
                    }
                    library.AddNewPic(std::move(created), false);
                    library.FPicsAdded++;
                } else {
                    here->MergeDupPic(p, &ChangedIds);
                }
            } else if (here) {
                library.FPicsUpdated++;
                here->MergeDupPic(p, &ChangedIds);
                if (!p.caption.isEmpty())
                    here->SetCaption(p.caption);
                if (!p.comment.isEmpty())
                    here->SetComment(p.comment);
                if (!p.author.isEmpty())
                    here->SetAuthor(p.author);
                if (!p.copyright.isEmpty())
                    here->SetCopyright(p.copyright);
                if (!p.FKeywordList.isEmpty())
                    here->AssignKeywords(p.FKeywordList);
                if (p.GetRating() != 0)
                    here->SetRating(p.GetRating());
                if (p.Data.pict_date != 0)
                    here->SetPictDate(p.Data.pict_date);
                // The published mark has no "unset" value to test for, so it is taken over either
                // way.
                here->SetPublishedToWeb(p.Data.published);
            }
            if (FThumbs) {
                FThumbs->TakeBuilt();
            }
            QCoreApplication::processEvents();
        }
        FinishThumbnails();
        // Once after the loop: a pass over every picture per picture would grow with the square.
        library.FixAllPicDirIds();
        SummaryText = BuildMergeSummary();
        return true;
    });
}
