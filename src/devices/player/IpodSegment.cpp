/*
 * Builds the photo database as a tree of byte buffers, with integers stored low byte first. A
 * record is filled by appending, so calls must follow the field order on disk, with
 * PadHdrWithZeros after the last header field. Once the tree is complete, PrepareAllDataLen on the
 * root replaces the placeholders, and AddToStream then writes parents before their children.
 */
#include "devices/player/IpodSegment.h"

#include "Library/Utils/core/errors/CvException.h"

#include <QtEndian>

namespace {
// What a total length holds until the tree is complete; a value left over shows a missed record.
constexpr qint32 kPlaceholder = 0x7777;
} // namespace

// Cuts or zero-fills the tag to 4 bytes, which puts the header length at offset 4 and the next
// appended field at offset 8.
TIpodSegment::TIpodSegment(const QString& name, qint32 headerLength)
    : Tag(name.toLower()), HeaderLength(headerLength) {
    Data.reserve(headerLength);
    Data.append(Tag.toLatin1().left(4).leftJustified(4, '\0'));
    AddIntToData(headerLength);
}

void TIpodSegment::AddWordToData(quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    Data.append(bytes, 2);
}

void TIpodSegment::AddIntToData(qint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    Data.append(bytes, 4);
}

void TIpodSegment::AddInt8ToData(quint32 low, quint32 high) {
    AddIntToData(qint32(low));
    AddIntToData(qint32(high));
}

// Padding depends on the length of bytes alone, not on where Data ends: 5 bytes get 3 zeros, 8 get
// none.
void TIpodSegment::AddStringToData(const QByteArray& bytes, bool pad) {
    Data.append(bytes);
    if (pad && bytes.size() % 4 != 0) {
        Data.append(4 - bytes.size() % 4, '\0');
    }
}

void TIpodSegment::AddWideStringToData(const QString& text) {
    for (QChar c : text) {
        AddWordToData(c.unicode());
    }
    if (text.size() % 2 != 0) {
        Data.append(2, '\0');
    }
}

void TIpodSegment::WriteInt(qint32 position, qint32 value) {
    CvGuard("TIpodSegment.WriteInt failed: ", [&] {
        if (position < 0 || position + 4 > Data.size()) {
            throw ECvException(QStringLiteral("Position %1 lies outside the record").arg(position));
        }
        qToLittleEndian(value, Data.data() + position);
    });
}

void TIpodSegment::PadHdrWithZeros() {
    if (Data.size() < HeaderLength) {
        Data.append(HeaderLength - Data.size(), '\0');
    }
}

// Must come straight after the constructor, while Data is 8 bytes long; the offset is fixed and
// not taken from Data.
void TIpodSegment::AddTotalLengthPlaceholder() {
    TotalLenOffset = 8;
    AddIntToData(kPlaceholder);
}

TIpodSegment* TIpodSegment::AddChildSegment(const QString& name, qint32 headerLength) {
    Children.push_back(std::make_unique<TIpodSegment>(name, headerLength));
    return Children.back().get();
}

// Own bytes are measured afresh, but the children's sum is cached on the first call, so nothing
// below may change after it. With 24 own bytes and children of 40 and 16, ChildrenLength is 56 and
// the result 80.
qint64 TIpodSegment::ComputeDataLen() {
    if (!FChildrenComputed) {
        qint64 sum = 0;
        for (const auto& child : Children) {
            sum += child->ComputeDataLen();
        }
        if (sum > std::numeric_limits<qint32>::max()) {
            throw ECvException(QStringLiteral("The photo database would exceed 2 GiB"));
        }
        ChildrenLength = qint32(sum);
        FChildrenComputed = true;
    }
    return Data.size() + qint64(ChildrenLength);
}

void TIpodSegment::PrepareAllDataLen() {
    CvGuard("TIpodSegment.PrepareAllDataLen failed: ", [&] {
        if (TotalLenOffset > 0) {
            const qint64 total = ComputeDataLen();
            if (total > std::numeric_limits<qint32>::max()) {
                throw ECvException(QStringLiteral("The photo database would exceed 2 GiB"));
            }
            WriteInt(TotalLenOffset, qint32(total));
        }
        for (const auto& child : Children) {
            child->PrepareAllDataLen();
        }
    });
}

void TIpodSegment::AddToStream(QByteArray& out) const {
    out.append(Data);
    for (const auto& child : Children) {
        child->AddToStream(out);
    }
}
