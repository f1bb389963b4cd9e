// The helper programs on the real desktop: the slide-show player stepped and ended by keys, the
// screen saver's own show ended by a key, the updater's window shown and gone once it is done.
#include "DesktopFixture.h"
#include "common/TestSupport.h"
#include "slideplayer/ShowFixture.h"

#include <QFileInfo>

using namespace desktop;

namespace {
// The colour in the middle of the window on the screen.
QColor Middle(DesktopSession& session, const XWindow& window) {
    const QImage shot = session.Shot(session.Home() + "/middle.png", window.rect);
    return shot.isNull() ? QColor() : shot.pixelColor(shot.rect().center());
}
} // namespace

TEST_F(DesktopTest, SlideShowPlayerStepsOnTheArrowKeyAndEndsOnEscape) {
    const QString show = Session.Home() + "/Holiday Show.run";
    ASSERT_TRUE(showfixture::BuildShow(Session.Home(), testsupport::binDir() + "/slidestub", show, 3,
                                       [](TCvSlideshow& s) { s.SlideDuration = 600; }));
    DesktopProgram player(Session, show, {}, Session.Environment(), Session.Home() + "/state-show.json");
    const auto window = player.WaitForWindow("SlideShow");
    ASSERT_TRUE(window.has_value()) << player.Errors().toStdString();
    EXPECT_TRUE(Session.OnScreen(window->rect));
    const auto showing = [&](int slide) {
        return testsupport::waitFor(
            [&] { return showfixture::Near(Middle(Session, *window), showfixture::Colors()[size_t(slide)]); },
            20000);
    };
    EXPECT_TRUE(showing(0));
    Session.Shot(DesktopShotsDir() + "/slideshow-player.png", window->rect);
    Session.Key("Right");
    EXPECT_TRUE(showing(1)) << "the arrow key did not reach the player";
    Session.Key("Escape");
    EXPECT_TRUE(player.WaitForExit(20000));
    EXPECT_FALSE(player.Crashed());
    EXPECT_EQ(player.ExitCode(), 0);
}

TEST_F(DesktopTest, ScreenSaverShowCoversTheScreenAndAKeyEndsIt) {
    BuildDesktopLibrary(Session);
    auto saver = Session.Start("amscnsaver", {"/s"});
    const auto window = saver->WaitForWindow();
    ASSERT_TRUE(window.has_value()) << saver->Errors().toStdString();
    EXPECT_EQ(window->rect, Session.Screen()) << "the show does not cover the screen";
    Session.Shot(DesktopShotsDir() + "/screensaver-show.png");
    Session.Key("space");
    EXPECT_TRUE(saver->WaitForExit(20000)) << "a key did not end the screen saver";
    EXPECT_FALSE(saver->Crashed());
    EXPECT_EQ(saver->ExitCode(), 0);
}

TEST_F(DesktopTest, UpdaterShowsItsWindowReplacesTheProgramAndStartsIt) {
    const QString source = Session.Home() + "/update.bin";
    const QString target = Session.Home() + "/installed/program";
    const QString marker = Session.Home() + "/started";
    const QByteArray update = "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n";
    ASSERT_TRUE(testsupport::writeFile(source, update));
    ASSERT_TRUE(testsupport::writeFile(target, "old"));
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto updater = Session.Start("updrift", {source, target, target});
    const auto window = updater->WaitForWindow("update");
    ASSERT_TRUE(window.has_value()) << updater->Errors().toStdString();
    EXPECT_TRUE(Session.OnScreen(window->rect));
    Session.Shot(DesktopShotsDir() + "/updater.png", window->rect.adjusted(-4, -26, 4, 4));
    EXPECT_TRUE(updater->WaitForExit(30000));
    EXPECT_EQ(updater->ExitCode(), 0);
    EXPECT_TRUE(
        Session.WaitForNoWindow([&](const XWindow& w) { return w.id == window->id && w.mapped; }, 5000));
    EXPECT_EQ(testsupport::readFile(target), update);
    EXPECT_FALSE(QFileInfo::exists(source)) << "the download is removed once in place";
    EXPECT_TRUE(testsupport::waitFor([&] { return QFileInfo::exists(marker); }, 20000));
}

TEST_F(DesktopTest, UpdaterWithoutItsUpdateFileSaysSoAndEndsOnEnter) {
    auto updater =
        Session.Start("updrift", {Session.Home() + "/missing.bin", Session.Home() + "/p", "/bin/true"});
    const auto box = Session.WaitForWindow([&](const XWindow& w) { return w.mapped && w.title == "Error"; });
    ASSERT_TRUE(box.has_value()) << updater->Errors().toStdString();
    EXPECT_TRUE(Session.OnScreen(box->rect));
    EXPECT_TRUE(testsupport::waitFor([&] { return Session.ActiveWindow() == box->id; }, 10000));
    Session.Key("Return");
    EXPECT_TRUE(updater->WaitForExit(20000)) << "Enter did not reach the error box";
    EXPECT_EQ(updater->ExitCode(), 0);
}
