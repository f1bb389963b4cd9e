// The container's album, group, filter, batch, archive and deletion records: they keep the
// memberships the pictures carry consistent with the collections.
#include "Library/Utils/library/LibraryContainer.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"

#include <QSet>

#include <algorithm>

namespace {

// Sequences start here and grow by this step, so that pictures can later be put between two
// neighbours without renumbering.
constexpr float kFirstAlbumSeq = 5000;
// The first picture of an empty album gets 5000 + 100 = 5100, the next one 5200.
constexpr float kAlbumSeqStep = 100;

// The fields whose operands are ids of albums or groups. The cleanup methods below leave criteria
// on other fields untouched, because their operands are not ids to look up.
bool IsAlbumGroupField(TFilterFldType field) {
    return field == fdcAlbumGroup || field == fdcAlbum || field == fdcGroup;
}

} // namespace

// ---- Albums and groups -------------------------------------------------------------------------

float TCvIndexFileBC::GetLastAlbumSeq(TCvAlbum& album) {
    // Returns the highest sequence used in the album. The first call scans all pictures and later
    // calls read FLastAlbumSeq, so code that changes sequences must update or drop the cached
    // entry.
    return CvGuard("IndexFileBC.GetNumWebPics : ", [&] {
        const TGUID id = album.AlbumId();
        // Zero stands for "not cached yet". A computed result is at least 5000, so the two cannot
        // be confused.
        const float cached = FLastAlbumSeq.value(id, 0);
        if (cached != 0) {
            return cached;
        }
        // Starting from 5000 makes it the answer for an album without pictures and the floor for
        // lower sequences: 5100 and 5300 give 5300, 40 alone still gives 5000.
        float last = kFirstAlbumSeq;
        for (const auto& pict : FPictList->Picts()) {
            last = std::max(last, pict->GetAlbumSeq(id));
        }
        FLastAlbumSeq.insert(id, last);
        return last;
    });
}

// Puts the picture at the end of the album: if the highest sequence is 5300, it gets 5400. The
// publishing arguments matter only when autoPublish is set and the conditions below hold.
void TCvIndexFileBC::AddPicToAlbum(TPict& pict, TCvAlbum& album, qint32 webCompression, quint8 webReduce,
                                   bool autoPublish) {
    CvGuard("IndexFileBC.AddPicToAlbum : ", [&] {
        const float seq = GetLastAlbumSeq(album) + kAlbumSeqStep;
        pict.AddToAlbum(album.AlbumId(), seq);
        // Moves the cached maximum along with the new picture. Without this, the next picture
        // added would get the same sequence.
        FLastAlbumSeq.insert(album.AlbumId(), seq);
        // A picture that is deleted or already published keeps its web settings, and an album
        // whose mode is 0 publishes nothing.
        if (autoPublish && pict.Data.deleted == 0 && album.auto_publish_mode != 0 &&
            pict.Data.published == 0) {
            pict.SetPublishedToWeb(album.auto_publish_mode);
            if (IsVideoFile(pict.FileName())) {
                // Videos are not reduced, and the caller's compression value is not applied to
                // them.
                pict.SetWebReduce(0);
            } else {
                pict.SetWebReduce(webReduce);
                pict.SetWebCompression(webCompression);
            }
        }
    });
}

// Takes the album out of memory together with the memberships the pictures hold. The steps run
// from the inside out, groups first and the album itself last, since each of them still needs the
// album object. Its database row is the business of DeleteAlbumFromDb.
void TCvIndexFileBC::RemoveAlbum(TCvAlbum* album) {
    CvGuard("IndexFileBC.RemoveAlbum: ", [&] {
        if (!album) {
            return;
        }
        // RemoveGroup takes the group out of the very list walked here, so the walk goes
        // backwards: with three root groups, 2, 1, 0. The returned owner is dropped at once, which
        // destroys the group.
        for (int i = int(album->RootGroups().size()) - 1; i >= 0; --i) {
            RemoveGroup(album->RootGroups()[std::size_t(i)].get());
        }
        for (const auto& pict : FPictList->Picts()) {
            if (pict->IsInAlbum(album->AlbumId())) {
                album->RemovePicture(*pict);
            }
        }
        // The id must be read before the collection lets go of the album in the next step.
        FLastAlbumSeq.remove(album->AlbumId());
        FAlbums->RemoveAlbum(FAlbums->IndexOf(album));
    });
}

// Detaches the group from its album and clears it, and the groups listed with it, from all
// pictures. The caller receives ownership; ignoring the result destroys the group. A null group,
// or one without an album, returns null, but in the second case the pictures are still cleared.
std::unique_ptr<TCvGroup> TCvIndexFileBC::RemoveGroup(TCvGroup* group) {
    return CvGuard("IndexFileBC.RemoveGroup: ", [&]() -> std::unique_ptr<TCvGroup> {
        if (!group) {
            return nullptr;
        }
        std::vector<TCvGroup*> groups;
        // The list is taken while the group is still attached to its album. It holds plain
        // pointers and owns nothing.
        group->GenerateGroupList(groups);
        // Declared outside the if below so that the detached group stays alive while the loop
        // reads the ids of its members.
        std::unique_ptr<TCvGroup> taken;
        if (TCvAlbum* album = group->Album()) {
            taken = album->RemoveGroup(group);
        }
        for (const TCvGroup* member : groups) {
            for (const auto& pict : FPictList->Picts()) {
                pict->RemoveFromGroup(member->Id);
            }
        }
        return taken;
    });
}

// ---- Smart albums ---------------------------------------------------------------------------------

TCvAlbum* TCvIndexFileBC::AddSmartAlbumIfNew(const QString& name, const QString& descr,
                                             TPictAttrType sortOrder, TPictAttrType smartGroupBy,
                                             const TPicFilter* filter) {
    // The name is the key: if an album with it exists, that album is returned unchanged and the
    // other arguments are ignored. Otherwise a new smart album is set up in memory.
    return CvGuard("CvIndexFileBC.AddSmartAlbumIfNew: ", [&] {
        if (TCvAlbum* existing = FAlbums->FindAlbumByName(name)) {
            return existing;
        }
        TCvAlbum* album = FAlbums->Add();
        album->SetName(name);
        album->SetDescr(descr);
        // The new album gets one root group of type gtAll, named like the album.
        // IsGroupSelectedWithFilter ends its walk up the parents at this group type.
        album->AddRootGroup(name, gtAll, -1);
        album->SetSortOrder(sortOrder);
        album->SetSortAscending(true);
        album->SetSmartGrpBy(smartGroupBy);
        album->is_smart = true;
        // Nothing is written to the database here; the album is only flagged as new and modified.
        album->NeedsInsert = true;
        album->SetModified(true);
        // The album works with its own FSmartFilter, as the caller's filter may be short-lived:
        // AddSampleSmartAlbums passes one that lasts a single loop pass. A null filter leaves the
        // album's filter as it was created.
        if (filter) {
            album->FSmartFilter->Assign(*filter);
        }
        return album;
    });
}

// Can be called repeatedly, because AddSmartAlbumIfNew skips names that exist. A sample that was
// renamed or removed in the meantime is added again.
void TCvIndexFileBC::AddSampleSmartAlbums() {
    CvGuard("CvIndexFileBC.AddSampleSmartAlbums: ", [&] {
        struct Sample {
            const char* name;
            const char* descr;
            TFilterFldType field;
            TFilterOperation operation;
            const char* operand;
        };
        // Each row becomes a smart album whose filter has exactly one criterion.
        static const Sample samples[] = {
            {"Pictures not in albums", "Pictures that have not been assigned to albums", fdcAlbumGroup,
             fdoIsNotDefined, ""},
            {"Hidden images", "Pictures that are marked as hidden", fdcIsHidden, fdoIs, "Hidden"},
            {"Photos", "All photos", fdcFileType, fdoIs, "1"},
            {"Videos", "All Videos", fdcFileType, fdoIs, "2"},
            {"Documents", "All Documents", fdcFileType, fdoIs, "3"},
        };
        for (const Sample& sample : samples) {
            TPicFilter filter;
            filter.AddCriteria(sample.field, sample.operation, QString::fromLatin1(sample.operand));
            AddSmartAlbumIfNew(QString::fromLatin1(sample.name), QString::fromLatin1(sample.descr), atPicDate,
                               atNone, &filter);
        }
    });
}

// ---- Filters ----------------------------------------------------------------------------------------

bool TCvIndexFileBC::IsAlbumSelectedWithFilter(const TPicFilter& filter, const TCvAlbum& album,
                                               bool includeGroups) const {
    // Tells whether the filter's fdcAlbumGroup criterion names the album, whatever the criterion's
    // operation is. A filter without such a criterion selects every album, while one whose
    // criterion has no ids selects none.
    return CvGuard("CvIndexFileBC.IsAlbumSelectedWithFilter: ", [&] {
        const TFilterCriteria* criterion = filter.LocateCriteriaByFldType(fdcAlbumGroup);
        if (!criterion) {
            return true;
        }
        for (int i = 0; i < criterion->GetIdOperandCount(); ++i) {
            const TGUID operand = criterion->GetIDOperand(i);
            // With includeGroups, naming a group also selects the album that holds it. The id of
            // the album itself is tested below in either case.
            if (includeGroups) {
                const TCvGroup* group = FAlbums->FindGroupById(operand);
                if (group && group->Album() == &album) {
                    return true;
                }
            }
            if (operand == album.AlbumId()) {
                return true;
            }
        }
        return false;
    });
}

bool TCvIndexFileBC::IsGroupSelectedWithFilter(const TPicFilter& filter, const TCvGroup& group,
                                               bool includeAncestors) const {
    // An fdcGroup criterion takes precedence, and fdcAlbumGroup is consulted only when there is
    // none. With neither of them every group counts as selected.
    return CvGuard("CvIndexFileBC.IsGroupSelectedWithFilter: ", [&] {
        const TFilterCriteria* criterion = filter.LocateCriteriaByFldType(fdcGroup);
        if (!criterion) {
            criterion = filter.LocateCriteriaByFldType(fdcAlbumGroup);
        }
        if (!criterion) {
            return true;
        }
        // Collects the named groups and their parents over all operands. If C lies in B and B in
        // the gtAll group, naming C puts C and B in the set, so asking about B gives true at the
        // end.
        QSet<TGUID> ancestors;
        for (int i = 0; i < criterion->GetIdOperandCount(); ++i) {
            const TGUID operand = criterion->GetIDOperand(i);
            if (includeAncestors) {
                TCvGroup* found = FAlbums->FindGroupById(operand);
                if (!found) {
                    // The operand may be the id of an album, which is then represented by its
                    // all-group.
                    if (TCvAlbum* album = FAlbums->FindAlbumById(operand)) {
                        found = album->GetAllGroup();
                    }
                }
                if (found) {
                    // Stopping before the gtAll group keeps it from counting as selected merely
                    // because some group below it was named.
                    for (const TCvGroup* g = found; g && g->GroupType != gtAll; g = g->Parent()) {
                        ancestors.insert(g->Id);
                    }
                    if (found->IsGroupWithin(group.Id)) {
                        return true;
                    }
                }
            }
            if (operand == group.Id) {
                return true;
            }
        }
        return includeAncestors && ancestors.contains(group.Id);
    });
}

// Applies CleanupFilter to the rule of each smart album, so that ids of removed albums and groups
// do not linger there.
void TCvIndexFileBC::CleanupAllFilters() {
    CvGuard("TCvIndexFileBC.CleanupAllFilters: ", [&] {
        for (int i = 0; i < FAlbums->GetCount(); ++i) {
            TCvAlbum* album = FAlbums->GetAlbum(i);
            if (album->is_smart && album->FSmartFilter) {
                CleanupFilter(*album->FSmartFilter);
            }
        }
    });
}

// Removes ids that no longer lead to an album or group, then criteria emptied by that. FAlbums
// must be loaded first, since against an empty collection every id would look stale. The walk is
// backwards because erasing shifts the later criteria.
void TCvIndexFileBC::CleanupFilter(TPicFilter& filter) {
    CvGuard("TCvIndexFileBC.CleanupFilter: ", [&] {
        for (int i = filter.CriteriaCount() - 1; i >= 0; --i) {
            TFilterCriteria& criterion = *filter.GetCriteria(i);
            if (!IsAlbumGroupField(criterion.FldType)) {
                continue;
            }
            CleanupAlbumGroupCriteria(criterion);
            // "Is" and "is not" mean nothing without an id, so such a criterion goes. Others stay,
            // because an operation such as fdoIsNotDefined needs no id. For example, "is A or B"
            // with only A removed becomes "is B"; with both removed the criterion disappears.
            if (criterion.GetIdOperandCount() == 0 &&
                (criterion.Operation == fdoIs || criterion.Operation == fdoIsNot)) {
                // The reference criterion must not be used after this erase.
                filter.Criteria.erase(filter.Criteria.begin() + i);
            }
        }
    });
}

void TCvIndexFileBC::CleanupAlbumGroupCriteria(TFilterCriteria& criterion) {
    CvGuard("TCvIndexFileBC.CleanupAlbumGroupCriteria: ", [&] {
        // Repeated here because this method can also be called on its own, without the check in
        // CleanupFilter.
        if (!IsAlbumGroupField(criterion.FldType)) {
            return;
        }
        // Backwards, so that a removal does not shift operands still to be checked: for A, stale,
        // B the indexes 2, 1, 0 are each visited once.
        for (int i = criterion.GetIdOperandCount() - 1; i >= 0; --i) {
            const TGUID operand = criterion.GetIDOperand(i);
            // An id is kept if either lookup finds it, whichever of the three fields the criterion
            // is on.
            if (IsNullGuid(operand) ||
                (!FAlbums->FindAlbumById(operand) && !FAlbums->FindGroupById(operand))) {
                criterion.RemoveIdOperand(i);
            }
        }
    });
}

// ---- Import batches ---------------------------------------------------------------------------------

TPictureBatch* TCvIndexFileBC::AddNewBatch(TCvDB& db, const QString& batchType, const QString& source,
                                           TDateTime batchDate) {
    // Creates a batch under a fresh id, adds it to memory and writes it to the database. The
    // result is owned by FBatches and stays valid until the batch is deleted or the batches are
    // reloaded. It has no entry in FBatchCounts until ComputeBatchCounts runs.
    return CvGuard("CvIndexFileBC.AddNewBatch: ", [&] {
        auto batch = std::make_unique<TPictureBatch>();
        NewGuid(batch->batch_id);
        batch->batch_type = batchType;
        batch->batch_dt = batchDate;
        batch->source = source;
        FBatches.push_back(std::move(batch));
        TPictureBatch* added = FBatches.back().get();
        added->AddToDb(&db);
        return added;
    });
}

// Takes the batch out of the list and hands ownership to the caller, who may still read it.
// Pictures keep their batch_id; ComputeBatchCounts ignores ids without a batch.
std::unique_ptr<TPictureBatch> TCvIndexFileBC::DeleteBatch(TPictureBatch* batch, TCvDB* db) {
    return CvGuard("TCvIndexFileBC.DeleteBatch failed: ", [&]() -> std::unique_ptr<TPictureBatch> {
        if (!batch) {
            return nullptr;
        }
        // The row is deleted only where writing is allowed; the removal from memory does not
        // depend on it.
        if (CanWriteTo(db)) {
            db->ExecSQL("delete from batches where batch_id = " +
                        QuotedString(GuidToString(batch->batch_id)));
        }
        const auto it =
            std::find_if(FBatches.begin(), FBatches.end(), [&](const auto& b) { return b.get() == batch; });
        if (it == FBatches.end()) {
            return nullptr;
        }
        // Ownership has to move out before the erase, which would otherwise destroy the batch.
        std::unique_ptr<TPictureBatch> taken = std::move(*it);
        FBatches.erase(it);
        // The counts are keyed by address, and a later batch could be allocated at this one's
        // address and inherit its count.
        FBatchCounts.remove(batch);
        return taken;
    });
}

// Returns null for an unknown id. The search is linear, so ComputeBatchCounts, which needs a
// lookup for each picture, uses a hash instead.
TPictureBatch* TCvIndexFileBC::LocateBatchById(const TGUID& batchId) const {
    for (const auto& batch : FBatches) {
        if (batch->batch_id == batchId) {
            return batch.get();
        }
    }
    return nullptr;
}

// Throws on a bad index instead of returning null. An index is good only until the next sort,
// deletion or reload.
TPictureBatch* TCvIndexFileBC::GetBatch(int index) const {
    if (index < 0 || index >= GetBatchCount()) {
        throw ECvException("GetBatch (Ndx out of range: " + QString::number(index) + ")");
    }
    return FBatches[std::size_t(index)].get();
}

// Oldest first, with batches of equal date keeping their order. Only the owning pointers move, so
// batch pointers and the counts keyed by them remain valid while indexes change.
void TCvIndexFileBC::SortBatches() {
    std::stable_sort(FBatches.begin(), FBatches.end(),
                     [](const auto& a, const auto& b) { return a->batch_dt < b->batch_dt; });
}

// Rebuilds the counts in one pass over the pictures. Each batch starts at 0, so a batch without
// pictures has an entry too.
void TCvIndexFileBC::ComputeBatchCounts() {
    CvGuard("CvIndexFileBC.ComputeBatchCounts: ", [&] {
        FBatchCounts.clear();
        QHash<TGUID, const TPictureBatch*> byId;
        for (const auto& batch : FBatches) {
            FBatchCounts.insert(batch.get(), 0);
            byId.insert(batch->batch_id, batch.get());
        }
        for (const auto& pict : FPictList->Picts()) {
            // A null id means the picture belongs to no batch. With six pictures in A, three with
            // a null id and one with an unknown id, only A is counted, with 6.
            if (IsNullGuid(pict->batch_id)) {
                continue;
            }
            if (const TPictureBatch* batch = byId.value(pict->batch_id, nullptr)) {
                ++FBatchCounts[batch];
            }
        }
    });
}

// ---- Archive records ----------------------------------------------------------------------------

TArchiveObject* TCvIndexFileBC::AddArchiveObject(const QString& archiveName, const QString& descr,
                                                 TDateTime createDate) {
    // Adds a record under a new id without checking for an equal name. It stays in memory until
    // SaveAllArchiveInfo writes it.
    return CvGuard("CvIndexFileBC.AddArchiveObject: ", [&] {
        auto archive = std::make_unique<TArchiveObject>();
        archive->FArchiveId = NewGuidString();
        archive->FVolumeName = archiveName;
        archive->FDescr = descr;
        archive->FCreateDate = createDate;
        FArchiveList.push_back(std::move(archive));
        ArchiveListChanged();
        return FArchiveList.back().get();
    });
}

// Ids are compared exactly, unlike names in LocateArchiveByName.
TArchiveObject* TCvIndexFileBC::LocateArchiveById(const QString& archiveId) const {
    for (const auto& archive : FArchiveList) {
        if (archive->FArchiveId == archiveId) {
            return archive.get();
        }
    }
    return nullptr;
}

// Ignores case and returns the first match in list order, so of "Backup" and "BACKUP" the one
// added earlier is found.
TArchiveObject* TCvIndexFileBC::LocateArchiveByName(const QString& archiveName) const {
    const QString upper = archiveName.toUpper();
    for (const auto& archive : FArchiveList) {
        if (archive->FVolumeName.toUpper() == upper) {
            return archive.get();
        }
    }
    return nullptr;
}

// Removes the record from memory and from the pictures that refer to it, then gives it to the
// caller. A null pointer or a record not in this list returns null and changes nothing.
std::unique_ptr<TArchiveObject> TCvIndexFileBC::RemoveArchive(TArchiveObject* archive) {
    return CvGuard("IndexFileBC.RemoveArchive: ", [&]() -> std::unique_ptr<TArchiveObject> {
        const auto it = std::find_if(FArchiveList.begin(), FArchiveList.end(),
                                     [&](const auto& a) { return a.get() == archive; });
        if (it == FArchiveList.end()) {
            return nullptr;
        }
        std::unique_ptr<TArchiveObject> taken = std::move(*it);
        FArchiveList.erase(it);
        // The record is still alive in taken, so its id can be read here although the list no
        // longer holds it.
        for (const auto& pict : FPictList->Picts()) {
            pict->RemoveFromArchive(taken->FArchiveId);
        }
        ArchiveListChanged();
        return taken;
    });
}

// Adds to target the archives whose ids it lacks and leaves records it already has as they are.
void TCvIndexFileBC::CopyArchiveInfo(TCvIndexFileBC& target) const {
    CvGuard("CopyArchiveInfo: ", [&] {
        for (const auto& archive : FArchiveList) {
            // AddArchiveObject generates a new id first, so Assign has to come after it to take
            // over the source record's data.
            if (!target.LocateArchiveById(archive->FArchiveId)) {
                target.AddArchiveObject(archive->FVolumeName, archive->FDescr, archive->FCreateDate)
                    ->Assign(*archive);
            }
        }
    });
}

// ---- Deletion records ----------------------------------------------------------------------------

TDelObject* TCvIndexFileBC::GetDeletedObject(int index) const {
    // The cast is unchecked: only TDelObject records may be put in this list, as AddDeletedObject
    // and VerifyDeletedObjectsLoaded do.
    return static_cast<TDelObject*>(FDeletedObjects.GetObject(index));
}

// Notes a deletion under the object's id. If a record for the id is already in memory, it is
// updated in place. With a null db the note stays in memory only.
void TCvIndexFileBC::AddDeletedObject(const QString& objectType, const TGUID& objectId, TCvDB* db,
                                      const QString& objectName) {
    CvGuard("IndexFileBC.AddDeletedObject : ", [&] {
        const int at = FDeletedObjects.IndexOf(objectId);
        TDelObject* record = at >= 0 ? GetDeletedObject(at) : nullptr;
        if (!record) {
            auto created = std::make_unique<TDelObject>();
            created->FObjId = objectId;
            record = created.get();
            // From here the list holds a raw pointer, which RemoveFromDeletedList later deletes by
            // hand.
            FDeletedObjects.AddObject(objectId, created.release());
        }
        record->FObjType = objectType;
        // The time is UTC, so dates compared with it in WasDeletedAfter must be UTC as well.
        record->FDeleteDate = NowUtc();
        record->FObjName = objectName;
        if (db) {
            AddDelObjToDb(*record, *db);
        }
    });
}

void TCvIndexFileBC::RemoveFromDeletedList(const TGUID& objectId) {
    CvGuard("IndexFileBC.RemoveFromDeletedList : ", [&] {
        const int at = FDeletedObjects.IndexOf(objectId);
        if (at < 0) {
            return;
        }
        // The record must be freed before its entry is deleted, since afterwards the same index
        // can refer to a different record.
        delete GetDeletedObject(at);
        FDeletedObjects.Delete(at); // the last record takes its place
    });
}

void TCvIndexFileBC::RemoveAllDeletedList(TCvDB* db) {
    CvGuard("IndexFileBC.RemoveAllDeletedList: ", [&] {
        if (FDeletedObjects.GetCount() > 0) {
            FreeDeletedObjects();
            DeletedListChanged();
        }
        // The rows are deleted even when memory held none, because the records may not have been
        // loaded yet.
        if (CanWriteTo(db)) {
            db->ExecSQL(QStringLiteral("delete from deleted_objects"));
        }
    });
}

// Loads the records on first use, then compares whole names without regard to case or object type.
bool TCvIndexFileBC::WasNameDeleted(TCvDB& db, const QString& objectName) {
    return CvGuard("IndexFileBC.WasNameDeleted : ", [&] {
        VerifyDeletedObjectsLoaded(db);
        for (int i = 0; i < FDeletedObjects.GetCount(); ++i) {
            if (GetDeletedObject(i)->FObjName.compare(objectName, Qt::CaseInsensitive) == 0) {
                return true;
            }
        }
        return false;
    });
}

// A deletion at exactly the given date counts as after it. There is no database argument, so only
// records already in memory are considered.
bool TCvIndexFileBC::WasDeletedAfter(const TGUID& objectId, TDateTime date) const {
    return CvGuard("IndexFileBC.WasDeletedAfter : ", [&] {
        const int at = FDeletedObjects.IndexOf(objectId);
        return at >= 0 && GetDeletedObject(at)->FDeleteDate >= date;
    });
}

// With a null db the result counts just the records that are in memory.
int TCvIndexFileBC::NumDeletedObjects(TCvDB* db) {
    return CvGuard("CvIndexFileBC.NumDeletedObjects: ", [&] {
        if (db) {
            VerifyDeletedObjectsLoaded(*db);
        }
        return FDeletedObjects.GetCount();
    });
}
