/*
 * Turns the media component versions into an upgrade code and, only when that code is not 0, the
 * names of the missing parts.
 */
#include "export/photoshow/PhotoShowRequirements.h"

#include "export/discs/DxVersions.h"

TPhotoShowRequirements CheckPhotoShowRequirements(const TDxVersions& versions) {
    TPhotoShowRequirements r;
    r.UpgradeNeeded = versions.MissingPhotoShowComponents();
    if (r.UpgradeNeeded != 0) {
        r.Missing = versions.MissingPhotoShowParts();
    }
    return r;
}

TPhotoShowRequirements CheckPhotoShowRequirements() {
    return CheckPhotoShowRequirements(DxVersions());
}
