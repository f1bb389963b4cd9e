/*
 * Draws a clear mark, a divider and five stars, and turns a mouse press into a rating. The press
 * position goes through RatingFromX and its fixed table, while painting places things with
 * FrameRect, DividerX and StarX. FRating links the two sides: presses and SetRating write it, and
 * paintEvent reads it through StarFilled.
 */
#include "controls/RatingChanger.h"

#include "Library/Utils/core/errors/CvException.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>

#include <cmath>

namespace {

// Traces ten points clockwise around the centre, 36 degrees apart, alternating between tips at
// radius 9 and notches at 3.8. Point 0 lies straight up at (10, 1.5), as screen y grows downwards.
QPixmap MakeStar(bool filled) {
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const double radius = (i % 2 == 0) ? 9.0 : 3.8;
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF pt(10 + radius * std::cos(angle), 10.5 + radius * std::sin(angle));
        i == 0 ? path.moveTo(pt) : path.lineTo(pt);
    }
    path.closeSubpath();
    p.setPen(QPen(QColor(150, 110, 0), 1));
    p.setBrush(filled ? QColor(255, 200, 0) : QColor(Qt::transparent));
    p.drawPath(path);
    return pixmap;
}

struct THitRange {
    int From;
    int To;
    int Rating;
};
// The press areas do not move with the margins.
constexpr int kWidth = 115;
constexpr int kHeight = 21;
constexpr THitRange kHitRanges[] = {{16, 34, 1}, {38, 53, 2}, {57, 72, 3}, {76, 92, 4}, {95, 112, 5}};

} // namespace

TRatingChanger::TRatingChanger(QWidget* parent) : QWidget(parent) {
    setToolTip(QStringLiteral("Click on stars to change rating"));
    resize(kWidth, kHeight);
}

QSize TRatingChanger::sizeHint() const {
    const QMargins m = contentsMargins();
    return {kWidth + m.left() + m.right(), kHeight + m.top() + m.bottom()};
}

// Does not emit OnRatingChange, so an owner can load a value without being told of its own change.
void TRatingChanger::SetRating(int rating) {
    FRating = rating;
    update();
}

void TRatingChanger::SetTransparent(bool value) {
    if (FTransparent == value) {
        return;
    }
    FTransparent = value;
    setAutoFillBackground(!value);
    update();
}

// Up to x = 12 the press clears the rating. Beyond that only the table's inclusive ranges count:
// 40 gives 2, while 36 lies between two stars and gives -1, as does anything past 112.
int TRatingChanger::RatingFromX(int x) {
    if (x <= 12) {
        return 0;
    }
    for (const THitRange& range : kHitRanges) {
        if (x >= range.From && x <= range.To) {
            return range.Rating;
        }
    }
    return -1;
}

// The images are built on first call rather than at program start, because a QPixmap needs the
// application object to exist.
const QPixmap& TRatingChanger::StarImage(bool filled) {
    static const QPixmap kFilled = MakeStar(true);
    static const QPixmap kEmpty = MakeStar(false);
    return filled ? kFilled : kEmpty;
}

QRect TRatingChanger::FrameRect() const {
    const QMargins m = contentsMargins();
    // The corners are inclusive, hence the -1: a width of 115 without margins gives a right edge
    // of 114.
    return QRect(QPoint(m.left(), m.top()), QPoint(width() - 1 - m.right(), height() - 1 - m.bottom()));
}

void TRatingChanger::paintEvent(QPaintEvent*) {
    PlainGuard("TRatingChanger.Paint: ", [&] {
        QPainter p(this);
        p.setFont(font());
        if (!FTransparent) {
            p.fillRect(rect(), palette().color(backgroundRole()));
        }
        const QColor shadow = palette().color(QPalette::Dark);
        const QRect frame = FrameRect();
        p.setPen(shadow);
        p.setBrush(Qt::NoBrush);
        // A one-pixel pen draws one pixel beyond the rectangle's size, so it is shrunk to keep the
        // border inside the frame.
        p.drawRect(frame.adjusted(0, 0, -1, -1));
        p.drawLine(DividerX(), frame.top(), DividerX(), height() - 2);
        p.setPen(QPen(shadow, 2));
        p.drawLine(4, 6, 11, 13);
        p.drawLine(4, 13, 11, 6);
        for (int star = 1; star <= 5; ++star) {
            // A disabled control uses the empty star throughout, whatever the rating, and the
            // style then greys it.
            const QPixmap& image = StarImage(isEnabled() && StarFilled(star, FRating));
            if (isEnabled()) {
                p.drawPixmap(StarX(star), frame.top(), image);
            } else {
                QStyleOption option;
                option.initFrom(this);
                p.drawPixmap(StarX(star), frame.top(),
                             style()->generatedIconPixmap(QIcon::Disabled, image, &option));
            }
        }
    });
}

void TRatingChanger::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    PlainGuard("TRatingChanger.MouseDown: ", [&] {
        const int rating = RatingFromX(int(event->position().x()));
        if (rating >= 0) {
            FRating = rating;
        }
        update();
        // Sent even when the press fell between stars or gave the same rating, so receivers must
        // compare values if they need a real change.
        Q_EMIT OnRatingChange(this);
    });
}
