#pragma once
// A self-running slide show: the main program previews it and writes it as a player program
// with the slides, music, settings, captions and file names appended (SaveToExe); the player
// reads them back from its own file (LoadFromEXE) and plays them on a timer. The show knows
// its paint box, caption, counter, timer and music only through the small interfaces below,
// so it stays free of widgets; the windows that use it supply them.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QTemporaryDir;

class TSlidePaintBox {
public:
    virtual ~TSlidePaintBox() = default;
    virtual QSize ClientSize() const = 0;
    // The routine that paints the box while a show runs; an empty one removes it.
    virtual void SetPaintHandler(std::function<void(QPainter&)> handler) = 0;
    virtual void Invalidate() = 0;
};

struct TSlideCaptionStyle {
    QString FontName;
    int FontSize = 10;
    bool Bold = false, Italic = false, Underline = false;
    QColor FontColor, Background;
};

class TSlideCaptionMemo {
public:
    virtual ~TSlideCaptionMemo() = default;
    // Shows the caption area in that style; text only when the slide has a caption line.
    virtual void ShowCaption(const TSlideCaptionStyle& style, const std::optional<QString>& text) = 0;
    virtual void HideCaption() = 0;
};

class TSlideCounterLabel {
public:
    virtual ~TSlideCounterLabel() = default;
    virtual void ShowCounter(const QString& text) = 0;
    virtual void HideCounter() = 0;
};

class TSlideTimer {
public:
    virtual ~TSlideTimer() = default;
    virtual void SetInterval(int ms) = 0;
    virtual int Interval() const = 0;
    virtual void SetEnabled(bool on) = 0;
    virtual bool Enabled() const = 0;
    std::function<void()> OnTimer;
};

// The music of a show. Every failure inside it is the player's own: the show runs silent.
class TSlideMusic {
public:
    virtual ~TSlideMusic() = default;
    virtual void SetFileName(const QString& fileName) = 0;
    virtual bool FileSet() const = 0;
    virtual void Open() = 0;
    virtual bool IsOpen() const = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void Stop() = 0;
    virtual void Close() = 0;
};

// Where a slide is drawn in a box: centred, reduced to fit, and enlarged to fill only with
// stretching on and less than double size.
QRect SlideRect(QSize image, QSize box, bool stretch);

// "clWhite" for the standard named colours, else "$" and eight hex digits of the BGR value.
QString ColorToString(const QColor& color);
QColor StringToColor(const QString& text, const QColor& fallback);

class TCvSlideshow {
public:
    TCvSlideshow();
    ~TCvSlideshow();
    TCvSlideshow(const TCvSlideshow&) = delete;
    TCvSlideshow& operator=(const TCvSlideshow&) = delete;

    // A timer other than the default window timer (tests count its state).
    void SetTimer(std::unique_ptr<TSlideTimer> timer);
    TSlideTimer& Timer() { return *FTimer; }

    QImage Image;
    int CurrentIndex = 0;
    std::function<void(TCvSlideshow& sender, QImage& image, int index)> OnLoadImage;
    std::unique_ptr<TSlideMusic> MediaPlayer;
    std::function<void(TCvSlideshow& sender, int index)> OnDisplayImage;
    std::function<void(bool& abort, double percent)> OnProgress;
    bool Paused = false;
    TSlidePaintBox* PaintBox = nullptr;
    TSlideCaptionMemo* CaptionMemo = nullptr;
    TSlideCounterLabel* CounterLabel = nullptr;
    QString AudioFileName;
    int SlideCount = 0;
    QStringList Files, Captions, FileNames;
    bool ShowCaptions = false;
    QString FontName = QStringLiteral("Verdana");
    bool FontBold = false, FontItalic = false, FontUnderline = false;
    int FontSize = 10;
    QColor FontColor = Qt::white;
    QColor BackgroundColor = Qt::black;
    double SlideDuration = 5.0;
    int ImageSize = 3;
    QString CaptionLocation;
    bool StretchImageDisplay = false;
    // The program file LoadFromEXE reads; empty: the running program's own file.
    QString ExeFile;

    void SaveToExe(const QString& stubFile, const QString& targetFile);
    QByteArray GetJpegImage(const QString& fileName) const;
    void LoadFromEXE();
    void LoadImage(int index);
    void DisplayImage(int index);
    void PaintImage(QPainter& painter);
    void Start();
    void Pause();
    void Stop();
    void Next();
    void Previous();
    void StepNext();
    void StepPrevious();

    // The settings lines of a show holding fileCount slides, and reading them back.
    QStringList ShowInfo(int fileCount) const;
    struct TShowInfoCounts {
        int FileCount = 0, CaptionCount = 0, FileNameCount = 0;
    };
    TShowInfoCounts ApplyShowInfo(const QStringList& lines);

private:
    void StepBy(int delta, bool keepTimerState);
    bool Progress(double percent);
    bool AttachSlides(const QString& target, int& written);

    std::unique_ptr<TSlideTimer> FTimer;
    std::unique_ptr<QTemporaryDir> FMusicFolder;
};

// The largest slide of each ImageSize (5: the picture's own size).
QSize SlideSizeLimit(int imageSize);
// Pictures above this many pixels are refused rather than decoded.
constexpr qint64 MaxSlideSourcePixels = 250'000'000;
