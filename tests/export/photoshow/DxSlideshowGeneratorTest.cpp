// The show generator: pictures prepared on black frames of the show's size, the timeline text
// it writes (transitions, music and its fade), the durations fitted to music, and the Windows
// Media profiles.
#include "export/photoshow/DxSlideshowGenerator.h"
#include "export/photoshow/DxTimeLine.h"

#include "Library/Utils/pict/PictureModule.h"
#include "ShowFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace showfixtures;

namespace {

// Gives each test a fresh generator and folder, so clips, prepared files and settings do not carry
// over between tests.
class DxSlideshowGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        Generator.PumpMessages = [] {};
        Generator.ImageFormat = 2;
        // The random source is reached through the class, not through one generator. Reseeding
        // before each test makes the transitions drawn for id 1 repeatable whatever ran earlier.
        TDxSlideshowXMLGenerator::Random().seed(7);
    }
    TDxSlideshowVideo* Add(const QString& name, QSize size, QColor colour, int transition = 2) {
        TDxSlideshowVideo* v = Generator.AddImage();
        v->FileName = WritePicture(Dir.filePath(name), size, colour);
        // Read after AddImage, so the first clip gets k = 1. Clips start 4 seconds apart and last
        // 5: the first runs from 0 to 5, the second from 4 to 9, and the second's transition fills
        // the shared second from 4 to 5.
        const int k = int(Generator.Videos.size());
        v->StartTime = (k - 1) * 4;
        v->StopTime = k * 4 + 1;
        v->TransitionStart = (k - 1) * 4;
        v->TransitionStop = (k - 1) * 4 + 1;
        v->TransitionId = transition;
        return v;
    }
    QTemporaryDir Dir;
    TPictureModule Module;
    TDxSlideshowXMLGenerator Generator;
};

TEST_F(DxSlideshowGeneratorTest, PicturesArePreparedCentredOnBlackAndNeverEnlarged) {
    const struct {
        // The picture is shrunk to fit and never enlarged. 4000x3000 in 1280x720 is limited by
        // height: 720/3000 gives 960x720. 300x100 in 160x120 is limited by width: 160/300 gives a
        // height of 53.3, cut to 53.
        QSize Picture, Frame, Placed;
    } cases[] = {
        {{100, 80}, {640, 480}, {100, 80}},
        {{4000, 3000}, {1280, 720}, {960, 720}},
        {{300, 100}, {160, 120}, {160, 53}},
    };
    for (const auto& c : cases) {
        // Each round reads Videos[0], so the previous round's clip has to go first.
        Generator.Clear();
        Generator.Width = c.Frame.width();
        Generator.Height = c.Frame.height();
        Add("p.png", c.Picture, Qt::white);
        Generator.PrepareImages();
        const QImage made(Generator.Videos[0]->ResizedFile);
        ASSERT_EQ(made.size(), c.Frame);
        // Where the picture should lie, using whole-number halves of the spare room. For 100x80 in
        // 640x480 that is x = 270 and y = 200; for 160x53 in 160x120 it is y = 33.
        const QRect placed(
            QPoint((c.Frame.width() - c.Placed.width()) / 2, (c.Frame.height() - c.Placed.height()) / 2),
            c.Placed);
        EXPECT_EQ(QColor(made.pixel(placed.center())), QColor(Qt::white));
        // One pixel inside the corner must still be white. Together with the black samples two
        // pixels outside, this pins the edge while allowing for a slightly softened border.
        EXPECT_EQ(QColor(made.pixel(placed.left() + 1, placed.top() + 1)).lightness(), 255);
        // A picture that fills the width has no bar at the side, and the sample two pixels to the
        // left would fall outside the image. The test on top does the same for the height.
        if (placed.left() > 0) {
            EXPECT_EQ(QColor(made.pixel(placed.left() - 2, placed.center().y())), QColor(Qt::black));
        }
        if (placed.top() > 0) {
            EXPECT_EQ(QColor(made.pixel(placed.center().x(), placed.top() - 2)), QColor(Qt::black));
        }
    }
}

TEST_F(DxSlideshowGeneratorTest, PreparingAgainRemakesOnlyChangedPicturesAndProgressStaysWithin100) {
    Add("a.png", {64, 48}, Qt::red)->Caption = "one";
    Add("b.png", {64, 48}, Qt::green)->Caption = "two";
    Add("c.png", {64, 48}, Qt::blue)->Caption = "three";
    Generator.Width = 160;
    Generator.Height = 120;
    Generator.PrepareImages();
    // The names are kept to tell later whether a file was reused or made anew.
    QStringList first;
    for (const auto& v : Generator.Videos) {
        first << v->ResizedFile;
        EXPECT_TRUE(QFileInfo(v->ResizedFile).isFile());
        EXPECT_TRUE(v->ResizedFile.startsWith(QDir::tempPath()) || v->ResizedFile.contains("amv"));
    }
    std::vector<double> reported;
    // Attached after the first preparation, so the list holds reports from the later calls alone.
    Generator.OnProgress = [&](double p) { reported.push_back(p); };
    Generator.PrepareImages();
    EXPECT_TRUE(reported.empty()) << "nothing changed, nothing made";
    // A different caption is enough to make a prepared picture outdated. The other two clips must
    // keep their files.
    Generator.Videos[2]->Caption = "changed";
    Generator.PrepareImages();
    EXPECT_EQ(Generator.Videos[0]->ResizedFile, first[0]);
    EXPECT_EQ(Generator.Videos[1]->ResizedFile, first[1]);
    EXPECT_NE(Generator.Videos[2]->ResizedFile, first[2]);
    EXPECT_FALSE(QFileInfo(first[2]).exists()) << "the outdated file goes";
    // Progress is measured against the pictures that need work, not against the whole show: one of
    // one gives 100, where one of three would give 33.
    EXPECT_EQ(reported, std::vector<double>{100.0}) << "one picture of one to prepare";
    // The path is copied first, so the check does not depend on what the deletion does to the
    // clip's own field.
    const QString made = Generator.Videos[0]->ResizedFile;
    Generator.DeletePreparedFiles();
    EXPECT_FALSE(QFileInfo(made).exists());
}

TEST_F(DxSlideshowGeneratorTest, TimelineTextFollowsTheShow) {
    // Each case: the transition ids, transition to the first picture, music fade, and what the
    // text must and must not hold.
    const struct {
        // Id 0 stands for no transition and id 1 for a random one; other ids name a fixed
        // transition. A FadeStart of 0 means the music has no fade.
        std::vector<int> Ids;
        bool ToFirst;
        bool Music;
        double FadeStart;
        QStringList Has, HasNot;
    } cases[] = {
        {{2, 2}, false, false, 0, {"16B280C5"}, {"type=\"audio\""}},
        {{0, 0, 0}, true, false, 0, {}, {"<transition"}},
        {{1, 1}, true, false, 0, {"dE75D012", "MaskNum"}, {}},
        {{2, 38}, false, true, 6, {"type=\"audio\"", "mstart=\"0\"", "time=\"3\"", "value=\"102\""}, {}},
        {{2}, false, true, 0, {"type=\"audio\""}, {"<effect"}},
    };
    for (const auto& c : cases) {
        Generator.Clear();
        Generator.TransitionToFirst = c.ToFirst;
        for (size_t i = 0; i < c.Ids.size(); ++i) {
            Add(QString("p%1.png").arg(i), {32, 24}, Qt::gray, c.Ids[i]);
        }
        if (c.Music) {
            // The music file is never written. Producing the text does not open it, so a path is
            // enough. In the case with a fade from 6 to 9 the ramp is written as a time of 3.
            TDxSlideshowAudio* a = Generator.AddAudio();
            a->AudioFile = Dir.filePath("m.wav");
            a->StopTime = 9;
            a->FadeStart = c.FadeStart;
            a->FadeStop = 9;
        }
        const QString text = Generator.GenerateXML();
        for (const QString& s : c.Has) {
            EXPECT_TRUE(text.contains(s)) << s.toStdString() << "\n" << text.toStdString();
        }
        for (const QString& s : c.HasNot) {
            EXPECT_FALSE(text.contains(s)) << s.toStdString();
        }
        const int transitions = int(text.count("<transition"));
        // Counts the transitions the text should hold: none for id 0, and none for the first clip
        // unless TransitionToFirst is on. The ids 2 and 38 without it give 1; the ids 1 and 1 with
        // it give 2.
        int expected = 0;
        for (size_t i = 0; i < c.Ids.size(); ++i) {
            expected += c.Ids[i] != 0 && (i > 0 || c.ToFirst) ? 1 : 0;
        }
        EXPECT_EQ(transitions, expected);
        // The random id is replaced in the clip itself, by one of the table's own.
        for (const auto& v : Generator.Videos) {
            // Id 1 must be gone once the text has been generated, so a later generation from the
            // same clip keeps the transition that was drawn. Id 0 stays as it is and passes both
            // checks.
            EXPECT_NE(v->TransitionId, 1);
            EXPECT_LE(v->TransitionId, 134);
        }
    }
}

// Compares the whole text, character by character, for clips filled in by hand. Nothing is
// prepared or read from disk, so the prepared names and sizes are set directly.
TEST_F(DxSlideshowGeneratorTest, GoldenTimelineTextWithAccentedNamesAsReferences) {
    Generator.Width = 640;
    Generator.Height = 480;
    TDxSlideshowVideo* a = Generator.AddImage();
    // The source name does not appear in the expected text. The timeline refers to the prepared
    // file.
    a->FileName = "/pics/Café & bar.jpg";
    a->ResizedFile = "/tmp/amv0.bmp";
    a->StopTime = 5;
    // The first clip has a transition, but TransitionToFirst is left off, so the expected first
    // track holds none.
    a->TransitionId = 2;
    a->TransitionStop = 1;
    a->MadeWidth = 640;
    a->MadeHeight = 480;
    TDxSlideshowVideo* b = Generator.AddImage();
    b->FileName = "/pics/Zoë.jpg";
    b->ResizedFile = "/tmp/Zoë.bmp";
    b->MadeWidth = 640;
    b->MadeHeight = 480;
    b->StartTime = 4;
    b->StopTime = 9.5;
    b->TransitionStart = 4;
    b->TransitionStop = 5.25;
    // Id 12 comes out as a mask wipe whose MaskNum is 22: the id is looked up, not written as it
    // stands.
    b->TransitionId = 12;
    TDxSlideshowAudio* m = Generator.AddAudio();
    m->AudioFile = "/music/song.mp3";
    m->StopTime = 9.5;
    // The ramp's time counts from the start of the effect: 9.5 - 6.5 = 3, not 9.5.
    m->FadeStart = 6.5;
    m->FadeStop = 9.5;
    // Lines end in CR and LF. The "ë" in the prepared name is written as the reference &#235;, its
    // character code, which keeps the text plain ASCII.
    const QString expected =
        "<timeline>\r\n"
        " <group type=\"video\" bitdepth=\"24\" framerate=\"29.97\" width=\"640\" height=\"480\">\r\n"
        "  <track>\r\n"
        "   <clip start=\"0\" stop=\"5\" src=\"/tmp/amv0.bmp\" stretchmode=\"PreserveAspectRatio\"/>\r\n"
        "  </track>\r\n"
        "  <track>\r\n"
        "   <clip start=\"4\" stop=\"9.5\" src=\"/tmp/Zo&#235;.bmp\" "
        "stretchmode=\"PreserveAspectRatio\"/>\r\n"
        "   <transition start=\"4\" stop=\"5.25\" clsid=\"{dE75D012-7A65-11D2-8CEA-00A0C9441E20}\">\r\n"
        "    <param name=\"MaskNum\" value=\"22\"/>\r\n"
        "   </transition>\r\n"
        "  </track>\r\n"
        " </group>\r\n"
        " <group type=\"audio\">\r\n"
        "  <track>\r\n"
        "   <clip start=\"0\" stop=\"9.5\" src=\"/music/song.mp3\" mstart=\"0\"/>\r\n"
        "   <effect start=\"6.5\" stop=\"9.5\" clsid=\"{036A9790-C153-11D2-9EF7-006008039E37}\">\r\n"
        "    <param name=\"vol\" value=\"1.0\">\r\n"
        "     <linear time=\"3\" value=\"0.0\"/>\r\n"
        "    </param>\r\n"
        "   </effect>\r\n"
        "  </track>\r\n"
        " </group>\r\n"
        "</timeline>\r\n";
    const QString text = Generator.GenerateXML();
    EXPECT_EQ(text.toStdString(), expected.toStdString());
    // Read back, the names and times are the show's own.
    const TEdTimeline t = ReadXtl(text);
    // Reading must turn the reference back into the letter, or the renderer would look for a file
    // that does not exist.
    EXPECT_EQ(t.VideoGroup()->Tracks[1].Clips[0].Source, QString("/tmp/Zoë.bmp"));
    EXPECT_EQ(t.VideoGroup()->Tracks[1].Transitions[0].MaskNum, 22);
    EXPECT_DOUBLE_EQ(t.AudioGroup()->Tracks[0].Envelopes[0].RampTime, 3);
    // A name with an ampersand survives the round trip.
    a->ResizedFile = "/tmp/A & \"B\" <c>.bmp";
    // Quotes and angle brackets would end the attribute or the tag if they were written as they
    // are, so the name tests their escaping along with the ampersand.
    EXPECT_EQ(ReadXtl(Generator.GenerateXML()).VideoGroup()->Tracks[0].Clips[0].Source,
              QString("/tmp/A & \"B\" <c>.bmp"));
}

TEST_F(DxSlideshowGeneratorTest, DurationsFitTheMusic) {
    const QString song = WriteSineWav(Dir.filePath("song.wav"), 60);
    EXPECT_NEAR(TDxSlideshowAudio::GetAudioDuration(song), 60, 0.05);
    // A file that cannot be found gives a length of 0 and no exception.
    EXPECT_EQ(TDxSlideshowAudio::GetAudioDuration(Dir.filePath("none.mp3")), 0);
    for (int i = 0; i < 10; ++i) {
        // The clips have no file names: fitting the durations needs their number, not their
        // pictures.
        Generator.AddImage();
    }
    TDxSlideshowAudio* a = Generator.AddAudio();
    a->AudioFile = song;
    a->FadeStart = 57;
    a->FadeStop = 60;
    // Takes the length from the music file; the clip's StopTime was not set. Sixty seconds over
    // ten pictures make 6 each, and half of the 1-second transition is added where a picture meets
    // a neighbour. So the first stops at 6.5 and the last starts at 60 - 6 - 0.5 = 53.5.
    Generator.ComputeAutoDurations(1);
    const auto& v = Generator.Videos;
    EXPECT_NEAR(v[0]->StartTime, 0, 0.01);
    EXPECT_NEAR(v[0]->StopTime, 6.5, 0.01);
    EXPECT_NEAR(v[9]->StartTime, 53.5, 0.01);
    EXPECT_NEAR(v[9]->StopTime, 60, 0.01);
    EXPECT_NEAR(v[9]->TransitionStart, 53.5, 0.01);
    // The last picture's transition takes the first second of its clip, from 53.5 to 54.5, which
    // is the stretch it shares with the picture before.
    EXPECT_NEAR(v[9]->TransitionStop, 54.5, 0.01);
    EXPECT_EQ(a->FadeStart, 0) << "fitted music has no fade";
}

// A golden file that cannot be opened reads as empty text, so the comparison fails and prints the
// full profile instead of passing unnoticed.
QString Golden(const QString& name) {
    QFile f(QString(PHOTOSHOW_GOLDEN_DIR) + "/" + name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST_F(DxSlideshowGeneratorTest, GoldenWindowsMediaProfiles) {
    // Four widths at a 4:3 shape, each with and without music, make eight files, from
    // profile-160.txt to profile-1024-audio.txt.
    for (int width : {160, 320, 640, 1024}) {
        for (bool audio : {false, true}) {
            const QString name = QString("profile-%1%2.txt").arg(width).arg(audio ? "-audio" : "");
            const QString text = WMProfileText(width, width * 3 / 4, audio);
            // With the variable set, the stored files are overwritten and then compared with what
            // was just written, so such a run checks nothing. Run again without it and look at the
            // changes in the files.
            if (qEnvironmentVariableIsSet("PHOTOSHOW_WRITE_GOLDEN")) {
                // The file object ends with this block, which closes it. Golden can then read the
                // complete text below.
                QFile f(QString(PHOTOSHOW_GOLDEN_DIR) + "/" + name);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(text.toUtf8());
            }
            EXPECT_EQ(text.toStdString(), Golden(name).toStdString()) << name.toStdString();
        }
    }
}

} // namespace
