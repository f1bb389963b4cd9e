/*
 * Reports the versions of the FFmpeg libraries in use and whether libavcodec knows an encoder by a
 * given name.
 */
#include "platform/media/MediaVersions.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

namespace {
// The packed number holds major, minor and micro in 16, 8 and 8 bits: 0x3C1F66 gives 60.31.102.
QString VersionOf(unsigned version) {
    return QStringLiteral("%1.%2.%3")
        .arg(AV_VERSION_MAJOR(version))
        .arg(AV_VERSION_MINOR(version))
        .arg(AV_VERSION_MICRO(version));
}
} // namespace

QString FFmpegVersionText() {
    return QStringLiteral("FFmpeg %1 (libavformat %2, libavcodec %3)")
        .arg(QString::fromUtf8(av_version_info()), VersionOf(avformat_version()),
             VersionOf(avcodec_version()));
}

bool FFmpegHasEncoder(const char* name) {
    return avcodec_find_encoder_by_name(name) != nullptr;
}
