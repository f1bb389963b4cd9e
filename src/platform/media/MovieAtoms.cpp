/*
 * Reads the header and user data of a QuickTime-style movie straight from its atoms, without a
 * decoder. ReadMovieAtoms finds the top-level moov atom and walks its children with ReadAtom,
 * which checks every size against the parent's end. Whatever is missing or malformed is left at
 * its default, so the caller gets a partial result and no error.
 */
#include "platform/media/MovieAtoms.h"

#include <QFile>

namespace {

// Bounds the walk through a file that consists of very many tiny atoms.
constexpr int kMaxAtomsPerLevel = 4096;
constexpr qint64 kMaxUserDataBytes = 256 * 1024;

// Packs the letters first byte highest, as Be32 reads them from the file: "moov" becomes
// 0x6D6F6F76.
uint32_t FourCC(const char (&c)[5]) {
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint8_t(c[3]);
}

// Gives 0 outside the array, so a caller that must tell a missing field from a zero has to check
// the length itself.
uint32_t Be32(const QByteArray& b, int at) {
    if (at < 0 || at + 4 > b.size()) {
        return 0;
    }
    const auto* p = reinterpret_cast<const uint8_t*>(b.constData() + at);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint64_t Be64(const QByteArray& b, int at) {
    return uint64_t(Be32(b, at)) << 32 | Be32(b, at + 4);
}

struct Atom {
    uint32_t Type = 0;
    qint64 Payload = 0; // first byte after the header
    qint64 End = 0;
};

// The atom starting at pos inside [pos, limit); false when none fits there.
bool ReadAtom(QFile& file, qint64 pos, qint64 limit, Atom& atom) {
    if (limit - pos < 8 || !file.seek(pos)) {
        return false;
    }
    const QByteArray head = file.read(16);
    if (head.size() < 8) {
        return false;
    }
    qint64 size = Be32(head, 0);
    qint64 header = 8;
    // A size of 1 means that the real size follows the type as 64 bits, making the header 16 bytes
    // long.
    if (size == 1) {
        if (head.size() < 16) {
            return false;
        }
        const uint64_t big = Be64(head, 8);
        // Compared while unsigned, so a huge value becomes -1 and fails the check below instead of
        // overflowing.
        size = big > uint64_t(limit - pos) ? -1 : qint64(big);
        header = 16;
    } else if (size == 0) {
        size = limit - pos; // runs to the end of its parent
    }
    // Ensures that End lies past pos, so the walks advance at each step. An atom at 100 with size
    // 24 gets its payload at 108 and its end at 124.
    if (size < header || size > limit - pos) {
        return false;
    }
    atom.Type = Be32(head, 4);
    atom.Payload = pos + header;
    atom.End = pos + size;
    return true;
}

// The first child of the type inside [from, to).
bool FindAtom(QFile& file, qint64 from, qint64 to, uint32_t type, Atom& found) {
    qint64 pos = from;
    for (int i = 0; i < kMaxAtomsPerLevel; ++i) {
        Atom atom;
        if (!ReadAtom(file, pos, to, atom)) {
            return false;
        }
        if (atom.Type == type) {
            found = atom;
            return true;
        }
        pos = atom.End;
    }
    return false;
}

void ReadHeader(QFile& file, const Atom& mvhd, MovieAtoms& out) {
    if (!file.seek(mvhd.Payload)) {
        return;
    }
    const QByteArray b = file.read(std::min<qint64>(mvhd.End - mvhd.Payload, 120));
    const bool v1 = !b.isEmpty() && b[0] == 1;
    // Version 1 widens the dates and the duration to 64 bits.
    const int scaleAt = v1 ? 20 : 12;
    // Version 0 has the scale at 12, the duration at 16 and the rate at 20. Version 1 has them at
    // 20, 24 and 32.
    const int rateAt = v1 ? 32 : 20;
    const int posterAt = v1 ? 92 : 80;
    // The poster time is the last field read, so this one test covers them all, and HasHeader
    // means that every field was present.
    if (b.size() < posterAt + 4) {
        return;
    }
    out.HasHeader = true;
    out.TimeScale = Be32(b, scaleAt);
    out.Duration = v1 ? Be64(b, scaleAt + 4) : Be32(b, scaleAt + 4);
    out.PreferredRate = int32_t(Be32(b, rateAt));
    // The volume is a 16-bit field, taken from the upper half of the four bytes read.
    out.PreferredVolume = int16_t(Be32(b, rateAt + 4) >> 16);
    out.PosterTime = Be32(b, posterAt);
}

void ReadUserData(QFile& file, const Atom& udta, MovieAtoms& out) {
    // An oversized list is skipped whole, not cut.
    if (udta.End - udta.Payload > kMaxUserDataBytes || !file.seek(udta.Payload)) {
        return;
    }
    const QByteArray b = file.read(udta.End - udta.Payload);
    int pos = 0;
    // Older files end the list with a 32-bit zero, which no item can be.
    while (pos + 8 <= b.size()) {
        const uint32_t size = Be32(b, pos);
        // A bad size ends the list but keeps the items already read. An item of size 20 has 12
        // bytes of data after its size and type.
        if (size < 8 || size > uint32_t(b.size() - pos)) {
            break;
        }
        out.UserData.push_back({Be32(b, pos + 4), b.mid(pos + 8, int(size) - 8)});
        pos += int(size);
    }
}

} // namespace

MovieAtoms ReadMovieAtoms(const QString& path) {
    MovieAtoms out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return out;
    }
    Atom moov;
    if (!FindAtom(file, 0, file.size(), FourCC("moov"), moov)) {
        return out;
    }
    Atom child;
    if (FindAtom(file, moov.Payload, moov.End, FourCC("mvhd"), child)) {
        ReadHeader(file, child, out);
    }
    // A movie may carry its user data in more than one list; all of them count.
    qint64 pos = moov.Payload;
    // Walks the children again from the start, since user data may come before or after the
    // header.
    for (int i = 0; i < kMaxAtomsPerLevel && ReadAtom(file, pos, moov.End, child); ++i) {
        if (child.Type == FourCC("udta")) {
            ReadUserData(file, child, out);
        }
        pos = child.End;
    }
    return out;
}
