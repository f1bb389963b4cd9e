/*
 * Turns the picture elements of a layout node, given in inches, into pixel rectangles for the
 * preview or the printer, and keeps a crop offset for each. InchesFor applies size, centring and
 * rotation; PixelsFor converts the result for the device. CalcDrawInfo stores both in FInfos,
 * which drawing, hit testing and cropping read, so it has to run before GetDrawInfo. A new node or
 * rotation sets FRecalc and the next calculation starts afresh, while a mere change of device
 * keeps the crops.
 */
#include "print/layout/Layout.h"

#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/objects/LibXML.h"
#include "print/layout/LayoutManager.h"
#include "print/layout/PrintPage.h"
#include "print/layout/PrintPictureList.h"

#include <QPaintDevice>

namespace {

int Trunc(double value) {
    return static_cast<int>(value);
}

} // namespace

// The one vertical value serves both axes. The fallback keeps a null device or one reporting zero
// from giving empty rectangles.
int CanvasDpi(const QPaintDevice* device) {
    return CvGuard("DPI Failed: ", [&] {
        const int dpi = device ? device->logicalDpiY() : 0;
        return dpi > 0 ? dpi : 72;
    });
}

int CompareAspect(TPrintPicture& picture, const QRect& rect) {
    try {
        if (picture.Height() <= 0 || rect.top() == rect.bottom()) {
            return 0;
        }
        // Ratios are compared in truncated hundredths, so tiny differences count as the same
        // shape: 3000 x 2000 gives 150, and so does a rectangle 600 by 400. Right minus left is
        // used because PixelsFor sets the corners that far apart; width() would be one more.
        const int a = Trunc(double(picture.Width()) / picture.Height() * 100);
        const int b = Trunc(double(rect.right() - rect.left()) / (rect.bottom() - rect.top()) * 100);
        return a > b ? 1 : (a == b ? 0 : 2);
    } catch (const std::exception&) {
        // An unreadable picture compares as "same shape": it is then fitted, never cropped.
        return 0;
    }
}

TLayout::TLayout(TLayoutManager& manager) : FManager(manager) {}
TLayout::~TLayout() = default;

// Null is allowed and means no elements. Until the next CalcDrawInfo, FInfos still describes the
// previous node, so FRecalc also stops the rectangle getters from using its pictures.
void TLayout::SetLayoutNode(TXMLNode* node) {
    FNode = node;
    FRecalc = true;
}

void TLayout::SetRotated(bool rotated) {
    FRotated = rotated;
    FRecalc = true;
}

int TLayout::PictureCount() const {
    return FNode ? FNode->ChildCount() : 0;
}

// Rotation is the default: a missing attribute counts as true, and just the word "false", in
// either case, turns it off.
bool TLayout::GetRotate() const {
    return CvGuard("Layout.GetRotate Failed: ", [&] {
        return !FNode || FNode->GetAttributeValue("rotate").compare("false", Qt::CaseInsensitive) != 0;
    });
}

// Needs a layout node. When centred comes back true the number has no meaning, so callers test the
// flag first.
double TLayout::Attribute(int index, const char* name, bool* centred) const {
    const QString text = FNode->Child(index)->GetAttributeValue(QString::fromLatin1(name));
    if (centred) {
        *centred = text == QLatin1String("center");
    }
    return SafeStrToFloat(text);
}

TInchRect TLayout::GetPictureRectangleInches(int index) {
    return CvGuard("Layout.GetPictureRectangleInches Failed: ", [&] {
        TPrintPicture* picture =
            index < static_cast<int>(FInfos.size()) && !FRecalc ? FInfos[index].Picture : nullptr;
        if (!picture) {
            picture = &FPictures->GetPrintPicture(index);
        }
        return InchesFor(index, *picture);
    });
}

// Gives the element's place on the page as it is currently turned.
TInchRect TLayout::InchesFor(int index, TPrintPicture& picture) {
    TInchRect r;
    r.Width = Attribute(index, "width");
    r.Height = Attribute(index, "height");
    // An element without a size takes the picture's own at 300 pixels per inch: 3000 x 2000
    // becomes 10 by 6.67 inches.
    if (r.Width == 0 || r.Height == 0) {
        r.Width = picture.Width() / 300.0;
        r.Height = picture.Height() / 300.0;
    }
    TPrintPage& page = FManager.Page();
    const double pw = page.PaperWidth();
    const double ph = page.PaperHeight();
    bool topCentred = false;
    bool leftCentred = false;
    const double top = Attribute(index, "top", &topCentred);
    const double left = Attribute(index, "left", &leftCentred);
    const bool rotate = GetRotate();
    // A rotating layout follows the page's orientation; one with rotate=false ignores it and
    // follows FRotated. Turning swaps the sides as well as left and top, and centring uses the
    // swapped size: a centred 4 x 6 on a page 11 wide and 8.5 high becomes 6 x 4 at left 2.5, top
    // 2.25.
    if ((!page.GetPortrait() && rotate) || (!rotate && FRotated)) {
        std::swap(r.Width, r.Height);
        r.Top = leftCentred ? (ph - r.Height) / 2 : left;
        r.Left = topCentred ? (pw - r.Width) / 2 : top;
    } else {
        r.Top = topCentred ? (ph - r.Height) / 2 : top;
        r.Left = leftCentred ? (pw - r.Width) / 2 : left;
    }
    return r;
}

QRect TLayout::PixelsFor(const TInchRect& inches, TPrintPicture& picture, const QPaintDevice* device,
                         bool forPreview) {
    const int d = CanvasDpi(device);
    double left = inches.Left;
    double top = inches.Top;
    double width = inches.Width;
    double height = inches.Height;
    // A printer's origin is the corner of its printable area, so the offset comes off while the
    // values are still inches: 1 inch less 0.25 at 600 dpi is pixel 450.
    if (!forPreview) {
        left -= FManager.PrintOffsetX(d);
        top -= FManager.PrintOffsetY(d);
    }
    left *= d;
    top *= d;
    // The preview scales by the zoom and adds a fixed border of 10 pixels: 1 inch at 96 dpi and
    // zoom 0.5 lands on 58.
    if (forPreview) {
        const double z = FManager.Page().Zoom();
        left = left * z + 10;
        top = top * z + 10;
        width *= z;
        height *= z;
    }
    const int l = Trunc(left);
    const int t = Trunc(top);
    if (width == 0 || height == 0) {
        width = picture.Width() / 300;
        height = picture.Height() / 300;
    }
    return QRect(QPoint(l, t), QPoint(l + Trunc(d * width), t + Trunc(d * height)));
}

QRect TLayout::GetPictureRectanglePixels(int index, const QPaintDevice* device, bool forPreview) {
    return CvGuard("Layout.GetPictureRectanglePixels Failed: ", [&] {
        TPrintPicture* picture =
            index < static_cast<int>(FInfos.size()) && !FRecalc ? FInfos[index].Picture : nullptr;
        if (!picture) {
            picture = &FPictures->GetPrintPicture(index);
        }
        return PixelsFor(InchesFor(index, *picture), *picture, device, forPreview);
    });
}

// A full rebuild resets the crop offsets to zero. FRecalc is cleared last, so a rebuild that
// throws is started again by the next call.
void TLayout::CalcDrawInfo(const QPaintDevice* device, bool forPreview) {
    CvGuard("Layout.CalcDrawInfo Failed: ", [&] {
        if (FRecalc) {
            FInfos.clear();
            for (int i = 0; i < PictureCount(); ++i) {
                TDrawInfo info;
                info.Picture = &FPictures->GetPrintPicture(i);
                const TInchRect r = InchesFor(i, *info.Picture);
                info.Top = r.Top;
                info.Left = r.Left;
                info.Width = r.Width;
                info.Height = r.Height;
                info.Rect = PixelsFor(r, *info.Picture, device, forPreview);
                info.BaseRect = info.Rect;
                const int w = info.Picture->Width();
                const int h = info.Picture->Height();
                if (w > 0 && h > 0) {
                    const QRect& rect = info.Rect;
                    // Half of what sticks out when the picture fills the rectangle: 3000 x 2000
                    // over 200 x 200 is 300 wide, so the crop can move 50 pixels either way.
                    info.MaxCropOffset = CompareAspect(*info.Picture, rect) == 1
                                             ? (Trunc(double(w) / h * rect.height()) - rect.width()) / 2
                                             : (Trunc(double(h) / w * rect.width()) - rect.height()) / 2;
                }
                FInfos.push_back(info);
            }
        } else if (device != FLastDevice || forPreview != FLastForPreview) {
            // Printing after previewing keeps the crop chosen in the preview.
            for (TDrawInfo& info : FInfos) {
                // FInfos was filled in child order, so the position is also the element's index in
                // the node. BaseRect stays untouched because CropOffset is counted in its pixels.
                const int i = static_cast<int>(&info - FInfos.data());
                const TInchRect r = InchesFor(i, *info.Picture);
                info.Top = r.Top;
                info.Left = r.Left;
                info.Width = r.Width;
                info.Height = r.Height;
                info.Rect = PixelsFor(r, *info.Picture, device, forPreview);
            }
        }
        FLastDevice = device;
        FLastForPreview = forPreview;
        FRecalc = false;
    });
}

// The reference points into FInfos and is valid only until the next rebuild.
TDrawInfo& TLayout::GetDrawInfo(int index) {
    return CvGuard("Layout.GetDrawInfo Failed: ", [&]() -> TDrawInfo& {
        if (index < 0 || index >= static_cast<int>(FInfos.size())) {
            throw ECvException(QStringLiteral("List index out of bounds (%1)").arg(index));
        }
        return FInfos[static_cast<size_t>(index)];
    });
}

// Brings the rectangles up to date for the preview before testing them. Returns the first hit in
// layout order, or -1 when the point misses or there are no pictures.
int TLayout::PictureAt(const QPaintDevice* device, int x, int y) {
    return CvGuard("Layout.PictureAt Failed: ", [&] {
        if (!FPictures || FPictures->Count() == 0) {
            return -1;
        }
        CalcDrawInfo(device, true);
        for (int i = 0; i < static_cast<int>(FInfos.size()); ++i) {
            if (FInfos[i].Rect.contains(x, y)) {
                return i;
            }
        }
        return -1;
    });
}

int TLayout::GetCropOffset(int index) {
    return CvGuard("Layout.GetCropOffset Failed: ", [&] { return GetDrawInfo(index).CropOffset; });
}

void TLayout::SetCropOffset(int index, int value) {
    CvGuard("Layout.SetCropOffset Failed: ", [&] {
        TDrawInfo& info = GetDrawInfo(index);
        const int limit = info.MaxCropOffset;
        // The limit can be slightly negative when the shapes are nearly equal, and std::clamp
        // needs its low bound first, hence the absolute values. With a limit of 50, a drag of 80
        // ends at 50.
        value = std::clamp(value, -std::abs(limit), std::abs(limit));
        info.CropOffset = value;
        // The next DrawPictures then repaints just the pictures in this set.
        FRedraw.insert(info.Picture);
        // The same picture at the same size elsewhere on the page moves along.
        for (TDrawInfo& other : FInfos) {
            if (&other == &info || other.Picture->FileName() != info.Picture->FileName() ||
                other.Width != info.Width || other.Height != info.Height ||
                other.Picture->Width() != info.Picture->Width() ||
                other.Picture->Height() != info.Picture->Height()) {
                continue;
            }
            other.CropOffset = value;
            FRedraw.insert(other.Picture);
        }
    });
}
