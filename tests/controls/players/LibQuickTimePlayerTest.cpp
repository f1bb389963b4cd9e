/*
 * Tests the movie control from its layout arithmetic up to real playback. LayoutMovieRect is
 * checked alone with plain numbers, and then a TQuickTimePlayer opens generated clips and its
 * child widgets, the picture and the controller bar, are compared with the same rectangles.
 * Playback runs asynchronously, so those tests attach signal spies before calling Play and wait
 * for the signals. They are skipped where the machine cannot play video, while the layout and
 * no-movie tests run everywhere.
 */
#include "controls/players/LibQuickTimePlayer.h"

#include "VideoFixture.h"
#include "platform/mediaplayer/MediaMovie.h"
#include "platform/mediaplayer/MovieController.h"
#include "platform/mediaplayer/QtmlMoviePlayer.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

TEST(LibQuickTimePlayerTest, LayoutKeepsScaleSizeAndCentresTheMovie) {
    struct TCase {
        QSize Client;
        QSize Natural;
        bool KeepSize, KeepScale, Show;
        int MaxScale, Bar;
        TMovieRect Expected;
    };
    // Rectangles are top, left, bottom, right. In the first row 320x240 stays at 100 percent and
    // is centred: (400 - 240) / 2 = 80 and (640 - 320) / 2 = 160. A MaxScale of 0 sets no limit,
    // so in the second row the height of 400 decides and the width becomes 533. The bar counts
    // towards the height: in the sixth row 384 remain for the picture, which gives a width of 512
    // and a left edge of 64.
    const TCase cases[] = {
        {{640, 400}, {320, 240}, false, true, false, 100, 0, {80, 160, 320, 480}},
        {{640, 400}, {320, 240}, false, true, false, 0, 0, {0, 53, 400, 586}},
        {{160, 400}, {320, 240}, false, true, false, 100, 0, {140, 0, 260, 160}},
        {{640, 400}, {320, 240}, true, false, true, 0, 16, {72, 160, 328, 480}},
        {{640, 400}, {320, 240}, false, false, false, 0, 0, {0, 0, 400, 640}},
        {{640, 400}, {320, 240}, false, true, true, 0, 16, {0, 64, 400, 576}},
        // No picture, or no room: the client rectangle, and nothing divides by zero.
        {{640, 400}, {0, 0}, false, true, false, 100, 0, {0, 0, 400, 640}},
        {{640, 400}, {320, 0}, false, true, true, 0, 16, {0, 0, 400, 640}},
        {{0, 0}, {320, 240}, false, true, false, 0, 0, {0, 0, 0, 0}},
    };
    for (const TCase& c : cases) {
        TMovieLayoutInput in;
        in.Client = c.Client;
        in.Natural = c.Natural;
        in.KeepSize = c.KeepSize;
        in.KeepScale = c.KeepScale;
        in.ShowController = c.Show;
        in.MaxScale = c.MaxScale;
        in.ControllerHeight = c.Bar;
        const TMovieRect r = LayoutMovieRect(in);
        EXPECT_EQ(r, c.Expected) << c.Client.width() << "x" << c.Client.height() << " max " << c.MaxScale
                                 << " got " << r.Top << "," << r.Left << "," << r.Bottom << "," << r.Right;
    }
}

TEST(LibQuickTimePlayerTest, OpensAClipAndLaysOutItsControllerBar) {
    const QString reason = videofixture::NoPlaybackReason();
    if (!reason.isEmpty()) {
        GTEST_SKIP() << reason.toStdString();
    }
    // Declared before the player and so destroyed after it, which keeps the clip's folder in place
    // while the movie is open.
    QTemporaryDir dir;
    const QString clip = videofixture::MakeClip(dir, "clip.mov");
    ASSERT_FALSE(clip.isEmpty());
    TQuickTimePlayer player;
    // Size and scale limit are those of the first layout case, so the same rectangle is expected
    // from the real control.
    player.resize(640, 400);
    player.SetMaxScale(100);
    player.SetFileName(clip);
    EXPECT_EQ(player.FileName(), clip);
    ASSERT_NE(player.Movie(), nullptr);
    EXPECT_EQ(player.GetMovieWidth(), 320);
    EXPECT_EQ(player.GetMovieHeight(), 240);
    EXPECT_EQ(player.MovieRect(), (TMovieRect{80, 160, 320, 480}));
    // The toolbox's movie box places the picture in the control.
    QtRect box;
    Qtml().GetMovieBox(player.Movie()->GetMovie(), &box);
    // The box holds edges while QRect takes a position and a size; 80, 160, 320, 480 thus becomes
    // 160, 80, 320, 240.
    EXPECT_EQ(QRect(box.left, box.top, box.right - box.left, box.bottom - box.top), QRect(160, 80, 320, 240));
    auto* picture = player.findChild<TMoviePicture*>();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->geometry(), QRect(160, 80, 320, 240));

    TQuickTimeController* controller = player.Controller();
    ASSERT_NE(controller, nullptr);
    auto* bar = player.findChild<TMovieController*>();
    ASSERT_NE(bar, nullptr);
    // The bar exists while hidden and reports its full height, but takes no room in the layout
    // until it is shown.
    EXPECT_FALSE(controller->GetVisible());
    EXPECT_EQ(controller->BorderSize(), 0);
    EXPECT_EQ(controller->GetControllerHeight(), TMovieController::BarHeight);
    EXPECT_EQ(controller->GetControllerBarHeight(), TMovieController::BarHeight);
    EXPECT_TRUE(controller->GetControlFlags() & mcFlagsUseWindowPalette);
    EXPECT_TRUE(bar->SpeakerButtonShown()); // the clip has sound
    EXPECT_FALSE(bar->CustomButtonShown());
    controller->HideControllerButton(mcFlagSuppressSpeakerButton);
    EXPECT_FALSE(bar->SpeakerButtonShown());
    EXPECT_TRUE(controller->GetExplicitControlFlags() & mcFlagSuppressSpeakerButton);

    player.SetShowController(true);
    EXPECT_TRUE(controller->GetVisible());
    // With the 16-pixel bar the whole block is 256 high, so it starts at (400 - 256) / 2 = 72. The
    // picture ends at 312, where the bar begins.
    EXPECT_EQ(player.MovieRect(), (TMovieRect{72, 160, 328, 480}));
    EXPECT_EQ(picture->geometry(), QRect(160, 72, 320, 240));
    EXPECT_EQ(bar->geometry(), QRect(160, 312, 320, 16));
    EXPECT_EQ(controller->ControllerBounds(), QRect(160, 72, 320, 256));

    // An empty name closes the movie and must remove both child widgets as well, so the pointers
    // picture, bar and controller are not used after this.
    player.SetFileName(QString());
    EXPECT_EQ(player.Movie(), nullptr);
    EXPECT_EQ(player.GetMovieWidth(), 0);
    EXPECT_EQ(player.findChild<TMoviePicture*>(), nullptr);
    EXPECT_EQ(player.findChild<TMovieController*>(), nullptr);
}

TEST(LibQuickTimePlayerTest, PlayingShowsThePicturesOfTheMovieInTheControl) {
    const QString reason = videofixture::NoPlaybackReason();
    if (!reason.isEmpty()) {
        GTEST_SKIP() << reason.toStdString();
    }
    QTemporaryDir dir;
    const QString clip = videofixture::MakeClip(dir, "pictures.mov", 2.0);
    ASSERT_FALSE(clip.isEmpty());
    TQuickTimePlayer player;
    player.resize(320, 240);
    player.OpenFile(clip);
    auto* picture = player.findChild<TMoviePicture*>();
    auto* movie = player.findChild<TMediaMovie*>();
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(movie->HasAudio());
    player.SetVolume(64);
    // The control counts volume in steps of 256, the movie from 0 to 1: 64 / 256 = 0.25.
    EXPECT_DOUBLE_EQ(movie->Volume(), 0.25);
    // Attached before Play, so that the first frame can't slip past the spy.
    QSignalSpy frames(picture, &TMoviePicture::FrameChanged);
    player.Play();
    EXPECT_TRUE(movie->IsPlaying());
    ASSERT_TRUE(frames.wait(15000)) << "no picture reached the control";
    EXPECT_TRUE(picture->HasFrame());
    // The test source's colour bars, not a black or empty box.
    const QImage shot = player.grab().toImage();
    int coloured = 0;
    // Takes 16 samples along one row. More than five must be both saturated and bright, which
    // black, white or grey areas can't be, so an empty box fails while some colourless samples are
    // allowed for.
    for (int x = 10; x < 320; x += 20) {
        const QColor c = shot.pixelColor(x, 60);
        coloured += c.saturation() > 100 && c.value() > 100;
    }
    EXPECT_GT(coloured, 5);
    // The toolbox's clock is the player's.
    player.Pause();
    EXPECT_FALSE(movie->IsPlaying());
    // Compared while paused, so the position can't advance between the two reads. The movie object
    // counts milliseconds and the toolbox seconds.
    EXPECT_NEAR(player.Movie()->GetPosition(), movie->Position() / 1000.0, 0.01);
    // Keys typed in the control reach the movie controller: the space bar plays and pauses.
    QTest::keyClick(&player, Qt::Key_Space);
    EXPECT_TRUE(movie->IsPlaying());
    QTest::keyClick(&player, Qt::Key_Space);
    EXPECT_FALSE(movie->IsPlaying());
}

TEST(LibQuickTimePlayerTest, EndOfMovieStopsOnceOrLoops) {
    const QString reason = videofixture::NoPlaybackReason();
    if (!reason.isEmpty()) {
        GTEST_SKIP() << reason.toStdString();
    }
    QTemporaryDir dir;
    const QString clip = videofixture::MakeClip(dir, "short.mp4", 0.4);
    ASSERT_FALSE(clip.isEmpty());
    TQuickTimePlayer player;
    player.resize(320, 240);
    player.OpenFile(clip);
    // The spies exist before Play because the clip is short and its end must not be missed.
    QSignalSpy stops(&player, &TQuickTimePlayer::OnStop);
    QSignalSpy buffering(&player, &TQuickTimePlayer::OnStartBuffering);
    player.Play();
    EXPECT_TRUE(player.Playing());
    ASSERT_TRUE(stops.wait(15000)) << "the clip never reached its end";
    EXPECT_EQ(stops.count(), 1);
    EXPECT_FALSE(player.Playing());
    EXPECT_EQ(buffering.count(), 0); // a file needs no buffering

    player.SetLooping(true);
    auto* movie = player.findChild<TMediaMovie*>();
    ASSERT_NE(movie, nullptr);
    // A looping movie gives no OnStop, so the end of a pass has to be observed on the movie object
    // itself.
    QSignalSpy ends(movie, &TMediaMovie::EndReached);
    // The first run left the movie at its end, so it is rewound before playing again.
    player.GotoBeginning();
    player.Play();
    ASSERT_TRUE(ends.wait(15000));
    // The control hears of the end through its own queued message and then seeks back, which the
    // media back end carries out on its own thread: the loop shows a few passes later.
    EXPECT_TRUE(testsupport::waitFor(
        [&] { return movie->IsPlaying() && player.Movie()->GetPosition() < player.Movie()->GetDuration(); },
        10000))
        << "a looping movie goes on from its beginning";
    // Still the one stop from the run without looping; the loop's own end must not add another.
    EXPECT_EQ(stops.count(), 1);
    player.Stop();
}

// Each playback call must do nothing when no movie is open, while the volume is held by the
// control and can be set beforehand.
TEST(LibQuickTimePlayerTest, WithoutAMovieNothingPlaysAndTheVolumeIsKept) {
    TQuickTimePlayer player;
    player.Play();
    player.Pause();
    player.Stop();
    player.GotoBeginning();
    EXPECT_FALSE(player.Playing());
    EXPECT_EQ(player.GetMovieWidth(), 0);
    // A negative volume is kept as given, but a value above the maximum is cut to 256.
    player.SetVolume(-100);
    EXPECT_EQ(player.GetVolume(), -100);
    player.SetVolume(999);
    EXPECT_EQ(player.GetVolume(), 256);
}
