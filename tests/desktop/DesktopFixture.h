#pragma once
// The fixture of a desktop test: a session of its own (X server, window manager, home) and,
// when the test asks, the main program started on a small library of pictures.
#include "DesktopLibrary.h"
#include "DesktopSession.h"
#include "common/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

#include <cstdio>

namespace desktop {

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Session.Ready()) {
            // Only a machine without Xvfb may skip; CI installs it.
            if (!Session.SkipReason.isEmpty() && qEnvironmentVariableIsEmpty("CI")) {
                GTEST_SKIP() << Session.SkipReason.toStdString();
            }
            FAIL() << "The X server or the window manager did not start on "
                   << Session.Display().toStdString();
        }
    }
    // A failed test shows the end of the program's own logs, which go with the session's home:
    // the one in the program's data folder below the documents folder, and the one written
    // before the main window named that folder.
    void TearDown() override {
        if (!HasFailure()) {
            return;
        }
        for (const QString& name : {QString("/Documents/Corvane/Corvane/ambrelis.log"),
                                    QString("/.local/state/Ambrelis/Ambrelis.log")}) {
            const QByteArray log = testsupport::readFile(Session.Home() + name).right(6000);
            if (!log.isEmpty()) {
                std::fprintf(stderr, "---- the end of the program's log %s ----\n%s\n", qPrintable(name),
                             log.constData());
            }
        }
    }

    // The main program started on the library of pictures BuildDesktopLibrary makes; returns
    // once its window is on the screen, the grid shows the pictures and the program is idle: the
    // first look at the folders redraws the grid and the tree, which a test's clicks must not race.
    DesktopProgram& StartMain(const QStringList& args = {}, int pictures = 6) {
        Library = BuildDesktopLibrary(Session, pictures);
        return LaunchMain(args, pictures);
    }

    // The main program closed by the window manager and started again on the same library, as
    // a person's next run; returns once its grid shows the pictures of the node the last run
    // ended on and the program is idle.
    DesktopProgram& RestartMain() {
        Session.CloseByWindowManager(MainWindow.id);
        EXPECT_TRUE(Main->WaitForExit(30000)) << Main->Errors().toStdString();
        return LaunchMain({}, -1);
    }

    // Starts the main program with args (env: the session's unless given) and returns once its
    // window is on the screen and the report shows it where the window manager placed it: the
    // first reports give the places Qt asked for, before the window was placed, and a click aimed
    // from them lands beside the control. False, with the reason added to the test, otherwise.
    bool StartPlaced(const QStringList& args = {}, std::optional<QProcessEnvironment> env = {}) {
        Main = Session.Start("ambrelis", args, std::move(env));
        const auto window = Main->WaitForWindow("Ambrelis", 60000);
        EXPECT_TRUE(window.has_value()) << Main->Errors().toStdString();
        if (!window) {
            return false;
        }
        MainWindow = *window;
        const bool placed = !WaitForPlaced(MainWindow, 60000).isEmpty();
        EXPECT_TRUE(placed) << "the report never showed the main window where X shows it: "
                            << QJsonDocument(Main->Report()).toJson().toStdString();
        return placed;
    }

    // Starts the main program on the library built; pictures is the count the grid must show,
    // or -1 for any count; env: the session's unless given.
    DesktopProgram& LaunchMain(const QStringList& args, int pictures,
                               std::optional<QProcessEnvironment> env = {}) {
        if (!StartPlaced(args, std::move(env))) {
            return *Main;
        }
        EXPECT_FALSE(Main->WaitForReport(
                             [&](const QJsonObject& r) {
                                 const int shown = r["grid"]["pictures"].toInt();
                                 return (pictures < 0 ? shown > 0 : shown == pictures) &&
                                        r["grid"]["cells"].toArray().size() == shown &&
                                        r["status"][0].toString() == "Ready";
                             },
                             60000)
                         .isEmpty())
            << "the grid did not show the pictures or the program stays busy: "
            << QJsonDocument(Main->Report()).toJson().toStdString();
        return *Main;
    }

    // Clicks the way down a menu of the main window's menu bar: path[0] is the bar's entry, then
    // each submenu's item, the last one the command. False when a step did not show.
    bool ClickMenu(const QStringList& path) {
        const auto plain = [](QString text) { return text.remove(u'&').section(u'\t', 0, 0).trimmed(); };
        for (const QJsonValue& entry : Main->Report()["menubar"].toArray()) {
            if (plain(entry["text"].toString()) == path.first()) {
                Session.Click(Centre(entry["rect"].toObject()));
            }
        }
        QSet<QString> known;
        for (int step = 1; step < path.size(); ++step) {
            // Each click on the bar or a submenu adds the menu that holds the next step.
            const QJsonObject report = Main->WaitForReport(
                [&](const QJsonObject& r) { return r["menus"].toArray().size() >= step; }, 60000);
            if (report.isEmpty()) {
                return false;
            }
            QJsonObject item;
            for (const QJsonValue& menu : report["menus"].toArray()) {
                const QString place = QJsonDocument(menu["rect"].toObject()).toJson();
                if (known.contains(place)) {
                    continue;
                }
                known << place;
                for (const QJsonValue& v : menu["items"].toArray()) {
                    if (plain(v["text"].toString()) == path[step]) {
                        item = v.toObject();
                    }
                }
            }
            if (item.isEmpty() || !item["enabled"].toBool()) {
                return false;
            }
            Session.Click(Centre(item["rect"].toObject()));
        }
        return true;
    }

    // The report's window whose title is title; empty when it has none.
    static QJsonObject ReportWindow(const QJsonObject& report, const QString& title) {
        for (const QJsonValue& w : report["windows"].toArray()) {
            if (w["title"].toString() == title) {
                return w.toObject();
            }
        }
        return {};
    }

    // The report once the program's window w (titled as in the report) sits where X shows it
    // and has had its first paint, within ms; empty when it never did. A dialog's controls are
    // reported where Qt first placed it; the window manager moves it a moment later, and a
    // click aimed from the earlier report lands beside the control.
    // The window is found by the title X shows now: the main window's caption changes with the
    // node it shows.
    QJsonObject WaitForPlaced(const XWindow& w, int ms = 60000) {
        return Main->WaitForReport(
            [&](const QJsonObject& r) {
                return Placed(r, [&](const XWindow& now) { return now.id == w.id; });
            },
            ms);
    }
    // Whether report r shows the first of X's windows that is, where X shows it, painted.
    bool Placed(const QJsonObject& r, const std::function<bool(const XWindow&)>& is) {
        for (const XWindow& now : Session.Windows()) {
            if (is(now)) {
                const QJsonObject rw = ReportWindow(r, now.title);
                return rw["exposed"].toBool() && now.mapped && now.rect == RectOf(rw["rect"].toObject());
            }
        }
        return false;
    }
    // Placed, for the mapped window whose title starts with title.
    bool Placed(const QJsonObject& r, const QString& title) {
        return Placed(r, [&](const XWindow& now) { return now.mapped && now.title.startsWith(title); });
    }

    // The button with text of the window whose title starts with title, from the report.
    static QJsonObject WindowButton(const QJsonObject& report, const QString& title, const QString& text) {
        for (const QJsonValue& w : report["windows"].toArray()) {
            if (w["title"].toString().startsWith(title)) {
                for (const QJsonValue& b : w["buttons"].toArray()) {
                    if (b["text"].toString().remove(u'&') == text) {
                        return b.toObject();
                    }
                }
            }
        }
        return {};
    }

    // The first control of the window's tool bars whose text or tool tip is text.
    static QJsonObject ToolBarControl(const QJsonObject& window, const QString& text) {
        for (const QJsonValue& c : window["toolbars"].toArray()) {
            if (c["text"].toString().remove(u'&') == text || c["tooltip"].toString() == text) {
                return c.toObject();
            }
        }
        return {};
    }

    // A click on the grid's picture at index; the report once it is the one selected picture,
    // empty when it never was.
    QJsonObject ClickPicture(int index) {
        const QJsonArray cells = Main->Report()["grid"]["cells"].toArray();
        if (index >= cells.size()) {
            return {};
        }
        Session.Click(Centre(cells[index].toObject()));
        return Main->WaitForReport([](const QJsonObject& r) { return r["grid"]["selected"].toInt() == 1; },
                                   60000);
    }

    // The viewer opened by a double click on the grid's picture at index, chosen first.
    std::optional<XWindow> OpenViewer(int index) {
        if (ClickPicture(index).isEmpty()) {
            return std::nullopt;
        }
        const QJsonArray cells = Main->Report()["grid"]["cells"].toArray();
        Session.DoubleClick(Centre(cells[index].toObject()));
        return Main->WaitForWindow("Display Picture", 60000);
    }

    // Every picture of the grid selected by a click on the first and Ctrl+A.
    void SelectAllPictures() {
        const QJsonArray cells = Main->Report()["grid"]["cells"].toArray();
        ASSERT_FALSE(cells.isEmpty());
        ASSERT_FALSE(ClickPicture(0).isEmpty());
        Session.Key("ctrl+a");
        ASSERT_FALSE(Main->WaitForReport([&](const QJsonObject& r) {
                             return r["grid"]["selected"].toInt() == cells.size();
                         })
                         .isEmpty());
    }

    // ---- The album tree ----------------------------------------------------------------------
    // The tree node on the screen with this path; empty when none shows.
    static QJsonObject Node(const QJsonObject& report, const QString& path) {
        for (const QJsonValue& node : report["tree"]["nodes"].toArray()) {
            if (node["path"].toString() == path && node["w"].toInt() > 0) {
                return node.toObject();
            }
        }
        return {};
    }
    // The paths of the tree's nodes on the screen, sorted.
    static QStringList NodePaths(const QJsonObject& report) {
        QStringList paths;
        for (const QJsonValue& node : report["tree"]["nodes"].toArray()) {
            paths << node["path"].toString();
        }
        paths.sort();
        return paths;
    }
    // The report once the tree is whole: the start-up scan added the watch folder's node and
    // the groups filled from the pictures.
    QJsonObject WaitForWholeTree() {
        const QJsonObject whole = Main->WaitForReport(
            [](const QJsonObject& r) {
                const QStringList paths = NodePaths(r);
                return !paths.filter("Pictures/Walk").isEmpty() && paths.contains("Keywords") &&
                       paths.contains("Dates");
            },
            60000);
        EXPECT_FALSE(whole.isEmpty()) << NodePaths(Main->Report()).join('\n').toStdString();
        return whole;
    }
    // Clicks the tree node, its parent opened first by a click and the Right key when it is
    // closed, and waits until it is current with its pictures in the grid.
    bool OpenNode(const QString& path, int pictures) {
        const QString parent = path.section(u'/', 0, -2);
        if (Node(Main->Report(), path).isEmpty() && !parent.isEmpty()) {
            if (!OpenNode(parent, -1)) {
                return false;
            }
            Session.Key("Right");
        }
        // The node where two reports in a row show it: a view that opens nodes as they were moves
        // the ones below while it does.
        QJsonObject before;
        const QJsonObject shown = Main->WaitForReport([&](const QJsonObject& r) {
            const QJsonObject node = Node(r, path);
            const bool steady = !node.isEmpty() && node == before;
            before = node;
            return steady;
        });
        if (shown.isEmpty()) {
            ADD_FAILURE() << "no node " << path.toStdString() << ": "
                          << QJsonDocument(Main->Report()["tree"].toObject())
                                 .toJson(QJsonDocument::Compact)
                                 .toStdString();
            return false;
        }
        Session.Click(Centre(Node(shown, path)));
        const bool open = !Main->WaitForReport([&](const QJsonObject& r) {
                                   return r["tree"]["current"].toString() == path &&
                                          (pictures < 0 || r["grid"]["pictures"].toInt() == pictures);
                               })
                               .isEmpty();
        EXPECT_TRUE(open)
            << QJsonDocument(Main->Report()["tree"].toObject()).toJson(QJsonDocument::Compact).toStdString();
        return open;
    }

    DesktopSession Session;
    DesktopLibrary Library;
    std::unique_ptr<DesktopProgram> Main;
    XWindow MainWindow;
};

} // namespace desktop
