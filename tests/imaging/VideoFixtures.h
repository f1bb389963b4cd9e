#pragma once
// Clips and reference frames made with the ffmpeg command-line tool from its test sources, in a
// temporary folder, for the video tests.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>

namespace videofixtures {

// Runs ffmpeg quietly with the arguments; true when it succeeded.
inline bool RunFfmpeg(const QStringList& args) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + args);
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

// A test-pattern clip of the given size, rate and length, with a sine tone when asked.
inline bool MakeClip(const QString& path, int width, int height, int rate, double seconds,
                     const QStringList& encoder = {"-c:v", "libx264", "-pix_fmt", "yuv420p"},
                     bool withSound = false) {
    QStringList args{"-f", "lavfi", "-i",
                     QStringLiteral("testsrc=size=%1x%2:rate=%3:duration=%4")
                         .arg(width)
                         .arg(height)
                         .arg(rate)
                         .arg(seconds)};
    if (withSound) {
        args << "-f"
             << "lavfi"
             << "-i" << QStringLiteral("sine=frequency=440:duration=%1").arg(seconds);
    }
    return RunFfmpeg(args + encoder + QStringList{path});
}

// Frame number n of a clip as ffmpeg itself decodes it (rotation applied), as a picture.
inline QImage ReferenceFrame(const QString& clip, int n, const QString& scratchPng) {
    if (!RunFfmpeg(
            {"-i", clip, "-vf", QStringLiteral("select=eq(n\\,%1)").arg(n), "-frames:v", "1", scratchPng})) {
        return {};
    }
    QImage frame(scratchPng);
    QFile::remove(scratchPng);
    return frame.convertToFormat(QImage::Format_RGB888);
}

// Mean absolute difference per colour channel of two same-sized pictures (255 when the sizes differ).
inline double MeanDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) {
        return 255;
    }
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i) {
            sum += std::abs(int(p[i]) - int(q[i]));
        }
    }
    return sum / (double(x.width()) * x.height() * 3);
}

// The clips the tests share, made on first use in one temporary folder per test program:
// "clip.mp4" and "clip.mov" (320x240, 10 frames a second, 5 s, with sound), "silent.mp4",
// "odd.avi" (322 pixels wide, so its rows carry padding), "tone.wav" (sound only),
// "rotated.mp4" (shown turned a quarter), "wide.mkv" (pixels twice as wide as high),
// "empty.mp4" (no bytes), "garbage.mp4" (random bytes) and "truncated.mp4" (half a clip).
inline QString Clip(const QString& name) {
    static QTemporaryDir folder(QDir::tempPath() + "/ambrelis-clips-XXXXXX");
    const QString path = folder.path() + "/" + name;
    if (QFileInfo::exists(path)) {
        return path;
    }
    const QStringList mpeg4{"-c:v", "mpeg4", "-q:v", "3"};
    const QStringList x264{"-c:v", "libx264", "-pix_fmt", "yuv420p"};
    bool made = false;
    if (name == "clip.mp4" || name == "clip.mov") {
        made = MakeClip(path, 320, 240, 10, 5, x264 + QStringList{"-c:a", "aac", "-shortest"}, true);
    } else if (name == "silent.mp4") {
        made = MakeClip(path, 320, 240, 10, 5, x264);
    } else if (name == "odd.avi") {
        made = MakeClip(path, 322, 240, 10, 3, mpeg4);
    } else if (name == "tone.wav") {
        made = RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", path});
    } else if (name == "rotated.mp4") {
        made = RunFfmpeg({"-i", Clip("silent.mp4"), "-c", "copy", "-metadata:s:v:0", "rotate=90", path});
    } else if (name == "wide.mkv") {
        made = MakeClip(path, 320, 240, 10, 3, x264 + QStringList{"-vf", "setsar=2"});
    } else if (name == "empty.mp4") {
        QFile f(path);
        made = f.open(QIODevice::WriteOnly);
    } else if (name == "garbage.mp4") {
        QByteArray bytes(64 * 1024, 0);
        QRandomGenerator rng(42);
        for (char& c : bytes) {
            c = char(rng.bounded(256));
        }
        QFile f(path);
        made = f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    } else if (name == "truncated.mp4") {
        QFile whole(Clip("clip.mp4"));
        QFile f(path);
        made = whole.open(QIODevice::ReadOnly) && f.open(QIODevice::WriteOnly) &&
               f.write(whole.read(whole.size() / 2)) > 0;
    }
    return made ? path : QString();
}

// A reference frame of one of the shared clips.
inline QImage ClipFrame(const QString& name, int n) {
    return ReferenceFrame(Clip(name), n, QFileInfo(Clip(name)).path() + "/reference.png");
}

} // namespace videofixtures
