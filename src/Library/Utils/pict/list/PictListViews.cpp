// What the views ask of the picture list: filtering, sorting, keywords and thumbnail memory.
#include "Library/Utils/pict/list/PictList.h"

#include "Library/Utils/core/LibUtils.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/filters/PictFilter.h"
#include "Library/Utils/pict/PictRoutines.h"

#include <QFileInfo>

#include <algorithm>

// ---- Filtering -------------------------------------------------------------------------------------

template <class Test> void TPictList::FilterInto(const Test& passes, bool addSizes) {
    // The filtered list, each record's position in it and the size total are rebuilt in one pass,
    // so they agree afterwards. The position is the list's size before the push, and -1 marks a
    // picture left out: with A and C passing and B failing, A gets 0, B gets -1 and C gets 1.
    FFilteredSize = 0;
    FFilteredPicts.clear();
    FFilteredPicts.reserve(FPicts.size());
    for (const auto& p : FPicts) {
        if (passes(*p)) {
            p->FFilteredPos = int(FFilteredPicts.size());
            FFilteredPicts.push_back(p.get());
            if (addSizes) {
                FFilteredSize += p->Data.filesize;
            }
        } else {
            p->FFilteredPos = -1;
        }
    }
}

// A null filter shows every picture, and the size total is kept in that case too, unlike in
// SetPictFilter.
void TPictList::SetPicFilter(TPicFilter* filter) {
    CvGuard("PictList.SetPicFilter: ",
            [&] { FilterInto([&](TPict& p) { return !filter || p.IsDisplayedWithFilter(filter); }, true); });
}

void TPictList::SetPictFilter(TPictFilter* filter) {
    CvGuard("PictList.SetPictFilter: ", [&] {
        // Without a view filter the size stays 0: the views show no total then.
        FilterInto([&](TPict& p) { return !filter || p.IsDisplayedWithPictFilter(*filter); },
                   filter != nullptr);
    });
}

// Unlike FilterInto, this leaves the records' filtered positions and the size total alone, so a
// caller can collect a list of its own without disturbing the view. The pointers still belong to
// FPicts and are valid only as long as their records are.
template <class Test> void TPictList::CollectInto(std::vector<TPict*>& list, const Test& passes) const {
    list.clear();
    for (const auto& p : FPicts) {
        if (passes(*p)) {
            list.push_back(p.get());
        }
    }
}

void TPictList::BuildFilteredList(std::vector<TPict*>& list, TPicFilter* filter) const {
    CvGuard("PictList.BuildFilteredList: ", [&] {
        CvGuard("BuildFilteredPicList: ",
                [&] { CollectInto(list, [&](TPict& p) { return p.IsDisplayedWithFilter(filter); }); });
    });
}

// A null filter lets every picture through, in list order.
void TPictList::BuildFilteredList(std::vector<TPict*>& list, TPictFilter* filter) const {
    CvGuard("PictList.BuildFilteredList: ", [&] {
        CvGuard("For Loop Exception: ", [&] {
            CollectInto(list, [&](TPict& p) { return !filter || p.IsDisplayedWithPictFilter(*filter); });
        });
    });
}

// Only pictures passing the filter contribute, and the keywords come out in the order they are
// first met, not sorted.
void TPictList::GetAllKeywords(QStringList& list, TPicFilter* filter) const {
    CvGuard("TPictList.GetAllKeywords: ", [&] {
        list.clear();
        // Keywords are not file names: they compare without regard to case, the first spelling
        // met is the one listed.
        TFastStringHash seen(38867);
        for (const auto& p : FPicts) {
            if (!p->IsDisplayedWithFilter(filter)) {
                continue;
            }
            for (const QString& keyword : p->FKeywordList) {
                if (!seen.ValueOf(keyword)) {
                    // The picture stored as the value serves only as a non-null mark that the
                    // keyword has been met.
                    seen.Add(keyword, p.get());
                    list.append(keyword);
                }
            }
        }
    });
}

// ---- Sorting ---------------------------------------------------------------------------------------

namespace {

// Equal pictures must give false here, since std::sort requires a strict order.
bool SortsBefore(const TPict* a, const TPict* b) {
    return PictSortInList(a, b) < 0;
}

// The name orders compare upper-cased names character by character; a sort of 100,000
// pictures would upper-case every name some 17 times. Here each name is upper-cased once (per
// UTF-16 unit, as the compare does) and the order is the compare's own: by name part, then by
// the whole name for atFilename; by the whole name for atFilePath.
struct TNameKey {
    QString Upper;
    // Index in Upper where the part after the last path delimiter begins: 5 for "C:/A/IMG.JPG", 0
    // for a name without a folder.
    qsizetype NameStart;
    TPict* Pict;
};

bool IsNameOrder(TPictAttrType attr) {
    return attr == atFilename || attr == atFilePath;
}

std::vector<TNameKey> NameKeys(const std::vector<TPict*>& picts) {
    std::vector<TNameKey> keys;
    keys.reserve(picts.size());
    for (TPict* p : picts) {
        const QString& name = p->FileName();
        // The buffer starts uninitialized, so the loop has to write every position. QChar::toUpper
        // maps one unit to one unit, which keeps the length equal and lets NameStart, found in the
        // original name, apply to the upper-cased one.
        QString upper(name.size(), Qt::Uninitialized);
        QChar* out = upper.data();
        for (qsizetype i = 0; i < name.size(); ++i) {
            out[i] = name[i].toUpper();
        }
        // Walks back from the end to the last delimiter. A name that ends in a delimiter yields
        // its full length, hence an empty name part.
        qsizetype start = name.size();
        while (start > 0 && !IsPathDelimiter(name[start - 1])) {
            --start;
        }
        keys.push_back({std::move(upper), start, p});
    }
    return keys;
}

void SortByNameKeys(std::vector<TPict*>& picts, TPictAttrType attr, bool asc) {
    std::vector<TNameKey> keys = NameKeys(picts);
    const bool byNamePart = attr == atFilename;
    // For atFilename, "B/X.JPG" comes before "A/Y.JPG" because the name parts decide; "A/X.JPG"
    // and "B/X.JPG" tie there and fall to the whole name. Descending order swaps the test to c > 0
    // instead of negating the result, so equal keys still give false both ways, as std::sort
    // requires.
    const auto before = [&](const TNameKey& a, const TNameKey& b) {
        int c = 0;
        if (byNamePart) {
            c = QStringView(a.Upper).mid(a.NameStart).compare(QStringView(b.Upper).mid(b.NameStart));
        }
        if (c == 0) {
            c = QStringView(a.Upper).compare(QStringView(b.Upper));
        }
        return asc ? c < 0 : c > 0;
    };
    std::sort(keys.begin(), keys.end(), before);
    // Only the keys were sorted; the pointers are written back in their order. There is one key
    // per picture, so the sizes match.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        picts[i] = keys[i].Pict;
    }
}

} // namespace

// Every sort of the list: the order of PictSortInList under CurSortOrder and CurSortAsc.
void TPictList::SortPicts(std::vector<TPict*>& picts) const {
    if (IsNameOrder(FCurSortOrder) && !picts.empty()) {
        // PictSortInList refuses pictures of another list; so does this.
        for (const TPict* p : picts) {
            // The name orders bypass PictSortInList, so its ownership check has to be made here,
            // before anything is moved.
            if (p->Owner() != this) {
                throw ECvException(QStringLiteral("PictSortInList (PicList are not consistent)"));
            }
        }
    }
    // Sorted apart: a compare that raises midway leaves the list as it was.
    std::vector<TPict*> sorted = picts;
    if (IsNameOrder(FCurSortOrder)) {
        SortByNameKeys(sorted, FCurSortOrder, FCurSortAsc);
    } else {
        std::sort(sorted.begin(), sorted.end(), SortsBefore);
    }
    picts = std::move(sorted);
}

// Reorders the owning list by sorting plain pointers first and then handing the ownership around.
void TPictList::SortFPicts() {
    std::vector<TPict*> order;
    order.reserve(FPicts.size());
    for (const auto& p : FPicts) {
        order.push_back(p.get());
    }
    // The records take their new places only once the sort has succeeded.
    SortPicts(order);
    for (std::size_t i = 0; i < order.size(); ++i) {
        // All owners let go before any takes a new record. Resetting a slot that still owned its
        // old record would delete a picture that another slot is about to receive.
        FPicts[i].release();
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
        FPicts[i].reset(order[i]);
    }
}

// Besides the list's own order, this leaves attr and asc as the current sort, which SortPicts
// reads; ResortDateList by contrast puts the former one back.
void TPictList::ResortAll(TPictAttrType attr, bool asc) {
    CvGuard("PictList.ResortAll: ", [&] {
        FLastSortedAllBy = attr;
        FLastSortedAllAsc = asc;
        FMustResortAll = false;
        FCurSortOrder = attr;
        FCurSortAsc = asc;
        SortFPicts();
    });
}

void TPictList::ResortDateList(bool asc) {
    CvGuard("PictList.ResortDateList: ", [&] {
        FMustResortDates = false;
        // SortPicts takes its order from the current sort fields, so they are switched to the date
        // for this one sort. They are restored on both the normal and the failing path; otherwise
        // later compares would go by date.
        const TPictAttrType keptOrder = FCurSortOrder;
        const bool keptAsc = FCurSortAsc;
        FCurSortOrder = atPicDate;
        FCurSortAsc = asc;
        try {
            SortPicts(FPicsByDate);
        } catch (...) {
            FCurSortOrder = keptOrder;
            FCurSortAsc = keptAsc;
            throw;
        }
        FCurSortOrder = keptOrder;
        FCurSortAsc = keptAsc;
        FLastSortedDatesAsc = asc;
    });
}

void TPictList::SetFilteredSort(TPictAttrType attr, bool asc) {
    CvGuard("PictList.SetFilteredSort: ", [&] {
        FCurSortOrder = attr;
        FCurSortAsc = asc;
        SortPicts(FFilteredPicts);
        // The sort moves pointers only, so each record's stored position is stale until this runs.
        // If the sort raises, the list is unchanged and the old positions still fit.
        RebuildFilteredPositions();
    });
}

// Makes FFilteredPos match the index in FFilteredPicts again. Only pictures in that list are
// touched; the -1 of those left out comes from FilterInto.
void TPictList::RebuildFilteredPositions() {
    CvGuard("PictList.RebuildFilteredPositions: ", [&] {
        for (int i = 0; i < FilteredCount(); ++i) {
            FFilteredPicts[std::size_t(i)]->FFilteredPos = i;
        }
    });
}

// Takes over a list prepared by the caller. The size is stored as given, not summed from the
// records, so the caller must supply the total that belongs to these pictures.
void TPictList::SetFilteredPicts(std::vector<TPict*>&& picts, qint64 size) {
    FFilteredPicts = std::move(picts);
    FFilteredSize = size;
    RebuildFilteredPositions();
}

// ---- Thumbnail memory --------------------------------------------------------------------------------

void TPictList::LoadThumbnailFromDb(TPict& pict) {
    // Without a handler set, nothing is loaded and no error is raised.
    CvGuard("PictList.LoadThumbnailFromDb: ", [&] {
        if (OnLoadThumbnail) {
            OnLoadThumbnail(pict);
        }
    });
}

void TPictList::GetThumbnailMemoryUsed(int& count, qint64& bytes) const {
    count = 0;
    bytes = 0;
    try {
        for (const auto& p : FPicts) {
            if (p->HasThumbnailLoaded()) {
                ++count;
                bytes += p->GetThumbnailStream().size();
            }
        }
    } catch (const std::exception&) {
        // The count so far stands.
    }
}

namespace {

// limit / 20 rounded to the nearest whole number, halves to the even one.
qint64 TwentiethRounded(qint64 limit) {
    // The remainder settles the rounding in whole numbers: 50 / 20 is 2 remainder 10 and stays at
    // the even 2, while 30 / 20 is 1 remainder 10 and goes up to 2.
    const qint64 q = limit / 20;
    const qint64 r = limit % 20;
    if (r > 10 || (r == 10 && (q & 1) != 0)) {
        return q + 1;
    }
    return q;
}

struct TVictim {
    TPict* Pict;
    // Kept with the victim so that sparing it later takes off exactly what was added to the total.
    qint64 Size;
};

// The victim viewed last (a lastv above 0 only; the first of equal ones), or -1.
int LatestViewed(const std::vector<TVictim>& victims) {
    int latest = -1;
    for (int i = 0; i < int(victims.size()); ++i) {
        const double viewed = victims[std::size_t(i)].Pict->Data.lastv;
        if (viewed > 0 && (latest < 0 || viewed > victims[std::size_t(latest)].Pict->Data.lastv)) {
            latest = i;
        }
    }
    return latest;
}

} // namespace

// Chooses the thumbnails to free in one pass, without sorting the pictures by view time. Victims
// are taken as they come while their sum stays below the target; after that, a picture viewed
// earlier than the latest viewed victim can take that one's place. With a limit of 1000 and 1200
// used, the target is 50 + 1200 - 1000 = 250.
void TPictList::ReclaimExcessThumbnailMemory(qint64 used, qint64 limit) {
    CvGuard("PictList.ReclaimExcessThumbnailMemory: ", [&] {
        // Down to 95 % of the limit, the least recently viewed first.
        const qint64 target = TwentiethRounded(limit) + used - limit;
        qint64 total = 0;
        TDateTime threshold = NowUtc();
        std::vector<TVictim> victims;
        for (const auto& p : FPicts) {
            if (!p->HasThumbnailLoaded()) {
                continue;
            }
            const qint64 size = p->GetThumbnailStream().size();
            // While the sum is below the target, any loaded thumbnail is taken, whenever it was
            // viewed; the swaps below correct the choice.
            if (total + size < target) {
                victims.push_back({p.get(), size});
                total += size;
                continue;
            }
            if (!(p->Data.lastv < threshold)) {
                continue;
            }
            // The candidate joins before the latest viewed is looked up, so it can be the one
            // spared itself. With target 250 and victims of 100 bytes viewed at 5 and 3, a third
            // of 100 viewed at 4 goes in, the one viewed at 5 comes out, and the total stays 200.
            victims.push_back({p.get(), size});
            qint64 spared = 0;
            if (const int latest = LatestViewed(victims); latest >= 0) {
                spared = victims[std::size_t(latest)].Size;
                victims.erase(victims.begin() + latest);
            }
            total += size - spared;
            const int next = LatestViewed(victims);
            // Later candidates must have been viewed before the latest remaining victim: in that
            // example, before 4. When no victim has ever been viewed, the threshold drops to 0 and
            // a picture with lastv 0 no longer gets in.
            threshold = next >= 0 ? victims[std::size_t(next)].Pict->Data.lastv : 0;
        }
        // Memory is released only after the whole scan, because any victim could still be spared
        // until then.
        for (const TVictim& victim : victims) {
            victim.Pict->FreeThumbnailMemory();
        }
    });
}

// Setting parsed_dt to 0 is the mark. With built set, it goes to parsed, undeleted pictures of
// known dimensions that have no cached thumbnail; with waiting set, to those still waiting to be
// built. The new flag is cleared for every picture when clearNew is set, marked or not.
void TPictList::ResetThumbnails(bool built, bool waiting, bool clearNew) {
    CvGuard("PictList.ResetThumbnails: ", [&] {
        for (const auto& p : FPicts) {
            bool mark = built && p->IsParsed() && !p->Data.deleted && p->Data.height > 0 &&
                        p->Data.width > 0 && !p->HasCachedThumbnail();
            mark = mark || (waiting && p->IsWaitingToBuild());
            if (clearNew) {
                p->SetNewFlag(false);
            }
            if (mark) {
                p->Data.parsed_dt = 0;
            }
        }
    });
}

// ---- Legacy thumbnail cache file -----------------------------------------------------------------------

bool TPictList::OpenThumbnailFile(const QString& fileName) {
    // A file that does not exist yet counts as success: its name is remembered and no file is
    // held. False means an existing file could not be opened, and a file without the "TTU" header
    // raises.
    return CvGuard("PictList.OpenThumbnailFile: ", [&] {
        CloseThumbnailFile();
        ThumbnailFilename = fileName;
        const QFileInfo info(fileName);
        if (!info.exists()) {
            return true;
        }
        FThumbnailFileReadOnly = !info.isWritable();
        auto file = std::make_unique<QFile>(fileName);
        if (!file->open(QIODevice::ReadOnly)) {
            return false;
        }
        if (file->read(3) != QByteArrayLiteral("TTU")) {
            throw ECvException("Thumbnail file was corrupted: " + fileName);
        }
        // The file is kept only after the header check; on the earlier exits the local pointer
        // closes it. It stays open, positioned just behind the three header bytes.
        FThumbnailFile = std::move(file);
        return true;
    });
}

void TPictList::CloseThumbnailFile() {
    CvGuard("Error closing/saving thumbnail cache file: ", [&] { FThumbnailFile.reset(); });
}
