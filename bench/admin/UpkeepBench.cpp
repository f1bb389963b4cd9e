// A library index of 100,000 pictures (rows as the picture benchmark makes them, without the
// per-picture metadata lines) backed up by the program and by `sqlite3 <index> ".backup <file>"`;
// and the duplicates window on 4,000 pictures that form 2,000 sets by every criterion, timed
// until its tiles are painted offscreen.
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "admin/Backups.h"
#include "admin/FormDuplicates.h"
#include "common/BenchHome.h"
#include "common/RatioReporter.h"
#include "controls/grid/ThumbView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// Times two maintenance tasks on generated data: copying a large library index, and opening the
// duplicates window. Both backup cases copy the same index file, which is built on first use and
// then shared, while the duplicates cases share one host with its own databases. All data lies
// below a single temporary folder. Setup runs before the timed loops, and cleanup between
// iterations runs with the timer paused. The main function registers one duplicates case per
// criterion and hands all cases to the ratio reporter, which pairs them by the "/ours" and
// "/reference" parts of their names.
constexpr int kRows = 100000;

// The folder is created on the first call and deleted at program exit. DupHost's constructor calls
// this, so the folder is complete before the static host is and is therefore destroyed after it,
// once the host's databases are gone.
QTemporaryDir& Folder() {
    static QTemporaryDir dir;
    return dir;
}

// Apart from the new GUID, a row depends only on i. For example, i = 25 gives the path
// 2005/02-Trip to the lake/IMG_000025.JPG and the keywords "family" and "snow".
std::unique_ptr<TPict> Generated(int i) {
    static const QStringList words = {"beach", "family", "snow",    "birthday", "city",     "garden",
                                      "dog",   "sunset", "holiday", "party",    "mountain", "lake"};
    auto p = std::make_unique<TPict>();
    p->AssignGuid();
    p->picdir_id = QStringLiteral("{5A8C0000-0000-4000-8000-00000000000%1}").arg(i % 3);
    p->SetFileName(QStringLiteral("/home/ann/Pictures/%1/%2-%3/IMG_%4.JPG")
                       .arg(2000 + i % 20)
                       .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                       .arg(QStringLiteral("Trip to the lake"))
                       .arg(i, 6, 10, QLatin1Char('0')));
    p->SetFilesize(2000000 + i * 37);
    p->Data.filedate = 36526 + i * 0.07;
    // Every tenth picture gets the date 0, so the index also holds rows without a real picture
    // date.
    p->Data.pict_date = i % 10 == 0 ? 0 : 36526 + i * 0.069;
    p->Data.height = 3000;
    p->Data.width = 4000;
    // The product wraps modulo 2^32 in unsigned arithmetic, and because the factor is odd,
    // different values of i give different checksums. For i = 1 the signed result is -1640531535.
    p->Data.parsedcrc = qint32(quint32(i) * 2654435761u);
    p->Data.parsed_dt = 45000 + i * 0.001;
    p->Data.mod_dt = 45000 + i * 0.001;
    p->FKeywordList = {words[i % 12], words[(i / 12) % 12]};
    p->caption = i % 5 == 0 ? QStringLiteral("Caption of picture %1").arg(i) : QString();
    p->author = QStringLiteral("Ann Example");
    p->camera_make = QStringLiteral("Canon");
    return p;
}

// The library folder with its index, written once.
const QString& LibraryFolder() {
    // The static initializer runs once, although the benchmark library may call a benchmark
    // function several times to settle its iteration count. The local database object is destroyed
    // before the path is returned.
    static const QString folder = [] {
        const QString lib = Folder().filePath(QStringLiteral("lib"));
        TAmDB db(dbSQLite);
        db.ConnectToDatabases(lib, false);
        // One transaction spans all rows; otherwise SQLite would commit each separate write by
        // itself, making the setup far slower.
        db.NdxDb->StartTransaction();
        for (int i = 0; i < kRows; ++i) {
            Generated(i)->SaveToDb(*db.NdxDb);
        }
        db.NdxDb->Commit();
        return lib;
    }();
    return folder;
}

void Backup_ours(benchmark::State& state) {
    TBackups backups;
    // LibraryFolder() builds the index here if needed, ahead of the timed loop.
    backups.NdxFile = TAmDB::GetNdxFilename(LibraryFolder());
    backups.BackupDir = Folder().filePath(QStringLiteral("ours"));
    for (auto _ : state) {
        backups.NumberKept = 50;
        const QString made = backups.BackupCurNdx();
        state.PauseTiming();
        // Each backup is removed untimed, so copies don't pile up in the folder from one iteration
        // to the next.
        QFile::remove(made);
        state.ResumeTiming();
    }
    state.counters["MB"] = double(QFileInfo(backups.NdxFile).size()) / 1e6;
}
BENCHMARK(Backup_ours)->Name("Backup_100k/ours")->Unit(benchmark::kMillisecond)->UseRealTime();

void Backup_reference(benchmark::State& state) {
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty()) {
        state.SkipWithError("sqlite3 is not installed");
        return;
    }
    const QString index = TAmDB::GetNdxFilename(LibraryFolder());
    const QString target = Folder().filePath(QStringLiteral("reference.bak"));
    for (auto _ : state) {
        QProcess tool;
        // No shell is involved: the quotes are for sqlite3's own command parser and keep a path
        // with spaces in one piece. Starting the process counts towards the measured time.
        tool.start(sqlite3, {index, ".backup '" + target + "'"});
        tool.waitForFinished(-1);
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
}
// Real time matters here because the copying happens in a child process, whose work this process's
// CPU time would miss.
BENCHMARK(Backup_reference)->Name("Backup_100k/reference")->Unit(benchmark::kMillisecond)->UseRealTime();

// 4,000 pictures in pairs: the two of a pair share their checksums, name, size and date. Each
// has its thumbnail in the library's thumbnail database, read when a tile or row needs it, as
// the album view reads them.
class DupHost : public TDuplicatesHost {
public:
    DupHost() {
        FDb.ConnectToDatabases(Folder().filePath(QStringLiteral("dups")), false);
        // Counts and serves the index's requests for thumbnails; the setup below drops each bitmap
        // once it is saved, so later use has to read it from the database.
        FIndex.FOnLoadThumbnail = [this](TCvIndexFileBC&, TPict& pict) {
            ++Loads;
            pict.LoadThumbnailFromDb(*FDb.ThumbsDb);
        };
        FDb.ThumbsDb->StartTransaction();
        for (int i = 0; i < 4000; ++i) {
            // Pictures 6 and 7 both get set 3: /pics/0/IMG_00003.JPG and /pics/1/IMG_00003.JPG,
            // alike in everything but the folder.
            const int set = i / 2;
            TPict* p = FIndex.AddNewPic(
                TPict::CreateWithInit(
                    QStringLiteral("/pics/%1/IMG_%2.JPG").arg(i % 2).arg(set, 5, 10, QLatin1Char('0'))),
                true);
            p->FOnline = true;
            p->SetFilesize(100000 + set);
            p->SetCrc(1 + set);
            p->image_crc = 1 + set;
            p->Data.pict_date = 40000 + set;
            p->Data.parsed_dt = 45000;
            QImage thumb(160, 120, QImage::Format_RGB888);
            // The remainder keeps the hue within the 0 to 359 that fromHsv accepts.
            thumb.fill(QColor::fromHsv(set % 360, 160, 200));
            p->UpdateThumbnailBitmap(thumb);
            p->SaveThumbnailToDb(*FDb.ThumbsDb);
            p->FreeThumbnailMemory();
        }
        FDb.ThumbsDb->Commit();
    }
    // Each showing starts with no thumbnail in memory.
    void ForgetThumbnails() {
        for (const auto& p : FIndex.GetPictList().Picts()) {
            p->FreeThumbnailMemory();
        }
        // Restarting the count makes it cover a single showing.
        Loads = 0;
    }
    // The host's questions are answered without a user, so no dialog can stall a run.
    bool ShowMessage(const QString&, const QString&, bool, bool) override { return true; }
    std::optional<QString> SelectFolder(const QString&) override { return std::nullopt; }
    TCvIndexFile& Index() override { return FIndex; }
    void StopBackground() override {}
    void RestartBackgroundAndSave() override {}
    void DeletePic(const QString&) override {}
    bool SkipRecycleBin() override { return true; }
    int Loads = 0;

private:
    TAmDB FDb{dbSQLite};
    TCvIndexFile FIndex;
};

void ShowDuplicates_ours(benchmark::State& state, int item) {
    // Shared by all five criteria, and filled on the first call before timing starts.
    static DupHost host;
    for (auto _ : state) {
        state.PauseTiming();
        host.ForgetThumbnails();
        state.ResumeTiming();
        // The form is local to the iteration, so its construction and destruction are both timed.
        TFormDuplicates form(host);
        form.resize(1200, 900);
        form.SetCriterion(item);
        form.show();
        // Until the tiles are painted.
        const QImage painted = form.ThumbView1->viewport()->grab().toImage();
        benchmark::DoNotOptimize(painted);
        // A time is only meaningful if all 2,000 pairs were found, so any other count marks the
        // run as an error.
        if (form.Sets().Count() != 2000) {
            state.SkipWithError("the sets were not found");
        }
    }
    // Holds the reads of the last iteration only, since ForgetThumbnails() resets the counter each
    // time.
    state.counters["thumbnails_read"] = host.Loads;
}
} // namespace

int main(int argc, char** argv) {
    const TBenchHome home;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Has to precede QApplication, which picks its platform plugin on construction; a platform
        // already set in the environment is kept.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const TPictureModule pictures;
    // One case per criterion; they have no reference, their target is under 1 s each.
    for (int item = 0; item < 5; ++item) {
        // Without a "/reference" partner, these cases show 0.0 as reference and 0.00 as ratio in
        // the closing table.
        benchmark::RegisterBenchmark(
            ("ShowDuplicates_2000_sets_criterion" + std::to_string(item) + "/ours").c_str(),
            ShowDuplicates_ours, item)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("ShowDuplicates: no reference; the target is under 1000 ms per criterion.\n");
    return 0;
}
