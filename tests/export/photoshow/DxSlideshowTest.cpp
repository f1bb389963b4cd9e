// Photo shows rendered to files and checked with ffprobe and ffmpeg: containers, codecs, rates,
// length, a fade's and a wipe's frames, burnt-in captions, the music's fade-out, a stopped
// render, the errors of bad sources; and the preview's placement and frame dropping.
#include "export/photoshow/DxSlideshow.h"

#include "Library/Utils/pict/PictureModule.h"
#include "ShowFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace showfixtures;

namespace {

// Holds a generator that describes a show and the slideshow that renders it. Tests fill in the
// generator, pass it to Show.LoadShow and then render or preview, so settings such as size and
// captions must be in place before the load.
class DxSlideshowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Generator.PumpMessages = [] {};
        Generator.ImageFormat = 2;
        // Keeps the preview silent. It does not concern rendered files, whose music the tests
        // measure.
        Show.PreviewAudio = false;
    }
    // Pictures of D seconds with transitions of T seconds, as the wizard times them.
    void AddPictures(const std::vector<QColor>& colours, double d, double t, int transition) {
        for (size_t i = 0; i < colours.size(); ++i) {
            TDxSlideshowVideo* v = Generator.AddImage();
            v->FileName = WritePicture(Dir.filePath(QString("p%1.png").arg(i)), {320, 240}, colours[i]);
            const double k = double(i + 1);
            // Neighbouring clips overlap by the transition. With 4 and 1 seconds, three pictures
            // run from 0 to 5, 4 to 9 and 8 to 13, so a show lasts n * d + t seconds.
            v->StartTime = (k - 1) * d;
            v->StopTime = k * d + t;
            v->TransitionStart = (k - 1) * d;
            v->TransitionStop = (k - 1) * d + t;
            v->TransitionId = transition;
            v->Caption = QString("Picture %1").arg(i + 1);
        }
    }
    void AddMusic(const QString& file, double stop, double fade) {
        TDxSlideshowAudio* a = Generator.AddAudio();
        a->AudioFile = file;
        a->StopTime = stop;
        a->FadeStop = stop;
        // The fade is given as a length and stored as a start: music that stops at 13 with a fade
        // of 3 starts fading at 10.
        a->FadeStart = stop - fade;
    }
    QTemporaryDir Dir;
    TPictureModule Module;
    TDxSlideshowXMLGenerator Generator;
    TDxSlideshow Show;
};

TEST_F(DxSlideshowTest, ThreePicturesWithMusicMakeThirteenSecondsThatFadeOut) {
    Generator.Width = 160;
    Generator.Height = 120;
    AddPictures({Qt::red, Qt::green, Qt::blue}, 4, 1, 2);
    // The tune is 20 seconds long, so the show also has to cut it off at 13.
    AddMusic(WriteSineWav(Dir.filePath("tune.wav"), 20), 13, 3);
    Show.LoadShow(Generator);
    const QString avi = Dir.filePath("show.avi");
    ASSERT_TRUE(Show.Generate(avi));
    const TProbe p = Probe(avi);
    EXPECT_EQ(p.Format, "avi");
    EXPECT_EQ(p.Video["codec_name"].toString(), "rawvideo");
    EXPECT_EQ(p.Video["pix_fmt"].toString(), "bgr24");
    EXPECT_EQ(p.Video["r_frame_rate"].toString(), "30000/1001");
    // 13 seconds at 30000/1001 frames a second come to about 389.6, so the file holds 390 whole
    // frames.
    EXPECT_EQ(p.Video["nb_frames"].toString().toInt(), 390);
    EXPECT_EQ(p.Audio["codec_name"].toString(), "pcm_s16le");
    EXPECT_EQ(p.Audio["channels"].toInt(), 2);
    EXPECT_NEAR(p.Duration, 13, 0.1);
    // Halfway through the fade into the second picture: red and green mixed.
    const QImage fade = FrameAt(avi, 4.5);
    ASSERT_FALSE(fade.isNull());
    const QColor mid = fade.pixelColor(80, 60);
    // The second picture's transition runs from 4 to 5, so 4.5 is its middle and both colours
    // stand near half of 255. The margin allows for the exact frame picked.
    EXPECT_NEAR(mid.red(), 128, 25);
    EXPECT_NEAR(mid.green(), 128, 25);
    EXPECT_LT(mid.blue(), 10);
    EXPECT_EQ(FrameAt(avi, 2).pixelColor(80, 60), QColor(Qt::red));
    // The music falls to silence over the last three seconds.
    const double before = RmsLevel(avi, 6, 3);
    const double last = RmsLevel(avi, 10, 3);
    const double end = RmsLevel(avi, 12.5, 0.5);
    EXPECT_LT(last, before - 3) << before << " " << last;
    EXPECT_LT(end, last - 6) << last << " " << end;

    // The same show as Windows Media: the small profile's frame and audio rates.
    const QString wmv = Dir.filePath("show.Wmv");
    ASSERT_TRUE(Show.Generate(wmv));
    const TProbe w = Probe(wmv);
    EXPECT_EQ(w.Format, "asf");
    EXPECT_EQ(w.Video["codec_name"].toString(), "wmv1");
    EXPECT_EQ(w.Video["width"].toInt(), 160);
    EXPECT_EQ(w.Audio["codec_name"].toString(), "wmav2");
    EXPECT_EQ(w.Audio["sample_rate"].toString(), "32000");
    EXPECT_NEAR(w.Duration, 13, 0.3);
}

TEST_F(DxSlideshowTest, HighDefinitionWindowsMediaAndAnyOtherExtensionAsAvi) {
    Generator.Width = 1280;
    Generator.Height = 720;
    // Two pictures of 0.5 seconds and a 0.2-second transition give 1.2 seconds, which keeps
    // encoding at this size short. The music stops at the same point.
    AddPictures({Qt::darkCyan, Qt::yellow}, 0.5, 0.2, 2);
    AddMusic(WriteSineWav(Dir.filePath("tune.wav"), 2), 1.2, 0.3);
    Show.LoadShow(Generator);
    const QString wmv = Dir.filePath("hd.wmv");
    ASSERT_TRUE(Show.Generate(wmv));
    const TProbe w = Probe(wmv);
    EXPECT_EQ(w.Format, "asf");
    EXPECT_EQ(w.Video["codec_name"].toString(), "wmv1");
    EXPECT_EQ(w.Video["width"].toInt(), 1280);
    EXPECT_EQ(w.Video["height"].toInt(), 720);
    EXPECT_EQ(w.Video["r_frame_rate"].toString(), "30000/1001");
    EXPECT_EQ(w.Audio["codec_name"].toString(), "wmav2");
    EXPECT_EQ(w.Audio["channels"].toInt(), 2);
    // The larger frame gets a higher audio rate than the 160-wide show, whose rate was 32000.
    EXPECT_EQ(w.Audio["sample_rate"].toString(), "44100");
    // An extension other than wmv falls back to AVI, although the file keeps the name it was
    // given.
    const QString mpg = Dir.filePath("hd.mpg");
    ASSERT_TRUE(Show.Generate(mpg));
    EXPECT_EQ(Probe(mpg).Format, "avi");
}

TEST_F(DxSlideshowTest, AWipeSplitsTheFrameAndCaptionsAreBurntIn) {
    Generator.Width = 160;
    Generator.Height = 120;
    // Captions are drawn into the prepared pictures, so these settings have to come before
    // LoadShow.
    Generator.DrawCaptions = true;
    Generator.CaptionOpacity = 255;
    Generator.CaptionLocation = 4;
    Generator.CaptionFont.Font.setPointSize(14);
    // Id 3 is the left-to-right bar wipe.
    AddPictures({Qt::blue, Qt::white}, 1, 1, 3);
    Show.LoadShow(Generator);
    const QString avi = Dir.filePath("wipe.avi");
    ASSERT_TRUE(Show.Generate(avi));
    // Halfway (at frame 45 of the 30-frame wipe from 1 s): the left part white, the right blue.
    const QImage mid = FrameAt(avi, 1.5);
    ASSERT_FALSE(mid.isNull());
    // Both samples are taken in the upper part of the frame, clear of the captions, which lie in
    // the lower half.
    EXPECT_EQ(mid.pixelColor(20, 30), QColor(Qt::white));
    EXPECT_EQ(mid.pixelColor(140, 30), QColor(Qt::blue));
    // Counts strongly yellow pixels instead of comparing an image, because letter shapes depend on
    // the installed fonts. The frame at 0.5 shows the blue picture alone, and pure blue cannot
    // pass the colour test.
    int yellow = 0;
    const QImage first = FrameAt(avi, 0.5);
    for (int y = 60; y < 120; ++y) {
        for (int x = 0; x < 160; ++x) {
            const QColor c = first.pixelColor(x, y);
            yellow += c.red() > 200 && c.green() > 200 && c.blue() < 80 ? 1 : 0;
        }
    }
    EXPECT_GT(yellow, 20) << "the caption shows in the lower half";
}

TEST_F(DxSlideshowTest, StopLeavesThePartialFileAndReportsZero) {
    // Large enough that the render is still running when the first progress arrives.
    Generator.Width = 640;
    Generator.Height = 480;
    AddPictures({Qt::red, Qt::green, Qt::blue, Qt::gray}, 4, 1, 2);
    Show.LoadShow(Generator);
    std::vector<double> reported;
    Show.OnProgress = [&](double p) {
        reported.push_back(p);
        // Stop is called from inside the render's own progress report. Reports of 0 are passed
        // over, and one of them is the final report that marks the stopped render.
        if (p > 0) {
            Show.Stop();
        }
    };
    const QString avi = Dir.filePath("stopped.wmv");
    // A stop is not an error: Generate returns false without throwing, and what was written so far
    // stays on disk. The full show would last 4 * 4 + 1 = 17 seconds.
    EXPECT_FALSE(Show.Generate(avi));
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), 0);
    EXPECT_TRUE(QFileInfo(avi).size() > 0);
    EXPECT_LT(Probe(avi).Duration, 16);
}

TEST_F(DxSlideshowTest, BadSourcesGiveAClearMessage) {
    Generator.Width = 160;
    Generator.Height = 120;
    AddPictures({Qt::red}, 1, 0.5, 0);
    const QString junk = Dir.filePath("song.mp3");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    // Closed before the load so that the bytes are on disk. They form no music in spite of the
    // name, and decoding must fail.
    f.close();
    AddMusic(junk, 1.5, 0.5);
    try {
        Show.LoadShow(Generator);
        ADD_FAILURE() << "an undecodable music file loads";
    } catch (const std::exception& e) {
        // The message has to name the file, since a show can draw on many sources.
        EXPECT_TRUE(QString(e.what()).contains("song.mp3")) << e.what();
    }
    // The failed load must not spoil the slideshow: with the music removed, the same object loads
    // the same pictures.
    Generator.Audios.clear();
    Show.LoadShow(Generator);
    // The prepared picture is removed after loading, so the error comes from the render and has to
    // name that file, not the source.
    QFile::remove(Generator.Videos[0]->ResizedFile);
    try {
        Show.Generate(Dir.filePath("gone.avi"));
        ADD_FAILURE() << "a source gone before the render renders";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString(e.what()).startsWith("Error generating video output file: ")) << e.what();
        EXPECT_TRUE(QString(e.what()).contains(Generator.Videos[0]->ResizedFile)) << e.what();
    }
}

TEST(PreviewPlacementTest, NativeSizeCentredInALargerPanelElseFitted) {
    const struct {
        // A video smaller than the panel keeps its size: 320 in 640 leaves 160 on the left.
        // Otherwise it is fitted, and the side that fills the panel starts at 1 and is one pixel
        // shorter, as in 639 of 640; an equal size counts as fitted. A video without a size is
        // placed as 320x240.
        QSize Video, Panel;
        QRect Placed;
    } cases[] = {
        {{320, 240}, {640, 480}, {160, 120, 320, 240}}, {{320, 240}, {321, 241}, {0, 0, 320, 240}},
        {{1280, 720}, {640, 480}, {1, 60, 639, 360}},   {{640, 480}, {640, 480}, {1, 0, 639, 480}},
        {{480, 640}, {640, 480}, {140, 1, 360, 479}},   {{0, 0}, {400, 300}, {40, 30, 320, 240}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PreviewPlacement(c.Video, c.Panel), c.Placed) << c.Video.width() << "x" << c.Panel.width();
    }
}

TEST_F(DxSlideshowTest, PreviewShowsTheFrameDueAndDropsLateOnes) {
    Generator.Width = 160;
    Generator.Height = 120;
    AddPictures({Qt::red, Qt::green}, 1, 0.5, 2);
    Show.LoadShow(Generator);
    TPhotoShowPanel panel;
    Show.DisplayCanvas = &panel;
    qint64 now = 1000;
    // Time comes from this variable, in milliseconds, so the test decides how much passes between
    // ticks and never has to wait.
    Show.Clock = [&] { return now; };
    // The first frame is drawn at once, without a tick, which is why one later tick brings
    // FramesShown to 2.
    Show.Preview();
    EXPECT_TRUE(Show.IsActive());
    EXPECT_EQ(panel.Frame().pixelColor(80, 60), QColor(Qt::red));
    now += 1200; // a slow step: 36 frames due, one drawn
    Show.PreviewTick();
    EXPECT_EQ(Show.FramesShown(), 2);
    EXPECT_EQ(Show.FramesDue(), 36);
    Show.Pause();
    // Five seconds pass while paused and must not count. If they did, the show of 2.5 seconds
    // would be over at the next tick.
    now += 5000;
    Show.PreviewTick();
    EXPECT_EQ(Show.FramesShown(), 2) << "paused";
    Show.Resume();
    // The show's time is now 1.2 + 0.6 = 1.8 seconds. The transition ended at 1.5, so the frame is
    // pure green.
    now += 600;
    Show.PreviewTick();
    EXPECT_EQ(panel.Frame().pixelColor(80, 60), QColor(Qt::green));
    now += 2000;
    Show.PreviewTick();
    EXPECT_FALSE(Show.IsActive()) << "the preview ends with the show";
    // A slideshow that has loaded nothing must refuse to preview by throwing.
    TDxSlideshow bare;
    EXPECT_THROW(bare.Preview(), std::exception);
}

} // namespace
