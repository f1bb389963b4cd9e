// Choosing an album-tree node in a library of 100,000 pictures, where the node holds 50,000 of
// them: the album view fills the date bar, filters, sorts and lays out the grid (offscreen). The reference is
// the least any view must do: one pass testing album membership, then a sort by picture date.
#include "common/RatioReporter.h"
#include "main/AlbumView.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictList.h"
#include "Library/Utils/pict/PictRoutines.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/system/PictureDirectory.h"
#include "admin/AmPrefs.h"
#include "controls/SelTime.h"
#include "main/FormMainFrm.h"
#include "platform/registry/RegistryStore.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Even indexes go to one album, giving 50,000 pictures. Indexes 1, 1001 and so on to 99001 go to
// the other, giving 100. The remaining 49,900 are in neither.
constexpr int kPictures = 100000;

// The view's callbacks capture this object, so it must stay at one address; gLibrary keeps it on
// the heap. The two album pointers own nothing.
struct Library {
    QTemporaryDir dir;
    std::unique_ptr<TFormAlbumView> view;
    // The main window's date bar, which every node choice fills.
    std::unique_ptr<TSelTime> timeline;
    TCvAlbum* big = nullptr;
    TCvAlbum* small = nullptr;

    Library() {
        // The settings files are redirected into the temporary folder before the preferences are
        // created.
        RegistryStore::SetDefaultFiles(dir.path() + "/user.ini", dir.path() + "/machine.ini");
        InitializePictureDirectory();
        InitializeAmPrefs();
        // A fixed memory size keeps the result from depending on the computer it runs on.
        AmPrefs->PhysicalMemoryMB = [] { return 4096; };
        QDir().mkpath(dir.path() + "/lib");
        LibraryDb = std::make_unique<TAmDB>(dbSQLite);
        LibraryDb->ConnectToDatabases(dir.path() + "/lib", false);
        view = std::make_unique<TFormAlbumView>();
        view->resize(1200, 800);
        timeline = std::make_unique<TSelTime>();
        view->MainTimeline = [this] { return timeline.get(); };
        view->DateToolbarVisible = [] { return true; };
        view->SetupInitialAlbumTree();
        TCvIndexFile& index = *view->IndexFile();
        big = index.GetAlbums().Add();
        big->SetName("Half");
        big->AddRootGroup("Half", gtAll, -1);
        small = index.GetAlbums().Add();
        small->SetName("Few");
        small->AddRootGroup("Few", gtAll, -1);
        for (int i = 0; i < kPictures; ++i) {
            auto pict = TPict::CreateWithInit(
                QString("/photos/%1/IMG_%2.jpg").arg(i / 1000).arg(i, 6, 10, QChar('0')));
            // 7919 and 9000 share no factor, so the offsets visit all 9000 values out of order:
            // index 1 gets 7919, index 2 gets 6838. The pictures thus arrive unsorted, and 11 or
            // 12 of them share each date.
            pict->SetPictDate(EncodeDate(2000, 1, 1) + (i * 7919) % 9000);
            // The move leaves pict empty, so the album is set through the returned pointer.
            TPict* added = index.AddNewPic(std::move(pict), false);
            if (i % 2 == 0) {
                added->AddToAlbum(big->AlbumId(), float(i));
            } else if (i % 1000 == 1) {
                added->AddToAlbum(small->AlbumId(), float(i));
            }
        }
        index.AddAndFixAlbumContainerNodes();
        view->RefreshTreeView(true);
        view->Initialize();
        view->show();
    }
};

// Freed at the end of main, while the application and the picture module still live.
std::unique_ptr<Library> gLibrary;

// Built on the first call, which both benchmarks make before their loops, so filling the library
// is never timed.
Library& Shared() {
    if (!gLibrary) {
        gLibrary = std::make_unique<Library>();
    }
    return *gLibrary;
}

void ChooseNode_ours(benchmark::State& state) {
    Library& lib = Shared();
    for (auto _ : state) {
        // Going to the 100-picture node first, with the clock stopped, makes each timed choice a
        // real change of node.
        state.PauseTiming();
        lib.view->ChangeToNode(lib.small->GetAllGroup()->Id);
        state.ResumeTiming();
        lib.view->ChangeToNode(lib.big->GetAllGroup()->Id);
        if (lib.view->IndexFile()->GetPictList().FilteredCount() != kPictures / 2) {
            state.SkipWithError("wrong number of shown pictures");
        }
    }
}
BENCHMARK(ChooseNode_ours)->Name("ChooseNode_50k_of_100k/ours")->Unit(benchmark::kMillisecond);

void ChooseNode_reference(benchmark::State& state) {
    Library& lib = Shared();
    const TPictList& list = lib.view->IndexFile()->GetPictList();
    const TGUID album = lib.big->AlbumId();
    for (auto _ : state) {
        std::vector<TPict*> shown;
        // Room for all 100,000 pointers up front means no regrowth while half of them are
        // collected.
        shown.reserve(list.Picts().size());
        for (const auto& pict : list.Picts()) {
            if (pict->IsInAlbum(album)) {
                shown.push_back(pict.get());
            }
        }
        // Equal dates compare as neither less, so their order among themselves is unspecified.
        std::sort(shown.begin(), shown.end(),
                  [](const TPict* a, const TPict* b) { return PictDateCompare(a, b) < 0; });
        benchmark::DoNotOptimize(shown.data());
    }
}
BENCHMARK(ChooseNode_reference)->Name("ChooseNode_50k_of_100k/reference")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Qt reads this variable when the application object is created, so it must be set before
        // that; a value given by the user is kept.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const TPictureModule pictures;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The view goes before the database it was filled over, and both before the module and the
    // application, which are destroyed on return.
    gLibrary.reset();
    LibraryDb.reset();
    return 0;
}
