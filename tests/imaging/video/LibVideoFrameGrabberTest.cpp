/*
 * Grabs frames through TVideoFrameGrabber, which passes a file to a QuickTime or a Windows Media
 * grabber, and through those two directly, and compares them with frames that ffmpeg extracts. The
 * front can change engines both on opening and on grabbing, so many tests check CurrentGrabber as
 * well as the picture. DetectorScope and QuickTimeLibraryScope replace or remove an engine for one
 * test. They are created before the grabber under test, so that it meets the changed engine from
 * the start.
 */
#include "imaging/video/LibVideoFrameGrabber.h"

#include "EngineStandIns.h"
#include "Library/Utils/core/errors/CvException.h"
#include "VideoFixtures.h"

#include <gtest/gtest.h>

using namespace enginestandins;
using videofixtures::Clip;
using videofixtures::ClipFrame;
using videofixtures::MeanDifference;

namespace {

// The message of what body raises, or "" when it raises nothing.
template <class F> QString RaisedMessage(F&& body) {
    // Only exceptions derived from std::exception are turned into text; others pass through and
    // fail the test.
    try {
        body();
    } catch (const std::exception& e) {
        return ExceptionMessage(e);
    }
    return {};
}

// Failures aren't caught here, so an exception from opening or grabbing ends the calling test.
QImage Grab(const QString& clip, double seconds) {
    TVideoFrameGrabber front;
    front.SetFilename(clip);
    front.SetSecondsOffset(seconds);
    QImage frame;
    front.GrabFrame(frame);
    return frame;
}

bool IsQuickTime(const TVideoFrameGrabber& front) {
    // Without the null check, a front with no engine at all could pass as QuickTime, since two
    // null pointers compare equal.
    return front.CurrentGrabber() && front.CurrentGrabber() == front.QuickTimeGrabber();
}

} // namespace

TEST(LibVideoFrameGrabber, FrameAtAPositionIsTheFrameShownThenWithEitherEngine) {
    // At 10 frames a second, 2.5 s is frame 25; ".mov" goes to QuickTime, ".mp4" to Windows Media.
    const QImage expected = ClipFrame("clip.mp4", 25);
    // clip.mov is made from the same pattern with the same encoder settings, so the frames of
    // clip.mp4 serve as its reference too.
    const QImage first = ClipFrame("clip.mp4", 0);
    ASSERT_FALSE(expected.isNull());
    for (const char* name : {"clip.mp4", "clip.mov"}) {
        SCOPED_TRACE(name);
        TVideoFrameGrabber front;
        front.SetFilename(Clip(name));
        EXPECT_EQ(IsQuickTime(front), QString(name).endsWith(".mov"));
        front.SetSecondsOffset(2.5);
        QImage frame;
        front.GrabFrame(frame);
        EXPECT_EQ(frame.size(), QSize(320, 240));
        EXPECT_EQ(frame.depth(), 24);
        EXPECT_LT(MeanDifference(frame, expected), 3.0);
        // Guards against an ignored offset: if the frame differs from the expected one by 2, it
        // must differ from the first frame by more than 3 * 2 + 1 = 7.
        EXPECT_GT(MeanDifference(frame, first), 3 * MeanDifference(frame, expected) + 1);
    }
}

TEST(LibVideoFrameGrabber, LaterOffsetsOnOneFrontGrabLaterFrames) {
    TVideoFrameGrabber front;
    front.SetFilename(Clip("silent.mp4"));
    // The order jumps back as well as forward, so seeking can't rely on reading on. Frame 49 is
    // the last of the 50.
    for (int n : {40, 10, 0, 49}) {
        SCOPED_TRACE(n);
        // Half a frame is added to land inside the frame and not on its edge: frame 40 is shown
        // from 4.0 to 4.1 s, and 4.05 can't be rounded to a neighbour.
        front.SetSecondsOffset(n / 10.0 + 0.05);
        QImage frame;
        front.GrabFrame(frame);
        EXPECT_LT(MeanDifference(frame, ClipFrame("silent.mp4", n)), 3.0);
    }
}

TEST(LibVideoFrameGrabber, DurationOfAClipWithEitherEngine) {
    for (const char* name : {"clip.mp4", "clip.mov", "odd.avi"}) {
        SCOPED_TRACE(name);
        TVideoFrameGrabber front;
        front.SetFilename(Clip(name));
        EXPECT_NEAR(front.GetDuration(), QString(name).endsWith(".avi") ? 3.0 : 5.0, 0.15);
    }
}

TEST(LibVideoFrameGrabber, PosterFrameIsTheFirstFrame) {
    const QImage first = ClipFrame("clip.mp4", 0);
    for (const char* name : {"clip.mp4", "clip.mov"}) {
        SCOPED_TRACE(name);
        TVideoFrameGrabber front;
        front.SetFilename(Clip(name));
        QImage poster;
        // No offset has been set. The Windows Media grabber takes its poster from the current
        // position, which is still the start of the clip.
        front.GrabPosterFrame(poster);
        EXPECT_LT(MeanDifference(poster, first), 3.0);
    }
}

TEST(LibVideoFrameGrabber, RowsWithPaddingArriveWhole) {
    // 322 pixels of 3 bytes need 2 bytes of padding per row in a bitmap.
    const QImage expected = ClipFrame("odd.avi", 15);
    QImage viaWindowsMedia = Grab(Clip("odd.avi"), 1.5);
    // The front gives .avi files to Windows Media, so the QuickTime grabber is used directly to
    // send the same rows through both engines.
    TQuickTimeGrabber quickTime;
    quickTime.SetFilename(Clip("odd.avi"));
    quickTime.SetPosition(1.5);
    QImage viaQuickTime;
    quickTime.GrabFrame(viaQuickTime);
    for (const QImage& frame : {viaWindowsMedia, viaQuickTime}) {
        EXPECT_EQ(frame.size(), QSize(322, 240));
        EXPECT_LT(MeanDifference(frame, expected), 3.0);
        // The top 8 rows are compared on their own, because damage at one edge of the buffer would
        // hardly show in the mean over 240 rows.
        EXPECT_LT(MeanDifference(frame.copy(0, 0, 322, 8), expected.copy(0, 0, 322, 8)), 4.0);
    }
}

TEST(LibVideoFrameGrabber, TurnedClipIsShownUpright) {
    const QImage expected = ClipFrame("rotated.mp4", 20);
    // Makes sure that ffmpeg has applied the rotation to the reference. A grabbed frame that isn't
    // turned then fails by its size, for which MeanDifference returns 255.
    ASSERT_EQ(expected.size(), QSize(240, 320));
    EXPECT_LT(MeanDifference(Grab(Clip("rotated.mp4"), 2.0), expected), 3.0);
}

TEST(LibVideoFrameGrabber, WidePixelsUseTheSecondVideoHeaderAndKeepTheShownWidth) {
    TWindowsMediaGrabber grabber;
    grabber.SetFilename(Clip("wide.mkv"));
    QImage frame;
    grabber.GrabFrame(frame);
    // The 320 stored pixels are each shown twice as wide, which gives 640; the height stays at
    // 240.
    EXPECT_EQ(frame.size(), QSize(640, 240));
}

TEST(LibVideoFrameGrabber, DamagedOrEmptyVideosFailWithTheEnginesMessages) {
    struct Case {
        const char* Clip;
        const char* Message;
    };
    // The texts come from QuickTime, the engine tried last, and each level puts its own name in
    // front. They are compared as prefixes, because some go on with the path in the temporary
    // folder.
    const Case cases[] = {
        {"empty.mp4",
         "TVideoFramGrabber.SetFilename: TVideoFramGrabber.TryQuickTime: TQuickTimeGrabber.SetFilename: "
         "QuickTimeMovie.Open failed: OpenMovieFile - error: -2048 - description: Toolbox cannot find "
         "a movie in the movie file"},
        {"garbage.mp4",
         "TVideoFramGrabber.SetFilename: TVideoFramGrabber.TryQuickTime: TQuickTimeGrabber.SetFilename: "
         "QuickTimeMovie.Open failed: NewMovieFromFile failed:"},
        {"truncated.mp4",
         "TVideoFramGrabber.SetFilename: TVideoFramGrabber.TryQuickTime: "
         "TQuickTimeGrabber.SetFilename: QuickTimeMovie.Open failed: NewMovieFromFile failed:"},
        {"missing.mp4",
         "TVideoFramGrabber.SetFilename: TVideoFramGrabber.TryQuickTime: TQuickTimeGrabber.SetFilename: "
         "QuickTimeMovie.Open failed: OpenMovieFile - error: -43 - description: Unknown error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Clip);
        const QString path =
            QString(c.Clip) == "missing.mp4" ? Clip("empty.mp4") + ".missing.mp4" : Clip(c.Clip);
        TVideoFrameGrabber front;
        EXPECT_TRUE(RaisedMessage([&] { front.SetFilename(path); }).startsWith(c.Message));
        // After a failed open the duration is 0 and doesn't raise, whereas both grabs must raise
        // and leave the frame null.
        EXPECT_EQ(front.GetDuration(), 0.0);
        QImage frame;
        EXPECT_FALSE(RaisedMessage([&] { front.GrabFrame(frame); }).isEmpty());
        EXPECT_FALSE(RaisedMessage([&] { front.GrabPosterFrame(frame); }).isEmpty());
        EXPECT_TRUE(frame.isNull());
    }
}

TEST(LibVideoFrameGrabber, ClipDamagedInTheMiddleGivesAFrameOrAFailureButNoCrash) {
    QFile whole(Clip("silent.mp4"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QByteArray bytes = whole.readAll();
    // Only the second quarter of the file is hit, so the movie atom that ffmpeg writes at the end
    // survives and the media data is damaged. XOR with a value other than 0 changes each byte it
    // touches.
    for (qsizetype i = bytes.size() / 4; i < bytes.size() / 2; i += 7) {
        bytes[i] = char(bytes[i] ^ 0x5A);
    }
    const QString path = Clip("empty.mp4") + ".scrambled.mp4";
    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly) && damaged.write(bytes) == bytes.size());
    damaged.close();
    for (double at : {0.0, 2.5, 4.9}) {
        TVideoFrameGrabber front;
        QImage frame;
        const QString error = RaisedMessage([&] {
            front.SetFilename(path);
            front.SetSecondsOffset(at);
            front.GrabFrame(frame);
        });
        // Either outcome is accepted, but not a mixture: without an error the frame has its full
        // size, and with one it is still null.
        EXPECT_TRUE(error.isEmpty() ? frame.size() == QSize(320, 240) : frame.isNull());
    }
}

TEST(LibVideoFrameGrabber, SoundOnlyFileIsOpenedButGivesNoPicture) {
    // One stream of any kind is taken by Windows Media; its header is no video header, so the
    // grab goes to QuickTime, which finds no picture either.
    TVideoFrameGrabber front;
    front.SetFilename(Clip("tone.wav"));
    EXPECT_NEAR(front.GetDuration(), 1.0, 0.05);
    QImage frame;
    EXPECT_EQ(RaisedMessage([&] { front.GrabFrame(frame); }),
              "TQuickTimeGrabber.GrabFrame: Could not get pict from movie");
    // The front stays with QuickTime after the failed grab, and its error is the one reported. The
    // Windows Media error that set off the change is seen below by using that grabber directly.
    EXPECT_TRUE(IsQuickTime(front));

    TWindowsMediaGrabber windowsMedia;
    windowsMedia.SetFilename(Clip("tone.wav"));
    EXPECT_EQ(RaisedMessage([&] { windowsMedia.GrabFrame(frame); }),
              "TWindowsMediaGrabber.GrabFrame: Unsupported media type header");
}

TEST(LibVideoFrameGrabber, MovThatQuickTimeCannotOpenIsOpenedWithWindowsMedia) {
    QtmlLibraryImage image = QtmlBuiltInImage();
    // The plus sign turns the lambda into a plain function pointer, which the cast needs. Its
    // signature must match the entry it replaces, since the cast removes all type checking.
    image.Exports["NewMovieFromFile"] = reinterpret_cast<void*>(
        +[](Movie*, int16_t, int16_t*, unsigned char*, int16_t, bool*) -> OSErr { return qtInvalidMovie; });
    // The scope is given the image's address, so the image is declared first and outlives it.
    const QuickTimeLibraryScope quickTime(&image);
    TVideoFrameGrabber front;
    front.SetFilename(Clip("clip.mov"));
    // The change of engine already happens while the file is being opened, before any frame is
    // asked for.
    EXPECT_EQ(front.CurrentGrabber(), front.WindowsMediaGrabber());
    front.SetSecondsOffset(2.5);
    QImage frame;
    front.GrabFrame(frame);
    EXPECT_LT(MeanDifference(frame, ClipFrame("clip.mp4", 25)), 3.0);
    EXPECT_EQ(front.CurrentGrabber(), front.WindowsMediaGrabber());
}

TEST(LibVideoFrameGrabber, FailedWindowsMediaGrabIsRepeatedWithQuickTimeAtTheSameOffset) {
    // The test and the detector share this object, so the test can set switches and read counts
    // while the grabber is in use.
    auto knobs = std::make_shared<DetectorKnobs>();
    knobs->FailGrab = true;
    const DetectorScope detector(knobs);
    TVideoFrameGrabber front;
    front.SetFilename(Clip("odd.avi"));
    // Opening still succeeds with Windows Media; only the grab is made to fail. The offset is set
    // while that engine is current, so frame 15 at 1.5 s shows that it is passed on to QuickTime.
    EXPECT_EQ(front.CurrentGrabber(), front.WindowsMediaGrabber());
    front.SetSecondsOffset(1.5);
    QImage frame;
    front.GrabFrame(frame);
    EXPECT_TRUE(IsQuickTime(front));
    EXPECT_LT(MeanDifference(frame, ClipFrame("odd.avi", 15)), 3.0);
}

TEST(LibVideoFrameGrabber, MediaTypeWithoutAVideoHeaderIsRetriedWithQuickTime) {
    auto knobs = std::make_shared<DetectorKnobs>();
    // Unlike tone.wav this clip does have pictures, so the second attempt with QuickTime can
    // succeed.
    knobs->AudioFormatForVideo = true;
    const DetectorScope detector(knobs);
    TWindowsMediaGrabber windowsMedia;
    windowsMedia.SetFilename(Clip("silent.mp4"));
    QImage frame;
    EXPECT_EQ(RaisedMessage([&] { windowsMedia.GrabFrame(frame); }),
              "TWindowsMediaGrabber.GrabFrame: Unsupported media type header");

    TVideoFrameGrabber front;
    front.SetFilename(Clip("silent.mp4"));
    front.GrabFrame(frame);
    EXPECT_TRUE(IsQuickTime(front));
    EXPECT_EQ(frame.size(), QSize(320, 240));
}

TEST(LibVideoFrameGrabber, SameNameTwiceOpensOnceAndAviAfterMovSelectsWindowsMedia) {
    auto knobs = std::make_shared<DetectorKnobs>();
    const DetectorScope detector(knobs);
    TVideoFrameGrabber front;
    front.SetFilename(Clip("silent.mp4"));
    front.SetFilename(Clip("silent.mp4"));
    // The second call with the same name doesn't reach the detector.
    EXPECT_EQ(knobs->FilenamesSet, 1);
    front.SetFilename(Clip("clip.mov"));
    EXPECT_TRUE(IsQuickTime(front));
    front.SetFilename(Clip("odd.avi"));
    EXPECT_EQ(front.CurrentGrabber(), front.WindowsMediaGrabber());
    // Three different files were set, but clip.mov went to QuickTime, so the detector saw only
    // silent.mp4 and odd.avi.
    EXPECT_EQ(knobs->FilenamesSet, 2);
}

TEST(LibVideoFrameGrabber, FileOpenedAgainAfterAFailedOpenIsReallyOpened) {
    // A failed open in between releases the grabber's file; the same name must open it anew.
    TWindowsMediaGrabber grabber;
    grabber.SetFilename(Clip("silent.mp4"));
    EXPECT_FALSE(RaisedMessage([&] { grabber.SetFilename(Clip("garbage.mp4")); }).isEmpty());
    grabber.SetFilename(Clip("silent.mp4"));
    QImage frame;
    grabber.GrabFrame(frame);
    EXPECT_EQ(frame.size(), QSize(320, 240));
}

TEST(LibVideoFrameGrabber, QuickTimeMovieWithoutPosterGivesTheFrameAtZero) {
    QtmlLibraryImage image = QtmlBuiltInImage();
    image.Exports["GetMoviePosterPict"] =
        reinterpret_cast<void*>(+[](Movie) -> PicHandle { return nullptr; });
    const QuickTimeLibraryScope quickTime(&image);
    TQuickTimeGrabber grabber;
    grabber.SetFilename(Clip("clip.mov"));
    // A position away from the start tells the two cases apart: a poster taken from the current
    // position would be frame 30, not frame 0.
    grabber.SetPosition(3);
    QImage poster;
    grabber.GrabPosterFrame(poster);
    EXPECT_LT(MeanDifference(poster, ClipFrame("clip.mp4", 0)), 3.0);
}

TEST(LibVideoFrameGrabber, WindowsMediaPosterIsTheFrameAtTheCurrentPosition) {
    TWindowsMediaGrabber grabber;
    grabber.SetFilename(Clip("silent.mp4"));
    grabber.SetPosition(3.0);
    QImage poster;
    grabber.GrabPosterFrame(poster);
    // At 10 frames a second 3.0 s is frame 30, so here, unlike with QuickTime, the position
    // decides the poster.
    EXPECT_LT(MeanDifference(poster, ClipFrame("silent.mp4", 30)), 3.0);
}

TEST(LibVideoFrameGrabber, WithoutEitherEngineOpeningFailsAtOnce) {
    const DetectorScope noDetector(nullptr);
    const QuickTimeLibraryScope noQuickTime(nullptr);
    EXPECT_FALSE(TVideoFrameGrabber::IsSupported());
    TVideoFrameGrabber front;
    EXPECT_EQ(front.CurrentGrabber(), nullptr);
    EXPECT_EQ(RaisedMessage([&] { front.SetFilename(Clip("silent.mp4")); }),
              "TVideoFramGrabber.SetFilename: Could not find support for WindowsMedia or QuickTime on this "
              "machine.");
    EXPECT_EQ(front.GetDuration(), 0.0);
}

TEST(LibVideoFrameGrabber, WithOnlyQuickTimeEveryFileGoesToQuickTime) {
    const DetectorScope noDetector(nullptr);
    TVideoFrameGrabber front;
    // The front already has QuickTime as its engine before a file is named. The .mp4 below would
    // go to Windows Media if a detector were there.
    EXPECT_TRUE(IsQuickTime(front));
    front.SetFilename(Clip("silent.mp4"));
    EXPECT_TRUE(IsQuickTime(front));
    EXPECT_NEAR(front.GetDuration(), 5.0, 0.15);
}
