// The main program as a person meets it on a real desktop: its window on the screen and
// active, the pictures in the grid, a click and a key reaching it, the window manager's close
// ending the program.
#include "DesktopFixture.h"

#include <QJsonArray>

using namespace desktop;

TEST_F(DesktopTest, MainWindowShowsOnTheScreenTakesInputAndEndsOnTheWindowManagersClose) {
    StartMain();
    ASSERT_NE(MainWindow.id, 0u);
    EXPECT_TRUE(Session.OnScreen(MainWindow.rect))
        << MainWindow.rect.x() << "," << MainWindow.rect.y() << " " << MainWindow.rect.width() << "x"
        << MainWindow.rect.height();
    EXPECT_TRUE(
        Session.WaitForWindow([&](const XWindow&) { return Session.ActiveWindow() == MainWindow.id; }, 10000))
        << "the main window is not the active window";

    // A click on the first thumbnail gives the grid the keys; Ctrl+A then selects every picture.
    const QJsonArray cells = Main->Report()["grid"]["cells"].toArray();
    ASSERT_FALSE(cells.isEmpty());
    Session.Click(Centre(cells[0].toObject()));
    Session.Key("ctrl+a");
    EXPECT_FALSE(Main->WaitForReport([](const QJsonObject& r) { return r["grid"]["selected"].toInt() == 6; })
                     .isEmpty());
    Session.Shot(Session.Home() + "/main.png", MainWindow.rect);

    Session.CloseByWindowManager(MainWindow.id);
    EXPECT_TRUE(Main->WaitForExit(30000)) << "the program kept running after its window closed";
    EXPECT_FALSE(Main->Crashed());
    EXPECT_EQ(Main->ExitCode(), 0) << Main->Errors().toStdString();
}
