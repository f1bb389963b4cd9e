// Choosing an album-tree node in a library of 100,000 pictures, where the node holds 50,000 of
// them: the album view fills the date bar, filters, sorts and lays out the grid (offscreen). The reference is
// the least any view must do: one pass testing album membership, then a sort by picture date.
//
// Opening a saved library of 100,000 pictures in a new album view until its window is painted:
// the load, the tree, the first rescan's request (with its copies of the library's pictures)
// and the grid. The reference is the library
// container's own load of the same library, the part no view can avoid.
#include "common/BenchHome.h"
#include "common/RatioReporter.h"
#include "main/albumview/AlbumView.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictRoutines.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/PictureDirectory.h"
#include "admin/AmPrefs.h"
#include "controls/timeline/SelTime.h"
#include "main/frame/FormMainFrm.h"
#include "platform/registry/RegistryStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

constexpr int kPictures = 100000;

struct Library {
    QTemporaryDir dir;
    std::unique_ptr<TFormAlbumView> view;
    // The main window's date bar, which every node choice fills.
    std::unique_ptr<TSelTime> timeline;
    TCvAlbum* big = nullptr;
    TCvAlbum* small = nullptr;

    Library() {
        RegistryStore::SetDefaultFiles(dir.path() + "/user.ini", dir.path() + "/machine.ini");
        InitializePictureDirectory();
        InitializeAmPrefs();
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
            pict->SetPictDate(EncodeDate(2000, 1, 1) + (i * 7919) % 9000);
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

Library& Shared() {
    if (!gLibrary) {
        gLibrary = std::make_unique<Library>();
    }
    return *gLibrary;
}

void ChooseNode_ours(benchmark::State& state) {
    Library& lib = Shared();
    for (auto _ : state) {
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
        shown.reserve(list.Picts().size());
        for (const auto& pict : list.Picts()) {
            if (pict->IsInAlbum(album)) {
                shown.push_back(pict.get());
            }
        }
        std::sort(shown.begin(), shown.end(),
                  [](const TPict* a, const TPict* b) { return PictDateCompare(a, b) < 0; });
        benchmark::DoNotOptimize(shown.data());
    }
}
BENCHMARK(ChooseNode_reference)->Name("ChooseNode_50k_of_100k/reference")->Unit(benchmark::kMillisecond);

// A saved library of 100,000 pictures in one watch folder of this computer, 20 albums.
struct SavedLibrary {
    QTemporaryDir dir;
    QString Folder() const { return dir.path() + "/lib"; }

    SavedLibrary() {
        TAmDB db(dbSQLite);
        QDir().mkpath(Folder());
        db.ConnectToDatabases(Folder(), false);
        TCvIndexFileBC index;
        TPicDir* mine = index.FPicDirs->AddPicDir("P1", ComputerName);
        // Not on disk: the first rescan finds the folder offline and leaves the pictures alone.
        mine->FPath = dir.path() + "/pics/";
        index.FPicDirs->SaveToDb(*db.NdxDb);
        std::vector<TCvAlbum*> albums;
        for (int i = 0; i < 20; ++i) {
            TCvAlbum* album = index.FAlbums->Add();
            album->SetName("Album " + QString::number(i));
            album->AddRootGroup(album->album_name, gtAll, -1);
            albums.push_back(album);
        }
        for (int i = 0; i < kPictures; ++i) {
            auto pict =
                TPict::CreateWithInit(mine->FPath + QString::number(2000 + i % 20) + "/Trip " +
                                      QString::number(i / 500) + "/IMG_" + QString::number(i) + ".JPG");
            pict->SetFilesize(1000000 + i);
            pict->SetPictDate(EncodeDate(2000, 1, 1) + (i * 7919) % 9000);
            pict->Data.parsed_dt = 45000;
            TPict* added = index.AddNewPic(std::move(pict), false);
            if (i % 2 == 0) {
                index.AddPicToAlbum(*added, *albums[std::size_t(i % 20)], 80, 2, false);
            }
        }
        index.SaveChangesToDb(*db.NdxDb);
    }
};

SavedLibrary& Saved() {
    static SavedLibrary saved;
    return saved;
}

// Processor time of the calling thread alone, in milliseconds: the user interface's own share
// of a busy machine's wall time.
double ThreadCpuMs() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

void OpenWindow_ours(benchmark::State& state) {
    const QString folder = Saved().Folder();
    std::unique_ptr<TAmDB> previous = std::move(LibraryDb);
    double uiMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LibraryDb = std::make_unique<TAmDB>(dbSQLite);
        LibraryDb->ConnectToDatabases(folder, false);
        auto timeline = std::make_unique<TSelTime>();
        const double uiStart = ThreadCpuMs();
        state.ResumeTiming();
        auto view = std::make_unique<TFormAlbumView>();
        view->resize(1200, 800);
        view->MainTimeline = [&] { return timeline.get(); };
        view->DateToolbarVisible = [] { return true; };
        view->SetupInitialAlbumTree();
        view->Initialize();
        view->show();
        // Painted now, without the posted events: the worker's first results arrive after the
        // window is up, in the real program as here.
        view->repaint();
        state.PauseTiming();
        uiMs += ThreadCpuMs() - uiStart;
        if (view->IndexFile()->GetPictList().Count() != kPictures) {
            state.SkipWithError("not every picture loaded");
        }
        view->Shutdown();
        view.reset();
        LibraryDb.reset();
        // A skipped run stops here: the library aborts on timing resumed after an error.
        if (state.error_occurred()) {
            break;
        }
        state.ResumeTiming();
    }
    state.counters["ui_thread_cpu_ms"] = uiMs / double(state.iterations());
    LibraryDb = std::move(previous);
}
BENCHMARK(OpenWindow_ours)->Name("OpenWindow_100k/ours")->Unit(benchmark::kMillisecond);

void OpenWindow_reference(benchmark::State& state) {
    TAmDB db(dbSQLite);
    db.ConnectToDatabases(Saved().Folder(), false);
    for (auto _ : state) {
        TCvIndexFileBC index;
        index.LoadPicDirs(*db.NdxDb, {}, false);
        index.LoadAllFromDb(*db.NdxDb, index.FPicDirs->PicDirIdsAsWhereClause(true));
        index.LoadOfflinePictList(*db.NdxDb, index.FPicDirs->PicDirIdsAsWhereClause(false));
        if (index.GetPictList().Count() != kPictures) {
            state.SkipWithError("not every picture loaded");
        }
    }
}
BENCHMARK(OpenWindow_reference)->Name("OpenWindow_100k/reference")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const TBenchHome home;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const TPictureModule pictures;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    gLibrary.reset();
    LibraryDb.reset();
    return 0;
}
