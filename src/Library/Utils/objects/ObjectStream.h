#pragma once
// TObjectStream reads and writes the primitive values and the header of the binary object
// stream: the self-describing format of the legacy index file and of the records nested in it
// (pictures, albums, sub-albums, filters). Objects write their own framing through
// TStreamObject; this class only moves bytes. The memory stream belongs to the caller.
//
// Layout (all integers little-endian; a text is an int32 byte count and that many bytes):
//   stream   = [header] object*
//   header   = 249, text version, 248, 247, int32 total size of the stream, 246
//   object   = 255, text class name, (property | 253 object* 252)*, 254
//   property = 251, text name, byte type code, value, 250
// Every read is checked against the bytes that remain, so damaged or hostile data fails the
// load with an ECvException instead of reading past the end or allocating what it claims.
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/core/streams/MemoryStream.h"

#include <QAnyStringView>
#include <QString>

class TStreamObject;

using TDateTime = double;

// Marker bytes.
enum TStreamMarker : quint8 {
    smSizeEnd = 246,
    smSizeStart = 247,
    smVersionEnd = 248,
    smHeaderStart = 249,
    smPropEnd = 250,
    smPropStart = 251,
    smSubObjectsEnd = 252,
    smSubObjectsStart = 253,
    smObjectEnd = 254,
    smObjectStart = 255,
};

// Property type codes and the values they carry. 3, 4 and 12 upwards are not used: a reader
// fails on them.
enum TStreamPropType : quint8 {
    sptString = 0,    // text
    sptInteger = 1,   // int32
    sptBoolean = 2,   // one byte, 1 is true
    sptDate = 5,      // 8-byte double, a date-time day number
    sptStrings = 6,   // int32 count and that many texts; only read (older streams)
    sptSingle = 7,    // 4-byte float
    sptDouble = 8,    // 8-byte double
    sptBlob = 9,      // int32 size and that many bytes
    sptIdList = 10,   // int32 count and that many 16-byte GUIDs
    sptIdObjList = 11 // int32 count and that many pairs of a 16-byte GUID and an int32
};

// Blob sizes a reader accepts; the writer refuses what a reader would refuse.
constexpr qint32 kMinStreamBlobSize = 1;
constexpr qint32 kMaxStreamBlobSize = 4999999;
// Objects nest (sub-albums in sub-albums); deeper data than this is damaged or hostile and
// would otherwise exhaust the stack.
constexpr int kMaxStreamNesting = 256;
// GrowStep is cut to this when larger.
constexpr qint32 kMaxStreamGrowStep = 16777216;

class TObjectStream {
public:
    explicit TObjectStream(TMemoryStream& stream);
    TObjectStream(const TObjectStream&) = delete;
    TObjectStream& operator=(const TObjectStream&) = delete;

    TMemoryStream* Stream;
    // Bytes the memory stream grows by when fewer than 1,000 remain ahead of a write; 0 lets
    // it grow write by write.
    qint32 GrowStep = 0;
    // Size the memory stream is set to before the first write; 0 for none.
    qint64 PresetSize = 0;
    // Version text of the header last read; "1.0" for data without header.
    QString Version;

    void SaveObject(TStreamObject& object);
    // Upper-cased class name of the next object; empty at the end of a sub-object list.
    QString ReadClassName();

    void WriteHeader(const QString& version);
    // Patches the stream's total size into the header (after the owner cut the unused tail).
    void WriteFooter();
    void LoadHeader();

    void WriteByte(quint8 value);
    void WriteInt(qint32 value);
    void WriteLength(qint32 value);
    // The text as UTF-8 (byte count, then the bytes); an empty text writes the count 0.
    void WriteString(QAnyStringView text);
    void WriteSingle(float value);
    void WriteDouble(double value);
    void WriteDate(TDateTime value);
    void WriteGuid(const TGUID& guid);
    void WriteSize(qint32 value);
    void WriteInPlace(const void* bytes, qint64 count);
    void WriteData(const void* bytes, qint64 count);

    void ReadData(void* buffer, qint64 count);
    quint8 ReadByte();
    qint32 ReadInt();
    qint32 ReadLength();
    bool ReadBoolean();
    double ReadSingle();
    double ReadDouble();
    TDateTime ReadDate();
    // Texts are read as UTF-8, or as the Windows code page 1252 when they are not valid
    // UTF-8 (streams written by older releases).
    QString ReadString();
    // A count and that many texts, returned as comma text.
    QString ReadStrings();
    TGUID ReadGuid();
    // The next count bytes, which must all be there.
    QByteArray ReadBytes(qint32 count);
    // A count of entries of entrySize bytes each; fails when the data left cannot hold them.
    qint32 ReadCount(qint64 entrySize);

    // Counts one level of object nesting for as long as it lives; fails past kMaxStreamNesting.
    class TNesting {
    public:
        explicit TNesting(TObjectStream& stream);
        ~TNesting();
        TNesting(const TNesting&) = delete;
        TNesting& operator=(const TNesting&) = delete;

    private:
        TObjectStream& FStream;
    };

private:
    void PrepareWrite();
    void WriteUtf16(QStringView text);
    const char* ReadInPlace(qint64 count);
    int FDepth = 0;
};
