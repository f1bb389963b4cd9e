/*
 * Plays a slide show as a timer-driven loop and converts its pictures and settings to and from
 * their stored form. Start shows the slide at CurrentIndex and switches the timer on; a tick calls
 * Next, StepBy moves the index with wrap-around, and DisplayImage loads the picture and refreshes
 * the paint box, caption and counter. SlideCount bounds the indexes, so LoadFromEXE or Start must
 * have set it before a slide can appear. Paint box, caption, counter, music and callbacks may be
 * absent, but the timer must exist. Settings travel as "key=value" lines that ShowInfo writes and
 * ApplyShowInfo reads.
 */
#include "export/slideshow/CvSlideshow.h"

#include "export/slideshow/SfxAttTools.h"
#include "export/slideshow/ShowGuard.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTimer>

#include <array>
#include <cmath>

namespace {

// The default timer, built on QTimer, so it ticks only while the thread's event loop runs. OnTimer
// is looked up at each tick, so it can be assigned after construction.
class TWindowTimer : public TSlideTimer {
public:
    TWindowTimer() {
        FTimer.setInterval(5000);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (OnTimer) {
                OnTimer();
            }
        });
    }
    void SetInterval(int ms) override { FTimer.setInterval(ms); }
    int Interval() const override { return FTimer.interval(); }
    // Enabling a timer that already runs starts its interval afresh.
    void SetEnabled(bool on) override { on ? FTimer.start() : FTimer.stop(); }
    bool Enabled() const override { return FTimer.isActive(); }

private:
    QTimer FTimer;
};

// Bgr holds red in the lowest byte, so 0x0000FF is red and 0xFF0000 is blue.
struct NamedColor {
    const char* Name;
    uint32_t Bgr;
};
constexpr std::array<NamedColor, 20> NamedColors{{
    {"clBlack", 0x000000},      {"clMaroon", 0x000080},  {"clGreen", 0x008000}, {"clOlive", 0x008080},
    {"clNavy", 0x800000},       {"clPurple", 0x800080},  {"clTeal", 0x808000},  {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},     {"clRed", 0x0000FF},     {"clLime", 0x00FF00},  {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},       {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},  {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6}, {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0},
}};

// Alpha is dropped: a half-transparent colour gives the same value as the opaque one.
uint32_t ToBgr(const QColor& c) {
    return uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16);
}

QString YesNo(bool on) {
    return on ? QStringLiteral("yes") : QStringLiteral("no");
}

// The value of a key, matched without letter case; nullopt when the line is missing.
std::optional<QString> ValueOf(const QStringList& lines, const QString& key) {
    for (const QString& line : lines) {
        const int eq = line.indexOf('=');
        // The key must have at least one character before the first "="; later "=" signs belong to
        // the value. With duplicate keys the first line wins. Ignoring case matters because
        // ShowInfo writes "captioncount" while ApplyShowInfo asks for "CaptionCount".
        if (eq > 0 && line.left(eq).compare(key, Qt::CaseInsensitive) == 0) {
            return line.mid(eq + 1);
        }
    }
    return std::nullopt;
}

// Missing, unreadable and overflowing numbers all give the fallback.
int IntOr(const std::optional<QString>& text, int fallback) {
    bool ok = false;
    const int v = text ? text->trimmed().toInt(&ok) : 0;
    return ok ? v : fallback;
}

} // namespace

QSize SlideSizeLimit(int imageSize) {
    static constexpr std::array<QSize, 5> Sizes{
        {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}}};
    // An index outside 0 to 4 gives an invalid QSize, which GetJpegImage takes as no limit. Index
    // 3 gives 1280 x 1024.
    return imageSize >= 0 && imageSize < 5 ? Sizes[size_t(imageSize)] : QSize();
}

QRect SlideRect(QSize image, QSize box, bool stretch) {
    // Returning early keeps the divisions below from meeting a zero side; PaintImage then draws no
    // picture.
    if (image.isEmpty() || box.isEmpty()) {
        return {};
    }
    const double iw = image.width(), ih = image.height();
    const double bw = box.width(), bh = box.height();
    int w = image.width(), h = image.height();
    if (bw >= iw && bh >= ih) {
        const double scale = std::min(bw / iw, bh / ih);
        // The smaller ratio keeps the whole picture inside the box. 800 x 600 in 1280 x 1024 has
        // scale 1.6 and becomes 1280 x 960 at (0, 32); 400 x 300 would need 3.2, so it keeps its
        // size and sits at (440, 362).
        if (stretch && scale < 2.0) {
            w = int(std::trunc(iw * scale));
            h = int(std::trunc(ih * scale));
        }
    } else {
        // The larger ratio decides, so both sides fit. 3000 x 2000 in 1280 x 1024 is divided by
        // 2.34375 and becomes 1280 x 853 at (0, 85).
        const double scale = std::max(iw / bw, ih / bh);
        w = int(std::trunc(iw / scale));
        h = int(std::trunc(ih / scale));
    }
    return QRect((box.width() - w) / 2, (box.height() - h) / 2, w, h);
}

QString ColorToString(const QColor& color) {
    const uint32_t bgr = ToBgr(color);
    for (const NamedColor& named : NamedColors) {
        if (named.Bgr == bgr) {
            return QString::fromLatin1(named.Name);
        }
    }
    // Orange with red 255, green 128 and blue 0 becomes "$000080FF", which StringToColor reads
    // back to the same colour.
    return "$" + QString::number(bgr, 16).toUpper().rightJustified(8, '0');
}

QColor StringToColor(const QString& text, const QColor& fallback) {
    const QString t = text.trimmed();
    for (const NamedColor& named : NamedColors) {
        if (t.compare(QLatin1String(named.Name), Qt::CaseInsensitive) == 0) {
            return QColor(named.Bgr & 0xFF, (named.Bgr >> 8) & 0xFF, (named.Bgr >> 16) & 0xFF);
        }
    }
    bool ok = false;
    // Text without "$" is read as decimal, so "255" is pure red. A lone "$", a negative number or
    // any other unreadable text gives the fallback, and bits above the lowest 24 are ignored.
    const uint32_t bgr = t.startsWith('$') ? t.mid(1).toUInt(&ok, 16) : t.toUInt(&ok);
    return ok ? QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF) : fallback;
}

TCvSlideshow::TCvSlideshow() {
    ShowGuard("CvSlideShow.Create: ", [this] {
        SetTimer(std::make_unique<TWindowTimer>());
        // The interval is in whole milliseconds: 5.0 seconds gives 5000. A later change of
        // SlideDuration reaches the timer only when Start begins a show that is not paused.
        FTimer->SetInterval(int(std::trunc(SlideDuration * 1000)));
    });
}

TCvSlideshow::~TCvSlideshow() {
    try {
        // The paint handler captures this show, so Stop has to remove it before the members go. A
        // PaintBox that is still set must therefore outlive the show. The catch is needed because
        // an exception leaving a destructor ends the program.
        Stop();
    } catch (const std::exception&) {
        // Stopping only switches things off; a failure while the show goes away loses nothing.
    }
}

void TCvSlideshow::SetTimer(std::unique_ptr<TSlideTimer> timer) {
    FTimer = std::move(timer);
    // Each new timer has to be wired to Next here; the previous one is destroyed by the move. The
    // interval is not carried over, so it stays the new timer's own until Start sets it.
    FTimer->OnTimer = [this] { Next(); };
}

QByteArray TCvSlideshow::GetJpegImage(const QString& fileName) const {
    return ShowGuard("CvSlideShow.GetJpegImage: ", [&] {
        const QString suffix = QFileInfo(fileName).suffix().toUpper();
        const bool jpeg = suffix == "JPG" || suffix == "JPEG";
        // A JPEG wanted at its own size is passed on byte for byte, which avoids the loss of a
        // second encoding. Other formats at that size are still decoded and written as JPEG.
        if (jpeg && ImageSize == 5) {
            QFile file(fileName);
            if (!file.open(QIODevice::ReadOnly)) {
                throw std::runtime_error(("Cannot open " + fileName).toStdString());
            }
            return file.readAll();
        }
        QImageReader reader(fileName);
        reader.setAutoTransform(true);
        QSize size = reader.size();
        if (!size.isValid()) {
            throw std::runtime_error(
                ("Cannot read picture " + fileName + ": " + reader.errorString()).toStdString());
        }
        // The product is taken in 64 bits because 50000 x 50000 already overflows an int. The test
        // comes before read(), so a huge picture is refused before its pixels take memory.
        if (qint64(size.width()) * size.height() > MaxSlideSourcePixels) {
            throw std::runtime_error(("Picture too large: " + fileName).toStdString());
        }
        // The flag is also part of the 270 degree and the mirrored quarter-turn values, so this
        // catches every orientation that swaps width and height.
        const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        QSize limit = SlideSizeLimit(ImageSize);
        if (turned) {
            // Scaling happens before the turn, so the limit must be turned instead. With 1280 x
            // 1024, a stored 4000 x 3000 picture is reduced to 1024 x 768 and ends as 768 x 1024;
            // without the swap it would end as 960 x 1280, too tall.
            limit.transpose();
        }
        if (limit.isValid() && (size.width() > limit.width() || size.height() > limit.height())) {
            // Decoding straight to the reduced size lets libjpeg skip most of the work.
            reader.setScaledSize(size.scaled(limit, Qt::KeepAspectRatio));
        }
        const QImage image = reader.read();
        if (image.isNull()) {
            throw std::runtime_error(
                ("Cannot read picture " + fileName + ": " + reader.errorString()).toStdString());
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "JPEG", 90)) {
            throw std::runtime_error(("Cannot encode " + fileName).toStdString());
        }
        return bytes;
    });
}

QStringList TCvSlideshow::ShowInfo(int fileCount) const {
    QStringList lines;
    const auto add = [&](const QString& key, const QString& value) {
        // Empty values leave no line at all, and ApplyShowInfo then uses its default, such as
        // Verdana for a missing FontName.
        if (!value.isEmpty()) {
            lines << key + "=" + value;
        }
    };
    add("filecount", QString::number(fileCount));
    // Always "." whatever the locale, so a show plays the same everywhere.
    add("SlideDuration", QString::number(SlideDuration, 'g', 15));
    // Only the name: a show carries no folder of the machine that made it.
    add("AudioFileName", QFileInfo(AudioFileName).fileName());
    add("showcaptions", YesNo(ShowCaptions));
    add("FontName", FontName);
    add("FontBold", YesNo(FontBold));
    add("FontItalic", YesNo(FontItalic));
    add("FontUnderline", YesNo(FontUnderline));
    add("FontSize", QString::number(FontSize));
    add("FontColor", ColorToString(FontColor));
    add("BackgroundColor", ColorToString(BackgroundColor));
    add("CaptionLocation", CaptionLocation);
    add("StretchImageDisplay", YesNo(StretchImageDisplay));
    add("captioncount", QString::number(Captions.size()));
    add("filenamecount", QString::number(FileNames.size()));
    return lines;
}

// Overwrites every setting it reads, so a missing line resets its setting instead of keeping the
// old value. The counts are returned, not stored, because LoadFromEXE needs them to know how many
// items to fetch. Flags are on only for exactly "yes" in lower case.
TCvSlideshow::TShowInfoCounts TCvSlideshow::ApplyShowInfo(const QStringList& lines) {
    const auto yes = [&](const char* key) { return ValueOf(lines, key).value_or(QString()) == "yes"; };
    const auto text = [&](const char* key) { return ValueOf(lines, key).value_or(QString()); };
    TShowInfoCounts counts;
    counts.FileCount = IntOr(ValueOf(lines, "filecount"), 0);
    bool ok = false;
    const double duration = text("SlideDuration").trimmed().toDouble(&ok);
    // Zero, negative or unreadable durations become 5 seconds; a zero interval would make the
    // timer fire without pause.
    SlideDuration = ok && duration > 0 ? duration : 5.0;
    AudioFileName = text("AudioFileName");
    ShowCaptions = yes("showcaptions");
    FontName = text("FontName").isEmpty() ? QStringLiteral("Verdana") : text("FontName");
    FontBold = yes("FontBold");
    FontItalic = yes("FontItalic");
    FontUnderline = yes("FontUnderline");
    FontSize = IntOr(ValueOf(lines, "FontSize"), 10);
    FontColor = StringToColor(text("FontColor"), Qt::white);
    BackgroundColor = StringToColor(text("BackgroundColor"), Qt::black);
    CaptionLocation = text("CaptionLocation");
    StretchImageDisplay = yes("StretchImageDisplay");
    counts.CaptionCount = IntOr(ValueOf(lines, "CaptionCount"), 0);
    counts.FileNameCount = IntOr(ValueOf(lines, "FileNameCount"), 0);
    return counts;
}

// The result is true when the callback asks to abort. Without a callback, or when it leaves the
// flag alone, work goes on.
bool TCvSlideshow::Progress(double percent) {
    bool abort = false;
    if (OnProgress) {
        OnProgress(abort, percent);
    }
    return abort;
}

void TCvSlideshow::LoadFromEXE() {
    ShowGuard("CvSlideShow.LoadFromEXE: ", [this] {
        QStringList info;
        ExtractStringsFromExe(ExeFile, "ssinfo", info);
        // The settings must come first, since they hold the counts and the music name used below.
        const TShowInfoCounts counts = ApplyShowInfo(info);
        const auto readList = [this](QStringList& into, const QString& kind, int count) {
            into.clear();
            try {
                // A count read from the file is no promise: stop at the first item missing.
                for (int i = 0; i < count; ++i) {
                    QStringList lines;
                    // Items are stored under numbered names: "caption0", "caption1" and so on.
                    // When one fails, those already read stay, so the list may be shorter than its
                    // count and DisplayImage checks its size.
                    ExtractStringsFromExe(ExeFile, kind + QString::number(i), lines);
                    into << QString::fromUtf8(StringListText(lines));
                }
            } catch (const std::exception&) {
                // Captions and names are extras: the show plays with what could be read.
            }
            for (QString& line : into) {
                // Removes one line end from the joined text; line breaks inside a caption stay.
                if (line.endsWith("\r\n")) {
                    line.chop(2);
                }
            }
        };
        readList(Captions, "caption", counts.CaptionCount);
        readList(FileNames, "filename", counts.FileNameCount);
        // Set before the music is unpacked, so a failure there still leaves the slide count and
        // texts loaded.
        SlideCount = counts.FileCount;
        if (!AudioFileName.isEmpty()) {
            // Backslashes are turned first because QFileInfo does not split at them on every
            // platform. Keeping just the last part stops a stored path from leading out of the
            // music folder.
            const QString name = QFileInfo(QString(AudioFileName).replace('\\', '/')).fileName();
            // A private folder of this user: a shared temporary folder could hold a planted file.
            const QString base =
                qEnvironmentVariable("XDG_RUNTIME_DIR", qEnvironmentVariable("TMPDIR", "/tmp"));
            // The folder and its file are removed when this member is replaced or destroyed, so it
            // must live as long as the music plays. The destructor's Stop closes an open player
            // before that.
            FMusicFolder = std::make_unique<QTemporaryDir>(base + "/ambrelis-show-XXXXXX");
            if (!FMusicFolder->isValid() || name.isEmpty() || name == "." || name == "..") {
                throw std::runtime_error("Cannot prepare the music file");
            }
            const QString target = FMusicFolder->filePath(name);
            ExtractFileFromExe(ExeFile, "AudioFile", target);
            AudioFileName = target;
        }
    });
}

void TCvSlideshow::LoadImage(int index) {
    ShowGuard("CvSlideShow.LoadImage: ", [&] {
        // An index out of range keeps the present Image and raises no error.
        if (index < 0 || index >= SlideCount) {
            return;
        }
        // The callback takes precedence over Files. Without it, the picture goes through
        // GetJpegImage, so it appears with the size limit and JPEG quality of an encoded slide. If
        // neither source has the slide, the previous Image remains.
        if (OnLoadImage) {
            OnLoadImage(*this, Image, index);
        } else if (index < Files.size()) {
            Image = QImage::fromData(GetJpegImage(Files[index]), "JPEG");
        }
    });
}

void TCvSlideshow::DisplayImage(int index) {
    ShowGuard("CvSlideShow.DisplayImage: ", [&] {
        if (index < 0 || index >= SlideCount) {
            return;
        }
        // Must precede Invalidate, since the paint handler draws whatever Image holds at that
        // moment.
        LoadImage(index);
        if (PaintBox) {
            // Set again for each slide because Stop removes it.
            PaintBox->SetPaintHandler(
                [this](QPainter& p) { ShowGuard("CvSlideShow.OnPaint: ", [&] { PaintImage(p); }); });
            PaintBox->Invalidate();
        }
        if (CaptionMemo) {
            if (ShowCaptions) {
                const TSlideCaptionStyle style{FontName,      FontSize,  FontBold,       FontItalic,
                                               FontUnderline, FontColor, BackgroundColor};
                // A slide beyond the end of Captions passes nullopt, which differs from a caption
                // that is present but empty.
                CaptionMemo->ShowCaption(style, index < Captions.size() ? std::optional(Captions[index])
                                                                        : std::nullopt);
            } else {
                CaptionMemo->HideCaption();
            }
        }
        if (CounterLabel) {
            if (ShowCaptions) {
                // The first of 12 slides with the name "C:\Pics\Beach.JPG" reads "1 of 12 -
                // beach.jpg". The counter follows the same switch as the captions.
                QString text = QString::number(index + 1) + " of " + QString::number(SlideCount);
                if (index < FileNames.size()) {
                    text +=
                        " - " + QFileInfo(QString(FileNames[index]).replace('\\', '/')).fileName().toLower();
                }
                CounterLabel->ShowCounter(text);
            } else {
                CounterLabel->HideCounter();
            }
        }
        // Called last, when image, caption and counter already belong to this slide.
        if (OnDisplayImage) {
            OnDisplayImage(*this, index);
        }
    });
}

void TCvSlideshow::PaintImage(QPainter& painter) {
    ShowGuard("CvSlideShow.PaintImage: ", [&] {
        const QSize box =
            PaintBox ? PaintBox->ClientSize() : QSize(painter.device()->width(), painter.device()->height());
        // The whole box is filled first, since the slide may leave borders where the previous one
        // would still show.
        painter.fillRect(QRect(QPoint(0, 0), box), BackgroundColor);
        const QRect r = SlideRect(Image.size(), box, StretchImageDisplay);
        if (!r.isEmpty()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(r, Image);
        }
    });
}

void TCvSlideshow::Start() {
    ShowGuard("CvSlideShow.Start: ", [this] {
        // Resuming neither reloads the slide nor sets the interval again; the slide gets a full
        // interval from here.
        if (Paused) {
            if (MediaPlayer && MediaPlayer->IsOpen()) {
                MediaPlayer->Resume();
            }
            Paused = false;
            FTimer->SetEnabled(true);
            return;
        }
        // A count that is already set wins over Files, so one read by LoadFromEXE is kept.
        if (SlideCount == 0 && !Files.isEmpty()) {
            SlideCount = int(Files.size());
        }
        if (SlideCount <= 0) {
            return;
        }
        if (MediaPlayer && !AudioFileName.isEmpty()) {
            MediaPlayer->SetFileName(AudioFileName);
        }
        // The show begins at CurrentIndex, which need not be 0. The music is opened only after
        // this, so it does not start while the first picture is still loading.
        DisplayImage(CurrentIndex);
        if (MediaPlayer && !AudioFileName.isEmpty()) {
            MediaPlayer->Open();
            MediaPlayer->Play();
        }
        Paused = false;
        FTimer->SetInterval(int(std::trunc(SlideDuration * 1000)));
        FTimer->SetEnabled(true);
    });
}

void TCvSlideshow::Pause() {
    ShowGuard("CvSlideShow.Pause: ", [this] {
        // This flag makes the next Start take its resume branch.
        Paused = true;
        if (MediaPlayer && MediaPlayer->IsOpen()) {
            MediaPlayer->Pause();
        }
        FTimer->SetEnabled(false);
    });
}

// CurrentIndex is left alone, so a later fresh Start continues at the same slide.
void TCvSlideshow::Stop() {
    ShowGuard("CvSlideShow.stop: ", [this] {
        if (MediaPlayer && MediaPlayer->FileSet() && MediaPlayer->IsOpen()) {
            MediaPlayer->Stop();
            MediaPlayer->Close();
        }
        FTimer->SetEnabled(false);
        if (PaintBox) {
            PaintBox->SetPaintHandler({});
        }
    });
}

void TCvSlideshow::StepBy(int delta, bool keepTimerState) {
    const bool wasOn = FTimer->Enabled();
    // The timer is off while the picture loads, so loading time does not shorten the slide's
    // display; switching it on again starts a full interval.
    FTimer->SetEnabled(false);
    if (SlideCount > 0) {
        // The added SlideCount makes a negative remainder positive. With 5 slides, stepping back
        // from 0 gives (-1 + 5) % 5 = 4, and stepping on from 4 gives 0. The test above prevents a
        // division by zero.
        CurrentIndex = ((CurrentIndex + delta) % SlideCount + SlideCount) % SlideCount;
    }
    DisplayImage(CurrentIndex);
    // Next and Previous pass false and leave the timer running whatever its state was; StepNext
    // and StepPrevious pass true, so a halted show stays halted while the user browses.
    FTimer->SetEnabled(keepTimerState ? wasOn : true);
}

void TCvSlideshow::Next() {
    ShowGuard("CvSlideShow.Next: ", [this] { StepBy(1, false); });
}

void TCvSlideshow::Previous() {
    ShowGuard("CvSlideShow.Previous: ", [this] { StepBy(-1, false); });
}

void TCvSlideshow::StepNext() {
    StepBy(1, true);
}

void TCvSlideshow::StepPrevious() {
    StepBy(-1, true);
}
