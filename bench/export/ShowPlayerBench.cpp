// The player on a 1,000-slide show: the next slide read from the show file and painted, against
// djpeg decoding that slide's JPEG.
#include "ShowFixtures.h"
#include "common/BenchHome.h"
#include "common/RatioReporter.h"
#include "export/slideshow/SaveShowProgram.h"
#include "slideplayer/FormSlideShowStub.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kSlides = 1000;
QString gShow, gSlide;

void NextSlide(benchmark::State& state) {
    // The show is opened once, outside the loop, so the cost of opening it stays out of the time
    // per slide.
    TFormSlideShowStub form({}, gShow);
    if (!form.StartupError.isEmpty()) {
        state.SkipWithError(form.StartupError.toStdString().c_str());
        return;
    }
    form.resize(1280, 1040);
    form.show();
    // Lets the pending show and paint events run now instead of inside the first timed step.
    QApplication::processEvents();
    for (auto _ : state) {
        form.Show().StepNext();
        // repaint() draws at once, where update() would only queue the painting and leave it out
        // of the measurement.
        form.PaintBox1->repaint();
    }
    // Compares with the width of the generated slide, so a run that loaded no picture is reported
    // as an error and not as a fast time.
    if (form.Show().Image.width() != 1280) {
        state.SkipWithError("no slide");
    }
}

void Djpeg(benchmark::State& state) {
    for (auto _ : state) {
        QProcess djpeg;
        // The decoded pixels are discarded, so no disk writing is timed, though starting the
        // process is.
        djpeg.start("djpeg", {"-outfile", "/dev/null", gSlide});
        if (!djpeg.waitForFinished(60000) || djpeg.exitCode() != 0) {
            state.SkipWithError("djpeg failed");
            return;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    TBenchHome home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QApplication app(argc, argv);
    QTemporaryDir folder(QDir::tempPath() + "/ambrelis-bench-player-XXXXXX");
    gSlide = folder.path() + "/slide.jpg";
    if (!WriteCameraJpeg(gSlide, 1280, 1024)) {
        std::fprintf(stderr, "could not write the slide\n");
        return 1;
    }
    TCvSlideshow show;
    show.ImageSize = 5; // the slide's bytes as they are, so every slide costs the same
    for (int i = 0; i < kSlides; ++i) {
        show.Files << gSlide;
    }
    const QString stub = folder.path() + "/stub";
    QFile stubFile(stub);
    stubFile.open(QIODevice::WriteOnly);
    // Filler is enough for the stub, because NextSlide opens the finished file through the form
    // and does not execute it.
    stubFile.write(QByteArray(4096, 'E'));
    // Closing flushes the buffered bytes, which must be on disk before SaveShowProgram uses the
    // stub.
    stubFile.close();
    gShow = folder.path() + "/show.run";
    SaveShowProgram(show, stub, gShow);
    // Fifty steps stay well below the 1,000 slides.
    benchmark::RegisterBenchmark("NextSlide1000/ours", NextSlide)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(50);
    benchmark::RegisterBenchmark("NextSlide1000/reference", Djpeg)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(50);
    return RunRatioBenchmarks(argc, argv);
}
