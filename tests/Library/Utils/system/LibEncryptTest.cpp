/*
 * Pins down the scrambled text format and its way back to plain text. A scrambled text is
 * upper-case hex: one pair for the start value, then one pair per byte, each built from the pair
 * before it and mostly combined with a key byte. The byte functions take a fixed start value and
 * so give exact results, while the text functions pick a random one and are checked by
 * unscrambling. The registry fixture supplies the setting that can replace the default key.
 */
#include "Library/Utils/system/LibEncrypt.h"

#include "Library/Utils/RegistryFixture.h"
#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/system/LibRegistry.h"

#include <QSet>

namespace {

using LibEncryptTest = RegistryFixture;

// Byte 0 is left out because sums are taken modulo 255, where 0 and 255 cannot be told apart.
QByteArray AllBytesFrom1To255() {
    QByteArray bytes;
    for (int b = 1; b <= 255; ++b) {
        bytes += static_cast<char>(b);
    }
    return bytes;
}

TEST_F(LibEncryptTest, RoundTripsEveryByteForEveryStartValue) {
    const QByteArray plain = AllBytesFrom1To255();
    // The key lengths 8, 3 and 2 put the bytes that skip the key at different places.
    for (const QByteArray& key : {QByteArray("wulkostr"), QByteArray("abc"), QByteArray("\xff\x01", 2)}) {
        for (int start = 0; start <= 255; ++start) {
            const QString scrambled = ScrambleBytes(plain, key, static_cast<quint8>(start));
            ASSERT_EQ(scrambled.size(), 2 + 2 * plain.size());
            ASSERT_EQ(UnscrambleBytes(scrambled, key), plain)
                << "start " << start << " key " << key.constData();
        }
    }
}

TEST_F(LibEncryptTest, Byte255AfterAValueOf255RoundTrips) {
    // (255 + 255) mod 255 = 0 looks like a 0 byte to the plain subtraction.
    const QByteArray plain("\xff\xff", 2);
    EXPECT_EQ(UnscrambleBytes(ScrambleBytes(plain, "", 255), ""), plain);
}

TEST_F(LibEncryptTest, KnownTextGivesTheFormatOlderReleasesWrote) {
    // Worked through for the first byte: (0 + 97) mod 255 = 0x61, and 0x61 xor the key byte 0x77
    // gives 0x16. The next byte starts from that result: 0x16 + 98 = 0x78, xor 0x75 gives 0x0D.
    EXPECT_EQ(ScrambleBytes("abc", "wulkostr", 0), "00160D1C");
    EXPECT_EQ(UnscrambleText("00160D1C", "wulkostr"), "abc");
}

TEST_F(LibEncryptTest, ThreeCharactersGiveEightUpperCaseHexDigitsThatUnscramble) {
    QSet<QString> seen;
    for (int i = 0; i < 20; ++i) {
        const QString s = ScrambleText("pwd", "key");
        ASSERT_EQ(s.size(), 8);
        EXPECT_EQ(s, s.toUpper());
        EXPECT_EQ(UnscrambleText(s, "key"), "pwd");
        seen.insert(s);
    }
    EXPECT_GT(seen.size(), 1) << "the start value is random";
}

TEST_F(LibEncryptTest, EveryKPlusFirstByteIsNotCombinedWithTheKey) {
    const QByteArray plain = "abcdefgh";
    const QString s = ScrambleBytes(plain, "xyz", 10);
    auto pair = [&](int i) { return s.mid(2 * i, 2).toInt(nullptr, 16); };
    // With three key bytes the fourth character skips the key: the pairs run 10, 19, 12, 21, and
    // the next is plainly 21 + 100 = 121. The equality must fail at the other places, so a key
    // applied too rarely is caught too.
    for (int i = 1; i <= plain.size(); ++i) {
        const int unkeyed = (pair(i - 1) + plain.at(i - 1)) % 255;
        EXPECT_EQ(pair(i) == unkeyed, i % 4 == 0) << "character " << i;
    }
}

TEST_F(LibEncryptTest, TextThatIsNotScrambledGivesWhatDecodedBeforeTheFirstBadPair) {
    const QString good = ScrambleBytes("abc", "k", 7);
    EXPECT_EQ(UnscrambleText("", "k"), "");
    EXPECT_EQ(UnscrambleText("7F", "k"), "");
    EXPECT_EQ(UnscrambleText("zz0102", "k"), "");
    // The first six digits hold the start value and two characters, so the bad third character
    // leaves "ab". A single digit left over at the end is ignored.
    EXPECT_EQ(UnscrambleText(good.left(6) + "G1" + good.mid(8), "k"), "ab");
    EXPECT_EQ(UnscrambleText(good + "A", "k"), "abc");
    EXPECT_EQ(UnscrambleText(good.toLower(), "k"), "abc");
    EXPECT_NE(UnscrambleText(good, "other"), "abc");
}

TEST_F(LibEncryptTest, UnicodeAndLegacyCodePageTextsComeBack) {
    const QString unicode = QString::fromUtf8("p\xC3\xA4ss \xE2\x82\xAC \xF0\x9F\x93\xB7");
    EXPECT_EQ(UnscrambleText(ScrambleText(unicode, "k"), "k"), unicode);
    // Older releases scrambled code page 1252 bytes.
    EXPECT_EQ(UnscrambleText(ScrambleBytes("\x80 caf\xe9", "k", 3), "k"),
              QString::fromUtf8("\xE2\x82\xAC caf\xC3\xA9"));
}

TEST_F(LibEncryptTest, DefaultKeyIsASettingWhoseDefaultIsTheBuiltInKey) {
    EXPECT_EQ(ScramblerDefaultKey(), "wulkostr");
    const QString old = ScrambleTextWithDefaultKey("secret");
    EXPECT_EQ(UnscrambleText(old, "wulkostr"), "secret");
    EXPECT_EQ(UnscrambleText(old, ""), "secret");

    // The setting is looked up on each call, so it takes effect at once, and texts scrambled
    // before the change still need the former key.
    WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "ScrambleKey", "site key");
    const QString fresh = ScrambleTextWithDefaultKey("secret");
    EXPECT_EQ(UnscrambleText(fresh, "site key"), "secret");
    EXPECT_EQ(UnscrambleTextWithDefaultKey(fresh), "secret");
    EXPECT_NE(UnscrambleText(fresh, "wulkostr"), "secret");
}

} // namespace
