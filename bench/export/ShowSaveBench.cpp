// Saving a show of 300 generated 24-megapixel camera JPEGs at 1280x1024, against vipsthumbnail
// writing 1280x1024 JPEGs of the same files, one process per core.
#include "ShowFixtures.h"
#include "common/BenchHome.h"
#include "common/RatioReporter.h"
#include "export/slideshow/CvSlideshow.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

constexpr int kPictures = 300;
QStringList gFiles;
QString gFolder;

void SaveShow(benchmark::State& state) {
    // The path starts from the benchmark's own executable, so the working directory does not
    // matter, but the player stub must have been built into the neighbouring bin folder.
    const QString stub = QCoreApplication::applicationDirPath() + "/../bin/slidestub";
    for (auto _ : state) {
        TCvSlideshow show;
        show.ImageSize = 3;
        show.Files = gFiles;
        const QString target = gFolder + "/show.run";
        show.SaveToExe(stub, target);
        // Megabytes of 1,000,000 bytes. The size has to be read before the file is removed below.
        state.counters["MB"] = double(QFileInfo(target).size()) / 1e6;
        // Each iteration then writes a new file, and the large show does not stay on disk while
        // the reference runs.
        QFile::remove(target);
    }
}

// Splits the files by stride, so the shares differ by one file at most: with 8 cores, processes 0
// to 3 take 38 files each and 4 to 7 take 37, 300 in all.
void Vipsthumbnail(benchmark::State& state) {
    const int cores = QThread::idealThreadCount();
    QDir().mkpath(gFolder + "/vips");
    for (auto _ : state) {
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int c = 0; c < cores; ++c) {
            QStringList args{"--size", "1280x1024", "-o", gFolder + "/vips/%s.jpg"};
            for (int i = c; i < gFiles.size(); i += cores) {
                args << gFiles[i];
            }
            runs.push_back(std::make_unique<QProcess>());
            runs.back()->start("vipsthumbnail", args);
        }
        // The processes are all running by now, so the time measured is that of the slowest one
        // and not the sum.
        for (auto& run : runs) {
            if (!run->waitForFinished(600000) || run->exitCode() != 0) {
                state.SkipWithError("vipsthumbnail failed");
                // Processes not yet waited for are killed when their QProcess objects are
                // destroyed here.
                return;
            }
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    TBenchHome home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // SaveShow asks for the application's directory, which requires this object to exist.
    QGuiApplication app(argc, argv);
    // Owns the folder holding the picture, links and outputs, and deletes it at the end of main,
    // after the benchmarks.
    QTemporaryDir folder(QDir::tempPath() + "/ambrelis-bench-shows-XXXXXX");
    gFolder = folder.path();
    const QString original = gFolder + "/camera.jpg";
    if (!WriteCameraJpeg(original, 6000, 4000)) {
        std::fprintf(stderr, "could not write the camera picture\n");
        return 1;
    }
    // Distinct names, one picture: links keep 300 files from filling the disk.
    for (int i = 0; i < kPictures; ++i) {
        const QString name = gFolder + QString("/IMG_%1.jpg").arg(i, 4, 10, QChar('0'));
        QFile::link(original, name);
        gFiles << name;
    }
    benchmark::RegisterBenchmark("SaveShow300x24MP/ours", SaveShow)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("SaveShow300x24MP/reference", Vipsthumbnail)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    return RunRatioBenchmarks(argc, argv);
}
