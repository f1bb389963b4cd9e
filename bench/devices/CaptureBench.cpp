// Capturing 300 12-megapixel camera JPEGs (each with the small EXIF preview cameras write) from
// gphoto2's directory camera, every picture chosen and kept in its own format: each lands in the
// import folder under its import name, joins the library and gets its thumbnail. The reference
// is the gphoto2 tool getting all files of the same camera into another folder.
#include "common/BenchCard.h"
#include "common/RatioReporter.h"

#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "devices/capture/CameraCapture.h"
#include "platform/camera/CvWia.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <optional>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kPictures = 300;

// The card: 300 distinct dense 4000 x 3000 pictures, each with its EXIF date and preview.
QString Card() {
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        made = true;
        MakeBenchCard(dir.path(), {.Folders = 1,
                                   .PerFolder = kPictures,
                                   .Width = 4000,
                                   .Height = 3000,
                                   .FolderSuffix = QStringLiteral("BENCH"),
                                   .Dcim = true,
                                   .Dense = true});
    }
    return dir.path();
}

class BenchLibrary : public TCaptureLibrary {
public:
    TCvIndexFile Ndx;
    TCvIndexFile& Index() override { return Ndx; }
    TCvDB* Db() override { return nullptr; }
    // The library's thumbnail size (the ThumbSize preference's default).
    int ThumbSize() const override { return 180; }
    TPictureBatch* Batch(const QString&, const QString&) override { return nullptr; }
    void PictureAdded(TPict&) override { ++Added; }
    int Added = 0;
};

// Each timed run starts with the disk caught up, so that neither side pays for the other's
// writes, and the folder it filled is removed outside the timing.
void Settle(std::optional<QTemporaryDir>& out) {
    out.reset();
    out.emplace();
    ::sync();
}

void Capture_ours(benchmark::State& state) {
    Card();
    std::optional<QTemporaryDir> out;
    for (auto _ : state) {
        state.PauseTiming();
        Settle(out);
        TCaptureSettings device;
        device.Name = "Directory Browse";
        device.ImportFolder = out->path() + "/";
        device.ImportFormat = cfWiaNative;
        auto library = std::make_unique<BenchLibrary>();
        auto wia = std::make_unique<TCvWia>(QString(), CreateGphoto2Backend(), false);
        TCameraInfo info;
        info.Model = "Directory Browse";
        info.Port = "disk:" + Card();
        info.Properties = {{"Name", 8, info.Model}};
        wia->Devices.push_back(std::make_unique<TCvWiaDevice>(*wia, info));
        state.ResumeTiming();
        TCameraCapture capture(*wia, device, *library);
        try {
            capture.LoadImageList(nullptr);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        if (library->Added != kPictures) {
            state.SkipWithError(("captured " + std::to_string(library->Added)).c_str());
            return;
        }
    }
}

void Capture_reference(benchmark::State& state) {
    Card();
    std::optional<QTemporaryDir> out;
    for (auto _ : state) {
        state.PauseTiming();
        Settle(out);
        QProcess run;
        run.setWorkingDirectory(out->path());
        state.ResumeTiming();
        run.start("gphoto2", {"--camera", "Directory Browse", "--port", "disk:" + Card(), "--get-all-files"});
        run.waitForFinished(-1);
        if (QDir(out->path()).entryList(QDir::Files).size() != kPictures) {
            state.SkipWithError("gphoto2 did not get every file");
            return;
        }
    }
}

} // namespace

// One run a repetition; the repetitions of both sides are interleaved at random (unless the
// command line says otherwise) and the ratio is that of the medians.
BENCHMARK(Capture_ours)
    ->Name("Camera300/ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseRealTime();
BENCHMARK(Capture_reference)
    ->Name("Camera300/reference")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseRealTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const TPictureModule pictures;
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    args.push_back(nullptr);
    return RunRatioBenchmarks(count, args.data());
}
