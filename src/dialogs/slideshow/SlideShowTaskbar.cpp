/*
 * Builds a fixed row of picture buttons and turns a left press on one of them into a call of
 * OnCommand with that button's number. A button paints its picture from its tag when constructed
 * and emits Pressed with the mouse button and the tag; BtnLeftMouseDown then filters the press.
 * Pause and play share one spot, and which of them is hidden is the whole record of the paused
 * state. Pressing them does not swap them here: SetPaused has to be called for that.
 */
#include "dialogs/slideshow/SlideShowTaskbar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int kButton = 42;

// The button pictures: light glyphs on a rounded dark face, drawn so no image files are needed.
QPixmap ButtonPicture(int tag) {
    QPixmap pixmap(kButton, kButton);
    // A new QPixmap holds undefined pixels, so it is cleared first; the corners outside the
    // rounded face stay transparent.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(QColor(45, 45, 45));
    p.drawRoundedRect(QRectF(1.5, 1.5, kButton - 3, kButton - 3), 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 235, 235));
    // The tip lies at y 21, the middle of 42. A tip left of its base points left: (16, 29) is the
    // previous arrow, (26, 13) the next arrow.
    const auto triangle = [&](double tip, double base) {
        QPainterPath path;
        path.moveTo(base, 12);
        path.lineTo(tip, 21);
        path.lineTo(base, 30);
        path.closeSubpath();
        p.drawPath(path);
    };
    switch (tag) {
    case TFormSlideShowTaskbar::cmdPrevious:
        p.drawRect(QRectF(12, 12, 3, 18));
        triangle(16, 29);
        break;
    case TFormSlideShowTaskbar::cmdNext:
        triangle(26, 13);
        p.drawRect(QRectF(27, 12, 3, 18));
        break;
    case TFormSlideShowTaskbar::cmdPause:
        p.drawRect(QRectF(14, 12, 5, 18));
        p.drawRect(QRectF(23, 12, 5, 18));
        break;
    case TFormSlideShowTaskbar::cmdPlay:
        triangle(30, 15);
        break;
    // Reached by cmdClose and by a tag without a case of its own: a cross.
    default:
        p.setPen(QPen(QColor(235, 235, 235), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14, 14), QPointF(28, 28));
        p.drawLine(QPointF(28, 14), QPointF(14, 28));
        break;
    }
    return pixmap;
}

} // namespace

TTaskbarButton::TTaskbarButton(int tag, QWidget* parent) : QLabel(parent), FTag(tag) {
    setFixedSize(kButton, kButton);
    setPixmap(ButtonPicture(tag));
    setCursor(Qt::PointingHandCursor);
}

void TTaskbarButton::mousePressEvent(QMouseEvent* event) {
    // Sent on the press, not the release, and for whichever mouse button was used; the receiver
    // does the filtering.
    Q_EMIT Pressed(event->button(), FTag);
    event->accept();
}

TFormSlideShowTaskbar::TFormSlideShowTaskbar(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("FormSlideShowTaskbar"));
    setWindowTitle(QStringLiteral("Slideshow Taskbar"));
    setFixedSize(232, 57);
    setAutoFillBackground(true);
    const auto place = [this](int tag, int left, const char* name) {
        auto* button = new TTaskbarButton(tag, this);
        button->setObjectName(QString::fromLatin1(name));
        button->move(left, 7);
        connect(button, &TTaskbarButton::Pressed, this,
                [this](Qt::MouseButton mouse, int command) { BtnLeftMouseDown(mouse, command); });
        return button;
    };
    // Buttons follow at steps of 44, the 42 of a button plus a gap of 2: 8, 52, 96.
    BtnLeft = place(cmdPrevious, 8, "BtnLeft");
    BtnPause = place(cmdPause, 52, "BtnPause");
    BtnPlay = place(cmdPlay, 52, "BtnPlay");
    BtnRight = place(cmdNext, 96, "BtnRight");
    Bevel = new QWidget(this);
    Bevel->setObjectName(QStringLiteral("Bevel"));
    Bevel->setGeometry(152, 9, 2, 38);
    Bevel->setStyleSheet(QStringLiteral("background: #555555; border-right: 1px solid #1a1a1a;"));
    BtnClose = place(cmdClose, 174, "BtnClose");
    BtnPlay->hide();
    SetColor(QColor(23, 23, 23));
}

void TFormSlideShowTaskbar::SetPaused(bool paused) {
    BtnPlay->setVisible(paused);
    BtnPause->setVisible(!paused);
}

bool TFormSlideShowTaskbar::IsPaused() const {
    // isHidden reads the button's own hide flag, so the answer holds even while the bar itself is
    // not on screen; isVisible would then be false in both states.
    return !BtnPlay->isHidden();
}

void TFormSlideShowTaskbar::SetColor(const QColor& color) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, color);
    setPalette(palette);
}

void TFormSlideShowTaskbar::BtnLeftMouseDown(Qt::MouseButton button, int tag) {
    if (button == Qt::LeftButton && OnCommand) {
        OnCommand(tag);
    }
}
