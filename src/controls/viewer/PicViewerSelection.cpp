// The selection rectangle of TPicViewer: hit test, new selections, moves and resizes with an
// optional aspect ratio, and the outline drawn over the picture.
#include "controls/viewer/PicViewer.h"

#include "Library/Utils/core/errors/CvException.h"
#include "controls/RoundEven.h"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

bool Near(int a, int b) {
    return std::abs(a - b) < 6;
}

// The four border strips of an outline, for repainting only what a drag changes.
QRegion OutlineRegion(const QRect& r) {
    if (r.isNull()) {
        return QRegion();
    }
    QRegion region;
    region += QRect(r.left(), r.top(), r.width(), 1);
    region += QRect(r.left(), r.bottom(), r.width(), 1);
    region += QRect(r.left(), r.top(), 1, r.height());
    region += QRect(r.right(), r.top(), 1, r.height());
    return region;
}

} // namespace

int TPicViewer::ClampX(int x) const {
    const int lo = ImageToWindowX(0);
    const int hi = ImageToWindowX(BoxWidth() - 1);
    return std::max(lo, std::min(x, hi));
}

int TPicViewer::ClampY(int y) const {
    const int lo = ImageToWindowY(0);
    const int hi = ImageToWindowY(BoxHeight() - 1);
    return std::max(lo, std::min(y, hi));
}

bool TPicViewer::HasSelection() const {
    return std::abs(FSelEnd.x() - FSelStart.x()) > 5 || std::abs(FSelEnd.y() - FSelStart.y()) > 5;
}

QRect TPicViewer::SelectionRect() const {
    return QRect(QPoint(std::min(FSelStart.x(), FSelEnd.x()), std::min(FSelStart.y(), FSelEnd.y())),
                 QPoint(std::max(FSelStart.x(), FSelEnd.x()), std::max(FSelStart.y(), FSelEnd.y())));
}

void TPicViewer::SetSelection(const QPoint& start, const QPoint& end) {
    FSelStart = start;
    FSelEnd = end;
    RefreshImageCorners();
    update();
}

void TPicViewer::RefreshImageCorners() {
    FSelStartImg = WindowToImagePt(FSelStart);
    FSelEndImg = WindowToImagePt(FSelEnd);
}

void TPicViewer::ClearSelection() {
    try {
        FSelStart = FSelEnd = FSelStartImg = FSelEndImg = QPoint(0, 0);
        update();
    } catch (...) {
        // Only points and a repaint: the next paint shows the selection as it stands.
    }
}

QRect TPicViewer::CurSelection() const {
    return PlainGuard("PicViewer.CurSelection: ",
                      [&] { return QRect(WindowToImagePt(FSelStart), WindowToImagePt(FSelEnd)); });
}

int TPicViewer::HitTestSelection(const QPoint& pt, bool setCursor) {
    int result = 0;
    try {
        if (!HasSelection()) {
            return 0;
        }
        const QRect r = SelectionRect();
        const int x = pt.x();
        const int y = pt.y();
        const bool withinX = r.left() <= x && x <= r.right();
        const bool withinY = r.top() <= y && y <= r.bottom();
        if (Near(y, r.top())) {
            result = Near(x, r.left()) ? 1 : Near(x, r.right()) ? 3 : withinX ? 2 : 0;
        } else if (Near(y, r.bottom())) {
            result = Near(x, r.left()) ? 7 : Near(x, r.right()) ? 5 : withinX ? 6 : 0;
        } else if (Near(x, r.left()) && withinY) {
            result = 8;
        } else if (Near(x, r.right()) && withinY) {
            result = 4;
        }
        if (setCursor && result > 0) {
            static const Qt::CursorShape kShapes[] = {
                Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
                Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor};
            this->setCursor(kShapes[result - 1]);
        }
    } catch (...) {
        // Runs on every mouse move: the cursor keeps its shape until the next one.
    }
    return result;
}

bool TPicViewer::PtInSelection(const QPoint& pt) const {
    try {
        if (!HasSelection()) {
            return false;
        }
        const QRect r = SelectionRect();
        return r.left() < pt.x() && pt.x() < r.right() && r.top() < pt.y() && pt.y() < r.bottom();
    } catch (...) {
        // Runs on every mouse move: a point that cannot be tested counts as outside.
        return false;
    }
}

void TPicViewer::StartSelectionAt(int x, int y) {
    try {
        FSelStart = FSelEnd = QPoint(x, y);
        RefreshImageCorners();
    } catch (...) {
        // Only points in the window: the next mouse press starts the selection again.
    }
}

bool TPicViewer::ResizeSelection(int x, int y, int kind) {
    try {
        x = ClampX(x);
        y = ClampY(y);
        int dx = x - FLastMouse.x();
        int dy = y - FLastMouse.y();
        bool ok = true;
        if (kind == 0) {
            const int left = ClampX(INT_MIN / 2);
            const int right = ClampX(INT_MAX / 2);
            const int top = ClampY(INT_MIN / 2);
            const int bottom = ClampY(INT_MAX / 2);
            // Each check cuts the step so that the corner just reaches the edge.
            if (FSelStart.x() + dx < left)
                dx = left - FSelStart.x();
            if (FSelEnd.x() + dx < left)
                dx = left - FSelEnd.x();
            if (FSelStart.x() + dx > right)
                dx = right - FSelStart.x();
            if (FSelEnd.x() + dx > right)
                dx = right - FSelEnd.x();
            if (FSelStart.y() + dy < top)
                dy = top - FSelStart.y();
            if (FSelEnd.y() + dy < top)
                dy = top - FSelEnd.y();
            if (FSelStart.y() + dy > bottom)
                dy = bottom - FSelStart.y();
            if (FSelEnd.y() + dy > bottom)
                dy = bottom - FSelEnd.y();
            FSelStart = QPoint(ClampX(FSelStart.x() + dx), ClampY(FSelStart.y() + dy));
            FSelEnd = QPoint(ClampX(FSelEnd.x() + dx), ClampY(FSelEnd.y() + dy));
        } else {
            const QPoint reference = (kind == 2 || kind == 8) ? FSelEnd : FSelStart;
            int xlen = std::abs(x - reference.x());
            int ylen = std::abs(y - reference.y());
            if (FAspectRatio != 0) {
                if (kind == 4 || kind == 8) {
                    ylen = RoundEven(xlen / FAspectRatio);
                } else {
                    xlen = RoundEven(ylen * FAspectRatio);
                }
            }
            if (kind == 2 || kind == 6) {
                if (FAspectRatio != 0) {
                    const int cx = FSelStart.x() + (FSelEnd.x() - FSelStart.x()) / 2;
                    const int newL = cx - xlen / 2;
                    const int newR = cx + xlen / 2;
                    ok = InsideX(newL) && InsideX(newR);
                    if (ok) {
                        FSelStart.setX(newL);
                        FSelEnd.setX(newR);
                    }
                }
                if (ok) {
                    (kind == 2 ? FSelStart : FSelEnd).setY(y);
                }
            } else if (kind == 4 || kind == 8) {
                if (FAspectRatio != 0) {
                    const int cy = FSelStart.y() + (FSelEnd.y() - FSelStart.y()) / 2;
                    const int newT = cy - ylen / 2;
                    const int newB = cy + ylen / 2;
                    ok = InsideY(newT) && InsideY(newB);
                    if (ok) {
                        FSelStart.setY(newT);
                        FSelEnd.setY(newB);
                    }
                }
                if (ok) {
                    (kind == 4 ? FSelEnd : FSelStart).setX(x);
                }
            } else {
                const int newX = x > FSelStart.x() ? FSelStart.x() + xlen : FSelStart.x() - xlen;
                const int newY = y > FSelStart.y() ? FSelStart.y() + ylen : FSelStart.y() - ylen;
                ok = InsideX(newX) && InsideY(newY);
                if (ok) {
                    FSelEnd = QPoint(newX, newY);
                }
            }
        }
        FLastMouse = QPoint(x, y);
        RefreshImageCorners();
        return ok;
    } catch (...) {
        // Runs on every mouse move: the selection keeps its last size.
        return false;
    }
}

void TPicViewer::DrawSelection(const QRect& rect) {
    PlainGuard("TPicViewer.DrawSelection : ", [&] {
        const QRect r(QPoint(std::min(rect.left(), rect.right()), std::min(rect.top(), rect.bottom())),
                      QPoint(std::max(rect.left(), rect.right()), std::max(rect.top(), rect.bottom())));
        // Qt paints only inside paint events: the old and the new outline strips are repainted,
        // never the whole picture, and the paint draws the outline in XOR over the picture.
        QRegion dirty = OutlineRegion(FLastDrawnSel);
        dirty += OutlineRegion(r);
        FLastDrawnSel = r;
        update(dirty);
    });
}

void TPicViewer::SetWindowCornersFromImage() {
    const int iw = BoxWidth();
    const int ih = BoxHeight();
    const QRect img(FSelStartImg, FSelEndImg);
    if (img.left() >= 0 && img.right() < iw && img.top() >= 0 && img.bottom() < ih) {
        FSelStart = QPoint(ImageToWindowX(img.left()), ImageToWindowY(img.top()));
        FSelEnd = QPoint(ImageToWindowX(img.right()), ImageToWindowY(img.bottom()));
    }
}

void TPicViewer::SetSelectionAspectRatio(double ratio) {
    try {
        FAspectRatio = ratio;
        if (HasSelection()) {
            if (!ResizeSelection(FSelEnd.x(), FSelEnd.y(), 4) &&
                !ResizeSelection(FSelEnd.x(), FSelEnd.y(), 6)) {
                ClearSelection();
            }
        }
        update();
    } catch (...) {
        // The selection keeps its shape; the ratio, set first, applies from the next drag.
    }
}

void TPicViewer::SelectAll() {
    try {
        ClearSelection();
        FSelStartImg = QPoint(0, 0);
        FSelEndImg = QPoint(BoxWidth() - 1, BoxHeight() - 1);
        SetWindowCornersFromImage();
        FLastMouse = FSelEnd;
        if (!ResizeSelection(FSelEnd.x(), FSelEnd.y(), 4) && !ResizeSelection(FSelEnd.x(), FSelEnd.y(), 6)) {
            ClearSelection();
        }
        update();
    } catch (...) {
        // Only the selection in the window is touched: the user can select again.
    }
}
