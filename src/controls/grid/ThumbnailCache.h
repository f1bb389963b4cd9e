#pragma once
// TThumbnailCache: reader of the thumbnail cache older versions kept in a folder (amthumbs.ndx,
// the index, and amthumbs.bdt, the bitmaps). Archive discs written by them carry one; the archive
// restore wizard looks thumbnails up in it by file CRC and size. Nothing writes these files.
// Every count, offset and length read from them is checked against what the file holds.
#include "Library/Utils/core/LibUtilsDates.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class QImage;

// One index entry (72 bytes on disc) and its bitmap once read.
class TThumbnailCacheItem {
public:
    static constexpr int kSize = 72;
    qint32 Crc = 0;
    std::array<char, 8> Unused1{};
    qint64 FileSize = 0;
    qint64 DataOffset = 0;
    std::array<char, 4> Unused2{};
    std::array<char, 8> Unused3{};
    std::array<qint32, 4> Unused4{};
    TDateTime LastUsed = 0;
    qint32 Unused5 = 0;
    QByteArray Data;
};

class TThumbnailCache {
public:
    static constexpr int kMaxEntries = 99999;
    static constexpr int kMaxRecordSize = 199999;

    TThumbnailCache() = default;
    ~TThumbnailCache();
    TThumbnailCache(const TThumbnailCache&) = delete;
    TThumbnailCache& operator=(const TThumbnailCache&) = delete;

    // Reads the index and opens the data file. False, with ErrorText set, when the data file is
    // damaged; never raises. A second call starts over on the new folder.
    bool Initialize(const QString& folder);
    // The entry of the picture's CRC and size last used, or -1.
    int LocateThumbnail(qint32 crc, qint64 fileSize);
    // Fills the bitmap from the entry's record; leaves it unchanged when that can't be read.
    void GetThumbnail(QImage& bitmap, int index);

    int Count() const { return int(FItems.size()); }
    const TThumbnailCacheItem& Item(int index) const { return *FItems[size_t(index)]; }
    qint32 Version() const { return FVersion; }
    bool ReadOnly() const { return FReadOnly; }
    const QString& ErrorText() const { return FErrorText; }
    const QString& Folder() const { return FFolder; }
    bool HasDataFile() const { return FDataFile != nullptr; }

private:
    void LoadIndex(const QString& fileName);
    void OpenDataFile(const QString& fileName);
    bool LoadRecord(TThumbnailCacheItem& item);
    void Reset();

    QString FFolder;
    std::unique_ptr<QFile> FDataFile;
    std::vector<std::unique_ptr<TThumbnailCacheItem>> FItems;
    // (CRC, size) to the entries with those keys, in index order; built once per index.
    QHash<QPair<qint32, qint64>, std::vector<int>> FByKey;
    qint32 FVersion = 1;
    std::array<char, 8> FHeaderUnused{};
    bool FReadOnly = false;
    QString FErrorText;
};
