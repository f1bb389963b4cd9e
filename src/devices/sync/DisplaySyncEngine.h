#pragma once
// The display-device rules of the sync engine: which library pictures a display device gets,
// under which names, and writing them (folder devices and PSPs here, players through the
// installed player display sync).
#include <QString>
#include <QStringList>

class TCvGroup;
class TCvIndexFile;
class TDeviceIndexSync;
class TImageDev;
class TPict;
class TPicFilter;

class TDisplaySync {
public:
    explicit TDisplaySync(TDeviceIndexSync& sync) : S(sync) {}

    void ComputeSimplePictureChanges(const TPicFilter* filter);
    void ComputeIpodChanges();
    // Writes, moves and deletes the device files; the device library follows in
    // TSyncExecution. Raises on the first failure.
    void ApplyRemovableDevChanges();

    void SetupUserSeqValues(TCvIndexFile& index);
    void SetupPSPFileDates();

private:
    void SetupPicOnDisplayDevice(TPict& pict, TCvGroup* group);
    TPict* AddDisplayMod(const TPict& pict);
    void CopyThumbnailsToNdx();
    void ApplyGenericDevChanges();
    bool RunPlayerStep(int step);

    TDeviceIndexSync& S;
};

// The destination made safe for the device: FAT's refused characters replaced on FAT media;
// raises when it does not lie strictly under the device's root.
QString SafeDestination(const TImageDev& device, const QString& name, QStringList& skipped);
// The file is the library's: one of its pictures, or inside one of its watch folders.
bool IsLibraryOwnFile(const TCvIndexFile& library, const QString& file);
// Deletes one device file unless it lies outside the device or is the library's (a picture of
// it, or inside one of its watch folders); those are skipped and named in skipped.
bool DeleteSyncedFile(const TImageDev& device, const TCvIndexFile* library, const QString& file,
                      QStringList& skipped);
// Removes the folder when it is empty (not its parents) and lies strictly under root.
void RemoveFolderIfEmpty(const QString& folder, const QString& root);
