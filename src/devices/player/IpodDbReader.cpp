// Reading a player's photo database. The file comes from the device and may be damaged or
// hostile: records are found by their tags, a record that does not look right only makes the
// reader move on, and no length, count or offset taken from the file is trusted to advance the
// reading, size memory or name a file. A file that ends inside a record is an error.
#include "Library/Utils/core/errors/CvException.h"
#include "devices/player/IpodDevice.h"

#include <QFileInfo>
#include <QtEndian>

namespace {

// Longest string a string record may hold.
constexpr qint32 kMaxStringLength = 2000;
// Where a string record's text begins.
constexpr qint32 kStringFieldsEnd = 36;

} // namespace

class TIpodDevice::TReader {
public:
    TReader(TIpodDevice& device, std::string_view bytes)
        : D(device), Bytes(bytes), Size(qint64(bytes.size())) {}

    void ReadAll() {
        while (Pos < Size - 4) {
            const qint64 start = Pos;
            const QByteArray tag = QByteArray(Bytes.data() + start, 4).toUpper();
            Pos = start + 4;
            if (tag == "MHFD") {
                ProcessMHFD(start);
            } else if (tag == "MHSD") {
                ProcessFixed(start, 96, 2);
            } else if (tag == "MHLI" || tag == "MHLA" || tag == "MHLF") {
                ProcessFixed(start, 92, 1);
            } else if (tag == "MHII") {
                ProcessMHII(start);
            } else if (tag == "MHOD") {
                ProcessMHOD(start);
            } else if (tag == "MHNI") {
                ProcessMHNI(start);
            } else if (tag == "MHBA") {
                ProcessMHBA(start);
            } else if (tag == "MHIA") {
                ProcessMHIA(start);
            } else if (tag == "MHIF") {
                ProcessMHIF(start);
            }
        }
        DropUnplacedRenderings();
    }

private:
    TIpodDevice& D;
    std::string_view Bytes;
    qint64 Size;
    qint64 Pos = 0;
    TIpodImage* CurrentImage = nullptr;
    TIpodPlaylist* CurrentAlbum = nullptr;
    QHash<QString, qint64> DataFileSizes;

    // ---- values ----------------------------------------------------------------------------

    const char* Take(qint64 count) {
        if (count < 0 || Pos + count > Size) {
            throw ECvException(
                QStringLiteral("The photo database ends inside a record at offset %1").arg(Pos));
        }
        const char* at = Bytes.data() + Pos;
        Pos += count;
        return at;
    }
    quint8 ReadByte() { return quint8(*Take(1)); }
    qint16 ReadInt2() { return qFromLittleEndian<qint16>(Take(2)); }
    qint32 ReadInt4() { return qFromLittleEndian<qint32>(Take(4)); }
    quint32 ReadCardinal() { return qFromLittleEndian<quint32>(Take(4)); }
    qint64 ReadInt8() { return qFromLittleEndian<qint64>(Take(8)); }
    void Skip(qint64 count) { Take(count); }

    // Where the next tag is looked for: the later of the record's own end and the fields read,
    // never less than four bytes on, on the four-byte grid records keep, never past the file.
    void ContinueAt(qint64 start, qint64 end) {
        qint64 next = std::max({end, Pos, start + 4});
        next += (4 - (next - start) % 4) % 4;
        Pos = std::min(Size, next);
    }

    // ---- records ---------------------------------------------------------------------------

    void ProcessMHFD(qint64 start) {
        if (ReadInt4() != 132) {
            return ContinueAt(start, Pos);
        }
        Skip(12); // total length and two unknowns
        const qint32 children = ReadInt4();
        ContinueAt(start, children == 3 ? start + 132 : Pos);
    }

    // The section and list heads: header length, then fields that are not kept.
    void ProcessFixed(qint64 start, qint32 headerLength, int fields) {
        if (ReadInt4() != headerLength) {
            return ContinueAt(start, Pos);
        }
        Skip(4 * fields);
        ContinueAt(start, start + headerLength);
    }

    void ProcessMHII(qint64 start) {
        if (ReadInt4() != 152) {
            return ContinueAt(start, Pos);
        }
        Skip(8); // total length, number of children
        const qint32 id = ReadInt4();
        ReadInt8(); // song id
        Skip(12);   // unknown, rating, unknown
        const quint32 original = ReadCardinal();
        Skip(8); // digitised date, source size
        TIpodImage* image = D.Images.ById(id);
        if (!image) {
            image = D.Images.AddImage(id);
            image->ImageDate = IpodDateToDateTime(original);
        }
        CurrentImage = image;
        ContinueAt(start, start + 152);
    }

    void ProcessMHOD(qint64 start) {
        const qint32 headerLength = ReadInt4();
        const qint32 totalLength = ReadInt4();
        const quint16 type = quint16(ReadInt2());
        Skip(10);
        if (type == 2 || type == 5) {
            return ContinueAt(start, start + headerLength);
        }
        if (type != 1 && type != 3) {
            return ContinueAt(start, start + totalLength);
        }
        // An empty string is written as the head alone: the record has no room for its fields.
        QString value;
        if (totalLength >= kStringFieldsEnd) {
            const qint32 length = ReadInt4();
            if (length < 0 || length > kMaxStringLength) {
                return ContinueAt(start, Pos);
            }
            const qint32 encoding = ReadInt4();
            Skip(4);
            const char* text = Take(length);
            const bool wide = encoding == 0 || encoding == 2;
            value = wide ? QString::fromUtf16(reinterpret_cast<const char16_t*>(text), length / 2)
                         : DecodeAlbumName(QByteArrayView(text, length));
        }
        if (type == 1) {
            D.Playlists.push_back(std::make_unique<TIpodPlaylist>());
            CurrentAlbum = D.Playlists.back().get();
            CurrentAlbum->Name = value;
        } else {
            TakeFileReference(value);
        }
        ContinueAt(start, start + totalLength);
    }

    void ProcessMHNI(qint64 start) {
        if (ReadInt4() != 76) {
            return ContinueAt(start, Pos);
        }
        Skip(8); // total length, number of children
        const qint32 correlationId = ReadInt4();
        const qint32 offset = ReadInt4();
        const qint32 imageSize = ReadInt4();
        const qint16 vertical = ReadInt2();
        const qint16 horizontal = ReadInt2();
        const qint16 height = ReadInt2();
        const qint16 width = ReadInt2();
        ContinueAt(start, start + 76);
        if (!CurrentImage) {
            return; // a rendering with no picture to belong to
        }
        TIpodPicture* picture = CurrentImage->Pictures.AddPicture(correlationId);
        picture->Offset = offset;
        picture->ImageSize = imageSize;
        picture->VerticalPadding = vertical;
        picture->HorizontalPadding = horizontal;
        picture->Height = height;
        picture->Width = width;
        const TCorrelationItem* format = picture->GetCorrelationItem();
        if (format && format->FileType == kFileTypeFullRes) {
            CurrentImage->FullResSize = imageSize;
        }
    }

    void ProcessMHBA(qint64 start) {
        const bool known = ReadInt4() == 148;
        ReadInt4(); // data length
        ContinueAt(start, known ? start + 148 : Pos);
    }

    void ProcessMHIA(qint64 start) {
        const qint32 headerLength = ReadInt4();
        Skip(8); // data length, unknown
        const qint32 pictureId = ReadInt4();
        ContinueAt(start, headerLength == 40 ? start + 40 : Pos);
        TIpodImage* image = CurrentAlbum ? D.Images.ById(pictureId) : nullptr;
        if (image) {
            CurrentAlbum->Images.push_back(image);
        }
    }

    void ProcessMHIF(qint64 start) {
        const qint32 headerLength = ReadInt4();
        Skip(16); // data length, unknown, correlation id, image size
        ContinueAt(start, headerLength == 124 ? start + 124 : Pos);
    }

    // ---- file references -------------------------------------------------------------------

    qint64 DataFileSize(const TCorrelationItem& format, int fileNumber) {
        const QString name = format.FileReference(fileNumber);
        auto at = DataFileSizes.constFind(name);
        if (at == DataFileSizes.constEnd()) {
            const QFileInfo info(format.DataFileName(D.Paths.ThumbsFolder, fileNumber));
            at = DataFileSizes.insert(name, info.isFile() ? info.size() : -1);
        }
        return *at;
    }

    // A rendering is kept only when its reference has a player's shape and, for a thumbnail,
    // its slot lies whole inside the data file of its own format.
    bool Usable(TIpodPicture& picture, const QString& reference) {
        const TCorrelationItem* format = picture.GetCorrelationItem();
        if (picture.IsFullResolution() || (format && format->FileType == kFileTypeFullRes)) {
            return IsFullResolutionReference(reference);
        }
        if (!IsThumbnailReference(reference) ||
            reference.mid(9).section(u'_', 0, 0).toInt() != picture.CorrelationId) {
            return false;
        }
        picture.SetFileSource(reference);
        if (!format) {
            return true; // a format this model lacks: kept, never read or placed
        }
        const qint64 slot = format->SlotSize();
        const qint64 size = DataFileSize(*format, picture.FileNumber);
        return picture.FileNumber >= 1 && picture.Offset >= 0 && picture.Offset % slot == 0 &&
               picture.Offset + slot <= size;
    }

    void TakeFileReference(const QString& reference) {
        TIpodPicture* picture = CurrentImage ? CurrentImage->Pictures.LastAddedPicture() : nullptr;
        if (!picture || !picture->FileSource.isEmpty()) {
            return;
        }
        if (!Usable(*picture, reference)) {
            CurrentImage->Pictures.RemoveLast();
            return;
        }
        if (picture->IsFullResolution()) {
            picture->SetFileSource(reference);
        } else if (picture->GetCorrelationItem()) {
            D.UsedSlots[picture->CorrelationId].insert(picture->GetAbsoluteSlot());
        }
    }

    // Thumbnail renderings whose file reference never came have no place to be read from.
    void DropUnplacedRenderings() {
        for (int i = 0; i < D.Images.Count(); ++i) {
            D.Images.GetIpodImage(i)->Pictures.RemoveIf(
                [](const TIpodPicture& p) { return !p.IsFullResolution() && p.FileSource.isEmpty(); });
        }
    }
};

void TIpodDevice::LoadIndex(const QString& root) {
    CvGuard("TIpodDevice.LoadIndex failed: ", [&] {
        SetPaths(root);
        Model = IpodModels().FindFromSysInfo(Paths.SysInfoPath, true);
        CorrelationItems.InitializeFromModel(Model);
        const std::optional<TFileIdentity> identity = FileIdentityOf(Paths.PhotoDbPath);
        if (!identity || identity == FDatabaseIdentity) {
            return;
        }
        Clear();
        FreeSlots.clear();
        UsedSlots.clear();
        FDatabaseIdentity = identity;
        try {
            if (identity->Size > 0) {
                TMappedFile file(Paths.PhotoDbPath);
                TReader(*this, file.View()).ReadAll();
                file.CheckIntact();
            }
            ComputeFreeSlots();
        } catch (...) {
            // Nothing half-read stays, and the next call reads the file again.
            Clear();
            FreeSlots.clear();
            UsedSlots.clear();
            FDatabaseIdentity.reset();
            throw;
        }
    });
}
