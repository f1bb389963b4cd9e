/*
 * Builds the player's window and connects its controls to FShow, which runs the show itself.
 * FormCreate hands FShow its widgets, loads the show from the program file or sets up a small test
 * show, applies its colours and bar position, and starts it. While it runs, FShow asks for slides
 * through OnLoadImage, and LoadSlideFromExe reads them one by one from the file. Labels and keys
 * end in calls to FShow. A failed start is kept in StartupError, and the window remains usable.
 */
#include "slideplayer/FormSlideShowStub.h"

#include "export/showwidgets/SlideMusic.h"
#include "export/slideshow/ShowGuard.h"

#include <QBoxLayout>
#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>

namespace {

// In pixels: the exact width of the left panel and the least width of the counter's panel.
constexpr int SidePanelWidth = 150;

} // namespace

TFormSlideShowStub::TFormSlideShowStub(const QStringList& args, const QString& exeFile, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), FExeFile(exeFile) {
    setWindowTitle("SlideShow");
    SetShowColors(this, Qt::black, Qt::white);
    FLayout = new QBoxLayout(QBoxLayout::TopToBottom, this);
    FLayout->setContentsMargins(0, 0, 0, 0);
    FLayout->setSpacing(0);
    PaintBox1 = new TShowPaintBox(this);
    Panel1 = new QWidget(this);
    Panel1->setFixedHeight(ShowBarHeight);
    auto* bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    Panel2 = new QWidget(Panel1);
    Panel2->setFixedWidth(SidePanelWidth);
    auto* labels = new QHBoxLayout(Panel2);
    labels->setContentsMargins(4, 0, 4, 0);
    LabelClose = new TClickLabel("Close", Panel2);
    LabelPause = new TClickLabel("Pause", Panel2);
    LabelPrev = new TClickLabel("<<", Panel2);
    LabelNext = new TClickLabel(">>", Panel2);
    for (QLabel* label : {static_cast<QLabel*>(LabelClose), static_cast<QLabel*>(LabelPause),
                          static_cast<QLabel*>(LabelPrev), static_cast<QLabel*>(LabelNext)}) {
        labels->addWidget(label);
    }
    CvHtmlMemo1 = new TShowCaptionLabel(Panel1);
    Panel3 = new QWidget(Panel1);
    // The counter carries the slide's file name: its panel grows to show it whole.
    Panel3->setMinimumWidth(SidePanelWidth);
    auto* counter = new QHBoxLayout(Panel3);
    counter->setContentsMargins(4, 0, 4, 0);
    LabelCounter = new TShowCounterLabel(Panel3);
    counter->addWidget(LabelCounter);
    bar->addWidget(Panel2);
    bar->addWidget(CvHtmlMemo1, 1);
    bar->addWidget(Panel3);
    LabelClose->OnClick = [this] { CloseShow(); };
    LabelPause->OnClick = [this] { LabelPauseClick(); };
    LabelPrev->OnClick = [this] { LabelPrevClick(); };
    LabelNext->OnClick = [this] { LabelNextClick(); };
    setFocusPolicy(Qt::StrongFocus);
    try {
        ShowGuard("Unable to start SlideShow: ", [&] { FormCreate(args); });
    } catch (const std::exception& e) {
        StartupError = ShowErrorText(e);
        // The picture area and the bar enter the layout in PlaceBar alone, so a start that failed
        // before reaching it still needs this call. A second call does no harm, as PlaceBar takes
        // both out first.
        PlaceBar(false);
    }
}

TFormSlideShowStub::~TFormSlideShowStub() {
    try {
        // Stopped here, while all members still exist: FIndex is declared after FShow and so
        // destroyed before it, and the slide callback reads FIndex.
        FShow.Stop();
    } catch (const std::exception&) {
        // The window is going away; nothing is left to stop for.
    }
}

void TFormSlideShowStub::FormCreate(const QStringList& args) {
    CvHtmlMemo1->clear();
    FShow.PaintBox = PaintBox1;
    FShow.CaptionMemo = CvHtmlMemo1;
    FShow.CounterLabel = LabelCounter;
    FShow.MediaPlayer = std::make_unique<TSlideMediaPlayer>();
    // value(0) gives an empty string when there are no arguments, so a plain start plays the show
    // in the file. With /TEST two pictures from the current folder are used and no slide callback
    // is set.
    if (args.value(0) != "/TEST") {
        FShow.ExeFile = FExeFile;
        FShow.LoadFromEXE();
        FShow.OnLoadImage = [this](TCvSlideshow&, QImage& image, int index) {
            LoadSlideFromExe(image, index);
        };
    } else {
        FShow.ImageSize = 5;
        FShow.CaptionLocation = "top";
        FShow.Files = {QDir::current().filePath("Test1.jpg"), QDir::current().filePath("Test2.jpg")};
        FShow.FileNames = FShow.Files;
        FShow.Captions = FShow.Files;
        FShow.SlideCount = 2;
        FShow.ShowCaptions = true;
    }
    PlaceBar(FShow.CaptionLocation == "top");
    for (QLabel* label :
         {static_cast<QLabel*>(LabelClose), static_cast<QLabel*>(LabelPause), static_cast<QLabel*>(LabelNext),
          static_cast<QLabel*>(LabelPrev), static_cast<QLabel*>(LabelCounter)}) {
        ColorLabel(label);
    }
    PaintBox1->Background = FShow.BackgroundColor;
    SetShowColors(Panel1, FShow.BackgroundColor, FShow.FontColor);
    SetShowColors(Panel2, FShow.BackgroundColor, FShow.FontColor);
    SetShowColors(Panel3, FShow.BackgroundColor, FShow.FontColor);
    // Comes last, since the widgets, colours and bar position must be in place before the first
    // slide appears.
    FShow.Start();
}

void TFormSlideShowStub::PlaceBar(bool top) {
    FBarAtTop = top;
    FLayout->removeWidget(PaintBox1);
    FLayout->removeWidget(Panel1);
    // The order of adding decides which is on top. The picture area has stretch 1 and takes all
    // the height the bar leaves.
    FLayout->addWidget(top ? Panel1 : static_cast<QWidget*>(PaintBox1), top ? 0 : 1);
    FLayout->addWidget(top ? static_cast<QWidget*>(PaintBox1) : Panel1, top ? 1 : 0);
    const Qt::Alignment align = top ? Qt::AlignTop : Qt::AlignBottom;
    for (QLabel* label :
         {static_cast<QLabel*>(LabelClose), static_cast<QLabel*>(LabelPause), static_cast<QLabel*>(LabelPrev),
          static_cast<QLabel*>(LabelNext), static_cast<QLabel*>(LabelCounter)}) {
        label->setAlignment((label == LabelCounter ? Qt::AlignRight : Qt::AlignLeft) | align);
    }
}

void TFormSlideShowStub::ColorLabel(QLabel* label) {
    SetShowColors(label, FShow.BackgroundColor, FShow.FontColor);
}

// Leaves image untouched on every path but a complete decode, so the caller must be ready to get
// back what it passed in.
void TFormSlideShowStub::LoadSlideFromExe(QImage& image, int index) {
    try {
        if (!FIndexOpened) {
            FIndex.Open(FExeFile.isEmpty() ? QStringLiteral("/proc/self/exe") : FExeFile);
            // Set after Open, so an Open that throws is tried again at the next slide; once it
            // succeeds, the index serves all later slides.
            FIndexOpened = true;
        }
        // Slides are found by name: index 3 looks for "Stream:slide3".
        const TSfxTrailer* trailer = FIndex.Find("Stream:slide" + QString::number(index));
        if (!trailer) {
            return;
        }
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        TSfxExeAttachment sfx;
        sfx.SetExeFile(FExeFile);
        sfx.Stream = &stream;
        sfx.ExtractSession(FIndex.File(), *trailer);
        // A slide claiming more pixels than any camera makes is refused before decoding.
        QImageReader reader(&stream, "JPEG");
        const QSize size = reader.size();
        // Multiplied in 64 bits, because 60000 x 60000 is 3,600,000,000 and would overflow an int.
        if (!size.isValid() || qint64(size.width()) * size.height() > MaxSlideSourcePixels) {
            return;
        }
        QImage slide;
        if (reader.read(&slide)) {
            image = slide;
        }
    } catch (const std::exception&) {
        // A damaged slide leaves the previous picture on screen; the show goes on.
    }
}

void TFormSlideShowStub::CloseShow() {
    // The destructor calls Stop again afterwards, so Stop has to bear being called twice.
    FShow.Stop();
    close();
}

void TFormSlideShowStub::LabelPauseClick() {
    // The label's text is the only record of the paused state here. Changing the word "Pause"
    // means changing it in the constructor and in all of this method.
    if (LabelPause->text() != "Pause") {
        FShow.Start();
        LabelPause->setText("Pause");
    } else {
        FShow.Pause();
        LabelPause->setText("Play");
    }
}

void TFormSlideShowStub::LabelPrevClick() {
    FShow.Previous();
}

void TFormSlideShowStub::LabelNextClick() {
    FShow.Next();
}

void TFormSlideShowStub::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        CloseShow();
        break;
    case Qt::Key_Up:
    case Qt::Key_Left:
        // The arrow keys use the Step calls while the << and >> labels use Previous and Next, so a
        // change to one route does not reach the other.
        FShow.StepPrevious();
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        FShow.StepNext();
        break;
    case Qt::Key_P:
        LabelPauseClick();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}
