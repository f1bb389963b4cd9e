/*
 * Turns the answers of a set of probe functions into version texts, major numbers and a code for
 * what photo shows lack. The major numbers carry the rest: the requirement check, the missing code
 * and the parts list compare them with 9. An unset probe counts as an empty text or as a component
 * that does not work.
 */
#include "export/discs/DxVersions.h"

#include "platform/editing/ShowRenderer.h"
#include "platform/media/MediaVersions.h"
#include "platform/movieengine/MovieEngine.h"

TDxVersions::TProbes TDxVersions::SystemProbes() {
    // The lambdas fill the fields of TProbes by position, so their order must follow the order of
    // declaration there.
    return {
        [] { return FFmpegVersionText(); },
        [] {
            QStringList missing;
            return ShowEncodersAvailable(missing);
        },
        [] { return MovieEngineVersionText(); },
        [] {
            const auto probe = NewMoviePlayback(false);
            // A null player counts as not working, the same as one that is not available.
            return probe && probe->Available();
        },
        [] {
            QStringList missing;
            ShowEncodersAvailable(missing);
            return missing;
        },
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

// The case of both missing is tested first, so each later test can look at one number alone: (0,
// 0) gives 3, (0, 9) gives 1, (9, 0) gives 2 and (9, 9) gives 0.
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

QStringList TDxVersions::MissingPhotoShowParts() const {
    QStringList parts;
    if (GetDirectXMajorVersion() < 9) {
        parts << (FProbes.MissingEncoders ? FProbes.MissingEncoders() : QStringList());
    }
    if (GetMediaPlayerMajorVersion() < 9) {
        parts << QStringLiteral("a working Qt Multimedia player");
    }
    return parts;
}

TDxVersions& DxVersions() {
    static TDxVersions instance;
    return instance;
}
