/*
 * Checks GUID text conversion, comparison, creation and hashing. The sample value has sixteen
 * different bytes, so one in the wrong place changes its text. The tests keep three readers apart:
 * the strict parser, which leaves its output alone on failure; the repairing one, which turns
 * damaged text into GUID-shaped text without requiring a valid result; and ParseGuid, which ends
 * in the null GUID when the text cannot be used.
 */
#include "Library/Utils/core/lists/LibGuid.h"

#include <gtest/gtest.h>
#include <unordered_set>

#include <QSet>

namespace {

TGUID Sample() {
    TGUID g;
    g.D1 = 0x01234567;
    g.D2 = 0x89AB;
    g.D3 = 0xCDEF;
    const quint8 tail[8] = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    // D1 to D3 are numbers, but D4 is raw bytes that appear in the text in storage order.
    std::memcpy(g.D4, tail, 8);
    return g;
}

const QString SampleText = QStringLiteral("{01234567-89AB-CDEF-FEDC-BA9876543210}");

} // namespace

TEST(LibGuid, BracedFormIsUpperCaseAndNullStringIsEmptyForNull) {
    EXPECT_EQ(GuidToString(Sample()), SampleText);
    EXPECT_EQ(GuidToNullString(Sample()), SampleText);
    EXPECT_EQ(GuidToNullString(NullGuid), QString());
    EXPECT_EQ(GuidToString(NullGuid), QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
}

TEST(LibGuid, NullTestLooksAtAllSixteenBytes) {
    TGUID g;
    EXPECT_TRUE(IsNullGuid(g));
    // Only the last byte is set, so a test that stopped early would still call this null.
    g.D4[7] = 1;
    EXPECT_FALSE(IsNullGuid(g));
    EXPECT_FALSE(GuidsEqual(g, NullGuid));
    ClearGuid(g);
    EXPECT_TRUE(GuidsEqual(g, NullGuid));
}

TEST(LibGuid, NewGuidsAreDistinctVersionFourAndRoundTripThroughText) {
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        TGUID g;
        EXPECT_EQ(NewGuid(g), 0);
        // The top four bits of D3 hold the version, and 4 marks a random GUID.
        EXPECT_EQ(g.D3 >> 12, 4);
        const QString text = GuidToString(g);
        EXPECT_EQ(text, text.toUpper());
        TGUID back;
        ASSERT_TRUE(TryStringToGuid(text, back));
        EXPECT_EQ(back, g);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 1000);
    // 32 digits, 4 hyphens and 2 braces.
    EXPECT_EQ(GetNewGUID().size(), 38);
}

TEST(LibGuid, StrictParserRejectsAnythingButTheBracedForm) {
    // Starts as the sample so that a failed parse that had already written some fields would show
    // in the comparison after the loop.
    TGUID g = Sample();
    for (const char* bad :
         {"", "01234567-89AB-CDEF-FEDC-BA9876543210", "{01234567-89AB-CDEF-FEDC-BA987654321G}",
          "{01234567+89AB-CDEF-FEDC-BA9876543210}", "{01234567-89AB-CDEF-FEDC-BA9876543210",
          "{01234567-89AB-CDEF-FEDC-BA98765432100}"}) {
        EXPECT_FALSE(TryStringToGuid(QString::fromLatin1(bad), g)) << bad;
    }
    EXPECT_EQ(g, Sample());
    ASSERT_TRUE(TryStringToGuid(SampleText.toLower(), g));
    EXPECT_EQ(g, Sample());
}

TEST(LibGuid, SafeStringToGuidRepairsMangledGuidText) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"+AHS-01234567-89AB-CDEF-FEDC-BA9876543210+AH0-", "{01234567-89AB-CDEF-FEDC-BA9876543210}"},
        {" ahs-01234567-89AB-CDEF-FEDC-BA9876543210 AH0-", "{01234567-89AB-CDEF-FEDC-BA9876543210}"},
        {"%7B01234567-89AB-CDEF-FEDC-BA9876543210%7d", "{01234567-89AB-CDEF-FEDC-BA9876543210}"},
        {"{%7B01234567-89AB-CDEF-FEDC-BA9876543210}%7D", "{01234567-89AB-CDEF-FEDC-BA9876543210}"},
        {"(*0123456789abcdefFEDCBA9876543210*)", "{01234567-89ab-cdef-FEDC-BA9876543210}"},
        {"0123456789ABCDEFFEDCBA9876543210FFFF", "{01234567-89AB-CDEF-FEDC-BA9876543210}"},
        {"abc", "{abc----}"},
        {"", ""},
    };
    // Once the wrapping is gone, the digits are grouped by count as 8-4-4-4-12, keeping their
    // case. What follows the 32nd digit is cut, as with the trailing FFFF. Short text still gets
    // its braces and hyphens: "abc" fills part of the first group and leaves the other four empty,
    // giving {abc----}.
    for (const auto& c : cases) {
        EXPECT_EQ(SafeStringToGuid(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
    }
    EXPECT_EQ(GuidToSafeString(SampleText), QStringLiteral("0123456789ABCDEFFEDCBA9876543210"));
    EXPECT_EQ(GuidToSafeString(QString()), QString());
}

TEST(LibGuid, ParseGuidGivesNullForAnythingThatIsNotAGuid) {
    const struct {
        const char* text;
        bool normalise;
        bool expectSample;
    } cases[] = {
        {"{01234567-89AB-CDEF-FEDC-BA9876543210}", false, true},
        {"{01234567-89ab-cdef-fedc-ba9876543210}", true, true},
        {"0123456789ABCDEFFEDCBA9876543210", false, true},
        {"%7B01234567-89AB-CDEF-FEDC-BA9876543210%7D", false, true},
        {"{00000000-0000-0000-0000-000000000000}", false, false},
        {"", false, false},
        {"no hex digits here", false, false},
        {"{0123456789ABCDEFFEDCBA987654321ZZZZ}", false, false},
    };
    for (const auto& c : cases) {
        // Starts as the sample, so a call that left g alone on bad text would be caught. The last
        // case has 31 hex digits before its first Z, one too few.
        TGUID g = Sample();
        ParseGuid(QString::fromLatin1(c.text), c.normalise, g);
        EXPECT_EQ(g, c.expectSample ? Sample() : NullGuid) << c.text;
    }
}

TEST(LibGuid, NumberedGuidsSpreadOverTheHash) {
    // Libraries made by other tools number their GUIDs in the first or in the last bytes.
    const auto distinctHashes = [](auto numbered) {
        std::unordered_set<quint32> seen;
        for (quint32 i = 0; i < 100000; ++i) {
            seen.insert(GuidHashOf(numbered(i)));
        }
        return seen.size();
    };
    EXPECT_GE(distinctHashes([](quint32 i) {
                  TGUID g;
                  g.D1 = i;
                  return g;
              }),
              99990u); // a random 32-bit hash collides about once in 100,000
    EXPECT_GE(distinctHashes([](quint32 i) {
                  TGUID g = Sample();
                  // Writes the number over the last three bytes, high byte first. These 24 bits
                  // hold up to 16,777,215, so all 100,000 values stay distinct and only the hash
                  // can make them collide.
                  g.D4[5] = quint8(i >> 16);
                  g.D4[6] = quint8(i >> 8);
                  g.D4[7] = quint8(i);
                  return g;
              }),
              99990u);
    EXPECT_EQ(quint32(qHash(Sample())), GuidHashOf(Sample())) << "one hash for every table";
}
