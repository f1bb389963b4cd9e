// Smart-album refresh at library scale: 100,000 generated pictures (folders, names, captions,
// keywords, dates, ratings, albums, sub-albums, EXIF lines, a few videos and GPS positions)
// matched against 50 smart-album filters of 2 to 5 criteria each, mixing every kind of field,
// AND and OR filters. The budget is one second for the whole refresh.
//
// malloc, calloc and realloc are replaced by counting wrappers (operator new and Qt's
// containers both allocate through them), so the run shows how many heap allocations the
// matching loop makes once each filter has been used once.
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictFilterMatch.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" {
// These are glibc's own allocator entry points. The wrappers below forward to them, because
// calling malloc from inside malloc would recurse without end.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
}

namespace {

// Atomic because an allocation may come from any thread. Relaxed order is enough, since the total
// is all that is read and no other data is published through it. It needs no run-time
// initialisation, so allocations made by static constructors can already count.
std::atomic<long long> gAllocations{0};

} // namespace

extern "C" {
// free is left as it is: the blocks come from glibc's allocator, so the ordinary free still
// matches them. The counter therefore tells how many requests were made, not how many blocks are
// live.
void* malloc(size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
// One call counts as one allocation, even when the block could be resized in place.
void* realloc(void* pointer, size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}
}

namespace {

constexpr int Pictures = 100000;
constexpr int Filters = 50;

// Distinct n give distinct ids, and n = 0 still gives a non-zero one. The callers keep their
// ranges apart: 0 to 59 for albums, 100 to 159 for groups and 100000 upwards for pictures.
TGUID Id(int n) {
    TGUID g{};
    g.D1 = quint32(0x5000 + n);
    g.D2 = 0x1234;
    return g;
}

TDateTime Day(int y, int m, int d) {
    return EncodeDateTime(QDate(y, m, d), QTime(0, 0));
}

// The list must keep at least 16 entries, because callers index it with % 16 and no other bounds
// check.
const QStringList& Words() {
    static const QStringList words{"Beach",  "Mountain", "Family", "Birthday", "Snow", "City",
                                   "Forest", "Lake",     "Sunset", "Dog",      "Cat",  "Wedding",
                                   "Party",  "Garden",   "Car",    "Train"};
    return words;
}

// Everything is derived from the index i, with no random source, so each run matches the same data
// and the match counts can be compared. The differing moduli mix the field values across the
// pictures.
std::vector<std::unique_ptr<TPict>> MakePictures() {
    std::vector<std::unique_ptr<TPict>> pictures;
    pictures.reserve(Pictures);
    const QStringList& words = Words();
    const QStringList makes{"Canon", "Nikon", "Sony", "Apple", "Fujifilm"};
    for (int i = 0; i < Pictures; ++i) {
        auto p = std::make_unique<TPict>();
        p->Data.picture_id = Id(100000 + i);
        const int year = 2000 + i % 25;
        // The video test comes first, so i = 350, a multiple of both 50 and 7, becomes .MP4 and
        // not .png.
        const QString ext = i % 50 == 0 ? QStringLiteral(".MP4")
                                        : (i % 7 == 0 ? QStringLiteral(".png") : QStringLiteral(".JPG"));
        // For i = 12345 the path ends in 2020/Dog Birthday/IMG_012345.JPG: 12345 % 25 is 20, 12345
        // % 16 is 9 (Dog), and 771 % 16 is 3 (Birthday).
        p->SetFileName(QStringLiteral("/home/ann/Pictures/%1/%2 %3/IMG_%4%5")
                           .arg(year)
                           .arg(words[i % 16], words[(i / 16) % 16])
                           .arg(i, 6, 10, QChar('0'))
                           .arg(ext));
        p->caption =
            i % 3 == 0 ? QString() : QStringLiteral("%1 at the %2").arg(words[i % 11], words[i % 13]);
        p->author = i % 5 == 0 ? QStringLiteral("Ann Lee") : QString();
        p->camera_make = makes[i % 5];
        p->camera_model = QStringLiteral("Model %1").arg(i % 9);
        // Some lists hold a word twice: for i = 8 both indexes are 8, since 56 % 16 is 8.
        p->FKeywordList = {words[i % 16], words[(i * 7) % 16]};
        // For multiples of 4 the third word equals the second: i = 4 gives 28 % 16 = 12 and 12 %
        // 16 = 12.
        if (i % 4 == 0) {
            p->FKeywordList.append(words[(i * 3) % 16]);
        }
        // A tenth of the pictures get 0 instead of a day, so date criteria meet both cases. Days
        // stop at 28 to be valid in every month, and the added fraction is a whole hour of the
        // day.
        p->Data.pict_date = i % 10 == 0 ? 0 : Day(year, 1 + i % 12, 1 + i % 28) + (i % 24) / 24.0;
        p->Data.filedate = Day(year, 1 + (i + 5) % 12, 1 + (i + 3) % 28) + 0.4;
        p->Data.filesize = 200000 + qint64(i % 1000) * 9973;
        p->Data.width = 4000;
        p->Data.height = 3000;
        p->Data.parsed_dt = Day(2024, 1, 1);
        p->Data.published = quint8(i % 3);
        p->SetRating(i % 6);
        p->SetOrientation(i % 9 == 0 ? 6 : 1);
        p->hidden = i % 97 == 0;
        p->FOnline = i % 2 == 0;
        p->AddToAlbum(Id(i % 40), float(i));
        // The second album comes from 40 to 59 and so can't repeat the first, which lies in 0 to
        // 39. The album criteria in AddKind ask for the first range.
        if (i % 3 == 0) {
            p->AddToAlbum(Id(40 + i % 20), float(i));
        }
        p->AddToGroup(Id(100 + i % 60));
        // Positions span latitudes 48.00 to 48.99 and longitudes 2.00 to 2.49, around the point
        // that the GPS criterion in AddKind uses. The other pictures keep the position fields as
        // constructed.
        if (i % 11 == 0) {
            p->gps_latitude = 48.0 + (i % 100) / 100.0;
            p->gps_longitude = 2.0 + (i % 50) / 100.0;
        }
        // ISO runs from 100 to 3200 and follows i % 6 like the rating, so a picture rated 0 has
        // ISO 100 and one rated 5 has ISO 3200.
        p->ExifMetaData() = {{QStringLiteral("FNumber"), QString::number(1.4 + (i % 20) * 0.4, 'f', 1), {}},
                             {QStringLiteral("ISOSpeedRatings"), QString::number(100 << (i % 6)), {}},
                             {QStringLiteral("LensModel"), QStringLiteral("EF 24-70mm f/2.8L"), {}}};
        pictures.push_back(std::move(p));
    }
    return pictures;
}

// Operands are passed as text and in order, since their meaning depends on the field and its
// position in the list. Only the EXIF criteria give a name, which selects the tag to look at.
void Add(TPicFilter& f, TFilterFldType type, TFilterOperation op, const QStringList& operands,
         const QString& name = {}, TFilterOperationGroup group = fdgSimpleString) {
    TFilterCriteria* c = f.AddCriteria();
    c->FldType = type;
    c->Operation = op;
    c->Name = name;
    c->OperationGroup = group;
    for (const QString& operand : operands) {
        c->AddOperand(operand);
    }
}

void AddIds(TPicFilter& f, TFilterFldType type, TFilterOperation op, std::initializer_list<int> ids) {
    TFilterCriteria* c = f.AddCriteria();
    c->FldType = type;
    c->Operation = op;
    for (int id : ids) {
        c->AddIdOperand(Id(id));
    }
}

// One criterion of kind k, varied by n.
void AddKind(TPicFilter& f, int k, int n) {
    const QStringList& words = Words();
    const QString word = words[n % 16];
    // MakeFilters steps k by 7 within a filter. As 7 and 20 share no factor, up to five steps give
    // five different kinds, for example 0, 7, 14, 1 and 8 after the modulo.
    switch (k % 20) {
    case 0:
        Add(f, fdcRating, fdoIsGreaterThan, {QString::number(n % 4)});
        break;
    case 1:
        Add(f, fdcKeyword, fdoIs, {word});
        break;
    case 2:
        Add(f, fdcKeyword, fdoContains, {word + "," + words[(n + 3) % 16]});
        break;
    case 3:
        // Captions hold the word with a capital, so the lower-case operand brings case handling
        // into the match.
        Add(f, fdcCaption, fdoContains, {word.toLower()});
        break;
    case 4:
        // The range covers five calendar years: n = 3 gives 2003-01-01 to 2007-12-31.
        Add(f, fdcEstimatedDate, fdoIsInRange,
            {QStringLiteral("%1-01-01").arg(2000 + n % 20), QStringLiteral("%1-12-31").arg(2004 + n % 20)});
        break;
    case 5:
        Add(f, fdcPictureDate, fdoIsInLast, {QString::number(5 + n % 10), "YEARS"});
        break;
    case 6:
        // The prefix follows the folder layout of MakePictures, where each of the 25 years holds
        // 4,000 pictures.
        Add(f, fdcFilename, fdoStartsWith,
            {QStringLiteral("/home/ann/Pictures/%1/").arg(2000 + n % 25), "0"});
        break;
    case 7:
        Add(f, fdcFileType, fdoIs, {"0", "PNG", "JPG"});
        break;
    case 8:
        AddIds(f, fdcAlbum, fdoIs, {n % 40, (n + 7) % 40});
        break;
    case 9:
        AddIds(f, fdcGroup, fdoIsNot, {100 + n % 60});
        break;
    case 10:
        Add(f, fdcCameraMake, fdoIs, {n % 2 ? "canon" : "Sony"});
        break;
    case 11:
        // The product and modulo bind before the addition. With n at most 51 here, the operand
        // runs from 500 to 1163.
        Add(f, fdcFilesize, fdoIsGreaterThan, {"0", QString::number(500 + n * 13 % 4000)});
        break;
    case 12:
        Add(f, fdcExifOrientation, fdoIsGreaterThan, {"1"});
        break;
    case 13:
        Add(f, fdcPublished, fdoIs, {n % 2 ? "PUBLIC" : "PUBLIC AND PRIVATE"});
        break;
    case 14:
        // As text, 800 would sort after 1600, hence the numeric group instead of the default
        // string one.
        Add(f, fdcEXIF, fdoIsGreaterThan, {QString::number(100 << (n % 5))}, "ISOSpeedRatings", fdgNumeric);
        break;
    case 15:
        // The two words are neighbours in the list and form a whole folder name such as "Beach
        // Mountain", which MakePictures gives to one picture in 256 or so.
        Add(f, fdcFilename, fdoIs, {word + " " + words[(n + 1) % 16], "2"});
        break;
    case 16:
        Add(f, fdcGPSLocation, fdoIsLessThan, {"48.5", "2.2", QString::number(5 + n % 30)});
        break;
    case 17:
        Add(f, fdcFileType, fdoIs, {n % 2 ? "1" : "2"});
        break;
    case 18:
        Add(f, fdcEXIF, fdoContains, {"24-70"}, "LensModel");
        break;
    default:
        Add(f, fdcFiledate, fdoIsGreaterThan, {QStringLiteral("%1-06-30").arg(2000 + n % 25)});
        break;
    }
}

std::vector<std::unique_ptr<TPicFilter>> MakeFilters() {
    std::vector<std::unique_ptr<TPicFilter>> filters;
    for (int i = 0; i < Filters; ++i) {
        auto f = std::make_unique<TPicFilter>();
        // Every fourth filter is an OR filter, and the same remainder gives it five criteria. The
        // AND filters have two to four.
        f->AllAnds = i % 4 != 3;
        const int count = 2 + i % 4;
        for (int c = 0; c < count; ++c) {
            AddKind(*f, i * 3 + c * 7, i + c);
        }
        filters.push_back(std::move(f));
    }
    return filters;
}

// Pictures and Filters are built by their member initialisers before the constructor body runs, so
// FilterList can be filled there. It holds plain pointers to filters that Filters owns and must
// not outlive them. Inside this type the two names hide the constants of the same name.
struct TLibrary {
    TLibrary() {
        for (const auto& filter : Filters) {
            FilterList.push_back(filter.get());
        }
    }
    std::vector<std::unique_ptr<TPict>> Pictures = MakePictures();
    std::vector<std::unique_ptr<TPicFilter>> Filters = MakeFilters();
    std::vector<const TPicFilter*> FilterList;
};

// Built on the first call and shared by all benchmarks. Each one calls it before its timed loop,
// so generation stays out of the figures.
TLibrary& Library() {
    static TLibrary library;
    return library;
}

long long Refresh(const TLibrary& library) {
    long long matches = 0;
    for (const auto& filter : library.Filters) {
        for (const auto& pict : library.Pictures) {
            matches += pict->IsDisplayedWithFilter(filter.get()) ? 1 : 0;
        }
    }
    return matches;
}

// The same refresh with one pass over the pictures: each record is read from memory once for
// all filters instead of once per filter.
long long RefreshPictureMajor(const TLibrary& library, std::vector<long long>& counts) {
    long long matches = 0;
    MatchPicturesWithFilters(library.Pictures, library.FilterList, [&](const TPict&, std::size_t f) {
        // f is the filter's position in FilterList, so counts needs one element per filter. The
        // counts add up over repeated calls, while the returned total starts at zero each time.
        ++counts[f];
        ++matches;
    });
    return matches;
}

// -1 is printed when the benchmark was not run, for instance because a command-line filter left it
// out.
long long gAllocationsPerRefresh = -1;
long long gAllocationsPerPictureMajorRefresh = -1;
long long gMatches = 0;

// Times refresh after a first run (which converts each filter's operands once), counting the
// heap allocations of the timed runs.
template <class Refresh>
void RunRefresh(benchmark::State& state, Refresh refresh, long long& allocationsPerRefresh) {
    gMatches = refresh();
    long long allocations = 0;
    long long refreshes = 0;
    for (auto _ : state) {
        const long long before = gAllocations.load(std::memory_order_relaxed);
        benchmark::DoNotOptimize(refresh());
        allocations += gAllocations.load(std::memory_order_relaxed) - before;
        ++refreshes;
    }
    // The maximum guards against dividing by zero when no iteration ran. The division rounds down,
    // so 49 allocations over 50 refreshes are reported as 0.
    allocationsPerRefresh = allocations / std::max(1LL, refreshes);
    state.counters["matches"] = double(gMatches);
    state.counters["allocs_per_refresh"] = double(allocationsPerRefresh);
    // The 5,000,000 pairs of one iteration are scaled by the iteration count and divided by the
    // elapsed time: a refresh of half a second shows as 10 million pairs per second.
    state.counters["pict_x_filter_per_s"] =
        benchmark::Counter(double(Pictures) * Filters, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SmartAlbumRefresh_100k_x50(benchmark::State& state) {
    const TLibrary& library = Library();
    RunRefresh(
        state, [&] { return Refresh(library); }, gAllocationsPerRefresh);
}
BENCHMARK(BM_SmartAlbumRefresh_100k_x50)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_SmartAlbumRefresh_100k_x50_PictureMajor(benchmark::State& state) {
    const TLibrary& library = Library();
    // Allocated before RunRefresh starts counting, so the vector itself doesn't appear in the
    // allocation figure.
    std::vector<long long> counts(library.Filters.size());
    RunRefresh(
        state, [&] { return RefreshPictureMajor(library, counts); }, gAllocationsPerPictureMajorRefresh);
}
BENCHMARK(BM_SmartAlbumRefresh_100k_x50_PictureMajor)->Unit(benchmark::kMillisecond)->MinTime(3);

// The quick search's two file-name criteria (the name, the whole path) over every picture, as
// each key typed into the search box runs them: digits, which have no case, and a word found
// in folder names.
void BM_FileNameSearch_100k(benchmark::State& state, const char* term) {
    const TLibrary& library = Library();
    TPicFilter search;
    search.AllAnds = false;
    Add(search, fdcFilename, fdoContains, {term, "2"});
    Add(search, fdcFilename, fdoContains, {term, "0"});
    long long matches = 0;
    for (auto _ : state) {
        // Reset on each pass so that the counter reports the matches of one search and not their
        // sum.
        matches = 0;
        for (const auto& pict : library.Pictures) {
            matches += pict->IsDisplayedWithFilter(&search) ? 1 : 0;
        }
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = double(matches);
}
BENCHMARK_CAPTURE(BM_FileNameSearch_100k, digits, "0123")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FileNameSearch_100k, word, "lake")->Unit(benchmark::kMillisecond);

// One picture against one filter, for the per-pair cost and its allocations.
void BM_OnePictureOneFilter(benchmark::State& state) {
    const TLibrary& library = Library();
    // Filter 7 is an OR filter of five criteria. This picture has the keywords Dog and Train,
    // albums 25 and 45, and the folder "Dog Birthday", so the first four fail. The last holds, as
    // its group is 145 and not 111. Evaluation in order thus goes through all five.
    const TPict& pict = *library.Pictures[12345];
    const TPicFilter* filter = library.Filters[7].get();
    pict.IsDisplayedWithFilter(filter);
    const long long before = gAllocations.load(std::memory_order_relaxed);
    for (auto _ : state) {
        benchmark::DoNotOptimize(pict.IsDisplayedWithFilter(filter));
    }
    // Divided as floating point, unlike in RunRefresh, so an allocation in one match out of four
    // shows as 0.25.
    state.counters["allocs_per_match"] = double(gAllocations.load(std::memory_order_relaxed) - before) /
                                         double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_OnePictureOneFilter);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf(
        "\nSmart-album refresh: %d pictures x %d filters, %lld matches. Heap allocations per refresh: "
        "%lld filter by filter, %lld in one pass over the pictures (budget: 1000 ms per refresh, no "
        "allocation per picture)\n",
        Pictures, Filters, gMatches, gAllocationsPerRefresh, gAllocationsPerPictureMajorRefresh);
    return 0;
}
