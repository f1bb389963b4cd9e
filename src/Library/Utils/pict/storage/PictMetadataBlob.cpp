// The metadata blob of a picture (column metadata): three counts, then the EXIF, IPTC and XMP
// lines, each as name length, value length, name bytes, value bytes, all little-endian.
// Records keep the blob as stored and build the three lists only when they are asked for, so
// a large library does not hold every line of every picture as separate texts.
#include "Library/Utils/pict/Pict.h"

#include "Library/Utils/pict/PictInternal.h"
#include "Library/Utils/system/LibEncrypt.h"

#include <QtEndian>

#include <cstring>

namespace {

constexpr qint64 kCountsSize = 12;

class TBlobReader {
public:
    TBlobReader(const char* data, qint64 size) : FData(data), FLeft(size) {}

    bool ReadInt(qint32& value) {
        if (FLeft < 4) {
            return false;
        }
        value = qFromLittleEndian<qint32>(FData);
        Skip(4);
        return true;
    }

    // A text of the given length; false when the blob holds fewer bytes.
    bool ReadText(qint32 length, const char*& text) {
        if (length < 0 || length > FLeft) {
            return false;
        }
        text = FData;
        Skip(length);
        return true;
    }

    qint64 Left() const { return FLeft; }

private:
    void Skip(qint64 n) {
        FData += n;
        FLeft -= n;
    }
    const char* FData;
    qint64 FLeft;
};

// Reads the three counts and walks every line. Counts and lengths come from other computers'
// rows, so each is checked against the bytes left before it is trusted.
template <class OnLine> bool WalkBlob(const char* data, qint64 size, OnLine&& onLine) {
    TBlobReader reader(data, size);
    qint32 counts[3];
    for (qint32& count : counts) {
        if (!reader.ReadInt(count) || count < 0) {
            return false;
        }
    }
    for (int list = 0; list < 3; ++list) {
        // Every line takes at least its two lengths.
        if (counts[list] > reader.Left() / 8) {
            return false;
        }
        for (qint32 i = 0; i < counts[list]; ++i) {
            qint32 nameLength = 0;
            qint32 valueLength = 0;
            const char* name = nullptr;
            const char* value = nullptr;
            if (!reader.ReadInt(nameLength) || !reader.ReadInt(valueLength) ||
                !reader.ReadText(nameLength, name) || !reader.ReadText(valueLength, value)) {
                return false;
            }
            onLine(list, name, nameLength, value, valueLength);
        }
    }
    return true;
}

// A text is taken up to its first NUL byte; UTF-8, or code page 1252 as older releases wrote.
QString BlobText(const char* bytes, qint32 length) {
    const void* nul = std::memchr(bytes, 0, std::size_t(length));
    const qint32 used = nul ? qint32(static_cast<const char*>(nul) - bytes) : length;
    return DecodeUnscrambledBytes(QByteArray::fromRawData(bytes, used));
}

void AppendInt(QByteArray& out, qint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

QByteArray BuildBlob(const TPicMetaDataList* lists[3]) {
    QByteArray out;
    for (int i = 0; i < 3; ++i) {
        AppendInt(out, qint32(lists[i]->size()));
    }
    for (int i = 0; i < 3; ++i) {
        for (const TPicMetaData& line : *lists[i]) {
            const QByteArray name = line.Name.toUtf8();
            const QByteArray value = line.Value.toUtf8();
            AppendInt(out, qint32(name.size()));
            AppendInt(out, qint32(value.size()));
            out.append(name);
            out.append(value);
        }
    }
    return out;
}

QByteArray EmptyBlob() {
    return QByteArray(kCountsSize, '\0');
}

} // namespace

TPict::TMetaLists& TPict::MetaLists() {
    EnsureMetadata();
    if (!FMetaLists) {
        auto lists = std::make_unique<TMetaLists>();
        TPicMetaDataList* targets[3] = {&lists->Exif, &lists->Iptc, &lists->Xmp};
        WalkBlob(FMetadataBlob.Data(), FMetadataBlob.Size(),
                 [&](int list, const char* name, qint32 nameLength, const char* value, qint32 valueLength) {
                     targets[list]->push_back(
                         {BlobText(name, nameLength), BlobText(value, valueLength), QString()});
                 });
        FMetaLists = std::move(lists);
        FMetadataBlob.Clear();
    }
    return *FMetaLists;
}

TPicMetaDataList& TPict::ExifMetaData() {
    return MetaLists().Exif;
}

TPicMetaDataList& TPict::IptcMetaData() {
    return MetaLists().Iptc;
}

TPicMetaDataList& TPict::XmpMetaData() {
    return MetaLists().Xmp;
}

void TPict::ClearMetaData() {
    FMetaLists.reset();
    FMetadataBlob.Clear();
    FMetadataDeferred = false;
}

bool TPict::HasMetaData() const {
    if (FMetadataDeferred) {
        return true;
    }
    if (FMetaLists) {
        return !FMetaLists->Exif.empty() || !FMetaLists->Iptc.empty() || !FMetaLists->Xmp.empty();
    }
    return !FMetadataBlob.IsEmpty();
}

QByteArray TPict::MetadataBlob() {
    EnsureMetadata();
    if (FMetaLists) {
        const TPicMetaDataList* lists[3] = {&FMetaLists->Exif, &FMetaLists->Iptc, &FMetaLists->Xmp};
        return BuildBlob(lists);
    }
    return FMetadataBlob.IsEmpty() ? EmptyBlob() : FMetadataBlob.ToByteArray();
}

void TPict::LoadMetadataFromBytes(const QByteArray& blob) {
    LoadMetadataFromBytes(blob.constData(), blob.size());
}

void TPict::LoadMetadataFromBytes(const char* data, qint64 size) {
    CvGuard("TPict.LoadMetadataFromStream failed: ", [&] {
        ClearMetaData();
        bool anyLine = false;
        const bool valid =
            WalkBlob(data, size, [&](int, const char*, qint32, const char*, qint32) { anyLine = true; });
        // A damaged blob costs the record its metadata lines, never the record.
        if (valid && anyLine) {
            FMetadataBlob = TPictBlob::Store(data, size);
        }
    });
}

void TPict::CopyMetadataFrom(const TPict& source) {
    source.EnsureMetadata();
    ClearMetaData();
    FMetadataBlob = source.FMetadataBlob;
    if (source.FMetaLists) {
        FMetaLists = std::make_unique<TMetaLists>(*source.FMetaLists);
    }
}

void TPict::LoadMetadataFromStream(QIODevice& stream) {
    CvGuard("TPict.LoadMetadataFromStream failed: ", [&] {
        if (!stream.isOpen() && !stream.open(QIODevice::ReadOnly)) {
            throw ECvPlainError(QStringLiteral("Unable to read the metadata stream"));
        }
        stream.seek(0);
        LoadMetadataFromBytes(stream.readAll());
    });
}

void TPict::SaveMetadataToStream(QIODevice& stream) {
    CvGuard("TPict.SaveMetadataToStream failed: ", [&] {
        if (!stream.isOpen() && !stream.open(QIODevice::ReadWrite)) {
            throw ECvPlainError(QStringLiteral("Unable to write the metadata stream"));
        }
        stream.seek(0);
        const QByteArray blob = MetadataBlob();
        if (stream.write(blob) != blob.size()) {
            throw ECvPlainError(QStringLiteral("Unable to write the metadata stream"));
        }
    });
}

QBuffer& TPict::GetMetadataStream() {
    return CvGuard("TPict.GetMetadataStream: ", [&]() -> QBuffer& {
        if (!FMetadataStream) {
            FMetadataStream = std::make_unique<QBuffer>();
            FMetadataStream->open(QIODevice::ReadWrite);
        }
        FMetadataStream->buffer().clear();
        SaveMetadataToStream(*FMetadataStream);
        FMetadataStream->seek(0);
        return *FMetadataStream;
    });
}

void TPict::FreeMetadataStream() {
    FMetadataStream.reset();
}
