/*
 * Turns numbers, texts, dates and GUIDs into little-endian bytes in a memory stream and back.
 * Writes of new data end in WriteData, which lets PrepareWrite enlarge the stream first, while
 * patches of existing bytes go through WriteInPlace, which refuses to grow it. Reads end in
 * ReadInPlace, which throws when too few bytes are left. All methods share the position of the one
 * stream, so values must be read in the order they were written. A writer calls WriteHeader first
 * and WriteFooter last, because the total size is known only at the end; a reader starts with
 * LoadHeader.
 */
#include "Library/Utils/objects/ObjectStream.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/lists/CommaText.h"
#include "Library/Utils/objects/StreamObject.h"
#include "Library/Utils/system/LibEncrypt.h"

#include <QStringDecoder>
#include <QtEndian>

#include <cstring>
#include <limits>
#include <type_traits>

namespace {

// Bytes that must stay free ahead of a write before the stream grows by GrowStep.
constexpr qint64 kGrowMargin = 1000;

// Goes through a byte buffer so that the stored order is the same on every machine and the target
// needs no alignment. The qint32 value 258 becomes the bytes 2, 1, 0, 0.
template <class T> void PutLittleEndian(char* out, T value) {
    qToLittleEndian(value, out);
}

template <class T> T GetLittleEndian(const char* in) {
    return qFromLittleEndian<T>(in);
}

// The bytes are compared as unsigned because a plain char may be signed, and then values from 0x80
// up would be negative and pass the test.
bool IsAscii(const char* bytes, qint64 count) {
    for (qint64 i = 0; i < count; ++i) {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) {
            return false;
        }
    }
    return true;
}

} // namespace

TObjectStream::TObjectStream(TMemoryStream& stream) : Stream(&stream) {}

// The object drives the writing: it is handed this stream and calls back into the Write methods
// for its own framing and values.
void TObjectStream::SaveObject(TStreamObject& object) {
    CvGuard("TObjectStream.SaveObject failed: ", [&] { object.SaveToStream(*this); });
}

// Consumes the marker and, for an object, its name as well, which leaves the position at the
// object's first property or sub-object list. The end marker 252 is consumed too, so the caller
// must not read it again.
QString TObjectStream::ReadClassName() {
    return CvGuard("TObjectStream.ReadClassName failed: ", [&] {
        const quint8 marker = ReadByte();
        if (marker == smSubObjectsEnd) {
            return QString();
        }
        if (marker != smObjectStart) {
            throw ECvPlainError("not at start of object: " + QString::number(marker));
        }
        // Upper case lets callers compare class names without regard to how the writer spelled
        // them.
        return ReadString().toUpper();
    });
}

// ---- Header -------------------------------------------------------------------------------

void TObjectStream::WriteHeader(const QString& version) {
    CvGuard("TObjectStream.WriteHeader failed: ", [&] {
        WriteByte(smHeaderStart);
        WriteString(version);
        WriteByte(smVersionEnd);
        WriteByte(smSizeStart);
        // Placeholder for the total size, which WriteFooter fills in. With version "1.0" the
        // header takes 15 bytes: 1 marker, 4 + 3 for the text, 2 markers, 4 for the size and 1
        // marker.
        WriteInt(0);
        WriteByte(smSizeEnd);
    });
}

void TObjectStream::WriteFooter() {
    CvGuard("TObjectStream.WriteFooter failed: ", [&] {
        // The version text varies in length, so the place of the size field is found by reading
        // the header again from the start instead of computing an offset.
        Stream->SetPosition(0);
        ReadByte();
        ReadString();
        ReadByte();
        if (ReadByte() == smSizeStart) {
            const qint64 size = Stream->Size();
            if (size > std::numeric_limits<qint32>::max()) {
                throw ECvPlainError("Stream too large for its size field: " + QString::number(size));
            }
            // Written in place on purpose: WriteInt would pass through PrepareWrite, which could
            // enlarge the stream again and make the size just taken wrong.
            WriteSize(qint32(size));
        }
        Stream->SetPosition(0);
    });
}

void TObjectStream::LoadHeader() {
    CvGuard("TObjectStream.LoadHeader failed: ", [&] {
        if (ReadByte() != smHeaderStart) {
            // No header: the data starts with its first object.
            Version = QStringLiteral("1.0");
            // The byte tested above is already consumed and belongs to the first object, so the
            // position goes back to the start.
            Stream->SetPosition(0);
            return;
        }
        Version = ReadString();
        if (ReadByte() != smVersionEnd) {
            throw ECvPlainError("Missing version end marker");
        }
        if (ReadByte() != smSizeStart) {
            throw ECvPlainError("Missing size start marker");
        }
        const qint32 size = ReadInt();
        if (ReadByte() != smSizeEnd) {
            throw ECvPlainError("Missing size end marker");
        }
        // Compares with the whole stream, not with the bytes left. Unused space from PresetSize or
        // GrowStep that was still there after the footer was written would count as part of the
        // size.
        if (size != Stream->Size()) {
            throw ECvPlainError("Corruption in data - size missmatch");
        }
    });
}

// ---- Writing ------------------------------------------------------------------------------

void TObjectStream::PrepareWrite() {
    // The preset size takes precedence over GrowStep and is applied on any write that finds the
    // stream smaller, so cutting the stream and then writing again brings it back to that size.
    if (PresetSize > 0 && Stream->Size() < PresetSize) {
        Stream->SetSize(PresetSize);
        return;
    }
    if (GrowStep > 0 && Stream->Size() - Stream->Position() < kGrowMargin) {
        GrowStep = std::min(GrowStep, kMaxStreamGrowStep);
        // Grows from the position, not from the old end. At position 5000 in a stream of 5500
        // bytes only 500 are ahead, so a GrowStep of 65536 sets the size to 70536.
        Stream->SetSize(Stream->Position() + GrowStep);
    }
}

void TObjectStream::WriteData(const void* bytes, qint64 count) {
    CvGuard("TObjectStream.WriteData failed: ", [&] {
        PrepareWrite();
        const qint64 written = Stream->Write(bytes, count);
        if (written < count) {
            throw ECvPlainError("Error writing string (Unable to write all data): " +
                                QString::number(written));
        }
    });
}

void TObjectStream::WriteInPlace(const void* bytes, qint64 count) {
    CvGuard("TObjectStream.WriteInPlace failed: ", [&] {
        // A write may end exactly at the end of the stream: 4 bytes at position 10 fit a size of
        // 14, but not one of 13.
        if (count < 0 || Stream->Position() + count > Stream->Size()) {
            throw ECvPlainError("Stream not big enough to hold data");
        }
        Stream->Write(bytes, count);
    });
}

void TObjectStream::WriteByte(quint8 value) {
    CvGuard("TObjectStream.WriteByte failed: ", [&] { WriteData(&value, 1); });
}

void TObjectStream::WriteInt(qint32 value) {
    CvGuard("TObjectStream.WriteInt failed: ", [&] {
        char bytes[4];
        PutLittleEndian(bytes, value);
        WriteData(bytes, 4);
    });
}

void TObjectStream::WriteLength(qint32 value) {
    CvGuard("TObjectStream.WriteLength failed: ", [&] { WriteInt(value); });
}

void TObjectStream::WriteSize(qint32 value) {
    CvGuard("TObjectStream.WriteSize failed: ", [&] {
        char bytes[4];
        PutLittleEndian(bytes, value);
        WriteInPlace(bytes, 4);
    });
}

void TObjectStream::WriteUtf16(QStringView text) {
    // One UTF-16 unit gives at most 3 bytes of UTF-8 (a surrogate pair gives 4 for two units), so
    // a text within this limit has a byte count that fits the int32 field.
    if (text.size() > std::numeric_limits<qint32>::max() / 3) {
        throw ECvPlainError("Text too long to store: " + QString::number(text.size()) + " characters");
    }
    // The count goes first; it is patched once the encoder has written the bytes in place.
    PrepareWrite();
    // Remembers where the count goes, since the number of bytes is known only after encoding: "é"
    // is one character but is stored with the count 2.
    const qint64 countAt = Stream->Position();
    WriteInt(0);
    const qint64 written = Stream->WriteUtf8(text);
    if (written < 0) {
        throw ECvPlainError("Error writing string (Unable to write all data): 0");
    }
    const qint64 end = Stream->Position();
    Stream->SetPosition(countAt);
    WriteSize(qint32(written));
    // Returns behind the text; otherwise the next write would overwrite it, starting right after
    // the count.
    Stream->SetPosition(end);
}

void TObjectStream::WriteString(QAnyStringView text) {
    CvGuard("TObjectStream.WriteString failed: ", [&] {
        text.visit([&](auto view) {
            using View = std::decay_t<decltype(view)>;
            // UTF-8 input is already in the stored form, so its size is the byte count and the
            // bytes are copied without conversion. UTF-16 is encoded straight into the stream, and
            // the remaining Latin-1 case becomes a QString first.
            if constexpr (std::is_same_v<View, QUtf8StringView>) {
                WriteLength(qint32(view.size()));
                WriteData(view.data(), view.size());
            } else if constexpr (std::is_same_v<View, QStringView>) {
                WriteUtf16(view);
            } else {
                WriteUtf16(QString(view));
            }
        });
    });
}

void TObjectStream::WriteSingle(float value) {
    CvGuard("TObjectStream.WriteSingle failed: ", [&] {
        char bytes[4];
        PutLittleEndian(bytes, value);
        WriteData(bytes, 4);
    });
}

void TObjectStream::WriteDouble(double value) {
    CvGuard("TObjectStream.WriteDouble failed: ", [&] {
        char bytes[8];
        PutLittleEndian(bytes, value);
        WriteData(bytes, 8);
    });
}

void TObjectStream::WriteDate(TDateTime value) {
    CvGuard("TObjectStream.WriteDate failed: ", [&] { WriteDouble(value); });
}

void TObjectStream::WriteGuid(const TGUID& guid) {
    CvGuard("TObjectStream.WriteGuid failed: ", [&] {
        // The Windows layout: three little-endian numbers, then eight bytes as they are.
        char bytes[16];
        PutLittleEndian(bytes, guid.D1);
        PutLittleEndian(bytes + 4, guid.D2);
        PutLittleEndian(bytes + 6, guid.D3);
        std::memcpy(bytes + 8, guid.D4, 8);
        WriteData(bytes, 16);
    });
}

// ---- Reading ------------------------------------------------------------------------------

const char* TObjectStream::ReadInPlace(qint64 count) {
    // The pointer refers to the stream's own memory, so callers copy or decode the bytes at once
    // instead of keeping it. A null result means that the bytes asked for are not there.
    const char* bytes = Stream->ReadInPlace(count);
    if (!bytes) {
        throw ECvPlainError("Read past the end of the data: " + QString::number(count) + " bytes wanted, " +
                            QString::number(Stream->Remaining()) + " left");
    }
    return bytes;
}

void TObjectStream::ReadData(void* buffer, qint64 count) {
    CvGuard("TObjectStream.ReadData failed: ",
            [&] { std::memcpy(buffer, ReadInPlace(count), size_t(count)); });
}

quint8 TObjectStream::ReadByte() {
    return CvGuard("TObjectStream.ReadByte failed: ", [&] { return quint8(*ReadInPlace(1)); });
}

qint32 TObjectStream::ReadInt() {
    return CvGuard("TObjectStream.ReadInt failed: ", [&] { return GetLittleEndian<qint32>(ReadInPlace(4)); });
}

qint32 TObjectStream::ReadLength() {
    return CvGuard("TObjectStream.ReadLength failed: ", [&] { return ReadInt(); });
}

bool TObjectStream::ReadBoolean() {
    // Only 1 counts as true; any other byte, such as 2 or 255, reads as false without an error.
    return CvGuard("TObjectStream.ReadBoolean failed: ", [&] { return ReadByte() == 1; });
}

double TObjectStream::ReadSingle() {
    // Widening to double keeps the float's rounding: a stored 0.1 comes back as about 0.100000001.
    return CvGuard("TObjectStream.ReadSingle failed: ",
                   [&] { return double(GetLittleEndian<float>(ReadInPlace(4))); });
}

double TObjectStream::ReadDouble() {
    return CvGuard("TObjectStream.ReadDouble failed: ",
                   [&] { return GetLittleEndian<double>(ReadInPlace(8)); });
}

TDateTime TObjectStream::ReadDate() {
    return CvGuard("TObjectStream.ReadDate failed: ", [&] { return ReadDouble(); });
}

QString TObjectStream::ReadString() {
    return CvGuard("TObjectStream.ReadString failed: ", [&] {
        const qint32 length = ReadLength();
        // A count of zero or below gives a null QString, and nothing beyond the count is consumed.
        if (length < 1) {
            return QString();
        }
        if (length > Stream->Remaining()) {
            throw ECvPlainError("Text of " + QString::number(length) + " bytes, but only " +
                                QString::number(Stream->Remaining()) + " left");
        }
        const char* bytes = ReadInPlace(length);
        // Pure ASCII reads the same in UTF-8 and in code page 1252, so such texts skip the decoder
        // and its choice between the two.
        if (IsAscii(bytes, length)) {
            return QString::fromLatin1(bytes, length);
        }
        // fromRawData wraps the stream's bytes without copying them, so the array is valid only
        // while that memory stays unchanged, here for the length of this call.
        return DecodeUnscrambledBytes(QByteArray::fromRawData(bytes, length));
    });
}

QString TObjectStream::ReadStrings() {
    return CvGuard("TObjectStream.ReadStrings failed: ", [&] {
        // Each text takes at least its 4-byte count.
        const qint32 count = ReadCount(4);
        QStringList items;
        items.reserve(count);
        for (qint32 i = 0; i < count; ++i) {
            items << ReadString();
        }
        return JoinCommaText(items);
    });
}

TGUID TObjectStream::ReadGuid() {
    return CvGuard("TObjectStream.ReadGuid failed: ", [&] {
        const char* bytes = ReadInPlace(16);
        TGUID guid;
        // Reads field by field at the offsets WriteGuid uses, so the result does not depend on the
        // machine's byte order.
        guid.D1 = GetLittleEndian<quint32>(bytes);
        guid.D2 = GetLittleEndian<quint16>(bytes + 4);
        guid.D3 = GetLittleEndian<quint16>(bytes + 6);
        std::memcpy(guid.D4, bytes + 8, 8);
        return guid;
    });
}

QByteArray TObjectStream::ReadBytes(qint32 count) {
    // This QByteArray constructor copies the bytes, so the result stays valid when the stream
    // changes or goes away.
    return CvGuard("TObjectStream.ReadBytes failed: ", [&] { return QByteArray(ReadInPlace(count), count); });
}

qint32 TObjectStream::ReadCount(qint64 entrySize) {
    return CvGuard("TObjectStream.ReadCount failed: ", [&] {
        const qint32 count = ReadInt();
        // Dividing the bytes left avoids the overflow that count times entrySize could cause. With
        // 100 bytes left and entries of 20 bytes, 5 passes and 6 fails. The entry size must not be
        // zero.
        if (count > 0 && count > Stream->Remaining() / entrySize) {
            throw ECvPlainError("Count of " + QString::number(count) + " entries, but only " +
                                QString::number(Stream->Remaining()) + " bytes left");
        }
        // A negative count is treated as an empty list, so callers can loop and reserve without
        // testing the sign.
        return std::max<qint32>(count, 0);
    });
}

// ---- Nesting ------------------------------------------------------------------------------

TObjectStream::TNesting::TNesting(TObjectStream& stream) : FStream(stream) {
    // The test comes before the increment: when a constructor throws, its destructor does not run,
    // so a refused level must not have been counted. 256 levels may be open at once; the next one
    // fails.
    if (FStream.FDepth >= kMaxStreamNesting) {
        throw ECvPlainError("Objects nested deeper than " + QString::number(kMaxStreamNesting) + " levels");
    }
    ++FStream.FDepth;
}

TObjectStream::TNesting::~TNesting() {
    // Runs on every way out of the scope, exceptions included, so the depth is right again after a
    // failed load.
    --FStream.FDepth;
}
