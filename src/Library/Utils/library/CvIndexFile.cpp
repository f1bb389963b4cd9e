/*
 * Manages an index of albums and pictures: its saved state, what a merge changed, the names
 * imports may take, and how pictures are ordered, keyworded and selected. Clearing and saving go
 * through the base class, and the change marks are reset after a clear or a successful save. A
 * merge leaves action codes on albums, groups and pictures; the recompute methods turn these into
 * counters, which HasChanges and MergeSummary read, so the counters must be brought up to date
 * first. The album and picture passes share one conflict total, and each replaces only its own
 * part of it. Automatic keywords are derived from a picture's albums and groups, and its own
 * keywords are what remains without them.
 */
#include "Library/Utils/library/CvIndexFile.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/LibPicTags.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/LibUtilsStrings.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// The album's root All group when it has one; never creates it.
TCvGroup* ExistingAllGroup(const TCvAlbum& album) {
    for (const auto& root : album.RootGroups()) {
        if (root->IsAllGroup()) {
            return root.get();
        }
    }
    return nullptr;
}

// Added, deleted or updated pictures and albums, as in "Added 3 pictures and 1 album".
QString SummaryLine(const QString& verb, int pics, int albums) {
    // With nothing to count the line is empty, and MergeSummary leaves it out.
    if (pics <= 0 && albums <= 0) {
        return {};
    }
    // The verb brings its own trailing space: "Deleted " with 0 pictures and 2 albums gives
    // "Deleted 2 albums".
    QString line = verb;
    if (pics > 0) {
        line += QString::number(pics) + TCvIndexFile::FixPlural(QStringLiteral(" picture"), pics);
    }
    if (albums > 0) {
        if (pics > 0) {
            line += QStringLiteral(" and ");
        }
        line += QString::number(albums) + TCvIndexFile::FixPlural(QStringLiteral(" album"), albums);
    }
    return line;
}

// A path an import may not write to: an existing file, folder or (even dangling) link.
bool PathTaken(const QString& name) {
    // exists() follows a link to its target and is false for a dangling one, so the link itself
    // has to be tested as well.
    const QFileInfo info(name);
    return info.exists() || info.isSymLink();
}

// Gives the sequence numbers in MovePics' messages in the locale's number format.
QString SeqText(float value) {
    return FloatToStr(double(value), LocaleFormatSettings());
}

// Base sizes of a web-reduced picture by its JPEG quality.
qint64 WebBaseSize(qint32 quality, qint64 fileSize) {
    // A quality outside the table has no typical size, so the picture's real file size serves as
    // the base.
    switch (quality) {
    case 55:
        return 95000;
    case 65:
        return 115000;
    case 75:
        return 135000;
    case 85:
        return 240000;
    case 95:
        return 350000;
    default:
        return fileSize;
    }
}

// The share of the base size that EstimateTransferSize keeps for a reduction code; a code not
// listed leaves the base as it is.
double WebReduceFactor(quint8 reduce) {
    switch (reduce) {
    case 2:
        return 0.5;
    case 3:
        return 0.75;
    case 5:
        return 1.5;
    case 6:
        return 2;
    case 9:
        return 0.25;
    default:
        return 1;
    }
}

} // namespace

TCvIndexFile::TCvIndexFile() = default;

// The function-local static is built once, on the first call, and links to the base class's info,
// so the class chain can be followed upwards.
const TCvClassInfo& TCvIndexFile::StaticClassInfo() {
    static const TCvClassInfo info(TCvClassInfo::Of<TCvIndexFile>{}, "TCvIndexFile",
                                   &TCvIndexFileBC::StaticClassInfo(), {});
    return info;
}

const TCvClassInfo* TCvIndexFile::GetTypeInfo() const {
    return &StaticClassInfo();
}
TCvIndexFile::~TCvIndexFile() = default;

// ---- Record slots ---------------------------------------------------------------------------------

void TCvIndexFile::ClearAllSaveInfo() {
    // Resets the change marks at every level: the index itself, its albums, its user and the
    // picture list's own flag. One left set would still report a change after a save.
    PlainGuard("IndexFile.ClearAllSaveInfo : ", [&] {
        TCvIndexFileBC::ClearAllSaveInfo();
        SetModified(false);
        GetAlbums().ClearAllSaveInfo();
        GetUser().ClearAllSaveInfo();
        GetPictList().FListModified = false;
    });
}

void TCvIndexFile::Clear() {
    PlainGuard("IndexFile.Clear : ", [&] {
        TCvIndexFileBC::Clear();
        // Runs after the emptying, so the cleared index starts out without pending changes.
        ClearAllSaveInfo();
    });
}

void TCvIndexFile::LoadIndexFile(const QString& fileName) {
    PlainGuard("CvIndexFile.LoadIndexFile : ", [&] { TCvIndexFileBC::LoadIndexFile(fileName); });
}

bool TCvIndexFile::SaveIndexFile(const QString& fileName, int mode) {
    return PlainGuard("IndexFile.SaveIndexFile : ", [&] {
        // The marks are reset only when the base reports success; after a failed save the changes
        // still count as unsaved.
        const bool saved = TCvIndexFileBC::SaveIndexFile(fileName, mode);
        if (saved) {
            ClearAllSaveInfo();
        }
        return saved;
    });
}

// ---- Copies -------------------------------------------------------------------------------------

void TCvIndexFile::Assign(const TCvIndexFile& other) {
    // Copies the contents only. The merge counters are carried over separately by AssignStats.
    PlainGuard("IndexFile.Assign : ", [&] {
        GetAlbums().Assign(other.GetAlbums());
        GetPictList().AssignExactly(other.GetPictList());
    });
}

// Takes the counters over without a recount. FConflicts already contains FAlbumConflicts, so the
// two must be copied together, or a later clear of one pass would subtract the wrong share.
void TCvIndexFile::AssignStats(const TCvIndexFile& other) {
    FAlbumsAdded = other.FAlbumsAdded;
    FAlbumsDeleted = other.FAlbumsDeleted;
    FAlbumsUpdated = other.FAlbumsUpdated;
    FGroupsAdded = other.FGroupsAdded;
    FGroupsDeleted = other.FGroupsDeleted;
    FGroupsUpdated = other.FGroupsUpdated;
    FPicsAdded = other.FPicsAdded;
    FPicsDeleted = other.FPicsDeleted;
    FPicsUnpublished = other.FPicsUnpublished;
    FPicsUpdated = other.FPicsUpdated;
    FPicsRefreshed = other.FPicsRefreshed;
    FConflicts = other.FConflicts;
    FTransferBytes = other.FTransferBytes;
    FAlbumConflicts = other.FAlbumConflicts;
}

// ---- Merge statistics -----------------------------------------------------------------------------

void TCvIndexFile::ClearStats() {
    // With 5 conflicts, 2 of them from albums, the album step leaves 3 and an album share of 0;
    // the picture step then sets the total to that share, 0.
    PlainGuard("IndexFile.ClearStats : ", [&] {
        ClearAlbumStats();
        ClearPictStats();
    });
}

void TCvIndexFile::ClearAlbumStats() {
    FAlbumsAdded = 0;
    FAlbumsDeleted = 0;
    FAlbumsUpdated = 0;
    FGroupsAdded = 0;
    FGroupsDeleted = 0;
    FGroupsUpdated = 0;
    // The conflicts the album pass counted go with it; the pictures' stay.
    FConflicts = std::max(0, FConflicts - FAlbumConflicts);
    FAlbumConflicts = 0;
}

void TCvIndexFile::ClearPictStats() {
    FPicsAdded = 0;
    FPicsDeleted = 0;
    FPicsUnpublished = 0;
    FPicsUpdated = 0;
    FPicsRefreshed = 0;
    // Falls back to the album share instead of 0, so the pictures can be recounted alone without
    // losing the conflicts of albums and groups.
    FConflicts = FAlbumConflicts;
    FTransferBytes = 0;
}

void TCvIndexFile::RecomputeModStats() {
    // Each pass clears and recounts its own share: 2 album conflicts and 3 picture conflicts end
    // as a total of 5, however often this runs.
    PlainGuard("IndexFile.RecomputeModStats : ", [&] {
        RecomputeAlbumModStats();
        RecomputePictModStats();
    });
}

void TCvIndexFile::RecomputeAlbumModStats() {
    // Pairs a merge action code with the counter it raises. Two codes may share a counter, as 2
    // and 6 do here, and a code not listed counts nowhere.
    static constexpr TActionCounter counters[] = {{1, &TCvIndexFile::FAlbumsAdded},
                                                  {2, &TCvIndexFile::FAlbumsUpdated},
                                                  {6, &TCvIndexFile::FAlbumsUpdated},
                                                  {3, &TCvIndexFile::FAlbumsDeleted},
                                                  {7, &TCvIndexFile::FAlbumConflicts}};
    ClearAlbumStats();
    TCvAlbums& albums = GetAlbums();
    for (int i = 0; i < albums.GetCount(); ++i) {
        const TCvAlbum& album = *albums.GetAlbum(i);
        CountAction(album.MergeAction, counters);
        // The groups are walked whatever the album's own action is, since a group can change
        // inside an unchanged album.
        for (const auto& root : album.RootGroups()) {
            RecomputeGroupModStats(*root);
        }
    }
}

// Adds one group and everything below it to the counters. It clears nothing itself, so it relies
// on the ClearAlbumStats at the start of RecomputeAlbumModStats; otherwise groups would be counted
// twice.
void TCvIndexFile::RecomputeGroupModStats(const TCvGroup& group) {
    static constexpr TActionCounter counters[] = {{1, &TCvIndexFile::FGroupsAdded},
                                                  {2, &TCvIndexFile::FGroupsUpdated},
                                                  {3, &TCvIndexFile::FGroupsDeleted},
                                                  {7, &TCvIndexFile::FAlbumConflicts}};
    PlainGuard("CvIndexFile.RecomputeGroupModStats: ", [&] {
        CountAction(group.MergeAction, counters);
        for (const auto& child : group.Children()) {
            RecomputeGroupModStats(*child);
        }
    });
}

void TCvIndexFile::RecomputePictModStats() {
    static constexpr TActionCounter counters[] = {
        {1, &TCvIndexFile::FPicsAdded},     {2, &TCvIndexFile::FPicsUpdated},
        {3, &TCvIndexFile::FPicsDeleted},   {4, &TCvIndexFile::FPicsUnpublished},
        {5, &TCvIndexFile::FPicsRefreshed}, {6, &TCvIndexFile::FPicsUpdated},
        {7, &TCvIndexFile::FConflicts},     {8, &TCvIndexFile::FPicsUpdated}};
    ClearPictStats();
    for (const auto& pict : GetPictList().Picts()) {
        const quint8 action = pict->Data.merge;
        CountAction(action, counters);
        // Only added (1) and refreshed (5) pictures add to the transfer size; the other actions
        // are counted without any bytes.
        if (action == 1 || action == 5) {
            FTransferBytes += EstimateTransferSize(*pict);
        }
    }
}

void TCvIndexFile::CountAction(quint8 action, std::span<const TActionCounter> counters) {
    // The first entry with the action wins and ends the search, so a table should list each code
    // once. The counter is a pointer to member, which lets one loop serve albums, groups and
    // pictures.
    for (const TActionCounter& entry : counters) {
        if (entry.Action == action) {
            ++(this->*entry.Counter);
            // Album and group conflicts are part of the total too.
            if (entry.Counter == &TCvIndexFile::FAlbumConflicts) {
                ++FConflicts;
            }
            return;
        }
    }
}

void TCvIndexFile::SetExportStamp() {
    // Taken in UTC, so the stamp does not depend on the machine's time zone.
    FExportStamp = NowUtc();
}

qint64 TCvIndexFile::EstimateTransferSize(const TPict& pict) {
    const qint64 fileSize = pict.Data.filesize;
    const quint8 reduce = pict.Data.web_reduce;
    // Without a reduction the file goes as it is, and its compression setting plays no part.
    if (reduce == 0) {
        return fileSize;
    }
    // For example, compression 75 gives a base of 135000 and reduction 2 halves it to 67500 bytes.
    // The result is an estimate from typical sizes, not a measurement.
    const qint64 base = WebBaseSize(pict.Data.web_compression, fileSize);
    return qint64(std::llround(double(base) * WebReduceFactor(reduce)));
}

// Judges by the counters as they were last computed or copied, so they must be current; only the
// user's merge action is read directly.
bool TCvIndexFile::HasChanges() const {
    return FAlbumsAdded != 0 || FAlbumsDeleted != 0 || FAlbumsUpdated != 0 || FPicsAdded != 0 ||
           FPicsDeleted != 0 || FPicsUnpublished != 0 || FPicsUpdated != 0 || FPicsRefreshed != 0 ||
           FConflicts != 0 || GetUser().MergeAction != 0;
}

QString TCvIndexFile::MergeSummary() const {
    return PlainGuard("CvIndexFile.MergeSummary: ", [&] {
        QStringList lines;
        // Refreshed pictures are reported as updated. 3 pictures and 1 album added, with 2
        // pictures updated and 1 refreshed, give "Added 3 pictures and 1 album" and, on the next
        // line, "Updated 3 pictures".
        for (const QString& line :
             {SummaryLine(QStringLiteral("Added "), FPicsAdded, FAlbumsAdded),
              SummaryLine(QStringLiteral("Deleted "), FPicsDeleted, FAlbumsDeleted),
              SummaryLine(QStringLiteral("Updated "), FPicsUpdated + FPicsRefreshed, FAlbumsUpdated)}) {
            if (!line.isEmpty()) {
                lines << line;
            }
        }
        return lines.join(QStringLiteral("\r\n"));
    });
}

QString TCvIndexFile::FixPlural(const QString& word, int count) {
    // Simply appends an "s", so it fits only words with a regular plural: 1 gives " album", 2
    // gives " albums".
    return PlainGuard("CvIndexFile.FixPlural: ", [&] { return count > 1 ? word + u's' : word; });
}

// ---- Import names ---------------------------------------------------------------------------------

QString TCvIndexFile::ComputeNewImportFilename(const TPict& pict, const QString& folderTemplate,
                                               const QString& fileTemplate, bool keepDeleted,
                                               const TCvGroup* group, TCvDB* db) {
    return PlainGuard("CvIndexFile.ComputeNewImportFilename: ", [&] {
        QString tmpl = fileTemplate;
        // Compared in upper case because a tag may be written in any case, and without the closing
        // bracket so that a tag with attributes is found too.
        if (!tmpl.toUpper().contains(QStringLiteral("<SEQUENCE"))) {
            if (tmpl.isEmpty()) {
                tmpl = QStringLiteral("<OrigName>");
            }
            // Retries differ only by their sequence, so a template without one gets it appended;
            // otherwise a taken name could never be avoided.
            tmpl += QStringLiteral("<Sequence fmt=(_3) optional>");
        }
        int sequence = 1;
        bool first = true;
        QString previous;
        for (;;) {
            const QString name =
                ComputeNewDeviceFilename(pict, {}, group, folderTemplate, tmpl, sequence, first);
            if (!first && name == previous) {
                // A template whose sequence does not change the name would try forever.
                throw ECvPlainError("no free name for " + name);
            }
            TPict* other = GetPictList().LocatePicByName(name);
            // A name held by a picture marked deleted may be taken over, but only when the caller
            // does not keep deleted pictures and passes a database to remove the old record from.
            const bool reusable = other && !keepDeleted && db && other->Data.deleted;
            // The index and the disk must both be free: a file the index does not know, or one a
            // deleted record left behind, still blocks the name.
            if ((!other || reusable) && !PathTaken(name)) {
                if (reusable) {
                    // The deleted record goes before the name is handed out, so the new picture
                    // does not share its name with an old one.
                    RemovePicByFilename(name, db);
                }
                return name;
            }
            // The first retry still uses sequence 1, now with first off; the number grows from the
            // next one on. The tries run 1 (first), 1, 2, 3.
            if (!first) {
                ++sequence;
            }
            first = false;
            previous = name;
        }
    });
}

// ---- Manual order -----------------------------------------------------------------------------------

bool TCvIndexFile::MovePics(TCvAlbum* album, const TPict* picPos, bool insertAfter, QString& message) {
    return PlainGuard("IndexFile.MovePics : ", [&] {
        // Cleared first, so a text left from an earlier call cannot be taken for a reason of this
        // one.
        message.clear();
        if (!picPos) {
            message = QStringLiteral("PicPos = nil.");
            return false;
        }
        const TPictList& list = GetPictList();
        const std::vector<TPict*>& view = list.FilteredPicts();
        if (view.size() < 2) {
            message = QStringLiteral("Less than 2 filtered pictures.");
            return false;
        }
        // Looked up by pointer in the filtered view, so a picture that the current filter hides is
        // no valid target.
        const auto found = std::find(view.begin(), view.end(), picPos);
        const int moveToPos = found == view.end() ? -1 : int(found - view.begin());
        if (moveToPos < 0) {
            message = QStringLiteral("MoveToPos < 0");
            return false;
        }
        if (album) {
            album->UpdateModDt();
        }

        std::vector<TPict*> selected;
        // Collected in view order, so the moved pictures keep their order among themselves.
        std::copy_if(view.begin(), view.end(), std::back_inserter(selected),
                     [](const TPict* p) { return p->FSelected; });

        const bool asc = list.CurSortAsc();
        const int last = int(view.size()) - 1;
        // The neighbours' numbers are all read before any picture is renumbered, since SetAlbumSeq
        // changes the displayed sequence that this reads.
        const auto seq = [&](int i) { return view[std::size_t(i)]->FCurSeq; };
        float prevSeq = 0;
        float nextSeq = 0;
        if (insertAfter) {
            prevSeq = seq(moveToPos);
            // Behind the last picture there is no neighbour, so a gap of 1000 is made up in the
            // sort direction: after 30 ascending, the upper bound is 1030, and one moved picture
            // lands at 530.
            nextSeq = moveToPos < last ? seq(moveToPos + 1) : asc ? seq(last) + 1000 : seq(last) - 1000;
        } else {
            nextSeq = seq(moveToPos);
            if (moveToPos > 0) {
                prevSeq = seq(moveToPos - 1);
            } else if (asc) {
                // Before the first picture the lower bound is 0 when there is room, which keeps
                // the numbers positive: 1500 gives 0, while 400 gives -600.
                prevSeq = seq(0) > 1000 ? 0 : seq(0) - 1000;
            } else {
                prevSeq = seq(0) + 1000;
            }
        }
        // Written as a negation so that a NaN fails too. Neighbours with equal numbers leave no
        // room between them and end here.
        if (asc && !(nextSeq > prevSeq)) {
            message = "(ascending) NextSeq was <= PrevSeq.  NextSeq=" + SeqText(nextSeq) +
                      "  PrevSeq=" + SeqText(prevSeq);
            return false;
        }
        if (!asc && !(nextSeq < prevSeq)) {
            message = "(descending) NextSeq was >= PrevSeq.  NextSeq=" + SeqText(nextSeq) +
                      "  PrevSeq=" + SeqText(prevSeq);
            return false;
        }

        // Dividing by one more than the number of pictures keeps both bounds free: 4 pictures
        // between 10 and 20 get steps of 2 and become 12, 14, 16 and 18. With nothing selected the
        // divisor is 1 and the loop does nothing.
        const float increment = (nextSeq - prevSeq) / float(selected.size() + 1);
        const TGUID albumId = album ? album->AlbumId() : NullGuid;
        float lastSeq = prevSeq;
        for (TPict* pict : selected) {
            const float newSeq = lastSeq + increment;
            // A float has about 7 significant digits, so a small step can vanish: near 16777216
            // neighbouring values are 2 apart, and adding 0.5 changes nothing. Two pictures would
            // then share a number and their order would be undefined.
            if (newSeq == lastSeq) {
                message =
                    "NewSeq was = LastSeq.  NewSeq=" + SeqText(newSeq) + " Increment=" + SeqText(increment);
                return false;
            }
            // Sets the display sequence too (and marks the picture changed).
            pict->SetAlbumSeq(albumId, newSeq);
            lastSeq = newSeq;
        }
        return true;
    });
}

// ---- Keywords ------------------------------------------------------------------------------------

QString TCvIndexFile::GetPicAutoKeywords(const TPict& pict) const {
    return PlainGuard("CvIndexFile.GetPicAutoKeywords: ", [&] {
        const TCvAlbums& albums = GetAlbums();
        QString result;
        // Accepts null, so an album without an All group needs no check of its own, and skips
        // groups without automatic keywords.
        const auto add = [&](const TCvGroup* group) {
            if (group && !group->AutoKeys.isEmpty()) {
                result = AddKeywordsToString(result, group->AutoKeys);
            }
        };
        for (int i = 0; i < pict.FAlbumIds.GetCount(); ++i) {
            if (const TCvAlbum* album = albums.FindAlbumById(pict.FAlbumIds.GetGuid(i))) {
                add(ExistingAllGroup(*album));
            }
        }
        for (int i = 0; i < pict.FUserGrps.GetCount(); ++i) {
            // A group passes its automatic keywords down to its subgroups, so the walk climbs to
            // the root. An id that no longer belongs to a group gives null and adds nothing.
            for (const TCvGroup* g = albums.FindGroupById(pict.FUserGrps.GetGuid(i)); g; g = g->Parent()) {
                add(g);
            }
        }
        return result;
    });
}

QString TCvIndexFile::GetPicOwnKeywords(const TPict& pict) const {
    const QString own = pict.FKeywordList.join(u',');
    try {
        // Own text "cat,beach" with "beach" automatic leaves "cat". A keyword that was typed in
        // but also comes from a group therefore counts as automatic.
        return RemoveKeywordsFromString(GetPicAutoKeywords(pict), own);
    } catch (const std::exception&) {
        // Without the automatic keywords known, all count as the picture's own: none is dropped.
        return own;
    }
}

bool TCvIndexFile::UpdateAutoKeywordsForPic(TPict& pict, const QString& formerText) const {
    try {
        // formerText holds the automatic keywords from before a change of groups, so a caller has
        // to fetch it before making the change; the current ones are worked out here afterwards.
        const QString before = pict.KeywordsAsString();
        const QString current = GetPicAutoKeywords(pict);
        QStringList currentList;
        AddCommaTextUnique(current, currentList);
        QStringList formerList;
        AddCommaTextUnique(formerText, formerList);
        for (const QString& former : formerList) {
            // Only keywords no group supplies any more are removed. With "a,b" before and "b,c"
            // now, "a" goes, "b" stays untouched and "c" is added below.
            if (IndexOfText(currentList, former) < 0) {
                pict.RemoveKeywords(former);
            }
        }
        if (!current.isEmpty()) {
            pict.AddKeywords(current);
        }
        // Compares the whole text, so the result tells whether the picture really changed, not
        // just whether keywords were processed.
        return pict.KeywordsAsString() != before;
    } catch (const std::exception&) {
        // Runs for every picture of a change: one that fails keeps its keywords and counts as unchanged.
        return false;
    }
}

// ---- Folders and selections -------------------------------------------------------------------------

void TCvIndexFile::FolderWasRemoved(const QString& folder, bool includeSubfolders) {
    PlainGuard("IndexFile.FolderWasRemoved : ", [&] {
        // Pictures are only marked deleted here and not taken out of the list, which would disturb
        // the loop running over it.
        for (const auto& pict : GetPictList().Picts()) {
            if (pict->IsInFolder(folder, includeSubfolders)) {
                pict->SetDeleted(true);
            }
        }
    });
}

bool TCvIndexFile::PictInSelectedGroups(const TPict& pict, const TIdList* groupIds) const {
    return PlainGuard("CvIndexFile.PictInSelectedGroups: ", [&] {
        // No selection means no restriction, so every picture passes.
        if (!groupIds || groupIds->GetCount() == 0) {
            return true;
        }
        const TCvAlbums& albums = GetAlbums();
        for (int i = 0; i < pict.FAlbumIds.GetCount(); ++i) {
            TCvAlbum* album = albums.FindAlbumById(pict.FAlbumIds.GetGuid(i));
            // A picture stores the album's id, while a selection names the album through its All
            // group, so the one is translated into the other before comparing.
            if (album && groupIds->IndexOf(album->GetAllGroup()->Id) >= 0) {
                return true;
            }
        }
        for (int i = 0; i < pict.FUserGrps.GetCount(); ++i) {
            const TGUID id = pict.FUserGrps.GetGuid(i);
            // The group must still exist, so an outdated id on the picture does not match. Ids are
            // compared exactly: selecting a parent group does not match a picture that is only in
            // its subgroup.
            if (albums.FindGroupById(id) && groupIds->IndexOf(id) >= 0) {
                return true;
            }
        }
        return false;
    });
}

void AddAlbumAndGroupToFilter(TPicFilter& filter, TCvAlbum* album, TCvGroup* group, bool includeSubGroups) {
    CvGuard("AddAlbumAndGroupToFilter: ", [&] {
        const bool allGroup = group && group->GroupType == gtAll;
        // The All group stands for the whole album, so it is filtered by the album's id, just as
        // when no group is given.
        if (album && (!group || allGroup)) {
            filter.AddIdCriteria(fdcAlbumGroup, fdoIs, album->AlbumId());
        }
        if (group && group->GroupType == gtUserGrp) {
            // The last argument is the reverse of includeSubGroups: true restricts the criterion
            // to the group itself.
            group->AddGrpToPicFilter(filter, fdoIs, !includeSubGroups);
        }
        if (album && allGroup && !includeSubGroups) {
            // With the album criterion: its pictures that are in none of its groups.
            for (const auto& root : album->RootGroups()) {
                // Passing false covers the subgroups too, so a picture that sits only in a nested
                // group is also excluded.
                root->AddGrpToPicFilter(filter, fdoIsNot, false);
            }
        }
    });
}
