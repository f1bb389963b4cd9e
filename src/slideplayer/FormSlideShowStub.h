#pragma once
// The player program's one window: the show read from the program's own file, full screen,
// with a thin bar of Close, Pause, << and >> labels, the caption and the slide counter.
#include "export/slideshow/CvSlideshow.h"
#include "export/slideshow/SfxExeAttachment.h"

#include <QLabel>
#include <QWidget>

#include <functional>

class QBoxLayout;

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

class TFormSlideShowStub : public QWidget {
public:
    // args: the command line after the program's name. exeFile: the show to play; empty
    // means this program's own file.
    explicit TFormSlideShowStub(const QStringList& args, const QString& exeFile = QString(),
                                QWidget* parent = nullptr);
    ~TFormSlideShowStub() override;

    // "Unable to start SlideShow: " and the reason, or empty when the show started.
    QString StartupError;
    TCvSlideshow& Show() { return FShow; }
    bool BarAtTop() const { return FBarAtTop; }

    TShowPaintBox* PaintBox1;
    QWidget* Panel1;
    QWidget* Panel2;
    QWidget* Panel3;
    TShowCaptionLabel* CvHtmlMemo1;
    TClickLabel* LabelClose;
    TClickLabel* LabelPause;
    TClickLabel* LabelPrev;
    TClickLabel* LabelNext;
    TShowCounterLabel* LabelCounter;

    void CloseShow();
    void LabelPauseClick();
    void LabelPrevClick();
    void LabelNextClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate(const QStringList& args);
    void LoadSlideFromExe(QImage& image, int index);
    void PlaceBar(bool top);
    void ColorLabel(QLabel* label);

    TCvSlideshow FShow;
    QString FExeFile;
    TSfxSessionIndex FIndex;
    bool FIndexOpened = false;
    bool FBarAtTop = false;
    QBoxLayout* FLayout = nullptr;
};
