// Picture discs on a library of 2,000 generated 12-megapixel JPEGs: the picture-disc run to an ISO
// image (export index, subset library, disc tree, image) against xorriso -as mkisofs -J -R over
// the same pictures, the folder destination against cp -r of the same files, and RecalcExport on
// a library of 50,000 pictures (which should stay under 300 ms). AMBRELIS_BENCH_DISC_PICTURES
// sets another picture count.
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/PictureDirectory.h"
#include "ShowFixtures.h"
#include "admin/AmPrefs.h"
#include "common/BenchCopyReference.h"
#include "common/BenchHome.h"
#include "common/RatioReporter.h"
#include "export/burning/CDDVDBurners.h"
#include "export/burning/ISODisc.h"
#include "export/discs/ExportBase.h"
#include "main/frame/FormMainFrm.h"
#include "platform/registry/RegistryStore.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Path of the temporary folder, set once at the start of main. The pictures, the library database
// and the outputs lie below it, so the QTemporaryDir in main must outlive the benchmark run.
QString gFolder;
// Borrowed pointers to index objects on main's stack, set before the benchmarks run. The
// benchmarks hand them to the export as its source and don't own them.
TCvIndexFile* gLibrary = nullptr;
TCvIndexFile* gLarge = nullptr;

// Sets the export's destination by writing the base class's fields directly, with no dialog shown.
// The benchmarks call SetSourceIndex, then RecalcExport, then ToFolder or ToDisc, and write the
// index file and pictures last.
class BenchExport : public TFormExportBase {
public:
    // Takes the path without a closing slash and adds one, so passing "/x/ours" gives the work
    // folder "/x/ours/".
    void ToFolder(const QString& folder) {
        FToFolder = true;
        FWorkFolder = folder + "/";
    }
    // Replaces FDisc with a new, empty disc. A pointer obtained earlier from Disc() is dangling
    // after this call.
    void ToDisc() {
        FToFolder = false;
        FDisc = std::make_unique<TISODisc>(0);
        FWorkFolder = MakePrivateWorkFolder();
    }
    // Null until ToDisc has run. The export keeps ownership, so it must stay alive while the
    // burner writes the image.
    TISODisc* Disc() const { return FDisc.get(); }
};

// Works for a folder or a single file: removeRecursively does nothing when no folder has this
// path, and QFile::remove then takes a plain file. Results are ignored, so a missing path is no
// error.
void RemoveTree(const QString& path) {
    QDir(path).removeRecursively();
    QFile::remove(path);
}

void DiscImageOurs(benchmark::State& state) {
    // One burner serves all iterations, and its creation lies outside the timed loop.
    std::unique_ptr<TCDBurnBase> burner = CreateBurningLibrary();
    if (!burner || !burner->Initialize()) {
        state.SkipWithError("no burning library");
        return;
    }
    const QString image = gFolder + "/ours.iso";
    for (auto _ : state) {
        bool done = false;
        bool success = false;
        // Set anew in each iteration, because it captures that iteration's done and success by
        // reference. It must be in place before SaveISOImageFile starts, or the completion could
        // be missed.
        burner->OnBurnComplete = [&](TCDBurnBase*, bool ok, bool) {
            done = true;
            success = ok;
        };
        BenchExport run;
        run.SetSourceIndex(gLibrary);
        run.RecalcExport(false, 0, false);
        run.ToDisc();
        // The order matters: the index file comes first, and a failure there skips the picture
        // export, so no image is started from a half-filled disc.
        if (!run.ExportCDIndexFile(run.MakePrivateWorkFolder()) || !run.ExportPictsToCD()) {
            state.SkipWithError("export failed");
            return;
        }
        burner->SaveISOImageFile(run.Disc(), "Discavo", image, false);
        // Runs the event loop until the callback sets done, for at most 3,600,000 ms, which is one
        // hour. If the time runs out, success is still false and the benchmark ends with an error.
        WaitProcessingEvents(3600000, [&] { return done; });
        if (!success) {
            state.SkipWithError("image failed");
            return;
        }
        // Decimal megabytes, so an image of 8,000,000,000 bytes shows as 8000. The size has to be
        // read before the image is removed below.
        state.counters["MB"] = double(QFileInfo(image).size()) / 1e6;
        // Cleaning up is part of the measured time here, as is deleting the image. The reference
        // also deletes its image inside the timing.
        run.CleanupCDFiles();
        run.Cleanup();
        QFile::remove(image);
    }
}

void DiscImageReference(benchmark::State& state) {
    const QString image = gFolder + "/reference.iso";
    for (auto _ : state) {
        QProcess p;
        p.start("xorriso", {"-as", "mkisofs", "-quiet", "-J", "-R", "-o", image, gFolder + "/pics"});
        // False when xorriso can't be started or needs more than an hour, so a missing tool is
        // reported as an error and not as a very fast run.
        if (!p.waitForFinished(3600000) || p.exitCode() != 0) {
            state.SkipWithError("xorriso failed");
            return;
        }
        state.counters["MB"] = double(QFileInfo(image).size()) / 1e6;
        QFile::remove(image);
    }
}

void FolderOurs(benchmark::State& state) {
    const QString out = gFolder + "/ours";
    for (auto _ : state) {
        BenchExport run;
        run.SetSourceIndex(gLibrary);
        run.RecalcExport(false, 0, false);
        run.ToFolder(out);
        // The index file goes to the same path, closing slash included, that ToFolder stored as
        // the work folder.
        if (!run.ExportCDIndexFile(out + "/") || !run.ExportPictsToCD()) {
            state.SkipWithError("export failed");
            return;
        }
        // Deleting the copy isn't part of the export, so it is left out of the timing. The next
        // iteration again starts without the folder.
        state.PauseTiming();
        RemoveTree(out);
        state.ResumeTiming();
    }
}

void FolderReference(benchmark::State& state) {
    CopyTreeReference(state, gFolder + "/pics", gFolder + "/reference");
}

void Recalc50k(benchmark::State& state) {
    // One export object serves all iterations, so the loop times the recalculation alone, without
    // construction or choosing the source.
    BenchExport run;
    run.SetSourceIndex(gLarge);
    for (auto _ : state) {
        run.RecalcExport(false, 2, false);
        benchmark::DoNotOptimize(run.PictureCount());
    }
    state.counters["pictures"] = run.PictureCount();
}

// Fills the caller's index and returns its address, so the index must live as long as the returned
// pointer is used. The folder is registered before the pictures are added, and FixAllPicDirIds
// runs last, when all records are present.
TCvIndexFile* MakeLibrary(TCvIndexFile& index, const QString& folder, const QStringList& files) {
    TPicDir* dir = index.GetPicDirs().AddPicDir(QStringLiteral("P1"), ComputerName);
    dir->FPath = folder + "/";
    dir->FOnline = true;
    for (const QString& file : files) {
        TPict* pict = index.AddNewPic(TPict::CreateWithInit(file), false);
        pict->FOnline = true;
        // QFileInfo gives 0 for a file that doesn't exist, so the 50,000 invented records get size
        // 0 while the generated pictures get their real size.
        pict->SetFilesize(QFileInfo(file).size());
    }
    index.FixAllPicDirIds();
    return &index;
}

} // namespace

int main(int argc, char** argv) {
    TBenchHome home;
    // Has to be set before QApplication is constructed, which reads it to choose the platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder(QDir::tempPath() + "/ambrelis-bench-discs-XXXXXX");
    gFolder = folder.path();
    // Points the settings at files in the temporary folder before the preferences are initialised
    // below.
    RegistryStore::SetDefaultFiles(gFolder + "/user.ini", gFolder + "/machine.ini");
    InitializePictureDirectory();
    InitializeAmPrefs();
    QDir().mkpath(gFolder + "/lib");
    LibraryDb = std::make_unique<TAmDB>(dbSQLite);
    LibraryDb->ConnectToDatabases(gFolder + "/lib", false);

    // A value that isn't a number reads as 0, which gives an empty library.
    const int count = qEnvironmentVariableIsSet("AMBRELIS_BENCH_DISC_PICTURES")
                          ? qEnvironmentVariableIntValue("AMBRELIS_BENCH_DISC_PICTURES")
                          : 2000;
    const QString pics = gFolder + "/pics";
    QDir().mkpath(pics);
    // Lies beside the pics folder, not in it, so neither side packs or copies the master.
    const QString master = gFolder + "/camera.jpg";
    if (!WriteCameraJpeg(master, 4000, 3000)) {
        std::fprintf(stderr, "could not write the camera picture\n");
        return 1;
    }
    QFile source(master);
    source.open(QIODevice::ReadOnly);
    const QByteArray bytes = source.readAll();
    // Distinct files of one picture: a trailer after the end of the JPEG makes each one differ,
    // so neither side can share data between them.
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString name = pics + QString("/IMG_%1.jpg").arg(i, 4, 10, QChar('0'));
        // The file is closed when it goes out of scope at the end of each round. Its data has thus
        // left Qt's buffer before the sync, and its full size is visible to MakeLibrary.
        QFile file(name);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        file.write(QByteArray::number(i));
        files << name;
    }
    // The pictures reach the disk before either side runs: otherwise the first side measured
    // pays for writing them back.
    QProcess::execute("sync", {"-f", pics});
    std::printf("%d pictures of %.1f MB\n", count, bytes.size() / 1e6);
    TCvIndexFile library;
    gLibrary = MakeLibrary(library, pics, files);
    // 50,000 records (the files need not exist for the estimate).
    QStringList many;
    for (int i = 0; i < 50000; ++i) {
        // The many folder is never created, so the reference tools, which read the whole pics
        // folder, don't meet these names.
        many << pics + QString("/many/IMG_%1.jpg").arg(i, 5, 10, QChar('0'));
    }
    TCvIndexFile large;
    gLarge = MakeLibrary(large, pics, many);

    // One iteration is one complete export. The part of the name before the slash is shared by the
    // two sides of a comparison.
    benchmark::RegisterBenchmark("DiscImage/ours", DiscImageOurs)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(3);
    benchmark::RegisterBenchmark("DiscImage/reference", DiscImageReference)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(3);
    benchmark::RegisterBenchmark("DiscFolder/ours", FolderOurs)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(3);
    benchmark::RegisterBenchmark("DiscFolder/reference", FolderReference)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(3);
    benchmark::RegisterBenchmark("RecalcExport50k/ours", Recalc50k)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    // Each side runs three times and the median counts: the first run of either side meets
    // caches the other side has warmed.
    const int result = RunRatioBenchmarks(argc, argv);
    // Torn down in the reverse order of the setup, while the temporary folder holding the database
    // still exists.
    LibraryDb.reset();
    FinalizeAmPrefs();
    FinalizePictureDirectory();
    return result;
}
