// The video frame chooser on clips made with ffmpeg's test source.
#include "dialogs/viewer/ChooseVideoFrame.h"
#include "DialogFixtures.h"
#include "common/PersonClick.h"
#include "controls/viewer/PicViewer.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>

using dialogfixtures::WhenShown;

namespace {

// Opens the chooser on generated clips and checks how a position in seconds, the track bar's
// percentage and the poster-frame choice turn into one another. The two clips are made once for
// the suite and shared through static members; if they could not be made, each test skips. Some
// tests build the form and call FormShow themselves, while others go through ChooseVideoFrame,
// which blocks in its dialog and therefore needs its actions registered beforehand. A result of -1
// stands for the poster frame.
class ChooseVideoFrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Held by pointer so that the directory is made when the suite starts and removed when it
        // ends, not at program exit.
        Dir = new QTemporaryDir;
        if (QFile::exists("/usr/bin/ffmpeg")) {
            // Lengths of 12.5 and 20 seconds: the first shows the decimal in the label, the second
            // makes one step of the track bar 0.2 seconds.
            Clip12 = MakeClip("clip12.mp4", 12.5);
            Clip20 = MakeClip("clip20.mp4", 20);
        }
    }
    static void TearDownTestSuite() {
        delete Dir;
        Dir = nullptr;
    }
    void SetUp() override {
        if (Clip20.isEmpty()) {
            GTEST_SKIP() << "ffmpeg makes the clips and is not installed";
        }
    }

    static QString MakeClip(const QString& name, double seconds) {
        const QString path = Dir->filePath(name);
        const int rc = QProcess::execute("/usr/bin/ffmpeg",
                                         {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                          "testsrc=size=320x240:rate=25:duration=" + QString::number(seconds),
                                          "-pix_fmt", "yuv420p", path});
        // An empty path marks a clip that could not be made, which SetUp turns into a skip.
        return rc == 0 ? path : QString();
    }

    static QTemporaryDir* Dir;
    static QString Clip12;
    static QString Clip20;
};

QTemporaryDir* ChooseVideoFrameTest::Dir = nullptr;
QString ChooseVideoFrameTest::Clip12;
QString ChooseVideoFrameTest::Clip20;

TEST_F(ChooseVideoFrameTest, ShowingSetsTheChoiceTheTrackBarAndTheDuration) {
    struct Case {
        QString* Clip;
        double Position;
        bool Poster;
        int Track;
        QString Duration;
    };
    // Position -1 selects the poster frame and leaves the track bar at 0. For the 20-second clip
    // 5.0 is 5 / 20 = 25 percent, and its very end is 100.
    for (const Case& c : {Case{&Clip12, -1, true, 0, "Duration: 12.5 secs"},
                          Case{&Clip20, 5.0, false, 25, "Duration: 20.0 secs"},
                          Case{&Clip20, 20.0, false, 100, "Duration: 20.0 secs"}}) {
        TFormChooseVideoFrame form(*c.Clip, c.Position);
        form.FormShow();
        EXPECT_EQ(form.rbUsePosterFrame->isChecked(), c.Poster) << c.Position;
        EXPECT_EQ(form.rbManual->isChecked(), !c.Poster);
        EXPECT_EQ(form.TrackBar1->isEnabled(), !c.Poster);
        EXPECT_EQ(form.LblFrame->isEnabled(), !c.Poster);
        EXPECT_EQ(form.LblDuration->isEnabled(), !c.Poster);
        EXPECT_EQ(form.TrackBar1->value(), c.Track);
        EXPECT_EQ(form.LblDuration->text(), c.Duration);
        // 320 is the width of the generated clip, so a frame has really been decoded in each case,
        // the poster choice included.
        EXPECT_EQ(form.Viewer->ImageBox().ImageWidth(), 320) << "the frame is on show";
    }
}

TEST_F(ChooseVideoFrameTest, SwitchingToManualEnablesTheFrameControls) {
    TFormChooseVideoFrame form(Clip12, -1);
    form.show();
    EXPECT_TRUE(testsupport::clickOn(form.rbManual));
    EXPECT_TRUE(form.TrackBar1->isEnabled());
    EXPECT_TRUE(testsupport::clickOn(form.rbUsePosterFrame));
    EXPECT_FALSE(form.TrackBar1->isEnabled());
}

TEST_F(ChooseVideoFrameTest, TheEntryReturnsWhatTheButtonsSay) {
    struct Case {
        const char* Name;
        double Given;
        std::function<void(TFormChooseVideoFrame&)> Act;
        double Expected;
    };
    // On the 20-second clip 50 percent is 10 seconds. Ok returns -1 for the poster frame; Cancel
    // and closing the window return the given value whatever was changed before.
    const std::vector<Case> cases{
        {"Ok after moving to 50", 5.0,
         [](TFormChooseVideoFrame& f) {
             f.TrackBar1->setValue(50);
             EXPECT_TRUE(testsupport::clickOn(f.BtnOk));
         },
         10.0},
        {"Ok with the poster frame", 5.0,
         [](TFormChooseVideoFrame& f) {
             EXPECT_TRUE(testsupport::clickOn(f.rbUsePosterFrame));
             EXPECT_TRUE(testsupport::clickOn(f.BtnOk));
         },
         -1.0},
        {"Cancel after changes", 5.0,
         [](TFormChooseVideoFrame& f) {
             f.TrackBar1->setValue(80);
             EXPECT_TRUE(testsupport::clickOn(f.rbUsePosterFrame));
             EXPECT_TRUE(testsupport::clickOn(f.BtnCancel));
         },
         5.0},
        {"Cancel from the poster frame", -1.0,
         [](TFormChooseVideoFrame& f) {
             EXPECT_TRUE(testsupport::clickOn(f.rbManual));
             f.TrackBar1->setValue(80);
             EXPECT_TRUE(testsupport::clickOn(f.BtnCancel));
         },
         -1.0},
        {"closing the window", 7.5, [](TFormChooseVideoFrame& f) { f.close(); }, 7.5},
    };
    for (const Case& c : cases) {
        // The action has to be registered first, because the call on the next line does not return
        // until the dialog closes.
        WhenShown<TFormChooseVideoFrame>(c.Act);
        // The tolerance is a little more than one frame, which at 25 frames a second lasts 0.04
        // seconds.
        EXPECT_NEAR(ChooseVideoFrame(Clip20, c.Given), c.Expected, 0.05) << c.Name;
    }
}

TEST_F(ChooseVideoFrameTest, AVideoThatCannotBeOpenedOffersOnlyItsOwnFrame) {
    const QString broken = Dir->filePath("broken.mp4");
    // The file exists but holds no video, which sets this case apart from a missing file.
    ASSERT_TRUE(testsupport::writeFile(broken, QByteArray(4096, 'x')));
    TFormChooseVideoFrame form(broken, 5.0);
    form.FormShow();
    EXPECT_EQ(form.LblDuration->text(), "Error loading video");
    EXPECT_TRUE(form.rbUsePosterFrame->isChecked());
    EXPECT_EQ(form.TrackBar1->value(), 0);
    EXPECT_EQ(form.Duration(), 0);

    WhenShown<TFormChooseVideoFrame>(
        [](TFormChooseVideoFrame& f) { EXPECT_TRUE(testsupport::clickOn(f.BtnOk)); });
    // Ok gives the poster frame although 5.0 was passed in, because no other choice was offered.
    EXPECT_EQ(ChooseVideoFrame(broken, 5.0), -1.0);
}

TEST_F(ChooseVideoFrameTest, AMissingFileShowsNothingAndKeepsThePosition) {
    // The position comes back exactly, without a dialog, so nothing is registered to close one.
    EXPECT_EQ(ChooseVideoFrame(Dir->filePath("gone.mp4"), 3.25), 3.25);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(ChooseVideoFrameTest, MovingTheTrackBarShowsTheFrameAtThatPosition) {
    TFormChooseVideoFrame form(Clip20, 0.0);
    form.FormShow();
    QImage first;
    ASSERT_TRUE(form.Viewer->ImageBox().CopyToBitmap(first));
    // Setting the value has to load the new frame by itself; 50 percent of 20 seconds is the
    // position 10.
    form.TrackBar1->setValue(50);
    EXPECT_NEAR(form.Position(), 10.0, 0.05);
    QImage middle;
    ASSERT_TRUE(form.Viewer->ImageBox().CopyToBitmap(middle));
    ASSERT_FALSE(middle.isNull());
    EXPECT_NE(first, middle) << "testsrc's counter differs between 0 s and 10 s";
}

} // namespace
