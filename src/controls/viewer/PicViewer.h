#pragma once
// TPicViewer: the control that shows one picture, fitted or zoomed, centred, with scroll bars,
// panning, a selection rectangle, face outlines and animated GIFs. The image object does the
// pixel work; the viewer owns the geometry (zoom, centre, scroll bars, window/image mapping),
// the mouse and the overlays. Created by the full-screen viewer, slide show, editor and panels.
#include "imaging/LibImageBox.h"

#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QScrollBar;
#include <QStringList>
class QTimer;

enum TPicViewerMode : quint8 { pvmPan = 0, pvmSelect = 1, pvmZoomSelect = 2, pvmRedEye = 3 };

// One face named in the picture's regions: fractions 0..1 of the image size.
struct TFace {
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;
    QString Name;
};

// Zoom drop-down of the hosting windows: the items and their percentages.
void SetupZoomDropDown(QStringList& strings, std::vector<int>& percents);
int LocateZoomNdx(int percent, const std::vector<int>& percents);
double GetZoomFromNdx(int index, const std::vector<int>& percents);

class TPicViewer : public QWidget {
    Q_OBJECT
public:
    explicit TPicViewer(QWidget* parent = nullptr);
    ~TPicViewer() override;

    // The image object, made on first use: its session opens the imaging library, which a
    // viewer that has shown no picture yet (the properties pane at start) does not need.
    TCvImageBox& ImageBox();

    // ---- loading
    bool DisplayPic(const QString& fileName, bool thumbnail);
    void CopyFromSession(const TCvImageBox& source);
    void PostLoadSetup();
    QString FileName() const { return FFileName; }
    // The named face regions of a loaded picture's XMP packet: the mwg-rs regions, else the
    // Microsoft Photo ones.
    static std::vector<TFace> ReadFaces(TCvImageBox& box);

    // ---- zoom and fit
    bool AutoFitImage() const { return FAutoFitImage; }
    void ChangeAutoFitValue(bool value);
    double CurrentZoom() const;
    void ChangeZoomValue(double zoom);
    double ManualZoom() const { return FZoom; }
    double ExpansionLimit() const { return FExpansionLimit; }
    void SetExpansionLimit(double limit);
    double ComputeAutoFitZoom() const;
    void CenterImage();
    void ZoomToRect(const QRect& rect);
    QPoint CenterPt() const { return FCenterPt; }
    void SetCenterPt(const QPoint& pt) { FCenterPt = pt; }
    int ScaledWidth() const;
    int ScaledHeight() const;

    // ---- coordinates
    int ImageToWindowX(int x) const;
    int ImageToWindowY(int y) const;
    int WindowToImageX(int x) const;
    int WindowToImageY(int y) const;
    QPoint WindowToImagePt(const QPoint& pt) const;

    // ---- scroll bars
    void SetupScrollbars();
    bool HBarShown() const { return FHBarShown; }
    bool VBarShown() const { return FVBarShown; }
    int HBarHeight() const { return FHBarHeight; }
    int VBarWidth() const { return FVBarWidth; }
    QScrollBar* HorizontalBar() const { return FHBar; }
    QScrollBar* VerticalBar() const { return FVBar; }
    // The scroll codes of the bars.
    enum TScrollCode {
        sbLineUp,
        sbLineDown,
        sbPageUp,
        sbPageDown,
        sbThumbPosition,
        sbThumbTrack,
        sbTop,
        sbBottom,
        sbEndScroll
    };
    void WMHScroll(TScrollCode code, int trackPos = 0);
    void WMVScroll(TScrollCode code, int trackPos = 0);
    // The source origin the picture is drawn from, in image pixels.
    QPoint SourceOrigin() const;

    // ---- mouse, cursor, options
    TPicViewerMode MouseMode() const { return FMouseMode; }
    void SetMouseMode(TPicViewerMode mode);
    bool CursorHidden() const { return FCursorHidden; }
    void SetCursorHidden(bool hidden);
    void FixCursor();
    int ResizeMethod = 0;
    bool UseTransition = false;
    int TransitionType = 0;
    int TransitionDelay = 50;
    bool HighlightFaces() const { return FHighlightFaces; }
    void SetHighlightFaces(bool value);
    const std::vector<TFace>& Faces() const { return FFaces; }
    bool JustLoaded() const { return FJustLoaded; }
    bool AnimationRunning() const;
    // A transition has a step left to draw.
    bool TransitionRunning() const;

    // ---- selection
    QPoint SelStart() const { return FSelStart; }
    QPoint SelEnd() const { return FSelEnd; }
    void SetSelection(const QPoint& start, const QPoint& end);
    QPoint SelStartImg() const { return FSelStartImg; }
    QPoint SelEndImg() const { return FSelEndImg; }
    double AspectRatio() const { return FAspectRatio; }
    int DragKind() const { return FDragKind; }
    QRect LastDrawnSel() const { return FLastDrawnSel; }
    bool HasSelection() const;
    QRect SelectionRect() const;
    void ClearSelection();
    QRect CurSelection() const;
    void SelectAll();
    void SetSelectionAspectRatio(double ratio);
    int HitTestSelection(const QPoint& pt, bool setCursor);
    bool PtInSelection(const QPoint& pt) const;
    void StartSelectionAt(int x, int y);
    bool ResizeSelection(int x, int y, int kind);
    void DrawSelection(const QRect& rect);
    // The window corners from the image corners, when those lie inside the picture.
    void SetWindowCornersFromImage();
    int ClampX(int x) const;
    int ClampY(int y) const;

    // The animation step, for the timer and tests; the clock can be replaced.
    void GifTimerTimer();
    std::function<QDateTime()> Clock;

Q_SIGNALS:
    void OnZoomSelected(const QRect& rect);
    // Press in image coordinates.
    void OnMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void MouseMovedTo(const QPoint& windowPt);
    void MouseReleasedAt(const QPoint& windowPt);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void SetupImage(bool thumbnail);
    bool LoadPicture(bool thumbnail);
    void LoadFaces();
    void PaintCurImage(QPainter& p);
    void PaintFaces(QPainter& p);
    void DrawXorRect(QPainter& p, const QRect& rect);
    void DragPictureRelative(int x, int y);
    void Redraw();
    void RefreshImageCorners();
    bool BothBarsNeeded() const;
    int OffX() const;
    int OffY() const;
    int HPos() const;
    int VPos() const;
    void ApplyBar(QScrollBar* bar, bool needed, int max, int page, int pos);
    int DetermineNewPos(const QScrollBar* bar, TScrollCode code, int trackPos) const;
    bool InsideX(int x) const { return ClampX(x) == x; }
    bool InsideY(int y) const { return ClampY(y) == y; }

    // The image's size, 0 while no image object exists.
    int BoxWidth() const { return FImageBox ? FImageBox->ImageWidth() : 0; }
    int BoxHeight() const { return FImageBox ? FImageBox->ImageHeight() : 0; }

    std::unique_ptr<TCvImageBox> FImageBox;
    bool FAutoFitImage = true;
    double FZoom = 1.0;
    double FExpansionLimit = 1.0;
    QPoint FCenterPt;
    QPoint FPanLast;
    TPicViewerMode FMouseMode = pvmPan;
    bool FCursorHidden = false;
    QString FFileName;
    bool FIsGif = false;
    int FFrameDelay = 0;
    QDateTime FLastFrameTime;
    QTimer* FGifTimer;
    QTimer* FTransitionTimer;
    bool FHBarShown = false;
    bool FVBarShown = false;
    int FHBarHeight = 0;
    int FVBarWidth = 0;
    QScrollBar* FHBar;
    QScrollBar* FVBar;
    bool FJustLoaded = false;
    bool FHighlightFaces = false;
    std::vector<TFace> FFaces;

    QPoint FSelStart;
    QPoint FSelEnd;
    QPoint FSelStartImg;
    QPoint FSelEndImg;
    QRect FLastDrawnSel;
    int FDragKind = 0;
    QPoint FLastMouse;
    double FAspectRatio = 0;
    bool FSettingUpBars = false;
};
