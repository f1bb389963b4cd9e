// Photo shows. Rendering a 60-second 1280x720 show of 15 prepared pictures of 4 s with 1 s
// transitions (fades and wipes) and a 60-second WAV to WMV, against ffmpeg joining the same
// frames, looped, with its xfade filter and the same encoders and rates. Preparing 15 camera
// pictures of 24 megapixels at 1280x720, against vipsthumbnail on all cores. And the share of
// preview frames shown in time on one core.
#include "ShowFixtures.h"
#include "common/BenchHome.h"
#include "common/BenchPhotos.h"
#include "common/RatioReporter.h"
#include "export/photoshow/DxSlideshow.h"
#include "export/photoshow/DxTimeLine.h"
#include "platform/editing/ShowRenderer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

// ShowTimeline and RenderReference index gFrames, kWipes and kXfade up to this count, so all three
// need at least 15 entries.
constexpr int kPictures = 15;
QString gFolder;
QStringList gFrames;  // prepared 1280x720 pictures
QStringList gCameras; // 24-megapixel camera pictures
QString gWav;

// Picture i shows from 4i - 0.5 to 4(i + 1) + 0.5 (clipped to the show), its transition over
// the first second of that; the wipes alternate with fades.
const int kWipes[] = {0, 1, 0, 119, 0, 22, 0, 201, 0, 301, 0, 7, 0, 41, 0};
// Entry i leads into picture i and pairs with kWipes[i], so the two tables must be changed
// together. Entry 0 is not read in either, as the first picture has no transition.
const char* const kXfade[] = {"fade", "wipeleft", "fade", "circleopen", "fade", "horzopen", "fade", "radial",
                              "fade", "wipedown", "fade", "rectcrop",   "fade", "diagbr",   "fade"};

// Gives every picture a track of its own so that neighbours can overlap: picture 0 ends at 4.5 and
// picture 1 starts at 3.5, and the second between them is the transition. The video group goes in
// first and the audio group last, an order PreviewInTime relies on.
TEdTimeline ShowTimeline() {
    TEdTimeline t;
    TEdGroup video;
    video.Width = 1280;
    video.Height = 720;
    for (int i = 0; i < kPictures; ++i) {
        TEdTrack track;
        TEdClip clip;
        // The clipping only matters at the ends: picture 0 would start at -0.5 and picture 14
        // would stop at 60.5.
        clip.Start = std::max(0.0, 4.0 * i - 0.5);
        clip.Stop = std::min(60.0, 4.0 * (i + 1) + 0.5);
        clip.Source = gFrames[i];
        track.Clips.push_back(clip);
        if (i > 0) {
            TEdTransition tr;
            tr.Start = clip.Start;
            tr.Stop = clip.Start + 1;
            tr.Fade = kWipes[i] == 0;
            tr.MaskNum = kWipes[i];
            track.Transitions.push_back(tr);
        }
        video.Tracks.push_back(track);
    }
    t.Groups.push_back(video);
    TEdGroup audio;
    audio.Type = TEdGroupType::Audio;
    TEdTrack music;
    TEdClip song;
    song.Stop = 60;
    song.Source = gWav;
    music.Clips.push_back(song);
    audio.Tracks.push_back(music);
    t.Groups.push_back(audio);
    return t;
}

void RenderOurs(benchmark::State& state) {
    // Timeline and settings are built ahead of the loop, so only the rendering is timed.
    const TEdTimeline timeline = ShowTimeline();
    const TEdOutputSettings settings = WmvOutputSettings(WMProfileText(1280, 720, true));
    for (auto _ : state) {
        RenderTimelineToFile(timeline, gFolder + "/ours.wmv", settings, {});
    }
}

// Builds one ffmpeg command that reproduces the timing of ShowTimeline, then times whole runs of
// it, process start included.
void RenderReference(benchmark::State& state) {
    QStringList args{"-v", "error", "-y"};
    QString filter;
    double length = 0;
    for (int i = 0; i < kPictures; ++i) {
        // The end pictures lose half a second to the clipping. Together that makes 4.5 + 13 x 5 +
        // 4.5 = 74 s of input, and the 14 overlaps of 1 s bring it to 60 s.
        const double d = (i == 0 || i == kPictures - 1) ? 4.5 : 5.0;
        // ffmpeg applies these options to the next -i, so they have to be repeated before each
        // picture.
        args << "-loop"
             << "1"
             << "-framerate"
             << "30000/1001"
             << "-t" << QString::number(d) << "-i" << gFrames[i];
        if (i == 0) {
            length = d;
            continue;
        }
        // The filters form a chain: the first joins inputs 0 and 1, and each later one joins the
        // previous result to input i.
        const QString in = i == 1 ? "[0:v]" : QString("[v%1]").arg(i - 1);
        // The offset counts from the start of the joined video so far, whose last second is the
        // overlap. For i = 1 it is 4.5 - 1 = 3.5 and the length grows to 8.5; for i = 2 it is 7.5,
        // the same as 4i - 0.5.
        filter += QString("%1[%2:v]xfade=transition=%3:duration=1:offset=%4[v%2];")
                      .arg(in)
                      .arg(i)
                      .arg(kXfade[i])
                      .arg(length - 1);
        length += d - 1;
    }
    // Drops the semicolon after the last filter, since none follows it.
    filter.chop(1);
    // The pictures are inputs 0 to 14, so the WAV is input 15 and must be added after them; the
    // finished video is the last label, v14.
    args << "-i" << gWav << "-filter_complex" << filter << "-map" << QString("[v%1]").arg(kPictures - 1)
         << "-map" << QString("%1:a").arg(kPictures) << "-c:v"
         << "wmv1"
         << "-b:v"
         << "1368000"
         << "-g"
         << "90"
         << "-pix_fmt"
         << "yuv420p"
         << "-r"
         << "30000/1001"
         << "-c:a"
         << "wmav2"
         << "-b:a"
         << "128040"
         << "-ar"
         << "44100"
         << "-ac"
         << "2"
         << "-f"
         << "asf" << gFolder + "/reference.wmv";
    for (auto _ : state) {
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", args);
        // The limit is ten minutes. The wait also returns false when ffmpeg could not be started.
        if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) {
            state.SkipWithError(("ffmpeg failed: " + ffmpeg.readAllStandardError()).constData());
            return;
        }
    }
}

void PrepareOurs(benchmark::State& state) {
    for (auto _ : state) {
        // A new generator for each iteration, so that no prepared picture is carried over from the
        // one before.
        TDxSlideshowXMLGenerator generator;
        generator.PumpMessages = [] {};
        generator.Width = 1280;
        generator.Height = 720;
        for (const QString& file : gCameras) {
            generator.AddImage()->FileName = file;
        }
        generator.PrepareImages();
    }
}

// Deals the pictures out in turn, one process per core. With 4 cores, process 0 takes pictures 0,
// 4, 8 and 12, and process 3 takes 3, 7 and 11.
void PrepareReference(benchmark::State& state) {
    const int cores = QThread::idealThreadCount();
    QDir().mkpath(gFolder + "/vips");
    for (auto _ : state) {
        std::vector<std::unique_ptr<QProcess>> runs;
        // The second condition keeps a machine with more than 15 cores from starting processes
        // that have no files.
        for (int c = 0; c < cores && c < gCameras.size(); ++c) {
            // vipsthumbnail puts the input's base name in place of %s, so the outputs stay apart
            // because the link names differ.
            QStringList args{"--size", "1280x720", "-o", gFolder + "/vips/%s.jpg"};
            for (int i = c; i < gCameras.size(); i += cores) {
                args << gCameras[i];
            }
            runs.push_back(std::make_unique<QProcess>());
            runs.back()->start("vipsthumbnail", args);
        }
        // Waiting begins only after all processes have been started; waiting in the loop above
        // would run them one after another.
        for (auto& run : runs) {
            if (!run->waitForFinished(600000) || run->exitCode() != 0) {
                state.SkipWithError("vipsthumbnail failed");
                // Leaving here destroys the remaining QProcess objects, which kills those still
                // running.
                return;
            }
        }
    }
}

// Twenty seconds of the preview (five transitions) played on the timer; the share of due frames
// that were drawn.
void PreviewInTime(benchmark::State& state) {
    TEdTimeline timeline = ShowTimeline();
    for (TEdTrack& track : timeline.Groups[0].Tracks) {
        for (TEdClip& c : track.Clips) {
            // Picture 4, for example, would stop at 20.5 and now stops at 20.
            c.Stop = std::min(c.Stop, 20.0);
        }
    }
    // Relies on ShowTimeline adding the audio group last.
    timeline.Groups.pop_back(); // no audio device in a benchmark
    for (auto _ : state) {
        TDxSlideshow show;
        show.PreviewAudio = false;
        show.Timeline.Timeline = timeline;
        TPhotoShowPanel panel;
        panel.resize(1280, 720);
        panel.show();
        show.DisplayCanvas = &panel;
        show.Preview();
        // The preview needs a running event loop to advance, so this one runs until the poll finds
        // the show inactive. The poll can add up to about 50 ms to the measured time, but the
        // counters below are the result that matters.
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!show.IsActive()) {
                loop.quit();
            }
        });
        poll.start(50);
        loop.exec();
        state.counters["shown"] = show.FramesShown();
        state.counters["due"] = show.FramesDue();
        // The lower bound of 1 avoids a division by zero when no frame came due.
        state.counters["in_time_%"] = 100.0 * show.FramesShown() / std::max(1, show.FramesDue());
    }
}

} // namespace

int main(int argc, char** argv) {
    TBenchHome home;
    // Qt picks its platform plugin when the application object is constructed, so this has to come
    // first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Removes the folder and all generated files when main returns, so it must outlive the
    // benchmark run.
    QTemporaryDir folder(QDir::tempPath() + "/ambrelis-bench-photoshow-XXXXXX");
    gFolder = folder.path();
    for (int i = 0; i < kPictures; ++i) {
        const QString frame = gFolder + QString("/frame%1.png").arg(i);
        WavyPhoto(1280, 720, 17u + i, i * 40).save(frame);
        gFrames << frame;
    }
    const QString camera = gFolder + "/camera.jpg";
    if (!WriteCameraJpeg(camera, 6000, 4000)) {
        std::fprintf(stderr, "could not write the camera picture\n");
        return 1;
    }
    for (int i = 0; i < kPictures; ++i) {
        const QString name = gFolder + QString("/IMG_%1.jpg").arg(i, 4, 10, QChar('0'));
        // All 15 names lead to the one JPEG, which is encoded and stored once.
        QFile::link(camera, name);
        gCameras << name;
    }
    gWav = gFolder + "/tune.wav";
    // Blocks until ffmpeg has written the tone, so the WAV is there before a render needs it. Its
    // 60 s match the length of the show.
    QProcess::execute("ffmpeg", {"-v", "quiet", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=60",
                                 "-ac", "2", "-ar", "44100", gWav});
    // Wall-clock time is used because the work may run in other processes or threads, whose time
    // the benchmark thread's own CPU clock would miss.
    benchmark::RegisterBenchmark("Render60s720pWmv/ours", RenderOurs)
        ->Unit(benchmark::kSecond)
        ->Iterations(1)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Render60s720pWmv/reference", RenderReference)
        ->Unit(benchmark::kSecond)
        ->Iterations(1)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Prepare15x24MP/ours", PrepareOurs)
        ->Unit(benchmark::kSecond)
        ->Iterations(1)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Prepare15x24MP/reference", PrepareReference)
        ->Unit(benchmark::kSecond)
        ->Iterations(1)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Preview20s720p", PreviewInTime)->Unit(benchmark::kSecond)->Iterations(1);
    return RunRatioBenchmarks(argc, argv);
}
