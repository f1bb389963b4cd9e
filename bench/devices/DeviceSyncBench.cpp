// Syncing a library of camera JPEGs (12 MP; 2,000 unless AMBRELIS_BENCH_PICTURES says
// otherwise) to a network folder acting as display device, every run ending with the data on
// disk (sync -f):
// - FirstSyncFull: full-size copies under the default template, against rsync -a of the files;
// - NoChange: a second sync reaching "no changes", against rsync's no-op run;
// - Vga: copies resized to 640 x 480, against vipsthumbnail --size 640x480 on all cores.
#include "common/BenchCard.h"
#include "common/RatioReporter.h"

#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/PictureDirectory.h"
#include "admin/AmPrefs.h"
#include "devices/device/ImageDev.h"
#include "devices/sync/DeviceIndexSync.h"
#include "platform/registry/RegistryStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Times syncs of one static picture library against command-line tools doing comparable work. The
// library and every destination folder lie below the single temporary folder of Work(), so both
// sides use the same file system. Benchmarks call Library() before their loop, which keeps the
// making of pictures out of the figures; the program's side then goes through SyncOnce, and the
// reference side starts external processes. main must set up the settings files, picture directory
// and preferences before the first benchmark, and must detach the library from DeviceLibrary()
// before taking them down. An unset, unreadable or non-positive picture count falls back to 2,000.
int PictureCount() {
    const int n = qEnvironmentVariableIntValue("AMBRELIS_BENCH_PICTURES");
    return n > 0 ? n : 2000;
}

QTemporaryDir& Work() {
    // Static, so the folder and everything below it stay until the program exits.
    static QTemporaryDir dir;
    return dir;
}

// The library: the pictures in one watch folder, every one a picture of its own.
TCvIndexFile& Library() {
    static TCvIndexFile library;
    // The pictures are made on the first call only; later calls return the same filled library.
    static bool made = false;
    if (!made) {
        made = true;
        const QString pics = Work().path() + "/pics";
        QDir().mkpath(pics);
        TPicDir* dir = library.GetPicDirs().AddPicDir("P1", ComputerName);
        dir->FPath = pics + "/";
        dir->FOnline = true;
        library.AddAndFixAlbumContainerNodes();
        const QStringList files = MakeBenchCard(pics, {.Folders = 1,
                                                       .PerFolder = PictureCount(),
                                                       .Width = 4000,
                                                       .Height = 3000,
                                                       .FolderSuffix = QStringLiteral("CAMERA"),
                                                       .Dense = true});
        for (const QString& file : files) {
            TPict* pict = library.AddNewPic(TPict::CreateWithInit(file), true);
            pict->SetFilesize(QFileInfo(file).size());
            // Size and checksum are filled in here, once, so this work is outside every timed
            // loop.
            pict->ComputeCrc();
        }
        // Stores a pointer to the static library; main clears it before shutting down.
        DeviceLibrary().Index = &library;
    }
    return library;
}

void SyncToDisk(const QString& folder) {
    // Flushes the file system that holds the folder. Without it a run could end with its data
    // still in the page cache, and the two sides would not be compared on equal terms.
    QProcess::execute("sync", {"-f", folder});
}

// One sync of the library to a fresh (or the given) network folder; true when it changed nothing.
bool SyncOnce(const QString& folder, TDisplayDevSize size, bool computeOnly) {
    // A new device each time, so this object carries nothing over from an earlier sync; the
    // location must be set before LoadImageList() is called.
    TRemoteImageDev device;
    device.Location = folder;
    device.Settings.DisplayDevice = true;
    device.Settings.ShrinkSize = size;
    // The same JPEG quality as Q=85 in the vipsthumbnail command of Vga_reference.
    device.Settings.CompressAmt = 85;
    device.LoadImageList();
    TCvIndexFile subset;
    // The sync is computed from this filtered copy, while the merge below is given the full
    // library.
    Library().CopyUsingFilter(subset, *device.Settings.Filter, false, false);
    TDeviceIndexSync sync;
    sync.OpenLibrary = &Library();
    sync.ComputeSync(subset, device, false, tsmLocalMaster);
    if (computeOnly) {
        // Returns before the merge, so a repeated check leaves the folder as it was. Only this
        // path can return true; after a merge the result is false whatever was changed.
        return !sync.GetAnyMods();
    }
    sync.ExecuteMerge(Library(), false, true);
    SyncToDisk(folder);
    return false;
}

void FirstSyncFull_ours(benchmark::State& state) {
    Library();
    for (auto _ : state) {
        state.PauseTiming();
        // Qt replaces the X characters with random ones, so each pass syncs to a new, empty
        // folder, made while the timer is paused.
        QTemporaryDir dest(Work().path() + "/ours-XXXXXX");
        state.ResumeTiming();
        SyncOnce(dest.path(), dszFull, false);
    }
}

void FirstSyncFull_reference(benchmark::State& state) {
    Library();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dest(Work().path() + "/ref-XXXXXX");
        state.ResumeTiming();
        // The slash after "pics" makes rsync copy the contents of the folder rather than the
        // folder itself.
        QProcess::execute("rsync", {"-a", Work().path() + "/pics/", dest.path() + "/"});
        SyncToDisk(dest.path());
    }
}

void NoChange_ours(benchmark::State& state) {
    Library();
    static QTemporaryDir dest(Work().path() + "/again-XXXXXX");
    // Fills the folder before the timing starts; the loop then only compares against it.
    SyncOnce(dest.path(), dszFull, false);
    for (auto _ : state) {
        if (!SyncOnce(dest.path(), dszFull, true)) {
            // Marks the benchmark as failed, since a time for a sync that found work would not be
            // a no-change time.
            state.SkipWithError("the second sync found changes");
        }
    }
}

void NoChange_reference(benchmark::State& state) {
    Library();
    static QTemporaryDir dest(Work().path() + "/rsync-again-XXXXXX");
    // Does the real copying untimed. -a keeps modification times, so the timed runs find equal
    // sizes and times and transfer nothing.
    QProcess::execute("rsync", {"-a", Work().path() + "/pics/", dest.path() + "/"});
    for (auto _ : state) {
        QProcess::execute("rsync", {"-a", Work().path() + "/pics/", dest.path() + "/"});
    }
}

void Vga_ours(benchmark::State& state) {
    Library();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dest(Work().path() + "/vga-XXXXXX");
        state.ResumeTiming();
        SyncOnce(dest.path(), dszVGA, false);
    }
}

void Vga_reference(benchmark::State& state) {
    Library();
    QStringList files;
    // The names come from the library, so both sides resize the same files; collecting them is not
    // timed.
    for (const auto& pict : Library().GetPictList().Picts()) {
        files << pict->FileName();
    }
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dest(Work().path() + "/vips-XXXXXX");
        state.ResumeTiming();
        // At least one, since the count is both the number of processes and the stride through the
        // files.
        const int cores = std::max(1, QThread::idealThreadCount());
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int c = 0; c < cores; ++c) {
            QStringList share;
            // Deals the files out in turn: with 4 cores, process 1 takes files 1, 5, 9 and so on,
            // so 2,000 files give each process 500.
            for (int i = c; i < files.size(); i += cores) {
                share << files[i];
            }
            auto run = std::make_unique<QProcess>();
            // vipsthumbnail replaces %s with the input's base name. 4000 x 3000 and 640 x 480 are
            // both 4:3, so the copies fill the box exactly.
            run->start("vipsthumbnail",
                       QStringList{"--size", "640x480", "-o", dest.path() + "/%s.jpg[Q=85]"} + share);
            runs.push_back(std::move(run));
        }
        for (auto& run : runs) {
            // -1 waits without a time limit. All processes are already running, so the order of
            // waiting does not matter, and none may be destroyed earlier because QProcess kills a
            // child that is still running.
            run->waitForFinished(-1);
        }
        SyncToDisk(dest.path());
    }
}

} // namespace

// Real time is used because the default, the CPU time of the main thread, would miss work done in
// child processes and other threads.
BENCHMARK(FirstSyncFull_ours)
    ->Name("FirstSyncFull/ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(FirstSyncFull_reference)
    ->Name("FirstSyncFull/reference")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
// Three passes are possible because none of them changes the folder.
BENCHMARK(NoChange_ours)->Name("NoChange/ours")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(NoChange_reference)
    ->Name("NoChange/reference")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(Vga_ours)->Name("Vga/ours")->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(Vga_reference)->Name("Vga/reference")->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QTemporaryDir settings;
    // Points the settings at a temporary folder before the preferences are initialized, so the run
    // does not depend on the user's own; the folder must outlive the run.
    RegistryStore::SetDefaultFiles(settings.path() + "/user.ini", settings.path() + "/machine.ini");
    InitializePictureDirectory();
    InitializeAmPrefs();
    const TPictureModule pictures;
    // The machine may be shared: the load beside the figures says how far to trust them.
    const auto load = [] {
        QFile file("/proc/loadavg");
        // Keeps the first three fields, the load averages over 1, 5 and 15 minutes: "0.52 0.58
        // 0.59 1/467 1234" becomes "0.52 0.58 0.59". If the file can't be opened the text is
        // empty.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).section(' ', 0, 2)
                                              : QString();
    };
    std::printf("%d pictures; load before: %s\n", PictureCount(), qPrintable(load()));
    const int result = RunRatioBenchmarks(argc, argv);
    std::printf("load after: %s\n", qPrintable(load()));
    // Drops the pointer to the static library first; the preferences and the picture directory
    // then go in the reverse order of their setup.
    DeviceLibrary() = {};
    FinalizeAmPrefs();
    FinalizePictureDirectory();
    return result;
}
