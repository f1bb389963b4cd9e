// Every menu of the main program walked on the real desktop, one program start per group of
// items: each top-level menu of the main window, the album tree's popup on each kind of node,
// the pictures popup, the viewer's popup and the tool bars. Each enabled item must bring up a
// window (on the screen, on top, taking a key, closing) or change what the program shows or
// stores; the program must live through all of it. The outcomes are written as a table to
// docs/screenshots/desktop/menu-walk.md beside a screenshot of each window.
// The walk is disabled in the default run until its findings are judged (mended or listed as
// known faults); run it with --gtest_also_run_disabled_tests.
#include "DesktopFixture.h"
#include "MenuWalk.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

using namespace desktop;

namespace {

QString Plain(QString text) {
    return text.remove(u'&');
}

// Faults of the program the walk meets, each kept visible in the table until it is mended.
void AddKnownFaults(MenuWalk& walk) {
    walk.Known("Pictures popup/(the menu itself)", "a right click on a thumbnail opens no popup");
}

class MenuWalkTest : public DesktopTest {
protected:
    // The main program on its library with every picture selected, so that the commands on
    // pictures are enabled.
    MenuWalk& StartWalk(const QString& group) {
        StartMain();
        const QJsonArray cells = Main->Report()["grid"]["cells"].toArray();
        if (!cells.isEmpty()) {
            Session.Click(Centre(cells[0].toObject()));
            Session.Key("ctrl+a");
            Main->WaitForReport(
                [&](const QJsonObject& r) { return r["grid"]["selected"].toInt() == cells.size(); }, 5000);
        }
        Walk = std::make_unique<MenuWalk>(Session, *Main, group);
        AddKnownFaults(*Walk);
        return *Walk;
    }

    // Opens the menu bar's entry with a click on it.
    MenuWalk::Opener MenuBarEntry(const QString& title) {
        return [this, title] {
            for (const QJsonValue& entry : Main->Report()["menubar"].toArray()) {
                if (Plain(entry["text"].toString()) == title) {
                    Session.Click(Centre(entry["rect"].toObject()));
                }
            }
        };
    }

    void Finish(bool ended = false) {
        Walk->WriteTable();
        EXPECT_EQ(Main->Running(), !ended) << Main->Errors().toStdString();
        EXPECT_EQ(Walk->Failures(), QStringList());
    }

    std::unique_ptr<MenuWalk> Walk;
};

class MenuBarWalkTest : public MenuWalkTest, public ::testing::WithParamInterface<const char*> {};

} // namespace

// A parameter is a menu of the menu bar, or "Menu 2 of 3": every third of its top-level items,
// from the second, so that a big menu is walked by several starts side by side.
TEST_P(MenuBarWalkTest, DISABLED_EveryItemOfTheMenuDoesWhatItShows) {
    const QStringList words = QString(GetParam()).split(u' ');
    const QString menu = words[0];
    const int share = words.size() == 4 ? words[1].toInt() : 1;
    const int shares = words.size() == 4 ? words[3].toInt() : 1;
    MenuWalk& walk = StartWalk(
        QString("menu-%1%2").arg(menu.toLower(), shares > 1 ? QString("-%1").arg(share) : QString()));
    walk.Share(share - 1, shares);
    walk.Skip("File/Exit", "ends the program: tried last");
    EXPECT_TRUE(walk.Walk(menu, MenuBarEntry(menu)));
    const bool exits = menu == "File" && share == shares;
    if (exits) {
        walk.Ends("File/Exit");
        walk.TryItem("File", MenuBarEntry(menu), {}, "Exit");
    }
    Finish(exits);
}

INSTANTIATE_TEST_SUITE_P(MainWindow, MenuBarWalkTest,
                         ::testing::Values("File 1 of 3", "File 2 of 3", "File 3 of 3", "Edit 1 of 2",
                                           "Edit 2 of 2", "View", "Thumbnails", "Create", "Web", "Devices",
                                           "Shop", "Tools", "Help"));

namespace {

class TreePopupWalkTest : public MenuWalkTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The node of path on the screen: its parents expanded with real clicks and keys.
    QJsonObject ShowNode(const QString& path) {
        const QStringList parts = path.split(u'/');
        for (int i = 1; i <= parts.size(); ++i) {
            const QString prefix = parts.mid(0, i).join(u'/');
            const QJsonObject report = Main->WaitForReport(
                [&](const QJsonObject& r) {
                    for (const QJsonValue& n : r["tree"]["nodes"].toArray()) {
                        if (n["path"].toString() == prefix) {
                            return true;
                        }
                    }
                    return false;
                },
                5000);
            QJsonObject node;
            for (const QJsonValue& n : report["tree"]["nodes"].toArray()) {
                if (n["path"].toString() == prefix) {
                    node = n.toObject();
                }
            }
            if (node.isEmpty()) {
                return {};
            }
            if (i == parts.size()) {
                return node;
            }
            if (!report["tree"]["expanded"].toArray().contains(prefix)) {
                Session.Click(Centre(node));
                Session.Key("Right");
                Main->WaitForReport(
                    [&](const QJsonObject& r) { return r["tree"]["expanded"].toArray().contains(prefix); },
                    5000);
            }
        }
        return {};
    }
};

} // namespace

TEST_P(TreePopupWalkTest, DISABLED_EveryItemOfTheTreePopupDoesWhatItShows) {
    const QString path = GetParam();
    MenuWalk& walk = StartWalk("tree-" + QString(path).replace(u'/', u'-').toLower());
    const QString label = "Tree popup on " + path;
    EXPECT_TRUE(walk.Walk(label,
                          [&] {
                              const QJsonObject node = ShowNode(path);
                              if (!node.isEmpty()) {
                                  Session.RightClick(Centre(node));
                              }
                          }))
        << "no popup on " << path.toStdString() << ": "
        << QJsonDocument(Main->Report()["tree"].toObject()).toJson().toStdString();
    Finish();
}

INSTANTIATE_TEST_SUITE_P(MainWindow, TreePopupWalkTest,
                         ::testing::Values("Albums", "Albums/Trips", "Albums/Trips/Alps"));

TEST_F(MenuWalkTest, DISABLED_EveryItemOfThePicturesPopupDoesWhatItShows) {
    MenuWalk& walk = StartWalk("pictures-popup");
    const QJsonObject cell = Main->Report()["grid"]["cells"].toArray().first().toObject();
    if (!walk.Walk("Pictures popup", [&] { Session.RightClick(Centre(cell)); })) {
        // Where the thumbnail gives none, the popup of the grid's free space is walked.
        const QRect grid = RectOf(Main->Report()["grid"]["rect"].toObject());
        walk.Walk("Pictures popup (free space)",
                  [&] { Session.RightClick(grid.bottomRight() - QPoint(20, 20)); });
    }
    Finish();
}

TEST_F(MenuWalkTest, DISABLED_EveryItemOfTheViewersPopupDoesWhatItShows) {
    MenuWalk& walk = StartWalk("viewer-popup");
    const QJsonObject cell = Main->Report()["grid"]["cells"].toArray().first().toObject();
    Session.DoubleClick(Centre(cell));
    const auto viewer = Session.WaitForWindow([&](const XWindow& w) {
        return w.mapped && !w.popup && w.pid == Main->Pid() && w.id != MainWindow.id;
    });
    ASSERT_TRUE(viewer.has_value()) << "a double click on a thumbnail opened no viewer";
    Session.Shot(DesktopShotsDir() + "/viewer.png", viewer->rect);
    walk.Walk("Viewer popup", [&] {
        Session.Activate(viewer->id);
        Session.RightClick(viewer->rect.center());
    });
    walk.WalkToolbars("Viewer tool bar", viewer->title);
    Finish();
}

TEST_F(MenuWalkTest, DISABLED_EveryToolBarControlOfTheMainWindowDoesWhatItShows) {
    MenuWalk& walk = StartWalk("toolbars");
    walk.WalkToolbars("Main window tool bar");
    Finish();
}
