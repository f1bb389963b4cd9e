/*
 * Shows one picture in a widget: fitted to the window or at a chosen zoom with scroll bars, with
 * GIF animation, transitions, face outlines and a mouse selection. DisplayPic loads the file into
 * the image box, and PostLoadSetup then resets centre, bars, faces and selection before the next
 * paint. The view hangs on FCenterPt, a point in image pixels: SetupScrollbars derives the bar
 * positions from it, and scrolling by hand writes it back. Selection corners are in window pixels,
 * so they have to be worked out again when zoom or scroll position changes. CurrentZoom supplies
 * the factor for painting, scrolling and coordinate conversion alike.
 */
#include "controls/viewer/PicViewer.h"

#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "controls/RoundEven.h"
#include "imaging/PictImaging.h"
#include "imaging/xmp/LibXMP.h"
#include "imaging/xmp/XMPNameSpaces.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <cmath>

namespace {

// Keep 100 in this list: SetupZoomDropDown gives it its shortcut text, and LocateZoomNdx falls
// back on it for a percentage that is not listed.
const int kZoomPercents[] = {10, 25, 50, 75, 100, 150, 200, 400, 800, 1600};

// The red-eye tool's cursor: a red ring with a cross hair.
QCursor RedEyeCursor() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The wide white ring goes first, so that 0.75 pixels of it show on either side of the 1.5
    // pixel red one and set it off from the picture.
    p.setPen(QPen(Qt::white, 3));
    p.drawEllipse(QPointF(15.5, 15.5), 8, 8);
    p.setPen(QPen(Qt::red, 1.5));
    p.drawEllipse(QPointF(15.5, 15.5), 8, 8);
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(15, 2, 15, 29);
    p.drawLine(2, 15, 29, 15);
    // The hot spot is the point where the two cross hair lines meet.
    return QCursor(pixmap, 15, 15);
}

} // namespace

// ---- Zoom drop-down -----------------------------------------------------------------------

void SetupZoomDropDown(QStringList& strings, std::vector<int>& percents) {
    PlainGuard("SetupZoomDropDown: ", [&] {
        strings.clear();
        percents.clear();
        strings << QStringLiteral("Fit to screen (Ctrl+F)") << QStringLiteral("Custom");
        // Both lists run in parallel, index for index. The two zeros hold the places of the fit
        // and custom entries, which have no percentage of their own.
        percents = {0, 0};
        for (int percent : kZoomPercents) {
            strings << (percent == 100 ? QStringLiteral("100 (Ctrl+U)") : QString::number(percent));
            percents.push_back(percent);
        }
    });
}

// The search starts at 2 to skip the placeholder entries. With the list of SetupZoomDropDown, 75
// gives index 5, while 60 is not listed and gives 6, the entry for 100. The result is -1 if the
// list has no 100 either.
int LocateZoomNdx(int percent, const std::vector<int>& percents) {
    return PlainGuard("LocateZoomNdx: ", [&] {
        int hundred = -1;
        for (size_t i = 2; i < percents.size(); ++i) {
            if (percents[i] == percent) {
                return int(i);
            }
            if (percents[i] == 100) {
                hundred = int(i);
            }
        }
        return hundred;
    });
}

// Negative results are markers and not factors: -1 stands for fit to screen and -2 for custom, so
// a caller must sort them out before zooming. Index 7 holds 150 and gives 1.5; an index outside
// the list gives 1.0.
double GetZoomFromNdx(int index, const std::vector<int>& percents) {
    return PlainGuard("GetZoomFromNdx: ", [&] {
        if (index < 0 || index >= int(percents.size())) {
            return 1.0;
        }
        if (index == 0) {
            return -1.0;
        }
        if (index == 1) {
            return -2.0;
        }
        return percents[size_t(index)] / 100.0;
    });
}

// ---- TPicViewer ---------------------------------------------------------------------------

TPicViewer::TPicViewer(QWidget* parent) : QWidget(parent) {
    PlainGuard("PicViewer.Create: ", [&] {
        // Qt no longer clears the background before a paint, so PaintCurImage has to fill the
        // widget itself, even without a picture.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Moves must arrive with no button pressed too, because mouseMoveEvent changes the cursor
        // over the selection.
        setMouseTracking(true);
        setFocusPolicy(Qt::ClickFocus);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::black);
        setPalette(pal);
        FGifTimer = new QTimer(this);
        FGifTimer->setInterval(10);
        connect(FGifTimer, &QTimer::timeout, this, &TPicViewer::GifTimerTimer);
        FTransitionTimer = new QTimer(this);
        // Single-shot, because each paint decides anew in PaintCurImage whether another transition
        // step is due.
        FTransitionTimer->setSingleShot(true);
        connect(FTransitionTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        FHBar = new QScrollBar(Qt::Horizontal, this);
        FVBar = new QScrollBar(Qt::Vertical, this);
        FHBar->hide();
        FVBar->hide();
        FHBarHeight = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        FVBarWidth = FHBarHeight;
        // Translates Qt's slider actions into the scroll codes that DetermineNewPos works with; an
        // action not listed becomes sbEndScroll, which leaves the position alone.
        const auto code = [](int action) {
            switch (action) {
            case QAbstractSlider::SliderSingleStepSub:
                return sbLineUp;
            case QAbstractSlider::SliderSingleStepAdd:
                return sbLineDown;
            case QAbstractSlider::SliderPageStepSub:
                return sbPageUp;
            case QAbstractSlider::SliderPageStepAdd:
                return sbPageDown;
            case QAbstractSlider::SliderToMinimum:
                return sbTop;
            case QAbstractSlider::SliderToMaximum:
                return sbBottom;
            case QAbstractSlider::SliderMove:
                return sbThumbTrack;
            default:
                return sbEndScroll;
            }
        };
        // Qt emits actionTriggered after moving the slider position but before changing the value,
        // so the handler can still put its own position in place. A plain setValue does not emit
        // it, so SetupScrollbars can set the bars without landing in the scroll handlers.
        connect(FHBar, &QScrollBar::actionTriggered, this,
                [this, code](int action) { WMHScroll(code(action), FHBar->sliderPosition()); });
        connect(FVBar, &QScrollBar::actionTriggered, this,
                [this, code](int action) { WMVScroll(code(action), FVBar->sliderPosition()); });
        // Frame timing reads the time only through this function, so whoever replaces it controls
        // when GIF frames fall due.
        Clock = [] { return QDateTime::currentDateTime(); };
        FixCursor();
    });
}

// The box is created on first use and stays owned by the viewer. Its callback captures this, so
// the box must not outlive the viewer.
TCvImageBox& TPicViewer::ImageBox() {
    if (!FImageBox) {
        FImageBox = std::make_unique<TCvImageBox>();
        FImageBox->OnNeedRedraw = [this](TCvImageBox*) { Redraw(); };
    }
    return *FImageBox;
}

TPicViewer::~TPicViewer() {
    FGifTimer->stop();
    FFaces.clear();
    try {
        // The box goes while the scroll bars still exist, since its callback reaches them through
        // Redraw; as child widgets they are deleted later, by the base class.
        FImageBox.reset();
    } catch (...) {
        // An image object that fails to free itself must not take the window down.
    }
}

// MWG regions take precedence and the two sources are not merged, so a face stored in both is
// listed once. An MWG block without regions falls through to the Microsoft one. The edges are
// fractions of the picture's size, which PaintFaces multiplies out.
std::vector<TFace> TPicViewer::ReadFaces(TCvImageBox& box) {
    std::vector<TFace> faces;
    TXMP& xmp = box.GetXMP();
    if (TXMPMWGRSNameSpace* mwg = xmp.GetXMPMWGRSNameSpace();
        mwg && mwg->Regions && mwg->Regions->RegionCount() > 0) {
        for (int i = 0; i < mwg->Regions->RegionCount(); ++i) {
            const TMWGRSRegion& r = mwg->Regions->GetRegion(i);
            faces.push_back({r.GetLeft(), r.GetTop(), r.GetRight(), r.GetBottom(), r.Name});
        }
        return faces;
    }
    if (TXMPMicrosoftPhoto2NameSpace* mp = xmp.GetMicrosoftPhoto2NameSpace(); mp && mp->RegionInfo) {
        for (int i = 0; i < mp->RegionInfo->RegionCount(); ++i) {
            const TMPRegion& r = mp->RegionInfo->GetRegion(i);
            faces.push_back({r.GetLeft(), r.GetTop(), r.GetRight(), r.GetBottom(), r.PersonDisplayName});
        }
    }
    return faces;
}

// ---- Zoom and fit -------------------------------------------------------------------------

double TPicViewer::ComputeAutoFitZoom() const {
    return PlainGuard("PicViewer.ComputeAutoFitZoom: ", [&] {
        const int iw = BoxWidth();
        const int ih = BoxHeight();
        if (iw <= 0 || ih <= 0) {
            return 1.0;
        }
        // The tighter side decides: a 1600 by 900 picture in an 800 by 600 window gives min(0.5,
        // 0.67) = 0.5. The expansion limit is not applied here but in CurrentZoom. A window
        // without extent gives 1.0.
        const double fit = std::min(double(width()) / iw, double(height()) / ih);
        return fit > 0 ? fit : 1.0;
    });
}

// FZoom counts only while auto-fit is off. With it on, the limit keeps small pictures from being
// blown up: 200 by 100 in an 800 by 600 window would fit at 4, but a limit of 1 holds it at 1. The
// result is above zero in every case, and the coordinate methods divide by it without checking.
double TPicViewer::CurrentZoom() const {
    try {
        double zoom = FZoom;
        if (FAutoFitImage) {
            zoom = std::min(ComputeAutoFitZoom(), FExpansionLimit);
        }
        return zoom > 0 ? zoom : 1.0;
    } catch (...) {
        // Asked on every paint and mouse move: 1:1 stands in until the next call.
        return 1.0;
    }
}

int TPicViewer::ScaledWidth() const {
    return int(CurrentZoom() * BoxWidth());
}

int TPicViewer::ScaledHeight() const {
    return int(CurrentZoom() * BoxHeight());
}

void TPicViewer::SetExpansionLimit(double limit) {
    // The limit enters CurrentZoom only under auto-fit, where SetupScrollbars shows no bars, so
    // the bars are not laid out again here.
    FExpansionLimit = limit;
    update();
}

void TPicViewer::ChangeZoomValue(double zoom) {
    PlainGuard("PicViewer.ChangeZoomValue: ", [&] {
        if (zoom == FZoom) {
            return;
        }
        // Does not switch auto-fit off; while that is on, the new value has no effect on
        // CurrentZoom, so callers clear it first, as ZoomToRect does.
        FZoom = zoom;
        SetupScrollbars();
        // Has to follow SetupScrollbars, because window coordinates depend on the bar positions
        // through HPos and VPos.
        SetWindowCornersFromImage();
        update();
    });
}

void TPicViewer::ChangeAutoFitValue(bool value) {
    PlainGuard("PicViewer.ChangeAutoFitValue: ", [&] {
        if (value == FAutoFitImage) {
            return;
        }
        FAutoFitImage = value;
        if (value) {
            // FZoom takes the fit factor without the expansion limit. It becomes the live zoom if
            // auto-fit is turned off before anything else sets one.
            FZoom = ComputeAutoFitZoom();
            CenterImage();
        }
        SetupScrollbars();
        update();
    });
}

void TPicViewer::CenterImage() {
    PlainGuard("PicViewer.CenterImage: ", [&] {
        // The centre is in image pixels and does not move the bars by itself; callers run
        // SetupScrollbars afterwards.
        FCenterPt = QPoint(BoxWidth() / 2, BoxHeight() / 2);
        update();
    });
}

// Takes a rectangle in image pixels. From (100,100) to (300,200) in an 800 by 600 window, the
// centre becomes (200,150) and the zoom min(4, 6) = 4, so the whole rectangle stays in view.
void TPicViewer::ZoomToRect(const QRect& rect) {
    PlainGuard("PicViewer.ZoomToRect: ", [&] {
        // The rectangle's corners as given (left/top/right/bottom), not Qt's inclusive width.
        const int w = rect.right() - rect.left();
        const int h = rect.bottom() - rect.top();
        FCenterPt = QPoint(rect.left() + w / 2, rect.top() + h / 2);
        // A side of no extent gives no zoom factor: use the other side, or keep the zoom for a
        // point, instead of dividing by zero.
        double zoom = FZoom;
        if (w > 0 && h > 0) {
            zoom = std::min(double(width()) / w, double(height()) / h);
        } else if (w > 0) {
            zoom = double(width()) / w;
        } else if (h > 0) {
            zoom = double(height()) / h;
        }
        // Must come before ChangeZoomValue, whose SetupScrollbars call would otherwise still see
        // auto-fit and hide the bars.
        FAutoFitImage = false;
        ChangeZoomValue(zoom);
        if (FCenterPt.x() < 0) {
            FCenterPt.setX(0);
        }
        // Needed a second time: ChangeZoomValue returns early when the zoom is unchanged, yet the
        // centre has moved.
        SetupScrollbars();
        update();
    });
}

// ---- Coordinates ----------------------------------------------------------------------------

int TPicViewer::OffX() const {
    // The left margin that centres a picture narrower than the window: 500 scaled pixels in 800
    // leave 150. A wider picture has no margin and scrolls instead.
    const int sw = ScaledWidth();
    return sw < width() ? (width() - sw) / 2 : 0;
}

int TPicViewer::OffY() const {
    const int sh = ScaledHeight();
    return sh < height() ? (height() - sh) / 2 : 0;
}

int TPicViewer::HPos() const {
    // Asks the flag and not just the bar, because ApplyBar hides an unneeded bar without resetting
    // its value.
    return FHBarShown ? FHBar->value() : 0;
}

int TPicViewer::VPos() const {
    return FVBarShown ? FVBar->value() : 0;
}

int TPicViewer::ImageToWindowX(int x) const {
    try {
        // Scales first, then adds the margin and takes off the scroll position, both in window
        // pixels. At zoom 2 with the bar at 50 and no margin, image x 100 lands at 200 - 50 = 150.
        return OffX() + int(CurrentZoom() * x) - HPos();
    } catch (...) {
        // Runs for every point painted or hit-tested: the next paint puts it right.
        return 0;
    }
}

int TPicViewer::ImageToWindowY(int y) const {
    try {
        return OffY() + int(CurrentZoom() * y) - VPos();
    } catch (...) {
        // Runs for every point painted or hit-tested: the next paint puts it right.
        return 0;
    }
}

int TPicViewer::WindowToImageX(int x) const {
    try {
        const double zoom = CurrentZoom();
        // The + 1 makes up for the truncation in ImageToWindowX. At zoom 1.5, image x 3 is drawn
        // at int(4.5) = 4; back again, 5 / 1.5 gives 3, where 4 / 1.5 would give 2. The result is
        // not limited to the picture, so a point in the margin can give a coordinate outside it.
        return int((x - OffX() + 1) / zoom + HPos() / zoom);
    } catch (...) {
        // Runs for every point painted or hit-tested: the next paint puts it right.
        return 0;
    }
}

int TPicViewer::WindowToImageY(int y) const {
    try {
        const double zoom = CurrentZoom();
        return int((y - OffY() + 1) / zoom + VPos() / zoom);
    } catch (...) {
        // Runs for every point painted or hit-tested: the next paint puts it right.
        return 0;
    }
}

QPoint TPicViewer::WindowToImagePt(const QPoint& pt) const {
    return PlainGuard("TPicViewer.WindowToImagePt : ",
                      [&] { return QPoint(WindowToImageX(pt.x()), WindowToImageY(pt.y())); });
}

// ---- Scroll bars ----------------------------------------------------------------------------

bool TPicViewer::BothBarsNeeded() const {
    const int w = width();
    const int h = height();
    const int sw = ScaledWidth();
    const int sh = ScaledHeight();
    // One bar takes room from the other direction and can make the second bar necessary. With 16
    // pixel bars, a picture scaled to 900 by 590 in an 800 by 600 window needs both: the
    // horizontal bar leaves only 584 pixels of height.
    return (w < sw && h < sh) || (w < sw && h < sh + FHBarHeight) || (h < sh && w < sw + FVBarWidth);
}

void TPicViewer::ApplyBar(QScrollBar* bar, bool needed, int max, int page, int pos) {
    if (!needed) {
        bar->hide();
        return;
    }
    // The range has to be set before the value, which Qt limits to it. A picture 2000 pixels wide
    // in a view of 800 gives 0 to 1200, a page of 800 and a step of 80.
    bar->setRange(0, std::max(0, max - page));
    bar->setPageStep(std::max(page, 1));
    bar->setSingleStep(std::max(page / 10, 1));
    bar->setValue(pos);
    bar->show();
}

void TPicViewer::SetupScrollbars() {
    // Turns away a call that arrives while the bars are being laid out, which would work on
    // half-set state.
    if (FSettingUpBars) {
        return;
    }
    FSettingUpBars = true;
    try {
        int w = width();
        int h = height();
        const int sw = ScaledWidth();
        const int sh = ScaledHeight();
        bool needH = false;
        bool needV = false;
        if (!FAutoFitImage) {
            if (BothBarsNeeded()) {
                needH = needV = true;
                w -= FVBarWidth;
                h -= FHBarHeight;
            } else if (w < sw) {
                needH = true;
                h -= FHBarHeight;
            } else if (h < sh) {
                needV = true;
                w -= FVBarWidth;
            }
        }
        const double zoom = CurrentZoom();
        // HPos, VPos and the paint area go by these flags instead of isVisible, which is false for
        // a bar whenever the window itself is hidden.
        FHBarShown = needH;
        FVBarShown = needV;
        // The centre in scaled pixels less half the view, held within the scroll range. At zoom 2
        // with centre 500, a view of 800 and a scaled width of 2000, that is 1000 - 400 = 600.
        ApplyBar(FHBar, needH, sw, w, std::min(std::max(RoundEven(zoom * FCenterPt.x()) - w / 2, 0), sw - w));
        ApplyBar(FVBar, needV, sh, h, std::min(std::max(RoundEven(zoom * FCenterPt.y()) - h / 2, 0), sh - h));
        // With both bars shown, each stops short of the corner so that they do not overlap.
        FHBar->setGeometry(0, height() - FHBarHeight, width() - (needV ? FVBarWidth : 0), FHBarHeight);
        FVBar->setGeometry(width() - FVBarWidth, 0, FVBarWidth, height() - (needH ? FHBarHeight : 0));
    } catch (const std::exception& e) {
        AddToLogFile(QStringLiteral("PicViewer.SetupScrollbars: ") + ExceptionMessage(e), false);
    }
    // Reached after a logged failure too; left set, the flag would make every later call return at
    // once.
    FSettingUpBars = false;
}

int TPicViewer::DetermineNewPos(const QScrollBar* bar, TScrollCode code, int trackPos) const {
    const int page = bar->pageStep();
    // Steps start from the value and not the slider position, which Qt has already moved for this
    // action.
    int pos = bar->value();
    switch (code) {
    case sbLineUp:
        pos -= page / 10;
        break;
    case sbLineDown:
        pos += page / 10;
        break;
    case sbPageUp:
        pos -= page;
        break;
    case sbPageDown:
        pos += page;
        break;
    case sbTop:
        pos = 0;
        break;
    case sbBottom:
        // Overshoots the end. Only the lower bound is applied here; WMHScroll and WMVScroll cut
        // the result to the bar's maximum.
        pos = bar->maximum() + page;
        break;
    case sbThumbPosition:
    case sbThumbTrack:
        pos = trackPos;
        break;
    default:
        break;
    }
    return std::max(pos, 0);
}

void TPicViewer::WMHScroll(TScrollCode code, int trackPos) {
    PlainGuard("TPicViewer.WMHScroll : ", [&] {
        const int pos =
            PlainGuard("DetermineNewHScrollPos: ", [&] { return DetermineNewPos(FHBar, code, trackPos); });
        // Qt copies the slider position into the value once the handler returns, so the position
        // must hold the final result as well as the value.
        FHBar->setSliderPosition(std::min(pos, FHBar->maximum()));
        FHBar->setValue(FHBar->sliderPosition());
        const int w = width() - (FVBarShown ? FVBarWidth : 0);
        // The reverse of the sum in SetupScrollbars: value 600 plus half of 800, divided by zoom
        // 2, gives centre 500. A later SetupScrollbars thus finds about the same position again.
        const int cx = RoundEven((FHBar->value() + w / 2) / CurrentZoom());
        if (cx < 0) {
            // Thrown before the assignment, so the old centre stays in force.
            throw ECvPlainError(QStringLiteral("CenterPt.X < 0"));
        }
        FCenterPt.setX(cx);
        SetWindowCornersFromImage();
        update();
    });
}

void TPicViewer::WMVScroll(TScrollCode code, int trackPos) {
    PlainGuard("TPicViewer.WMVScroll : ", [&] {
        const int pos =
            PlainGuard("DetermineNewVScrollPos: ", [&] { return DetermineNewPos(FVBar, code, trackPos); });
        FVBar->setSliderPosition(std::min(pos, FVBar->maximum()));
        FVBar->setValue(FVBar->sliderPosition());
        // The vertical counterpart of WMHScroll: here the horizontal bar's height comes off the
        // view.
        const int h = height() - (FHBarShown ? FHBarHeight : 0);
        const int cy = RoundEven((FVBar->value() + h / 2) / CurrentZoom());
        if (cy < 0) {
            throw ECvPlainError(QStringLiteral("CenterPt.Y < 0"));
        }
        FCenterPt.setY(cy);
        SetWindowCornersFromImage();
        update();
    });
}

// ---- Painting -----------------------------------------------------------------------------

QPoint TPicViewer::SourceOrigin() const {
    // Gives the image pixel to be drawn at the top left of the view. It works from FCenterPt and
    // not from the bar values, with one case for two bars and one for each single bar; a picture
    // that fits starts at (0,0).
    const int iw = BoxWidth();
    const int ih = BoxHeight();
    const double zoom = CurrentZoom();
    const int sw = ScaledWidth();
    const int sh = ScaledHeight();
    int srcLeft = 0;
    int srcTop = 0;
    if (BothBarsNeeded()) {
        // Half the view in image pixels: 800 free window pixels at zoom 2 show 400, so halfW is
        // 200. A centre x of 500 then gives a left edge of 300. The checks below pull in a centre
        // that lies too near an edge.
        const int halfW = int((width() - FVBarWidth) / zoom / 2);
        const int halfH = int((height() - FHBarHeight) / zoom / 2);
        int cx = FCenterPt.x();
        int cy = FCenterPt.y();
        if (cx < halfW) {
            cx = halfW;
        } else if (cx >= iw - halfW) {
            cx = iw - halfW - 1;
        }
        if (cy < halfH) {
            cy = halfH;
        } else if (cy >= ih - halfH) {
            cy = ih - halfH - 1;
        }
        srcLeft = cx - halfW;
        srcTop = cy - halfH;
    } else if (width() < sw) {
        // Here lo is half of the hidden image pixels. For a picture 1000 wide at zoom 2 in a
        // window of 800, 600 are hidden and lo is 300. Centre 500 gives 300, centre 400 gives 200,
        // and centre 900 is held at 300 + 300 = 600.
        const int lo = RoundEven((sw - width()) / zoom) / 2;
        srcLeft = lo + std::min(FCenterPt.x() - iw / 2, lo);
    } else if (height() < sh) {
        const int lo = RoundEven((sh - height()) / zoom) / 2;
        srcTop = lo + std::min(FCenterPt.y() - ih / 2, lo);
    }
    // Catches a centre near the left or top edge, for which the single-bar cases come out
    // negative.
    return QPoint(std::max(srcLeft, 0), std::max(srcTop, 0));
}

void TPicViewer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    try {
        p.setFont(font());
        PaintCurImage(p);
    } catch (const std::exception& e) {
        AddToLogFile(QStringLiteral("TPicViewer.Paint: ") + ExceptionMessage(e), false);
    }
}

void TPicViewer::PaintCurImage(QPainter& p) {
    const QColor color = palette().color(QPalette::Window);
    // The bars are child widgets that paint themselves, so the picture gets only the area beside
    // them.
    const QRect client(0, 0, width() - (FVBarShown ? FVBarWidth : 0),
                       height() - (FHBarShown ? FHBarHeight : 0));
    // Fills the full widget, since Qt does not erase it here, and returns before the image box is
    // used.
    if (BoxWidth() < 1 || BoxHeight() < 1) {
        p.fillRect(rect(), color);
        return;
    }
    try {
        TCvImageBox& box = *FImageBox;
        // The image object takes colours as 0x00BBGGRR.
        box.DrawColor = quint32(color.red()) | quint32(color.green()) << 8 | quint32(color.blue()) << 16;
        box.DrawAutoFit = FAutoFitImage;
        // The box gets its drawing settings afresh on each paint, so changing one in the viewer
        // takes no more than an update.
        box.DrawZoom = CurrentZoom();
        box.DrawExpansionLimit = FExpansionLimit > 0 ? FExpansionLimit : 1.0;
        box.DrawResizeMethod = ResizeMethod;
        box.DrawUseOrigin = true;
        box.DrawOrigin = SourceOrigin();
        box.UseTransition = UseTransition;
        box.TransitionType = TransitionType;
        box.TransitionDelay = qint16(TransitionDelay);
        box.DrawImage(p, client);
        // A transition goes on one step per drawing; its next step is drawn when due.
        if (box.NextTransitionStep >= 0) {
            // When the timer fires it calls update, and that paint draws the next step and decides
            // here again.
            FTransitionTimer->start(box.NextTransitionStep);
        } else {
            FTransitionTimer->stop();
        }
        // FLastDrawnSel records the outline now on screen. The picture has just been painted over
        // the old one, so it is emptied until a new one is drawn.
        FLastDrawnSel = QRect();
        if (HasSelection()) {
            const QRect sel = SelectionRect();
            DrawXorRect(p, sel);
            FLastDrawnSel = sel;
        }
        if (FHighlightFaces && !FFaces.empty()) {
            PaintFaces(p);
        }
    } catch (...) {
        // Painting never raises: the rest of this paint is skipped.
    }
}

void TPicViewer::DrawXorRect(QPainter& p, const QRect& rect) {
    p.save();
    // XOR with white inverts the pixels beneath, so drawing the same outline twice restores them.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::NoBrush);
    // A line through the corners stays on the rectangle's own edge pixels; drawRect would reach
    // one pixel further right and down.
    p.drawPolyline(
        QPolygon({rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft(), rect.topLeft()}));
    p.restore();
}

void TPicViewer::PaintFaces(QPainter& p) {
    const int iw = BoxWidth();
    const int ih = BoxHeight();
    QFont font(p.font());
    font.setPointSize(8);
    font.setBold(true);
    for (const TFace& face : FFaces) {
        // From fraction to image pixel to window pixel: 0.25 of a width of 4000 is 1000, which
        // zoom 0.2 without margin or scrolling puts at 200.
        const int l = ImageToWindowX(int(iw * face.Left));
        const int t = ImageToWindowY(int(ih * face.Top));
        const int r = ImageToWindowX(int(iw * face.Right));
        const int b = ImageToWindowY(int(ih * face.Bottom));
        DrawXorRect(p, QRect(QPoint(l, t), QPoint(r, b)));
        p.save();
        p.setFont(font);
        const QFontMetrics fm(font);
        // Centres the name under the outline. The metrics must come from the bold font set above,
        // or the white box would not match the text.
        const int x = (l + r) / 2 - fm.horizontalAdvance(face.Name) / 2;
        const QRect textRect(x, b + 4, fm.horizontalAdvance(face.Name), fm.height());
        p.fillRect(textRect, Qt::white);
        p.setPen(Qt::black);
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, face.Name);
        p.restore();
    }
}

void TPicViewer::Redraw() {
    try {
        SetupScrollbars();
        update();
    } catch (...) {
        // SetupScrollbars logs its own failures; the next resize or paint draws again.
    }
}

void TPicViewer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // FCenterPt is left alone, so the same spot of the picture stays in the middle as far as its
    // edges allow.
    Redraw();
}

// ---- Loading ------------------------------------------------------------------------------

bool TPicViewer::LoadPicture(bool thumbnail) {
    if (thumbnail) {
        // The reduced load is sized for the window as it is now, so the widget should have its
        // size before this is called.
        return ImageBox().LoadThumbnail(FFileName, qint16(width()), qint16(height()), 0);
    }
    // The reason of a failure stays in the image object's last error for the hosting window.
    QString errorText;
    return LoadImageBox(ImageBox(), FFileName, errorText);
}

void TPicViewer::SetupImage(bool thumbnail) {
    // Kept apart so that the load's own result survives PostLoadSetup.
    Q_UNUSED(thumbnail);
    // PostLoadSetup starts this timer but does not stop it, so a running animation must end here
    // or it would go on into the next picture.
    FGifTimer->stop();
    FIsGif = IsFileAGif(FFileName);
    // Raw decoding, automatic rotation and the extra file types as the picture settings say,
    // for reduced loads as for full ones.
    ApplyPictureSettings(ImageBox());
}

bool TPicViewer::DisplayPic(const QString& fileName, bool thumbnail) {
    return PlainGuard("PicViewer.DisplayPic: ", [&] {
        FFileName = fileName;
        // Restores the cursor in its destructor, so an exception during the load cannot leave the
        // override in place. It stays inactive while the cursor is hidden, because an override
        // would bring a visible one back.
        struct TWaitCursor {
            bool Active;
            explicit TWaitCursor(bool active) : Active(active) {
                if (Active) {
                    QApplication::setOverrideCursor(Qt::WaitCursor);
                }
            }
            ~TWaitCursor() {
                if (Active) {
                    QApplication::restoreOverrideCursor();
                }
            }
        } wait(!FCursorHidden);
        const bool loaded = PlainGuard("TPicViewer.SetupImage : ", [&] {
            SetupImage(thumbnail);
            return LoadPicture(thumbnail);
        });
        // Runs after a load that returned false as well, so that faces and selection of the
        // previous picture do not linger.
        PostLoadSetup();
        return loaded;
    });
}

void TPicViewer::CopyFromSession(const TCvImageBox& source) {
    PlainGuard("PicViewer.CopyFromSession: ", [&] {
        ImageBox().Assign(source);
        PostLoadSetup();
        update();
    });
}

void TPicViewer::PostLoadSetup() {
    PlainGuard("TPicViewer.PostLoadSetup : ", [&] {
        // Must precede SetupScrollbars, which places the bars from the centre.
        CenterImage();
        if (FIsGif && ImageBox().PageCount() > 1) {
            // The first frame's display time counts from here, the end of loading.
            FLastFrameTime = Clock();
            FFrameDelay = ImageBox().TimeDelay();
            FGifTimer->start();
        }
        SetupScrollbars();
        if (FAutoFitImage) {
            FZoom = ComputeAutoFitZoom();
        }
        FFaces.clear();
        LoadFaces();
        ClearSelection();
        update();
        FJustLoaded = true;
    });
}

void TPicViewer::LoadFaces() {
    try {
        FFaces = ReadFaces(ImageBox());
    } catch (...) {
        // A picture with a damaged packet shows without face outlines.
        FFaces.clear();
    }
}

void TPicViewer::SetHighlightFaces(bool value) {
    // Faces are read at every load whatever this flag says, so switching it needs only a repaint.
    FHighlightFaces = value;
    update();
}

bool TPicViewer::AnimationRunning() const {
    // Also false once a tick has found the viewer hidden, since GifTimerTimer then ends without
    // restarting.
    return FGifTimer->isActive();
}

bool TPicViewer::TransitionRunning() const {
    return FTransitionTimer->isActive();
}

void TPicViewer::GifTimerTimer() {
    PlainGuard("PicViewer.GifTimerTimer failed: ", [&] {
        // Stopped during the work and restarted at the end, so ticks do not pile up behind a slow
        // frame, and an exception leaves the animation stopped.
        FGifTimer->stop();
        if (!isVisible()) {
            return;
        }
        // Reads the delay as an unsigned 16-bit count of milliseconds, so -1 would mean 65535.
        // Zero is replaced by 20, or frames would change on nearly every tick.
        int delay = FFrameDelay & 0xFFFF;
        if (delay == 0) {
            delay = 20;
        }
        const QDateTime now = Clock();
        if (FLastFrameTime.msecsTo(now) > delay) {
            ImageBox().LoadNextAnimatedGifPage(rect());
            FFrameDelay = ImageBox().TimeDelay();
            // The next delay counts from the moment of this change and not from when it was due,
            // so late ticks add up instead of causing a rush of frames.
            FLastFrameTime = now;
            update();
        }
        if (isVisible()) {
            FGifTimer->start();
        }
    });
}

void TPicViewer::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
}

// ---- Mouse and cursor ---------------------------------------------------------------------

void TPicViewer::SetMouseMode(TPicViewerMode mode) {
    if (mode != FMouseMode) {
        FMouseMode = mode;
        FixCursor();
        update();
    }
}

void TPicViewer::SetCursorHidden(bool hidden) {
    if (hidden != FCursorHidden) {
        FCursorHidden = hidden;
        FixCursor();
    }
}

void TPicViewer::FixCursor() {
    PlainGuard("PicViewer.FixCursor: ", [&] {
        if (FCursorHidden) {
            setCursor(Qt::BlankCursor);
            return;
        }
        switch (FMouseMode) {
        case pvmZoomSelect:
            setCursor(Qt::CrossCursor);
            break;
        case pvmRedEye: {
            // Built once, on first use; by then the application object exists, which a QPixmap
            // needs.
            static const QCursor redEye = RedEyeCursor();
            setCursor(redEye);
            break;
        }
        case pvmSelect:
            setCursor(Qt::ArrowCursor);
            break;
        case pvmPan:
            // The hand appears only when there is something to pan: with a fit zoom of 0.5, zoom 1
            // shows the hand and zoom 0.4 the arrow.
            setCursor(FAutoFitImage || ComputeAutoFitZoom() >= FZoom ? Qt::ArrowCursor
                                                                     : Qt::PointingHandCursor);
            break;
        }
    });
}

void TPicViewer::DragPictureRelative(int x, int y) {
    PlainGuard("TPicViewer.DragPictureRelative : ", [&] {
        // Window pixels are added to the image-pixel centre unscaled, as users are used to:
        // the picture follows the mouse exactly at 1:1 and faster when zoomed in.
        FCenterPt += FPanLast - QPoint(x, y);
        if (FCenterPt.x() < 0) {
            FCenterPt.setX(0);
        }
        // Moves the reference point along, so that each call adds just the latest step.
        FPanLast = QPoint(x, y);
        SetupScrollbars();
        update();
    });
}

void TPicViewer::mousePressEvent(QMouseEvent* event) {
    PlainGuard("TPicViewer.MouseDown : ", [&] {
        setFocus();
        const QPoint pt = event->position().toPoint();
        const QPoint img = WindowToImagePt(pt);
        // Sent for every button and before the selection changes, with the position in image
        // pixels.
        Q_EMIT OnMouseDown(event->button(), event->modifiers(), img.x(), img.y());
        FixCursor();
        // The left button must be the only one down, and without modifier keys; other presses just
        // send the signal and refresh the state.
        if (event->buttons() == Qt::LeftButton && event->modifiers() == Qt::NoModifier) {
            if (FMouseMode == pvmSelect || FMouseMode == pvmZoomSelect) {
                const int kind = HitTestSelection(pt, false);
                if (kind > 0) {
                    FLastMouse = pt;
                    FDragKind = kind;
                    // Kind 1 swaps both coordinates of the corners, kind 3 only y and kind 7 only
                    // x; other kinds keep them. For kind 3, start (10,20) and end (110,80) become
                    // (10,80) and (110,20).
                    if (kind == 1) {
                        std::swap(FSelStart, FSelEnd);
                    } else if (kind == 3) {
                        const int y = FSelStart.y();
                        FSelStart.setY(FSelEnd.y());
                        FSelEnd.setY(y);
                    } else if (kind == 7) {
                        const int x = FSelStart.x();
                        FSelStart.setX(FSelEnd.x());
                        FSelEnd.setX(x);
                    }
                } else if (PtInSelection(pt)) {
                    // A press inside the outline but on no handle is kind 0, the area where
                    // mouseMoveEvent shows the move cursor.
                    FDragKind = 0;
                    FLastMouse = pt;
                } else {
                    // A press elsewhere starts a new selection, with the clamped point as its
                    // first corner.
                    FDragKind = 5;
                    FLastMouse = pt;
                    StartSelectionAt(ClampX(pt.x()), ClampY(pt.y()));
                }
                update();
            } else if (FMouseMode == pvmPan) {
                // Without this the first move would pan by the distance from wherever the last
                // drag ended.
                FPanLast = pt;
                update();
            }
        }
        RefreshImageCorners();
    });
}

void TPicViewer::mouseMoveEvent(QMouseEvent* event) {
    PlainGuard("TPicViewer.MouseMove : ", [&] {
        const QPoint pt = event->position().toPoint();
        Q_EMIT MouseMovedTo(pt);
        const int handle = HitTestSelection(pt, true);
        // Over a handle the cursor is left alone; FixCursor would replace it with the one for the
        // mouse mode.
        if (handle == 0) {
            if (PtInSelection(pt)) {
                setCursor(Qt::SizeAllCursor);
            } else {
                FixCursor();
            }
        }
        // The first move after a load drags nothing, even with the button held, though its signal
        // and cursor update have already happened.
        if (FJustLoaded) {
            FJustLoaded = false;
            return;
        }
        if (event->buttons() != Qt::LeftButton || event->modifiers() != Qt::NoModifier) {
            return;
        }
        if (FMouseMode == pvmPan) {
            DragPictureRelative(pt.x(), pt.y());
        } else if (FMouseMode == pvmSelect || FMouseMode == pvmZoomSelect) {
            ResizeSelection(pt.x(), pt.y(), FDragKind);
            DrawSelection(QRect(FSelStart, FSelEnd));
        }
    });
}

void TPicViewer::mouseReleaseEvent(QMouseEvent* event) {
    PlainGuard("TPicViewer.MouseUp : ", [&] {
        if (HasSelection()) {
            // Taken after the drag, when the corners no longer follow the mouse.
            const QRect sel = SelectionRect();
            FSelStart = sel.topLeft();
            FSelEnd = sel.bottomRight();
        }
        FDragKind = 0;
        if (FMouseMode == pvmZoomSelect && HasSelection()) {
            PlainGuard("TPicViewer.OnZoomSelected : ", [&] {
                const QPoint a = WindowToImagePt(FSelStart);
                const QPoint b = WindowToImagePt(FSelEnd);
                // Built from two points, so right() and bottom() are exactly the converted
                // corners, and ZoomToRect measures between them. The min and max keep the corners
                // in order.
                Q_EMIT OnZoomSelected(QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                                            QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y()))));
            });
        }
        // Sent last, after the drag state is reset and any zoom signal is out. The position is in
        // window pixels, unlike that of OnMouseDown.
        Q_EMIT MouseReleasedAt(event->position().toPoint());
    });
}
