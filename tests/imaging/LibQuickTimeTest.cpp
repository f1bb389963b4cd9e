/*
 * Checks TQuickTimeMovie on prepared clips: opening by file name or address, the exact error
 * texts, playback position and volume. A movie is given its file name, then opened, and only then
 * queried or played. Playback tests replace the library's clock with one they move by hand, so
 * positions follow from arithmetic and no test waits.
 */
#include "imaging/LibQuickTime.h"

#include "Library/Utils/core/CvException.h"
#include "VideoFixtures.h"

#include <gtest/gtest.h>

using videofixtures::Clip;

namespace {

QString OpenFailure(const QString& path) {
    TQuickTimeMovie movie;
    try {
        movie.SetFileName(path);
        movie.Open();
    } catch (const ECvException& e) {
        // A failed open must not leave the movie open. If nothing is thrown the function returns
        // an empty string, which makes the caller's comparison fail.
        EXPECT_FALSE(movie.IsOpen());
        return e.Message();
    }
    return {};
}

// Puts a hand-driven clock under the playing movies for one test.
class ClockScope {
public:
    ClockScope() {
        // The lambda refers to this object, so the destructor has to install another clock before
        // Now disappears.
        QtmlSetClock([this] { return Now; });
    }
    ~ClockScope() {
        QtmlSetClock([] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        });
    }
    double Now = 100;
};

} // namespace

TEST(LibQuickTime, OpenedMovieKnowsItsDurationSizeAndSound) {
    struct Case {
        const char* Clip;
        bool Sound;
    };
    for (const Case c : {Case{"clip.mov", true}, Case{"silent.mp4", false}}) {
        SCOPED_TRACE(c.Clip);
        TQuickTimeMovie movie;
        movie.SetFileName(Clip(c.Clip));
        EXPECT_TRUE(movie.Open());
        EXPECT_TRUE(movie.IsOpen());
        EXPECT_NEAR(movie.GetDuration(), 5.0, 0.15);
        EXPECT_EQ(movie.GetTimeScale(), 600);
        EXPECT_EQ(movie.NaturalWidth(), 320);
        EXPECT_EQ(movie.NaturalHeight(), 240);
        EXPECT_EQ(movie.GetHasSoundTrack(), c.Sound);
        EXPECT_EQ(movie.GetControllerType(), QtFourCC("????"));
        EXPECT_FALSE(movie.GetIsQTVRMovie());
        movie.Close();
        EXPECT_FALSE(movie.IsOpen());
    }
}

TEST(LibQuickTime, OpenFailuresNameTheOperationAndStatus) {
    // The added suffix names a file that does not exist, giving status -43. The garbage file
    // exists but holds no movie, giving -2048.
    EXPECT_EQ(OpenFailure(Clip("empty.mp4") + ".none.mov"),
              "QuickTimeMovie.Open failed: OpenMovieFile - error: -43 - description: Unknown error");
    const QString garbage = Clip("garbage.mp4");
    EXPECT_EQ(OpenFailure(garbage), "QuickTimeMovie.Open failed: NewMovieFromFile failed:" + garbage +
                                        " sn: " + garbage +
                                        " - error: -2048 - description: Toolbox cannot find a movie in the "
                                        "movie file");
}

TEST(LibQuickTime, UrlOpensFileAddressesAndRefusesOtherProtocols) {
    TQuickTimeMovie movie;
    EXPECT_TRUE(movie.OpenURL("file:" + Clip("silent.mp4")));
    // A local file opened through an address still does not count as opened from a file.
    EXPECT_FALSE(movie.IsFromFile());
    EXPECT_NEAR(movie.GetDuration(), 5.0, 0.15);

    const QString concat = "concat:" + Clip("silent.mp4") + "|" + Clip("silent.mp4");
    TQuickTimeMovie refused;
    try {
        refused.OpenURL(concat);
        // Reached only when OpenURL returns without throwing, which would mean the protocol was
        // accepted.
        ADD_FAILURE() << "the concat protocol was opened";
    } catch (const ECvException& e) {
        EXPECT_TRUE(
            e.Message().startsWith("QuickTimeMovie.Open failed: NewMovieFromDataRef failed:" + concat));
    }
}

TEST(LibQuickTime, PlayPauseResumeAndStopFollowTheClock) {
    // Declared before the movie, so the movie is destroyed first, while the clock is still valid.
    ClockScope clock;
    TQuickTimeMovie movie;
    movie.SetFileName(Clip("silent.mp4"));
    movie.Open();
    movie.Play();
    clock.Now += 1.5;
    EXPECT_NEAR(movie.GetPosition(), 1.5, 0.01);
    // Pausing freezes the position: the clock moves from 101.5 to 102.5, yet 1.5 stays. After
    // resuming, half a second more gives 2.0.
    movie.Pause();
    clock.Now += 1.0;
    EXPECT_NEAR(movie.GetPosition(), 1.5, 0.01);
    movie.Play(); // resumes where it paused
    clock.Now += 0.5;
    EXPECT_NEAR(movie.GetPosition(), 2.0, 0.01);
    movie.Stop();
    clock.Now += 1.0;
    EXPECT_NEAR(movie.GetPosition(), 2.0, 0.01);
    movie.Play(); // after a stop, from the beginning
    EXPECT_NEAR(movie.GetPosition(), 0.0, 0.01);
    // Sixty seconds go far past the five-second clip, and the position stops at the duration.
    clock.Now += 60;
    EXPECT_NEAR(movie.GetPosition(), movie.GetDuration(), 0.01);
    EXPECT_EQ(QTUPrerollMovie(movie.GetMovie()), 0);
}

TEST(LibQuickTime, VolumeIsClampedToFullVolumeEitherWay) {
    TQuickTimeMovie movie;
    movie.SetFileName(Clip("clip.mov"));
    movie.Open();
    EXPECT_EQ(movie.GetVolume(), 256);
    // Negative volumes keep their sign and are limited to the same size: -400 becomes -256.
    for (const auto& [given, kept] : {std::pair<int16_t, int16_t>{300, 256}, {-400, -256}, {100, 100}}) {
        movie.SetVolume(given);
        EXPECT_EQ(movie.GetVolume(), kept);
    }
}
