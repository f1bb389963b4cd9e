/*
 * Grows one heap buffer as text is added and keeps a zero byte right after the content. Adding
 * first makes room through Grow, then copies, moves the length and writes the zero again. Capacity
 * counts that zero byte, so it stays above the length.
 */
#include "Library/Utils/core/lists/DynString.h"

#include "Library/Utils/core/errors/CvException.h"

#include <cstring>
#include <limits>

TString::TString(qint32 initialCapacity) {
    Reallocate(initialCapacity <= 0 ? 100 : initialCapacity);
}

void TString::Reallocate(qint64 newCapacity) {
    if (newCapacity > std::numeric_limits<qint32>::max()) {
        throw ECvPlainError(QStringLiteral("TString: buffer larger than 2 GiB"));
    }
    // Not zero-filled: only the bytes up to Length are ever read.
    std::unique_ptr<char[]> data(new char[static_cast<size_t>(newCapacity)]);
    if (FLength > 0) {
        std::memcpy(data.get(), FData.get(), static_cast<size_t>(FLength));
    }
    data[FLength] = 0;
    FData = std::move(data);
    FCapacity = static_cast<qint32>(newCapacity);
}

void TString::Grow(qint32 n) {
    // Equality grows too, since the zero byte needs a place: with length 95 and capacity 100,
    // adding 5 gives capacity 205 at the default step.
    if (qint64(FLength) + n >= FCapacity) {
        Reallocate(qint64(FCapacity) + n + GrowStep);
    }
}

void TString::AddChar(char c) {
    Grow(1);
    FData[FLength++] = c;
    FData[FLength] = 0;
}

void TString::Add(QByteArrayView bytes) {
    const qsizetype n = bytes.size();
    if (n == 0) {
        return;
    }
    // Subtracting keeps the test itself from overflowing and ensures that n fits the 32-bit casts
    // below.
    if (n > std::numeric_limits<qint32>::max() - FLength) {
        throw ECvPlainError(QStringLiteral("TString: buffer larger than 2 GiB"));
    }
    Grow(static_cast<qint32>(n));
    std::memcpy(FData.get() + FLength, bytes.data(), static_cast<size_t>(n));
    FLength += static_cast<qint32>(n);
    FData[FLength] = 0;
}

void TString::Add(const QString& text) {
    Add(QByteArrayView(text.toUtf8()));
}

void TString::AddPChar(const char* zeroTerminated) {
    if (zeroTerminated) {
        Add(QByteArrayView(zeroTerminated, static_cast<qsizetype>(std::strlen(zeroTerminated))));
    }
}

// Keeps the buffer and its capacity for refilling.
void TString::Clear() {
    FLength = 0;
    FData[0] = 0;
}

char TString::CharAt(qint32 position) const {
    if (position < 1 || position > FLength) {
        return 0;
    }
    return FData[position - 1];
}

// A zero byte added as content cuts the result there; View still gives the bytes after it.
QByteArray TString::AsBytes() const {
    return QByteArray(FData.get(), static_cast<qsizetype>(std::strlen(FData.get())));
}

QString TString::AsString() const {
    return QString::fromUtf8(FData.get(), static_cast<qsizetype>(std::strlen(FData.get())));
}
