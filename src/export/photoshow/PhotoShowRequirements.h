#pragma once
// What a photo show needs of this system: FFmpeg's Windows Media encoders and the ASF muxer. It
// answers in the upgrade codes the wizard's upgrade page knows (0: all there).
#include <QStringList>

struct TPhotoShowRequirements {
    int UpgradeNeeded = 0;
    QStringList Missing;
    bool MeetsRequirements() const { return UpgradeNeeded == 0; }
};

TPhotoShowRequirements CheckPhotoShowRequirements();
