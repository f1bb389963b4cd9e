/*
 * Tests a movie player in two layers. The layout arithmetic is a plain function and is checked
 * from a table without any media. The player itself is run on short clips generated for each test,
 * covering opening, the controller bar, the end of the movie and looping; those tests are skipped
 * when playback or the clip maker is unavailable. The last test covers calls made while no movie
 * is open.
 */
#include "controls/LibQuickTimePlayer.h"

#include "VideoFixture.h"
#include "platform/mediaplayer/MediaMovie.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QVideoWidget>

TEST(LibQuickTimePlayerTest, LayoutKeepsScaleSizeAndCentresTheMovie) {
    struct TCase {
        QSize Client;
        QSize Natural;
        bool KeepSize, KeepScale, Show;
        int MaxScale, Bar;
        TMovieRect Expected;
    };
    // Rectangles are top, left, bottom, right, and a MaxScale of 0 means no limit. In the second
    // row the scale is the smaller of 640/320 and 400/240, giving 533 x 400 with a left edge of
    // 53. In the sixth row a 16 pixel bar leaves 384 for the picture, so it is 512 wide and starts
    // at 64. The bottom edge includes the bar: in the fourth row 72 + 240 + 16 = 328.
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
    QTemporaryDir dir;
    const QString clip = videofixture::MakeClip(dir, "clip.mov");
    ASSERT_FALSE(clip.isEmpty());
    TQuickTimePlayer player;
    player.resize(640, 400);
    // At 100 the picture is not enlarged: 320 x 240 is centred in 640 x 400, which puts it at left
    // 160, top 80. Without the limit it would grow to the full height.
    player.SetMaxScale(100);
    player.SetFileName(clip);
    EXPECT_EQ(player.FileName(), clip);
    ASSERT_NE(player.Movie(), nullptr);
    EXPECT_EQ(player.GetMovieWidth(), 320);
    EXPECT_EQ(player.GetMovieHeight(), 240);
    EXPECT_EQ(player.MovieRect(), (TMovieRect{80, 160, 320, 480}));
    // QRect takes x, y, width, height, whereas TMovieRect starts with the top edge, so the same
    // place reads in a different order.
    EXPECT_EQ(player.VideoWidget()->geometry(), QRect(160, 80, 320, 240));

    TQuickTimeController* controller = player.Controller();
    ASSERT_NE(controller, nullptr);
    EXPECT_FALSE(controller->GetVisible());
    EXPECT_EQ(controller->BorderSize(), 0);
    EXPECT_EQ(controller->GetControllerHeight(), TMovieController::BarHeight);
    EXPECT_TRUE(controller->GetControlFlags() & TMovieController::mcFlagsUseWindowPalette);
    EXPECT_TRUE(controller->Bar()->SpeakerButtonShown()); // the clip has sound
    EXPECT_FALSE(controller->Bar()->CustomButtonShown());
    // Hiding a button works by setting its suppress flag, which then also appears among the
    // explicitly chosen flags.
    controller->HideControllerButton(TMovieController::mcFlagSuppressSpeakerButton);
    EXPECT_FALSE(controller->Bar()->SpeakerButtonShown());
    EXPECT_TRUE(controller->GetExplicitControlFlags() & TMovieController::mcFlagSuppressSpeakerButton);

    // The bar adds 16 to the height being centred, so the picture moves up by 8, from 80 to 72.
    // The bar sits right under it at 72 + 240 = 312 and takes the picture's width.
    player.SetShowController(true);
    EXPECT_TRUE(controller->GetVisible());
    EXPECT_EQ(player.MovieRect(), (TMovieRect{72, 160, 328, 480}));
    EXPECT_EQ(player.VideoWidget()->geometry(), QRect(160, 72, 320, 240));
    EXPECT_EQ(controller->Bar()->geometry(), QRect(160, 312, 320, 16));

    // An empty name closes the movie, after which its size reads 0.
    player.SetFileName(QString());
    EXPECT_EQ(player.Movie(), nullptr);
    EXPECT_EQ(player.GetMovieWidth(), 0);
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
    // The spies are attached after the file is opened, so signals sent while opening are not
    // counted.
    QSignalSpy stops(&player, &TQuickTimePlayer::OnStop);
    QSignalSpy buffering(&player, &TQuickTimePlayer::OnStartBuffering);
    player.Play();
    EXPECT_TRUE(player.Playing());
    ASSERT_TRUE(stops.wait(15000)) << "the clip never reached its end";
    EXPECT_EQ(stops.count(), 1);
    EXPECT_FALSE(player.Playing());
    EXPECT_EQ(buffering.count(), 0); // a file needs no buffering

    // When looping, reaching the end must not raise OnStop. The movie's own EndReached is watched
    // instead, and the stop count stays at the 1 left from the first run.
    player.SetLooping(true);
    QSignalSpy ends(player.Movie(), &TMediaMovie::EndReached);
    player.GotoBeginning();
    player.Play();
    ASSERT_TRUE(ends.wait(15000));
    // Lets events still in the queue run before the position is checked; a position below the
    // duration shows that the movie went back instead of resting at its end.
    QCoreApplication::processEvents();
    EXPECT_EQ(stops.count(), 1);
    EXPECT_LT(player.Movie()->Position(), player.Movie()->Duration());
    player.Stop();
}

TEST(LibQuickTimePlayerTest, WithoutAMovieNothingPlaysAndTheVolumeIsKept) {
    TQuickTimePlayer player;
    player.Play();
    player.Pause();
    player.Stop();
    player.GotoBeginning();
    EXPECT_FALSE(player.Playing());
    EXPECT_EQ(player.GetMovieWidth(), 0);
    // A negative volume is kept as given, while a value above 256 is cut down to 256.
    player.SetVolume(-100);
    EXPECT_EQ(player.GetVolume(), -100);
    player.SetVolume(999);
    EXPECT_EQ(player.GetVolume(), 256);
}
