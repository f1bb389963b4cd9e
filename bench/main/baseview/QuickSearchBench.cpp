// The quick search on a library of 100,000 pictures, from the moment its wait runs out to the
// grid laid out and painted again (the album view offscreen, every picture's node chosen, the
// default fields: caption, exact keyword, file name with path). The reference is SQLite in this
// process running the same search as SQL on the same library file, its connection open.
#include "common/RatioReporter.h"

#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/PictureDirectory.h"
#include "admin/AmPrefs.h"
#include "controls/grid/ThumbView.h"
#include "main/albumview/AlbumView.h"
#include "main/baseview/QuickSearch.h"
#include "main/frame/FormMainFrm.h"
#include "platform/registry/RegistryStore.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

// Builds an album view over a database library in a temporary folder and finds the same text in it
// in two ways. One benchmark calls the quick search's timer handler directly, without waiting for
// the timer, and repaints the grid; the other runs a SELECT over its own read-only connection to
// the file. Both compare their count with kFound, so a search that goes wrong ends as an error and
// not as a fast time. Whichever benchmark runs first creates the library, and main has to destroy
// it while the application object still exists.
constexpr int kPictures = 100000;
// Matches the 100 file names IMG_042100 to IMG_042199 and nothing else.
const QString kText = QStringLiteral("IMG_0421");
// The number in a file name has six digits and the text fixes the first four, 0421. The last two
// are free, which leaves 10 * 10 = 100 names.
constexpr int kFound = 100;

// Members are destroyed in reverse order: the search goes before the field and the view it refers
// to, and the temporary folder goes last. Keep that order when adding members.
struct Library {
    QTemporaryDir dir;
    std::unique_ptr<TFormAlbumView> view;
    QLineEdit field;
    std::unique_ptr<TQuickSearch> search;
    QString file;

    Library() {
        // The settings files are pointed into the temporary folder before the preferences are
        // initialised, so that settings opened from here on use these files by default.
        RegistryStore::SetDefaultFiles(dir.path() + "/user.ini", dir.path() + "/machine.ini");
        InitializePictureDirectory();
        InitializeAmPrefs();
        // A fixed memory size keeps whatever depends on it the same on every machine.
        AmPrefs->PhysicalMemoryMB = [] { return 4096; };
        QDir().mkpath(dir.path() + "/lib");
        LibraryDb = std::make_unique<TAmDB>(dbSQLite);
        LibraryDb->ConnectToDatabases(dir.path() + "/lib", false);
        // The reference opens this file by its name, so the path has to agree with the database
        // that ConnectToDatabases uses in the lib folder.
        file = dir.path() + "/lib/am_ndx.sq3";
        view = std::make_unique<TFormAlbumView>();
        view->resize(1200, 800);
        view->IsReadOnly = [] { return false; };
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
        Fill(*view->IndexFile(), photos);
        // Runs after Fill so that the new pictures are covered, and before SaveChanges so that its
        // result is saved with them. The reference sees only what is in the database file,
        // therefore the save must come before any benchmark.
        view->IndexFile()->FixAllPicDirIds();
        view->SaveChanges();
        view->Initialize();
        // The files are not there: no worker should look for them while the search is timed.
        view->StopAllBackgroundTasks();
        view->show();
        view->SelectNodeByPath(QStringLiteral("Dates"));
        search = std::make_unique<TQuickSearch>(&field, nullptr);
        // The lambda captures this, so the struct must stay at one address. gLibrary keeps it
        // behind a pointer and nothing moves it.
        search->CurrentView = [this]() -> TMainFrameView* { return view.get(); };
    }

    // Captions, keywords and folder names hold only words and years, so the searched text can
    // match by the numbered file name alone. The first match is i = 42100: the year is 2000, 42100
    // % 16 = 4 gives Snow, 2631 % 16 = 7 gives Lake, and the path ends in 2000/Snow
    // Lake/IMG_042100.JPG.
    static void Fill(TCvIndexFile& index, const QString& photos) {
        static const QStringList words{"Beach",  "Mountain", "Family", "Birthday", "Snow", "City",
                                       "Forest", "Lake",     "Sunset", "Dog",      "Cat",  "Wedding",
                                       "Party",  "Garden",   "Car",    "Train"};
        for (int i = 0; i < kPictures; ++i) {
            const int year = 2000 + i % 25;
            auto pict = TPict::CreateWithInit(photos + QStringLiteral("%1/%2 %3/IMG_%4.JPG")
                                                           .arg(year)
                                                           .arg(words[i % 16], words[(i / 16) % 16])
                                                           .arg(i, 6, 10, QChar('0')));
            pict->caption =
                i % 3 == 0 ? QString() : QStringLiteral("%1 at the %2").arg(words[i % 11], words[i % 13]);
            pict->FKeywordList = {words[i % 16], words[(i * 7) % 16]};
            pict->camera_make = QStringLiteral("Canon");
            // Days run from 1 to 28, which is valid in every month, and each picture gets a date.
            pict->SetPictDate(EncodeDate(year, 1 + i % 12, 1 + i % 28) + (i % 24) / 24.0);
            pict->Data.width = 4000;
            pict->Data.height = 3000;
            pict->Data.parsed_dt = EncodeDate(2024, 1, 1);
            index.AddNewPic(std::move(pict), false);
        }
    }

    // The pictures the search shows, without it.
    void Reset() {
        field.clear();
        // The handler is called by hand so that the empty text takes effect at once. Otherwise the
        // next search would start from the 100 pictures of the previous one.
        search->TimerQuickSearchTimer();
    }
};

std::unique_ptr<Library> gLibrary;

Library& Shared() {
    if (!gLibrary) {
        gLibrary = std::make_unique<Library>();
    }
    return *gLibrary;
}

void QuickSearch_ours(benchmark::State& state) {
    Library& lib = Shared();
    for (auto _ : state) {
        // Resetting and entering the text are kept out of the time; the search itself and the
        // painting are in it.
        state.PauseTiming();
        lib.Reset();
        lib.field.setText(kText);
        state.ResumeTiming();
        lib.search->TimerQuickSearchTimer();
        // repaint paints before it returns, whereas update would only queue the painting and leave
        // it outside the measured time.
        lib.view->AlbumThumbview->viewport()->repaint();
        if (lib.view->IndexFile()->GetPictList().FilteredCount() != kFound) {
            state.SkipWithError("wrong number of shown pictures");
            break;
        }
    }
}
BENCHMARK(QuickSearch_ours)
    ->Name("QuickSearch_100k/ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30)
    ->UseRealTime();

void QuickSearch_reference(benchmark::State& state) {
    Library& lib = Shared();
    sqlite3* db = nullptr;
    // SQLite can hand back a connection even when opening fails, so the error path closes it too.
    // Closing a null pointer does nothing.
    if (sqlite3_open_v2(QFile::encodeName(lib.file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        state.SkipWithError("the library file does not open");
        sqlite3_close(db);
        return;
    }
    // One arg call replaces each %1, so '%%1%' becomes '%IMG_0421%'. The commas put around the
    // keyword list make a keyword match only as a whole. In LIKE the underscore stands for any one
    // character, which changes nothing here because every file name has an underscore at that
    // place.
    const QByteArray sql =
        QStringLiteral("SELECT picture_id, filename FROM pictures WHERE deleted = 0 AND hidden = 0 AND "
                       "(caption LIKE '%%1%' OR ',' || keywords || ',' LIKE '%,%1,%' OR "
                       "filename LIKE '%%1%') ORDER BY pict_date;")
            .arg(kText)
            .toUtf8();
    for (auto _ : state) {
        // Prepared for each search, as a search typed anew would be; the rows are read out.
        sqlite3_stmt* statement = nullptr;
        int rows = 0;
        // When preparing fails, rows stays 0 and the check below reports it. Finalizing a null
        // statement does nothing.
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                benchmark::DoNotOptimize(sqlite3_column_text(statement, 0));
                benchmark::DoNotOptimize(sqlite3_column_text(statement, 1));
                ++rows;
            }
        }
        sqlite3_finalize(statement);
        if (rows != kFound) {
            state.SkipWithError("wrong number of rows");
            break;
        }
    }
    sqlite3_close(db);
}
BENCHMARK(QuickSearch_reference)
    ->Name("QuickSearch_100k/reference")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const TPictureModule pictures;
    const int result = RunRatioBenchmarks(argc, argv);
    // The view is a widget and must go before QApplication does. As a global it would otherwise
    // live until after main has returned. The database is released after the view that works on
    // it.
    gLibrary.reset();
    LibraryDb.reset();
    return result;
}
