// Thumbnail and EXIF speed of the imaging layer, each side by side with its reference in one run:
//  - a 180-pixel thumbnail of a 24-megapixel JPEG: our layer vs `vipsthumbnail` (target <= 1.2x)
//    and vs a full decode followed by a resize (target: at least 2.5x faster);
//  - the EXIF of 200 pictures: our layer vs the `exiv2` command-line tool run per file
//    (target <= 1.5x);
//  - thumbnails of 500 pictures of mixed formats through the picture record's build (CRC, reduced
//    decode, 256-colour bitmap) vs `vipsthumbnail` on the same files, on one core and on all
//    cores (target <= 1.3x per core);
//  - the same 500 thumbnails on one core as the fill built them before, the checksum taken over
//    a second mapping of each file, beside today's build that takes it from the decoder's bytes.
// The files are generated first in a temporary folder.
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "common/BenchPhotos.h"
#include "common/RatioReporter.h"
#include "imaging/LibImageBox.h"
#include "imaging/PictThumbnailBuild.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

namespace {

QTemporaryDir* gDir = nullptr;
QString gBigJpeg;
QStringList gExifFiles;
QStringList gMixedFiles;
int gCores = 1;

void MakeFiles() {
    gDir = new QTemporaryDir();
    gBigJpeg = gDir->filePath("photo24mp.jpg");
    DensePhoto(6000, 4000, 7).save(gBigJpeg, "JPG", 90);
    const QImage small = DensePhoto(640, 480, 11);
    for (int i = 0; i < 200; ++i) {
        const QString file = gDir->filePath(QStringLiteral("exif%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
        small.save(file, "JPG", 85);
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(file).toStdString());
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
        exif["Exif.Image.Make"] = "Maker";
        exif["Exif.Image.Model"] = "Model " + std::to_string(i);
        exif["Exif.Photo.DateTimeOriginal"] = "2020:06:01 12:00:00";
        exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 125);
        exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
        exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
        Exiv2::URationalValue lat;
        lat.read("48/1 51/1 2400/100");
        exif["Exif.GPSInfo.GPSLatitude"].setValue(&lat);
        image->writeMetadata();
        gExifFiles << file;
    }
}

// 500 pictures as a camera folder mixes them: mostly JPEGs of several sizes, some PNG, TIFF and
// WebP. A few base pictures are saved many times over, so making them stays quick.
void MakeMixedFiles() {
    struct Kind {
        int Width, Height;
        const char* Format;
        const char* Ext;
        int Count;
    };
    const Kind kinds[] = {{4000, 3000, "JPG", "jpg", 200},
                          {2400, 1600, "JPG", "jpg", 150},
                          {1200, 800, "PNG", "png", 50},
                          {1600, 1200, "TIFF", "tif", 50},
                          {1600, 1200, "WEBP", "webp", 50}};
    int n = 0;
    for (const Kind& k : kinds) {
        const QImage base = DensePhoto(k.Width, k.Height, uint32_t(n + 3));
        for (int i = 0; i < k.Count; ++i, ++n) {
            const QString file =
                gDir->filePath(QStringLiteral("mixed%1.%2").arg(n, 3, 10, QLatin1Char('0')).arg(k.Ext));
            if (i == 0) {
                base.save(file, k.Format, 88);
            } else {
                QFile::copy(gMixedFiles.last(), file);
            }
            gMixedFiles << file;
        }
    }
}

// Builds the thumbnails of the files with one record each, as the thumbnail worker does.
void BuildThumbnails(const QStringList& files, int threads) {
    std::atomic<int> next{0};
    const auto work = [&] {
        for (int i = next++; i < files.size(); i = next++) {
            TPict pict;
            pict.SetFileName(files[i]);
            BuildThumbnail(pict, 180, 180);
            benchmark::DoNotOptimize(pict.HasThumbnailLoaded());
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) {
        pool.emplace_back(work);
    }
    work();
    for (std::thread& t : pool) {
        t.join();
    }
}

// The build as it was: the file's checksum over a mapping of its own, then the decode.
void BuildThumbnailsReadingTwice(const QStringList& files) {
    for (const QString& file : files) {
        TPict pict;
        pict.SetFileName(file);
        qint64 size = 0;
        TDateTime written = 0, created = 0;
        GetFileSizeAndTimesUtc(file, size, written, created);
        pict.ComputeCrc();
        BuildImageThumbnail(pict, 180, 180);
        benchmark::DoNotOptimize(pict.HasThumbnailLoaded());
    }
}

void RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start();
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
    }
}

void BM_Thumbnail_OurLayer(benchmark::State& state) {
    TCvImageBox box;
    for (auto _ : state) {
        box.LoadThumbnail(gBigJpeg, 180, 180, 6);
        QByteArray jpeg;
        box.SaveToStream(jpeg, 4); // vipsthumbnail writes a JPEG too
        benchmark::DoNotOptimize(jpeg);
    }
}

void BM_Thumbnail_Vipsthumbnail(benchmark::State& state) {
    const QString out = gDir->filePath("vt.jpg");
    for (auto _ : state) {
        RunTool(QStringLiteral("vipsthumbnail"), {gBigJpeg, "-s", "180", "-o", out});
    }
}

void BM_Thumbnail_FullDecodeThenResize(benchmark::State& state) {
    TCvImageBox box;
    for (auto _ : state) {
        box.Load(gBigJpeg);
        box.OpResizeEx(180, 180, 6, true);
        QByteArray jpeg;
        box.SaveToStream(jpeg, 4);
        benchmark::DoNotOptimize(jpeg);
    }
}

void BM_Exif200_OurLayer(benchmark::State& state) {
    for (auto _ : state) {
        for (const QString& file : gExifFiles) {
            TCvExifMetaData exif;
            TCvImageBox::GetImageFileMetadata(file, 0, 0, &exif, nullptr, nullptr);
            benchmark::DoNotOptimize(exif.GetStringValue(14));
            benchmark::DoNotOptimize(exif.GetDateValue(1));
            benchmark::DoNotOptimize(exif.GetLatitude());
        }
    }
}

void BM_Exif200_Exiv2Tool(benchmark::State& state) {
    for (auto _ : state) {
        for (const QString& file : gExifFiles) {
            RunTool(QStringLiteral("exiv2"), {"-pe", file});
        }
    }
}

void BM_Thumbs500_PictOneCore(benchmark::State& state) {
    for (auto _ : state) {
        BuildThumbnails(gMixedFiles, 1);
    }
}

void BM_Thumbs500_ChecksumReadApartOneCore(benchmark::State& state) {
    for (auto _ : state) {
        BuildThumbnailsReadingTwice(gMixedFiles);
    }
}

void BM_Thumbs500_PictAllCores(benchmark::State& state) {
    for (auto _ : state) {
        BuildThumbnails(gMixedFiles, gCores);
    }
}

// vipsthumbnail processes of one thread each, every one taking its share of the files.
void RunVipsthumbnail(int processes) {
    const QString out = QDir(gDir->path()).filePath("vt");
    QDir().mkpath(out);
    std::vector<std::unique_ptr<QProcess>> running;
    for (int p = 0; p < processes; ++p) {
        QStringList args;
        for (int i = p; i < gMixedFiles.size(); i += processes) {
            args << gMixedFiles[i];
        }
        args << "-s"
             << "180"
             << "-o" << out + "/%s.jpg";
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VIPS_CONCURRENCY", "1");
        process->setProcessEnvironment(env);
        process->start("vipsthumbnail", args);
        running.push_back(std::move(process));
    }
    for (auto& process : running) {
        if (!process->waitForFinished(600000) || process->exitCode() != 0) {
            std::fprintf(stderr, "vipsthumbnail failed\n");
        }
    }
}

void BM_Thumbs500_VipsthumbnailOneCore(benchmark::State& state) {
    for (auto _ : state) {
        RunVipsthumbnail(1);
    }
}

void BM_Thumbs500_VipsthumbnailAllCores(benchmark::State& state) {
    for (auto _ : state) {
        RunVipsthumbnail(gCores);
    }
}

BENCHMARK(BM_Thumbs500_PictOneCore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Thumbs500_ChecksumReadApartOneCore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Thumbs500_VipsthumbnailOneCore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Thumbs500_PictAllCores)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Thumbs500_VipsthumbnailAllCores)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Thumbnail_OurLayer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Thumbnail_Vipsthumbnail)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Thumbnail_FullDecodeThenResize)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Exif200_OurLayer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Exif200_Exiv2Tool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Keeps each benchmark's time per iteration for the ratios printed at the end.
class TimesReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> Ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            Ms[r.benchmark_name()] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

double Find(const TimesReporter& r, const char* prefix) {
    for (const auto& [name, ms] : r.Ms) {
        if (name.rfind(prefix, 0) == 0) {
            return ms;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TPictureModule pictureModule;
    gCores = int(std::max(1u, std::thread::hardware_concurrency()));
    std::printf("Generating a 24-megapixel JPEG and 200 small JPEGs with EXIF...\n");
    MakeFiles();
    std::printf("Generating 500 pictures of mixed formats...\n");
    MakeMixedFiles();
    if (!TCvImageBox::IsPolyImageSetup()) {
        std::fprintf(stderr, "Imaging library not loaded\n");
        return 1;
    }
    PrintLoadAverage("at the start");
    TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = Find(reporter, "BM_Thumbnail_OurLayer");
    const double vt = Find(reporter, "BM_Thumbnail_Vipsthumbnail");
    const double full = Find(reporter, "BM_Thumbnail_FullDecodeThenResize");
    const double exifOurs = Find(reporter, "BM_Exif200_OurLayer");
    const double exifTool = Find(reporter, "BM_Exif200_Exiv2Tool");
    std::printf("\nThumbnail 180 px of a 24 MP JPEG: ours %.1f ms, vipsthumbnail %.1f ms, full decode + "
                "resize %.1f ms\n",
                ours, vt, full);
    if (ours > 0 && vt > 0 && exifOurs > 0 && exifTool > 0) {
        std::printf("  ours / vipsthumbnail = %.2fx (target <= 1.20x)\n", ours / vt);
        std::printf("  full decode + resize / ours = %.2fx faster (target >= 2.50x)\n", full / ours);
        std::printf("EXIF of 200 files: ours %.1f ms (%.3f ms/file), exiv2 tool %.1f ms (%.3f ms/file)\n",
                    exifOurs, exifOurs / 200, exifTool, exifTool / 200);
        std::printf("  ours / exiv2 tool = %.3fx (target <= 1.50x)\n", exifOurs / exifTool);
    }
    const double pictOne = Find(reporter, "BM_Thumbs500_PictOneCore");
    const double vipsOne = Find(reporter, "BM_Thumbs500_VipsthumbnailOneCore");
    const double pictAll = Find(reporter, "BM_Thumbs500_PictAllCores");
    const double vipsAll = Find(reporter, "BM_Thumbs500_VipsthumbnailAllCores");
    if (pictOne > 0 && vipsOne > 0 && pictAll > 0 && vipsAll > 0) {
        const auto rate = [](double ms) { return 500.0 / (ms / 1000.0); };
        std::printf("\n500 mixed pictures, thumbnails per second:\n");
        std::printf(
            "  one core:  picture record %.1f/s, vipsthumbnail %.1f/s, ratio %.2fx (target <= 1.30x)\n",
            rate(pictOne), rate(vipsOne), pictOne / vipsOne);
        std::printf("  %d cores:  picture record %.1f/s, vipsthumbnail %.1f/s, ratio %.2fx\n", gCores,
                    rate(pictAll), rate(vipsAll), pictAll / vipsAll);
    }
    const double apart = Find(reporter, "BM_Thumbs500_ChecksumReadApartOneCore");
    if (pictOne > 0 && apart > 0) {
        std::printf("  one core, checksum from the decoder's bytes %.1f ms, read apart %.1f ms: %.3fx\n",
                    pictOne, apart, pictOne / apart);
    }
    PrintLoadAverage("at the end");
    delete gDir;
    benchmark::Shutdown();
    return 0;
}
