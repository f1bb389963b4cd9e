/*
 * Turns text into a chain of hex pairs and back. Each scrambled byte is the sum of the scrambled
 * byte before it and the plain byte, modulo 255, XORed with the current key byte, so decoding
 * needs the same key and the pairs in order from the first. The text routines convert to bytes,
 * choose the key and call the byte level, which keeps no state between calls; there an empty key
 * stands for the default one, read from the registry.
 */
#include "Library/Utils/system/LibEncrypt.h"

#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/system/LibRegistry.h"

#include <QRandomGenerator>
#include <QStringDecoder>

#include <array>

namespace {

// Code page 1252 differs from Latin-1 only in 0x80..0x9F; the five unassigned bytes map to
// the C1 controls of the same value.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    if (u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    return -1;
}

// The pair of hex digits at position at; -1 when there is no full pair of hex digits.
int HexPair(const QString& text, qsizetype at) {
    if (at + 2 > text.size()) {
        return -1;
    }
    const int high = HexDigit(text.at(at));
    const int low = HexDigit(text.at(at + 1));
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

QString HexByte(int value) {
    return QString::number(value, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

// Key positions run 1..k+1: the last position of each round has no key byte.
class KeyWalk {
public:
    explicit KeyWalk(const QByteArray& key) : FKey(key) {}
    int Next(int value) {
        // FPos counts from 1 and runs one past the key: a 2-byte key is used as byte 1, byte 2, no
        // change, byte 1 again. With an empty key the value comes back unchanged.
        FPos = FPos <= FKey.size() ? FPos + 1 : 1;
        return FPos <= FKey.size() ? value ^ static_cast<quint8>(FKey.at(FPos - 1)) : value;
    }

private:
    // Only a reference, so the key must outlive the walk.
    const QByteArray& FKey;
    qsizetype FPos = 0;
};

QByteArray KeyBytes(const QString& key) {
    return (key.isEmpty() ? ScramblerDefaultKey() : key).toUtf8();
}

} // namespace

QString ScramblerDefaultKey() {
    const QString key = ReadRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), ScramblerKeySetting);
    return key.isEmpty() ? QString::fromLatin1(ScramblerBuiltInKey) : key;
}

QString ScrambleBytes(const QByteArray& plain, const QByteArray& key, quint8 start) {
    if (plain.isEmpty()) {
        return {};
    }
    KeyWalk walk(key);
    int r = start;
    QString out = HexByte(r);
    out.reserve(2 + 2 * plain.size());
    for (const char c : plain) {
        // Start 10, plain byte 65 and key byte 1 give (10 + 65) % 255 = 75, then 75 ^ 1 = 74,
        // written 4A; 74 goes into the next sum.
        r = walk.Next((r + static_cast<quint8>(c)) % 255);
        out += HexByte(r);
    }
    return out;
}

QByteArray UnscrambleBytes(const QString& scrambled, const QByteArray& key) {
    QByteArray out;
    int q = HexPair(scrambled, 0);
    if (q < 0) {
        return out;
    }
    KeyWalk walk(key);
    for (qsizetype at = 2; at < scrambled.size(); at += 2) {
        const int c = HexPair(scrambled, at);
        // A bad or half pair ends the decoding; the bytes before it are still returned.
        if (c < 0) {
            break;
        }
        const int d = walk.Next(c);
        // Undoes the modulo: q 200 and plain 100 gave 300 % 255 = 45; 45 is not above 200, so 45 +
        // 255 - 200 = 100.
        int plain = d > q ? d - q : d + 255 - q;
        // (255 + 255) mod 255 is 0, which the subtraction cannot tell from a 0 byte; plain
        // texts hold no 0 byte, so it stands for 255.
        if (plain == 0) {
            plain = 255;
        }
        out += static_cast<char>(plain);
        q = c;
    }
    return out;
}

QString DecodeUnscrambledBytes(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end an error at once, so the fallback below runs
    // for it too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    QString ansi;
    ansi.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<quint8>(c);
        ansi += (b >= 0x80 && b <= 0x9F) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return ansi;
}

QString ScrambleText(const QString& text, const QString& key) {
    QByteArray plain = text.toUtf8();
    plain.replace('\0', QByteArray()); // the format cannot carry a 0 byte
    const auto start = static_cast<quint8>(QRandomGenerator::global()->bounded(256));
    return ScrambleBytes(plain, KeyBytes(key), start);
}

QString UnscrambleText(const QString& text, const QString& key) {
    if (text.isEmpty()) {
        return {};
    }
    return DecodeUnscrambledBytes(UnscrambleBytes(text, KeyBytes(key)));
}

QString ScrambleTextWithDefaultKey(const QString& text) {
    return ScrambleText(text, QString());
}

QString UnscrambleTextWithDefaultKey(const QString& text) {
    return UnscrambleText(text, QString());
}
