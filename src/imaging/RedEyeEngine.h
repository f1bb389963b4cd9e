#pragma once
// The pixel work of red-eye correction. From a point clicked in an eye, or a rectangle dragged
// around it, the engine measures how far the red reaches, takes the square around it as the eye
// and recolours its red pixels, blending those that touch a non-red neighbour with it. It keeps
// two bitmaps in BGR byte order: the source an eye is measured and restored from, and the
// working bitmap with the corrections; every pixel of an eye region is also written into the
// image object, when one is set. Owned by the red-eye control.
#include <QImage>
#include <QPoint>
#include <QRect>

#include <functional>
#include <vector>

class TCvImageBox;

// One sampled pixel (colour values 0-255).
struct TPixel {
    int X = 0;
    int Y = 0;
    int R = 0;
    int G = 0;
    int B = 0;
    int Angle = 0;

    void Clear() { *this = TPixel(); }
    void ClearColor() { R = G = B = 0; }
    // Position and colour, not the angle.
    void Assign(const TPixel& other);
    // Outside the bitmap the pixel keeps its previous position and colour.
    void GetValues(const QImage& bitmap, int x, int y);
    void UpdateBitmap(QImage& bitmap, int x, int y) const;
    // A highlight.
    bool IsCloseToWhite() const;
    bool IsRed(int greenLimit, int blueLimit) const;
    bool RedHasChanged(const TPixel& average, double threshold, double low, double high) const;
};

bool ValidPointInBitmap(const QImage& bitmap, int x, int y);
double DegreesToRadians(double degrees);
// The point at distance d along a ray; angle 0 points up, 90 to the right.
QPoint ComputeAnglePos(int x, int y, double angle, int d);
// The angle, in the rays' convention, of the line from the white spot to the pixel.
int ComputeAngleForWhiteSpot(const TPixel& pixel, const TPixel& whiteSpot);

class TRedEyeEngine {
public:
    TRedEyeEngine();

    // Receives every written pixel; nil writes only the working bitmap.
    TCvImageBox* ActiveImgBox = nullptr;
    bool UseEdges = false;
    bool UseSmartFill = true;
    double EdgeThreshold = 0.8;
    // After a pass changed the working bitmap (the control repaints).
    std::function<void()> OnChanged;

    void ResetDefaults();
    // Both bitmaps become copies of the bitmap; nothing else is reset.
    void LoadBitmap(const QImage& bitmap);
    void SelectPt(int x, int y);
    // The rectangle's bounds are inclusive (left, top, right, bottom).
    void SelectRegion(const QRect& rect);
    void SetEdgeSensitivity(int value);
    int EdgeSensitivity() const { return FEdgeSensitivity; }
    void RefreshEye();
    // The corrections made so far stay when the next eye is corrected.
    void CommitCurChanges();

    int GreenLimit() const { return FEdgeSensitivity + 10; }
    int BlueLimit() const { return FEdgeSensitivity + 70; }
    const QImage& SourceBitmap() const { return FSource; }
    const QImage& WorkingBitmap() const { return FWorking; }
    // Inclusive bounds: left, top, right, bottom.
    QRect EyeRegion() const { return QRect(QPoint(FLeft, FTop), QPoint(FRight, FBottom)); }
    const TPixel& WhiteSpot() const { return FWhiteSpot; }
    const TPixel& AverageColor() const { return FAvgColor; }
    int EyeRadius() const { return FRadius; }
    const std::vector<TPixel>& Edges() const { return FEdges; }

    // The steps of a correction, for tests.
    int DetermineEyeRadius(int cx, int cy);
    void LocateWhiteSpot();
    void LocateEyeFromWhiteSpot();
    bool IsPixelOutsideEdge(const TPixel& pixel) const;

private:
    void ResetValues();
    void CorrectEye();
    bool LocateEdge(const TPixel& start, int angle, TPixel& edge) const;
    void AddEdgePt(const TPixel& pt);
    double FindMaxDistanceForAngle(int angle) const;
    void SmartFillRegion();
    void FixRedEyePixel(const TPixel& p);
    void WritePixel(const TPixel& p, int x, int y);

    QImage FSource;
    QImage FWorking;
    int FLeft = 0, FTop = 0, FRight = 0, FBottom = 0;
    TPixel FSelectedPt;
    TPixel FWhiteSpot;
    TPixel FAvgColor;
    int FRadius = 0;
    std::vector<TPixel> FEdges;
    int FEdgeSensitivity = 50;
};
