/*
 * Produces small media files and measures finished videos by running ffmpeg and ffprobe as
 * separate processes. Each helper blocks until its process ends or a time limit passes, and they
 * share no state. Failures are not raised here: they show up as an empty probe, a null image or a
 * level of 0, so the calling test has to check the values.
 */
#pragma once
// Pictures, music and the probing of rendered videos for the photo-show tests: pictures are
// written with QImage, music with ffmpeg's sine source, and videos are read back with ffprobe
// and ffmpeg.
#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace showfixtures {

inline QString WritePicture(const QString& file, QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    image.save(file);
    return file;
}

// Standard error is appended to standard output because ffmpeg writes its log, including the
// astats report, to standard error. The exit code is not passed on.
inline QByteArray Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    return p.readAllStandardOutput() + p.readAllStandardError();
}

inline QString WriteSineWav(const QString& file, double seconds) {
    Run("ffmpeg", {"-v", "quiet", "-y", "-f", "lavfi", "-i",
                   QString("sine=frequency=440:duration=%1").arg(seconds), "-ac", "2", file});
    return file;
}

struct TProbe {
    QString Format;
    QJsonObject Video, Audio;
    double Duration = 0;
};

inline TProbe Probe(const QString& file) {
    QProcess p;
    p.start("ffprobe", {"-v", "quiet", "-print_format", "json", "-show_format", "-show_streams", file});
    p.waitForFinished(60000);
    const QJsonObject root = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    TProbe probe;
    probe.Format = root["format"].toObject()["format_name"].toString();
    probe.Duration = root["format"].toObject()["duration"].toString().toDouble();
    // Streams are sorted by type into two places: video goes to Video, anything else to Audio. If
    // several streams fall into one place, the last one stays; a missing kind leaves its object
    // empty.
    for (const auto& s : root["streams"].toArray()) {
        const QJsonObject stream = s.toObject();
        (stream["codec_type"].toString() == "video" ? probe.Video : probe.Audio) = stream;
    }
    return probe;
}

// The frame shown at a time, decoded by ffmpeg.
inline QImage FrameAt(const QString& file, double seconds) {
    QProcess p;
    // With -ss before -i ffmpeg seeks in the input. The single frame comes back as PNG through
    // standard output, so no temporary file is needed.
    p.start("ffmpeg", {"-v", "quiet", "-ss", QString::number(seconds), "-i", file, "-frames:v", "1", "-f",
                       "image2pipe", "-vcodec", "png", "-"});
    p.waitForFinished(60000);
    QImage image;
    image.loadFromData(p.readAllStandardOutput(), "PNG");
    return image;
}

// The RMS level (dB) of the audio between two times.
inline double RmsLevel(const QString& file, double from, double length) {
    // The third argument is a length, not an end time: from 2 with length 3 measures 2 s to 5 s.
    // The log level must be info, since astats reports through the log.
    const QString out = QString::fromUtf8(
        Run("ffmpeg", {"-v", "info", "-ss", QString::number(from), "-t", QString::number(length), "-i", file,
                       "-vn", "-af", "astats=measure_perchannel=none", "-f", "null", "-"}));
    // The last match is taken, and 13 is the length of the searched text, so the rest starts at
    // the number.
    const int at = out.lastIndexOf("RMS level dB:");
    if (at < 0) {
        return 0;
    }
    const QString rest = out.mid(at + 13).trimmed();
    // Digital silence has a level of minus infinity; -200 gives callers a finite number to
    // compare.
    if (rest.startsWith("-inf")) {
        return -200;
    }
    return rest.section(QRegularExpression("\\s"), 0, 0).toDouble();
}

} // namespace showfixtures
