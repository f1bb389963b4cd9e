#pragma once
// What a photo show needs of this system, as the media component versions judge it: FFmpeg's
// Windows Media encoders and the ASF muxer, and a working player. It answers in the upgrade codes
// the wizard's upgrade page knows (0: all there), with the missing parts named.
#include <QStringList>

struct TPhotoShowRequirements {
    int UpgradeNeeded = 0;
    QStringList Missing;
    bool MeetsRequirements() const { return UpgradeNeeded == 0; }
};

class TDxVersions;

TPhotoShowRequirements CheckPhotoShowRequirements();
TPhotoShowRequirements CheckPhotoShowRequirements(const TDxVersions& versions);
