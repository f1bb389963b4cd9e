#pragma once
// The display sync of a portable player. The sync engine computes and applies the changes of
// folder devices itself; a player keeps its pictures in its own photo database, so its two
// steps are handed to whoever knows that database. The player library installs the routine
// at start-up; while none is installed a player cannot be synced and the sync says so.
#include "devices/device/PlayerDisplaySync.h"

#include <QString>

#include <functional>

class TCvIndexFile;
class TImageDev;
class TImageDevSettings;
class TPict;

enum class TPlayerSyncStep {
    // Fill DeviceMods (a full copy of the device index on entry) with the changes that make
    // the player show Source: per picture and album the merge action (1 add, 2 update, 3
    // remove, 5 refresh; TPictData::merge and TCvAlbum::MergeAction), its merge description,
    // the exists mark ("Y" matched, "N" added), the destination name, and the display link
    // in both directions (TPict::SetMergeMatch on the Source picture and on its copy). Albums
    // as the player shows them: Source's albums by name, members in display order. KeepExtra
    // keeps device pictures and albums the library no longer sends.
    ComputeChanges,
    // Write DeviceMods to the player (pictures, albums, thumbnails and, when the settings ask
    // for it, full-resolution copies), then copy DeviceMods' statistics into DeviceIndex.
    ApplyChanges,
};

// What a step works on: the device, its settings, the library pictures and albums the player is
// to show (Source), the open library (Local), the future device library (DeviceMods), the
// device's own index as read before (DeviceIndex), KeepExtra, progress and the cancel test.
using TPlayerDisplaySyncArgs = TPlayerSyncRun;

// True when the step was done; false with the reason in error (shown to the user).
using TPlayerDisplaySync =
    std::function<bool(TPlayerSyncStep step, TPlayerDisplaySyncArgs& args, QString& error)>;

// Installs (or with an empty function removes) the player's display sync.
void SetPlayerDisplaySync(TPlayerDisplaySync sync);
// Installs the player library's own display sync (SyncPlayerDisplay); the program does this
// at start-up.
void InstallPlayerDisplaySync();
const TPlayerDisplaySync& PlayerDisplaySync();

// The error a player's sync ends with while no display sync is installed.
inline const QString kPlayerSyncUnavailable =
    QStringLiteral("This portable player cannot be synced: player support is not installed.");
