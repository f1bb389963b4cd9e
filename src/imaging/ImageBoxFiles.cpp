// Class functions of the image box that work on files, the library information, the extra
// file types and the image checksum.
#include "Library/Utils/core/errors/ErrorLog.h"
#include "imaging/LibImageBox.h"
#include "imaging/xmp/ImageBoxXmp.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/streams/CRC.h"
#include "imaging/PipDLL.h"

#include <QtEndian>

QString TCvImageBox::PolyimageVersion() {
    return CvGuard("TCvImageBox.PolyimageVersion failed: ", [] { return PipVersion(); });
}

QString TCvImageBox::PolyImageLocation() {
    return CvGuard("TCvImageBox.PolyImageLocation failed: ", [] { return PipDllPath(); });
}

bool TCvImageBox::IsPolyImageSetup() {
    return PipLoaded();
}

QString TCvImageBox::GetExtraWicFileTypes() {
    PipWChar* raw = nullptr;
    // The text pointer is released on the failure path too; on success TakePipText receives it
    // instead.
    if (PIP_CALL(GetWicSupportedExtensionsAsString)(&raw) == 0) {
        PipFreeWide(raw);
        return {};
    }
    const QString text = TakePipText(raw);
    try {
        QStringList items = text.toUpper().split(',');
        for (const char* common : {".BMP", ".JPG", ".JPE", ".JPEG", ".DIB", ".ICO", ".GIF", ".TIF", ".TIFF",
                                   ".PNG", ".ICON", ".TGA"}) {
            // Items are compared whole and in upper case, so ".BMP,.CR2,.JPG" becomes ".CR2". An
            // entry with a space next to its comma would not match and would stay in the list.
            items.removeOne(QString::fromLatin1(common));
        }
        return items.join(',');
    } catch (const std::exception&) {
        // The full list still names every type; the common ones are merely listed twice.
        return text;
    }
}

void TCvImageBox::AddWicFileType(const QString& extension) {
    CvGuard("TCvImageBox.AddWicFileType failed: ", [&] {
        const QByteArray ext = extension.toLocal8Bit();
        PIP_CALL(AddWicFileType)(ext.constData());
    });
}

// Registers the items one by one, trimmed and in lower case, so ".CR2, .NEF" is passed on as
// ".cr2" and ".nef". The try block surrounds the whole loop: the first item that throws ends it,
// the items before it stay registered, and the caller sees no exception, only a log entry.
void TCvImageBox::AddWicFileTypes(const QString& commaList) {
    try {
        for (const QString& item : commaList.split(',')) {
            AddWicFileType(item.trimmed().toLower());
        }
    } catch (const std::exception& e) {
        AddToLog(QStringLiteral("TCvImageBox.AddWicFileTypes: ") + ExceptionMessage(e));
    }
}

// Returns bare handles that no object owns yet; after a successful call the caller has to pass
// them to an owner or destroy them, as TakeHandles does.
bool TCvImageBox::GetImageFileMetadataHandles(const QString& fileName, qint32 a, qint32 b, qint32& exifHandle,
                                              qint32& iptcHandle) {
    return CvGuard("TCvImageBox.GetImageFileMetadata failed: ", [&] {
        const QByteArray name = PipFileName(fileName);
        return PIP_CALL(GetImageFileMetadata)(name.constData(), a, b, &exifHandle, &iptcHandle) != 0;
    });
}

namespace {
// Hands the handles to the given objects and destroys those nobody takes.
void TakeHandles(qint32 exifHandle, qint32 iptcHandle, TCvExifMetaData* exif, TCvIPTCMetaData* iptc) {
    if (exif) {
        // Clearing first destroys the block the object held before, which would otherwise lose its
        // only owner. A handle of 0 then simply leaves the object empty.
        exif->Clear();
        exif->SetHandle(exifHandle);
    } else if (exifHandle != 0) {
        PIP_CALL(DestroyEXIF)(exifHandle);
    }
    if (iptc) {
        iptc->Clear();
        iptc->SetHandle(iptcHandle);
    } else if (iptcHandle != 0) {
        PIP_CALL(DestroyIPTC)(iptcHandle);
    }
}

void FillXmp(TXMP* xmp, const QString& text) {
    if (xmp) {
        // The packet is cleared even when the new text is empty, so values of a previously read
        // file cannot survive in a reused object.
        ImageBoxXmp::Clear(*xmp);
        if (!text.isEmpty()) {
            ImageBoxXmp::SetXML(*xmp, text);
        }
    }
}
} // namespace

bool TCvImageBox::GetImageFileMetadata(const QString& fileName, qint32 a, qint32 b, TCvExifMetaData* exif,
                                       TCvIPTCMetaData* iptc, TXMP* xmp) {
    return CvGuard("TCvImageBox.GetImageFileMetadata: ", [&] {
        qint32 exifHandle = 0, iptcHandle = 0;
        const bool ok = GetImageFileMetadataHandles(fileName, a, b, exifHandle, iptcHandle);
        // The caller's objects are touched only after a successful read; on failure they keep
        // their earlier contents. The XMP text needs a separate read of the file, made only when
        // somebody wants it.
        if (ok) {
            TakeHandles(exifHandle, iptcHandle, exif, iptc);
            if (xmp) {
                QString text;
                GetImageFileXMPText(fileName, text);
                FillXmp(xmp, text);
            }
        }
        return ok;
    });
}

bool TCvImageBox::GetImageFileInfoEx(const QString& fileName, qint32 a, qint32 b, TImageFileInfo& info,
                                     qint32& exifHandle, qint32& iptcHandle, QString& xmpText,
                                     QString& errorText) {
    return CvGuard("TCvImageBox.GetImageFileInfoEx failed: ", [&] {
        const QByteArray name = PipFileName(fileName);
        PipWChar *format = nullptr, *comment = nullptr, *other = nullptr, *more = nullptr, *error = nullptr;
        const bool ok =
            PIP_CALL(GetImageFileInfoEx)(name.constData(), a, b, &info.Value1, &info.Width, &info.Height,
                                         &info.BitsPerPixel, &info.Value2, &format, &comment, &other, &more,
                                         &exifHandle, &iptcHandle, &info.X, &info.Y, &error) != 0;
        // The texts are collected before the result is looked at, so a failed call also hands over
        // its strings and fills errorText.
        info.FormatText = TakePipText(format);
        info.CommentText = TakePipText(comment);
        info.OtherText = TakePipText(other);
        info.MoreText = TakePipText(more);
        GetImageFileXMPText(fileName, xmpText);
        errorText = TakePipText(error);
        return ok;
    });
}

bool TCvImageBox::GetImageFileInfoMetaData(const QString& fileName, qint16 a, qint32 b, TImageFileInfo& info,
                                           TCvExifMetaData* exif, TCvIPTCMetaData* iptc, TXMP* xmp,
                                           QString& errorText) {
    return CvGuard("TCvImageBox.GetImageFileInfoMetaData failed: ", [&] {
        qint32 exifHandle = 0, iptcHandle = 0;
        QString xmpText;
        const bool ok = GetImageFileInfoEx(fileName, a, b, info, exifHandle, iptcHandle, xmpText, errorText);
        // On failure info and errorText are still filled, but the metadata objects stay as they
        // were.
        if (ok) {
            TakeHandles(exifHandle, iptcHandle, exif, iptc);
            FillXmp(xmp, xmpText);
        }
        return ok;
    });
}

bool TCvImageBox::MergeMetadata(const QString& source, const QString& dest, TCvExifMetaData& exif,
                                TCvIPTCMetaData& iptc, TXMP* xmp, QString& errorText, quint32* crc) {
    // Declared outside the try block so that the handler can still collect the library's own error
    // text and append it to the exception message.
    PipWChar* error = nullptr;
    try {
        // An empty packet leaves the file's own packet as it is.
        const QByteArray packet =
            xmp && ImageBoxXmp::Writable(*xmp) ? ImageBoxXmp::GetXML(*xmp).toUtf8() : QByteArray();
        const QByteArray src = PipFileName(source);
        const QByteArray dst = PipFileName(dest);
        const uint8_t* packetBytes =
            packet.isEmpty() ? nullptr : reinterpret_cast<const uint8_t*>(packet.constData());
        uint32_t written = 0;
        // Passing a crc pointer selects the entry that also reports a checksum of the written
        // result; without one the plain merge runs. Both receive the same handles and packet, and
        // an empty packet goes in as a null pointer with size 0. The caller's crc is assigned only
        // on success, so it keeps its old value after a failure.
        const bool ok =
            crc ? PIP_CALL(MergeMetadataCrcEx)(src.constData(), dst.constData(), exif.Handle(), iptc.Handle(),
                                               packetBytes, PipInt(packet.size()), PipInt(FileCrcMaxBytes),
                                               &written, &error) != 0
                : PIP_CALL(MergeMetadataEx)(src.constData(), dst.constData(), exif.Handle(), iptc.Handle(),
                                            packetBytes, PipInt(packet.size()), &error) != 0;
        if (ok && crc) {
            *crc = written;
        }
        errorText = TakePipText(error);
        return ok;
    } catch (const std::exception& e) {
        errorText = TakePipText(error);
        throw ECvException::CreateFromException(e, QStringLiteral("TCvImageBox.MergeMetadata failed: ") +
                                                       ExceptionMessage(e) + QStringLiteral(":") + errorText);
    }
}

bool TCvImageBox::RotateImageFileEx(const QString& source, const QString& dest, qint32 rotation, qint32 c,
                                    bool d, bool fixMetadata, QString& errorText) {
    return CvGuard("TCvImageBox.RotateImageFileEx failed: ", [&] {
        const QByteArray src = PipFileName(source);
        const QByteArray dst = PipFileName(dest);
        PipWChar* error = nullptr;
        // The flags go to the library as integers, with true as -1 (all bits set) and false as 0.
        const bool ok = PIP_CALL(RotateImageFileEx)(src.constData(), dst.constData(), rotation, c, d ? -1 : 0,
                                                    fixMetadata ? -1 : 0, &error) != 0;
        errorText = TakePipText(error);
        // The tags can be corrected only once dest exists with its turned pixels, because the new
        // width and height are read back from that file.
        if (ok && fixMetadata) {
            FixRotatedFileMetadata(dest);
        }
        return ok;
    });
}

// Maps an EXIF orientation to the single operation that turns the picture upright; 6, for example,
// needs a clockwise quarter turn. The value 1 is upright already and gives -1, and so do 5 and 7,
// which combine a mirror with a quarter turn, and numbers outside the EXIF range. Test for -1
// before using the result as a rotation.
qint32 TCvImageBox::RotationForOrientation(qint32 orientation) {
    switch (orientation) {
    case 6:
        return RotateClockwise;
    case 8:
        return RotateCounterClockwise;
    case 3:
        return RotateHalfTurn;
    case 2:
        return FlipHorizontal;
    case 4:
        return FlipVertical;
    default:
        return -1;
    }
}

// Brings the tags of an already rotated file in line with its pixels. Selectors 9, 5 and 6 get the
// same values that SetRotatedValues writes to the XMP orientation, width and height. After a
// quarter turn of a 4000 x 3000 picture the file reports 3000 x 4000 while the copied tags may
// still say 4000 and 3000, so both are replaced.
void TCvImageBox::FixRotatedFileMetadata(const QString& fileName) {
    TCvExifMetaData exif;
    TCvIPTCMetaData iptc;
    std::unique_ptr<TXMP, TXMPDeleter> xmp;
    TImageFileInfo info;
    qint32 exifHandle = 0, iptcHandle = 0;
    QString xmpText, errorText;
    if (!GetImageFileInfoEx(fileName, 0, 0, info, exifHandle, iptcHandle, xmpText, errorText)) {
        // The exif and iptc objects have not taken the handles at this point, so their destructors
        // would not release them.
        if (exifHandle)
            PIP_CALL(DestroyEXIF)(exifHandle);
        if (iptcHandle)
            PIP_CALL(DestroyIPTC)(iptcHandle);
        return;
    }
    exif.SetHandle(exifHandle);
    iptc.SetHandle(iptcHandle);
    // A file without EXIF data yields handle 0, and the values below need a block to be stored in.
    exif.EnsureHandle();
    // The old value has to be read before it is overwritten on the next line; afterwards the
    // comparison would find 1 and miss the change.
    bool changed = exif.GetShortValue(9) != 1;
    exif.SetShortValue(9, 1);
    if (exif.GetIntegerValue(5) != info.Width || exif.GetIntegerValue(6) != info.Height) {
        changed = true;
        exif.SetIntegerValue(5, info.Width);
        exif.SetIntegerValue(6, info.Height);
    }
    if (!xmpText.isEmpty()) {
        try {
            xmp.reset(ImageBoxXmp::NewXmp());
            ImageBoxXmp::SetXML(*xmp, xmpText);
            ImageBoxXmp::SetRotatedValues(*xmp, info.Width, info.Height);
            if (!ImageBoxXmp::Changed(*xmp)) {
                xmp.reset(); // a packet that did not parse whole is left in the file as it is
            }
        } catch (const std::exception&) {
            xmp.reset(); // without the packet model the file's packet stays as it is
        }
    }
    // Only the EXIF comparison decides whether the file is written again; a difference in the XMP
    // packet alone does not. Source and destination are the same file, and a false result is
    // dropped together with its text, so the rotation itself still counts as done.
    if (changed) {
        QString ignored;
        MergeMetadata(fileName, fileName, exif, iptc, xmp.get(), ignored);
    }
}

// Hashes the width, height and bit depth followed by pixels on the two diagonals of the leading
// square, not the whole image, so a change elsewhere leaves the checksum the same. A 4 x 3 image
// gives n = 3 and the samples (0,0), (3,0), (1,1), (2,1), (2,2), (1,2): 12 header bytes plus 24
// pixel bytes. With a zero side only the header is hashed.
quint32 TCvImageBox::ImageCRC() {
    return CvGuard("TCvImageBox.ImageCRC failed: ", [&] {
        QByteArray stream;
        auto put = [&](quint32 v) {
            // A fixed byte order keeps the checksum equal on machines of either endianness.
            const quint32 le = qToLittleEndian(v);
            stream.append(reinterpret_cast<const char*>(&le), 4);
        };
        const qint32 width = ImageWidth();
        const qint32 height = ImageHeight();
        put(static_cast<quint32>(width));
        put(static_cast<quint32>(height));
        put(static_cast<quint32>(ImageBitsPerPixel()));
        // Checksums stored earlier must stay comparable: sample exactly these positions,
        // including (n - i, i), which lies outside the image for i = 0 when width <= height.
        const qint32 n = std::min(width, height);
        for (qint32 i = 0; i < n; ++i) {
            put(GetPixelColor(i, i));
            put(GetPixelColor(n - i, i));
        }
        return MemoryStreamCrc32(stream);
    });
}
