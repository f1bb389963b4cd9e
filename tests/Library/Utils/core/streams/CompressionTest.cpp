// zlib packing and unpacking: round trips, damaged and cut data, the output ceiling, and readers
// that hand out their data in small pieces.
#include "Library/Utils/core/streams/Compression.h"

#include "Library/Utils/core/errors/CvException.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

// Packs with zlib directly, so the unpacking tests do not depend on CompressFile. compressBound
// gives the worst-case size for the buffer; compress2 then overwrites size with the real length,
// to which the result is cut.
QByteArray Deflate(const QByteArray& data) {
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
              uLong(data.size()), 6);
    out.resize(qsizetype(size));
    return out;
}

// A reader that returns at most 5 bytes a call, as sockets and inflating readers may.
class TDribble : public QIODevice {
public:
    // The device opens itself, because QIODevice refuses to read from a device that is not open.
    explicit TDribble(QByteArray data) : FData(std::move(data)) { open(QIODevice::ReadOnly); }
    qint64 readData(char* out, qint64 max) override {
        // With 12 bytes and a large max, the calls return 5, 5, 2 and then 0, so the end of the
        // data shows as 0 and not as -1.
        const qint64 n = std::min<qint64>({max, 5, FData.size() - FPos});
        memcpy(out, FData.constData() + FPos, size_t(n));
        FPos += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }
    bool isSequential() const override { return true; }

private:
    QByteArray FData;
    qint64 FPos = 0;
};

// Errors leave as exceptions from DecompressStream, so a caller never gets partly unpacked data
// from here.
QByteArray Inflate(QIODevice& source, qint64 cap = kMaxInflatedBytes) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    DecompressStream(source, out, cap);
    return out.data();
}

void Write(const QString& path, const QByteArray& data) {
    QFile file(path);
    // ASSERT_TRUE returns from this helper only; the calling test records the failure and goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

QByteArray Read(const QString& path) {
    QFile file(path);
    // The marker text keeps a missing file from passing for an empty one, which matters for the
    // empty round trip.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(CompressionTest, FilesRoundTripIncludingEmptyAndLarge) {
    QTemporaryDir dir;
    QByteArray large;
    for (int i = 0; i < 200000; ++i) {
        // The product stays within int: the largest is 199999 * 7919 = 1583792081. The varied
        // digits add up to nearly 1 MB.
        large += QByteArray::number(i * 7919 % 100003);
    }
    // The file names stay the same, so from the second pass on both targets already exist and must
    // be replaced.
    for (const QByteArray& data : {QByteArray(), QByteArray("hello"), large}) {
        Write(dir.filePath("a"), data);
        ASSERT_TRUE(CompressFile(dir.filePath("a"), dir.filePath("a.z")));
        ASSERT_TRUE(DecompressFile(dir.filePath("a.z"), dir.filePath("b")));
        EXPECT_EQ(Read(dir.filePath("b")), data);
    }
    // Level 1 in the zlib header (FLEVEL 0: the fastest).
    EXPECT_EQ(quint8(Read(dir.filePath("a.z")).at(1)) >> 6, 0);
}

TEST(CompressionTest, BadInputGivesFalseAndLeavesNoTarget) {
    QTemporaryDir dir;
    // Cutting the packed data in half keeps the zlib header, so the failure comes only once
    // unpacking has begun, unlike with the plain text.
    const QByteArray packed = Deflate(QByteArray(100000, 'x'));
    struct Case {
        const char* name;
        QByteArray data;
    } cases[] = {{"not zlib", "plain text, not zlib data"}, {"cut", packed.left(packed.size() / 2)}};
    for (const Case& c : cases) {
        Write(dir.filePath("in"), c.data);
        EXPECT_FALSE(DecompressFile(dir.filePath("in"), dir.filePath("out"))) << c.name;
        EXPECT_FALSE(QFile::exists(dir.filePath("out"))) << c.name;
    }
    EXPECT_FALSE(DecompressFile(dir.filePath("missing"), dir.filePath("out")));
    EXPECT_FALSE(CompressFile(dir.filePath("missing"), dir.filePath("out")));
}

TEST(CompressionTest, StreamsInflateWholeThroughShortReadsAndStopAtTheCap) {
    QByteArray data;
    for (int i = 0; i < 50000; ++i) {
        data += char('a' + i % 26);
    }
    // Reads of 5 bytes split the packed data at arbitrary places, so the inflater has to keep its
    // state from one read to the next.
    TDribble dribble(Deflate(data));
    EXPECT_EQ(Inflate(dribble), data);

    // A small reply that would inflate far beyond what the caller allows.
    const QByteArray bomb = Deflate(QByteArray(4 * 1024 * 1024, '\0'));
    // The packed data is valid and would give 4 MiB against a cap of 1 MiB, so only the output
    // size can cause the error.
    QBuffer source;
    source.setData(bomb);
    source.open(QIODevice::ReadOnly);
    try {
        Inflate(source, 1024 * 1024);
        // FAIL records the failure and returns; by default it does not throw, so the catch below
        // does not take it for the expected error.
        FAIL() << "no error above the cap";
    } catch (const std::exception& e) {
        EXPECT_TRUE(ExceptionMessage(e).startsWith("Unable to decompress stream: "))
            << ExceptionMessage(e).toStdString();
    }

    // The input ends before the zlib stream does, which has to be an error and not a shorter
    // result.
    TDribble cut(Deflate(data).left(100));
    EXPECT_THROW(Inflate(cut), std::exception);
}

TEST(CompressionTest, StreamToStringCases) {
    // The text ends at the first zero byte: the third case unpacks to 12 bytes, but only "before"
    // comes back. Its explicit length keeps the zero byte, at which a byte array made from the
    // bare literal would stop.
    struct Case {
        const char* name;
        QByteArray stream;
        QString text;
        bool raises;
    } cases[] = {
        {"empty stream", QByteArray(), QString(), false},
        {"text", Deflate("Grüße aus dem Tal"), QString::fromUtf8("Grüße aus dem Tal"), false},
        {"zero byte inside", Deflate(QByteArray("before\0after", 12)), "before", false},
        {"not zlib", "garbage!", QString(), true},
    };
    for (const Case& c : cases) {
        QBuffer buffer;
        buffer.setData(c.stream);
        buffer.open(QIODevice::ReadOnly);
        // The buffer is left at its end, so the call has to go back to the start itself; reading
        // from here would find nothing.
        buffer.seek(buffer.size());
        if (c.raises) {
            EXPECT_THROW(DecompressStreamToString(buffer), std::exception) << c.name;
        } else {
            EXPECT_EQ(DecompressStreamToString(buffer), c.text) << c.name;
        }
    }
}
