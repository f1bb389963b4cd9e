/*
 * Creates GUIDs and converts them between the 16-byte form and the braced text. Loose text goes
 * through SafeStringToGuid, which strips it down and sets the braces and dashes anew, and then
 * through TryStringToGuid, the strict check. ParseGuid joins the two and gives the null GUID on
 * failure instead of raising. Both directions of the conversion share DigitPos and a byte array in
 * written order, so they stay each other's inverse.
 */
#include "Library/Utils/core/lists/LibGuid.h"

#include "Library/Utils/core/errors/CvException.h"

#include <QUuid>

namespace {

// A constant, not a QString made at start: tests and other units parse GUIDs while their own
// globals are initialised, possibly before this unit's.
constexpr QStringView NullGuidText = u"{00000000-0000-0000-0000-000000000000}";

// Offsets of the 32 hex digits inside the 38-character braced form.
constexpr int DigitPos[32] = {1,  2,  3,  4,  5,  6,  7,  8,  10, 11, 12, 13, 15, 16, 17, 18,
                              20, 21, 22, 23, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36};

int HexValue(char16_t c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The GUID's sixteen bytes in the order the braced form writes them (numbers big-endian).
void GuidToDigitBytes(const TGUID& g, quint8 out[16]) {
    out[0] = quint8(g.D1 >> 24);
    out[1] = quint8(g.D1 >> 16);
    out[2] = quint8(g.D1 >> 8);
    out[3] = quint8(g.D1);
    out[4] = quint8(g.D2 >> 8);
    out[5] = quint8(g.D2);
    out[6] = quint8(g.D3 >> 8);
    out[7] = quint8(g.D3);
    std::memcpy(out + 8, g.D4, 8);
}

// Shifts build the numbers by value, so the host's byte order plays no part: bytes 12 34 AB CD
// give D1 = 0x1234ABCD.
TGUID DigitBytesToGuid(const quint8 in[16]) {
    TGUID g;
    g.D1 = (quint32(in[0]) << 24) | (quint32(in[1]) << 16) | (quint32(in[2]) << 8) | in[3];
    g.D2 = quint16((in[4] << 8) | in[5]);
    g.D3 = quint16((in[6] << 8) | in[7]);
    std::memcpy(g.D4, in + 8, 8);
    return g;
}

QString ReplaceAll(QString text, const char* what, const QString& with) {
    return text.replace(QLatin1String(what), with, Qt::CaseInsensitive);
}

} // namespace

int NewGuid(TGUID& guid) {
    const QUuid u = QUuid::createUuid();
    guid.D1 = u.data1;
    guid.D2 = u.data2;
    guid.D3 = u.data3;
    std::memcpy(guid.D4, u.data4, 8);
    return 0;
}

QString NewGuidString() {
    TGUID g;
    NewGuid(g);
    return GuidToString(g);
}

QString GetNewGUID() {
    return PlainGuard("GetNewGUID Failed: ", [] { return NewGuidString(); });
}

QString GuidToSafeString(const QString& text) {
    return PlainGuard("GuidToSafeString failed: ", [&] {
        QString result;
        result.reserve(text.size());
        for (const QChar c : text) {
            if (c != u'-' && c != u'{' && c != u'}') {
                result.append(c);
            }
        }
        return result;
    });
}

QString SafeStringToGuid(const QString& text) {
    return PlainGuard("SafeStringToGuid failed: ", [&] {
        QString s = text;
        // UTF-7 writes the braces as "+AHS-" and "+AH0-"; a form decoder turns the "+" into a blank.
        if (s.contains(u'+')) {
            // Decoding comes before the dashes are stripped below; otherwise the letters AHS would
            // stay behind and take up digit places.
            s = ReplaceAll(ReplaceAll(s, "+AHS-", "{"), "+AH0-", "}");
        }
        if (s.contains(u' ')) {
            s = ReplaceAll(ReplaceAll(s, " AHS-", "{"), " AH0-", "}");
        }
        if (s.contains(u'%')) {
            s = ReplaceAll(s, "%7B", s.contains(u'{') ? QString() : QStringLiteral("{"));
            s = ReplaceAll(s, "%7D", s.contains(u'}') ? QString() : QStringLiteral("}"));
        }
        // Without this, empty text would come back as a shell of braces and dashes.
        if (s.isEmpty()) {
            return s;
        }
        s.remove(u'(').remove(u')').remove(u'*');
        s = GuidToSafeString(s);
        // Places are filled by count, not checked: text after the 32nd character is dropped, and
        // 12345678 alone becomes {12345678----}, whose 14 characters ParseGuid then turns away.
        return u'{' + s.mid(0, 8) + u'-' + s.mid(8, 4) + u'-' + s.mid(12, 4) + u'-' + s.mid(16, 4) + u'-' +
               s.mid(20, 12) + u'}';
    });
}

void ParseGuid(const QString& text, bool alwaysNormalise, TGUID& guid) {
    ClearGuid(guid);
    try {
        QString s = text;
        // Text of 38 characters is taken as braced already, which saves the rewriting;
        // alwaysNormalise forces it for text of that length in some other form.
        if (s.size() != 38 || alwaysNormalise) {
            s = SafeStringToGuid(s);
        }
        if (s.size() == 38 && s != NullGuidText) {
            // The result can be ignored: a refusal leaves guid as cleared above.
            TryStringToGuid(s, guid);
        }
    } catch (...) {
        // Text that is no GUID reads as the null GUID.
        ClearGuid(guid);
    }
}

TGUID ParseGuid(const QString& text, bool alwaysNormalise) {
    TGUID g;
    ParseGuid(text, alwaysNormalise, g);
    return g;
}

QString GuidToString(const TGUID& guid) {
    static constexpr char16_t Hex[] = u"0123456789ABCDEF";
    quint8 bytes[16];
    GuidToDigitBytes(guid, bytes);
    // Filling with dashes first leaves places 9, 14, 19 and 24 done; the loop writes just the
    // digits, so a byte 0xA7 becomes A and 7.
    QString result(38, u'-');
    QChar* out = result.data();
    out[0] = u'{';
    out[37] = u'}';
    for (int i = 0; i < 16; ++i) {
        out[DigitPos[2 * i]] = Hex[bytes[i] >> 4];
        out[DigitPos[2 * i + 1]] = Hex[bytes[i] & 15];
    }
    return result;
}

QString GuidToNullString(const TGUID& guid) {
    return PlainGuard("GuidToNullString: ",
                      [&] { return GuidsEqual(guid, NullGuid) ? QString() : GuidToString(guid); });
}

bool TryStringToGuid(QStringView text, TGUID& guid) {
    // The length test must come first, as it makes the fixed indexes valid.
    if (text.size() != 38 || text[0] != u'{' || text[37] != u'}' || text[9] != u'-' || text[14] != u'-' ||
        text[19] != u'-' || text[24] != u'-') {
        return false;
    }
    // Digits gather in a local array, so a bad one found late has not touched the caller's guid.
    quint8 bytes[16];
    for (int i = 0; i < 16; ++i) {
        const int hi = HexValue(text[DigitPos[2 * i]].unicode());
        const int lo = HexValue(text[DigitPos[2 * i + 1]].unicode());
        if (hi < 0 || lo < 0) {
            return false;
        }
        bytes[i] = quint8((hi << 4) | lo);
    }
    guid = DigitBytesToGuid(bytes);
    return true;
}

bool GuidsEqual(const TGUID& a, const TGUID& b) {
    return a == b;
}

bool IsNullGuid(const TGUID& guid) {
    return guid == NullGuid;
}

void ClearGuid(TGUID& guid) {
    guid = TGUID{};
}

// Equality compares the same sixteen bytes that GuidMix reads, so equal GUIDs hash alike under one
// seed.
size_t qHash(const TGUID& guid, size_t seed) noexcept {
    return size_t(GuidMix(guid)) ^ seed;
}
