#pragma once
// The widgets a running slide show draws into: the paint box, the caption and counter of the
// bar and its clickable labels. The player program and the wizard's preview share them.
#include "export/slideshow/CvSlideshow.h"

#include <QLabel>
#include <QWidget>

#include <functional>

// Fills a widget with a background colour and gives its text a colour.
void SetShowColors(QWidget* widget, const QColor& background, const QColor& text);
// The bar's height: never less, whatever the caption.
constexpr int ShowBarHeight = 16;

// A label that acts on a click (hand cursor, underlined).
class TClickLabel : public QLabel {
public:
    TClickLabel(const QString& text, QWidget* parent);
    std::function<void()> OnClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class TShowPaintBox : public QWidget, public TSlidePaintBox {
public:
    explicit TShowPaintBox(QWidget* parent);
    QSize ClientSize() const override { return size(); }
    void SetPaintHandler(std::function<void(QPainter&)> handler) override { FHandler = std::move(handler); }
    void Invalidate() override { update(); }
    QColor Background = Qt::black;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(QPainter&)> FHandler;
};

class TShowCaptionLabel : public QLabel, public TSlideCaptionMemo {
public:
    explicit TShowCaptionLabel(QWidget* parent);
    void ShowCaption(const TSlideCaptionStyle& style, const std::optional<QString>& text) override;
    void HideCaption() override { hide(); }
};

class TShowCounterLabel : public QLabel, public TSlideCounterLabel {
public:
    explicit TShowCounterLabel(QWidget* parent);
    void ShowCounter(const QString& text) override {
        setText(text);
        show();
    }
    void HideCounter() override { hide(); }
};
