#pragma once
// A growable block of bytes with a read/write position: the memory stream that binary object
// streams are written into and read from. The owner creates it, hands it to the readers and
// writers, and takes the bytes out (or puts them in) with Data / TakeData / the constructor.
// Unlike QBuffer it has no device state and no per-call signalling, so millions of small reads
// and writes stay cheap, and its size can be set ahead of the writes.
#include <QByteArray>
#include <QStringView>

#include <utility>

class TMemoryStream {
public:
    TMemoryStream() = default;
    // The bytes to read; the position starts at 0.
    explicit TMemoryStream(QByteArray data) : FData(std::move(data)) {}

    qint64 Size() const { return FData.size(); }
    qint64 Position() const { return FPosition; }
    qint64 Remaining() const { return FPosition < Size() ? Size() - FPosition : 0; }

    // A larger size adds zero bytes; a smaller one cuts the tail. The position is kept.
    void SetSize(qint64 size);
    // The position may lie past the end; a write there fills the gap with zero bytes.
    void SetPosition(qint64 position);

    // Copies up to count bytes from the position on and moves past them; returns how many.
    qint64 Read(void* buffer, qint64 count);
    // The next count bytes in place (nullptr when fewer remain) and moves past them: readers
    // decode straight from the stream's memory.
    const char* ReadInPlace(qint64 count);
    // Writes at the position, growing the stream as needed; returns the count written (0 when
    // memory runs out).
    qint64 Write(const void* data, qint64 count);
    // Writes the text as UTF-8 straight into the stream; returns the byte count written, or -1
    // when memory runs out.
    qint64 WriteUtf8(QStringView text);

    const char* Memory() const { return FData.constData(); }
    const QByteArray& Data() const { return FData; }
    // The bytes, leaving the stream empty.
    QByteArray TakeData();
    void Clear();

private:
    bool Reserve(qint64 end);
    QByteArray FData;
    qint64 FPosition = 0;
};
