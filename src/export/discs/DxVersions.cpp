#include "export/discs/DxVersions.h"

#include "platform/media/MediaVersions.h"

#include <QMediaPlayer>
#include <QtMultimedia/qtmultimediaversion.h>

TDxVersions::TProbes TDxVersions::SystemProbes() {
    return {
        [] { return FFmpegVersionText(); },
        [] { return FFmpegHasEncoder("wmv1") && FFmpegHasEncoder("wmav2"); },
        [] { return QStringLiteral("Qt Multimedia " QTMULTIMEDIA_VERSION_STR); },
        [] { return QMediaPlayer().isAvailable(); },
    };
}

TDxVersions::TDxVersions(TProbes probes) : FProbes(std::move(probes)) {}

QString TDxVersions::GetDirectXVersion() const {
    return FProbes.MediaLibraryVersion ? FProbes.MediaLibraryVersion() : QString();
}

int TDxVersions::GetDirectXMajorVersion() const {
    return FProbes.MediaLibraryWorks && FProbes.MediaLibraryWorks() ? 9 : 0;
}

QString TDxVersions::GetMediaPlayerVersion() const {
    return FProbes.PlayerVersion ? FProbes.PlayerVersion() : QString();
}

int TDxVersions::GetMediaPlayerMajorVersion() const {
    return FProbes.PlayerWorks && FProbes.PlayerWorks() ? 9 : 0;
}

bool TDxVersions::MeetsPhotoShowRequirements() const {
    return GetDirectXMajorVersion() >= 9 && GetMediaPlayerMajorVersion() >= 9;
}

int TDxVersions::MissingCode(int directXMajor, int playerMajor) {
    if (directXMajor < 9 && playerMajor < 9) {
        return 3;
    }
    if (directXMajor < 9) {
        return 1;
    }
    return playerMajor >= 9 ? 0 : 2;
}

int TDxVersions::MissingPhotoShowComponents() const {
    return MissingCode(GetDirectXMajorVersion(), GetMediaPlayerMajorVersion());
}

TDxVersions& DxVersions() {
    static TDxVersions instance;
    return instance;
}
