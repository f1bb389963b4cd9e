// What the views ask of the picture list: filtering, sorting, keywords and thumbnail memory.
#include "Library/Utils/PictList.h"

#include "Library/Utils/LibUtils.h"
#include "Library/Utils/PicFilter.h"
#include "Library/Utils/PictFilter.h"
#include "Library/Utils/PictRoutines.h"

#include <QFileInfo>

#include <algorithm>

namespace PictListMatch {

// The test of one record against a filter belongs to the record's filter unit; the list only
// walks its pictures.
template <class P>
bool RuleFilter(P& pict, TPicFilter* filter) {
    // Decided at compile time by whether the record type has the method. Without it, a null or
    // empty filter still accepts the picture, while a filter with rules throws, so that no
    // unfiltered list passes for a filtered one.
    if constexpr (requires { pict.IsDisplayedWithFilter(filter); }) {
        return pict.IsDisplayedWithFilter(filter);
    } else {
        if (filter && !filter->IsEmpty()) {
            throw ECvPlainError(QStringLiteral("picture filter matching is not available"));
        }
        return true;
    }
}

// Accepts a record method that takes the filter by reference or by pointer. The filter must not be
// null, since the reference form dereferences it; SetPictFilter tests for null before it calls
// this.
template <class P>
bool ViewFilter(P& pict, TPictFilter* filter) {
    if constexpr (requires { pict.IsDisplayedWithPictFilter(*filter); }) {
        return pict.IsDisplayedWithPictFilter(*filter);
    } else if constexpr (requires { pict.IsDisplayedWithPictFilter(filter); }) {
        return pict.IsDisplayedWithPictFilter(filter);
    } else {
        throw ECvPlainError(QStringLiteral("view filter matching is not available"));
    }
}

} // namespace PictListMatch

// ---- Filtering -------------------------------------------------------------------------------------

template <class Test>
void TPictList::FilterInto(const Test& passes, bool addSizes) {
    // Rebuilds the filtered list in the order of FPicts, so an earlier SetFilteredSort no longer
    // holds afterwards. The list borrows its pointers; FPicts owns the pictures.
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
            // -1 marks a picture that the filter leaves out; the others hold their index in
            // FFilteredPicts.
            p->FFilteredPos = -1;
        }
    }
}

void TPictList::SetPicFilter(TPicFilter* filter) {
    CvGuard("PictList.SetPicFilter: ", [&] {
        FilterInto([&](TPict& p) { return !filter || PictListMatch::RuleFilter(p, filter); }, true);
    });
}

void TPictList::SetPictFilter(TPictFilter* filter) {
    CvGuard("PictList.SetPictFilter: ", [&] {
        // Without a view filter the size stays 0: the views show no total then.
        FilterInto([&](TPict& p) { return !filter || PictListMatch::ViewFilter(p, filter); }, filter != nullptr);
    });
}

// Fills the caller's list and leaves the filtered list, its size and the stored positions
// untouched. The pointers stay owned by this picture list.
void TPictList::BuildFilteredList(std::vector<TPict*>& list, TPicFilter* filter) const {
    CvGuard("PictList.BuildFilteredList: ", [&] {
        CvGuard("BuildFilteredPicList: ", [&] {
            list.clear();
            for (const auto& p : FPicts) {
                if (PictListMatch::RuleFilter(*p, filter)) {
                    list.push_back(p.get());
                }
            }
        });
    });
}

void TPictList::BuildFilteredList(std::vector<TPict*>& list, TPictFilter* filter) const {
    CvGuard("PictList.BuildFilteredList: ", [&] {
        CvGuard("For Loop Exception: ", [&] {
            list.clear();
            for (const auto& p : FPicts) {
                if (PictListMatch::ViewFilter(*p, filter)) {
                    list.push_back(p.get());
                }
            }
        });
    });
}

void TPictList::GetAllKeywords(QStringList& list, TPicFilter* filter) const {
    CvGuard("TPictList.GetAllKeywords: ", [&] {
        list.clear();
        // Keywords are not file names: they compare without regard to case, the first spelling
        // met is the one listed.
        TFastStringHash seen(38867);
        for (const auto& p : FPicts) {
            if (!PictListMatch::RuleFilter(*p, filter)) {
                continue;
            }
            for (const QString& keyword : p->FKeywordList) {
                // The stored value is the picture's pointer, which is not null, so a found value
                // means that the keyword is already listed.
                if (!seen.ValueOf(keyword)) {
                    seen.Add(keyword, p.get());
                    list.append(keyword);
                }
            }
        }
    });
}

// ---- Sorting ---------------------------------------------------------------------------------------

namespace {

// The comparison takes no sort key, which is why callers set FCurSortOrder and FCurSortAsc before
// they sort. std::sort needs a strict order, so equal pictures must compare as 0; their order
// among themselves is not kept.
bool SortsBefore(const TPict* a, const TPict* b) {
    return PictSortInList(a, b) < 0;
}

} // namespace

// Sorting moves the owning pointers and not the pictures, so the raw pointers in FFilteredPicts
// and FPicsByDate stay valid. The order of those two lists does not change.
void TPictList::SortFPicts() {
    std::sort(FPicts.begin(), FPicts.end(),
              [](const std::unique_ptr<TPict>& a, const std::unique_ptr<TPict>& b) { return SortsBefore(a.get(), b.get()); });
}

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

// Sorts the date list by borrowing the current sort order, which the comparison depends on. The
// order in use before is put back on success and on failure alike, so the other lists' order
// setting survives the call.
void TPictList::ResortDateList(bool asc) {
    CvGuard("PictList.ResortDateList: ", [&] {
        FMustResortDates = false;
        const TPictAttrType keptOrder = FCurSortOrder;
        const bool keptAsc = FCurSortAsc;
        FCurSortOrder = atPicDate;
        FCurSortAsc = asc;
        try {
            std::sort(FPicsByDate.begin(), FPicsByDate.end(), SortsBefore);
        } catch (...) {
            FCurSortOrder = keptOrder;
            FCurSortAsc = keptAsc;
            throw;
        }
        FCurSortOrder = keptOrder;
        FCurSortAsc = keptAsc;
        // Noted only once the sort has succeeded.
        FLastSortedDatesAsc = asc;
    });
}

// Unlike ResortDateList, this leaves the new order in place as the current one. The positions must
// be rebuilt after the sort, as each picture still holds its index from before.
void TPictList::SetFilteredSort(TPictAttrType attr, bool asc) {
    CvGuard("PictList.SetFilteredSort: ", [&] {
        FCurSortOrder = attr;
        FCurSortAsc = asc;
        std::sort(FFilteredPicts.begin(), FFilteredPicts.end(), SortsBefore);
        RebuildFilteredPositions();
    });
}

// Touches just the pictures in the filtered list; those left out keep the -1 that FilterInto gave
// them.
void TPictList::RebuildFilteredPositions() {
    CvGuard("PictList.RebuildFilteredPositions: ", [&] {
        for (int i = 0; i < FilteredCount(); ++i) {
            FFilteredPicts[std::size_t(i)]->FFilteredPos = i;
        }
    });
}

// ---- Thumbnail memory --------------------------------------------------------------------------------

void TPictList::LoadThumbnailFromDb(TPict& pict) {
    CvGuard("PictList.LoadThumbnailFromDb: ", [&] {
        // Without a handler the call does nothing and the picture stays as it is.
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
    // For a limit of 30, 1.5 becomes 2; for 50, 2.5 also becomes 2; for 51, 2.55 becomes 3.
    const qint64 q = limit / 20;
    const qint64 r = limit % 20;
    if (r > 10 || (r == 10 && (q & 1) != 0)) {
        return q + 1;
    }
    return q;
}

// A picture chosen to lose its thumbnail. The size is kept so that a swap can take it off the
// total.
struct TVictim {
    TPict* Pict;
    qint64 Size;
};

// The victim viewed last (a lastv above 0 only; the first of equal ones), or -1.
int LatestViewed(const std::vector<TVictim>& victims) {
    int latest = -1;
    for (int i = 0; i < int(victims.size()); ++i) {
        const double viewed = victims[std::size_t(i)].Pict->Data.lastv;
        // The strict comparison keeps the first of equal times, and pictures with a lastv of 0 are
        // passed over, so they are not spared.
        if (viewed > 0 && (latest < 0 || viewed > victims[std::size_t(latest)].Pict->Data.lastv)) {
            latest = i;
        }
    }
    return latest;
}

} // namespace

// Chooses the victims in one pass over FPicts and frees them afterwards. Pictures are taken freely
// while their sizes add up to less than the target; from then on a picture must have been viewed
// before the threshold to come in, and the latest viewed victim is spared in exchange. With used
// at 1050 and limit at 1000 the target is 50 + 1050 - 1000 = 100.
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
            if (total + size < target) {
                victims.push_back({p.get(), size});
                total += size;
                continue;
            }
            // The threshold starts at the present time, so the first picture that no longer fits
            // is let in if it was viewed before now.
            if (!(p->Data.lastv < threshold)) {
                continue;
            }
            // The new picture joins before the latest viewed is looked up, so it may be the one
            // spared itself. Say the victims were viewed at 5 and 9: one viewed at 3 replaces the
            // 9 and the threshold becomes 5, while one viewed at 12 drops out again and the
            // threshold becomes 9. If no victim was ever viewed, nobody is spared and the total
            // grows by the full size.
            victims.push_back({p.get(), size});
            qint64 spared = 0;
            if (const int latest = LatestViewed(victims); latest >= 0) {
                spared = victims[std::size_t(latest)].Size;
                victims.erase(victims.begin() + latest);
            }
            total += size - spared;
            const int next = LatestViewed(victims);
            // With no viewed victim left the threshold is 0, and no further swap takes place
            // unless a lastv is negative.
            threshold = next >= 0 ? victims[std::size_t(next)].Pict->Data.lastv : 0;
        }
        for (const TVictim& victim : victims) {
            victim.Pict->FreeThumbnailMemory();
        }
    });
}

// Zeroes the parse time of the chosen pictures. built picks parsed, undeleted pictures with known
// dimensions but no cached thumbnail; waiting picks those still waiting to be built. With both
// false, only the new flags can change.
void TPictList::ResetThumbnails(bool built, bool waiting, bool clearNew) {
    CvGuard("PictList.ResetThumbnails: ", [&] {
        for (const auto& p : FPicts) {
            bool mark = built && p->IsParsed() && !p->Data.deleted && p->Data.height > 0 && p->Data.width > 0 &&
                        !p->HasCachedThumbnail();
            mark = mark || (waiting && p->IsWaitingToBuild());
            // The choice is made before the new flag is cleared, so clearing cannot affect it.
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
    return CvGuard("PictList.OpenThumbnailFile: ", [&] {
        CloseThumbnailFile();
        ThumbnailFilename = fileName;
        const QFileInfo info(fileName);
        // A missing file counts as success: the name is remembered, but FThumbnailFile stays null,
        // so true does not mean that a file is open.
        if (!info.exists()) {
            return true;
        }
        FThumbnailFileReadOnly = !info.isWritable();
        auto file = std::make_unique<QFile>(fileName);
        if (!file->open(QIODevice::ReadOnly)) {
            return false;
        }
        // The file is held locally until its three-byte signature has been checked, so a throw
        // closes it and FThumbnailFile stays null. On success the read position is just behind the
        // signature.
        if (file->read(3) != QByteArrayLiteral("TTU")) {
            throw ECvException("Thumbnail file was corrupted: " + fileName);
        }
        FThumbnailFile = std::move(file);
        return true;
    });
}

void TPictList::CloseThumbnailFile() {
    // Destroying the QFile closes it; with no file open this does nothing.
    CvGuard("Error closing/saving thumbnail cache file: ", [&] { FThumbnailFile.reset(); });
}
