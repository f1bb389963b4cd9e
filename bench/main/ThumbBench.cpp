// The worker's thumbnails of camera-sized JPEGs (6000x4000) on its decoder threads, beside
// vipsthumbnail run on every core over the same files; the longest gap of a 5 ms timer on the
// user-interface thread meanwhile is reported as ui_max_gap_ms.
// AMBRELIS_BENCH_PICTURES sets the number of pictures (300); they are made once and kept in
// the temporary folder.
#include "common/RatioReporter.h"
#include "main/ThumbViewThread.h"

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

int PictureCount() {
    const int n = qEnvironmentVariableIntValue("AMBRELIS_BENCH_PICTURES");
    return n > 0 ? n : 300;
}

// Busy enough that the encoder's entropy coding costs what a photograph's does.
QImage CameraLikeImage(int seed) {
    QImage image(6000, 4000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = (x * 7 + y * 13 + seed * 31) ^ (x * y + seed);
            line[x] = qRgb((x / 24 + n) & 255, (y / 16 + (n >> 3)) & 255, ((x + y) / 32 + (n >> 5)) & 255);
        }
    }
    return image;
}

const QStringList& Pictures() {
    static const QStringList files = [] {
        const QString folder = QDir::tempPath() + "/ambrelis-bench-24mp";
        QDir().mkpath(folder);
        QStringList names;
        for (int i = 0; i < PictureCount(); ++i) {
            names << folder + QString("/P%1.jpg").arg(i, 4, 10, QChar('0'));
        }
        std::vector<std::thread> makers;
        const int threads = std::max(1, QThread::idealThreadCount());
        for (int t = 0; t < threads; ++t) {
            makers.emplace_back([&, t] {
                for (int i = t; i < names.size(); i += threads) {
                    if (!QFile::exists(names[i])) {
                        CameraLikeImage(i).save(names[i] + ".part", "JPEG", 90);
                        QFile::rename(names[i] + ".part", names[i]);
                    }
                }
            });
        }
        for (auto& m : makers) {
            m.join();
        }
        return names;
    }();
    return files;
}

void Thumbnails_24MP(benchmark::State& state, bool ours) {
    const QStringList& files = Pictures();
    for (auto _ : state) {
        if (!ours) {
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
            continue;
        }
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
        state.counters["ui_max_gap_ms"] = double(maxGap);
    }
}

} // namespace

BENCHMARK_CAPTURE(Thumbnails_24MP, ours, true)->Name("Thumbnails_24MP/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Thumbnails_24MP, reference, false)
    ->Name("Thumbnails_24MP/reference")
    ->Unit(benchmark::kMillisecond);
