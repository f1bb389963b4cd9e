// The full-screen viewer in a 1920x1080 window, offscreen, on 24-megapixel camera JPEGs:
// - Page Down until the next picture is painted at fit, against vipsthumbnail --size 1920x1080 on
//   the same file (shrink-on-load, the fastest way to a screen-sized image);
// - Page Down at 100 % until the full image is ready, against djpeg decoding the whole file.
// Both sides run in one program, one file after the other.
#include "common/BenchHome.h"
#include "common/BenchPhotos.h"
#include "common/RatioReporter.h"

#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "controls/viewer/PicViewer.h"
#include "dialogs/viewer/PicFullScn.h"
#include "imaging/LibImageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// The benchmarks make 12 rounds, so four files are each visited three times.
constexpr int kFiles = 4;
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Camera-sized pictures with detail everywhere (about 1.5 MB each), made once per run.
const QStringList& Files() {
    // Declared before files and kept until the program exits, so the paths handed out stay valid
    // for every benchmark.
    static QTemporaryDir dir;
    static const QStringList files = [] {
        QStringList made;
        for (int i = 0; i < kFiles; ++i) {
            // Seeds 12345 to 12348 and last arguments 0, 40, 80 and 120 give each file its own
            // content.
            const QImage image = WavyPhoto(kWidth, kHeight, 12345 + quint32(i), 40 * i);
            const QString path = dir.path() + QString("/IMG_%1.JPG").arg(i);
            image.save(path, "JPEG", 90);
            made << path;
        }
        return made;
    }();
    return files;
}

// Polls the condition while letting the event loop run, so that timers and queued calls can make
// it true. A condition that already holds returns at once without handling events. The 30-second
// limit is checked between rounds of events, so one slow handler can overrun it.
bool WaitFor(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > 30000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The viewer shown windowed at 1920x1080 on the pictures, cycling, at the start-up zoom given.
struct Viewer {
    // Declared before form, so it is destroyed after it: the form is given a pointer to this
    // library. The pointers in picts come from AddNewPic, which takes over the created pictures.
    TCvIndexFile library;
    TFormPicFullScn form;
    std::vector<TPict*> picts;

    explicit Viewer(int startupPercent) {
        for (const QString& file : Files()) {
            picts.push_back(library.AddNewPic(TPict::CreateWithInit(file), true));
        }
        // Set before StartFullScn so that the viewer can start with these values. The percentage
        // is captured by value because the function outlives the constructor's parameter. Cycling
        // is needed since 12 page turns run past the end of four files.
        form.Host.LoadPrefs = [startupPercent](TFullScnPrefs& prefs) {
            prefs.CycleSlideShow = true;
            prefs.FSStartupSize = startupPercent;
            prefs.FSShowThumbnails = false;
            prefs.DispCaptionBar = false;
        };
        form.SetWindowMode(false);
        form.SetWindowedBounds(QRect(0, 0, 1920, 1080));
        form.StartFullScn(picts, &library, nullptr, 0);
        WaitFor([&] { return form.isVisible(); });
        form.SetWindowMode(false);
        form.TimerDisplayTimer();
        // The first picture's full load is waited for here, so that it does not run into the first
        // timed page turn.
        WaitFor([&] { return form.FullImageLoaded(); });
    }
    ~Viewer() { form.close(); }
};

void PageDownAtFit_ours(benchmark::State& state) {
    Files();
    // Start-up size 0 means fit. Making the files, opening the window and loading the first
    // picture all happen before the loop, off the clock.
    Viewer viewer(0);
    for (auto _ : state) {
        viewer.form.OnNextPicture();
        viewer.form.TimerDisplayTimer();
        // repaint() paints before it returns, where update() would only queue the work, so the
        // painting falls inside the timed part.
        viewer.form.Viewer->repaint();
        state.PauseTiming();
        // Overwritten each round, so the report shows the last value. A width below 6000 means the
        // first paint used a reduced image.
        state.counters["first_paint_px"] = viewer.form.Viewer->ImageBox().ImageWidth();
        // The full image that follows is not part of this figure; it must not run into the next.
        if (!WaitFor([&] { return viewer.form.FullImageLoaded(); }) ||
            viewer.form.DisplayedFile() != viewer.form.GetCurPic()->FileName()) {
            state.SkipWithError("the picture was not shown");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["viewer_px"] = viewer.form.Viewer->width();
}
BENCHMARK(PageDownAtFit_ours)
    ->Name("PageDownPaintedAtFit/ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(12)
    ->UseRealTime();

// Waits without a time limit. A program that cannot start, crashes or returns a non-zero code
// gives false. Starting the process is part of the time the reference benchmarks measure.
bool Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

void PageDownAtFit_reference(benchmark::State& state) {
    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    if (vips.isEmpty()) {
        state.SkipWithError("vipsthumbnail is not installed (libvips-tools)");
        return;
    }
    QTemporaryDir out;
    int i = 0;
    for (auto _ : state) {
        // i runs from 0 to 11, so the index goes 0, 1, 2, 3 three times, the same mix of files as
        // the cycling viewer.
        const QString file = Files()[(i++) % kFiles];
        // vipsthumbnail replaces %s with the file's base name, so IMG_0.JPG becomes tn_IMG_0.jpg,
        // overwritten on later rounds. Encoding and writing that small JPEG count in this figure.
        if (!Run(vips, {"--size", "1920x1080", file, "-o", out.path() + "/tn_%s.jpg"})) {
            state.SkipWithError("vipsthumbnail failed");
            break;
        }
    }
}
BENCHMARK(PageDownAtFit_reference)
    ->Name("PageDownPaintedAtFit/reference")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(12)
    ->UseRealTime();

void FullImageFor100_ours(benchmark::State& state) {
    Files();
    Viewer viewer(100);
    for (auto _ : state) {
        viewer.form.OnNextPicture();
        viewer.form.TimerDisplayTimer();
        // The wait stays on the clock here, unlike in the fit benchmark, because the full image is
        // what is being measured. No repaint is forced. Zoom entry 0 counts as a failure even if
        // the image has loaded.
        if (!WaitFor([&] { return viewer.form.FullImageLoaded(); }) ||
            viewer.form.cbZoom->currentIndex() == 0) {
            state.SkipWithError("the full image did not arrive");
            break;
        }
    }
}
BENCHMARK(FullImageFor100_ours)
    ->Name("FullImageReadyFor100/ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(12)
    ->UseRealTime();

void FullImageFor100_reference(benchmark::State& state) {
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    if (djpeg.isEmpty()) {
        state.SkipWithError("djpeg is not installed (libjpeg-turbo-progs)");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        // Writing to /dev/null keeps disk output out of the figure, leaving process start, reading
        // and decoding.
        if (!Run(djpeg, {"-outfile", "/dev/null", Files()[(i++) % kFiles]})) {
            state.SkipWithError("djpeg failed");
            break;
        }
    }
}
BENCHMARK(FullImageFor100_reference)
    ->Name("FullImageReadyFor100/reference")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(12)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    const TBenchHome home;
    // Must precede QApplication, which picks its platform plugin when constructed. A value already
    // set by the user is kept, so the run can also be watched on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const TPictureModule pictures;
    return RunRatioBenchmarks(argc, argv);
}
