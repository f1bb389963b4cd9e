// Whether the first watch-folder scan is still on its way, for windows that wait for the
// folder tree it completes.
#include "main/albumview/AlbumView.h"
#include "main/work/ThumbViewThread.h"

bool TFormAlbumView::FirstScanPending() const {
    // A scan that was never queued, or a worker that stopped, never answers: nothing to wait for.
    return FFirstScanStarted && !FFirstScanHandled && FThumbThread && FThumbThread->GetBusy();
}
