/*
 * Loads a thumbnail cache made of an index and a data file, and hands out its bitmaps. Initialize
 * reads the index into FItems, maps CRC and size to positions there through FByKey, then opens the
 * data file and keeps it open. A caller passes the position LocateThumbnail returns to
 * GetThumbnail, which reads the bitmap bytes on first use and keeps them in the item. An index
 * that breaks off still leaves its earlier entries usable, while a wrong data file signature makes
 * Initialize fail.
 */
#include "controls/grid/ThumbnailCache.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"

#include <QDir>
#include <QImage>
#include <QtEndian>

#include <cstring>

namespace {

// Signature 3, version 4, unused 8 and entry count 4 bytes: 3 + 4 + 8 + 4 = 19.
constexpr int kIndexHeaderSize = 19;

// Copies the bytes out because fields start at offsets such as 3 and 15, where a cast pointer
// would be misaligned. The caller must have sizeof(T) bytes at p.
template <class T> T ReadLE(const char* p) {
    T value;
    std::memcpy(&value, p, sizeof(T));
    return qFromLittleEndian(value);
}

// Opened for reading only; other processes may not write meanwhile (the data file stays open).
std::unique_ptr<QFile> OpenForReading(const QString& fileName) {
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(QIODevice::ReadOnly)) {
        throw ECvPlainError(file->errorString() + QStringLiteral(": ") + fileName);
    }
    return file;
}

// Needs all 72 bytes, since no length is checked here; LoadIndex pads a short entry first. Bytes
// 20 to 23 are skipped: FileSize ends before 20 and DataOffset starts at 24.
std::unique_ptr<TThumbnailCacheItem> ParseEntry(const QByteArray& raw) {
    auto item = std::make_unique<TThumbnailCacheItem>();
    const char* p = raw.constData();
    item->Crc = ReadLE<qint32>(p);
    std::memcpy(item->Unused1.data(), p + 4, 8);
    item->FileSize = ReadLE<qint64>(p + 12);
    item->DataOffset = ReadLE<qint64>(p + 24);
    std::memcpy(item->Unused2.data(), p + 32, 4);
    std::memcpy(item->Unused3.data(), p + 36, 8);
    for (int i = 0; i < 4; ++i) {
        item->Unused4[size_t(i)] = ReadLE<qint32>(p + 44 + 4 * i);
    }
    item->LastUsed = ReadLE<double>(p + 60);
    item->Unused5 = ReadLE<qint32>(p + 68);
    return item;
}

} // namespace

TThumbnailCache::~TThumbnailCache() {
    try {
        Reset();
    } catch (...) {
        // "Error destroying thumbnail cache: " has nobody to reach from a destructor.
    }
}

// FByKey holds positions in FItems, so the two are emptied together. FFolder and FErrorText are
// left alone; Initialize sets those itself.
void TThumbnailCache::Reset() {
    FItems.clear();
    FByKey.clear();
    FDataFile.reset();
    FVersion = 1;
    FHeaderUnused = {};
    FReadOnly = false;
}

// A missing index or data file is no error: the result is true with no entries, or with
// HasDataFile false.
bool TThumbnailCache::Initialize(const QString& folder) {
    FErrorText.clear();
    Reset();
    try {
        FFolder = folder;
        QDir().mkpath(folder);
        const QString base = IncludeTrailingPathDelimiter(folder);
        PlainGuard("Error loading cache index: ", [&] { LoadIndex(base + QStringLiteral("amthumbs.ndx")); });
        OpenDataFile(base + QStringLiteral("amthumbs.bdt"));
        return true;
    } catch (const std::exception& e) {
        FErrorText = QStringLiteral("Error initializing thumbnail cache: ") + ExceptionMessage(e);
        FReadOnly = true;
        return false;
    }
}

void TThumbnailCache::LoadIndex(const QString& fileName) {
    if (!SafeFileExists(fileName)) {
        return;
    }
    try {
        auto file = OpenForReading(fileName);
        const QByteArray header = file->read(kIndexHeaderSize);
        if (header.size() < kIndexHeaderSize || !header.startsWith("TSR")) {
            return;
        }
        FVersion = ReadLE<qint32>(header.constData() + 3);
        std::memcpy(FHeaderUnused.data(), header.constData() + 7, 8);
        const qint32 count = ReadLE<qint32>(header.constData() + 15);
        if (count < 1 || count > kMaxEntries) {
            return;
        }
        // The count is capped by what the file holds: an index cut short keeps the entries
        // before the cut, the one cut in half with zeros for what is missing.
        const qint64 room = std::max<qint64>(0, file->size() - kIndexHeaderSize);
        // Rounds up so that a partial last entry counts. With count 5 and 100 bytes after the
        // header, (100 + 71) / 72 gives 2: one whole entry and one of 28 bytes that gets 44 zeros.
        const qint64 present =
            std::min<qint64>(count, (room + TThumbnailCacheItem::kSize - 1) / TThumbnailCacheItem::kSize);
        FItems.reserve(size_t(present));
        for (qint64 i = 0; i < present; ++i) {
            QByteArray raw = file->read(TThumbnailCacheItem::kSize);
            raw.append(QByteArray(TThumbnailCacheItem::kSize - raw.size(), '\0'));
            FItems.push_back(
                PlainGuard("Error loading thumbnail cache item: ", [&] { return ParseEntry(raw); }));
        }
    } catch (const std::exception&) {
        // A damaged index leaves the entries read so far.
    }
    // Stands after the catch so that entries read before a failure can be found too.
    for (size_t i = 0; i < FItems.size(); ++i) {
        FByKey[{FItems[i]->Crc, FItems[i]->FileSize}].push_back(int(i));
    }
}

void TThumbnailCache::OpenDataFile(const QString& fileName) {
    if (!SafeFileExists(fileName)) {
        return;
    }
    // Linux has no read-only attribute: the write test on the file and its folder stands for it.
    FReadOnly = IsFileReadOnly(fileName);
    FDataFile = OpenForReading(fileName);
    if (FDataFile->read(3) != QByteArrayLiteral("TTU")) {
        // Closed before the throw, so LoadRecord gives up early although the index entries stay
        // loaded.
        FDataFile.reset();
        throw ECvPlainError(QStringLiteral("Thumbnail file was corrupted "));
    }
}

// Entries without a data offset are passed over. On equal LastUsed the lower index wins: 10, 12,
// 12 at indexes 4, 7, 9 gives 7.
int TThumbnailCache::LocateThumbnail(qint32 crc, qint64 fileSize) {
    return PlainGuard("Error locating thumbnail in cache (b): ", [&] {
        const auto it = FByKey.constFind({crc, fileSize});
        if (it == FByKey.constEnd()) {
            return -1;
        }
        int best = -1;
        for (int index : *it) {
            const TThumbnailCacheItem& item = *FItems[size_t(index)];
            if (item.DataOffset > 0 && (best < 0 || item.LastUsed > FItems[size_t(best)]->LastUsed)) {
                best = index;
            }
        }
        return best;
    });
}

// A record is "TS0", a 4-byte length n, then n bytes of image. LastUsed is renewed in memory even
// if the read fails. Without a data file the entry keeps its offset.
bool TThumbnailCache::LoadRecord(TThumbnailCacheItem& item) {
    return PlainGuard("Error loading cache thumbnail: ", [&] {
        item.LastUsed = QDateTimeToDateTime(QDateTime::currentDateTime());
        if (!FDataFile) {
            return false;
        }
        item.Data.clear();
        const qint64 offset = item.DataOffset;
        bool ok = offset > 0 && offset < FDataFile->size() && FDataFile->seek(offset) &&
                  FDataFile->read(3) == QByteArrayLiteral("TS0");
        if (ok) {
            const QByteArray length = FDataFile->read(4);
            const qint32 n = length.size() == 4 ? ReadLE<qint32>(length.constData()) : 0;
            // The position is now past the 7 bytes of signature and length, so n is held against
            // what really follows it.
            ok = n >= 1 && n <= kMaxRecordSize && n <= FDataFile->size() - FDataFile->pos();
            if (ok) {
                item.Data = FDataFile->read(n);
                ok = item.Data.size() == n;
            }
        }
        if (!ok) {
            // A bad record is never offered again.
            item.DataOffset = 0;
            item.Data.clear();
        }
        return ok;
    });
}

void TThumbnailCache::GetThumbnail(QImage& bitmap, int index) {
    if (index < 0 || index >= Count()) {
        return;
    }
    try {
        TThumbnailCacheItem& item = *FItems[size_t(index)];
        // Bytes already read are reused, and an entry whose record proved bad has offset 0 and is
        // not tried again.
        if (item.Data.isEmpty() && item.DataOffset > 0) {
            LoadRecord(item);
        }
        if (!item.Data.isEmpty()) {
            // Decoded into a local image because a failed load leaves a null image, which must not
            // replace the caller's bitmap.
            QImage loaded;
            if (loaded.loadFromData(item.Data)) {
                bitmap = loaded;
            }
        }
    } catch (const std::exception&) {
        // The bitmap stays as it was.
    }
}
