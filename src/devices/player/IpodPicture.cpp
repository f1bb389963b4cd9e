/*
 * Places, renders, reads and writes a picture's thumbnails in a player's data files.
 * CreateIpodImages drives the work: it adds the missing TIpodPicture entries, gives them a free
 * slot if there is one, decodes the picture file once and passes the result to RenderAll, which
 * scales and saves it for the formats. A rendering's place is the pair FileNumber and Offset, with
 * -1 for none; Save fills it in when it is missing and derives FileSource from it. Load works from
 * FileSource and Offset, so both must be set before it runs.
 */
#include "devices/player/IpodPicture.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/pict/Pict.h"
#include "devices/player/IpodDevice.h"
#include "devices/player/IpodPixels.h"
#include "devices/player/LibIpod.h"
#include "imaging/LibImageBox.h"
#include "imaging/PictImaging.h"

#include <cmath>

namespace {

constexpr int kResampleBest = 6;
// Pictures are shrunk to this once before they are rendered into every format.
constexpr int kRenderSourceWidth = 1024;
constexpr int kRenderSourceHeight = 768;
constexpr int kLibraryThumbnailSide = 120;

// For callers that cannot go on without a format: a missing one becomes an exception here, where
// GetCorrelationItem returns null.
TCorrelationItem& FormatOf(const TIpodPicture& picture) {
    TCorrelationItem* item = picture.GetCorrelationItem();
    if (!item) {
        throw ECvException(
            QStringLiteral("Cannot find CorrelationItem for CorrelationId: %1").arg(picture.CorrelationId));
    }
    return *item;
}

TImageStream& StreamFor(TCorrelationItem& item, const QString& name, const QString& photos, bool forWrite) {
    TImageStream* stream = item.Streams->Find(name, forWrite);
    if (!stream) {
        stream = item.Streams->Add(photos, name, forWrite);
    }
    if (!stream->Stream) {
        throw ECvException("Cant get stream for " + name);
    }
    return *stream;
}

// The size a picture is decoded to before it is rendered: no larger than the player's largest
// format needs, and never above 1024 x 768. A smaller source lets a JPEG decode at a smaller
// scale and every format still scales down from it.
QSize RenderSourceSize(const TCorrelationItems& formats) {
    // Starting at 1 x 1 keeps the size valid when there is no thumbnail format. Width and height
    // grow separately: formats of 176 x 220 and 220 x 176 give 220 x 220, which covers both.
    QSize size(1, 1);
    for (int i = 0; i < formats.Count(); ++i) {
        const TCorrelationItem* format = formats.GetCorrelationItem(i);
        if (format->FileType != kFileTypeFullRes) {
            size = size.expandedTo(QSize(format->Width, format->Height));
        }
    }
    return size.boundedTo(QSize(kRenderSourceWidth, kRenderSourceHeight));
}

// Decodes the picture once, already shrunk to fit size where the decoder can (a JPEG is scaled
// while it is decoded), with the picture settings' rotation and pixel limit.
void LoadRenderSource(TCvImageBox& box, const QString& fileName, QSize size) {
    try {
        ApplyPictureSettings(box);
        box.SetGeneralRawParams(-1, -1);
    } catch (const std::exception&) {
        // Loading goes on with the imaging library's own settings.
    }
    bool loaded = false;
    QString reason;
    try {
        // The casts to qint16 lose nothing for sizes from RenderSourceSize, which stay within 1024
        // x 768. A false result and an exception both end in the throw below; the exception's text
        // is added as the reason.
        loaded = box.LoadThumbnail(fileName, qint16(size.width()), qint16(size.height()), kResampleBest);
    } catch (const std::exception& e) {
        reason = ": " + ExceptionMessage(e);
    }
    if (!loaded) {
        throw ECvException("Error loading imgbox for: " + fileName + reason);
    }
}

// Gives the first slot boundary at or after size: 250 bytes with 100-byte slots become 349 / 100 *
// 100 = 300, and 300 stays 300. A slot size below 1 returns size unchanged, which avoids a
// division by zero.
qint64 RoundUpToSlot(qint64 size, qint64 slot) {
    return slot < 1 ? size : (size + slot - 1) / slot * slot;
}

} // namespace

// ---- TIpodPicture ------------------------------------------------------------------------------

TIpodPicture::TIpodPicture(TIpodImage* image, TIpodDevice* device, qint32 correlationId)
    : Image(image), Device(device), CorrelationId(correlationId) {}

TCorrelationItem* TIpodPicture::GetCorrelationItem() const {
    return Device ? Device->CorrelationItems.Find(CorrelationId) : nullptr;
}

// FileNumber must be set first: format 1000 and file 2 give :THUMBS:F1000_2.ithmb, the form from
// which SetFileSource reads the number back.
QString TIpodPicture::CalculateFileSource() const {
    return QStringLiteral(":THUMBS:F%1_%2.ithmb").arg(CorrelationId).arg(FileNumber);
}

// Treats the format's numbered files as one long stream in which the earlier files count at their
// maximum size. File numbers start at 1, so file 3 with Offset 500 lies at two maximum file sizes
// plus 500.
qint64 TIpodPicture::GetAbsoluteStreamOffset() const {
    const TCorrelationItem* item = GetCorrelationItem();
    if (Offset == -1 || !item) {
        return -1;
    }
    return item->GetMaxFileSize() * (FileNumber - 1) + Offset;
}

qint64 TIpodPicture::GetAbsoluteSlot() const {
    const TCorrelationItem* item = GetCorrelationItem();
    if (Offset == -1 || !item) {
        return -1;
    }
    const qint64 slot = item->SlotSize();
    return slot < 1 ? 0 : GetAbsoluteStreamOffset() / slot;
}

// Splits a slot number that runs across the format's files into file and offset. With 100 slots
// per file, slot 250 gives file 250 / 100 + 1 = 3 and an offset of 50 slots. Slot 0, a negative
// slot or a missing format clears the place to -1, which makes Save look for room itself.
void TIpodPicture::SetAbsoluteSlot(qint64 slot) {
    const TCorrelationItem* item = GetCorrelationItem();
    const qint64 perFile = item ? item->GetMaxSlotsPerFile() : 0;
    if (slot >= 1 && perFile >= 1) {
        FileNumber = static_cast<qint32>(slot / perFile + 1);
        Offset = static_cast<qint32>((slot % perFile) * item->SlotSize());
    } else {
        FileNumber = -1;
        Offset = -1;
    }
}

// The casts to quint16 keep a negative height from spreading its sign bits over the width. A size
// of 320 x 240 gives 320 * 65536 + 240 = 20971760.
qint32 TIpodPicture::PackedSize() const {
    return static_cast<qint32>((quint32(quint16(Width)) << 16) | quint16(Height));
}

void TIpodPicture::SetFileSource(const QString& text) {
    CvGuard("TIpodPicture.SetFileSource failed: ", [&] {
        FileSource = text;
        const TCorrelationItem* item = GetCorrelationItem();
        if (!item) {
            return;
        }
        if (item->FileType != kFileTypeFullRes) {
            // The file number stands between the first underscore and the next dot: F1000_12.ithmb
            // gives 12. Text without that shape falls back to file 1.
            const qsizetype underscore = text.indexOf(u'_');
            const qsizetype dot = underscore < 0 ? -1 : text.indexOf(u'.', underscore);
            bool ok = false;
            const int number = dot < 0 ? 0 : text.mid(underscore + 1, dot - underscore - 1).toInt(&ok);
            FileNumber = ok ? number : 1;
        } else if (text.left(16).compare(QLatin1String(":FULL RESOLUTION"), Qt::CaseInsensitive) == 0) {
            // The prefix takes 16 characters and a separator follows, so the path starts at 17.
            // Its fields have fixed places: AAAA:BB:CC:a.jpg becomes AAAA/BB/CC/a.jpg below
            // FullResFolder.
            const QString rest = text.mid(17);
            const QString name = rest.mid(11);
            Image->SetFullResFilename(Device->Paths.FullResFolder + rest.left(4) + u'/' + rest.mid(5, 2) +
                                      u'/' + rest.mid(8, 2) + u'/' + name);
        }
    });
}

bool TIpodPicture::Load() {
    return CvGuard("TIpodPicture.Load failed: ", [&] {
        TCorrelationItem& item = FormatOf(*this);
        if (item.FileType == kFileTypeFullRes) {
            return false;
        }
        TImageStream& stream = StreamFor(item, FileSource, Device->Paths.PhotosFolder, false);
        LoadBitmapFromIpodFile(stream, Offset, item.PixelFormat);
        return true;
    });
}

bool TIpodPicture::Save() {
    return CvGuard("TIpodPicture.Save failed: ", [&] {
        TCorrelationItem& item = FormatOf(*this);
        if (item.FileType == kFileTypeFullRes || item.SlotSize() < 1) {
            return false;
        }
        // A rendering without a place goes into a file with room, at the first slot boundary after
        // its present contents. This has to come before CalculateFileSource, which builds the name
        // from FileNumber.
        if (Offset < 0 || FileNumber < 0) {
            qint64 size = 0;
            FileNumber = item.FindStreamWithWriteRoom(Device->Paths.PhotosFolder, size);
            Offset = static_cast<qint32>(RoundUpToSlot(size, item.SlotSize()));
        }
        FileSource = CalculateFileSource();
        TImageStream& stream = StreamFor(item, FileSource, Device->Paths.PhotosFolder, true);
        // A slot past the end of its file would leave a hole that no picture owns.
        const qint64 end = RoundUpToSlot(stream.Stream->size(), item.SlotSize());
        // With 100-byte slots and a 250-byte file, end is 300: an Offset of 500 is pulled back to
        // 300, while one of 200 stays and overwrites that slot.
        if (Offset > end) {
            Offset = static_cast<qint32>(end);
        }
        UpdateStreamFromBitmap(stream, Offset, item.PixelFormat);
        return true;
    });
}

void TIpodPicture::LoadBitmapFromIpodFile(TImageStream& stream, qint64 offset, quint8 code) {
    CvGuard("TIpodPicture.LoadBitmapFromIpodFile failed: ", [&] {
        const TCorrelationItem& item = FormatOf(*this);
        const qint64 length = item.SlotSize();
        // The whole slot must lie inside the file. Seeking past the end of a file can succeed, so
        // the range is tested first.
        if (offset < 0 || offset + length > stream.Stream->size()) {
            throw ECvException(
                QStringLiteral("The rendering at %1 lies outside %2").arg(offset).arg(stream.Name));
        }
        if (!stream.Stream->seek(offset)) {
            throw ECvException("Cannot read " + stream.Name);
        }
        const QByteArray bytes = stream.Stream->read(length);
        if (bytes.size() != length) {
            throw ECvException("Cannot read " + stream.Name + ": " + stream.Stream->errorString());
        }
        // DecodeSlot returns a null image when the slot holds fewer than width * height * 2 bytes,
        // so Bitmap can be null even after a complete read.
        Bitmap = DecodeSlot(bytes, item.Width, item.Height, code);
    });
}

void TIpodPicture::UpdateStreamFromBitmap(TImageStream& stream, qint64 offset, quint8 code) {
    CvGuard("TIpodPicture.UpdateStreamFromBitmap failed: ", [&] {
        const TCorrelationItem& item = FormatOf(*this);
        // A negative offset means append at the stream's end.
        const qint64 position = offset < 0 ? stream.Stream->size() : offset;
        if (!stream.Stream->seek(position)) {
            throw ECvException("Cannot position " + stream.Name);
        }
        // The place is recorded ahead of the width test and the write, so Offset is set even when
        // no bytes follow.
        Offset = static_cast<qint32>(position);
        if (item.Width == 0) {
            return;
        }
        const QByteArray slot = EncodeSlot(Bitmap, item.Width, item.Height, code);
        if (stream.Stream->write(slot) != slot.size()) {
            throw ECvException("Cannot write " + stream.Name + ": " + stream.Stream->errorString());
        }
    });
}

// Scales the picture until it covers the target, then cuts off the excess. A 400 x 300 picture for
// a 100 x 100 target has aspect 1.33, above 1, so the height is matched and the width becomes 133;
// Kept starts at (133 - 100) / 2 = 16 and is 100 wide. A 300 x 400 picture becomes 100 x 133 and
// keeps its top 100 rows, as the cut is centred across but not down. All four sizes must be
// positive, since they are divided by or form the ratio.
TListThumbnailPlacement PlaceListThumbnail(int boxWidth, int boxHeight, int width, int height) {
    const double aspect = double(boxWidth) / boxHeight;
    QSize scaled;
    if (aspect > double(width) / height) {
        scaled = QSize(int(std::nearbyint(height * aspect)), height);
    } else {
        scaled = QSize(width, int(std::nearbyint(width / aspect)));
    }
    scaled = scaled.expandedTo(QSize(1, 1));
    QRect kept(QPoint(0, 0), scaled);
    if (scaled.width() > width || scaled.height() > height) {
        kept = QRect((scaled.width() - width) / 2, 0, width, height).intersected(kept);
    }
    return {scaled, kept};
}

QSize TIpodPicture::ScaledSize(int boxWidth, int boxHeight) const {
    const TCorrelationItem* format = GetCorrelationItem();
    if (!format || boxWidth <= 0 || boxHeight <= 0 || format->Width <= 0 || format->Height <= 0) {
        return {};
    }
    if (format->FileType == kFileTypeList) {
        return PlaceListThumbnail(boxWidth, boxHeight, format->Width, format->Height).Scaled;
    }
    // The smaller ratio makes the whole picture fit: 1000 x 500 in a 320 x 240 format gives
    // min(0.32, 0.48) and so 320 x 160. Very narrow pictures keep at least one pixel on a side.
    const double scale = std::min(double(format->Width) / boxWidth, double(format->Height) / boxHeight);
    return {std::max(1, int(std::lround(boxWidth * scale))),
            std::max(1, int(std::lround(boxHeight * scale)))};
}

void TIpodPicture::LoadBitmapFromImgBox(TCvImageBox& box) {
    CvGuard("TIpodPicture.LoadBitmapFromImgBox failed: ", [&] {
        // An existing Bitmap is kept, so rendering again from another picture needs FreeBitmap
        // first.
        if (box.ImageWidth() <= 0 || box.ImageHeight() <= 0 || IsFullResolution() || !Bitmap.isNull()) {
            return;
        }
        const TCorrelationItem& item = FormatOf(*this);
        if (item.FileType != kFileTypeList) {
            box.OpResizeEx(item.Width, item.Height, kResampleBest, true);
        } else {
            const TListThumbnailPlacement place =
                PlaceListThumbnail(box.ImageWidth(), box.ImageHeight(), item.Width, item.Height);
            box.OpResizeEx(place.Scaled.width(), place.Scaled.height(), kResampleBest, false);
            if (place.Kept.size() != place.Scaled) {
                // QRect's right and bottom name the last pixels inside, so 1 is added to pass the
                // edges just past them.
                box.SetOpRectangle(place.Kept.left(), place.Kept.top(), place.Kept.right() + 1,
                                   place.Kept.bottom() + 1, 0);
                box.OpCrop();
            }
        }
        // Replaces the format's size, entered by CreatePictures, with the size the box has after
        // scaling.
        Width = box.ImageWidth();
        Height = box.ImageHeight();
        box.CopyToBitmap(Bitmap);
    });
}

// ---- TIpodPictures -----------------------------------------------------------------------------

TIpodPicture* TIpodPictures::AddPicture(qint32 correlationId) {
    FItems.push_back(std::make_unique<TIpodPicture>(FImage, FImage->Device(), correlationId));
    return FItems.back().get();
}

TIpodPicture* TIpodPictures::FindPictureByCorrelationId(qint32 correlationId) const {
    for (const auto& item : FItems) {
        if (item->CorrelationId == correlationId) {
            return item.get();
        }
    }
    return nullptr;
}

// When several renderings share a type, the one added first wins. Renderings whose format is
// unknown are passed over.
TIpodPicture* TIpodPictures::FindPictureByType(quint8 fileType) const {
    for (const auto& item : FItems) {
        const TCorrelationItem* format = item->GetCorrelationItem();
        if (format && format->FileType == fileType) {
            return item.get();
        }
    }
    return nullptr;
}

// Skips formats that already have an entry, so it can run again on the same image without making
// duplicates.
void TIpodPictures::CreatePictures(const TCorrelationItems& formats, bool includeFullResolution) {
    for (int i = 0; i < formats.Count(); ++i) {
        const TCorrelationItem* format = formats.GetCorrelationItem(i);
        if ((includeFullResolution || format->FileType != kFileTypeFullRes) &&
            !FindPictureByCorrelationId(format->CorrelationId)) {
            TIpodPicture* picture = AddPicture(format->CorrelationId);
            picture->Width = format->Width;
            picture->Height = format->Height;
        }
    }
}

void TIpodPictures::FreeBitmaps() {
    for (const auto& item : FItems) {
        item->FreeBitmap();
    }
}

// ---- TIpodImage --------------------------------------------------------------------------------

TIpodImage::TIpodImage(TIpodImages* list, qint32 id) : Id(id), ImageList(list) {}

TIpodDevice* TIpodImage::Device() const {
    return ImageList ? ImageList->Device : nullptr;
}

void TIpodImage::SetFullResFilename(const QString& name) {
    CvGuard("TIpodImage.SetFullResFilename failed: ", [&] {
        // RekeyName is given the former name, which can no longer be worked out once
        // FullResFilename is overwritten.
        const QString old = FullResolutionFilename();
        FullResFilename = name;
        if (ImageList) {
            ImageList->RekeyName(this, old);
        }
    });
}

// Never empty: without a stored name it builds one from Id, such as NonExistent_7.jpg, so images
// with different Ids still get different names.
QString TIpodImage::FullResolutionFilename() const {
    if (!FullResFilename.isEmpty()) {
        return FullResFilename;
    }
    const TIpodDevice* device = Device();
    return (device ? device->Paths.FullResFolder : QString()) + QStringLiteral("NonExistent_%1.jpg").arg(Id);
}

void TIpodImage::SaveThumbnailToPic(TPict& pict) {
    CvGuard("TIpodImage.SaveThumbnailToPic failed: ", [&] {
        TIpodPicture* rendering = Pictures.FindPictureByType(kFileTypeScreen);
        if (!rendering) {
            return;
        }
        // The rendering is read from the player when it is not in memory, and its bitmap then
        // stays loaded until it is freed.
        if (rendering->Bitmap.isNull()) {
            rendering->Load();
        }
        TCvImageBox box;
        if (!box.LoadFromBitmap(rendering->Bitmap)) {
            throw ECvException(QStringLiteral("Cannot take the player's rendering"));
        }
        box.OpResizeEx(kLibraryThumbnailSide, kLibraryThumbnailSide, 0, true);
        box.OpReduceColors(256, 8, false);
        QImage thumbnail;
        box.CopyToBitmap(thumbnail);
        pict.UpdateThumbnailBitmap(thumbnail);
        if (pict.Data.height <= 0) {
            pict.Data.height = box.ImageHeight();
        }
        if (pict.Data.width <= 0) {
            pict.Data.width = box.ImageWidth();
        }
    });
}

void TIpodImage::CreateIpodImages(const QString& fileName, bool includeFullResolution) {
    CvGuard("TIpodImage.CreateIpodImages failed: ", [&] {
        if (!ImageList) {
            throw ECvException(QStringLiteral("IpodImage.CreateIpodImages (FImageList=nil)."));
        }
        TIpodDevice* device = Device();
        if (!device) {
            throw ECvException(QStringLiteral("IpodImage.CreateIpodImages (FImageList.FParentDevice=nil)."));
        }
        Pictures.CreatePictures(device->CorrelationItems, includeFullResolution);
        const TIpodPicture* list = Pictures.FindPictureByType(kFileTypeList);
        // A list rendering without a place stands for an image not stored yet. One slot number is
        // given to all its thumbnails, and each format turns it into its own file and offset. The
        // number leaves FreeSlots at once so that no later image takes it too. With no free slot,
        // Save finds the room.
        if (list && list->Offset < 0 && !device->FreeSlots.empty()) {
            const qint64 slot = device->FreeSlots.front();
            device->FreeSlots.erase(device->FreeSlots.begin());
            for (int i = 0; i < Pictures.Count(); ++i) {
                if (!Pictures.GetPicture(i)->IsFullResolution()) {
                    Pictures.GetPicture(i)->SetAbsoluteSlot(slot);
                }
            }
        }
        // Without a file name the entries and their slot are set up, but nothing is decoded or
        // written.
        if (fileName.isEmpty()) {
            return;
        }
        TCvImageBox box;
        const QSize size = RenderSourceSize(device->CorrelationItems);
        LoadRenderSource(box, fileName, size);
        // Raised before any further scaling, since blending pixels needs full colour values.
        if (box.ImageBitsPerPixel() < 24) {
            box.OpIncreaseBitsPerPixel(24);
        }
        // A decoder that cannot shrink while loading may return a larger picture, so the bound is
        // enforced here, before RenderAll copies the box again and again.
        if (box.ImageWidth() > size.width() || box.ImageHeight() > size.height()) {
            box.OpResizeEx(size.width(), size.height(), kResampleBest, true);
        }
        RenderAll(box);
    });
}

// Each format is scaled from the smallest picture at hand that is at least twice its size: the
// decoded picture or a rendering fitted before it. A large reduction costs the resampler in
// proportion to its factor, and two steps of at least two each look the same.
void TIpodImage::RenderAll(TCvImageBox& source) {
    std::vector<std::unique_ptr<TCvImageBox>> fitted;
    for (int i = 0; i < Pictures.Count(); ++i) {
        TIpodPicture* picture = Pictures.GetPicture(i);
        const TCorrelationItem* format = picture->GetCorrelationItem();
        TCvImageBox* from = &source;
        if (format && !picture->IsFullResolution()) {
            const QSize need = picture->ScaledSize(source.ImageWidth(), source.ImageHeight());
            for (const auto& box : fitted) {
                // From a 1024 x 768 source, a 130 x 88 format needs 117 x 88; a 320 x 240 box
                // fitted earlier passes, as 320 >= 234 and 240 >= 176. The width test then picks
                // the narrowest box that passes.
                if (box->ImageWidth() >= 2 * need.width() && box->ImageHeight() >= 2 * need.height() &&
                    box->ImageWidth() < from->ImageWidth()) {
                    from = box.get();
                }
            }
        }
        auto copy = std::make_unique<TCvImageBox>();
        // Scaling changes the box in place, so the rendering works on a copy and its source stays
        // whole for the next formats.
        copy->Assign(*from);
        picture->LoadBitmapFromImgBox(*copy);
        picture->Save();
        // A list thumbnail may have been cropped, and a format scaled from it would lose part of
        // the picture, so it is not kept as a source.
        if (format && format->FileType != kFileTypeList && !picture->IsFullResolution()) {
            fitted.push_back(std::move(copy));
        }
    }
}
