// The timeline text read back into groups, tracks, clips, transitions and volume envelopes, the
// errors of a broken text, and the check of the files a timeline names.
#include "platform/editing/EditTimeline.h"
#include "platform/editing/AudioSource.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

namespace {

// Neighbouring clips overlap by one second, 4 to 5 and 8 to 9, and the transitions lie exactly
// there. The text also covers a character reference in a path and a clsid in mixed case.
const char* const Sample = R"(<timeline>
 <group type="video" bitdepth="24" framerate="29.97" width="640" height="480">
  <track><clip start="0" stop="5" src="/a.bmp" stretchmode="PreserveAspectRatio"/></track>
  <track><clip start="4" stop="9" src="/b.bmp"/>
   <transition start="4" stop="5" clsid="{16B280C5-EE70-11D1-9066-00C04FD9189D}"/></track>
  <track><clip start="8" stop="13" src="/c&#233;.bmp"/>
   <transition start="8" stop="9" clsid="{dE75D012-7A65-11D2-8CEA-00A0C9441E20}"><param name="MaskNum" value="119"/></transition></track>
 </group>
 <group type="audio">
  <track><clip start="0" stop="13" src="/m.wav" mstart="0"/>
   <effect start="10" stop="13" clsid="{036A9790-C153-11D2-9EF7-006008039E37}"><param name="vol" value="1.0"><linear time="3" value="0.0"/></param></effect></track>
 </group>
</timeline>)";

TEST(EditTimelineTest, ReadsGroupsTracksClipsTransitionsAndEnvelopes) {
    const TEdTimeline t = ReadXtl(Sample);
    // Has to stop the test on failure, as the group pointers are dereferenced below.
    ASSERT_EQ(t.Groups.size(), 2u);
    const TEdGroup& v = *t.VideoGroup();
    EXPECT_EQ(v.Width, 640);
    EXPECT_EQ(v.Height, 480);
    ASSERT_EQ(v.Tracks.size(), 3u);
    EXPECT_TRUE(v.Tracks[0].Transitions.empty());
    EXPECT_TRUE(v.Tracks[1].Transitions.at(0).Fade);
    EXPECT_FALSE(v.Tracks[2].Transitions.at(0).Fade);
    EXPECT_EQ(v.Tracks[2].Transitions[0].MaskNum, 119);
    EXPECT_EQ(v.Tracks[2].Clips[0].Source, QString::fromUtf8("/cé.bmp"));
    const TEdVolumeEnvelope& e = t.AudioGroup()->Tracks.at(0).Envelopes.at(0);
    EXPECT_DOUBLE_EQ(e.Start, 10);
    EXPECT_DOUBLE_EQ(e.RampTime, 3);
    EXPECT_DOUBLE_EQ(e.RampValue, 0);
    // Both groups end at 13, the latest stop of their clips.
    EXPECT_DOUBLE_EQ(t.Duration(), 13);
    // The ramp is linear from full volume to silence over its time.
    const TEdTrack& music = t.AudioGroup()->Tracks[0];
    // The ramp's time counts from the start of the effect at 10. Second 9 lies before it, 11.5 is
    // 1.5 of 3 seconds in and gives 1 - 0.5 = 0.5, and at 13 the ramp is complete.
    EXPECT_DOUBLE_EQ(TEdAudioMixer::Gain(music, 9), 1.0);
    EXPECT_DOUBLE_EQ(TEdAudioMixer::Gain(music, 11.5), 0.5);
    EXPECT_DOUBLE_EQ(TEdAudioMixer::Gain(music, 13), 0.0);
}

TEST(EditTimelineTest, BrokenTextsFailWithAReason) {
    const struct {
        const char* Text;
        const char* Reason;
    } cases[] = {
        {"<timeline><group type=\"video\"><track>", "XML error"},
        {"<show/>", "not a timeline"},
        {"<timeline></timeline>", "no group"},
        {"<timeline><group type=\"still\"/></timeline>", "unknown group type"},
        {"<timeline><group type=\"video\"><track><clip start=\"x\" stop=\"1\" "
         "src=\"a\"/></track></group></timeline>",
         "not a number"},
        {"<timeline><group type=\"video\"><track><clip start=\"3\" stop=\"1\" "
         "src=\"a\"/></track></group></timeline>",
         "not a valid span"},
        {"<timeline><group type=\"video\"><track><clip start=\"0\" stop=\"1\"/></track></group></timeline>",
         "no source"},
        {"<timeline><group type=\"video\"><track><clip start=\"0\" stop=\"1\" src=\"a\"/><transition "
         "start=\"0\" "
         "stop=\"1\" clsid=\"{0}\"/></track></group></timeline>",
         "unknown transition"},
        {"<timeline><group type=\"video\" width=\"100000\" height=\"5\"/></timeline>", "out of range"},
    };
    for (const auto& c : cases) {
        try {
            ReadXtl(c.Text);
            // Reached when the text was accepted. It records the failure without leaving the loop,
            // so the remaining cases still run.
            ADD_FAILURE() << c.Text;
        } catch (const EEditingError& e) {
            // Looks for the reason as a part of the message, so the wording around it is free to
            // change.
            EXPECT_NE(std::string(e.what()).find(c.Reason), std::string::npos) << e.what();
        }
    }
}

TEST(EditTimelineTest, ValidationNamesTheMissingOrUndecodableSource) {
    QTemporaryDir dir;
    const QString good = dir.filePath("good.png");
    // The pixels are left unset, since it matters only that the file decodes.
    QImage(8, 8, QImage::Format_RGB32).save(good);
    const QString junk = dir.filePath("junk.png");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    // Closing flushes the text to disk before the validation reads it. The file then exists under
    // a picture's name but cannot be decoded, unlike gone.png, which is not there at all.
    f.close();
    const auto timeline = [](const QString& src) {
        // The path goes into the XML unescaped, so it must not contain a quote, an ampersand or an
        // opening angle bracket.
        return ReadXtl("<timeline><group type=\"video\"><track><clip start=\"0\" stop=\"1\" src=\"" + src +
                       "\"/></track></group></timeline>");
    };
    EXPECT_NO_THROW(ValidateSourceNames(timeline(good)));
    for (const QString& bad : {dir.filePath("gone.png"), junk}) {
        try {
            ValidateSourceNames(timeline(bad));
            ADD_FAILURE() << bad.toStdString();
        } catch (const EEditingError& e) {
            // The message must contain the full path, so that a user can tell which source is at
            // fault.
            EXPECT_TRUE(QString(e.what()).contains(bad)) << e.what();
        }
    }
    // The picture that passed in a video group is refused in an audio group, so sources are
    // checked against the type of the group they are in.
    const TEdTimeline music =
        ReadXtl("<timeline><group type=\"audio\"><track><clip start=\"0\" stop=\"1\" src=\"" + good +
                "\"/></track></group></timeline>");
    EXPECT_THROW(ValidateSourceNames(music), EEditingError);
}

} // namespace
