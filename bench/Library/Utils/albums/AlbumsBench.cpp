// One smart-album refresh over a library of 100,000 pictures and 50 smart albums (dates,
// keywords, ratings, published states).
// SmartRefresh: every picture passes every rule filter, so that the grouping itself is
// measured; the reference does the least any port must do: one ordered map per album, filled
// with the same keys.
// SmartRefreshMatched: the full refresh with rule filters of 2 to 5 criteria each; the
// reference is the matching alone, so the ratio shows what the grouping adds.
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictFilterMatch.h"
#include "common/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

namespace {

// The benchmark names below spell out "100k_x50" as plain text, so a change to either number has
// to be made in those names too.
constexpr int PictureCount = 100000;
constexpr int SmartAlbumCount = 50;
// Both the constructor and RefreshReference pick an album's kind as Kinds[i % 4], so the two sides
// group alike only while they use the same index rule. With 50 albums the first two kinds get 13
// albums each and the last two get 12.
const TPictAttrType Kinds[] = {atPicDate, atKeyword, atRating, atPublished};

struct TLibrary {
    TLibrary() {
        const QStringList words = {"beach", "sea", "family", "Rome", "snow",
                                   "dog",   "cat", "party",  "sun",  "alps"};
        for (int i = 0; i < PictureCount; ++i) {
            auto pict = std::make_unique<TPict>();
            // Every fiftieth picture gets date 0. The others cycle through 420 distinct dates, and
            // the day never passes 28, so it exists in every month. Picture 61 gets year 2001,
            // month 2, day 6.
            pict->Data.pict_date = i % 50 == 0 ? 0 : EncodeDate(2000 + i % 20, 1 + i % 12, 1 + i % 28);
            pict->SetRating(i % 6);
            pict->Data.published = quint8(i % 3);
            // The last digit of i picks the first word and the tens digit the second: picture 23
            // gets "Rome" and "family". When the two digits are equal, as in picture 11, the list
            // holds the same word twice.
            pict->FKeywordList = {words[i % 10], words[(i / 10) % 10]};
            pict->SetFileName(QStringLiteral("/home/user/Pictures/%1/IMG_%2.jpg").arg(2000 + i % 20).arg(i));
            // The raw pointer is taken before the move empties pict. It stays valid because the
            // move hands over ownership without relocating the picture, even when Owned grows.
            Pointers.push_back(pict.get());
            Owned.push_back(std::move(pict));
        }
        for (int i = 0; i < SmartAlbumCount; ++i) {
            TCvAlbum* album = Albums.Add();
            album->is_smart = true;
            album->smart_grp_by = Kinds[i % 4];
            // MatchedAlbums repeats the kinds of Albums but adds criteria. Filtered and Filters
            // only borrow pointers into it, so its albums and their filters must stay in place as
            // long as those lists are used.
            Filtered.push_back(MatchedAlbums.Add());
            Filtered.back()->is_smart = true;
            Filtered.back()->smart_grp_by = Kinds[i % 4];
            AddCriteria(*Filtered.back()->FSmartFilter, i);
            Filters.push_back(Filtered.back()->FSmartFilter.get());
        }
    }
    // 2 to 5 criteria, joined by OR for half of the albums.
    static void AddCriteria(TPicFilter& filter, int album) {
        filter.AllAnds = album % 2 == 0;
        const int count = 2 + album % 4;
        for (int c = 0; c < count; ++c) {
            // The start shifts with the album number and at most five steps follow, so no filter
            // gets the same kind of criterion twice. Album 7 has 2 + 3 = 5 criteria and takes
            // cases 2, 3, 4, 0 and 1.
            switch ((album + c) % 5) {
            case 0:
                filter.AddCriteria(fdcRating, fdoIsGreaterThan, QString::number(album % 3));
                break;
            case 1:
                filter.SetStartEndPicDates(fdcEstimatedDate, EncodeDate(2000 + album % 10, 1, 1),
                                           EncodeDate(2015, 12, 31));
                break;
            case 2:
                filter.AddCriteria(fdcFilename, fdoContains, QStringLiteral("IMG_"));
                break;
            case 3:
                filter.AddCriteria(fdcCaption, fdoDoesNotContain, QStringLiteral("private"));
                break;
            default:
                // "beach" is word 0, so it is on pictures whose last or tens digit is 0: 19,000 of
                // the 100,000.
                filter.AddCriteria(fdcKeyword, fdoIs, QStringLiteral("beach"));
                break;
            }
        }
    }

    std::vector<std::unique_ptr<TPict>> Owned;
    std::vector<TPict*> Pointers;
    TCvAlbums Albums;
    TCvAlbums MatchedAlbums;
    std::vector<TCvAlbum*> Filtered;
    std::vector<const TPicFilter*> Filters;
};

TLibrary& Library() {
    // Built on the first call and then shared by all four benchmarks. Each of them fetches it
    // before its timing loop, which keeps the construction out of the measured time.
    static TLibrary library;
    return library;
}

void RefreshOurs(benchmark::State& state) {
    TLibrary& lib = Library();
    const TCvAlbums::TFilterPass pass = [](const TPict&, const TPicFilter&) { return true; };
    for (auto _ : state) {
        lib.Albums.RefreshSmartGroups(lib.Pointers, nullptr, pass);
    }
}
BENCHMARK(RefreshOurs)->Name("SmartRefresh_100k_x50/ours")->Unit(benchmark::kMillisecond);

void RefreshReference(benchmark::State& state) {
    TLibrary& lib = Library();
    for (auto _ : state) {
        // The maps are created and destroyed inside the loop, so allocating and freeing their
        // nodes is part of the reference time.
        std::vector<std::map<QString, int>> groups(SmartAlbumCount);
        for (const TPict* pict : lib.Pointers) {
            for (int a = 0; a < SmartAlbumCount; ++a) {
                std::map<QString, int>& g = groups[std::size_t(a)];
                switch (Kinds[a % 4]) {
                case atPicDate: {
                    int y = 0, m = 0, d = 0;
                    DecodeDate(pict->Data.pict_date, y, m, d);
                    // The date becomes one number, year first: 6 February 2001 gives 20010206.
                    // With four-digit years the keys have equal length, so their text order is
                    // also date order.
                    ++g[QString::number(y * 10000 + m * 100 + d)];
                    break;
                }
                case atKeyword:
                    for (const QString& k : pict->FKeywordList) {
                        // A word that a picture holds twice is counted twice, so picture 11 adds 2
                        // to "SEA".
                        ++g[k.trimmed().toUpper()];
                    }
                    break;
                case atRating:
                    ++g[QString::number(pict->GetRating())];
                    break;
                default:
                    ++g[QString::number(pict->Data.published)];
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(groups);
    }
}
BENCHMARK(RefreshReference)->Name("SmartRefresh_100k_x50/reference")->Unit(benchmark::kMillisecond);

void MatchedOurs(benchmark::State& state) {
    TLibrary& lib = Library();
    for (auto _ : state) {
        lib.MatchedAlbums.RefreshSmartGroups(lib.Pointers, nullptr);
    }
}
BENCHMARK(MatchedOurs)->Name("SmartRefreshMatched_100k_x50/ours")->Unit(benchmark::kMillisecond);

void MatchedReference(benchmark::State& state) {
    TLibrary& lib = Library();
    for (auto _ : state) {
        std::size_t matches = 0;
        // These are the same filter objects that MatchedAlbums owns, so both sides of the pair
        // test the same criteria on the same pictures. The callback only counts, which keeps
        // grouping out of this time.
        MatchPicturesWithFilters(lib.Pointers, lib.Filters, [&](const TPict&, std::size_t) { ++matches; });
        benchmark::DoNotOptimize(matches);
    }
}
BENCHMARK(MatchedReference)->Name("SmartRefreshMatched_100k_x50/reference")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
