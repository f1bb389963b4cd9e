// Screenshots of the slide show with its task bar, the video frame chooser, the PDF reader
// warning and the raw-decoder notice, for people to look at (docs/screenshots). Taken when
// AMBRELIS_SLIDES_SCREENSHOTS names a folder; run under Xvfb (1280x800) with QT_QPA_PLATFORM=xcb.
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "dialogs/slideshow/SlideShow.h"
#include "dialogs/slideshow/SlideShowTaskbar.h"
#include "dialogs/viewer/ChooseVideoFrame.h"
#include "dialogs/viewer/DownloadCodecs.h"
#include "dialogs/viewer/PDFViewerWarning.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>

namespace {

// Paints or generates its own input, opens four dialogs one after another and writes a picture of
// each to the folder named by an environment variable. Without that variable the test skips before
// it creates anything. The inputs, a JPEG landscape and an ffmpeg test clip, live in a temporary
// directory, while the PNG files go to the named folder and stay there. Each window is shown,
// given ten rounds of event processing and then grabbed, so it has to be fully set up before it is
// saved.
void SettleShow() {
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
    }
}

// A landscape of sky, hills and sun: something to look at behind the task bar.
QString WriteLandscape(const QString& path) {
    QImage image(1600, 1000, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 1000);
    sky.setColorAt(0, QColor(60, 110, 190));
    sky.setColorAt(0.6, QColor(250, 190, 120));
    p.fillRect(image.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 230, 150));
    p.drawEllipse(QPointF(1100, 520), 110, 110);
    p.setBrush(QColor(40, 90, 60));
    p.drawEllipse(QRectF(-300, 650, 1300, 700));
    p.setBrush(QColor(30, 70, 45));
    p.drawEllipse(QRectF(600, 700, 1400, 700));
    // Painting ends before the image is encoded, so the painter no longer holds the image when it
    // is read.
    p.end();
    image.save(path, "JPEG", 90);
    return path;
}

TEST(SlideShowScreenshotsTest, SlideShowFrameChooserAndNotices) {
    const QString folder = qEnvironmentVariable("AMBRELIS_SLIDES_SCREENSHOTS");
    if (folder.isEmpty()) {
        GTEST_SKIP() << "AMBRELIS_SLIDES_SCREENSHOTS names no folder";
    }
    QDir().mkpath(folder);
    QTemporaryDir dir;
    TPictureModule module;
    const auto save = [&](QWidget& widget, const QString& name) {
        widget.show();
        widget.raise();
        SettleShow();
        EXPECT_TRUE(widget.grab().save(folder + "/" + name, "PNG")) << name.toStdString();
    };

    // The show gets a bare pointer to this record; being declared before the show, the record is
    // destroyed after it.
    auto pict = TPict::CreateWithInit(WriteLandscape(dir.filePath("evening-hills.jpg")));
    pict->caption = "Evening over the hills";
    TFormSlideShow show;
    TSlideShowPrefs prefs;
    prefs.SSUseCap = true;
    prefs.SSUseFname = true;
    prefs.FontSize = 14;
    // The preferences are captured by value, so they must be complete before this line.
    show.ReadPrefs = [prefs] { return prefs; };
    // A plain show() in place of the modal loop lets StartShow return, so that the test can go on
    // to grab the window.
    show.RunModal = [](TFormSlideShow& s) { s.show(); };
    show.StartShow({pict.get()}, nullptr, QString(), 0);
    SettleShow();
    // The handler is called directly instead of waiting for its timer, so the picture is on the
    // page before the grab.
    show.TimerDisplayTimer();
    show.ShowSlideShowTaskBar();
    save(show, "slide-show.png");
    show.StopSlideShow();

    const QString clip = dir.filePath("clip.mp4");
    // The call blocks until ffmpeg exits; the chooser needs a finished clip longer than the 5
    // seconds it is opened at.
    ASSERT_EQ(QProcess::execute("/usr/bin/ffmpeg",
                                {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                 "testsrc=size=640x360:rate=25:duration=12.5", "-pix_fmt", "yuv420p", clip}),
              0);
    TFormChooseVideoFrame chooser(clip, 5.0);
    save(chooser, "dialog-choose-video-frame.png");
    chooser.reject();

    // No such file is written: the warning is given a path and no more.
    TFormPDFWarning pdf(dir.filePath("report.pdf"));
    save(pdf, "dialog-pdf-warning.png");
    pdf.reject();

    TFormDownloadCodecs codecs;
    save(codecs, "dialog-raw-codec-notice.png");
    codecs.reject();
}

} // namespace
