#pragma once
// The display sync of a drive that is a portable player, in the two steps the sync engine asks
// for: computing the changes into the future device library, and writing them to the player.
#include <QString>

#include <functional>

class TCvIndexFile;
class TImageDev;
class TImageDevSettings;
class TPict;

struct TPlayerSyncRun {
    TImageDev& Device;
    const TImageDevSettings& Settings;
    TCvIndexFile& Source;          // what the player is to show
    TCvIndexFile* Local = nullptr; // the open library, for thumbnails a copy lacks
    TCvIndexFile& DeviceMods;      // the future device library
    TCvIndexFile* DeviceIndex = nullptr;
    bool KeepExtra = false;
    std::function<void(TPict* pict, const QString& text, int percent)> Progress;
    std::function<bool()> Aborted;
};

// apply false: compute the changes into DeviceMods; true: write them to the player and copy
// DeviceMods' statistics into DeviceIndex. False with the reason in error when it failed.
bool SyncPlayerDisplay(bool apply, TPlayerSyncRun& run, QString& error);
