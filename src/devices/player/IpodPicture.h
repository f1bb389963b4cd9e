#pragma once
// One picture in a player's photo database (TIpodImage) and its renderings (TIpodPicture): one
// fixed-size slot per thumbnail format in that format's data files, and optionally a
// full-resolution copy. A picture owns its renderings; a rendering's bitmap lives until it is
// freed, so that thousands of pictures never hold their bitmaps at once.
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/lists/LibGuid.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>
#include <vector>

class TCorrelationItem;
class TCorrelationItems;
class TCvImageBox;
class TImageStream;
class TIpodDevice;
class TIpodImage;
class TIpodImages;
class TPict;

class TIpodPicture {
public:
    TIpodPicture(TIpodImage* image, TIpodDevice* device, qint32 correlationId);

    TIpodImage* Image = nullptr;
    TIpodDevice* Device = nullptr;
    qint32 CorrelationId = 0;
    qint32 Width = 0;
    qint32 Height = 0;
    qint32 ImageSize = 0;
    qint32 Offset = -1;
    qint32 FileNumber = -1;
    QImage Bitmap; // null when absent
    QString FileSource;
    qint16 VerticalPadding = 0;
    qint16 HorizontalPadding = 0;

    // The player's format of this rendering; nullptr when the player has none.
    TCorrelationItem* GetCorrelationItem() const;
    bool IsFullResolution() const { return CorrelationId == 1; }
    QString CalculateFileSource() const;
    qint64 GetAbsoluteStreamOffset() const;
    qint64 GetAbsoluteSlot() const;
    void SetAbsoluteSlot(qint64 slot);
    // Height in the low 16 bits, width in the high 16 bits.
    qint32 PackedSize() const;
    void SetFileSource(const QString& text);

    // Reads the rendering from its data file into Bitmap; false for the full-resolution entry.
    bool Load();
    // Writes Bitmap into its slot (appending it when it has none); false for the full-resolution
    // entry.
    bool Save();
    void LoadBitmapFromIpodFile(TImageStream& stream, qint64 offset, quint8 code);
    void UpdateStreamFromBitmap(TImageStream& stream, qint64 offset, quint8 code);
    // Scales a picture into this rendering's format.
    void LoadBitmapFromImgBox(TCvImageBox& box);
    // The size a picture of that size is scaled to for this format (before the list thumbnail's
    // crop); empty for the full-resolution entry.
    QSize ScaledSize(int boxWidth, int boxHeight) const;
    void FreeBitmap() { Bitmap = QImage(); }
};

class TIpodPictures {
public:
    explicit TIpodPictures(TIpodImage* image) : FImage(image) {}
    TIpodPicture* AddPicture(qint32 correlationId);
    TIpodPicture* LastAddedPicture() const { return FItems.empty() ? nullptr : FItems.back().get(); }
    // Drops the last rendering (one read from a database that cannot be used).
    void RemoveLast() { FItems.pop_back(); }
    template <class F> void RemoveIf(F&& drop) {
        std::erase_if(FItems, [&](const std::unique_ptr<TIpodPicture>& p) { return drop(*p); });
    }
    TIpodPicture* FindPictureByCorrelationId(qint32 correlationId) const;
    TIpodPicture* FindPictureByType(quint8 fileType) const;
    bool Has(quint8 fileType) const { return FindPictureByType(fileType) != nullptr; }
    int Count() const { return static_cast<int>(FItems.size()); }
    TIpodPicture* GetPicture(int index) const { return FItems.at(size_t(index)).get(); }
    void CreatePictures(const TCorrelationItems& formats, bool includeFullResolution);
    void FreeBitmaps();
    void Clear() { FItems.clear(); }

private:
    TIpodImage* FImage;
    std::vector<std::unique_ptr<TIpodPicture>> FItems;
};

class TIpodImage {
public:
    TIpodImage(TIpodImages* list, qint32 id);

    qint32 Id = 0;
    QString FullResFilename;
    qint32 FullResSize = 0;
    TDateTime ImageDate = 0;
    TGUID PicId{};
    TIpodPictures Pictures{this};
    TIpodImages* ImageList = nullptr;

    TIpodDevice* Device() const;
    void FreeBitmaps() { Pictures.FreeBitmaps(); }
    void SetFullResFilename(const QString& name);
    QString FullResolutionFilename() const;
    // Makes the library picture's thumbnail from the first screen rendering.
    void SaveThumbnailToPic(TPict& pict);
    // Renders the picture file into every format of the player (the full-resolution entry
    // too when asked), reusing the smallest free slot.
    void CreateIpodImages(const QString& fileName, bool includeFullResolution);
    void SetImageDate(TDateTime date) { ImageDate = date; }

private:
    void RenderAll(TCvImageBox& source);
};

// The size a picture of boxWidth x boxHeight is scaled to for the list thumbnail (it fills
// width x height, keeping its proportions), and the part of it kept.
struct TListThumbnailPlacement {
    QSize Scaled;
    QRect Kept;
};
TListThumbnailPlacement PlaceListThumbnail(int boxWidth, int boxHeight, int width, int height);
