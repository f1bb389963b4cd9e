#pragma once
// The player program's one window: the show read from the program's own file, full screen,
// with a thin bar of Close, Pause, << and >> labels, the caption and the slide counter.
#include "export/showwidgets/ShowWidgets.h"
#include "export/slideshow/CvSlideshow.h"
#include "export/slideshow/SfxExeAttachment.h"

#include <QWidget>

class QBoxLayout;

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
