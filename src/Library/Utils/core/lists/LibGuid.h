#pragma once
// GUIDs: the identifiers of pictures, albums, filters, batches, devices and libraries, and their
// text forms. The database and the files hold the braced form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <cstddef>
#include <cstring>
#include <functional>

// The 16-byte Windows layout: a 32-bit number, two 16-bit numbers and eight bytes, in that order
// in memory, so binary streams and hashes see the bytes the stored files were written with.
struct TGUID {
    quint32 D1 = 0;
    quint16 D2 = 0;
    quint16 D3 = 0;
    quint8 D4[8] = {};

    friend bool operator==(const TGUID& a, const TGUID& b) { return std::memcmp(&a, &b, sizeof(TGUID)) == 0; }
    friend bool operator!=(const TGUID& a, const TGUID& b) { return !(a == b); }
};
static_assert(sizeof(TGUID) == 16, "TGUID must keep the 16-byte layout");

// The null GUID: all sixteen bytes 0; it means "none".
inline constexpr TGUID NullGuid{};

// A new version-4 GUID; returns 0 (the generator's success code).
int NewGuid(TGUID& guid);
// A new GUID in braced form.
QString NewGuidString();
// The same; a failure raises "GetNewGUID Failed: " + message.
QString GetNewGUID();

// The text with every "-", "{" and "}" removed (the safe form of a braced GUID).
QString GuidToSafeString(const QString& text);
// GUID text that came through URLs, forms or other programs normalised to the braced form.
QString SafeStringToGuid(const QString& text);
// The GUID of a text; the null GUID for anything that is not a GUID. Never raises.
void ParseGuid(const QString& text, bool alwaysNormalise, TGUID& guid);
TGUID ParseGuid(const QString& text, bool alwaysNormalise = false);

// Braced form, upper-case digits.
QString GuidToString(const TGUID& guid);
// The braced form, or the empty text for the null GUID.
QString GuidToNullString(const TGUID& guid);
// Strict parser of the braced form (either letter case); false leaves guid unchanged.
bool TryStringToGuid(QStringView text, TGUID& guid);

bool GuidsEqual(const TGUID& a, const TGUID& b);
bool IsNullGuid(const TGUID& guid);
void ClearGuid(TGUID& guid);

// The GUID hash of every table (the hash chains and QHash alike). Random GUIDs are uniform
// already; the multiplies spread ids that differ in a few bytes only (numbered ones), which a
// rotate-and-xor over the bytes packed into a few hundred values.
inline quint64 GuidMix(const TGUID& guid) {
    quint64 halves[2];
    std::memcpy(halves, &guid, sizeof halves);
    const quint64 h = (halves[0] ^ (halves[1] * 0x9E3779B97F4A7C15ull)) * 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 32);
}

inline quint32 GuidHashOf(const TGUID& guid) {
    return quint32(GuidMix(guid));
}

// For QHash / QSet / std::unordered_map keyed by GUID.
size_t qHash(const TGUID& guid, size_t seed = 0) noexcept;

template <> struct std::hash<TGUID> {
    size_t operator()(const TGUID& guid) const noexcept { return qHash(guid); }
};
