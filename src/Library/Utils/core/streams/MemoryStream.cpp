/*
 * Keeps the bytes in one QByteArray and moves a single position through them, shared by reading
 * and writing. Writes call Reserve first, so a lack of memory shows before a byte or the position
 * has changed; then the array is resized and filled. Reads copy from the array or hand out a
 * pointer into it. The position may lie past the end: nothing remains to read there, while a write
 * zero-fills the gap.
 */
#include "Library/Utils/core/streams/MemoryStream.h"

#include <QStringEncoder>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace {
// Far beyond any memory; keeps the size arithmetic below from overflowing.
constexpr qint64 kMaxStreamSize = std::numeric_limits<qint64>::max() / 4;
} // namespace

bool TMemoryStream::Reserve(qint64 end) {
    if (end <= FData.capacity()) {
        return true;
    }
    if (end < 0 || end > kMaxStreamSize) {
        return false;
    }
    try {
        // Doubling keeps appends amortised constant when no size was set ahead.
        const qint64 doubled = std::min<qint64>(qint64(FData.capacity()) * 2, kMaxStreamSize);
        // With capacity 100, end 120 asks for 200 bytes, while end 500 asks for 500.
        FData.reserve(qsizetype(std::max(end, doubled)));
        return true;
    } catch (const std::bad_alloc&) {
        // false makes the caller refuse the write; the stream keeps its bytes.
        return false;
    }
}

void TMemoryStream::SetSize(qint64 size) {
    size = std::max<qint64>(size, 0);
    if (size > Size() && !Reserve(size)) {
        throw std::bad_alloc();
    }
    FData.resize(qsizetype(size), '\0');
}

void TMemoryStream::SetPosition(qint64 position) {
    FPosition = std::max<qint64>(position, 0);
}

qint64 TMemoryStream::Read(void* buffer, qint64 count) {
    // Ten bytes, position 8 and count 5 give 2; a negative count gives 0.
    const qint64 n = std::clamp<qint64>(count, 0, Remaining());
    if (n > 0) {
        std::memcpy(buffer, FData.constData() + FPosition, size_t(n));
        FPosition += n;
    }
    return n;
}

const char* TMemoryStream::ReadInPlace(qint64 count) {
    if (count < 0 || count > Remaining()) {
        return nullptr;
    }
    // Points into FData itself, so it must not be used after the stream is written to, resized,
    // taken or cleared.
    const char* at = FData.constData() + FPosition;
    FPosition += count;
    return at;
}

qint64 TMemoryStream::Write(const void* data, qint64 count) {
    if (count <= 0) {
        return 0;
    }
    const qint64 end = FPosition + count;
    if (end > Size()) {
        if (!Reserve(end)) {
            return 0;
        }
        FData.resize(qsizetype(end), '\0');
    }
    std::memcpy(FData.data() + FPosition, data, size_t(count));
    FPosition = end;
    return count;
}

qint64 TMemoryStream::WriteUtf8(QStringView text) {
    if (text.isEmpty()) {
        return 0;
    }
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    const qint64 oldSize = Size();
    const qint64 worst = FPosition + encoder.requiredSpace(text.size());
    if (!Reserve(worst)) {
        return -1;
    }
    // Room for the worst case first; the size is put right once the real length is known.
    FData.resize(qsizetype(std::max(worst, oldSize)), '\0');
    char* start = FData.data() + FPosition;
    const char* end = encoder.appendToBuffer(start, text);
    const qint64 written = end - start;
    FPosition += written;
    // Three ASCII letters written at position 2 of a 10-byte stream leave 10 bytes, not 5: the old
    // tail stays.
    FData.resize(qsizetype(std::max(FPosition, oldSize)));
    return written;
}

QByteArray TMemoryStream::TakeData() {
    FPosition = 0;
    return std::exchange(FData, QByteArray());
}

void TMemoryStream::Clear() {
    FData.clear();
    FPosition = 0;
}
