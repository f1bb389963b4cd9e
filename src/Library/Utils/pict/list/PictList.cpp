// The picture list's lists and indexes: adding, removing, look-ups and re-keying.
#include "Library/Utils/pict/list/PictList.h"

#include "Library/Utils/core/LibUtils.h"
#include "Library/Utils/core/streams/CRC.h"
#include "Library/Utils/objects/ObjectDebugData.h"
#include "Library/Utils/pict/storage/PhotoStream.h"

#include <algorithm>
#include <climits>

namespace {

// The hashes keep their values as untyped pointers. The cast holds because IndexPict and the
// Fix... methods put only TPict pointers in them. A null value stays null, so a failed look-up
// reaches the caller as nullptr.
TPict* AsPict(void* value) {
    return static_cast<TPict*>(value);
}

} // namespace

TPictList::TPictList() : TObjectBase(StaticClassInfo()) {}

// Clear runs here rather than leaving the work to the member destructors, so the indexes are
// emptied before the records they point to are freed.
TPictList::~TPictList() {
    try {
        Clear();
    } catch (const std::exception&) {
        // Freeing goes on below; a destructor cannot report.
    }
}

// The local static is built once, on the first call, and asks for the base class's info while
// doing so, which means the base info exists first. Count is the one value published here, as a
// getter.
const TCvClassInfo& TPictList::StaticClassInfo() {
    static const TCvClassInfo info(TCvClassInfo::Of<TPictList>{}, "TPictList",
                                   &TObjectBase::StaticClassInfo(),
                                   {Published::Getter<TPictList>("Count", &TPictList::Count)});
    return info;
}

void TPictList::GetDebugData(const QString& name, TObjectDataItems& items, int index, int depth) {
    // No data object means nothing is to be recorded for this list, so the method ends without
    // touching the items.
    TObjectData* data = TObjectDataItems::AddObjectData(items, TDebugSubject(this), name, index, depth);
    if (!data) {
        return;
    }
    data->AddInteger(QStringLiteral("PictureCount"), Count());
    data->AddBoolean(QStringLiteral("AllowDupNames"), AllowDupNames);
    data->AddString(QStringLiteral("LastSortedAllBy"), PictAttrTypeToStr(FLastSortedAllBy));
    data->AddBoolean(QStringLiteral("LastSortedAllAsc"), FLastSortedAllAsc);
    data->AddBoolean(QStringLiteral("MustResortAll"), FMustResortAll);
    data->AddBoolean(QStringLiteral("MustResortDates"), FMustResortDates);
    data->AddBoolean(QStringLiteral("LastSortedDatesAsc"), FLastSortedDatesAsc);
    data->AddString(QStringLiteral("CurSortOrder"), PictAttrTypeToStr(FCurSortOrder));
    data->AddBoolean(QStringLiteral("CurSortAsc"), FCurSortAsc);
    data->AddString(QStringLiteral("ThumbnailFilename"), ThumbnailFilename);
    // Only a list asked for at the top level writes out its pictures. They are passed depth 1, and
    // a list that is itself nested in other debug data gives just its own values.
    if (depth == 0) {
        for (int i = 0; i < Count(); ++i) {
            FPicts[std::size_t(i)]->GetDebugData(QStringLiteral("Picture"), items, i, 1);
        }
    }
}

// ---- The pictures -------------------------------------------------------------------------------

TPict* TPictList::GetPict(int index) const {
    if (index < 0 || index >= Count()) {
        throw ECvException(QStringLiteral("List index out of bounds (%1)").arg(index));
    }
    return FPicts[std::size_t(index)].get();
}

TPict* TPictList::GetFilteredPict(int index) const {
    if (index < 0 || index >= FilteredCount()) {
        throw ECvException(
            QStringLiteral("GetFilteredPicture. LF: %1 Max=%2").arg(index).arg(FilteredCount()));
    }
    return FFilteredPicts[std::size_t(index)];
}

// The order matters: the filtered list, the date list and the five hashes hold plain pointers into
// FPicts, so they are emptied first and the records are freed last. Each step has its own message
// prefix, which tells which container failed.
void TPictList::Clear() {
    const auto step = [](const char* prefix, auto&& body) { CvGuard(prefix, body); };
    CvGuard("PictList.Clear: ", [&] {
        step("FFilteredPicts.Clear failed: ", [&] { FFilteredPicts.clear(); });
        step("FPicsByDate.Clear failed: ", [&] { FPicsByDate.clear(); });
        step("FFileSizeHas.Clear failed: ", [&] { FFileSizeHash.Clear(); });
        step("FFileNameHash.Clear failed: ", [&] { FFileNameHash.Clear(); });
        step("FIdHash.Clear failed: ", [&] { FIdHash.Clear(); });
        step("FDestNameHash.Clear failed: ", [&] { FDestNameHash.Clear(); });
        step("FOrigNameHash.Clear failed: ", [&] { FOrigNameHash.Clear(); });
        ThumbnailFilename.clear();
        step("FreeAndNil(FThumbnailFile) failed: ", [&] { FThumbnailFile.reset(); });
        step("ListFreeObjects(FPicts) failed: ", [&] { FPicts.clear(); });
    });
}

// AddPictToLists calls this before it stores or indexes the picture. The name hash itself accepts
// equal keys, so this test is what keeps full names unique when AllowDupNames is off.
void TPictList::RefuseDuplicateName(const char* prefix, const QString& name) const {
    if (!AllowDupNames && FFileNameHash.ValueOf(name)) {
        throw ECvPlainError(QString::fromLatin1(prefix) + " (Trying to add duplicate filename: " + name +
                            ")");
    }
}

// The record joins FPicts before it is indexed, so the list already owns whatever the hashes point
// to. It is appended to the date list without looking for its place, hence the two resort flags.
// The owner is set only once the picture is in the lists.
TPict* TPictList::AddPictToLists(std::unique_ptr<TPict> pict) {
    return CvGuard("PictList.AddPictToLists: ", [&] {
        FListModified = true;
        RefuseDuplicateName("PictList.AddPictToLists", pict->FileName());
        TPict* p = pict.get();
        FPicts.push_back(std::move(pict));
        try {
            IndexPict(p);
        } catch (...) {
            // IndexPict may have stopped halfway. The entries it did make are taken out while the
            // record is still alive to supply its keys; pop_back then frees it.
            UnindexPict(p);
            FPicts.pop_back();
            throw;
        }
        FPicsByDate.push_back(p);
        FMustResortDates = true;
        FMustResortAll = true;
        p->SetOwner(this);
        return p;
    });
}

// The count must not be negative: the cast to size_t would turn -1 into a huge number and reserve
// would throw. The hashes take an int, so a larger count is cut to INT_MAX for them. The original
// and destination name hashes get no room here.
void TPictList::ReserveIndexes(qint64 count) {
    FPicts.reserve(std::size_t(count));
    FPicsByDate.reserve(std::size_t(count));
    const int entries = int(std::min<qint64>(count, INT_MAX));
    FIdHash.Reserve(entries);
    FFileNameHash.Reserve(entries);
    FFileSizeHash.Reserve(entries);
}

// The keys are the values the record holds at this moment. Whoever changes one of them later must
// call the matching Fix... method with the old value, or the entry stays under a key that no
// longer leads to the right picture.
void TPictList::IndexPict(TPict* p) {
    FIdHash.Add(p->Data.picture_id, p);
    FFileNameHash.Add(p->FileName(), p);
    // Pictures without an original name are left out, otherwise they would all pile up under one
    // empty key. The destination name below is treated the same way.
    if (!p->GetOrigFilename().isEmpty()) {
        FOrigNameHash.Add(p->GetOrigFilename(), p);
    }
    if (!p->GetDestFilename().isEmpty()) {
        FDestNameHash.Add(p->GetDestFilename(), p);
    }
    // Only sizes above zero are indexed, so a search for size 0 finds nothing. UnindexPict,
    // FixIdIndex and FixFileSizeHash apply the same test and must stay in step with this one. The
    // entry also carries the GUID, which tells apart pictures of equal size.
    if (p->Data.filesize > 0) {
        FFileSizeHash.Add(p->Data.picture_id, p, p->Data.filesize);
    }
}

// Takes out the key's entry that belongs to this picture. Keys may be shared (original names
// repeat across cameras, device lists allow equal names): removing another picture's entry
// would leave a freed picture findable.
void TPictList::RemoveNameKey(TFastStringHash& hash, const QString& key, const TPict* pict) {
    // Find gives the address of the link to the first entry with this key; the link is null when
    // the key is absent. That makes the call harmless for names that were never indexed, such as
    // empty ones.
    TFastHashItem** first = hash.Find(key);
    if (!*first) {
        return;
    }
    if ((*first)->Value != pict) {
        const quint32 h = (*first)->Hash;
        const QString& storedKey = (*first)->Key;
        TFastHashItem* own = (*first)->Next;
        // Entries with other keys can sit in the same chain, so the picture alone is not enough:
        // hash and key must match as well. Example: a key has entries for pictures A and B, and B
        // is to go. B's entry is given A, then the first entry is removed, which leaves one entry
        // for A.
        while (own && !(own->Value == pict && own->Hash == h && own->Key == storedKey)) {
            own = own->Next;
        }
        // The key is present, but only for other pictures, whose entries must stay.
        if (!own) {
            return;
        }
        // The first entry takes this picture's place; then the first entry goes.
        own->Value = (*first)->Value;
    }
    hash.Remove(key);
}

// Works from the record's current values, so it must run while the record is alive and while those
// values are still the ones it was indexed under.
void TPictList::UnindexPict(TPict* p) {
    FIdHash.Remove(p->Data.picture_id, p);
    RemoveNameKey(FFileNameHash, p->FileName(), p);
    RemoveNameKey(FDestNameHash, p->GetDestFilename(), p);
    RemoveNameKey(FOrigNameHash, p->GetOrigFilename(), p);
    if (p->Data.filesize > 0) {
        FFileSizeHash.Remove(p->Data.picture_id, p->Data.filesize);
    }
}

// FFilteredPos is the picture's index in the filtered list: the third picture added gets 2.
// RemoveFromFiltered relies on it.
void TPictList::AddPicToFiltered(TPict* pict) {
    CvGuard("PictList.AddPicToFiltered: ", [&] {
        FFilteredPicts.push_back(pict);
        pict->FFilteredPos = FilteredCount() - 1;
    });
}

// Walks from the end, so erasing does not shift entries still to be visited. Example: A, B, C, D
// stand at 0 to 3 and B goes. D becomes 2, C becomes 1, B is erased and A stays 0. With a negative
// position the picture is still erased if found, but no other position changes.
void TPictList::RemoveFromFiltered(TPict* pict) {
    const int pos = pict->FFilteredPos;
    for (int i = FilteredCount() - 1; i >= 0; --i) {
        TPict* entry = FFilteredPicts[std::size_t(i)];
        if (entry == pict) {
            FFilteredPicts.erase(FFilteredPicts.begin() + i);
        } else if (pos >= 0 && i >= pos) {
            --entry->FFilteredPos;
        }
    }
    pict->FFilteredPos = -1;
}

std::unique_ptr<TPict> TPictList::RemovePicFromList(int index) {
    return CvGuard("PictList.RemovePicFromList: ", [&] {
        if (index < 0 || index >= Count()) {
            throw ECvException(QStringLiteral("RemovePicFromList (Invalid ppos=%1").arg(index));
        }
        TPict* p = FPicts[std::size_t(index)].get();
        const auto byDate = std::find(FPicsByDate.begin(), FPicsByDate.end(), p);
        if (byDate != FPicsByDate.end()) {
            FPicsByDate.erase(byDate);
        }
        RemoveFromFiltered(p);
        // Moving the pointer out first keeps the record alive when its empty slot is erased, so p
        // is still valid for UnindexPict and SetOwner below.
        std::unique_ptr<TPict> owned = std::move(FPicts[std::size_t(index)]);
        FPicts.erase(FPicts.begin() + index);
        UnindexPict(p);
        p->SetOwner(nullptr);
        return owned;
    });
}

// A picture that is not in this list gives nullptr and changes nothing. The search compares
// addresses, so an equal copy of a record does not count.
std::unique_ptr<TPict> TPictList::RemovePicFromList(TPict* pict) {
    return CvGuard("PictList.RemovePicFromList: ", [&]() -> std::unique_ptr<TPict> {
        const int index = LocatePos(pict);
        if (index < 0) {
            return nullptr;
        }
        return RemovePicFromList(index);
    });
}

int TPictList::LocatePos(const TPict* pict) const {
    return CvGuard("TPictList.LocatePos: ", [&] {
        const auto found = std::find_if(FPicts.begin(), FPicts.end(),
                                        [&](const std::unique_ptr<TPict>& p) { return p.get() == pict; });
        return found == FPicts.end() ? -1 : int(found - FPicts.begin());
    });
}

// Does in one pass what RemovePicFromList would do with a search through the lists for each
// picture. The picked records are held in a local vector and freed when the method returns, so the
// caller must keep no pointers to them.
int TPictList::RemoveAndFreeIf(const std::function<bool(const TPict&)>& test) {
    // Every test runs before anything moves, so a test that raises leaves the list whole.
    std::vector<char> picked(FPicts.size());
    for (std::size_t i = 0; i < FPicts.size(); ++i) {
        picked[i] = test(*FPicts[i]);
    }
    // Nothing picked: return before the lists are rebuilt.
    if (std::find(picked.begin(), picked.end(), 1) == picked.end()) {
        return 0;
    }
    std::vector<std::unique_ptr<TPict>> kept;
    std::vector<std::unique_ptr<TPict>> removed;
    kept.reserve(FPicts.size());
    for (std::size_t i = 0; i < FPicts.size(); ++i) {
        (picked[i] ? removed : kept).push_back(std::move(FPicts[i]));
    }
    FPicts = std::move(kept);
    for (auto& p : removed) {
        UnindexPict(p.get());
        p->SetOwner(nullptr);
        p->FFilteredPos = -2; // marks it for the passes below
    }
    // Both passes read a mark inside the removed records, so they must finish before those records
    // are freed at the end of the method.
    std::erase_if(FPicsByDate, [](const TPict* p) { return p->FFilteredPos == -2; });
    std::erase_if(FFilteredPicts, [](const TPict* p) { return p->FFilteredPos == -2; });
    // The positions the one-by-one removal would leave: each shown picture loses one per removed
    // picture shown before it.
    for (int i = 0; i < FilteredCount(); ++i) {
        TPict* p = FFilteredPicts[std::size_t(i)];
        // A picture with a negative position keeps it; the others take their index. Example: A, B,
        // C, D at 0 to 3 without B and C leaves A at 0 and D at 1.
        if (p->FFilteredPos >= 0) {
            p->FFilteredPos = i;
        }
    }
    return int(removed.size());
}

// ---- Look-ups -------------------------------------------------------------------------------------

TPict* TPictList::LocatePicById(const TGUID& id) const {
    return CvGuard("PictList.LocatePicById: ", [&] { return AsPict(FIdHash.ValueOf(id)); });
}

TPict* TPictList::LocatePicByName(const QString& fileName) const {
    return CvGuard("PictList.LocatePicByName: ", [&] { return AsPict(FFileNameHash.ValueOf(fileName)); });
}

TPict* TPictList::LocatePicByOrigFilename(const QString& name) const {
    // Original names may repeat. The caller gets one of the pictures and no sign that there are
    // others.
    return AsPict(FOrigNameHash.ValueOf(name));
}

TPict* TPictList::LocatePicByDestFilename(const QString& name) const {
    return AsPict(FDestNameHash.ValueOf(name));
}

TPict* TPictList::LocatePicByCrc(qint32 crc) const {
    // Compares the stored parsedcrc field, not GetCrc, and returns the first match in list order.
    // There is no index for it, so each call may walk the whole list. Looking for 0 finds a
    // picture whose field is 0.
    for (const auto& p : FPicts) {
        if (p->Data.parsedcrc == crc) {
            return p.get();
        }
    }
    return nullptr;
}

TNonUniqueHashItem* TPictList::LocateFirstPicsBySize(qint64 size) const {
    return CvGuard("PictList.LocateFirstPicsBySize: ", [&] { return FFileSizeHash.FindFirst(size); });
}

TNonUniqueHashItem* TPictList::LocateNextPicBySize(const TNonUniqueHashItem* entry) const {
    return CvGuard("PictList.LocateNextPicBySize: ", [&] { return FFileSizeHash.FindNext(entry); });
}

// Finds the record that a file on disk may belong to after a rename or move. Candidates have the
// same size and either the same date or the same CRC. A record in the same folder wins at once,
// whatever its name: /a/x.jpg is found for /a/y.jpg. Failing that, the first one with the same
// file name is returned: /a/x.jpg for /b/x.jpg.
TPict* TPictList::AttemptToLocate(const QString& fileName, TDateTime fileDate, qint64 size) const {
    return CvGuard("PictList.AttemptToLocate: ", [&]() -> TPict* {
        // Folders and names compare exactly: this computer's files.
        const QString folder = ExtractFilePath(fileName);
        const QString name = ExtractFileName(fileName);
        bool crcKnown = false;
        bool crcRead = false;
        quint32 crc = 0;
        TPict* sameName = nullptr;
        for (auto* e = FFileSizeHash.FindFirst(size); e; e = FFileSizeHash.FindNext(e)) {
            TPict* p = AsPict(e->Obj);
            // A record's size must equal the size it is filed under. A difference means the size
            // changed without FixFileSizeHash, and the search raises instead of going on with a
            // wrong index.
            if (p->Data.filesize != size) {
                throw ECvException(QStringLiteral("AttemptToLocate (Sizes <>): PicSize=%1 Looking for: %2")
                                       .arg(p->Data.filesize)
                                       .arg(size));
            }
            bool qualifies = DateTimesEqual(p->Data.filedate, fileDate);
            if (!qualifies) {
                // The file is read only when a date differs, and at most once per search. A failed
                // read is remembered too; from then on only the date can qualify a candidate.
                if (!crcKnown) {
                    crcKnown = true;
                    crcRead = FileCrc32(fileName, crc);
                }
                // Both sides are compared as unsigned 32-bit numbers, so a CRC held as -1 equals
                // 4294967295.
                qualifies = crcRead && quint32(p->GetCrc()) == crc;
            }
            // A picture flagged "Y" is never the answer, even when its date or CRC fits.
            if (!qualifies || p->exists == QLatin1StringView("Y")) {
                continue;
            }
            if (ExtractFilePath(p->FileName()) == folder) {
                return p;
            }
            if (!sameName && ExtractFileName(p->FileName()) == name) {
                sameName = p;
            }
        }
        return sameName;
    });
}

namespace {

// Characters two names share at their ends, compared without case (device media).
int CommonTail(const QString& a, const QString& b) {
    // Example: "/dcim/IMG_1.JPG" and "/photos/img_1.jpg" share "/img_1.jpg", which gives 10. An
    // empty name gives 0.
    int n = 0;
    while (n < a.size() && n < b.size() && a[a.size() - 1 - n].toUpper() == b[b.size() - 1 - n].toUpper()) {
        ++n;
    }
    return n;
}

bool SameTextNoCase(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// Tries the GUID first and accepts that picture even if its size differs. Otherwise it goes
// through the pictures of the device file's size: an equal GUID or exact name ends the search, and
// the rest are scored, the best score winning. Returns nullptr when no candidate reaches 50.
TPict* TPictList::LocatePicForDeviceSync(const TPict& d) const {
    try {
        TPict* byId = LocatePicById(d.Data.picture_id);
        if (byId && byId->Data.merge == 0 && !byId->MergeMatch()) {
            return byId;
        }
        const QString devName = d.FileName();
        const QString devNamePart = ExtractFileName(devName);
        TPict* best = nullptr;
        int bestScore = 0;
        for (auto* e = FFileSizeHash.FindFirst(d.Data.filesize); e; e = FFileSizeHash.FindNext(e)) {
            TPict* p = AsPict(e->Obj);
            if (p->Data.filesize != d.Data.filesize) {
                throw ECvException(QStringLiteral("Filesize hash is incorrect: %1").arg(d.Data.filesize));
            }
            // A CRC of 0 on either side counts as not known and rules nothing out. Only two
            // non-zero CRCs that differ reject a candidate.
            const bool crcOk = p->GetCrc() == 0 || d.GetCrc() == 0 || p->GetCrc() == d.GetCrc();
            // Pictures that already carry a merge value or a merge match are passed over, as in
            // the GUID test above.
            if (!crcOk || p->Data.merge != 0 || p->MergeMatch()) {
                continue;
            }
            // The same file: exact, as paths on this computer compare.
            if (p->Data.picture_id == d.Data.picture_id || p->FileName() == devName) {
                return p;
            }
            // Names that came from device media match without regard to case.
            int score = DateTimesEqual(p->Data.filedate, d.Data.filedate) ? 70 : 0;
            // The whole device name is compared with the original name. At 50 points this match is
            // enough on its own, without an equal date.
            if (SameTextNoCase(p->GetOrigFilename(), devName)) {
                score += 50;
            }
            if (SameTextNoCase(ExtractFileName(p->FileName()), devNamePart)) {
                score += CommonTail(p->FileName(), devName);
            }
            // Example: an equal date alone gives 70 and is accepted. An equal file name with a
            // common tail of 10 gives 10 and is rejected, but together with the date it gives 80
            // and beats the first. On a tie the candidate met first stays.
            if (score >= 50 && score > bestScore) {
                best = p;
                bestScore = score;
            }
        }
        return best;
    } catch (const std::exception& e) {
        throw ECvException::CreateFromException(e, "PictList.LocatePicForDeviceSync: " + ExceptionMessage(e));
    }
}

// Here the name comes before the GUID. The merge test is applied to whichever picture was found:
// if the one found by name is already matched, the result is nullptr and the GUID is not tried.
TPict* TPictList::LocatePicForSimpleSync(const TPict& pict, const QString& fileName) const {
    return CvGuard("PictList.LocatePicForSimpleSync: ", [&]() -> TPict* {
        TPict* found = LocatePicByName(fileName);
        if (!found) {
            found = LocatePicById(pict.Data.picture_id);
        }
        if (found && (found->Data.merge != 0 || found->MergeMatch2())) {
            return nullptr;
        }
        return found;
    });
}

// The GUID comes before the name, and pictures that are already matched are returned as well,
// unlike in the two sync look-ups above.
TPict* TPictList::LocatePicForIpod(const TPict& pict) const {
    return CvGuard("PictList.LocatePicForIpod: ", [&] {
        TPict* found = LocatePicById(pict.Data.picture_id);
        return found ? found : LocatePicByName(pict.FileName());
    });
}

// A picture with its thumbnail in memory is returned at once. Otherwise the last match with a
// cached thumbnail is returned, so the caller may still have to load it.
TPict* TPictList::LocateCachedThumbnail(qint32 crc, qint64 size) const {
    return CvGuard("Error locating thumbnail in cache (b): ", [&]() -> TPict* {
        TPict* cached = nullptr;
        for (const auto& p : FPicts) {
            if (p->GetCrc() != crc || p->Data.filesize != size) {
                continue;
            }
            if (p->HasThumbnailLoaded()) {
                return p.get();
            }
            if (p->HasCachedThumbnail()) {
                cached = p.get();
            }
        }
        return cached;
    });
}

// ---- Re-keying ----------------------------------------------------------------------------------

void TPictList::FixNameIndex(TPict& pict, const QString& oldName) {
    CvGuard("TPictList.FixNameIndex: ", [&] {
        const QString& newName = pict.FileName();
        // Must come before the duplicate test: with an unchanged name the hash would find the
        // picture's own entry and refuse it.
        if (oldName == newName) {
            return;
        }
        // Refused before anything changes: the record puts its old name back, and both pictures
        // keep their entries.
        if (!AllowDupNames && FFileNameHash.ValueOf(newName)) {
            throw ECvPlainError("PictList.FixNameIndex (Trying to add duplicate filename: " + newName + ")");
        }
        // The record already holds its new name, so the old key has to be passed in. The entry is
        // chosen by picture as well, because another picture may share the old name.
        RemoveNameKey(FFileNameHash, oldName, &pict);
        FFileNameHash.Add(newName, &pict);
    });
}

// Called once the record holds the new name. Equal original names are allowed, so nothing is
// refused. An empty old name has no entry to remove, and an empty new name gets none.
void TPictList::FixOrigNameIndex(TPict& pict, const QString& oldName) {
    CvGuard("TPictList.FixNameIndex: ", [&] {
        RemoveNameKey(FOrigNameHash, oldName, &pict);
        if (!pict.GetOrigFilename().isEmpty()) {
            FOrigNameHash.Add(pict.GetOrigFilename(), &pict);
        }
    });
}

void TPictList::FixDestNameIndex(TPict& pict, const QString& oldName) {
    CvGuard("TPictList.FixDestNameIndex: ", [&] {
        RemoveNameKey(FDestNameHash, oldName, &pict);
        if (!pict.GetDestFilename().isEmpty()) {
            FDestNameHash.Add(pict.GetDestFilename(), &pict);
        }
    });
}

// The record must already hold the new GUID, and its file size must still be the indexed one,
// since that size is used to find the old entry. If both GUID and size change, re-key after the
// first change before making the second.
void TPictList::FixIdIndex(TPict& pict, const TGUID& oldId) {
    CvGuard("TPictList.FixIdIndex: ", [&] {
        FIdHash.Remove(oldId, &pict);
        FIdHash.Add(pict.Data.picture_id, &pict);
        // Entries in the size index are removed by GUID and size. Left under the old GUID, this
        // one would not be found by a later UnindexPict.
        if (pict.Data.filesize > 0) {
            FFileSizeHash.Remove(oldId, pict.Data.filesize);
            FFileSizeHash.Add(pict.Data.picture_id, &pict, pict.Data.filesize);
        }
    });
}

// Called once the record holds the new size, with its GUID unchanged since it was indexed. Going
// from 0 to 500 only adds an entry, from 500 to 0 only removes one, and from 500 to 700 does both.
void TPictList::FixFileSizeHash(TPict& pict, qint64 oldSize) {
    CvGuard("PictList.FixFileSizeHash: ", [&] {
        if (oldSize > 0) {
            FFileSizeHash.Remove(pict.Data.picture_id, oldSize);
        }
        if (pict.Data.filesize > 0) {
            FFileSizeHash.Add(pict.Data.picture_id, &pict, pict.Data.filesize);
        }
    });
}

// ---- What records ask of their owner ---------------------------------------------------------------

// The records keep their own modified flags and SaveChangesToDb walks them; a changed picture
// is still a change of the list, which is what the library's GetModified asks.
void TPictList::PictModified(TPict&) {
    FListModified = true;
}

QString TPictList::GetPicDirPath(const QString& picDirId) {
    // Without a handler the path is empty, the same answer as for a watch folder that is not known
    // on this computer.
    return OnGetPicDirPath ? OnGetPicDirPath(picDirId, false) : QString();
}

QString TPictList::PhotoStreamDownloadFolder() const {
    // Empty until SetupPhotoStream has made the object; the upload folder below behaves the same
    // way.
    return FPhotoStream ? FPhotoStream->DownloadPath : QString();
}

QString TPictList::PhotoStreamUploadFolder() const {
    return FPhotoStream ? FPhotoStream->UploadPath : QString();
}

// When iCloud or its local database is missing, an object from an earlier call is left as it was.
// Otherwise a new one replaces it and is kept even if LoadFolders returns false, so callers should
// go by the result and not by PhotoStream() being non-null.
bool TPictList::SetupPhotoStream() {
    if (!TPhotoStream::IsICloudInstalled() || !TPhotoStream::LocalDbExists()) {
        return false;
    }
    FPhotoStream = std::make_unique<TPhotoStream>();
    return FPhotoStream->LoadFolders();
}
