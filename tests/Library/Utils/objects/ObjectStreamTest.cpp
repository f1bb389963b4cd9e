/*
 * Pins the byte layout that TObjectStream writes to a TMemoryStream and reads back, along with the
 * exact messages for damaged data. Writer and reader work on the same memory and its one position,
 * so a test has to rewind before reading, unless WriteFooter has done so. Expected bytes are
 * spelled out by hand, which catches a format change that a mere round trip would miss. The last
 * tests cover how the stream's size grows ahead of the writes.
 */
#include "Library/Utils/objects/ObjectStream.h"

#include "Library/Utils/core/errors/CvException.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Takes int so that values above 127, such as 0xFF, can stand in the braces without casts. Each is
// cut to one byte.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray bytes;
    for (const int v : values) {
        bytes += char(v);
    }
    return bytes;
}

// The message of the failure the action raises (empty when it raises none).
QString FailureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ECvException& e) {
        // Other exception types are not caught here and fail the test through the framework.
        return e.Message();
    }
    return {};
}

// Makes a header without a body. Its last 5 bytes are the 4-byte size and the end marker 246, so
// stepping back 5 puts the position on the size, which is then overwritten in place.
QByteArray HeaderWithSize(const QString& version, qint32 size) {
    TMemoryStream memory;
    TObjectStream stream(memory);
    stream.WriteHeader(version);
    memory.SetPosition(memory.Size() - 5);
    stream.WriteSize(size);
    return memory.Data();
}

} // namespace

TEST(ObjectStreamTest, HeaderCarriesVersionAndTotalSize) {
    TMemoryStream memory;
    TObjectStream writer(memory);
    writer.WriteHeader("1.2");
    writer.WriteInt(7);
    writer.WriteFooter();
    // The size counts the whole stream: 15 header bytes (1+4+3 for the version, its end marker,
    // the size start marker, 4 size bytes and the size end marker) plus 4 for the integer give 19.
    // The footer adds no bytes. It fills in the size and rewinds to 0.
    EXPECT_EQ(memory.Data(), Bytes({249, 3, 0, 0, 0, '1', '.', '2', 248, 247, 19, 0, 0, 0, 246, 7, 0, 0, 0}));
    EXPECT_EQ(memory.Position(), 0);

    TObjectStream reader(memory);
    reader.LoadHeader();
    EXPECT_EQ(reader.Version, "1.2");
    EXPECT_EQ(reader.ReadInt(), 7);
}

TEST(ObjectStreamTest, DataWithoutHeaderReadsAsVersionOneFromItsFirstByte) {
    // The first byte is 255, the start of an object, and not the header marker 249. The reader
    // therefore steps back, so that ReadClassName still finds it.
    TMemoryStream memory(Bytes({255, 1, 0, 0, 0, 'T', 254}));
    TObjectStream reader(memory);
    reader.LoadHeader();
    EXPECT_EQ(reader.Version, "1.0");
    EXPECT_EQ(memory.Position(), 0);
    EXPECT_EQ(reader.ReadClassName(), "T");
}

TEST(ObjectStreamTest, StoredSizeThatDiffersFromTheDataIsCorruption) {
    for (const int delta : {-1, 1}) {
        TMemoryStream memory;
        TObjectStream writer(memory);
        writer.WriteHeader("1.2");
        writer.WriteDouble(1.5);
        writer.WriteFooter();
        // Header and double take 15 + 8 = 23 bytes, so the stream becomes 22 or 24 long while the
        // stored size stays 23. Both a cut and an extended stream must be refused.
        memory.SetSize(memory.Size() + delta);
        TObjectStream reader(memory);
        EXPECT_EQ(FailureOf([&] { reader.LoadHeader(); }),
                  "TObjectStream.LoadHeader failed: Corruption in data - size missmatch")
            << delta;
    }
}

TEST(ObjectStreamTest, DamagedHeadersNameTheMissingMarker) {
    struct Case {
        QByteArray data;
        QString message;
    };
    // With a version of one character, the version end marker is at index 6, the size start marker
    // at 7, the size at 8 to 11 and its end marker at 12. The header is 13 bytes long, so a size
    // of 14 is wrong as well, but the marker errors are reported first.
    QByteArray noVersionEnd = HeaderWithSize("1", 14);
    noVersionEnd[6] = 0;
    QByteArray noSizeStart = HeaderWithSize("1", 14);
    noSizeStart[7] = 0;
    QByteArray noSizeEnd = HeaderWithSize("1", 14);
    noSizeEnd[12] = 0;
    const Case cases[] = {
        {noVersionEnd, "Missing version end marker"},
        {noSizeStart, "Missing size start marker"},
        {noSizeEnd, "Missing size end marker"},
        {HeaderWithSize("1", 14).left(9),
         "TObjectStream.ReadInt failed: Read past the end of the data: 4 bytes wanted, 1 left"},
        {QByteArray(),
         "TObjectStream.ReadByte failed: Read past the end of the data: 1 bytes wanted, 0 left"},
    };
    for (const Case& c : cases) {
        TMemoryStream memory(c.data);
        TObjectStream reader(memory);
        EXPECT_EQ(FailureOf([&] { reader.LoadHeader(); }), "TObjectStream.LoadHeader failed: " + c.message);
    }
}

TEST(ObjectStreamTest, PrimitivesAreLittleEndianAndGuidsKeepTheWindowsLayout) {
    TMemoryStream memory;
    TObjectStream writer(memory);
    TGUID guid;
    ASSERT_TRUE(TryStringToGuid(u"{01020304-0506-0708-090A-0B0C0D0E0F10}", guid));
    writer.WriteInt(-2);
    writer.WriteSingle(1.5f);
    writer.WriteDouble(-0.25);
    writer.WriteGuid(guid);
    writer.WriteString(u"\u00e9");
    writer.WriteString("");
    // 1.5f is 0x3FC00000 and -0.25 is 0xBFD0000000000000, both stored low byte first. In the GUID
    // the first three fields are swapped and the last eight bytes keep their order. A text length
    // counts UTF-8 bytes, so the single accented letter has length 2.
    EXPECT_EQ(memory.Data(), Bytes({0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0xC0, 0x3F, 0,    0,    0, 0,  0,  0,
                                    0xD0, 0xBF, 4,    3,    2, 1, 6,    5,    8,    7,    9, 10, 11, 12,
                                    13,   14,   15,   16,   2, 0, 0,    0,    0xC3, 0xA9, 0, 0,  0,  0}));

    // No footer was written, so nothing has moved the position back yet.
    memory.SetPosition(0);
    TObjectStream reader(memory);
    EXPECT_EQ(reader.ReadInt(), -2);
    EXPECT_EQ(reader.ReadSingle(), 1.5);
    EXPECT_EQ(reader.ReadDouble(), -0.25);
    EXPECT_EQ(reader.ReadGuid(), guid);
    EXPECT_EQ(reader.ReadString(), u"\u00e9");
    EXPECT_EQ(reader.ReadString(), "");
}

TEST(ObjectStreamTest, TextsOfOlderReleasesReadAsCodePage1252) {
    // E9 80 at the end of the text is not valid UTF-8, so the bytes are taken as code page 1252,
    // where E9 is the accented e and 80 the euro sign. The four FF bytes are a length of -1.
    TMemoryStream memory(Bytes({3, 0, 0, 0, 'a', 0xE9, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}));
    TObjectStream reader(memory);
    EXPECT_EQ(reader.ReadString(), u"a\u00e9\u20ac");
    EXPECT_EQ(reader.ReadString(), "") << "a negative length reads as the empty text";
}

TEST(ObjectStreamTest, CountsAndLengthsLargerThanTheDataFailWithoutAllocating) {
    struct Case {
        QByteArray data;
        std::function<void(TObjectStream&)> read;
        QString message;
    };
    // FF FF FF 7F is 2147483647, the largest 32-bit length, and must be checked against the bytes
    // left before any buffer is made. In the third case the count of 2 passes and the first text
    // is empty, but the second claims 1 byte with none left. Errors from inner reads gain the
    // prefix of ReadStrings on the way out.
    const Case cases[] = {
        {Bytes({0xFF, 0xFF, 0xFF, 0x7F, 'a'}), [](TObjectStream& s) { s.ReadString(); },
         "TObjectStream.ReadString failed: Text of 2147483647 bytes, but only 1 left"},
        {Bytes({0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}), [](TObjectStream& s) { s.ReadStrings(); },
         "TObjectStream.ReadStrings failed: TObjectStream.ReadCount failed: Count of 2147483647 entries, but "
         "only 4 bytes left"},
        {Bytes({2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}), [](TObjectStream& s) { s.ReadStrings(); },
         "TObjectStream.ReadStrings failed: TObjectStream.ReadString failed: Text of 1 bytes, but only 0 "
         "left"},
        {Bytes({1, 2, 3}), [](TObjectStream& s) { s.ReadGuid(); },
         "TObjectStream.ReadGuid failed: Read past the end of the data: 16 bytes wanted, 3 left"},
        {Bytes({1, 2, 3}), [](TObjectStream& s) { s.ReadDouble(); },
         "TObjectStream.ReadDouble failed: Read past the end of the data: 8 bytes wanted, 3 left"},
    };
    for (const Case& c : cases) {
        TMemoryStream memory(c.data);
        TObjectStream reader(memory);
        EXPECT_EQ(FailureOf([&] { c.read(reader); }), c.message);
    }
}

TEST(ObjectStreamTest, StringListsReadAsCommaText) {
    TMemoryStream memory;
    TObjectStream writer(memory);
    // A list is a count followed by that many texts. On reading, an entry with a space is quoted,
    // and a count of 0 gives the empty text.
    writer.WriteInt(2);
    writer.WriteString("a b");
    writer.WriteString("c");
    writer.WriteInt(0);
    memory.SetPosition(0);
    TObjectStream reader(memory);
    EXPECT_EQ(reader.ReadStrings(), "\"a b\",c");
    EXPECT_EQ(reader.ReadStrings(), "");
}

TEST(ObjectStreamTest, ClassNamesReadUpperCasedAndTheListEndReadsEmpty) {
    // The three reads consume this data in order: a class name after 255, the list end 252, and
    // then 7, which is neither and is named in the error.
    TMemoryStream memory(Bytes({255, 5, 0, 0, 0, 'T', 'P', 'i', 'c', 't', 252, 7}));
    TObjectStream reader(memory);
    EXPECT_EQ(reader.ReadClassName(), "TPICT");
    EXPECT_EQ(reader.ReadClassName(), "");
    EXPECT_EQ(FailureOf([&] { reader.ReadClassName(); }),
              "TObjectStream.ReadClassName failed: not at start of object: 7");
}

TEST(ObjectStreamTest, PresetSizeAndGrowStepSizeTheStreamAhead) {
    TMemoryStream memory;
    TObjectStream writer(memory);
    writer.PresetSize = 100;
    writer.WriteInt(1);
    // The size runs ahead of the data: 4 bytes are written but the stream is already 100 long, so
    // Size does not tell how much was written.
    EXPECT_EQ(memory.Size(), 100);
    EXPECT_EQ(memory.Position(), 4);

    TMemoryStream grown;
    TObjectStream grower(grown);
    grower.GrowStep = 50000000;
    grower.WriteByte(1);
    // The first write lowers the oversized step to the maximum and stores it back in the field.
    EXPECT_EQ(grower.GrowStep, kMaxStreamGrowStep);
    EXPECT_EQ(grown.Size(), kMaxStreamGrowStep);
    // With 999 bytes still free the stream already grows, to the position plus one step: (max -
    // 999) + max.
    grown.SetPosition(kMaxStreamGrowStep - 999);
    grower.WriteByte(2);
    EXPECT_EQ(grown.Size(), 2 * kMaxStreamGrowStep - 999);
}

TEST(ObjectStreamTest, WritingInPlaceNeverGrowsTheStream) {
    TMemoryStream memory(QByteArray(3, 'x'));
    TObjectStream writer(memory);
    // The size needs 4 bytes and the stream has 3. Writing in place is meant for patching existing
    // bytes, so it fails and leaves the length alone.
    EXPECT_EQ(FailureOf([&] { writer.WriteSize(1); }),
              "TObjectStream.WriteSize failed: TObjectStream.WriteInPlace failed: Stream not big enough to "
              "hold data");
    EXPECT_EQ(memory.Size(), 3);
}
