// Every menu of the main program walked on the real desktop, one program start per group of
// items: each top-level menu of the main window, the album tree's popup on each kind of node,
// the pictures popup, the viewer's popup and the tool bars. Each enabled item must bring up a
// window (on the screen, on top, taking a key, closing) or change what the program shows or
// stores; the program must live through all of it. The outcomes are written as a table,
// menu-walk.md, beside a screenshot of each window in the desktop tier's pictures folder
// (DesktopShotsDir(); `make screenshots` refreshes the copy in docs/screenshots/desktop).
#include "DesktopFixture.h"
#include "MenuWalk.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

using namespace desktop;

namespace {

QString WalkTestPlain(QString text) {
    return text.remove(u'&');
}

class MenuWalkTest : public DesktopTest {
protected:
    // The main program on its library with every picture selected, so that the commands on
    // pictures are enabled.
    MenuWalk& StartWalk(const QString& group) {
        QElapsedTimer started;
        started.start();
        StartMain();
        ChooseAllPictures();
        Walk = std::make_unique<MenuWalk>(Session, *Main, group);
        std::printf("walk %6lld ms  the program started, its pictures chosen\n", started.elapsed());
        std::fflush(stdout);
        // Select All from one chosen picture: the grid shows them all chosen.
        Walk->Before("Edit/Select All", [this] { ClickPicture(0); });
        // Unselect All leaves no picture chosen: the Edit items after it, commands on pictures,
        // find every picture chosen again, as they were listed.
        Walk->BeforeEach = [this](const QString& key) {
            if (key.startsWith("Edit/") && key != "Edit/Select All" &&
                Main->Report()["grid"]["selected"].toInt() == 0) {
                ChooseAllPictures();
            }
        };
        Walk->Expect("Edit/Select All", "changed:grid");
        // The thumbnails are made again from the same pictures: the grid looks the same, and
        // what shows the work is the thumbnails written anew into the library.
        Walk->Expect("Edit/Regen Thumbnail(s)", "changed:library files");
        // What the walk's starting state leaves them nothing to do.
        Walk->Idle("Edit/Paste",
                   "the clipboard holds the library's own pictures (Copy just before) and the node "
                   "shown is no album: pasting them into the library adds nothing");
        Walk->Idle("File > Photo Libraries > History/Clear History", "a new library has no history");
        Walk->Idle("View/Refresh", "the folders are watched, so the library already shows what is in them: "
                                   "the rescan finds nothing new to show");
        Walk->Idle("Devices/Attach iPod", "no player is connected: there is nothing to mount");
        return *Walk;
    }

    // Every picture of the grid chosen, as a person does: a click on the first, then Ctrl+A.
    void ChooseAllPictures() {
        const QJsonArray cells = Main->Report()["grid"]["cells"].toArray();
        if (!cells.isEmpty()) {
            ClickPicture(0);
            Session.Key("ctrl+a");
            Main->WaitForReport(
                [&](const QJsonObject& r) { return r["grid"]["selected"].toInt() == cells.size(); }, 60000);
        }
    }

    // Opens the menu bar's entry with a click on it.
    MenuWalk::Opener MenuBarEntry(const QString& title) {
        return [this, title] {
            // The main window comes back from a full-screen show where the window manager
            // places it anew: the menu bar is taken from a report that has it there.
            QJsonObject report = Main->Report();
            for (const XWindow& w : Main->Windows()) {
                if (w.mapped && !w.popup && w.title == report["caption"].toString()) {
                    if (const QJsonObject placed = WaitForPlaced(w, 60000); !placed.isEmpty()) {
                        report = placed;
                    }
                }
            }
            for (const QJsonValue& entry : report["menubar"].toArray()) {
                if (WalkTestPlain(entry["text"].toString()) == title) {
                    Session.Click(Centre(entry["rect"].toObject()));
                }
            }
        };
    }

    // The node of path on the screen: its parents expanded with real clicks and keys. The tree
    // is drawn anew once the library has looked at its folders after the start, which may close
    // what was opened: the way down is taken again then, up to three times.
    QJsonObject ShowNode(const QString& path) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (const QJsonObject node = TryShowNode(path); !node.isEmpty()) {
                return node;
            }
        }
        return {};
    }

    QJsonObject TryShowNode(const QString& path) {
        const auto find = [](const QJsonObject& r, const QString& p) {
            for (const QJsonValue& n : r["tree"]["nodes"].toArray()) {
                if (n["path"].toString() == p && n["w"].toInt() > 0) {
                    return n.toObject();
                }
            }
            return QJsonObject();
        };
        const QStringList parts = path.split(u'/');
        for (int i = 1; i <= parts.size(); ++i) {
            const QString prefix = parts.mid(0, i).join(u'/');
            const QJsonObject report =
                Main->WaitForReport([&](const QJsonObject& r) { return !find(r, prefix).isEmpty(); }, 5000);
            const QJsonObject node = find(report, prefix);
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
                    4000);
            }
        }
        return {};
    }

    // The node of path chosen with a click; false when the tree did not show it chosen.
    bool ChooseNode(const QString& path) {
        const QJsonObject node = ShowNode(path);
        if (node.isEmpty()) {
            return false;
        }
        Session.Click(Centre(node));
        return !Main->WaitForReport(
                        [&](const QJsonObject& r) { return r["tree"]["current"].toString() == path; }, 5000)
                    .isEmpty();
    }

    void Finish(bool ended = false) {
        Walk->WriteTable();
        if (ended) {
            Main->WaitForExit(30000);
        }
        EXPECT_EQ(Main->Running(), !ended) << Main->Errors().toStdString();
        EXPECT_TRUE(Walk->Failures().isEmpty()) << Walk->Failures().join(u'\n').toStdString();
    }

    std::unique_ptr<MenuWalk> Walk;
};

class MenuBarWalkTest : public MenuWalkTest, public ::testing::WithParamInterface<const char*> {};

} // namespace

// A parameter is a menu of the menu bar, or "Menu 2 of 3": every third of its top-level items,
// from the second, so that a big menu is walked by several starts side by side.
TEST_P(MenuBarWalkTest, EveryItemOfTheMenuDoesWhatItShows) {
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
                                           "Edit 2 of 2", "View 1 of 2", "View 2 of 2", "Thumbnails",
                                           "Create", "Web", "Devices", "Shop", "Tools", "Help"));

namespace {

class TreePopupWalkTest : public MenuWalkTest, public ::testing::WithParamInterface<const char*> {};

} // namespace

TEST_P(TreePopupWalkTest, EveryItemOfTheTreePopupDoesWhatItShows) {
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

namespace {
// A walk too long for one test, shared out between two starts of its own: the parameter is the
// share (every other top-level item or control).
class HalfWalkTest : public MenuWalkTest, public ::testing::WithParamInterface<int> {};
} // namespace

TEST_P(HalfWalkTest, EveryItemOfThePicturesPopupDoesWhatItShows) {
    MenuWalk& walk = StartWalk(QString("pictures-popup-%1").arg(GetParam() + 1));
    walk.Share(GetParam(), 2);
    const QJsonObject cell = Main->Report()["grid"]["cells"].toArray().first().toObject();
    EXPECT_TRUE(walk.Walk("Pictures popup", [&] { Session.RightClick(Centre(cell)); }));
    Finish();
}

namespace {

// The viewer's walks: its tool bars and its popup, each shared out between two starts of its
// own (the parameter is the share), so that none holds up the tier.
class ViewerWalkTest : public MenuWalkTest, public ::testing::WithParamInterface<int> {
protected:
    // The walk with the viewer open on the first picture of the album Trips/Alps, so that its
    // commands on the album have one to act on. The three pictures of Trips are in its
    // sub-album Alps: Trips itself shows only the sub-album's tile while a selected album shows
    // no pictures of its sub-albums (the new library's setting).
    MenuWalk& StartViewerWalk(const QString& group) {
        MenuWalk& walk = StartWalk(group);
        // The viewer zooms and repaints a whole picture for several items: on a busy machine
        // that shows well after the menu's own commands would.
        walk.QuietMs = 15000;
        const QJsonObject album = ShowNode("Albums/Trips/Alps");
        EXPECT_FALSE(album.isEmpty());
        Session.Click(Centre(album));
        const QJsonObject shown = Main->WaitForReport(
            [](const QJsonObject& r) { return r["grid"]["cells"].toArray().size() == 3; }, 10000);
        EXPECT_FALSE(shown.isEmpty()) << "the album's pictures did not show: "
                                      << QJsonDocument(shown["grid"].toObject()).toJson().toStdString();
        const auto viewer = OpenViewer();
        EXPECT_TRUE(viewer.has_value()) << "a double click on a thumbnail opened no viewer";
        if (viewer) {
            Session.Shot(DesktopShotsDir() + "/viewer.png", viewer->rect);
            walk.WatchPicture(viewer->title);
        }
        return walk;
    }

    // The viewer, opened again when an item closed it (the slide show takes its place), so
    // that each item is tried on it.
    std::optional<XWindow> OpenViewer() {
        const auto isViewer = [&](const XWindow& w) {
            return w.mapped && !w.popup && w.pid == Main->Pid() && w.title == "Display Picture";
        };
        // Once the item's windows are gone, the program's own list tells a viewer that comes back
        // (the editor hides it while it runs, and shows it after) from one the item closed.
        const QJsonObject settled = Main->WaitForReport(
            [](const QJsonObject& r) {
                for (const QJsonValue& w : r["windows"].toArray()) {
                    const QString title = w["title"].toString();
                    if (title != r["caption"].toString() && title != "Display Picture") {
                        return false;
                    }
                }
                return true;
            },
            60000);
        if (!ReportWindow(settled, "Display Picture").isEmpty()) {
            return Session.WaitForWindow(isViewer, 60000);
        }
        for (const XWindow& w : Session.Windows()) {
            if (isViewer(w)) {
                return w;
            }
        }
        const QJsonArray cells = (settled.isEmpty() ? Main->Report() : settled)["grid"]["cells"].toArray();
        if (cells.isEmpty()) {
            return std::nullopt;
        }
        Session.DoubleClick(Centre(cells.first().toObject()));
        return Session.WaitForWindow(isViewer, 60000);
    }
};

} // namespace

TEST_P(ViewerWalkTest, EveryToolBarControlOfTheViewerDoesWhatItShows) {
    MenuWalk& walk = StartViewerWalk(QString("viewer-toolbars-%1").arg(GetParam() + 1));
    walk.Share(GetParam(), 2);
    ASSERT_FALSE(Main->WaitForReport([](const QJsonObject& r) {
                         return !ReportWindow(r, "Display Picture")["toolbars"].toArray().isEmpty();
                     })
                     .isEmpty());
    walk.WalkToolbars("Viewer tool bar", "Display Picture");
    Finish();
}

TEST_P(ViewerWalkTest, EveryItemOfTheViewersPopupDoesWhatItShows) {
    MenuWalk& walk = StartViewerWalk(QString("viewer-popup-%1").arg(GetParam() + 1));
    walk.Share(GetParam(), 2);
    walk.Walk("Viewer popup", [&] {
        if (const auto shownViewer = OpenViewer()) {
            Session.Activate(shownViewer->id);
            Session.RightClick(shownViewer->rect.center());
        }
    });
    Finish();
}

INSTANTIATE_TEST_SUITE_P(Viewer, ViewerWalkTest, ::testing::Values(0, 1));

TEST_P(HalfWalkTest, EveryToolBarControlOfTheMainWindowDoesWhatItShows) {
    MenuWalk& walk = StartWalk(QString("toolbars-%1").arg(GetParam() + 1));
    walk.Share(GetParam(), 2);
    // A start with no node saved chooses none; Up and Down choose one, which a click cannot take
    // back. So the walk begins on the first node, and the rows after them come back to it.
    if (Main->Report()["tree"]["current"].toString().isEmpty()) {
        ASSERT_TRUE(ChooseNode("Watch Folders"));
        ChooseAllPictures();
    }
    const QString startNode = Main->Report()["tree"]["current"].toString();
    // A view button changes the view, View Map puts the grid into map mode, Up is given another
    // node: the album view, its node, its grid and its chosen pictures are brought back for the
    // controls after them.
    walk.Restore = [this, startNode] {
        const QJsonObject report = Main->Report();
        const QJsonObject window = ReportWindow(report, report["caption"].toString());
        if (report["view"].toString() != "TFormAlbumView") {
            const QJsonObject photos = ToolBarControl(window, "My Photos");
            if (!photos.isEmpty()) {
                Session.Click(Centre(photos["rect"].toObject()));
                Main->WaitForReport(
                    [](const QJsonObject& r) { return r["view"].toString() == "TFormAlbumView"; }, 10000);
            }
        } else if (!report.contains("grid")) {
            // The map mode hides the grid and the Actions, Filter and Edit bars; View
            // Thumbnails' key closes it.
            Session.Key("ctrl+alt+t");
            Main->WaitForReport([](const QJsonObject& r) { return r.contains("grid"); }, 10000);
        }
        if (Main->Report()["tree"]["current"].toString() != startNode) {
            ChooseNode(startNode);
        }
        const QJsonObject now = Main->Report();
        const int pictures = now["grid"]["pictures"].toInt();
        if (pictures > 0 && now["grid"]["selected"].toInt() != pictures) {
            SelectAllPictures();
        }
    };
    walk.Idle("Main window tool bar (Filter)/QSlider",
              "a click on the slider's handle leaves the size as it is");
    // What these controls do, rather than any change seen beside them (the library's own
    // background writes): the drop-downs show their menus, a click in the search field gives
    // it the focus, Up and Down move the chosen node in the tree, the turn shows on the
    // pictures (or in its progress window, when that is up long enough to be seen), Location
    // opens its map; the login page of the social network takes every key, and still closes on
    // Escape.
    walk.Expect("Main window tool bar (Filter)/Date", "menu");
    walk.Expect("Main window tool bar (Filter)/Custom", "menu");
    walk.Expect("Main window tool bar (Filter)/QLineEdit", "changed:focus");
    // The walk begins on the first node, Watch Folders, which Up would only number one place
    // higher without moving it on the screen: Up is tried on Dates, a node in the middle, and
    // Down on the first node, which goes one place down.
    walk.Before("Main window tool bar (TBXToolbar1)/Up", [this] { ChooseNode("Dates"); });
    walk.Expect("Main window tool bar (TBXToolbar1)/Up", "changed:tree");
    walk.Expect("Main window tool bar (TBXToolbar1)/Down", "changed:tree");
    // My Photos from another view: it brings the album view back.
    walk.Before("Main window tool bar (Views)/My Photos", [this] {
        const QJsonObject report = Main->Report();
        const QJsonObject explorer =
            ToolBarControl(ReportWindow(report, report["caption"].toString()), "Explorer");
        Session.Click(Centre(explorer["rect"].toObject()));
        Main->WaitForReport([](const QJsonObject& r) { return r["view"].toString() == "TFormExplorerView"; },
                            10000);
    });
    walk.Expect("Main window tool bar (Views)/My Photos", "changed:view");
    walk.Expect("Main window tool bar (Edit)/Rotate Right", "window|changed:pictures' shapes");
    walk.Expect("Main window tool bar (Edit)/Rotate Left", "window|changed:pictures' shapes");
    walk.Expect("Main window tool bar (Edit)/Location", "window");
    walk.Expect("Main window tool bar (Actions)/Send to Facebook", "window:closed by Escape");
    walk.WalkToolbars("Main window tool bar");
    Finish();
}

INSTANTIATE_TEST_SUITE_P(MainWindow, HalfWalkTest, ::testing::Values(0, 1));
