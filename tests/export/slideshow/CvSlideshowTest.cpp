// The show object: its settings item, writing slides, painting geometry and the timer states.
#include "export/slideshow/CvSlideshow.h"
#include "export/slideshow/SaveShowProgram.h"
#include "export/slideshow/SfxAttTools.h"
#include "export/slideshow/SfxExeAttachment.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

namespace {

// Holds the settings a show makes and never fires by itself. A test lets time pass by calling
// OnTimer, so no test has to wait. The starting interval of 5000 differs from the 2500 expected
// later, which proves that Start sets it.
class FakeTimer : public TSlideTimer {
public:
    void SetInterval(int ms) override { interval = ms; }
    int Interval() const override { return interval; }
    void SetEnabled(bool on) override { enabled = on; }
    bool Enabled() const override { return enabled; }
    int interval = 5000;
    bool enabled = false;
};

QString WritePicture(const QString& path, QSize size, QColor color, const char* format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    image.save(path, format, 90);
    return path;
}

// Stands in for the program that the slides are saved with; its content is only filler. The file
// is closed when f goes out of scope, so all bytes are written before the caller uses the path.
QString Stub(const QTemporaryDir& dir) {
    const QString path = dir.filePath("slidestub");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(4096, 'E'));
    return path;
}

// Slides are numbered from 0, whereas the caption and filename entries are numbered from 1: slide1
// belongs with caption2 and filename2. A number beyond the last slide throws ESfxSessionNotFound.
QByteArray Slide(const QString& exe, int i) {
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    ExtractStreamFromExe(exe, "slide" + QString::number(i), b);
    return b.data();
}

TEST(CvSlideshowTest, ShowInfoRoundTrip) {
    TCvSlideshow written;
    written.SlideDuration = 2.5;
    written.AudioFileName = "/home/someone/music/tune.wav";
    written.ShowCaptions = true;
    written.FontName = "DejaVu Sans";
    written.FontBold = true;
    written.FontSize = 14;
    written.FontColor = QColor(0x12, 0x34, 0x56);
    written.BackgroundColor = Qt::white;
    written.CaptionLocation = "top";
    written.StretchImageDisplay = true;
    written.Captions = {"a", "b"};
    written.FileNames = {"x.jpg"};
    // The file count is passed in and not taken from FileNames. With 3 files, 2 captions and 1
    // name, all three counts differ, so a mix-up between them shows when they are read back.
    const QStringList lines = written.ShowInfo(3);
    EXPECT_TRUE(lines.contains("SlideDuration=2.5"));
    EXPECT_TRUE(lines.contains("AudioFileName=tune.wav")) << "no folder of the making machine";
    // Colours without a name are written with blue first: red 12, green 34 and blue 56 become
    // $00563412.
    EXPECT_TRUE(lines.contains("FontColor=$00563412"));
    EXPECT_TRUE(lines.contains("BackgroundColor=clWhite"));

    TCvSlideshow read;
    QStringList upper;
    for (const QString& line : lines) {
        // Only the keys are put in upper case, which checks that reading ignores their case. The
        // value is everything after the first equals sign and keeps its own case, as the font name
        // needs.
        upper << line.section('=', 0, 0).toUpper() + "=" + line.section('=', 1);
    }
    const auto counts = read.ApplyShowInfo(upper);
    EXPECT_EQ(counts.FileCount, 3);
    EXPECT_EQ(counts.CaptionCount, 2);
    EXPECT_EQ(counts.FileNameCount, 1);
    EXPECT_DOUBLE_EQ(read.SlideDuration, 2.5);
    EXPECT_TRUE(read.ShowCaptions);
    EXPECT_EQ(read.FontName, "DejaVu Sans");
    EXPECT_TRUE(read.FontBold);
    EXPECT_FALSE(read.FontItalic);
    EXPECT_EQ(read.FontSize, 14);
    EXPECT_EQ(read.FontColor, QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(read.BackgroundColor, QColor(Qt::white));
    EXPECT_EQ(read.CaptionLocation, "top");
    EXPECT_TRUE(read.StretchImageDisplay);

    // Defaults for missing or unreadable values; a comma is no decimal separator here.
    TCvSlideshow defaults;
    // Each unreadable value falls back as a whole: "2,5" gives 5.0 and not 2, and "big" gives size
    // 10. "Yes" does not count as true.
    const auto none = defaults.ApplyShowInfo({"SlideDuration=2,5", "showcaptions=Yes", "FontSize=big"});
    EXPECT_EQ(none.FileCount, 0);
    EXPECT_DOUBLE_EQ(defaults.SlideDuration, 5.0);
    EXPECT_FALSE(defaults.ShowCaptions);
    EXPECT_EQ(defaults.FontName, "Verdana");
    EXPECT_EQ(defaults.FontSize, 10);
    EXPECT_EQ(defaults.FontColor, QColor(Qt::white));
    EXPECT_EQ(defaults.BackgroundColor, QColor(Qt::black));

    TCvSlideshow silent;
    EXPECT_FALSE(silent.ShowInfo(0).join('\n').contains("AudioFileName"));
    EXPECT_FALSE(silent.ShowInfo(0).join('\n').contains("CaptionLocation"));
}

TEST(CvSlideshowTest, SaveSkipsEmptyLinesKeepsJpegsAndNeverEnlarges) {
    QTemporaryDir dir;
    const QString big = WritePicture(dir.filePath("big.png"), {2000, 1000}, Qt::red, "PNG");
    const QString small = WritePicture(dir.filePath("small.jpg"), {300, 200}, Qt::green, "JPEG");
    TCvSlideshow show;
    show.ImageSize = 0; // 640 x 480
    // Files and captions run in parallel, so leaving out the middle line must leave out its
    // caption too. Otherwise "small one" would not end up as caption2.
    show.Files = {big, "", small};
    show.Captions = {"big one", "", "small one"};
    std::vector<double> progress;
    show.OnProgress = [&](bool&, double percent) { progress.push_back(percent); };
    const QString exe = dir.filePath("show.run");
    show.SaveToExe(Stub(dir), exe);
    // The share is the line's index divided by all three lines, the skipped one included, and 100
    // is not reported. The doubles are compared exactly, so the code under test has to divide
    // first and then multiply, as here.
    EXPECT_EQ(progress, (std::vector<double>{0, 1.0 / 3 * 100, 2.0 / 3 * 100}));
    QImage first = QImage::fromData(Slide(exe, 0), "JPEG");
    // The width decides: 640 / 2000 = 0.32 is less than 480 / 1000 = 0.48, and 1000 x 0.32 gives a
    // height of 320.
    EXPECT_EQ(first.size(), QSize(640, 320));
    QImage second = QImage::fromData(Slide(exe, 1), "JPEG");
    EXPECT_EQ(second.size(), QSize(300, 200)) << "a smaller picture is not enlarged";
    EXPECT_THROW(Slide(exe, 2), ESfxSessionNotFound);
    QStringList info;
    ExtractStringsFromExe(exe, "ssinfo", info);
    EXPECT_TRUE(info.contains("filecount=2"));
    QStringList caption;
    ExtractStringsFromExe(exe, "caption2", caption);
    EXPECT_EQ(caption, QStringList{"small one"});
    QStringList name;
    ExtractStringsFromExe(exe, "filename2", name);
    EXPECT_EQ(name, QStringList{"small.jpg"});

    TCvSlideshow original;
    // Size 5 keeps each picture's own size. Encoding the JPEG again would change its bytes, so the
    // comparison below shows that the file itself was stored. The second save goes to the same
    // path and must replace the first show.
    original.ImageSize = 5;
    original.Files = {small};
    original.SaveToExe(Stub(dir), exe);
    QFile file(small);
    file.open(QIODevice::ReadOnly);
    EXPECT_EQ(Slide(exe, 0), file.readAll()) << "a JPEG at its own size is stored byte for byte";
}

TEST(CvSlideshowTest, SavedProgramIsExecutableAndCancelLeavesNoFile) {
    QTemporaryDir dir;
    TCvSlideshow show;
    show.Files = {WritePicture(dir.filePath("a.jpg"), {64, 48}, Qt::blue, "JPEG"),
                  WritePicture(dir.filePath("b.jpg"), {64, 48}, Qt::red, "JPEG")};
    const QString target = dir.filePath("Slideshow.run");
    ASSERT_TRUE(SaveShowProgram(show, Stub(dir), target));
    // Qt keeps owner, user, group and others in one hex digit each. The mask leaves out the user
    // digit, which describes whoever runs the test; 7, 5 and 5 remain for owner, group and others.
    EXPECT_EQ(int(QFileInfo(target).permissions() & 0x7077), 0x7055) << "mode 0755";
    QStringList info;
    ExtractStringsFromExe(target, "ssinfo", info);
    EXPECT_TRUE(info.contains("filecount=2"));

    const QString cancelled = dir.filePath("Cancelled.run");
    // With two files the calls report 0 and then 50, so the abort comes after the first slide has
    // been handled. That is the case in which a half-written file could be left behind.
    show.OnProgress = [](bool& abort, double percent) { abort = percent > 0; };
    EXPECT_FALSE(SaveShowProgram(show, Stub(dir), cancelled));
    EXPECT_FALSE(QFileInfo::exists(cancelled));
    // Hidden files are listed as well, so a partial file is found even if its name starts with a
    // dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).filter(".part").size(), 0);
    // The cancelling handler is removed so that the next failure can come only from the missing
    // picture. A cancel returns false, while a picture that cannot be read throws; neither leaves
    // a target file.
    show.OnProgress = nullptr;
    show.Files = {dir.filePath("missing.jpg")};
    EXPECT_THROW(SaveShowProgram(show, Stub(dir), cancelled), std::exception);
    EXPECT_FALSE(QFileInfo::exists(cancelled));
}

TEST(CvSlideshowTest, PaintGeometry) {
    struct Case {
        QSize box;
        bool stretch;
        QRect drawn;
    };
    // The picture is 400 x 300 throughout, and the smaller ratio of box to picture counts. For 600
    // x 600 that is 600 / 400 = 1.5, which gives 600 x 450 with (600 - 450) / 2 = 75 above it.
    // Stretching enlarges at 1.5 but no longer at 2.0; a box that is too small reduces the picture
    // even without stretching.
    const Case cases[] = {
        {{800, 600}, true, {200, 150, 400, 300}}, // scale 2.0: own size
        {{600, 600}, true, {0, 75, 600, 450}},    // scale 1.5: enlarged
        {{800, 600}, false, {200, 150, 400, 300}}, {{600, 600}, false, {100, 150, 400, 300}},
        {{200, 300}, false, {0, 75, 200, 150}}, // larger than the box: reduced
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SlideRect({400, 300}, c.box, c.stretch), c.drawn) << c.box.width() << "x" << c.box.height();
    }
}

TEST(CvSlideshowTest, TimerStates) {
    TCvSlideshow show;
    auto timer = std::make_unique<FakeTimer>();
    // The show takes ownership of the timer in the next line, so the reference is taken first. It
    // stays valid as long as the show keeps this timer.
    FakeTimer& t = *timer;
    show.SetTimer(std::move(timer));
    std::vector<int> shown;
    // The loader leaves the image empty, and SlideCount is set directly, so the states can be
    // tested without picture files.
    show.OnLoadImage = [](TCvSlideshow&, QImage&, int) {};
    show.OnDisplayImage = [&](TCvSlideshow&, int i) { shown.push_back(i); };
    show.SlideCount = 3;
    show.SlideDuration = 2.5;
    show.Start();
    EXPECT_TRUE(t.enabled);
    EXPECT_EQ(t.interval, 2500);
    show.Pause();
    EXPECT_FALSE(t.enabled);
    show.StepNext();
    EXPECT_FALSE(t.enabled) << "stepping keeps the timer off while paused";
    show.Next();
    EXPECT_TRUE(t.enabled) << "Next switches the timer on even while paused";
    EXPECT_TRUE(show.Paused);
    show.Pause();
    show.Start();
    EXPECT_TRUE(t.enabled);
    EXPECT_FALSE(show.Paused);
    t.OnTimer();
    show.StepPrevious();
    EXPECT_TRUE(t.enabled);
    show.Previous();
    show.Previous();
    show.Stop();
    EXPECT_FALSE(t.enabled);
    // Start shows 0, StepNext 1 and Next 2. The second Start only resumes and shows nothing. The
    // timer then wraps from 2 to 0, StepPrevious wraps back to 2, and the two Previous calls show
    // 1 and 0.
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 0, 2, 1, 0}));
}

TEST(CvSlideshowTest, ColourTexts) {
    EXPECT_EQ(ColorToString(Qt::white), "clWhite");
    EXPECT_EQ(ColorToString(QColor(255, 0, 0)), "clRed");
    EXPECT_EQ(ColorToString(QColor(1, 2, 3)), "$00030201");
    // The second argument is the fallback for text that gives no colour; a known name such as
    // clNavy takes precedence over it.
    EXPECT_EQ(StringToColor("clNavy", Qt::white), QColor(0, 0, 128));
    EXPECT_EQ(StringToColor("", Qt::white), QColor(Qt::white));
}

} // namespace
