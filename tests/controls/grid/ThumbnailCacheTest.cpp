/*
 * Builds small index and data files byte by byte in a temporary folder, opens a TThumbnailCache on
 * them and checks what it finds. The data file holds pictures as tagged, length-prefixed records,
 * and the index points to them by byte offset. A test with pictures therefore writes the data
 * first, since WriteData returns the offsets that IndexFile needs, and then calls Initialize,
 * LocateThumbnail and GetThumbnail in that order. Damaged files come from the same helpers, by
 * overriding a signature, count, length or tag.
 */
#include "controls/grid/ThumbnailCache.h"

#include "common/TestSupport.h"
#include "common/UnprivilegedRun.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

// Callers name T explicitly, so a field's width in the file does not depend on the argument's
// type. The conversion to little-endian gives the same bytes on any host.
template <class T> void Put(QByteArray& out, T value) {
    value = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

struct TEntry {
    qint32 Crc;
    qint64 Size;
    qint64 Offset;
    double LastUsed;
};

// The header takes 19 bytes and each entry 72, with Crc at byte 0, Size at 12, Offset at 24 and
// LastUsed at 60; the bytes between are filler. A negative count means the true number of entries,
// while any other value is written as given, so the header can lie about the list.
QByteArray IndexFile(const std::vector<TEntry>& entries, qint32 count = -1,
                     const QByteArray& signature = "TSR") {
    QByteArray out = signature;
    Put<qint32>(out, 3);
    out.append(8, 'x');
    Put<qint32>(out, count < 0 ? qint32(entries.size()) : count);
    for (const TEntry& e : entries) {
        Put<qint32>(out, e.Crc);
        out.append(8, '\0');
        Put<qint64>(out, e.Size);
        out.append(4, '\0');
        Put<qint64>(out, e.Offset);
        out.append(4 + 8 + 16, '\0');
        Put<double>(out, e.LastUsed);
        Put<qint32>(out, 0);
    }
    return out;
}

// BMP stores the pixels without loss, so a colour read back through the cache can be compared
// exactly.
QByteArray Bitmap(const QColor& colour) {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// A record is the tag, a 4-byte length and the payload. As in IndexFile, a negative length stands
// for the true one, so 0 can be passed to announce an empty picture in front of real bytes.
QByteArray Record(const QByteArray& payload, qint32 length = -1, const QByteArray& tag = "TS0") {
    QByteArray out = tag;
    Put<qint32>(out, length < 0 ? qint32(payload.size()) : length);
    return out + payload;
}

class ThumbnailCacheTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    QString Path(const char* name) const { return Dir.path() + "/" + name; }
    // Data file: signature, then the records; returns their offsets.
    std::vector<qint64> WriteData(const std::vector<QByteArray>& records,
                                  const QByteArray& signature = "TTU") {
        QByteArray data = signature;
        std::vector<qint64> offsets;
        for (const QByteArray& r : records) {
            // The offset is taken before the record is appended, so it points at the record's tag.
            // With the 3-byte signature the first record starts at 3.
            offsets.push_back(data.size());
            data += r;
        }
        testsupport::writeFile(Path("amthumbs.bdt"), data);
        return offsets;
    }
};

} // namespace

// Initialize creates the missing folders, both levels of them, but no data file. Without an index
// the version is 1, not the 3 that IndexFile writes.
TEST_F(ThumbnailCacheTest, FolderWithoutFilesInitializesEmpty) {
    TThumbnailCache cache;
    EXPECT_TRUE(cache.Initialize(Dir.path() + "/sub/folder"));
    EXPECT_TRUE(QFileInfo(Dir.path() + "/sub/folder").isDir());
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_EQ(cache.Version(), 1);
    EXPECT_FALSE(cache.HasDataFile());
    EXPECT_EQ(cache.LocateThumbnail(1, 2), -1);
}

TEST_F(ThumbnailCacheTest, ThumbnailsReadBackByCrcAndSize) {
    const auto offsets = WriteData({Record(Bitmap(Qt::red)), Record(Bitmap(Qt::blue))});
    // 7000000000 does not fit in 32 bits, so this entry is found only if the size is read and
    // compared at full width.
    testsupport::writeFile(Path("amthumbs.ndx"), IndexFile({{11, 5000, offsets[0], 40000.0},
                                                            {22, 7000000000LL, offsets[1], 40001.0}}));
    TThumbnailCache cache;
    ASSERT_TRUE(cache.Initialize(Dir.path()));
    EXPECT_EQ(cache.Count(), 2);
    EXPECT_EQ(cache.Version(), 3);
    const int index = cache.LocateThumbnail(22, 7000000000LL);
    ASSERT_EQ(index, 1);
    QImage image;
    cache.GetThumbnail(image, index);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::blue));
    // Crc 22 and size 5000 both occur in the index, but in different entries; a match needs both
    // in the same one.
    EXPECT_EQ(cache.LocateThumbnail(22, 5000), -1);
}

TEST_F(ThumbnailCacheTest, IndexWithWrongSignatureOrCountGivesNoEntries) {
    // An empty but valid data file lets Initialize succeed, so the empty list comes from the index
    // alone. The four indexes have a wrong signature, a count of 0, a count of 100000 (99999 is
    // still accepted in the next test) and too few bytes for a signature.
    WriteData({});
    for (const QByteArray& index : {IndexFile({{1, 2, 3, 0}}, -1, "XSR"), IndexFile({{1, 2, 3, 0}}, 0),
                                    IndexFile({{1, 2, 3, 0}}, 100000), QByteArray("TS")}) {
        testsupport::writeFile(Path("amthumbs.ndx"), index);
        TThumbnailCache cache;
        EXPECT_TRUE(cache.Initialize(Dir.path()));
        EXPECT_EQ(cache.Count(), 0);
    }
}

TEST_F(ThumbnailCacheTest, IndexCutShortKeepsTheEntriesItHolds) {
    // A count of 99,999 over two entries and half of a third: no read past the end, no huge list.
    QByteArray index = IndexFile({{1, 10, 3, 0}, {2, 20, 3, 0}, {3, 30, 3, 0}}, 99999);
    index.chop(50); // the third entry ends inside its file size
    testsupport::writeFile(Path("amthumbs.ndx"), index);
    TThumbnailCache cache;
    EXPECT_TRUE(cache.Initialize(Dir.path()));
    ASSERT_EQ(cache.Count(), 3);
    EXPECT_EQ(cache.Item(2).Crc, 3);
    // 22 of the third entry's 72 bytes are left. Its crc lies within them, but the offset would
    // start at byte 24, so it reads as 0 instead of the 3 that was written.
    EXPECT_EQ(cache.Item(2).DataOffset, 0);
    EXPECT_EQ(cache.Item(1).Crc, 2);
    EXPECT_EQ(cache.Item(1).FileSize, 20);
}

TEST_F(ThumbnailCacheTest, DataFileWithWrongSignatureFailsWithTheErrorText) {
    WriteData({}, "XXU");
    TThumbnailCache cache;
    EXPECT_FALSE(cache.Initialize(Dir.path()));
    EXPECT_EQ(cache.ErrorText(),
              QStringLiteral("Error initializing thumbnail cache: Thumbnail file was corrupted "));
    EXPECT_TRUE(cache.ReadOnly());
}

TEST_F(ThumbnailCacheTest, DamagedRecordsAreMarkedBadAndNeverReturnedAgain) {
    const QByteArray good = Bitmap(Qt::green);
    // The last record announces more bytes than the file holds.
    const auto offsets = WriteData({Record(good, 0), Record(good, 200000), Record(good, -1, "XS0"),
                                    Record(good), Record(good, good.size() + 100)});
    std::vector<TEntry> entries;
    // In order: length 0, a length of 200000, a wrong tag, a length 100 bytes too long, and an
    // offset of 2^40, far past the end of the file. The good record's offset is left out here and
    // added last, as entry 5, with the oldest time.
    for (qint64 offset : {offsets[0], offsets[1], offsets[2], offsets[4], qint64(1) << 40}) {
        entries.push_back({7, 77, offset, 45000.0 + double(entries.size())});
    }
    entries.push_back({7, 77, offsets[3], 1.0});
    testsupport::writeFile(Path("amthumbs.ndx"), IndexFile(entries));
    TThumbnailCache cache;
    ASSERT_TRUE(cache.Initialize(Dir.path()));
    // The damaged entries are newer; each is tried once, marked, and skipped from then on.
    for (int tries = 0; tries < 5; ++tries) {
        const int index = cache.LocateThumbnail(7, 77);
        ASSERT_GE(index, 0);
        ASSERT_LT(index, 5) << "the good entry came before the damaged ones were all marked";
        // The 1x1 image shows whether GetThumbnail touched its argument: a damaged record must
        // leave it as it was. The entry's DataOffset then becomes 0, the mark that makes
        // LocateThumbnail pass over it.
        QImage image(1, 1, QImage::Format_RGB32);
        image.fill(Qt::black);
        cache.GetThumbnail(image, index);
        EXPECT_EQ(image.size(), QSize(1, 1));
        EXPECT_EQ(cache.Item(index).DataOffset, 0);
    }
    const int good_index = cache.LocateThumbnail(7, 77);
    EXPECT_EQ(good_index, 5);
    QImage image;
    cache.GetThumbnail(image, good_index);
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::green));
}

TEST_F(ThumbnailCacheTest, TheEntryUsedLastWinsAndGettingOneMakesItTheLatest) {
    const auto offsets = WriteData({Record(Bitmap(Qt::red)), Record(Bitmap(Qt::blue))});
    testsupport::writeFile(Path("amthumbs.ndx"),
                           IndexFile({{5, 50, offsets[0], 40000.0}, {5, 50, offsets[1], 40000.0}}));
    TThumbnailCache cache;
    ASSERT_TRUE(cache.Initialize(Dir.path()));
    EXPECT_EQ(cache.LocateThumbnail(5, 50), 0); // equal times: the first
    QImage image;
    // Reading entry 1 moves its last-used time past the 40000.0 that both share, so the next
    // lookup prefers it over the first.
    cache.GetThumbnail(image, 1);
    EXPECT_EQ(cache.LocateThumbnail(5, 50), 1);
}

TEST_F(ThumbnailCacheTest, NegativeOrOutOfRangeIndexLeavesTheBitmapAlone) {
    WriteData({});
    TThumbnailCache cache;
    ASSERT_TRUE(cache.Initialize(Dir.path()));
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    // With an empty index 0 is out of range too, and -1 is what LocateThumbnail returns for no
    // match, so its result can be passed on unchecked.
    for (int index : {-1, -2, -100, 0, 5}) {
        cache.GetThumbnail(image, index);
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::yellow));
    }
}

TEST_F(ThumbnailCacheTest, DataFileWithoutWriteAccessMakesTheCacheReadOnly) {
    WriteData({});
    TThumbnailCache writable;
    ASSERT_TRUE(writable.Initialize(Dir.path()));
    EXPECT_FALSE(writable.ReadOnly());
    // Root passes every write-access test.
    const auto run = testsupport::RunAsUnprivilegedUser(Dir.path(), [&] {
        QFile::setPermissions(Path("amthumbs.bdt"), QFileDevice::ReadOwner);
        TThumbnailCache readOnly;
        // A failed check in here ends only the lambda; the outcome reaches the test through
        // run.Passed and run.Failures.
        ASSERT_TRUE(readOnly.Initialize(Dir.path()));
        EXPECT_TRUE(readOnly.ReadOnly());
        QFile::setPermissions(Path("amthumbs.bdt"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    });
    EXPECT_TRUE(run.Passed) << run.Failures;
}
