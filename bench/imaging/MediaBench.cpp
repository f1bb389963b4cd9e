// The frame at 2.5 s of a generated 1080p, 10-second clip, as the thumbnail builder and the
// frame chooser take it, beside the ffmpeg command-line tool writing the same frame to a file.
// Two clips: one with a key frame every second, as phones and cameras record, and one with the
// encoder's default of a key frame every 250 frames, where 75 frames lead up to the one asked.
#include "imaging/video/LibVideoFrameGrabber.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct BenchClip {
    const char* Name;
    const char* KeyFrameInterval;
    QString Path;
};

QString gScratch;

bool RunFfmpeg(const QStringList& args) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + args);
    return ffmpeg.waitForFinished(300000) && ffmpeg.exitCode() == 0;
}

// One whole job: a new front opens the clip and grabs the frame.
void GrabOnce(const QString& clip) {
    TVideoFrameGrabber front;
    front.SetFilename(clip);
    front.SetSecondsOffset(2.5);
    QImage frame;
    front.GrabFrame(frame);
    if (frame.size() != QSize(1920, 1080)) {
        std::fprintf(stderr, "wrong frame size\n");
        std::exit(1);
    }
    benchmark::DoNotOptimize(frame.constBits());
}

void FfmpegToolOnce(const QString& clip) {
    RunFfmpeg({"-ss", "2.5", "-i", clip, "-frames:v", "1", gScratch});
}

// The frame chooser moves its slider on a front that stays open.
void FrameOnAnOpenFront(benchmark::State& state, const QString& clip) {
    TVideoFrameGrabber front;
    front.SetFilename(clip);
    double at = 0.5;
    for (auto _ : state) {
        front.SetSecondsOffset(at);
        QImage frame;
        front.GrabFrame(frame);
        benchmark::DoNotOptimize(frame.constBits());
        at = at >= 9 ? 0.5 : at + 1.7;
    }
}

double ProcessCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

struct Timing {
    double MedianMs = 0;
    double CpuMsPerRun = 0; // every thread of this process, so it does not depend on other load
};

template <class F> Timing Measure(F&& job, int runs) {
    std::vector<double> times;
    const double cpuBefore = ProcessCpuMs();
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        job();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], (ProcessCpuMs() - cpuBefore) / runs};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir folder(QDir::tempPath() + "/ambrelis-bench-media-XXXXXX");
    gScratch = folder.path() + "/frame.bmp";
    std::vector<BenchClip> clips{{"camera (key frame each second)", "30", {}},
                                 {"encoder default (key frame each 250)", "250", {}}};
    for (BenchClip& clip : clips) {
        clip.Path = folder.path() + "/clip1080-g" + clip.KeyFrameInterval + ".mp4";
        if (!RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=10", "-f", "lavfi",
                        "-i", "sine=frequency=440:duration=10", "-c:v", "libx264", "-g",
                        clip.KeyFrameInterval, "-pix_fmt", "yuv420p", "-c:a", "aac", clip.Path})) {
            std::fprintf(stderr, "could not make the 1080p clip with ffmpeg\n");
            return 1;
        }
        const QString path = clip.Path;
        const std::string suffix = std::string("/g") + clip.KeyFrameInterval;
        benchmark::RegisterBenchmark(("FrameAt2.5s" + suffix).c_str(), [path](benchmark::State& state) {
            for (auto _ : state) {
                GrabOnce(path);
            }
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("FrameOnAnOpenFront" + suffix).c_str(), [path](
                                                                                  benchmark::State& state) {
            FrameOnAnOpenFront(state, path);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("FfmpegToolFrameAt2.5s" + suffix).c_str(),
                                     [path](benchmark::State& state) {
                                         for (auto _ : state) {
                                             FfmpegToolOnce(path);
                                         }
                                     })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nframe at 2.5 s of a 1080p 10 s clip, median of 15 whole jobs (open and grab), %d cores:\n",
                QThread::idealThreadCount());
    for (const BenchClip& clip : clips) {
        const Timing ours = Measure([&] { GrabOnce(clip.Path); }, 15);
        const Timing tool = Measure([&] { FfmpegToolOnce(clip.Path); }, 15);
        std::printf("  %-38s ours %6.1f ms (CPU %6.1f ms; target under 150 ms: %s)  ffmpeg tool %6.1f ms  "
                    "ratio %.2f\n",
                    clip.Name, ours.MedianMs, ours.CpuMsPerRun, ours.MedianMs < 150 ? "met" : "MISSED",
                    tool.MedianMs, ours.MedianMs / tool.MedianMs);
    }
    return 0;
}
