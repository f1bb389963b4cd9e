/*
 * Checks the CRC-32 functions against known values, against each other and on real files. The
 * checksum of a byte array in memory is the reference: the running form has to reach the same
 * value piece by piece, and the file form has to match it over the first FileCrcMaxBytes bytes.
 * Random data comes from fixed seeds, so a failure can be repeated.
 */
#include "Library/Utils/core/streams/CRC.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

QByteArray RandomBytes(qint64 size, quint32 seed) {
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator rng(seed);
    // The fill works in whole 32-bit words, so size has to be a multiple of 4: with 10 bytes, 10 /
    // 4 = 2 words would leave the last 2 bytes unset.
    rng.fillRange(reinterpret_cast<quint32*>(data.data()), size / 4);
    return data;
}

} // namespace

TEST(CRC, KnownChecksums) {
    const struct {
        QByteArray data;
        quint32 crc;
    } cases[] = {{"abc", 0x352441C2u}, {"123456789", 0xCBF43926u}, {"", 0u}};
    for (const auto& c : cases) {
        EXPECT_EQ(MemoryStreamCrc32(c.data), c.crc) << c.data.constData();
    }
    QByteArray abc("abc");
    QBuffer stream(&abc);
    EXPECT_EQ(MemoryStreamCrc32(stream), 0x352441C2u);
}

TEST(CRC, AccumulatingPiecesEqualsTheWhole) {
    const QByteArray data = RandomBytes(100000, 7);
    // The running value starts with all bits set and is inverted once, after the last piece, so
    // pieces can be chained without finishing in between.
    quint32 running = 0xFFFFFFFFu;
    running = AccumulateCrc32(running, data.constData(), 12345);
    // A piece of length zero must leave the running value as it is.
    running = AccumulateCrc32(running, data.constData() + 12345, 0);
    running = AccumulateCrc32(running, data.constData() + 12345, data.size() - 12345);
    EXPECT_EQ(~running, MemoryStreamCrc32(data));
}

TEST(CRC, FileChecksumCoversAtMostTheFirstFiveMiB) {
    QTemporaryDir dir;
    const QByteArray exact = RandomBytes(FileCrcMaxBytes, 1);
    // Both longer files share their first FileCrcMaxBytes bytes and differ only in the tail, so
    // equal checksums show that the tail does not count.
    QByteArray longer = exact + RandomBytes(4096, 2);
    QByteArray longerOther = exact + RandomBytes(4096, 3);
    const QByteArray small = "abc";
    const struct {
        const char* name;
        QByteArray data;
        quint32 crc;
    } cases[] = {
        {"small", small, 0x352441C2u},
        {"exact", exact, MemoryStreamCrc32(exact)},
        {"longer", longer, MemoryStreamCrc32(exact)},
        {"longerOther", longerOther, MemoryStreamCrc32(exact)},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(testsupport::writeFile(path, c.data));
        quint32 crc = 0;
        EXPECT_TRUE(FileCrc32(path, crc)) << c.name;
        EXPECT_EQ(crc, c.crc) << c.name;
    }
    EXPECT_NE(MemoryStreamCrc32(longer), MemoryStreamCrc32(exact));
}

TEST(CRC, FileChecksumFailsForWhatCannotBeRead) {
    QTemporaryDir dir;
    const QString empty = dir.filePath("empty");
    ASSERT_TRUE(testsupport::writeFile(empty, {}));
    const QString fifo = dir.filePath("fifo");
    // A plain open of a FIFO for reading blocks until a writer comes, and none comes here, so a
    // checksum that opened it that way would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {empty, dir.filePath("missing"), dir.path(), fifo}) {
        quint32 crc = 0xDEADBEEFu;
        EXPECT_FALSE(FileCrc32(path, crc)) << path.toStdString();
    }
}
