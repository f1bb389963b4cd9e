// The album view's map on a library of 100,000 positioned pictures (1,000 places of 100 pictures
// each, offscreen): the map's reset on all shown pictures (a world-wide box, merging distance 1
// degree) and the markers after the map moved to the whole world and to one city. The reference
// is the sqlite3 tool grouping the same positions into cells one merging distance wide on the
// same library file, started for each run.
#include "common/BenchHome.h"
#include "common/RatioReporter.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/LibRegistry.h"
#include "Library/Utils/system/PictureDirectory.h"
#include "admin/AmPrefs.h"
#include "controls/map/CvGoogleMap.h"
#include "controls/map/MapPointMerge.h"
#include "controls/timeline/SelTime.h"
#include "main/albumview/AlbumMapMode.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"
#include "platform/registry/RegistryStore.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kPictures = 100000;
constexpr int kPlaces = 1000;
// The first place, where the city view looks.
constexpr double kCityLat = 48.85;
constexpr double kCityLon = 2.35;

// Place p spreads over the inhabited world; its pictures lie within 0.02 degrees of it.
void Position(int i, double& lat, double& lon) {
    const int place = i % kPlaces;
    const double baseLat = place == 0 ? kCityLat : -55.0 + double((place * 7919) % 12000) / 100.0;
    const double baseLon = place == 0 ? kCityLon : -170.0 + double((place * 104729) % 34000) / 100.0;
    lat = baseLat + double((i * 31) % 401 - 200) / 10000.0;
    lon = baseLon + double((i * 17) % 401 - 200) / 10000.0;
}

struct Library {
    QTemporaryDir dir;
    std::unique_ptr<TFormMainFrm> main;
    std::unique_ptr<TFormAlbumView> view;
    TAlbumMapMode* mapMode = nullptr;
    QString file;
    TSelTime timeline;

    Library() {
        RegistryStore::SetDefaultFiles(dir.path() + "/user.ini", dir.path() + "/machine.ini");
        // No tile server: nothing leaves this computer.
        WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "MapTileUrl", "");
        WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "MapSearchUrl", "");
        InitializePictureDirectory();
        InitializeAmPrefs();
        AmPrefs->PhysicalMemoryMB = [] { return 4096; };
        QDir().mkpath(dir.path() + "/lib");
        LibraryDb = std::make_unique<TAmDB>(dbSQLite);
        LibraryDb->ConnectToDatabases(dir.path() + "/lib", false);
        file = dir.path() + "/lib/am_ndx.sq3";
        view = std::make_unique<TFormAlbumView>();
        view->resize(1200, 800);
        view->IsReadOnly = [] { return false; };
        // The view stands alone (the main window is there for the map's toolbars only): it is
        // the current view, with a date bar of its own.
        view->IsCurrentView = [] { return true; };
        view->MainTimeline = [this] { return &timeline; };
        view->DateToolbarVisible = [] { return true; };
        view->SetupInitialAlbumTree();
        // One watch folder of this computer holds the pictures (their files are not needed).
        const QString photos = dir.path() + "/photos/";
        QDir().mkpath(photos);
        TPicDir* watch = view->IndexFile()->GetPicDirs().AddPicDir(QStringLiteral("P1"), ComputerName);
        watch->FPath = photos;
        watch->FScanHost = ComputerName;
        watch->FOnline = true;
        watch->FAutoScan = false;
        watch->AddToDb(*LibraryDb->NdxDb);
        // One album holds every picture: the map shows them all, all red.
        TCvAlbum* all = view->IndexFile()->GetAlbums().Add();
        all->SetName("Everything");
        all->AddRootGroup("Everything", gtAll, -1);
        for (int i = 0; i < kPictures; ++i) {
            auto pict = TPict::CreateWithInit(
                photos + QStringLiteral("%1/IMG_%2.JPG").arg(i / 1000).arg(i, 6, 10, QChar('0')));
            pict->SetPictDate(EncodeDate(2000, 1, 1) + (i * 7919) % 9000);
            Position(i, pict->gps_latitude, pict->gps_longitude);
            pict->gps_zoom = 12;
            TPict* added = view->IndexFile()->AddNewPic(std::move(pict), false);
            added->FOnline = true;
            added->AddToAlbum(all->AlbumId(), float(i));
        }
        view->IndexFile()->AddAndFixAlbumContainerNodes();
        view->IndexFile()->FixAllPicDirIds();
        view->RefreshTreeView(true);
        view->SaveChanges();
        view->Initialize();
        // The files are not there: no worker should look for them while the map is timed.
        view->StopAllBackgroundTasks();
        view->show();
        view->ChangeToNode(all->GetAllGroup()->Id);
        main = std::make_unique<TFormMainFrm>(QStringList{});
        main->Terminate = [] {};
        mapMode = new TAlbumMapMode(*main, *view);
    }
};

std::unique_ptr<Library> gLibrary;

Library& Shared() {
    if (!gLibrary) {
        gLibrary = std::make_unique<Library>();
    }
    return *gLibrary;
}

// Runs the sqlite3 tool on the library file; the number of output rows (groups).
int RunSqlite(benchmark::State& state, const QString& sql) {
    static const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty()) {
        state.SkipWithError("sqlite3 is not installed");
        return 0;
    }
    QProcess tool;
    tool.start(sqlite3, {Shared().file, sql});
    tool.waitForFinished(-1);
    return int(tool.readAllStandardOutput().count('\n'));
}

// Groups the positioned pictures (inside the box, when given) into cells of that width.
QString GroupingSql(double distance, const TGPSBounds* box) {
    QString sql = QStringLiteral("SELECT CAST((gps_latitude + 90) / %1 AS INTEGER) AS r, "
                                 "CAST((gps_longitude + 180) / %1 AS INTEGER) AS c, count(*), "
                                 "min(gps_latitude), min(gps_longitude) FROM pictures WHERE deleted = 0 "
                                 "AND (gps_latitude <> 0 OR gps_longitude <> 0)")
                      .arg(distance, 0, 'g', 17);
    if (box) {
        sql += QStringLiteral(" AND gps_latitude BETWEEN %1 AND %2 AND gps_longitude BETWEEN %3 AND %4")
                   .arg(box->FSouth, 0, 'g', 17)
                   .arg(box->FNorth, 0, 'g', 17)
                   .arg(box->FWest, 0, 'g', 17)
                   .arg(box->FEast, 0, 'g', 17);
    }
    return sql + QStringLiteral(" GROUP BY r, c;");
}

TGPSBounds WorldView() {
    return TGPSBounds::CreateWithBounds(-180, 85, 180, -85);
}
// About 40 by 30 km round the first place: diagonal 0.5 degrees.
TGPSBounds CityView() {
    return TGPSBounds::CreateWithBounds(kCityLon - 0.2, kCityLat + 0.15, kCityLon + 0.2, kCityLat - 0.15);
}

void ResetAllMapPoints_ours(benchmark::State& state) {
    Library& lib = Shared();
    for (auto _ : state) {
        lib.mapMode->ResetAllMapPoints();
    }
    state.counters["markers"] = double(lib.mapMode->Points().size());
    if (lib.view->ShownPicts().size() != std::size_t(kPictures)) {
        state.SkipWithError("not every picture shown");
    }
}
BENCHMARK(ResetAllMapPoints_ours)
    ->Name("ResetAllMapPoints_100k/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void ResetAllMapPoints_reference(benchmark::State& state) {
    // The shown pictures' own box spans the world: merging distance 1 degree.
    const QString sql = GroupingSql(1.0, nullptr);
    int groups = 0;
    for (auto _ : state) {
        groups = RunSqlite(state, sql);
    }
    state.counters["markers"] = groups;
}
BENCHMARK(ResetAllMapPoints_reference)
    ->Name("ResetAllMapPoints_100k/reference")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void MapMoved_ours(benchmark::State& state, TGPSBounds (*box)()) {
    Library& lib = Shared();
    for (auto _ : state) {
        TGPSBounds bounds = box();
        lib.mapMode->OnMapMoved(bounds);
    }
    state.counters["markers"] = double(lib.mapMode->Points().size());
    if (lib.mapMode->Points().empty()) {
        state.SkipWithError("no markers");
    }
}

void MapMoved_reference(benchmark::State& state, TGPSBounds (*box)()) {
    TGPSBounds bounds = box();
    const QString sql = GroupingSql(MapMergingDistance(bounds.GetDiagonal()), &bounds);
    int groups = 0;
    for (auto _ : state) {
        groups = RunSqlite(state, sql);
    }
    state.counters["markers"] = groups;
}

BENCHMARK_CAPTURE(MapMoved_ours, world, &WorldView)
    ->Name("OnMapMoved_world_100k/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(MapMoved_reference, world, &WorldView)
    ->Name("OnMapMoved_world_100k/reference")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(MapMoved_ours, city, &CityView)
    ->Name("OnMapMoved_city_100k/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(MapMoved_reference, city, &CityView)
    ->Name("OnMapMoved_city_100k/reference")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    const TBenchHome home;
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const TPictureModule pictures;
    const int result = RunRatioBenchmarks(argc, argv);
    gLibrary.reset();
    LibraryDb.reset();
    return result;
}
