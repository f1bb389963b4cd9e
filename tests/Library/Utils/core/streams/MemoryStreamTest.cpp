/*
 * Fixes the rules of a byte stream in memory. The position is independent of the size and may lie
 * past the end, where nothing remains to read and a write first fills the gap with zeros.
 */
#include "Library/Utils/core/streams/MemoryStream.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

TEST(MemoryStreamTest, WritePastTheEndFillsTheGapWithZeros) {
    TMemoryStream stream;
    stream.SetPosition(3);
    EXPECT_EQ(stream.Write("ab", 2), 2);
    EXPECT_EQ(stream.Data(), QByteArray("\0\0\0ab", 5));
    EXPECT_EQ(stream.Position(), 5);
}

TEST(MemoryStreamTest, SetSizeAddsZerosAndCutsWithoutMovingThePosition) {
    TMemoryStream stream(QByteArray("xyz"));
    stream.SetPosition(2);
    stream.SetSize(6);
    EXPECT_EQ(stream.Data(), QByteArray("xyz\0\0\0", 6));
    stream.SetSize(1);
    EXPECT_EQ(stream.Data(), QByteArray("x"));
    EXPECT_EQ(stream.Position(), 2);
    // The size is 1 and the position 2, yet the rest counts as 0 and not as -1.
    EXPECT_EQ(stream.Remaining(), 0);
}

TEST(MemoryStreamTest, ReadsStopAtTheEnd) {
    TMemoryStream stream(QByteArray("abcd"));
    char buffer[8] = {};
    EXPECT_EQ(stream.Read(buffer, 3), 3);
    EXPECT_EQ(stream.Read(buffer, 3), 1);
    EXPECT_EQ(buffer[0], 'd');
    EXPECT_EQ(stream.ReadInPlace(1), nullptr);
    stream.SetPosition(1);
    // Unlike Read, ReadInPlace gives the whole length or null: 3 bytes remain here, so 4 fails and
    // 3 succeeds.
    EXPECT_EQ(stream.ReadInPlace(4), nullptr);
    ASSERT_NE(stream.ReadInPlace(3), nullptr);
}

TEST(MemoryStreamTest, WriteUtf8OverwritesInsideAndKeepsTheTail) {
    TMemoryStream stream(QByteArray("0123456789"));
    stream.SetPosition(2);
    // The result counts bytes: two for the accented letter and one for x, which replace "234".
    EXPECT_EQ(stream.WriteUtf8(u"\u00e9x"), 3);
    EXPECT_EQ(stream.Data(), QByteArray("01\xC3\xA9x56789"));
    stream.SetPosition(12);
    EXPECT_EQ(stream.WriteUtf8(u"\u20ac"), 3);
    EXPECT_EQ(stream.Data(), QByteArray("01\xC3\xA9x56789\0\0\xE2\x82\xAC", 15));
}
