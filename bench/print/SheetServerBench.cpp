// Contact-sheet thumbnail serving, side by side with its reference in one run: the sheet's
// server answering the 500 requests of a 500-picture sheet, six at a time as the browser asks,
// each thumbnail read on this (the user-interface) thread, cut to its centre square, scaled to
// 135 x 135 and sent as JPEG; against `vipsthumbnail --size 135x135 -m centre` over the same
// thumbnails as uncompressed files (target <= 1.5x). The thumbnails are generated first in a temporary
// folder.
#include "common/BenchHome.h"
#include "common/RatioReporter.h"

#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "print/sheets/ThumbnailServer.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QUrl>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

constexpr int kPictures = 500;
constexpr int kParallel = 6;

std::unique_ptr<TPictList> gPictures;
QStringList gFiles;
QString gOut;

// A library thumbnail (200 x 150, the grid's size) with photograph-like noise.
QImage Thumbnail(uint32_t seed) {
    QImage image(200, 150, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int((seed >> 24) % 31) - 15;
            line[x] = qRgb(std::clamp(x + noise, 0, 255), std::clamp(y + 60 + noise, 0, 255),
                           std::clamp(int(seed >> 26) + 100, 0, 255));
        }
    }
    return image;
}

void MakeThumbnails(const QString& folder) {
    gPictures = std::make_unique<TPictList>();
    for (int i = 0; i < kPictures; ++i) {
        auto pict = TPict::CreateWithInit(folder + QStringLiteral("/p%1.jpg").arg(i));
        const QImage image = Thumbnail(uint32_t(i) * 7919u + 1);
        pict->UpdateThumbnailBitmap(image);
        // The same pixels, uncompressed like the library's bitmaps, in a form libvips reads
        // itself (its BMP reading goes through ImageMagick, which would slow the reference).
        gFiles << folder + QStringLiteral("/thumb%1.ppm").arg(i);
        image.save(gFiles.last(), "PPM");
        gPictures->AddPictToLists(std::move(pict));
    }
    gOut = folder + "/out";
    QDir().mkpath(gOut);
}

void BM_Sheet500_ours(benchmark::State& state) {
    TThumbnailServer server;
    server.ReadThumbnail = [](const QString& id) -> std::optional<QImage> {
        TPict* pict = gPictures->LocatePicById(ParseGuid(id));
        if (!pict) {
            return std::nullopt;
        }
        QImage image;
        pict->CopyThumbnailToBitmap(image);
        return image;
    };
    server.Start();
    int served = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPictures; ++i) {
            server.AddPending(gPictures->GetPict(i)->GetIdStr());
        }
        std::atomic<int> next{0};
        std::atomic<int> answered{0};
        std::atomic<int> finished{0};
        std::vector<std::thread> browsers;
        for (int b = 0; b < kParallel; ++b) {
            browsers.emplace_back([&] {
                httplib::Client client("127.0.0.1", server.Port());
                client.set_keep_alive(true);
                client.set_tcp_nodelay(true);
                for (int i = next++; i < kPictures; i = next++) {
                    const QString id = gPictures->GetPict(i)->GetIdStr();
                    const std::string path =
                        QStringLiteral("/picture?dt=1&pictid=%1&tk=%2")
                            .arg(QString::fromLatin1(QUrl::toPercentEncoding(id)), server.Token())
                            .toStdString();
                    if (auto reply = client.Get(path); reply && !reply->body.empty()) {
                        ++answered;
                    }
                }
                ++finished;
            });
        }
        // This thread answers the reads, as the window's event loop does.
        while (finished < kParallel) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        for (std::thread& b : browsers) {
            b.join();
        }
        served = answered;
    }
    state.counters["served"] = served;
    state.counters["pending"] = server.PendingCount();
    server.Stop();
}

void BM_Sheet500_reference(benchmark::State& state) {
    for (auto _ : state) {
        QProcess::execute("vipsthumbnail",
                          QStringList{"--size", "135x135", "-m", "centre", "-o", gOut + "/%s.jpg"} + gFiles);
    }
}

BENCHMARK(BM_Sheet500_ours)
    ->Name("Sheet500/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_Sheet500_reference)
    ->Name("Sheet500/reference")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    TBenchHome home;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TPictureModule pictureModule;
    std::printf("Generating %d thumbnails...\n", kPictures);
    MakeThumbnails(home.Path());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    gPictures.reset();
    return 0;
}
