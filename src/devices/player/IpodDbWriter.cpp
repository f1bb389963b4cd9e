// Building the player's photo database file from the pictures and albums in memory. Every
// record is written field by field, little-endian, in the layout the players read.
#include "Library/Utils/core/errors/CvException.h"
#include "devices/player/IpodDevice.h"

#include <QFileInfo>

#include <limits>

namespace {

// Turns the pictures, albums and thumbnail formats in memory into one tree of tagged records and
// then into bytes. BuildPhotoDatabase makes the root, hangs three numbered sections under it and
// fills each list through AddImageRecords, AddAlbumRecords and SetupMHIF. The Setup helpers append
// a record to the parent they are given and return it, so a parent must exist before its children
// and fields must be added in file order. Counts are written ahead of the records they count, so
// they are settled first. Lengths are settled last, once the tree is complete.
constexpr qint32 kFirstAlbumId = 100;
// Shared by all pictures when the model is unknown or not a video one; video models get a computed
// id per picture in AddImageRecords.
constexpr qint64 kPlainSongId = 134;
// Readers refuse longer string records; a name is cut to this at a character's start.
constexpr qsizetype kLongestName = 2000;

// The limit counts UTF-8 bytes, not characters, so the cut is made after the conversion.
QByteArray AlbumNameBytes(const QString& name) {
    QByteArray bytes = name.toUtf8();
    if (bytes.size() > kLongestName) {
        qsizetype end = kLongestName;
        // Bytes of the form 10xxxxxx continue a character. If a three-byte character starts at
        // byte 1999, byte 2000 is a continuation, so end steps back to 1999 and the whole
        // character is dropped instead of being split.
        while (end > 0 && (quint8(bytes.at(end)) & 0xC0) == 0x80) {
            --end;
        }
        bytes.truncate(end);
    }
    return bytes;
}

QString FullResolutionReference(const TIpodImage& image) {
    int year = 0, month = 0, day = 0;
    DecodeDate(image.ImageDate, year, month, day);
    // The stored name may use either separator, whoever wrote it.
    const QString name = QString(image.FullResolutionFilename()).replace(u'\\', u'/').section(u'/', -1);
    // The name is joined on after the last arg call, so a %1 inside a file name is not taken for a
    // place marker.
    return QStringLiteral(":Full Resolution:%1:%2:%3:")
               .arg(year, 4, 10, QLatin1Char('0'))
               .arg(month, 2, 10, QLatin1Char('0'))
               .arg(day, 2, 10, QLatin1Char('0')) +
           name;
}

} // namespace

// Replaces RootSegment, which destroys the tree of an earlier build; record pointers kept from
// that build are dead after this call.
TIpodSegment* TIpodDevice::SetupMHFD(qint32 nextId) {
    RootSegment = std::make_unique<TIpodSegment>(QStringLiteral("mhfd"), 0x84);
    TIpodSegment* s = RootSegment.get();
    s->AddTotalLengthPlaceholder();
    for (qint32 value : {0, 2, 3, 0, nextId}) {
        s->AddIntToData(value);
    }
    s->AddInt8ToData(0x6B7F70E6u, 0x2011E6BEu);
    s->AddInt8ToData(0xB0FBB691u, 0x475B0C08u);
    for (qint32 value : {2, 2, 0, 0x1DD12F1D, 0x79420AAA}) {
        s->AddIntToData(value);
    }
    s->PadHdrWithZeros();
    return s;
}

// The index tells the sections apart: BuildPhotoDatabase uses 1 for pictures, 2 for albums and 3
// for thumbnail formats.
TIpodSegment* TIpodDevice::SetupMHSD(TIpodSegment* parent, qint32 index) {
    TIpodSegment* s = parent->AddChildSegment(QStringLiteral("mhsd"), 0x60);
    s->AddTotalLengthPlaceholder();
    s->AddIntToData(index);
    s->PadHdrWithZeros();
    return s;
}

// A list has no total length field: the count stands where other records keep their length. It
// must equal the number of records the caller adds afterwards, as nothing here compares them.
TIpodSegment* TIpodDevice::SetupList(TIpodSegment* parent, const char* tag, qint32 count) {
    TIpodSegment* s = parent->AddChildSegment(QString::fromLatin1(tag), 0x5C);
    s->AddIntToData(count);
    s->PadHdrWithZeros();
    return s;
}

// The picture count written here holds because AddImageRecords adds exactly one container for each
// rendering or throws.
TIpodSegment* TIpodDevice::SetupMHII(TIpodSegment* parent, const TIpodImage& image, qint64 songId) {
    TIpodSegment* s = parent->AddChildSegment(QStringLiteral("mhii"), 0x98);
    s->AddTotalLengthPlaceholder();
    s->AddIntToData(image.Pictures.Count());
    s->AddIntToData(image.Id);
    // The 64-bit id goes out as its low half, then its high half: 134 becomes 134 and 0.
    s->AddInt8ToData(quint32(songId), quint32(quint64(songId) >> 32));
    // Counts above 2147483647, reached in January 1972, turn negative as qint32, but the 32 bits
    // written are the same.
    const qint32 date = qint32(DateTimeToIpodDate(image.ImageDate));
    for (qint32 value : {0, 0, 0, date, date, 0}) {
        s->AddIntToData(value);
    }
    s->PadHdrWithZeros();
    return s;
}

// Wraps one mhni record instead of a text. AddImageRecords passes type 5 for the full-resolution
// file and 2 for a thumbnail.
TIpodSegment* TIpodDevice::SetupContainerMHOD(TIpodSegment* parent, quint16 type) {
    TIpodSegment* s = parent->AddChildSegment(QStringLiteral("mhod"), 24);
    s->AddTotalLengthPlaceholder();
    s->AddWordToData(type);
    s->PadHdrWithZeros();
    return s;
}

// For a thumbnail, imageSize is the format's whole slot and packedSize the size of the rendering
// itself. The two 16-bit paddings together fill one 32-bit field, vertical first.
TIpodSegment* TIpodDevice::SetupMHNI(TIpodSegment* parent, qint32 correlationId, qint32 offset,
                                     qint32 imageSize, qint16 verticalPadding, qint16 horizontalPadding,
                                     qint32 packedSize) {
    TIpodSegment* s = parent->AddChildSegment(QStringLiteral("mhni"), 0x4C);
    s->AddTotalLengthPlaceholder();
    for (qint32 value : {1, correlationId, offset, imageSize}) {
        s->AddIntToData(value);
    }
    s->AddSmallIntToData(verticalPadding);
    s->AddSmallIntToData(horizontalPadding);
    s->AddIntToData(packedSize);
    s->PadHdrWithZeros();
    return s;
}

TIpodSegment* TIpodDevice::SetupMHOD2WideStr(TIpodSegment* parent, const QString& text, quint16 type) {
    TIpodSegment* s = parent->AddChildSegment(QStringLiteral("mhod"), 24);
    s->AddTotalLengthPlaceholder();
    s->AddWordToData(type);
    s->AddByteToData(0);
    // Bytes needed to bring the UTF-16 text to a multiple of four: 5 units take 10 bytes and need
    // 2 more, 6 units take 12 and need none.
    s->AddByteToData(text.size() % 2 != 0 ? 2 : 0);
    s->PadHdrWithZeros();
    // An empty text leaves the header alone, without the length words.
    if (!text.isEmpty()) {
        for (qint32 value : {qint32(text.size() * 2), 2, 0}) {
            s->AddIntToData(value);
        }
        s->AddWideStringToData(text);
    }
    return s;
}

TIpodSegment* TIpodDevice::SetupMHOD2Str(TIpodSegment* parent, const QString& text, quint16 type) {
    // UTF-8, which the players and the other writer of this format take.
    const QByteArray bytes = AlbumNameBytes(text);
    TIpodSegment* s = parent->AddChildSegment(QStringLiteral("mhod"), 24);
    s->AddTotalLengthPlaceholder();
    s->AddWordToData(type);
    s->AddByteToData(0);
    // 7 bytes need 1 more and 8 need none; without the test, a full multiple of four would give 4.
    // The size is that of the cut UTF-8 bytes, not of the text.
    s->AddByteToData(bytes.size() % 4 != 0 ? quint8(4 - bytes.size() % 4) : 0);
    s->AddIntToData(1);
    s->PadHdrWithZeros();
    if (!bytes.isEmpty()) {
        for (qint32 value : {qint32(bytes.size()), 1, 0}) {
            s->AddIntToData(value);
        }
        s->AddStringToData(bytes, true);
    }
    return s;
}

// The count must match the mhia records that AddAlbumRecords adds next.
TIpodSegment* TIpodDevice::SetupMHBA(TIpodSegment* parent, qint32 count, qint32 id, qint32 previousId,
                                     bool master) {
    TIpodSegment* s = parent->AddChildSegment(QStringLiteral("mhba"), 0x94);
    s->AddTotalLengthPlaceholder();
    for (qint32 value : {1, count, id, 0}) {
        s->AddIntToData(value);
    }
    s->AddWordToData(0);
    s->AddByteToData(master ? 1 : 6);
    // The word, the master byte and these five zeros make eight bytes, which keeps the integers
    // after them on a four-byte boundary.
    for (int i = 0; i < 5; ++i) {
        s->AddByteToData(0);
    }
    for (int i = 0; i < 6; ++i) {
        s->AddIntToData(0); // durations, two unknowns and the 64-bit dbid2
    }
    s->AddIntToData(previousId);
    s->PadHdrWithZeros();
    return s;
}

// It gets no children, so its total length is known at once and equals the header size, 0x28.
TIpodSegment* TIpodDevice::SetupMHIA(TIpodSegment* parent, qint32 pictureId) {
    TIpodSegment* s = parent->AddChildSegment(QStringLiteral("mhia"), 0x28);
    for (qint32 value : {0x28, 0, pictureId}) {
        s->AddIntToData(value);
    }
    s->PadHdrWithZeros();
    return s;
}

// Describes one thumbnail format; imageSize is the same slot size that AddImageRecords writes for
// that format's renderings.
TIpodSegment* TIpodDevice::SetupMHIF(TIpodSegment* parent, qint32 correlationId, qint32 imageSize) {
    TIpodSegment* s = parent->AddChildSegment(QStringLiteral("mhif"), 0x7C);
    for (qint32 value : {0x7C, 0, correlationId, imageSize}) {
        s->AddIntToData(value);
    }
    s->PadHdrWithZeros();
    return s;
}

void TIpodDevice::AddImageRecords(TIpodSegment* list, TIpodImage& image, int index) {
    // Ids run on from the first picture's id and skip one number at each thousand: with a first id
    // of 100, index 999 gives 1101 and index 1000 gives 1103.
    const qint64 songId = Model && Model->IsVideo()
                              ? qint64(Images.GetIpodImage(0)->Id) + 2 + index + index / 1000
                              : kPlainSongId;
    TIpodSegment* record = SetupMHII(list, image, songId);
    for (int i = 0; i < image.Pictures.Count(); ++i) {
        const TIpodPicture* picture = image.Pictures.GetPicture(i);
        // The full-resolution picture is a file of its own, not a slot in a thumbnail file, so it
        // needs no format and has offset 0 and no padding.
        if (picture->IsFullResolution()) {
            TIpodSegment* info = SetupMHNI(SetupContainerMHOD(record, 5), 1, 0, image.FullResSize, 0, 0, 0);
            SetupMHOD2WideStr(info, FullResolutionReference(image), 3);
            continue;
        }
        const TCorrelationItem* format = picture->GetCorrelationItem();
        if (!format) {
            throw ECvException(QStringLiteral("Cannot find CorrelationItem for CorrelationId: %1")
                                   .arg(picture->CorrelationId));
        }
        // The record points into a thumbnail file, so the rendering must have been given a file
        // and an offset before the database is built.
        if (picture->Offset < 0 || picture->FileNumber < 1) {
            throw ECvException(
                QStringLiteral("The rendering of CorrelationId %1 has no place").arg(picture->CorrelationId));
        }
        TIpodSegment* info = SetupMHNI(SetupContainerMHOD(record, 2), picture->CorrelationId, picture->Offset,
                                       qint32(format->SlotSize()), picture->VerticalPadding,
                                       picture->HorizontalPadding, picture->PackedSize());
        SetupMHOD2WideStr(info, picture->CalculateFileSource(), 3);
    }
}

void TIpodDevice::AddAlbumRecords(TIpodSegment* list) {
    // Album ids start after the pictures: 50 pictures make the first album 150.
    qint32 id = Images.Count() + kFirstAlbumId;
    qint32 previous = kFirstAlbumId;
    for (size_t j = 0; j < Playlists.size(); ++j) {
        const TIpodPlaylist& album = *Playlists[j];
        std::vector<qint32> members;
        // Empty entries are dropped before counting, so the count in the header agrees with the
        // members written.
        for (const TIpodImage* image : album.Images) {
            if (image) {
                members.push_back(image->Id);
            }
        }
        TIpodSegment* record = SetupMHBA(list, qint32(members.size()), id, previous, j == 0);
        SetupMHOD2Str(record, album.Name, 1);
        for (qint32 member : members) {
            SetupMHIA(record, member);
        }
        // The first album adds 1 whatever its size, later ones their size plus 1. Albums of 50, 10
        // and 4 pictures get 100, 101 and 112.
        previous += j == 0 ? 1 : qint32(members.size()) + 1;
        ++id;
    }
}

QByteArray TIpodDevice::BuildPhotoDatabase() {
    // Counted in 64 bits, so one more than the largest qint32 is seen by the range test instead of
    // wrapping to a negative id.
    qint64 nextId = qint64(Images.MaxImageId()) + 1;
    // Video models also leave room for the albums: a largest id of 149 with 5 albums gives 155.
    if (Model && Model->IsVideo()) {
        nextId += qint64(Playlists.size());
    }
    // The ids come from the player's own database: one at the top of the range leaves none free.
    if (nextId > std::numeric_limits<qint32>::max()) {
        throw ECvException(QStringLiteral("The player's picture database has no free picture id"));
    }
    TIpodSegment* root = SetupMHFD(qint32(nextId));
    TIpodSegment* images = SetupList(SetupMHSD(root, 1), "mhli", Images.Count());
    for (int i = 0; i < Images.Count(); ++i) {
        try {
            AddImageRecords(images, *Images.GetIpodImage(i), i);
        } catch (const std::exception& e) {
            // Adds the picture's index to the message; one failing picture ends the whole build.
            throw ECvException::CreateFromException(
                e, QStringLiteral("Error in writing #%1 to photo database: ").arg(i) + ExceptionMessage(e));
        }
    }
    AddAlbumRecords(SetupList(SetupMHSD(root, 2), "mhla", qint32(Playlists.size())));
    // Gathered first because the list header needs the count without the full-resolution format.
    std::vector<const TCorrelationItem*> formats;
    for (int i = 0; i < CorrelationItems.Count(); ++i) {
        if (CorrelationItems.GetCorrelationItem(i)->FileType != kFileTypeFullRes) {
            formats.push_back(CorrelationItems.GetCorrelationItem(i));
        }
    }
    TIpodSegment* files = SetupList(SetupMHSD(root, 3), "mhlf", qint32(formats.size()));
    for (const TCorrelationItem* format : formats) {
        SetupMHIF(files, format->CorrelationId, qint32(format->SlotSize()));
    }
    // Must come after the last record is added, since a parent's length depends on its children,
    // and before the tree is written out.
    root->PrepareAllDataLen();
    QByteArray out;
    out.reserve(root->ComputeDataLen());
    root->AddToStream(out);
    return out;
}
