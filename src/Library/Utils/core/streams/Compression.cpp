/*
 * Packs and unpacks zlib-format data through small fixed buffers, so a file is never held in
 * memory as a whole. DecompressStream does all the inflating and reports trouble by raising;
 * DecompressFile turns a caught exception into false, while DecompressStreamToString lets it pass
 * to its caller. CompressFile runs its own deflate loop and reports by return value alone. Both
 * file functions write through a QSaveFile, so the target name is touched only by a successful
 * commit.
 */
#include "Library/Utils/core/streams/Compression.h"

#include "Library/Utils/core/errors/CvException.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>

#include <zlib.h>

#include <limits>

namespace {

constexpr int kStep = 8192;

[[noreturn]] void Fail(const QString& message) {
    throw ECvPlainError(QStringLiteral("Unable to decompress stream: ") + message);
}

// Ends the inflate state however the loop leaves.
struct TInflater {
    z_stream Stream{};
    TInflater() {
        // The zeroed Stream gives zlib no input yet and selects its default allocator. A raise
        // here leaves the object unconstructed, so the destructor's inflateEnd only ever follows a
        // successful start.
        if (inflateInit(&Stream) != Z_OK) {
            Fail(QStringLiteral("zlib could not start"));
        }
    }
    ~TInflater() { inflateEnd(&Stream); }
};

} // namespace

void DecompressStream(QIODevice& source, QIODevice& target, qint64 maxOutput) {
    TInflater inflater;
    z_stream& zs = inflater.Stream;
    char in[kStep];
    char out[kStep];
    qint64 produced = 0;
    int result = Z_OK;
    bool outputFull = false;
    while (result != Z_STREAM_END) {
        // A full output block may leave inflated data inside zlib: drain it before reading on.
        if (zs.avail_in == 0 && !outputFull) {
            const qint64 got = source.read(in, kStep);
            if (got < 0) {
                Fail(source.errorString());
            }
            if (got == 0) {
                // Short reads are normal; only the end of the source before the end of the
                // zlib stream means the data was cut.
                Fail(QStringLiteral("the compressed data is incomplete"));
            }
            zs.next_in = reinterpret_cast<Bytef*>(in);
            zs.avail_in = static_cast<uInt>(got);
        }
        zs.next_out = reinterpret_cast<Bytef*>(out);
        zs.avail_out = kStep;
        result = inflate(&zs, Z_NO_FLUSH);
        // Z_BUF_ERROR only means that no progress was possible. It arises when the last block
        // filled out exactly and used up the input: the draining call then yields nothing,
        // outputFull turns false and the next round reads on.
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            Fail(zs.msg ? QString::fromLatin1(zs.msg) : QStringLiteral("zlib error %1").arg(result));
        }
        const qint64 have = kStep - zs.avail_out;
        outputFull = zs.avail_out == 0;
        produced += have;
        // Checked before the write, so the target never receives more than maxOutput bytes. With a
        // limit of 10000, a first full block of 8192 is written; a second brings produced to 16384
        // and raises, leaving 8192 in the target.
        if (produced > maxOutput) {
            Fail(QStringLiteral("the data inflates beyond %1 bytes").arg(maxOutput));
        }
        if (have > 0 && target.write(out, have) != have) {
            Fail(target.errorString());
        }
    }
}

bool DecompressFile(const QString& sourceName, const QString& targetName) {
    try {
        QFile source(sourceName);
        if (!source.open(QIODevice::ReadOnly)) {
            return false;
        }
        // Written under a temporary name and renamed at commit: a failure leaves no part file.
        QSaveFile target(targetName);
        if (!target.open(QIODevice::WriteOnly)) {
            return false;
        }
        DecompressStream(source, target, std::numeric_limits<qint64>::max());
        return target.commit();
    } catch (const std::exception&) {
        // The result false is the whole report; the save file discarded what it held.
        return false;
    }
}

bool CompressFile(const QString& sourceName, const QString& targetName) {
    QFile source(sourceName);
    if (!source.open(QIODevice::ReadOnly)) {
        return false;
    }
    QSaveFile target(targetName);
    if (!target.open(QIODevice::WriteOnly)) {
        return false;
    }
    z_stream zs{};
    if (deflateInit(&zs, 1) != Z_OK) {
        return false;
    }
    char in[kStep];
    char out[kStep];
    bool ok = true;
    int flush = Z_NO_FLUSH;
    while (ok && flush != Z_FINISH) {
        const qint64 got = source.read(in, kStep);
        if (got < 0) {
            ok = false;
            break;
        }
        // The last block must carry Z_FINISH, or the stream gets no proper end. A file of 20000
        // bytes goes in as 8192, 8192 and 3616, the third with Z_FINISH; an empty file makes one
        // round with no input and still yields a valid stream.
        flush = source.atEnd() || got == 0 ? Z_FINISH : Z_NO_FLUSH;
        zs.next_in = reinterpret_cast<Bytef*>(in);
        zs.avail_in = static_cast<uInt>(got);
        // One input block may give more output than out holds. Space left over in out shows that
        // deflate has taken all the input, which must be so before in is overwritten.
        do {
            zs.next_out = reinterpret_cast<Bytef*>(out);
            zs.avail_out = kStep;
            if (deflate(&zs, flush) == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            const qint64 have = kStep - zs.avail_out;
            if (have > 0 && target.write(out, have) != have) {
                ok = false;
                break;
            }
        } while (zs.avail_out == 0);
    }
    // Failures inside the loops break instead of returning, so that this release is reached.
    // Without the commit the save file discards what was written.
    deflateEnd(&zs);
    return ok && target.commit();
}

QString DecompressStreamToString(QIODevice& stream, qint64 maxOutput) {
    if (stream.size() == 0) {
        return QString();
    }
    stream.seek(0);
    // The inflated data is gathered in memory, so here maxOutput also limits the size of this
    // buffer.
    QBuffer output;
    output.open(QIODevice::WriteOnly);
    DecompressStream(stream, output, maxOutput);
    const QByteArray& bytes = output.data();
    const qsizetype zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}
