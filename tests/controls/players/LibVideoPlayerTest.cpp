/*
 * Drives the video player widget and its control through engine choice, error texts, volume and
 * real playback. The first tests need no media: they ask which engine a name or address leads to,
 * and replace the static media detector so that the Windows Media probe gets a prepared answer.
 * The later ones generate a short clip in a temporary directory, open it and read the state back
 * from the engine underneath; they are skipped when playback is not possible. Signal spies have to
 * be attached before the action they count, since they record nothing earlier.
 */
#include "controls/players/LibVideoPlayer.h"

#include "VideoFixture.h"
#include "controls/players/LibQuickTimePlayer.h"
#include "controls/players/LibVideoPlayerForm.h"
#include "platform/mediaplayer/MediaMovie.h"
#include "platform/mediaplayer/WindowsMediaPlayer.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QSlider>
#include <QTest>

namespace {

// Replaces the media detector for one test.
struct TDetectorStub {
    // The lambda holds its own copy of the result, so the answer outlives the constructor's
    // argument.
    explicit TDetectorStub(TMediaDetection result) {
        TVideoPlayer::SetMediaDetector([result](const QString&) { return result; });
    }
    // The detector is static, so it has to be taken out again or the prepared answer would reach
    // the next test.
    ~TDetectorStub() { TVideoPlayer::SetMediaDetector(nullptr); }
};

} // namespace

TEST(LibVideoPlayerTest, EngineFollowsTheFileOrAddress) {
    TDetectorStub stub({});
    TVideoPlayer player;
    EXPECT_EQ(player.GetPlayerToUse("/v/clip.rm"), veRealPlayer);
    EXPECT_EQ(player.GetPlayerToUse("/v/clip.RAM"), veRealPlayer);
    EXPECT_EQ(player.GetPlayerToUse("/v/clip.mov"), veQuickTime);
    EXPECT_EQ(player.GetPlayerToUse("/v/clip.3gp"), veQuickTime);
    EXPECT_EQ(player.GetPlayerToUse("/v/clip.wmv"), veWindowsMedia);
    // The query part does not hide the extension, and an address without an extension falls back
    // to Windows Media.
    EXPECT_EQ(TVideoPlayer::GetPlayerToUseRemote("http://host/movie.mov?x=1"), veQuickTime);
    EXPECT_EQ(TVideoPlayer::GetPlayerToUseRemote("http://host/stream"), veWindowsMedia);
    EXPECT_EQ(TVideoPlayer::GetPlayerToUseRemote("HTTPS://host/a.rm"), veRealPlayer);
    EXPECT_EQ(TVideoPlayer::GetPlayerToUseRemote("http://host/a.avi"), veWindowsMedia);
}

TEST(LibVideoPlayerTest, WindowsMediaProbeReadsTheDetectorsAnswer) {
    using TStream = TMediaDetection::TStream;
    struct TCase {
        const char* Name;
        TMediaDetection Detection;
        bool Supported;
    };
    // In these cases an .avi file is judged by the status alone: two failure codes reject it,
    // while 0 and file-not-found let it through without any stream. An .mpg file needs a first
    // stream with one of its two flags set; after {false, false} a good second stream does not
    // help.
    const TCase cases[] = {
        {"a.avi", {0, {}}, true},
        {"a.avi", {TVideoPlayer::E_FAIL_STATUS, {}}, false},
        {"a.avi", {TVideoPlayer::VFW_E_INVALID_FILE_FORMAT, {}}, false},
        {"a.avi", {TVideoPlayer::FILE_NOT_FOUND_STATUS, {}}, true},
        {"a.mpg", {0, {TStream{true, false}}}, true},
        {"a.mpg", {0, {TStream{false, true}}}, true},
        {"a.mpg", {0, {TStream{false, false}, TStream{true, false}}}, false},
        {"a.mpg", {0, {}}, false},
        {"a.MOV", {0, {}}, false},
    };
    TVideoPlayer player;
    for (const TCase& c : cases) {
        // Built inside the loop, so each case installs its own answer and removes it before the
        // next one.
        TDetectorStub stub(c.Detection);
        EXPECT_EQ(player.SupportedByWindowsMedia(QString::fromLatin1(c.Name)), c.Supported)
            << c.Name << " status " << c.Detection.Status;
    }
}

TEST(LibVideoPlayerTest, MissingFileShowsItsNameWithoutALink) {
    TVideoPlayer player;
    player.Open("/no/such/video.avi", veAuto);
    EXPECT_FALSE(player.FileOpened());
    // Comparing the whole list also proves that no second entry, the link, was added.
    EXPECT_EQ(player.ErrorTexts(), QStringList{"File not found: /no/such/video.avi"});
}

TEST(LibVideoPlayerTest, EngineErrorsAddAdviceAndALink) {
    TVideoPlayer player;
    player.ShowError("QuickTime is required to play this video.", veQuickTime);
    EXPECT_EQ(
        player.ErrorTexts(),
        (QStringList{
            "QuickTime is required to play this video.\r\n Please make sure you have the latest version "
            "of the Apple QuickTime Player installed.",
            "Click here for QuickTime."}));
    // A second error replaces the texts of the first: first() below is already the Windows Media
    // message.
    player.ShowError("Error configuring Windows Media Player.", veWindowsMedia);
    EXPECT_TRUE(player.ErrorTexts().first().endsWith(
        "  You have version unknown installed.  You need at least version 9.0."));
    EXPECT_EQ(player.ErrorTexts().last(), "Click here for Windows Media Player.");
}

TEST(LibVideoPlayerTest, WithoutAnEngineVolumeIsFiftyAndTheBarFollowsTheFirstTick) {
    TVideoPlayerCtl control;
    TVideoPlayer* player = control.Player();
    EXPECT_EQ(player->GetVolume(), 50);
    EXPECT_FALSE(player->GetPlaying());
    QSignalSpy volumes(player, &TVideoPlayer::OnVolumeChanged);
    player->CheckVolumeRange();
    // The first tick reports the volume and moves the bar to 50; the second finds the same value
    // and stays silent, hence one signal after two calls.
    player->CheckVolumeRange();
    EXPECT_EQ(volumes.count(), 1);
    EXPECT_EQ(control.Form()->tbVolume->value(), 50);
    EXPECT_FALSE(control.GetShowInternalPlayerControls());
    control.SetShowCommonPlayerControls(false);
    EXPECT_FALSE(control.GetShowCommonPlayerControls());
}

TEST(LibVideoPlayerTest, ClipOpensWithTheAutomaticEngineOffscreen) {
    const QString reason = videofixture::NoPlaybackReason();
    if (!reason.isEmpty()) {
        GTEST_SKIP() << reason.toStdString();
    }
    QTemporaryDir dir;
    const QString clip = videofixture::MakeClip(dir, "clip.mp4");
    ASSERT_FALSE(clip.isEmpty());
    TVideoPlayerCtl control;
    control.resize(400, 330);
    // Set before the address, because SetURL opens the clip at once.
    control.SetAutoStart(false);
    control.SetURL(clip);
    TVideoPlayer* player = control.Player();
    ASSERT_TRUE(player->FileOpened()) << player->ErrorTexts().join(" ").toStdString();
    ASSERT_NE(player->WindowsMediaPlayer(), nullptr);
    EXPECT_TRUE(player->WindowsMediaPlayer()->HasCurrentMedia());
    EXPECT_NEAR(player->WindowsMediaPlayer()->CurrentMediaDuration(), 0.5, 0.1);
    // With an engine open the volume no longer reads the fallback of 50. The slider writes through
    // to it: 30 set on the bar is 30 read from the player.
    EXPECT_EQ(player->GetVolume(), 66);
    control.Form()->tbVolume->setValue(30);
    EXPECT_EQ(player->GetVolume(), 30);
    EXPECT_EQ(control.GetURL(), clip);
}

TEST(LibVideoPlayerTest, QuickTimeEngineTakesHalfVolumeAndReportsTheEndOnce) {
    const QString reason = videofixture::NoPlaybackReason();
    if (!reason.isEmpty()) {
        GTEST_SKIP() << reason.toStdString();
    }
    QTemporaryDir dir;
    const QString clip = videofixture::MakeClip(dir, "clip.mov", 0.4);
    ASSERT_FALSE(clip.isEmpty());
    TVideoPlayer player;
    player.resize(320, 240);
    player.SetAutoStart(false);
    // The .mov extension makes the automatic choice pick QuickTime.
    player.Open(clip, veAuto);
    ASSERT_NE(player.QuickTimePlayer(), nullptr) << player.ErrorTexts().join(" ").toStdString();
    EXPECT_TRUE(player.FileOpened());
    // The engine counts volume on its own scale: its 128 is reported as 50 by the player.
    EXPECT_EQ(player.QuickTimePlayer()->GetVolume(), 128);
    EXPECT_EQ(player.GetVolume(), 50);
    QSignalSpy done(&player, &TVideoPlayer::OnDonePlaying);
    QSignalSpy progress(&player, &TVideoPlayer::OnProgressUpdate);
    player.PlayFromBeginning();
    EXPECT_TRUE(player.GetPlaying());
    ASSERT_TRUE(done.wait(15000));
    // Pending events are run first, so that a second end signal still in the queue would be
    // counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(done.count(), 1);
    EXPECT_FALSE(player.GetPlaying());
    // Ticking by hand asks for a report after the end, without relying on what a timer managed
    // during the short clip.
    player.ProgressTick();
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_GT(progress.last().at(1).toDouble(), 50.0);
}

TEST(LibVideoPlayerTest, MouseMoveOverAQuickTimeVideoRaisesTheEvent) {
    const QString reason = videofixture::NoPlaybackReason();
    if (!reason.isEmpty()) {
        GTEST_SKIP() << reason.toStdString();
    }
    QTemporaryDir dir;
    const QString clip = videofixture::MakeClip(dir, "moves.mov", 0.4);
    ASSERT_FALSE(clip.isEmpty());
    TVideoPlayer player;
    player.resize(320, 240);
    player.SetAutoStart(false);
    player.Open(clip, veAuto);
    TQuickTimePlayer* quickTime = player.QuickTimePlayer();
    ASSERT_NE(quickTime, nullptr) << player.ErrorTexts().join(" ").toStdString();
    player.show();
    // The widget has to be on screen before the mouse is moved over it, or the moves may never
    // reach it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&player));
    QSignalSpy moves(&player, &TVideoPlayer::OnPlayerMouseMoved);
    // Over the middle of the picture, which lies on the QuickTime control.
    const QPoint over = quickTime->MovieRect().ToQRect().center();
    QTest::mouseMove(quickTime, over);
    // The offset differs in x and y, so swapped coordinates would show. Just the last signal is
    // compared, which leaves the number of signals open.
    QTest::mouseMove(quickTime, over + QPoint(7, 3));
    ASSERT_FALSE(moves.isEmpty());
    const QList<QVariant> last = moves.last();
    // Argument 0 is the widget under the mouse; arguments 2 and 3 are x and y in that widget's own
    // coordinates.
    EXPECT_EQ(last.at(0).value<QObject*>(), quickTime);
    EXPECT_EQ(QPoint(last.at(2).toInt(), last.at(3).toInt()), over + QPoint(7, 3));
}
