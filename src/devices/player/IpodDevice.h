#pragma once
// The photo store of one portable player: its pictures with their renderings, its albums, the
// free thumbnail slots, and the reading and writing of its photo database file. The database
// comes from a device and is outside input: every length, count and offset in it is checked
// against the file, and a damaged file gives an error and changes nothing on the player.
#include "devices/player/IpodFiles.h"
#include "devices/player/IpodPicture.h"
#include "devices/player/IpodSegment.h"
#include "devices/player/LibIpod.h"

#include "platform/files/MappedFile.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class TCvIndexFile;
class TIpodDevice;
class TPict;

// What a sync asks of each picture on the player, kept in the picture's merge field.
inline constexpr quint8 kActionAdd = 1;
inline constexpr quint8 kActionUpdate = 2;
inline constexpr quint8 kActionRemove = 3;
inline constexpr quint8 kActionChangedFile = 5;

// One album on the player; its pictures are not owned.
class TIpodPlaylist {
public:
    std::vector<TIpodImage*> Images;
    QString Name;
};

// The pictures of a player, with look-ups by identifier and by full-resolution name.
class TIpodImages {
public:
    explicit TIpodImages(TIpodDevice* device) : Device(device) {}
    TIpodDevice* Device;

    TIpodImage* AddImage(qint32 id);
    // nullptr for an identifier below 1 or not known.
    TIpodImage* ById(qint32 id) const { return id < 1 ? nullptr : FById.value(id); }
    void ClearImages();
    TIpodImage* LocateImageByFullResolutionFilename(const QString& name) const;
    TIpodImage* LocateImageByPicId(const TGUID& picId) const;
    qint32 MaxImageId() const;
    int Count() const { return static_cast<int>(FImages.size()); }
    TIpodImage* GetIpodImage(int index) const { return FImages.at(size_t(index)).get(); }
    // Takes a picture out of every look-up and hands it over.
    std::unique_ptr<TIpodImage> Remove(TIpodImage* image);
    // Enters a picture under its current full-resolution name instead of oldName.
    void RekeyName(TIpodImage* image, const QString& oldName);

private:
    std::vector<std::unique_ptr<TIpodImage>> FImages;
    // Keyed by identifier: identifiers come from the file, so no table is sized by them.
    QHash<qint32, TIpodImage*> FById;
    QHash<QString, TIpodImage*> FNameIndex; // case-folded full-resolution names
};

class TIpodDevice {
public:
    TIpodDevice();
    ~TIpodDevice();
    TIpodDevice(const TIpodDevice&) = delete;
    TIpodDevice& operator=(const TIpodDevice&) = delete;

    // True while the object is alive (the device thread tests a reference it may still hold).
    static bool IsValid(const TIpodDevice* device);

    TIpodImages Images{this};
    std::unique_ptr<TIpodSegment> RootSegment;
    // Slots free in every thumbnail format of the model, ascending.
    std::vector<qint32> FreeSlots;
    // The slots renderings were read in, per correlation id.
    QHash<qint32, QSet<qint64>> UsedSlots;
    bool Aborted = false;
    std::vector<std::unique_ptr<TIpodPlaylist>> Playlists;
    std::function<void(TIpodDevice*, int, TPict*, const QString&)> OnProgress;
    TIpodPaths Paths;
    TIpodModel* Model = nullptr; // shared, from the program-wide table
    TCorrelationItems CorrelationItems;

    void SetPaths(const QString& root);
    // Reads the player's photo database when it changed since the last read.
    void LoadIndex(const QString& root);
    // Writes the whole database from the pictures and albums; the file is replaced only once
    // the new content is complete and on disk.
    void SavePhotoDatabase(const QString& path);
    void Clear();
    void CloseFiles() { CorrelationItems.CloseFiles(); }
    TIpodImage* GetIpodImage(int index) const { return Images.GetIpodImage(index); }
    qint32 GetMaxPicId() const { return Images.MaxImageId(); }
    // The database bytes SavePhotoDatabase writes (frees the pictures' renderings).
    QByteArray BuildPhotoDatabase();

    // ---- Library operations (IpodLibrary.cpp)
    // Held by whoever reads or changes the pictures while the device thread may read them; the
    // device thread only ever tries it, so a holder that pumps messages cannot deadlock it.
    std::recursive_mutex Lock;
    QString GetModelNumber() const;
    QString GetModelNumStr() const;
    QString GetModelName() const;
    // Adds the player's pictures and albums to a device index (after LoadIndex).
    void LoadNdxFromImages(TCvIndexFile& index);
    // Resets the thumbnail folder and the database (and the full-resolution copies when asked).
    void CleanIpod(const QString& root, bool deleteFullResolution);
    // Applies the merge actions of a device index to the player and rewrites its database.
    void UpdateIpod(TCvIndexFile& index, const QString& root, bool copyFullResolution);
    void Abort() { Aborted = true; }
    static QString ComputeFullREsolutionFilename(const QString& fileName, const QString& photoFolder,
                                                 TDateTime date);
    QString ComputeFullResolutionFilenameFromImage(const TIpodImage& image, const QString& photoFolder) const;
    void CopyFullResolutionIMage(const QString& source, const QString& dest);
    TIpodPlaylist* FindPlaylistByName(const QString& name) const;
    // Takes the picture out of every album and look-up and hands it over.
    std::unique_ptr<TIpodImage> RemoveImage(TIpodImage* image);
    void SetupMasterPlaylist(TCvIndexFile& index);
    void ReportProgress(int percent, TPict* pict, const QString& text);
    // Lets the user interface run between pictures (so a cancel can call Abort); tests replace it.
    std::function<void()> ProcessMessages;

private:
    class TReader;
    void UpdateIpodPictures(TCvIndexFile& index, const QString& root, bool copyFullResolution);
    // Reads the database again, keeping the library GUIDs of the pictures that are still there.
    void ReloadKeepingPicIds();
    void ComputeFreeSlots();

    // Record writers.
    TIpodSegment* SetupMHFD(qint32 nextId);
    TIpodSegment* SetupMHSD(TIpodSegment* parent, qint32 index);
    TIpodSegment* SetupList(TIpodSegment* parent, const char* tag, qint32 count);
    TIpodSegment* SetupMHII(TIpodSegment* parent, const TIpodImage& image, qint64 songId);
    TIpodSegment* SetupContainerMHOD(TIpodSegment* parent, quint16 type);
    TIpodSegment* SetupMHNI(TIpodSegment* parent, qint32 correlationId, qint32 offset, qint32 imageSize,
                            qint16 verticalPadding, qint16 horizontalPadding, qint32 packedSize);
    TIpodSegment* SetupMHOD2WideStr(TIpodSegment* parent, const QString& text, quint16 type);
    TIpodSegment* SetupMHOD2Str(TIpodSegment* parent, const QString& text, quint16 type);
    TIpodSegment* SetupMHBA(TIpodSegment* parent, qint32 count, qint32 id, qint32 previousId, bool master);
    TIpodSegment* SetupMHIA(TIpodSegment* parent, qint32 pictureId);
    TIpodSegment* SetupMHIF(TIpodSegment* parent, qint32 correlationId, qint32 imageSize);
    void AddImageRecords(TIpodSegment* list, TIpodImage& image, int index);
    void AddAlbumRecords(TIpodSegment* list);

    quint32 FValidity;
    std::optional<TFileIdentity> FDatabaseIdentity;
};

// Dates in the database: seconds since 1904-01-01 in local time, 32 bits.
quint32 DateTimeToIpodDate(TDateTime date);
TDateTime IpodDateToDateTime(quint32 seconds);
// The album names' text: UTF-8, and Latin-1 for bytes that are not valid UTF-8.
QString DecodeAlbumName(QByteArrayView bytes);
