#pragma once
// TPictBlob: the stored metadata blob of one picture record, kept in memory shared with the
// blobs of the records loaded around it. A library holds 100,000 blobs of a few kilobytes;
// one heap block each makes the allocator the slowest part of a load and leaves the heap
// fragmented, so blobs are packed into chunks of 256 KB that live as long as any record
// still holds a blob in them. Blobs are never changed in place.
#include <QByteArray>
#include <QtGlobal>

class TPictBlob {
public:
    TPictBlob() = default;
    TPictBlob(const TPictBlob& other);
    TPictBlob& operator=(const TPictBlob& other);
    TPictBlob(TPictBlob&& other) noexcept;
    TPictBlob& operator=(TPictBlob&& other) noexcept;
    ~TPictBlob();

    // A copy of the bytes, packed into the current chunk of this thread.
    static TPictBlob Store(const char* data, qint64 size);

    const char* Data() const;
    qint64 Size() const { return FSize; }
    bool IsEmpty() const { return FSize == 0; }
    QByteArray ToByteArray() const { return QByteArray(Data(), FSize); }
    void Clear();

private:
    struct TChunk;
    TChunk* FChunk = nullptr;
    quint32 FOffset = 0;
    quint32 FSize = 0;
};
