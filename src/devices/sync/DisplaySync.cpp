/*
 * Holds the one player display sync in a function-local static, created empty on first use; the
 * default routine maps ApplyChanges to true and ComputeChanges to false.
 */
#include "devices/sync/DisplaySync.h"

namespace {
TPlayerDisplaySync& Installed() {
    static TPlayerDisplaySync sync;
    return sync;
}
} // namespace

void SetPlayerDisplaySync(TPlayerDisplaySync sync) {
    Installed() = std::move(sync);
}

const TPlayerDisplaySync& PlayerDisplaySync() {
    return Installed();
}

void InstallPlayerDisplaySync() {
    SetPlayerDisplaySync([](TPlayerSyncStep step, TPlayerDisplaySyncArgs& args, QString& error) {
        return SyncPlayerDisplay(step == TPlayerSyncStep::ApplyChanges, args, error);
    });
}
