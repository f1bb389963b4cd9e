// The frame chooser's frame at a new track-bar position, offscreen at 1920x1080: the dialog open
// on a generated 1080p, 10-second clip, the bar moved and the dialog painted, against
// `ffmpeg -ss T -i clip -frames:v 1 f.bmp` at the same positions. Two clips: a key frame every
// second, as phones and cameras record, and the encoder's default of one every 250 frames.
#include "common/BenchHome.h"
#include "common/RatioReporter.h"
#include "controls/viewer/PicViewer.h"
#include "dialogs/viewer/ChooseVideoFrame.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QProcess>
#include <QSlider>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QString gScratch;

bool RunFfmpeg(const QStringList& args) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + args);
    return ffmpeg.waitForFinished(300000) && ffmpeg.exitCode() == 0;
}

// Track-bar positions visited in turn, so that each frame is at a new place in the clip.
constexpr int kPositions[] = {7, 63, 24, 88, 41, 15, 72, 50, 95, 33};

void Chooser(benchmark::State& state, const QString& clip) {
    TFormChooseVideoFrame form(clip, 0.0);
    form.show();
    QApplication::processEvents();
    if (form.Duration() <= 0) {
        state.SkipWithError("the clip did not open");
        return;
    }
    std::size_t next = 0;
    for (auto _ : state) {
        form.TrackBar1->setValue(kPositions[next++ % std::size(kPositions)]);
        form.repaint();
        if (form.Viewer->ImageBox().ImageWidth() != 1920) {
            state.SkipWithError("no frame");
            return;
        }
    }
}

void FfmpegTool(benchmark::State& state, const QString& clip) {
    std::size_t next = 0;
    for (auto _ : state) {
        const double at = kPositions[next++ % std::size(kPositions)] / 100.0 * 10.0;
        if (!RunFfmpeg({"-ss", QString::number(at, 'f', 2), "-i", clip, "-frames:v", "1", gScratch})) {
            state.SkipWithError("ffmpeg failed");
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
    QTemporaryDir folder(QDir::tempPath() + "/ambrelis-bench-dialogs-XXXXXX");
    gScratch = folder.path() + "/f.bmp";
    for (const char* gop : {"30", "250"}) {
        const QString clip = folder.path() + "/clip1080-g" + gop + ".mp4";
        if (!RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=10", "-c:v", "libx264",
                        "-g", gop, "-pix_fmt", "yuv420p", clip})) {
            std::fprintf(stderr, "could not make the 1080p clip with ffmpeg\n");
            return 1;
        }
        const std::string name = std::string("FrameAtNewTrackBarPosition/g") + gop;
        benchmark::RegisterBenchmark((name + "/ours").c_str(),
                                     [clip](benchmark::State& s) { Chooser(s, clip); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(30);
        benchmark::RegisterBenchmark((name + "/reference").c_str(),
                                     [clip](benchmark::State& s) { FfmpegTool(s, clip); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(30);
    }
    return RunRatioBenchmarks(argc, argv);
}
