#include "export/photoshow/PhotoShowRequirements.h"

#include "platform/editing/ShowRenderer.h"

TPhotoShowRequirements CheckPhotoShowRequirements() {
    TPhotoShowRequirements r;
    if (!ShowEncodersAvailable(r.Missing)) {
        r.UpgradeNeeded = 1;
    }
    return r;
}
