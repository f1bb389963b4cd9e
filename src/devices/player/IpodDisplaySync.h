#pragma once
// The changes that make a portable player show a set of library pictures and albums: the
// player's part of a display sync. The device's future library (its index with merge actions)
// is filled here; TIpodDevice::UpdateIpod then writes it to the player.
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/pict/PictTypes.h"

#include <QString>

class TCvIndexFile;
class TIpodDevice;
class TPict;

struct TIpodSyncChanges {
    TIpodDevice& Player;      // its paths must be set (the drive root)
    TCvIndexFile& Source;     // what the player is to show
    TCvIndexFile& DeviceMods; // a full copy of the device index on entry
    TPictAttrType DisplayOrder = atNone;
    bool DisplayOrderAsc = true;
    bool KeepExtra = false; // keep pictures and albums the library no longer sends
};

// Sets the merge actions (1 add, 2 update, 3 remove, 5 changed file) of DeviceMods' pictures
// and albums, their destination names on the player, the display links in both directions
// (TPict::MergeMatch and MergeMatch2) and the albums' members in display order.
void ComputeIpodChanges(TIpodSyncChanges& changes);
// The full-resolution name a picture gets on the player: unique among the destination names of
// DeviceMods and the player's own pictures ("_01" .. "_09", then "_10" and up before the
// extension).
QString ComputeIpodDestFilename(const TIpodSyncChanges& changes, const TPict& pict);
