#pragma once
// The selected print layout on one concrete page (the preview's paint box or the printer): the
// rectangles of its picture elements, the crop offsets the user dragged, and the rotation rule.
// Owned by the layout manager; the layout node belongs to the manager's tree.
#include <QRect>
#include <QSet>

#include <memory>
#include <vector>

class QPaintDevice;
class TXMLNode;
class TLayoutManager;
class TPrintPictureList;
class TPrintPicture;

// One picture element on one page. Rectangles count Right - Left + 1 pixels across (QRect's
// width), as the print arithmetic always has.
struct TDrawInfo {
    double Top = 0;
    double Left = 0;
    double Width = 0;
    double Height = 0;
    QRect Rect;
    QRect BaseRect;
    int MaxCropOffset = 0;
    int CropOffset = 0;
    // The picture this element shows; fixed per calculation, so elements past the end of the
    // list keep their picture across repaints.
    TPrintPicture* Picture = nullptr;
};

struct TInchRect {
    double Top = 0;
    double Left = 0;
    double Width = 0;
    double Height = 0;
};

// The device's vertical pixels per inch, or 72 for a device that reports none.
int CanvasDpi(const QPaintDevice* device);
// 1: the picture is wider than the rectangle, 2: taller, 0: the same or unknown.
int CompareAspect(TPrintPicture& picture, const QRect& rect);

class TLayout {
public:
    explicit TLayout(TLayoutManager& manager);
    ~TLayout();

    void SetLayoutNode(TXMLNode* node);
    TXMLNode* LayoutNode() const { return FNode; }
    void SetPictureList(TPrintPictureList* list) { FPictures = list; }
    void SetRotated(bool rotated);
    bool Rotated() const { return FRotated; }
    void MarkForRecalc() { FRecalc = true; }
    int PictureCount() const;
    bool GetRotate() const;

    TInchRect GetPictureRectangleInches(int index);
    QRect GetPictureRectanglePixels(int index, const QPaintDevice* device, bool forPreview);
    void CalcDrawInfo(const QPaintDevice* device, bool forPreview);
    TDrawInfo& GetDrawInfo(int index);
    int PictureAt(const QPaintDevice* device, int x, int y);
    int GetCropOffset(int index);
    void SetCropOffset(int index, int value);

    // Pictures whose crop offset changed since the last drawing; empty means draw everything.
    QSet<TPrintPicture*>& RedrawSet() { return FRedraw; }

private:
    double Attribute(int index, const char* name, bool* centred = nullptr) const;
    TInchRect InchesFor(int index, TPrintPicture& picture);
    QRect PixelsFor(const TInchRect& inches, TPrintPicture& picture, const QPaintDevice* device,
                    bool forPreview);
    TLayoutManager& FManager;
    TXMLNode* FNode = nullptr;
    TPrintPictureList* FPictures = nullptr;
    std::vector<TDrawInfo> FInfos;

public:
    int DrawInfoCount() const { return static_cast<int>(FInfos.size()); }

private:
    const QPaintDevice* FLastDevice = nullptr;
    bool FLastForPreview = true;
    bool FRecalc = true;
    bool FRotated = false;
    QSet<TPrintPicture*> FRedraw;
};
