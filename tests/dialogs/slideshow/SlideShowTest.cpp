// The in-program slide show, driven through its handlers with a clock, a random generator and
// an audio player of the test's own; one case runs the real modal loop.
#include "dialogs/slideshow/SlideShow.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "common/TestSupport.h"
#include "controls/CvHtmlMemo.h"
#include "controls/VideoFixture.h"
#include "controls/players/LibVideoPlayer.h"
#include "controls/viewer/PicViewer.h"
#include "dialogs/slideshow/SlideShowTaskbar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Records what the show asks of its audio player; the test reports the ends of playback.
struct FakeAudio : TSlideShowAudio {
    bool Open(const QString& fileName) override {
        // The call is logged before the result is known, so a refused file leaves an "open" with
        // no "play" after it.
        Calls << "open " + fileName;
        FOpen = OpenSucceeds;
        return FOpen;
    }
    bool IsOpen() const override { return FOpen; }
    void Play() override { Calls << "play"; }
    void Stop() override { Calls << "stop"; }
    // Plays the part of the player reaching the end of the tune. Notify and OnNotify are
    // inherited, and if either is unset nothing is reported, which is how a show that has stopped
    // can stay silent.
    void PlayedToEnd() {
        if (Notify && OnNotify) {
            OnNotify(true);
        }
    }
    // The log belongs to the fixture, so it can still be read when the show has dropped this
    // player, and it has to outlive the player.
    QStringList& Calls;
    bool OpenSucceeds = true;
    bool FOpen = false;
    explicit FakeAudio(QStringList& calls) : Calls(calls) {}
};

// Puts the test's own values behind the show's hooks: preferences, time, the modal loop, the
// report to the view and the audio player. Tests fill Prefs and AudioFile, call Start, then drive
// the handlers by hand and look at the public state.
class SlideShowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        // Prefs is read when the show asks, so a test can change it between two starts or before
        // OnPrefsChanged.
        Show.ReadPrefs = [this] { return Prefs; };
        // Time stands still until a test moves Now, which makes the hiding of the task bar exact
        // to the millisecond.
        Show.Clock = [this] { return Now; };
        Show.RunModal = [](TFormSlideShow& show) { show.show(); };
        Show.SelectDisplayedPic = [this](int start, int last) { Selected << QPair<int, int>(start, last); };
        Show.MakeAudio = [this] {
            ++AudioPlayersMade;
            auto audio = std::make_unique<FakeAudio>(AudioCalls);
            // The show takes ownership; this bare pointer is valid for as long as the show keeps
            // the player.
            Audio = audio.get();
            return audio;
        };
        // Thirty seconds is long enough that the real timer should not fire during a test; the
        // ticks come from Tick.
        Prefs.SSDelay = 30;
        Prefs.CycleSlideShow = false;
    }

    // Pictures named by the list: "*.jpg" files are written, "*.mp4" and "missing*" are not.
    void Start(const QStringList& names, int start = 0) {
        std::vector<TPict*> list;
        for (const QString& name : names) {
            const QString path = Dir.filePath(name);
            if (name.endsWith(".jpg") && !name.startsWith("missing")) {
                QImage image(64, 48, QImage::Format_RGB32);
                image.fill(Qt::darkCyan);
                image.save(path);
            }
            // Records grows over several starts in one test: Records[0] is the first picture of
            // the first start, Records.back() the last picture of the latest one.
            Records.push_back(TPict::CreateWithInit(path));
            Records.back()->caption = "Caption of " + name;
            list.push_back(Records.back().get());
        }
        // The show is handed bare pointers, and the records behind them stay owned by the fixture.
        Show.StartShow(list, nullptr, AudioFile, start);
        QCoreApplication::processEvents();
    }

    // Stands for the slide timer running out, without any waiting.
    void Tick() { Show.SlideShowTimerTimer(); }

    // The real modal loop, with act run inside it; a show act leaves open is stopped.
    void RunModalWhile(std::function<void()> act) {
        // act is copied into the hook because it runs later, inside Start, when RunModalWhile has
        // long returned.
        Show.RunModal = [act](TFormSlideShow& show) {
            // The zero timer is set before exec, so act runs as soon as the modal loop turns.
            QTimer::singleShot(0, &show, [act, &show] {
                act();
                if (show.isVisible()) {
                    ADD_FAILURE() << "the show is still open";
                    // Without this stop a show that failed to end would keep exec running and hang
                    // the whole test program.
                    show.StopSlideShow();
                }
            });
            show.exec();
        };
    }

    QTemporaryDir Dir;
    TPictureModule Module;
    std::vector<std::unique_ptr<TPict>> Records;
    TSlideShowPrefs Prefs;
    // An arbitrary fixed moment in UTC; the tests depend on differences from it alone.
    QDateTime Now = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    QList<QPair<int, int>> Selected;
    QStringList AudioCalls;
    FakeAudio* Audio = nullptr;
    int AudioPlayersMade = 0;
    QString AudioFile;
    // Declared last and so destroyed first, while the preferences, clock, records and logs its
    // hooks refer to still exist.
    TFormSlideShow Show;
};

TEST_F(SlideShowTest, TheSlideTimerWaitsTheDelayPlusTenMillisecondsAndZeroMeansTen) {
    // The intervals are 10, 2010 and 999010 ms. The extra ten keep a delay of 0 from becoming a
    // timer of zero length.
    for (const int delay : {0, 2, 999}) {
        Prefs.SSDelay = delay;
        Start({"a.jpg", "b.jpg"});
        EXPECT_EQ(Show.SlideShowTimer->interval(), delay * 1000 + 10) << delay;
        EXPECT_TRUE(Show.SlideShowTimer->isActive());
        Show.StopSlideShow();
    }
}

TEST_F(SlideShowTest, OnePictureEndsAtTheFirstTickUnlessTheShowCycles) {
    // The single picture is also the last one, so without cycling the first tick has nowhere to go
    // and ends the show.
    Start({"a.jpg"});
    Tick();
    EXPECT_FALSE(Show.isVisible());
    EXPECT_EQ(Show.Count(), 0) << "the copies go when the show ends";
    EXPECT_EQ(Show.LastIndex(), 0);

    Prefs.CycleSlideShow = true;
    Start({"a.jpg"});
    // The picture has to be on display first, or the empty DisplayedFile after the tick would
    // prove nothing.
    Show.TimerDisplayTimer();
    ASSERT_FALSE(Show.DisplayedFile().isEmpty());
    for (int i = 0; i < 3; ++i) {
        // The index wraps from 0 to 0. That no picture change happened must not be taken as
        // nothing to do: the displayed file is cleared and the display timer started again.
        Tick();
        EXPECT_TRUE(Show.isVisible());
        EXPECT_EQ(Show.CurrentIndex(), 0);
        EXPECT_TRUE(Show.DisplayedFile().isEmpty()) << "the picture is shown again";
        EXPECT_TRUE(Show.TimerDisplay->isActive());
        Show.TimerDisplayTimer();
        EXPECT_EQ(Show.DisplayedFile(), Records.back()->FileName());
    }
}

TEST_F(SlideShowTest, WithoutCyclingTheLastTickEndsTheShowAndTheViewGetsTheLastPicture) {
    // Two ticks go from index 0 to 2, and the third finds no next picture and ends the loop.
    RunModalWhile([this] {
        Tick();
        Tick();
        EXPECT_EQ(Show.CurrentIndex(), 2);
        Tick();
    });
    // With the real loop Start returns after the show has closed, so the report to the view can be
    // checked right away.
    Start({"a.jpg", "b.jpg", "c.jpg"}, 0);
    ASSERT_EQ(Selected.size(), 1);
    EXPECT_EQ(Selected.front(), qMakePair(0, 2));
    EXPECT_FALSE(Show.isVisible());
}

TEST_F(SlideShowTest, EscEndsTheModalShow) {
    // Starting at index 1, the Right key moves to 2 and Esc closes there, which gives the pair of
    // start 1 and last 2.
    RunModalWhile([this] {
        QTest::keyClick(&Show, Qt::Key_Right);
        QTest::keyClick(&Show, Qt::Key_Escape);
    });
    Start({"a.jpg", "b.jpg", "c.jpg"}, 1);
    ASSERT_EQ(Selected.size(), 1);
    EXPECT_EQ(Selected.front(), qMakePair(1, 2));
}

TEST_F(SlideShowTest, RandomOrderWithTwoPicturesMovesUnlessFiveDrawsGiveTheCurrentOne) {
    Prefs.SSRandom = true;
    // A scripted row of draws; each call takes the first one off, so what is left shows how many
    // were used.
    QList<int> draws;
    Show.RandomIndex = [&draws](int count) {
        EXPECT_EQ(count, 2);
        return draws.takeFirst();
    };
    // The starting picture is drawn too: the given start is 0, and the draw of 1 moves the show
    // there before the first tick.
    draws = {1};
    Start({"a.jpg", "b.jpg"}, 0);
    ASSERT_EQ(Show.CurrentIndex(), 1);

    struct Case {
        QList<int> Draws;
        int After;
    };
    // The rows build on each other. From 1 a draw of 0 is taken at once; from 0 four zeros are
    // rejected and the fifth draw, 1, counts; the third row does the same backwards. Five zeros at
    // 0 leave the show where it is, and in the last row the sixth value, 1, must stay unused.
    for (const Case& c : {Case{{0}, 0}, Case{{0, 0, 0, 0, 1}, 1}, Case{{1, 1, 1, 1, 0}, 0},
                          Case{{0, 0, 0, 0, 0}, 0}, Case{{0, 0, 0, 0, 0, 1}, 0}}) {
        draws = c.Draws;
        Tick();
        EXPECT_EQ(Show.CurrentIndex(), c.After);
        EXPECT_LE(draws.size(), 1) << "at most five draws a tick";
        EXPECT_TRUE(Show.isVisible()) << "in random order the show never ends by itself";
    }
}

TEST_F(SlideShowTest, ASeededRandomShowVisitsEveryPictureAndNeverRepeatsOneTwiceInARow) {
    Prefs.SSRandom = true;
    // The fixed seed makes the run repeatable. It matters because a repeat is possible by the
    // five-draw rule: with four pictures, five equal draws come about once in 4^5 = 1024 ticks.
    QRandomGenerator random(20240501);
    Show.RandomIndex = [&random](int count) { return int(random.bounded(count)); };
    Start({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    QSet<int> seen{Show.CurrentIndex()};
    int repeats = 0;
    for (int i = 0; i < 60; ++i) {
        const int before = Show.CurrentIndex();
        Tick();
        // The comparison adds 1 for a tick that left the index unchanged and 0 otherwise.
        repeats += Show.CurrentIndex() == before;
        seen << Show.CurrentIndex();
    }
    EXPECT_EQ(seen.size(), 4);
    EXPECT_EQ(repeats, 0);
}

TEST_F(SlideShowTest, StartingInRandomOrderHandsBackTheGivenStartIndex) {
    Prefs.SSRandom = true;
    // A constant draw puts the shown picture at 3 while the caller asked for 1, so a mix-up of the
    // two indexes would be seen.
    Show.RandomIndex = [](int) { return 3; };
    Start({"a.jpg", "b.jpg", "c.jpg", "d.jpg"}, 1);
    EXPECT_EQ(Show.CurrentIndex(), 3);
    EXPECT_EQ(Show.StartIndex(), 1);
    ASSERT_EQ(Selected.size(), 1) << "the stand-in modal loop returned at once";
    EXPECT_EQ(Selected.front().first, 1);
}

TEST_F(SlideShowTest, AVideoHoldsTheShowUntilItEndsAndTheEndOfTheListFollowsOneDelayLater) {
    // The clip is not written to disk, since holding the timer depends on the record being a video
    // and not on playback.
    Start({"a.jpg", "clip.mp4"});
    Tick();
    EXPECT_EQ(Show.CurrentIndex(), 1);
    EXPECT_FALSE(Show.SlideShowTimer->isActive()) << "the video holds the show";
    // The player's end-of-video call is made by hand. It starts the usual delay of 30 * 1000 + 10
    // ms, and the tick after it ends the show because the clip was the last item.
    Show.OnVideoDonePlaying();
    EXPECT_TRUE(Show.SlideShowTimer->isActive());
    EXPECT_EQ(Show.SlideShowTimer->interval(), 30010);
    Tick();
    EXPECT_FALSE(Show.isVisible());
}

TEST_F(SlideShowTest, PausingWhileAVideoPlaysKeepsItsEndRestartingTheTimerWithPlayStillShown) {
    Start({"clip.mp4", "a.jpg"});
    // The timer was already stopped for the video, so the pause shows in the task bar alone.
    Show.PauseSlideShow();
    EXPECT_FALSE(Show.SlideShowTimer->isActive());
    EXPECT_TRUE(Show.Taskbar->IsPaused());
    // The end of the video starts the timer whether or not the show is paused, while the task bar
    // keeps its paused look until the play command arrives.
    Show.OnVideoDonePlaying();
    EXPECT_TRUE(Show.SlideShowTimer->isActive());
    EXPECT_TRUE(Show.Taskbar->IsPaused());
    EXPECT_FALSE(Show.Taskbar->BtnPlay->isHidden());
    Show.OnTaskbarCommand(TFormSlideShowTaskbar::cmdPlay);
    EXPECT_FALSE(Show.Taskbar->IsPaused());
}

TEST_F(SlideShowTest, TaskbarButtonsReactToTheLeftButtonOnly) {
    Start({"a.jpg", "b.jpg", "c.jpg"});
    struct Case {
        TTaskbarButton* Button;
        Qt::MouseButton Mouse;
        int Index;
        bool Paused;
        bool Visible;
    };
    const TFormSlideShowTaskbar& bar = *Show.Taskbar;
    // The rows run in order on one show. Left clicks go from 0 to 1 and back, with a right click
    // between them that must change nothing; then come pause, play and close.
    for (const Case& c : {Case{bar.BtnRight, Qt::LeftButton, 1, false, true},
                          Case{bar.BtnRight, Qt::RightButton, 1, false, true},
                          Case{bar.BtnLeft, Qt::LeftButton, 0, false, true},
                          Case{bar.BtnPause, Qt::LeftButton, 0, true, true},
                          Case{bar.BtnPlay, Qt::LeftButton, 0, false, true},
                          Case{bar.BtnClose, Qt::LeftButton, 0, false, false}}) {
        QTest::mouseClick(c.Button, c.Mouse);
        EXPECT_EQ(Show.isVisible(), c.Visible) << c.Button->objectName().toStdString();
        // After the close row there is no running show left whose index or timer could be
        // compared.
        if (c.Visible) {
            EXPECT_EQ(Show.CurrentIndex(), c.Index) << c.Button->objectName().toStdString();
            EXPECT_EQ(Show.Taskbar->IsPaused(), c.Paused);
            EXPECT_EQ(Show.SlideShowTimer->isActive(), !c.Paused);
        }
    }
}

TEST_F(SlideShowTest, TheTaskbarGoesFourSecondsAfterTheMouseStopsAndComesBackOnATwoPixelMove) {
    Start({"a.jpg", "b.jpg"});
    ASSERT_TRUE(Show.Taskbar->isVisible());
    EXPECT_EQ(Show.Taskbar->y(), 20);
    EXPECT_EQ(Show.Taskbar->x(), (Show.width() - Show.Taskbar->width()) / 2);
    // This move sets the reference point (300, 300) and starts the four seconds at the current
    // value of Now.
    Show.NoteMouseMoved(QPoint(300, 300));
    Now = Now.addMSecs(3999);
    Show.TimerHideCursorTimer();
    EXPECT_TRUE(Show.Taskbar->isVisible());
    // One more millisecond makes exactly 4000, so the limit itself already counts as elapsed.
    Now = Now.addMSecs(1);
    Show.TimerHideCursorTimer();
    EXPECT_FALSE(Show.Taskbar->isVisible());
    EXPECT_TRUE(Show.Viewer->CursorHidden());

    // Both axes differ by 1 from the reference point, which is below the threshold of two pixels.
    Show.NoteMouseMoved(QPoint(301, 301));
    EXPECT_FALSE(Show.Taskbar->isVisible()) << "a one-pixel tremor is no move";
    // The x axis alone differs by 2, so a move along one axis is enough.
    Show.NoteMouseMoved(QPoint(302, 300));
    EXPECT_TRUE(Show.Taskbar->isVisible());
    EXPECT_FALSE(Show.Viewer->CursorHidden());
    // Three seconds after the last move is within the limit, although seven have passed since the
    // first.
    Now = Now.addSecs(3);
    Show.TimerHideCursorTimer();
    EXPECT_TRUE(Show.Taskbar->isVisible()) << "the move started the four seconds again";

    // A real move over the picture brings the hidden bar back.
    Now = Now.addSecs(5);
    Show.TimerHideCursorTimer();
    ASSERT_FALSE(Show.Taskbar->isVisible());
    // The point is chosen in the show's coordinates and translated through global ones, because
    // the event is delivered to the viewer inside it.
    const QPoint at = Show.Viewer->mapFromGlobal(Show.mapToGlobal(QPoint(400, 400)));
    QMouseEvent move(QEvent::MouseMove, at, Show.Viewer->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent delivers at once, so the bar can be checked on the next line without an event
    // loop.
    QApplication::sendEvent(Show.Viewer, &move);
    EXPECT_TRUE(Show.Taskbar->isVisible());
}

TEST_F(SlideShowTest, ArrowKeysMoveOnceEachAndHeldKeysRepeatNothing) {
    Start({"a.jpg", "b.jpg", "c.jpg"});
    struct Case {
        int Key;
        bool AutoRepeat;
        int Index;
    };
    // The expected indexes run 1, 2, 2, 1, 0, 0: a held Down at index 2 is dropped, and the second
    // Up finds no earlier picture.
    for (const Case& c :
         {Case{Qt::Key_Right, false, 1}, Case{Qt::Key_Down, false, 2}, Case{Qt::Key_Down, true, 2},
          Case{Qt::Key_Left, false, 1}, Case{Qt::Key_Up, false, 0}, Case{Qt::Key_Up, false, 0}}) {
        // The event is built by hand because the auto-repeat flag has to be set for the held key.
        QKeyEvent press(QEvent::KeyPress, c.Key, Qt::NoModifier, QString(), c.AutoRepeat);
        QApplication::sendEvent(&Show, &press);
        EXPECT_EQ(Show.CurrentIndex(), c.Index) << c.Key;
    }
    EXPECT_TRUE(Show.isVisible()) << "going back at the first picture stays there";
}

TEST_F(SlideShowTest, PicturesShowOnTheImagePageAndAMissingFileOnTheMessagePage) {
    Prefs.SSUseFname = true;
    // Start writes no file for a name that begins with "missing", so the second record points at
    // nothing.
    Start({"a.jpg", "missing.jpg"});
    Show.TimerDisplayTimer();
    EXPECT_EQ(Show.Notebook1->currentWidget(), Show.PanelImageBox);
    EXPECT_EQ(Show.Viewer->FileName(), Records[0]->FileName());
    EXPECT_EQ(Show.HtmlPicCaption->Text(), "Caption of a.jpg");
    EXPECT_FALSE(Show.HtmlPicFilename->isHidden());

    // Moving changes the index; the page follows when the display timer's handler has run.
    Show.OnNextPicture();
    Show.TimerDisplayTimer();
    EXPECT_EQ(Show.Notebook1->currentWidget(), Show.PanelArchive);
    EXPECT_EQ(Show.LbArchiveMsg->text(), "File not available: " + Records[1]->FileName());
    EXPECT_TRUE(Show.SlideShowTimer->isActive()) << "the show goes on past a missing file";
}

TEST_F(SlideShowTest, AVideoPlaysOnTheVideoPageAndItsPlayerGoesWithTheShow) {
    // Real playback may be impossible on the machine; the reason then becomes the skip message.
    const QString reason = videofixture::NoPlaybackReason();
    if (!reason.isEmpty()) {
        GTEST_SKIP() << reason.toStdString();
    }
    // The clip has to exist before Start, which writes pictures but no videos.
    ASSERT_FALSE(videofixture::MakeClip(Dir, "clip.mp4", 1.0).isEmpty());
    // With this preference off the player must be told not to start by itself.
    Prefs.FSStartVideos = false;
    Start({"clip.mp4", "a.jpg"});
    EXPECT_FALSE(Show.SlideShowTimer->isActive()) << "the first picture is a video";
    Show.TimerDisplayTimer();
    EXPECT_EQ(Show.Notebook1->currentWidget(), Show.PanelVideoBox);
    ASSERT_NE(Show.VideoPlayer(), nullptr);
    EXPECT_EQ(Show.ErrorText(), "");
    EXPECT_FALSE(Show.VideoPlayer()->GetAutoStart());
    EXPECT_EQ(Show.DisplayedFile(), Records[0]->FileName());

    Show.OnNextPicture();
    Show.TimerDisplayTimer();
    EXPECT_EQ(Show.Notebook1->currentWidget(), Show.PanelImageBox);
    EXPECT_NE(Show.VideoPlayer(), nullptr) << "kept for the next video of this show";
    // Stopping the show is what releases the player, not moving on to a photo.
    Show.StopSlideShow();
    EXPECT_EQ(Show.VideoPlayer(), nullptr);
}

TEST_F(SlideShowTest, AudioLoopsFromTheStartAndStopsWithTheShow) {
    // AudioFile is still empty here, so MakeAudio must not be called.
    Start({"a.jpg"});
    EXPECT_EQ(AudioPlayersMade, 0) << "no audio file: the player is not touched";
    Show.StopSlideShow();

    AudioFile = Dir.filePath("tune.mp3");
    Start({"a.jpg", "b.jpg"});
    ASSERT_NE(Audio, nullptr);
    EXPECT_EQ(AudioCalls, QStringList({"open " + AudioFile, "play"}));
    AudioCalls.clear();
    // Every reported end is answered by a stop and a new play, and so two ends give the pair
    // twice.
    Audio->PlayedToEnd();
    Audio->PlayedToEnd();
    EXPECT_EQ(AudioCalls, QStringList({"stop", "play", "stop", "play"}));
    AudioCalls.clear();
    Show.StopSlideShow();
    EXPECT_EQ(AudioCalls, QStringList({"stop"}));
    // The player is still used after the stop, so the show has to keep it alive until it makes
    // another or is destroyed itself.
    Audio->PlayedToEnd();
    EXPECT_EQ(AudioCalls, QStringList({"stop"})) << "no replay after the show";
}

TEST_F(SlideShowTest, AnAudioFileThatCannotPlayLeavesTheShowSilent) {
    // Replaces the fixture's factory by one whose player refuses the file. The show must go on
    // without calling play.
    Show.MakeAudio = [this] {
        auto audio = std::make_unique<FakeAudio>(AudioCalls);
        audio->OpenSucceeds = false;
        Audio = audio.get();
        return audio;
    };
    AudioFile = Dir.filePath("tune.mp3");
    Start({"a.jpg", "b.jpg"});
    EXPECT_TRUE(Show.isVisible());
    EXPECT_EQ(AudioCalls, QStringList({"open " + AudioFile}));
}

TEST_F(SlideShowTest, AnEmptyListTakesTheLibraryAndAudioAndShowsNothing) {
    AudioFile = "/music/x.mp3";
    // With no pictures the audio path is stored but the modal loop is not entered, so nothing is
    // reported to the view.
    Start({});
    EXPECT_FALSE(Show.isVisible());
    EXPECT_EQ(Show.AudioFile(), AudioFile);
    EXPECT_TRUE(Selected.isEmpty());
}

TEST_F(SlideShowTest, NewPreferencesReachAVisibleShow) {
    Start({"a.jpg", "b.jpg"});
    Prefs.FSBackgroundColor = QColor(10, 20, 30);
    Prefs.SSUseCap = false;
    // The hook reads Prefs again, so the colour and the hidden caption take effect without a
    // restart.
    Show.OnPrefsChanged();
    EXPECT_EQ(Show.Viewer->palette().color(QPalette::Window), QColor(10, 20, 30));
    EXPECT_TRUE(Show.HtmlPicCaption->isHidden());
}

} // namespace
