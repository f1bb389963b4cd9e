// The library container at library scale. A generated SQLite library of 100,000 pictures in
// two watch folders (one of this computer, one shared), with 20 albums and a few batches, is
// opened the way the album view opens a library (watch folders, pictures, offline pictures,
// albums, archives, user, batches), then saved with nothing changed and with 1,000 captions
// changed. Targets: an open under 2 s, a save without changes under 50 ms.
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/LibraryContainer.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace {

constexpr int Pictures = 100000;

// The directory lasts until the process exits and is then removed together with the database and
// anything else in it.
QTemporaryDir& Folder() {
    static QTemporaryDir dir;
    return dir;
}

TAmDB& Library() {
    // The lambda runs on the first call only. Later calls return the same connected database, so a
    // benchmark that saves changes leaves them for the ones after it.
    static TAmDB* db = [] {
        auto* amdb = new TAmDB(dbSQLite);
        amdb->ConnectToDatabases(Folder().path() + "/lib", false);
        TCvIndexFileBC index;
        TPicDir* mine = index.FPicDirs->AddPicDir("P1", ComputerName);
        mine->FPath = Folder().path() + "/pics/";
        TPicDir* shared = index.FPicDirs->AddPicDir("P2", "");
        shared->FPath = Folder().path() + "/shared/";
        index.FPicDirs->SaveToDb(*amdb->NdxDb);
        std::vector<TCvAlbum*> albums;
        for (int i = 0; i < 20; ++i) {
            TCvAlbum* album = index.FAlbums->Add();
            album->SetName("Album " + QString::number(i));
            albums.push_back(album);
        }
        for (int i = 0; i < Pictures; ++i) {
            const QString folder = i % 4 == 0 ? shared->FPath : mine->FPath;
            // For i = 1234 this gives pics/2014/Trip 2/IMG_1234.JPG. A quarter of the pictures,
            // those with i divisible by 4, go to the shared folder.
            auto pict =
                TPict::CreateWithInit(folder + QString::number(2000 + i % 20) + "/Trip " +
                                      QString::number(i / 500) + "/IMG_" + QString::number(i) + ".JPG");
            pict->SetFilesize(1000000 + i);
            pict->SetCrc(i * 7919);
            pict->SetCaption(i % 3 == 0 ? QStringLiteral("A caption of some length") : QString());
            // A hundred pictures fall on each day: i = 250 gives 40002.5, noon of the third day.
            pict->Data.pict_date = 40000 + i / 100.0;
            // Ownership passes to the index here, so pict is empty afterwards and the returned
            // pointer is the one to use.
            TPict* added = index.AddNewPic(std::move(pict), false);
            // Only even i get here, so i % 20 is even too: ten of the twenty albums receive 5,000
            // pictures each and the others stay empty.
            if (i % 2 == 0) {
                index.AddPicToAlbum(*added, *albums[std::size_t(i % 20)], 80, 2, false);
            }
        }
        for (int i = 0; i < 5; ++i) {
            index.AddNewBatch(*amdb->NdxDb, "REMDRIVE", "/media/card", 45000 + i);
        }
        index.SaveChangesToDb(*amdb->NdxDb);
        return amdb;
    }();
    return *db;
}

// The order matters: the index is emptied before anything is loaded, and the watch folders come
// first because both where-clauses are built from FPicDirs. The flag passed selects the folders
// for the main load (true) or for the offline pictures (false).
void Open(TCvIndexFileBC& index, TCvDB& db) {
    index.CloseIndexFiles();
    index.Clear();
    index.LoadPicDirs(db, {}, false);
    index.LoadAllFromDb(db, index.FPicDirs->PicDirIdsAsWhereClause(true));
    index.LoadOfflinePictList(db, index.FPicDirs->PicDirIdsAsWhereClause(false));
}

// Each iteration overwrites its figure, so main prints the time of the last one, or 0 if that
// benchmark was filtered out.
double OpenMs = 0;
double SaveNoChangeMs = 0;
double Save1kMs = 0;

void BM_Open_100k(benchmark::State& state) {
    TCvDB& db = *Library().NdxDb;
    for (auto _ : state) {
        // Constructing and destroying the index falls inside the framework's time but outside
        // OpenMs, so the two figures differ slightly.
        TCvIndexFileBC index;
        const auto start = std::chrono::steady_clock::now();
        Open(index, db);
        OpenMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // A partial load would look fast, so it is reported as an error rather than as a good
        // time.
        if (index.GetPictList().Count() != Pictures) {
            state.SkipWithError("not every picture loaded");
        }
    }
}
BENCHMARK(BM_Open_100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveNoChanges_100k(benchmark::State& state) {
    TCvDB& db = *Library().NdxDb;
    TCvIndexFileBC index;
    Open(index, db);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        index.SaveChangesToDb(db);
        SaveNoChangeMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
}
BENCHMARK(BM_SaveNoChanges_100k)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Save1kChanges_100k(benchmark::State& state) {
    TCvDB& db = *Library().NdxDb;
    TCvIndexFileBC index;
    Open(index, db);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new number gives each round captions that differ from those saved in the previous one,
        // so every save has 1,000 changes to write.
        ++round;
        for (int i = 0; i < 1000; ++i) {
            // The positions are spread over the list and stay inside it: the highest is 999 * 97 =
            // 96,903.
            index.GetPictList().GetPict(i * 97)->SetCaption("Changed " + QString::number(round));
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        index.SaveChangesToDb(db);
        Save1kMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
}
BENCHMARK(BM_Save1kChanges_100k)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Generates the library before any benchmark starts, so its cost is in none of the times.
    Library();
    benchmark::RunSpecifiedBenchmarks();
    // A ratio below 1 means the target was met.
    std::printf("\nopen 100k: %.0f ms (target 2000 ms, ratio %.2f)\n", OpenMs, OpenMs / 2000.0);
    std::printf("save, no changes: %.1f ms (target 50 ms, ratio %.2f)\n", SaveNoChangeMs,
                SaveNoChangeMs / 50.0);
    std::printf("save, 1,000 changed: %.0f ms\n", Save1kMs);
    benchmark::Shutdown();
    return 0;
}
