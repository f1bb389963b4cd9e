// A view's filtering pass over a 100,000-picture library (offscreen): the quick search of the
// default fields (caption, exact keyword, file name with path) with the sort by picture date,
// the same search with the timeline filled, a filter dialog's criteria sorted by file name, and
// the pass without a user filter. The budget for each pass is 50 ms.
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "admin/AmPrefs.h"
#include "common/BenchHome.h"
#include "controls/timeline/SelTime.h"
#include "main/baseview/BaseView.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>

namespace {

// Fills one in-memory library with generated pictures and times a view's filter calls over it. The
// library and the view are each created on first use and shared by the four benchmarks, so a
// filter set on the view stays there for whichever benchmark runs next. Filters are prepared
// before each timed loop, which leaves only the view's call inside it. The shown counter is read
// from the library's list after the loop and tells what the last pass left there.
constexpr int Pictures = 100000;

TDateTime Day(int y, int m, int d) {
    return EncodeDateTime(QDate(y, m, d), QTime(0, 0));
}

class TBenchView : public TFormBaseView {
public:
    // The index goes straight into an inherited field, so the view works on pictures built in
    // memory and loads nothing here. The pointer must outlive the view.
    explicit TBenchView(TCvIndexFile* index) { FIndexFile = index; }
};

TCvIndexFile& Library() {
    // The lambda runs once, on the first call. The library is held by a plain pointer that is not
    // deleted, so no destructor of it runs after the application object and the modules in main
    // are gone.
    static TCvIndexFile* index = [] {
        auto* library = new TCvIndexFile();
        static const QStringList words{"Beach",  "Mountain", "Family", "Birthday", "Snow", "City",
                                       "Forest", "Lake",     "Sunset", "Dog",      "Cat",  "Wedding",
                                       "Party",  "Garden",   "Car",    "Train"};
        for (int i = 0; i < Pictures; ++i) {
            auto p = std::make_unique<TPict>();
            p->AssignGuid();
            const int year = 2000 + i % 25;
            // For i = 37 the year is 2012, 37 % 16 = 5 gives City and 37 / 16 = 2 gives Family,
            // hence the folder 2012/City Family and the file IMG_000037.JPG.
            p->SetFileName(QStringLiteral("/home/ann/Pictures/%1/%2 %3/IMG_%4.JPG")
                               .arg(year)
                               .arg(words[i % 16], words[(i / 16) % 16])
                               .arg(i, 6, 10, QChar('0')));
            p->caption =
                i % 3 == 0 ? QString() : QStringLiteral("%1 at the %2").arg(words[i % 11], words[i % 13]);
            // Both words are the same when i is a multiple of 8: for i = 8, 56 % 16 is 8 again.
            p->FKeywordList = {words[i % 16], words[(i * 7) % 16]};
            p->camera_make = QStringLiteral("Canon");
            // Every tenth picture has the date value 0. Days stop at 28 so that each month accepts
            // them, and the hour is added as a fraction of a day: i = 37 gives 10 February 2012,
            // 13:00.
            p->Data.pict_date = i % 10 == 0 ? 0 : Day(year, 1 + i % 12, 1 + i % 28) + (i % 24) / 24.0;
            p->Data.filesize = 200000 + qint64(i % 1000) * 9973;
            p->Data.width = 4000;
            p->Data.height = 3000;
            p->Data.parsed_dt = Day(2024, 1, 1);
            p->hidden = i % 97 == 0;
            library->GetPictList().AddPictToLists(std::move(p));
        }
        return library;
    }();
    return *index;
}

TBenchView& View() {
    static TBenchView* view = new TBenchView(&Library());
    return *view;
}

// The sorting pass with the given user filter (nil: none).
void SortingPass(benchmark::State& state, TPicFilter* user, TPictAttrType order, bool ascending) {
    TBenchView& view = View();
    TPicFilter system;
    view.InitializeSystemFilter(system, false);
    for (auto _ : state) {
        view.ApplyFiltersAndSort(user, system, ascending, order, nullptr);
    }
    state.counters["shown"] = Library().GetPictList().FilteredCount();
}

void QuickSearchSortedByDate(benchmark::State& state) {
    View().PerformQuickFilter(QStringLiteral("lake"));
    SortingPass(state, View().GetCurFilter(), atPicDate, true);
}
BENCHMARK(QuickSearchSortedByDate)->Name("QuickSearch_100k/sorted by date")->Unit(benchmark::kMillisecond);

void QuickSearchWithTimeline(benchmark::State& state) {
    TBenchView& view = View();
    TSelTime timeline;
    timeline.resize(800, 60);
    TPicFilter system;
    view.InitializeSystemFilter(system, false);
    view.PerformQuickFilter(QStringLiteral("lake"));
    for (auto _ : state) {
        view.ApplyFilterandSetupTimeline(view.GetCurFilter(), system, &timeline, nullptr);
    }
    state.counters["shown"] = Library().GetPictList().FilteredCount();
}
BENCHMARK(QuickSearchWithTimeline)->Name("QuickSearch_100k/with timeline")->Unit(benchmark::kMillisecond);

void FilterSortedByName(benchmark::State& state) {
    TPicFilter user;
    // Dog is word 9. Pictures whose index leaves 9 or 15 when divided by 16 carry it, since 15 * 7
    // = 105 leaves 9 too. The camera make is the same for every picture.
    user.AddCriteria(fdcKeyword, fdoIs, QStringLiteral("dog"));
    user.AddCriteria(fdcCameraMake, fdoContains, QStringLiteral("can"));
    SortingPass(state, &user, atFilename, true);
}
BENCHMARK(FilterSortedByName)->Name("Filter_100k/sorted by name")->Unit(benchmark::kMillisecond);

void NoUserFilter(benchmark::State& state) {
    SortingPass(state, nullptr, atPicDate, false);
}
BENCHMARK(NoUserFilter)->Name("Filter_100k/no user filter")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const TBenchHome home;
    // Qt reads this variable when QApplication is constructed, so it must be set before that. A
    // value already present is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    TPictureModule module;
    TAmPrefsModule prefs;
    benchmark::Initialize(&argc, argv);
    // Fills the library before any benchmark starts, otherwise the first one would pay for it.
    Library();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
