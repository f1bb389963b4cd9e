// The worker's thumbnails on its decoder threads, beside vipsthumbnail run on every core over
// the same files: camera-sized JPEGs (6000x4000) and a folder of small ones (1024x768). The
// longest gap of a 5 ms timer on the user-interface thread meanwhile is reported as
// ui_max_gap_ms.
// AMBRELIS_BENCH_PICTURES sets the number of camera pictures (300), AMBRELIS_BENCH_SMALL that of
// small ones (2000); they are made once and kept in the temporary folder.
#include "common/RatioReporter.h"
#include "main/work/ThumbViewThread.h"

#include "Library/Utils/pict/PictureModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <thread>

namespace {

int CountFromEnvironment(const char* name, int fallback) {
    const int n = qEnvironmentVariableIntValue(name);
    return n > 0 ? n : fallback;
}

// Busy enough that the encoder's entropy coding costs what a photograph's does.
QImage CameraLikeImage(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = (x * 7 + y * 13 + seed * 31) ^ (x * y + seed);
            line[x] = qRgb((x / 24 + n) & 255, (y / 16 + (n >> 3)) & 255, ((x + y) / 32 + (n >> 5)) & 255);
        }
    }
    return image;
}

QStringList MakePictures(const QString& folderName, int count, QSize size) {
    const QString folder = QDir::tempPath() + "/" + folderName;
    QDir().mkpath(folder);
    QStringList names;
    for (int i = 0; i < count; ++i) {
        names << folder + QString("/P%1.jpg").arg(i, 4, 10, QChar('0'));
    }
    std::vector<std::thread> makers;
    const int threads = std::max(1, QThread::idealThreadCount());
    for (int t = 0; t < threads; ++t) {
        makers.emplace_back([&, t] {
            for (int i = t; i < names.size(); i += threads) {
                if (!QFile::exists(names[i])) {
                    CameraLikeImage(size.width(), size.height(), i).save(names[i] + ".part", "JPEG", 90);
                    QFile::rename(names[i] + ".part", names[i]);
                }
            }
        });
    }
    for (auto& m : makers) {
        m.join();
    }
    return names;
}

const QStringList& CameraPictures() {
    static const QStringList files = MakePictures(
        "ambrelis-bench-24mp", CountFromEnvironment("AMBRELIS_BENCH_PICTURES", 300), {6000, 4000});
    return files;
}

const QStringList& SmallPictures() {
    static const QStringList files =
        MakePictures("ambrelis-bench-small", CountFromEnvironment("AMBRELIS_BENCH_SMALL", 2000), {1024, 768});
    return files;
}

void RunVipsThumbnail(const QStringList& files) {
    QTemporaryDir out;
    const int threads = std::max(1, QThread::idealThreadCount());
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int t = 0; t < threads; ++t) {
        QStringList args{"-s", "180", "-o", out.path() + "/%s.jpg"};
        for (int i = t; i < files.size(); i += threads) {
            args << files[i];
        }
        runs.push_back(std::make_unique<QProcess>());
        runs.back()->start("vipsthumbnail", args);
    }
    for (auto& r : runs) {
        r->waitForFinished(-1);
    }
}

// The first fill of a library: every picture's thumbnail, size, dates, CRC and metadata.
double RunWorker(const QStringList& files) {
    TPictureModule module;
    TThumbViewThread worker;
    std::vector<std::unique_ptr<TPict>> picts;
    for (const QString& f : files) {
        picts.push_back(TPict::CreateWithInit(f));
    }
    int generated = 0;
    worker.OnGenerated = [&](TPict& p) { generated += p.HasThumbnailLoaded() ? 1 : 0; };
    QElapsedTimer gap;
    qint64 maxGap = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] { maxGap = std::max(maxGap, gap.restart()); });
    worker.Start();
    for (const auto& p : picts) {
        worker.AddThumbnailRequest(*p, false);
    }
    gap.start();
    tick.start();
    while (generated < int(picts.size())) {
        // The timer's ticks wake the loop; results arrive as events.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    tick.stop();
    worker.TerminateAndWait(5000);
    return double(maxGap);
}

void Thumbnails(benchmark::State& state, const QStringList& (*pictures)(), bool ours) {
    const QStringList& files = pictures();
    for (auto _ : state) {
        if (ours) {
            state.counters["ui_max_gap_ms"] = RunWorker(files);
        } else {
            RunVipsThumbnail(files);
        }
    }
}

} // namespace

BENCHMARK_CAPTURE(Thumbnails, ours, CameraPictures, true)
    ->Name("Thumbnails_24MP/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Thumbnails, reference, CameraPictures, false)
    ->Name("Thumbnails_24MP/reference")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Thumbnails, ours, SmallPictures, true)
    ->Name("Thumbnails_small/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Thumbnails, reference, SmallPictures, false)
    ->Name("Thumbnails_small/reference")
    ->Unit(benchmark::kMillisecond);
