/*
 * Carries out one step of a player's display sync and reports the outcome as a bool with a
 * message. The apply step sends what the compute step left in DeviceMods, so both need the same
 * DeviceMods, in that order. Exceptions derived from std::exception end here and become the error
 * text.
 */
#include "devices/device/PlayerDisplaySync.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "devices/device/ImageDev.h"
#include "devices/player/IpodDevice.h"
#include "devices/player/IpodDisplaySync.h"

#include <mutex>

namespace {

void Compute(TPlayerSyncRun& run, TIpodDevice& player) {
    // The guard spans SetPaths and the computation, so both belong to one locked stretch.
    std::lock_guard guard(player.Lock);
    player.SetPaths(run.Device.GetDevLocationPath());
    TIpodSyncChanges changes{
        player,       run.Source, run.DeviceMods, run.Settings.DisplayOrder, run.Settings.DisplayOrderAsc,
        run.KeepExtra};
    ComputeIpodChanges(changes);
}

void Apply(TPlayerSyncRun& run, TIpodDevice& player) {
    // The copies being sent take their library picture's thumbnail for the device library.
    for (const auto& copy : run.DeviceMods.GetPictList().Picts()) {
        const TPict* source = copy->MergeMatch2();
        if ((copy->Data.merge == 1 || copy->Data.merge == 5) && source && source->HasThumbnailLoaded()) {
            copy->CopyThumbnail(*source);
        }
    }
    // The callback keeps a reference to run, so it is cleared on the normal and on the throwing
    // way out, before run can go away. Aborted is polled here, so a cancel takes effect at the
    // next progress report.
    player.OnProgress = [&run](TIpodDevice* device, int percent, TPict* pict, const QString& text) {
        if (pict && !pict->HasThumbnailLoaded() && run.Local) {
            if (const TPict* local = run.Local->GetPictList().LocatePicById(pict->Data.picture_id)) {
                if (local->HasThumbnailLoaded()) {
                    pict->CopyThumbnail(*local);
                }
            }
        }
        if (run.Progress) {
            run.Progress(pict, text.isEmpty() ? QStringLiteral("Updating") : text, percent);
        }
        if (run.Aborted && run.Aborted()) {
            device->Abort();
        }
    };
    try {
        player.UpdateIpod(run.DeviceMods, run.Device.GetDevLocationPath(), run.Settings.IpodSaveOrig);
    } catch (...) {
        player.OnProgress = {};
        throw;
    }
    player.OnProgress = {};
    // An exception skips this step, and DeviceIndex then keeps its former statistics.
    if (run.DeviceIndex) {
        run.DeviceIndex->AssignStats(run.DeviceMods);
    }
}

} // namespace

bool SyncPlayerDisplay(bool apply, TPlayerSyncRun& run, QString& error) {
    try {
        TIpodDevice* player = run.Device.Player.get();
        if (!player) {
            error = QStringLiteral("The device has no player.");
            return false;
        }
        if (apply) {
            Apply(run, *player);
        } else {
            Compute(run, *player);
        }
        return true;
    } catch (const std::exception& e) {
        error = ExceptionMessage(e);
        return false;
    }
}
