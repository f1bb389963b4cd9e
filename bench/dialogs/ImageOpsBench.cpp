// Bulk image operations over 1,000 generated 12-megapixel JPEGs with EXIF (half of them turned,
// orientation 6) and 1,000 PNGs, against the command-line tools on copies of the same files, both
// with four at a time: resizing to 1600x1200 (Lanczos, JPEG 85, new files) against `vips resize`,
// PNG to LZW TIFF against `vips copy`, the lossless turn in place with backups against `cp` and
// `exiftran -ai`; the metadata updater against `exiv2 -m` with a command file, four at a time on
// both sides (four exiv2 runs over a quarter of the files each; our writes are synced, exiv2's are
// not, so a second pair ends both sides with `sync -f`); and one step of a manual-adjust slider on
// the 800x600 preview of a 24-megapixel picture (the target is under 30 ms).
// AMBRELIS_BENCH_FILES sets the number of files (1,000 by default).
#include "common/BenchHome.h"
#include "common/RatioReporter.h"

#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "dialogs/DialogServices.h"
#include "dialogs/editor/ExifUpdater.h"
#include "dialogs/editor/FixPhoto.h"
#include "dialogs/files/OperationProgress.h"
#include "dialogs/viewer/ImageWindowServices.h"
#include "imaging/LibImageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kParallel = 4;

int FileCount() {
    const int n = qEnvironmentVariableIntValue("AMBRELIS_BENCH_FILES");
    return n > 0 ? n : 1000;
}

class TQuietBoxes : public TMessagePrompter {
public:
    bool ShowMessage(const QString&, const QString& text, bool, bool) override {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return true;
    }
    bool AskYesNo(const QString&, const QString&) override { return true; }
    // A failure is printed and the run goes on: it then reports the files it did not write.
    TYesNoCancel AskYesNoCancel(const QString&, const QString& text) override {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return ynYes;
    }
};

QImage Detailed(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    quint32 noise = 12345;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = int(noise >> 29);
            line[x] = qRgb(int(120 + 90 * std::sin(x / 53.0) * std::cos(y / 71.0)) + grain,
                           int(110 + 80 * std::sin((x + y) / 97.0)) + grain,
                           int(100 + 70 * std::cos((x - y) / 131.0)) + grain);
        }
    }
    return image;
}

// What `sync -f` does: every file of the file system that holds path is put on disk.
void SyncFileSystemOf(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

bool Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Runs the commands, kParallel at a time; false when one failed.
bool RunAll(const QString& program, const std::vector<QStringList>& commands) {
    std::vector<std::unique_ptr<QProcess>> running;
    bool ok = true;
    std::size_t next = 0;
    while (next < commands.size() || !running.empty()) {
        while (running.size() < std::size_t(kParallel) && next < commands.size()) {
            auto p = std::make_unique<QProcess>();
            p->start(program, commands[next++]);
            running.push_back(std::move(p));
        }
        running.front()->waitForFinished(-1);
        ok = ok && running.front()->exitStatus() == QProcess::NormalExit && running.front()->exitCode() == 0;
        running.erase(running.begin());
    }
    return ok;
}

// The program has drawn its windows and thumbnails long before any of these runs: its fonts are
// loaded and the imaging library started (some tenths of a second, once) before the clocks start,
// not inside whichever run comes first.
void WarmUpAsTheProgramIs() {
    QLabel(QStringLiteral("Fonts")).grab();
    TCvImageBox::GetExtraWicFileTypes();
}

// The generated masters: a 12 MP JPEG with EXIF upright and one turned, and a PNG.
struct Masters {
    QTemporaryDir dir;
    QString upright, turned, png;
    Masters() {
        // 12 MP in whole JPEG blocks, so that the lossless turn is exact.
        const QImage image = Detailed(4032, 3024);
        upright = dir.path() + "/upright.jpg";
        turned = dir.path() + "/turned.jpg";
        png = dir.path() + "/drawing.png";
        image.save(upright, "JPEG", 90);
        image.copy(0, 0, 1600, 1200).save(png, "PNG");
        Run("exiv2", {"-M", "set Exif.Image.Make Benchmark", "-M", "set Exif.Image.Orientation 1", upright});
        QFile::copy(upright, turned);
        Run("exiv2", {"-M", "set Exif.Image.Orientation 6", turned});
    }
};
Masters& TheMasters() {
    static Masters masters;
    return masters;
}

// A library of the pictures in one watch folder (for the backup names).
struct Pictures {
    QTemporaryDir dir;
    TCvIndexFile index;
    TPicDir* watch = nullptr;
    std::vector<TPict*> picts;
    QStringList files;

    explicit Pictures(bool png) {
        watch = index.GetPicDirs().AddPicDir(QStringLiteral("P1"), ComputerName);
        watch->FPath = dir.path() + "/pics/";
        watch->FScanHost = ComputerName;
        watch->FOnline = true;
        QDir().mkpath(watch->FPath);
        for (int i = 0; i < FileCount(); ++i) {
            const QString file =
                watch->FPath + QString("IMG_%1.%2").arg(i, 4, 10, QChar('0')).arg(png ? "png" : "jpg");
            files << file;
            TPict* pict = index.AddNewPic(TPict::CreateWithInit(file), false);
            pict->SetPicFormat(png ? pfmt_PNG : pfmt_JPG);
            pict->SetOrientation(!png && i % 2 ? 6 : 1);
            pict->FOnline = true;
            pict->Data.width = 4032;
            pict->Data.height = 3024;
            index.SetupPicDirId(*pict);
            picts.push_back(pict);
        }
        Reset();
    }
    // The files as made, no backups and no results.
    void Reset() {
        QDir(watch->FPath).removeRecursively();
        QDir().mkpath(watch->FPath);
        for (int i = 0; i < files.size(); ++i) {
            const Masters& m = TheMasters();
            QFile::copy(files[i].endsWith("png") ? m.png : (i % 2 ? m.turned : m.upright), files[i]);
        }
        // The copies reach the disk before the clock starts: otherwise whichever side syncs first
        // waits for gigabytes of set-up it did not write.
        SyncFileSystemOf(watch->FPath);
    }
    QString Out(int i, const QString& ext) const {
        return watch->FPath + QString("IMG_%1_ref.%2").arg(i, 4, 10, QChar('0')).arg(ext);
    }
};

void RunOurs(benchmark::State& state, bool png, const std::function<void(TBulkImageOptions&)>& choose) {
    Pictures pics(png);
    TImageWindowServices services;
    services.LibraryIndex = [&] { return &pics.index; };
    SetImageWindowServices(services);
    TBulkImageOptions options;
    options.Suffix = "_edited";
    choose(options);
    for (auto _ : state) {
        state.PauseTiming();
        pics.Reset();
        state.ResumeTiming();
        TFormOperationProgress progress(pics.picts, options, &pics.index);
        progress.Parallelism = kParallel;
        progress.DoOperations();
        if (progress.Errors() > 0 || progress.Successes() != FileCount()) {
            state.SkipWithError("not every picture was saved");
        }
    }
    SetImageWindowServices({});
}

void RunReference(benchmark::State& state, bool png, const QString& tool,
                  const std::function<std::vector<QStringList>(Pictures&)>& commands) {
    if (QStandardPaths::findExecutable(tool).isEmpty()) {
        state.SkipWithError("the tool is not installed");
        return;
    }
    Pictures pics(png);
    for (auto _ : state) {
        state.PauseTiming();
        pics.Reset();
        const std::vector<QStringList> list = commands(pics);
        state.ResumeTiming();
        if (!RunAll(tool, list)) {
            state.SkipWithError("a tool failed");
        }
    }
}

void Resize_ours(benchmark::State& state) {
    RunOurs(state, false, [](TBulkImageOptions& o) {
        o.Resize = true;
        o.Width = "1600";
        o.Height = "1200";
        o.Algorithm = 6;
        o.Quality = 85;
    });
}
void Resize_reference(benchmark::State& state) {
    RunReference(state, false, "vips", [](Pictures& p) {
        std::vector<QStringList> list;
        for (int i = 0; i < p.files.size(); ++i) {
            list.push_back({"resize", p.files[i], p.Out(i, "jpg") + "[Q=85]",
                            QString::number(1600.0 / 4032, 'g', 10), "--kernel", "lanczos3"});
        }
        return list;
    });
}

void PngToTiff_ours(benchmark::State& state) {
    RunOurs(state, true, [](TBulkImageOptions& o) {
        o.Convert = true;
        o.ConvertFormat = 6;
    });
}
void PngToTiff_reference(benchmark::State& state) {
    RunReference(state, true, "vips", [](Pictures& p) {
        std::vector<QStringList> list;
        for (int i = 0; i < p.files.size(); ++i) {
            list.push_back({"copy", p.files[i], p.Out(i, "tif") + "[compression=lzw]"});
        }
        return list;
    });
}

void RotateExif_ours(benchmark::State& state) {
    RunOurs(state, false, [](TBulkImageOptions& o) {
        o.Rotate = true;
        o.Overwrite = true;
    });
}
void RotateExif_reference(benchmark::State& state) {
    // cp to the backup then exiftran in place, per file, four files at a time.
    RunReference(state, false, "sh", [](Pictures& p) {
        QDir().mkpath(p.watch->FPath + "OrigImages");
        std::vector<QStringList> list;
        for (const QString& file : p.files) {
            list.push_back({"-c", "cp \"$1\" \"$2\" && exiftran -ai \"$1\" 2>/dev/null", "sh", file,
                            p.watch->FPath + "OrigImages/" + QFileInfo(file).fileName() + ".orig"});
        }
        return list;
    });
}

// The updater writes caption, keywords, rating and date; the backups exist already. With
// thenSync, `sync -f` follows on both sides, so both have their files on disk when the clock stops.
void MetadataRun_ours(benchmark::State& state, bool thenSync) {
    Pictures pics(false);
    TImageWindowServices services;
    services.LibraryIndex = [&] { return &pics.index; };
    services.CurrentIndex = [&] { return &pics.index; };
    services.HasCurrentView = [] { return true; };
    services.CurrentSelection = [&] { return pics.picts; };
    SetImageWindowServices(services);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pics.Reset();
        for (TPict* p : pics.picts) {
            p->caption = QString("Caption %1").arg(++round);
            p->FKeywordList = {"sea", "boat"};
            p->SetRating(4);
            p->Data.pict_date = 44000.5;
            p->SaveBackupFile(pics.index.GetPicBackupFilename(p));
        }
        // The backups, made after the copies' sync, reach the disk before the clock starts too.
        SyncFileSystemOf(pics.watch->FPath);
        TFormExifUpdater form;
        form.Parallelism = kParallel;
        form.FormShow();
        for (QCheckBox* box :
             {form.cbUpdateCaption, form.cbUpdateKeywords, form.cbUpdateRatings, form.cbUpdateDate}) {
            box->setChecked(true);
        }
        for (QCheckBox* box : {form.cbUpdateAuthor, form.cbUpdateComment, form.cbUpdateCopyright}) {
            box->setChecked(false);
        }
        state.ResumeTiming();
        form.BtnGoClick();
        if (thenSync) {
            SyncFileSystemOf(pics.watch->FPath);
        }
        if (form.Updated() != FileCount()) {
            state.SkipWithError("not every file was updated");
        }
    }
    SetImageWindowServices({});
}
void MetadataRun_reference(benchmark::State& state, bool thenSync) {
    if (QStandardPaths::findExecutable("exiv2").isEmpty()) {
        state.SkipWithError("exiv2 is not installed");
        return;
    }
    Pictures pics(false);
    QTemporaryDir dir;
    const QString commands = dir.path() + "/cmd.txt";
    QFile out(commands);
    out.open(QIODevice::WriteOnly);
    out.write("set Iptc.Application2.Caption String Caption\n"
              "set Exif.Image.ImageDescription Ascii Caption\n"
              "add Iptc.Application2.Keywords String sea\n"
              "add Iptc.Application2.Keywords String boat\n"
              "set Xmp.xmp.Rating 4\n"
              "set Exif.Photo.DateTimeOriginal Ascii 2020:06:18 12:00:00\n");
    out.close();
    for (auto _ : state) {
        state.PauseTiming();
        pics.Reset();
        std::vector<QStringList> runs(kParallel, QStringList{"-m", commands});
        for (int i = 0; i < pics.files.size(); ++i) {
            runs[std::size_t(i * kParallel / pics.files.size())] << pics.files[i];
        }
        state.ResumeTiming();
        if (!RunAll("exiv2", runs)) {
            state.SkipWithError("exiv2 failed");
        }
        if (thenSync) {
            SyncFileSystemOf(pics.watch->FPath);
        }
    }
}
void Metadata_ours(benchmark::State& state) {
    MetadataRun_ours(state, false);
}
void Metadata_reference(benchmark::State& state) {
    MetadataRun_reference(state, false);
}
void MetadataSynced_ours(benchmark::State& state) {
    MetadataRun_ours(state, true);
}
void MetadataSynced_reference(benchmark::State& state) {
    MetadataRun_reference(state, true);
}

// One step of the brightness slider on the manual-adjust page of a 24 MP picture.
void SliderStep(benchmark::State& state) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/big.jpg";
    Detailed(6000, 4000).save(file, "JPEG", 90);
    TFormFixPhoto form;
    form.SetFiles(file, {});
    form.resize(1200, 800);
    form.show();
    form.Timer1Timer();
    form.ActionManualAdjust->trigger();
    int value = 0;
    for (auto _ : state) {
        value = value >= 90 ? -90 : value + 10;
        form.tbBrightness->setValue(value);
    }
    form.BtnManualCancel->click();
}

BENCHMARK(Resize_ours)
    ->Name("Resize_to_1600x1200/ours")
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(Resize_reference)
    ->Name("Resize_to_1600x1200/reference")
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(PngToTiff_ours)
    ->Name("PNG_to_TIFF_LZW/ours")
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(PngToTiff_reference)
    ->Name("PNG_to_TIFF_LZW/reference")
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(RotateExif_ours)
    ->Name("Rotate_by_EXIF_overwrite/ours")
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(RotateExif_reference)
    ->Name("Rotate_by_EXIF_overwrite/reference")
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(Metadata_ours)
    ->Name("Update_metadata/ours")
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(Metadata_reference)
    ->Name("Update_metadata/reference")
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(MetadataSynced_ours)
    ->Name("Update_metadata_then_sync/ours")
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(MetadataSynced_reference)
    ->Name("Update_metadata_then_sync/reference")
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(SliderStep)->Name("Manual_adjust_step_24MP/ours")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    TBenchHome home;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const TPictureModule pictures;
    TQuietBoxes boxes;
    SetDialogPrompter(&boxes);
    WarmUpAsTheProgramIs();
    const int result = RunRatioBenchmarks(argc, argv);
    SetDialogPrompter(nullptr);
    return result;
}
