/*
 * Draws a running slide show's picture area, caption, counter and clickable labels. The show sets
 * a paint handler and asks for repaints through Invalidate; Qt later calls paintEvent, which runs
 * the handler or fills the background. ShowCaption restyles its label and then fits the parent bar
 * to it.
 */
#include "export/showwidgets/ShowWidgets.h"

#include <QPainter>

#include <algorithm>

void SetShowColors(QWidget* widget, const QColor& background, const QColor& text) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

TClickLabel::TClickLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    setFocusPolicy(Qt::NoFocus);
}

void TClickLabel::mousePressEvent(QMouseEvent* event) {
    if (OnClick) {
        OnClick();
    }
    QLabel::mousePressEvent(event);
}

TShowPaintBox::TShowPaintBox(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the widget before painting, so paintEvent has to cover its whole area; a
    // handler that returns normally is expected to have done so.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TShowPaintBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (FHandler) {
        try {
            FHandler(painter);
            return;
        } catch (const std::exception&) {
            // A slide that cannot be painted leaves the background; the next tick tries again.
        }
    }
    painter.fillRect(rect(), Background);
}

TShowCaptionLabel::TShowCaptionLabel(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    // Captions come from the show file: shown as text, never interpreted as markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

void TShowCaptionLabel::ShowCaption(const TSlideCaptionStyle& style, const std::optional<QString>& text) {
    QFont f(style.FontName);
    f.setPointSize(std::clamp(style.FontSize, 1, 200));
    f.setBold(style.Bold);
    f.setItalic(style.Italic);
    f.setUnderline(style.Underline);
    setFont(f);
    SetShowColors(this, style.Background, style.FontColor);
    // Without a text the label keeps the one it had and only the style changes.
    if (text) {
        setText(*text);
    }
    show();
    // The bar grows with the caption, never below its own height.
    if (parentWidget()) {
        // Font and text must be set by now, as sizeHint depends on both: a hint of 40 gives a bar
        // of 40, one of 12 gives 16.
        parentWidget()->setFixedHeight(std::max(ShowBarHeight, sizeHint().height()));
    }
}

TShowCounterLabel::TShowCounterLabel(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}
