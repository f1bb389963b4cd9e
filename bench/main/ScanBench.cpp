// Benchmarks of the background worker. A rescan of 20,000 files in nested folders reconciled against a
// library that knows 10,000 of them, beside QDirIterator walking the same tree and reading each file's size
// and date.
#include "common/BenchHome.h"
#include "common/RatioReporter.h"
#include "main/work/ScanTask.h"

#include "Library/Utils/core/LibUtilsFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// 200 folders of 100 files give 20,000 files; the scan's check on the number of new files follows
// this total, as it uses the length of the file list.
constexpr int kFolders = 200;
constexpr int kFilesPerFolder = 100;

struct Tree {
    QTemporaryDir dir;
    std::vector<QString> files;

    Tree() {
        for (int f = 0; f < kFolders; ++f) {
            // Twenty folders share one parent, so folder 45 becomes /y2/m5 and the tree is ten
            // parents wide.
            const QString folder = dir.path() + QString("/y%1/m%2").arg(f / 20).arg(f % 20);
            QDir().mkpath(folder);
            for (int i = 0; i < kFilesPerFolder; ++i) {
                const QString path = folder + QString("/IMG_%1.jpg").arg(i, 4, 10, QChar('0'));
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                // Sizes run from 16 to 115 bytes within a folder, so no file is empty and
                // neighbours differ in size.
                file.write(QByteArray(16 + i, 'x'));
                files.push_back(path);
            }
        }
    }
};

// Built on the first call and then shared; both benchmarks call it before their loops, so creating
// the files is not timed.
Tree& SharedTree() {
    static Tree tree;
    return tree;
}

void Scan_Reconcile_ours(benchmark::State& state) {
    Tree& tree = SharedTree();
    for (auto _ : state) {
        state.PauseTiming();
        TScanTask task;
        task.Kind = 1;
        task.Folder = tree.dir.path();
        // Every second path becomes a known picture, carrying the size and dates just read from
        // disk. The odd indexes stay unknown, which leaves 10,000 files to be reported as new.
        for (size_t i = 0; i < tree.files.size(); i += 2) {
            auto p = TPict::CreateWithInit(tree.files[i]);
            qint64 size = 0;
            TDateTime w = 0, c = 0;
            GetFileSizeAndTimesUtc(tree.files[i], size, w, c);
            p->SetFilesize(size);
            p->SetFileDate(w);
            p->Data.file_create_dt = c;
            task.KnownPicts.AddPictToLists(std::move(p));
        }
        // From here the scan is timed, along with the destruction of the scanner, results and task
        // at the end of the iteration.
        state.ResumeTiming();
        TScanResults results;
        TFolderScanner scanner(task, results);
        scanner.RunFolderTask();
        if (results.NewFiles.size() != tree.files.size() / 2) {
            state.SkipWithError("wrong number of new files");
        }
        benchmark::DoNotOptimize(results.NewFiles.data());
    }
}
BENCHMARK(Scan_Reconcile_ours)->Name("Scan_20k_files_10k_known/ours")->Unit(benchmark::kMillisecond);

void Scan_Reconcile_reference(benchmark::State& state) {
    Tree& tree = SharedTree();
    for (auto _ : state) {
        qint64 total = 0;
        QDirIterator it(tree.dir.path(), QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            // Adding the size and the parity of the date makes the loop use both values, while the
            // total stays small.
            total += info.size() + info.lastModified().toMSecsSinceEpoch() % 2;
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(Scan_Reconcile_reference)
    ->Name("Scan_20k_files_10k_known/reference")
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const TBenchHome home;
    QCoreApplication app(argc, argv);
    // Takes the library's own flags out of argv, so it has to come before the run.
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
