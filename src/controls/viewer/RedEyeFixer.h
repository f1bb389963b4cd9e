#pragma once
// TRedEyeFixer: the red-eye control. The image editor keeps one hidden and drives it: the engine
// below measures and recolours eyes and writes each pixel into the editor's image object, which
// is what the user sees. Shown, the control draws its working bitmap and takes clicks itself.
#include "imaging/RedEyeEngine.h"

#include <QWidget>

class TCvImageBox;

class TRedEyeFixer : public QWidget {
    Q_OBJECT
public:
    explicit TRedEyeFixer(QWidget* parent = nullptr);

    TRedEyeEngine& Engine() { return FEngine; }

    void LoadBitmap(const QImage& bitmap) { FEngine.LoadBitmap(bitmap); }
    void SelectPt(int x, int y) { FEngine.SelectPt(x, y); }
    void SelectRegion(const QRect& rect) { FEngine.SelectRegion(rect); }
    void RefreshEye() { FEngine.RefreshEye(); }
    void SetEdgeSensitivity(int value) { FEngine.SetEdgeSensitivity(value); }

    TCvImageBox* ActiveImgBox() const { return FEngine.ActiveImgBox; }
    void SetActiveImgBox(TCvImageBox* box) { FEngine.ActiveImgBox = box; }
    bool UseAutoBox() const { return FUseAutoBox; }
    void SetUseAutoBox(bool value) { FUseAutoBox = value; }

    bool DrawEdges = false;
    bool DrawWhiteSpotLoc = false;
    bool DrawSelBox = true;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TRedEyeEngine FEngine;
    bool FUseAutoBox = true;
    QPoint FRegionStart;
};
