#pragma once
// Clips for the player tests, made with ffmpeg's test sources in a temporary folder.
#include "controls/players/LibQuickTimePlayer.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace videofixture {

// A clip of the given length with a 320x240 picture and a sine tone; empty when ffmpeg is missing.
inline QString MakeClip(const QTemporaryDir& dir, const QString& name, double seconds = 0.5) {
    if (!QFile::exists("/usr/bin/ffmpeg")) {
        return QString();
    }
    const QString path = dir.filePath(name);
    const int rc = QProcess::execute("/usr/bin/ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                                         "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i",
                                                         "sine=frequency=440", "-t", QString::number(seconds),
                                                         "-pix_fmt", "yuv420p", path});
    return rc == 0 ? path : QString();
}

// Why a test cannot play here, or empty when it can.
inline QString NoPlaybackReason() {
    if (!TQuickTimePlayer::QuickTimeSupported()) {
        return "Qt Multimedia has no media back end on this machine";
    }
    if (!QFile::exists("/usr/bin/ffmpeg")) {
        return "ffmpeg is not installed; it makes the test clips";
    }
    return QString();
}

} // namespace videofixture
