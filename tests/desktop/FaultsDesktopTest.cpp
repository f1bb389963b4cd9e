// Faults a person met in the main window on the real desktop, each held by the input that
// showed it: the status bar while the mouse wanders, Clear Filter after the quick search, the
// tree popup's View Map, the File menu's watch folders, the keyword panel's new keyword, the
// sub-album dialog's Help, and the viewer's stars and menu.
#include "DesktopFixture.h"

#include "common/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace desktop;

namespace {

QString Plain(QString text) {
    return text.remove(u'&').section(u'\t', 0, 0).trimmed();
}

// The item of a shown menu whose text is text; empty when no menu shows it.
QJsonObject MenuItem(const QJsonObject& report, const QString& text) {
    for (const QJsonValue& menu : report["menus"].toArray()) {
        for (const QJsonValue& item : menu["items"].toArray()) {
            if (Plain(item["text"].toString()) == text && item["visible"].toBool()) {
                return item.toObject();
            }
        }
    }
    return {};
}

class FaultsDesktopTest : public DesktopTest {
protected:
    QJsonObject MainReportWindow() {
        const QJsonObject r = Main->Report();
        return ReportWindow(r, r["caption"].toString());
    }

    std::string Dump() { return QJsonDocument(Main->Report()).toJson().toStdString(); }

    // The viewer's tool-bar control of class cls, once the viewer's tool bars show it; empty
    // when they have none.
    QJsonObject ViewerControl(const QString& cls) {
        const auto find = [&](const QJsonObject& report) {
            for (const QJsonValue& c : ReportWindow(report, kViewer)["toolbars"].toArray()) {
                if (c["class"].toString() == cls) {
                    return c.toObject();
                }
            }
            return QJsonObject();
        };
        return find(Main->WaitForReport([&](const QJsonObject& r) { return !find(r).isEmpty(); }));
    }

    static constexpr const char* kViewer = "Display Picture";
};

} // namespace

TEST_F(FaultsDesktopTest, TheStatusBarKeepsTheSelectedPictureWhileTheMouseWandersAndAMenuOpens) {
    StartMain();
    const QJsonObject chosen = ClickPicture(0);
    ASSERT_FALSE(chosen.isEmpty()) << Dump();
    const QJsonArray cells = chosen["grid"]["cells"].toArray();
    const QJsonArray status =
        Main->WaitForReport([](const QJsonObject& r) {
                return r["status"].toArray().size() > 2 && !r["status"][2].toString().isEmpty();
            })["status"]
            .toArray();
    ASSERT_FALSE(status.isEmpty()) << "the status bar names no picture: " << Dump();
    // Over another tile, over the empty grid, and with a menu open, the panels stay.
    // True when the picture's panels change within a moment. The first panel is left out: it
    // holds the background worker's gauge, which comes and goes with the worker's own work.
    const auto picturePanels = [](QJsonArray panels) {
        panels.removeFirst();
        return panels;
    };
    const auto changes = [&] {
        return !Main->WaitForReport(
                        [&](const QJsonObject& r) {
                            return picturePanels(r["status"].toArray()) != picturePanels(status);
                        },
                        1500)
                    .isEmpty();
    };
    Session.MoveMouse(Centre(cells[3].toObject()));
    EXPECT_FALSE(changes()) << "the panels followed the mouse onto another picture: " << Dump();
    const QRect grid = RectOf(Main->Report()["grid"]["rect"].toObject());
    Session.MoveMouse(grid.bottomRight() - QPoint(20, 20));
    EXPECT_FALSE(changes()) << "the panels went blank off the pictures: " << Dump();
    ASSERT_TRUE(ClickMenu({"View"}));
    EXPECT_FALSE(
        Main->WaitForReport([](const QJsonObject& r) { return !r["menus"].toArray().isEmpty(); }).isEmpty());
    EXPECT_FALSE(changes()) << "the panels went blank when a menu opened: " << Dump();
    Session.Key("Escape");
}

TEST_F(FaultsDesktopTest, ClearFilterIsDisabledOnceTheQuickSearchIsEmptiedWithoutAMenuOpening) {
    StartMain();
    QJsonObject field;
    for (const QJsonValue& c : MainReportWindow()["toolbars"].toArray()) {
        if (c["class"].toString() == "QLineEdit" && c["shown"].toBool()) {
            field = c.toObject();
        }
    }
    ASSERT_FALSE(field.isEmpty()) << "no quick-search field on the tool bars";
    const auto clearFilterEnabled = [this](bool enabled) {
        return !Main->WaitForReport(
                        [&](const QJsonObject& r) {
                            return ToolBarControl(ReportWindow(r, r["caption"].toString()),
                                                  "Clear Filter")["enabled"]
                                       .toBool() == enabled;
                        },
                        60000)
                    .isEmpty();
    };
    // Typing goes where the focus is: the field must hold it first.
    Session.Click(Centre(field["rect"].toObject()));
    ASSERT_FALSE(
        Main->WaitForReport(
                [](const QJsonObject& r) { return r["focus"].toString() == "QLineEdit:EditQuickSearch"; },
                60000)
            .isEmpty())
        << "the click on the quick search left the focus elsewhere: " << Dump();
    Session.Type("walk-2");
    ASSERT_FALSE(Main->WaitForReport([](const QJsonObject& r) { return r["grid"]["pictures"].toInt() == 1; })
                     .isEmpty())
        << "the quick search did not narrow the grid: " << Dump();
    EXPECT_TRUE(clearFilterEnabled(true)) << "Clear Filter is off while the search narrows the grid";
    Session.Key("ctrl+a BackSpace");
    ASSERT_FALSE(Main->WaitForReport([](const QJsonObject& r) { return r["grid"]["pictures"].toInt() == 6; })
                     .isEmpty())
        << Dump();
    EXPECT_TRUE(clearFilterEnabled(false)) << "Clear Filter stays on with nothing to clear: " << Dump();
    EXPECT_TRUE(Main->Report()["menus"].toArray().isEmpty());
}

TEST_F(FaultsDesktopTest, TheTreePopupsViewMapIsEnabledLikeTheToolBarsAndTheFileMenuManagesWatchFolders) {
    StartMain();
    const QJsonObject toolbarMap = ToolBarControl(MainReportWindow(), "View Map");
    ASSERT_FALSE(toolbarMap.isEmpty());
    const QJsonObject albums = Node(Main->Report(), "Albums");
    ASSERT_FALSE(albums.isEmpty()) << Dump();
    Session.RightClick(Centre(albums));
    const QJsonObject popup =
        Main->WaitForReport([](const QJsonObject& r) { return !MenuItem(r, "View Map").isEmpty(); }, 10000);
    ASSERT_FALSE(popup.isEmpty()) << "the tree popup shows no View Map: " << Dump();
    EXPECT_EQ(MenuItem(popup, "View Map")["enabled"].toBool(), toolbarMap["enabled"].toBool());
    EXPECT_TRUE(toolbarMap["enabled"].toBool());
    Session.Key("Escape");
    ASSERT_FALSE(
        Main->WaitForReport([](const QJsonObject& r) { return r["menus"].toArray().isEmpty(); }).isEmpty());

    // The watch-folder manager is the File menu's too.
    ASSERT_TRUE(ClickMenu({"File", "Manage Watch Folders..."})) << "File has no Manage Watch Folders...";
    const auto manager = Main->WaitForWindow("Manage Watch Folders");
    ASSERT_TRUE(manager.has_value()) << "the File menu's item opened no manager";
    EXPECT_TRUE(Session.OnScreen(manager->rect));
    Session.Key("Escape");
    EXPECT_TRUE(Session.WaitForNoWindow([&](const XWindow& w) { return w.id == manager->id && w.mapped; }));
}

// The keyword is written into the picture's file, and the check of the watch folder that
// follows the write chose the node the last run ended on again, dropping the selection.
TEST_F(FaultsDesktopTest, AKeywordAddedInThePanelKeepsTheTreesNodeAndTheSelection) {
    // The last run ended on Albums: the next start opens it.
    StartMain();
    const QString last = "Albums";
    const QJsonObject albums = Node(Main->Report(), last);
    ASSERT_FALSE(albums.isEmpty()) << Dump();
    Session.Click(Centre(albums));
    ASSERT_FALSE(
        Main->WaitForReport([&](const QJsonObject& r) { return r["tree"]["current"].toString() == last; })
            .isEmpty())
        << Dump();
    RestartMain();
    ASSERT_EQ(Main->Report()["tree"]["current"].toString(), last) << Dump();

    const QString node = "Dates";
    const QJsonObject dates = Node(Main->Report(), node);
    ASSERT_FALSE(dates.isEmpty()) << Dump();
    Session.Click(Centre(dates));
    const QJsonObject chosen = Main->WaitForReport([&](const QJsonObject& r) {
        return r["tree"]["current"].toString() == node && !r["grid"]["cells"].toArray().isEmpty() &&
               r["status"][0].toString() == "Ready";
    });
    ASSERT_FALSE(chosen.isEmpty()) << Dump();
    const int pictures = chosen["grid"]["pictures"].toInt();
    const QJsonObject cell = chosen["grid"]["cells"].toArray().last().toObject();
    const QString file = cell["file"].toString();
    Session.Click(Centre(cell));
    ASSERT_FALSE(Main->WaitForReport([](const QJsonObject& r) { return r["grid"]["selected"].toInt() == 1; })
                     .isEmpty())
        << Dump();
    // The panel is a tool window of the main program.
    const auto panel = [](const QJsonObject& r) {
        for (const QJsonValue& w : r["windows"].toArray()) {
            if (w["class"].toString() == "TFormEditKeywords") {
                return w.toObject();
            }
        }
        return QJsonObject();
    };
    const auto typed = [&](const QJsonObject& r, const QString& text) {
        for (const QJsonValue& e : panel(r)["edits"].toArray()) {
            if (e["name"].toString() == "EditNewKeyword") {
                return e["text"].toString() == text;
            }
        }
        return false;
    };
    const QByteArray before = testsupport::readFile(file);
    Session.Key("ctrl+k");
    // Typing goes where the focus is: the panel shows, and the window manager hands it the
    // focus a moment later, with the caret in the new keyword's field.
    const QJsonObject shown = Main->WaitForReport([&](const QJsonObject& r) { return !panel(r).isEmpty(); });
    ASSERT_FALSE(shown.isEmpty()) << "Ctrl+K opened no keyword panel: " << Dump();
    ASSERT_FALSE(Main->WaitForReport([&](const QJsonObject& r) {
                         return panel(r)["active"].toBool() &&
                                r["focus"].toString() == "QLineEdit:EditNewKeyword";
                     })
                     .isEmpty())
        << "the keyword panel did not take the focus: " << Dump();
    // The new keyword is typed, added by Enter, and the panel's OK taken by Enter again.
    Session.Type("Beach");
    ASSERT_FALSE(Main->WaitForReport([&](const QJsonObject& r) { return typed(r, "Beach"); }).isEmpty())
        << "the typed keyword did not reach the panel's field: " << Dump();
    Session.Key("Return");
    ASSERT_FALSE(Main->WaitForReport([&](const QJsonObject& r) { return typed(r, ""); }).isEmpty())
        << "Enter did not add the keyword: " << Dump();
    Session.Key("Return");
    EXPECT_FALSE(Main->WaitForReport([&](const QJsonObject& r) { return panel(r).isEmpty(); }).isEmpty())
        << "the panel stayed open: " << Dump();
    ASSERT_TRUE(testsupport::waitFor([&] { return testsupport::readFile(file) != before; }, 20000))
        << "the keyword did not reach the file " << file.toStdString() << ": " << Dump();
    // The folder's check follows the write within moments: the node and the selection stay.
    const auto moved = [&](const QJsonObject& r) {
        return r["tree"]["current"].toString() != node || r["grid"]["selected"].toInt() != 1 ||
               r["grid"]["pictures"].toInt() != pictures;
    };
    EXPECT_TRUE(Main->WaitForReport(moved, 8000).isEmpty()) << Dump();
}

TEST_F(FaultsDesktopTest, TheViewerGivesItsStarsRoomAndItsMenuThePreferences) {
    StartMain();
    const auto viewer = OpenViewer(0);
    ASSERT_TRUE(viewer.has_value()) << "a double click on a thumbnail opened no viewer: " << Dump();
    const QJsonObject stars = ViewerControl("TRatingChanger");
    ASSERT_FALSE(stars.isEmpty()) << Dump();
    EXPECT_TRUE(stars["shown"].toBool());
    EXPECT_GE(RectOf(stars["rect"].toObject()).width(), 100) << "the tool bar gives the stars no room";

    Session.Activate(viewer->id);
    Session.RightClick(viewer->rect.center());
    const QJsonObject menu =
        Main->WaitForReport([](const QJsonObject& r) { return !r["menus"].toArray().isEmpty(); }, 10000);
    ASSERT_FALSE(menu.isEmpty()) << "a right click in the viewer opened no menu";
    const QJsonObject prefs = MenuItem(menu, "Preferences...");
    ASSERT_FALSE(prefs.isEmpty()) << "the viewer's menu has no Preferences...";
    ASSERT_TRUE(prefs["enabled"].toBool());
    Session.Click(Centre(prefs["rect"].toObject()));
    const auto dialog = Main->WaitForWindow("Preferences");
    ASSERT_TRUE(dialog.has_value()) << "Preferences... opened no window";
    EXPECT_TRUE(Session.OnScreen(dialog->rect));
    Session.Key("Escape");
    EXPECT_TRUE(Session.WaitForNoWindow([&](const XWindow& w) { return w.id == dialog->id && w.mapped; }));
}

// Escape in the viewer's open zoom list closed the list and the viewer with it: every click
// after that went to the main window under it.
TEST_F(FaultsDesktopTest, EscapeInTheViewersZoomListClosesOnlyTheList) {
    StartMain();
    const auto viewer = OpenViewer(0);
    ASSERT_TRUE(viewer.has_value()) << "a double click on a thumbnail opened no viewer: " << Dump();
    const QJsonObject zoom = ViewerControl("QComboBox");
    ASSERT_FALSE(zoom.isEmpty()) << Dump();
    Session.Click(Centre(zoom["rect"].toObject()));
    const auto list = [&](const XWindow& w) { return w.mapped && w.popup && w.pid == Main->Pid(); };
    ASSERT_TRUE(Session.WaitForWindow(list, 5000).has_value()) << "the zoom list did not open";
    Session.Key("Escape");
    EXPECT_TRUE(Session.WaitForNoWindow(list, 5000)) << "Escape left the zoom list open";
    // The viewer takes the next click: its properties pane opens.
    const QJsonObject props = ToolBarControl(ReportWindow(Main->Report(), kViewer), "Show Properties");
    ASSERT_FALSE(props.isEmpty()) << "the viewer went with the list: " << Dump();
    Session.Click(Centre(props["rect"].toObject()));
    EXPECT_FALSE(Main->WaitForReport(
                         [](const QJsonObject& r) {
                             return ReportWindow(r, kViewer)["panes"].toArray().contains("PanelRHS");
                         },
                         5000)
                     .isEmpty())
        << Dump();
    EXPECT_TRUE(
        Session.WaitForWindow([&](const XWindow& w) { return w.id == viewer->id && w.mapped; }, 1000));
}

// The viewer's edit bar has no room for its panels' buttons on a screen 1280 pixels wide: a
// panel opened from the bar's overflow was placed under its hidden button, at the screen's left.
TEST_F(FaultsDesktopTest, APanelOpenedFromTheViewersOverflowOpensUnderTheOverflowArrow) {
    StartMain();
    ASSERT_TRUE(OpenViewer(0).has_value()) << Dump();
    struct Case {
        const char* Button;
        const char* Panel;
    };
    for (const Case& c : {Case{"Keywords", "TFormEditKeywords"}, Case{"Albums", "TFormAssignAlbums"},
                          Case{"Additional", "TFormAssignOtherFields"}}) {
        SCOPED_TRACE(c.Button);
        // The report may not show the new viewer yet.
        const auto buttonOf = [&](const QJsonObject& r) {
            return ToolBarControl(ReportWindow(r, kViewer), c.Button);
        };
        const QJsonObject button = buttonOf(
            Main->WaitForReport([&](const QJsonObject& r) { return !buttonOf(r).isEmpty(); }, 10000));
        ASSERT_TRUE(button.contains("overflow")) << "the bar has room for the button: " << Dump();
        const QRect arrow = RectOf(button["overflow"].toObject());
        Session.Click(arrow.center());
        const QJsonObject menu =
            Main->WaitForReport([&](const QJsonObject& r) { return !MenuItem(r, c.Button).isEmpty(); }, 5000);
        ASSERT_FALSE(menu.isEmpty()) << "the overflow shows no " << c.Button << ": " << Dump();
        Session.Click(Centre(MenuItem(menu, c.Button)["rect"].toObject()));
        const auto panelOf = [&](const QJsonObject& r) {
            for (const QJsonValue& w : r["windows"].toArray()) {
                if (w["class"].toString() == c.Panel) {
                    return RectOf(w["rect"].toObject());
                }
            }
            return QRect();
        };
        ASSERT_FALSE(
            Main->WaitForReport([&](const QJsonObject& r) { return panelOf(r).isValid(); }, 10000).isEmpty())
            << "the item opened no panel: " << Dump();
        // Just under the arrow, reaching across its column, on the screen. The panel's first
        // report may come before the window takes its place.
        const auto placed = [&](const QRect& panel) {
            return Session.OnScreen(panel) && std::abs(panel.top() - arrow.bottom()) <= 8 &&
                   panel.left() <= arrow.right() && panel.right() >= arrow.left();
        };
        EXPECT_FALSE(
            Main->WaitForReport([&](const QJsonObject& r) { return placed(panelOf(r)); }, 5000).isEmpty())
            << "the panel lies at " << panelOf(Main->Report()).topLeft().x() << ","
            << panelOf(Main->Report()).topLeft().y() << ", away from the arrow's foot at " << arrow.x() << ","
            << arrow.bottom();
        Session.Key("Escape");
        ASSERT_FALSE(
            Main->WaitForReport([&](const QJsonObject& r) { return !panelOf(r).isValid(); }, 5000).isEmpty())
            << "Escape left the panel open: " << Dump();
    }
}

// The property pane is shown or hidden at start as the user last left it, with View's
// "Show Picture Properties" checked while it shows.
TEST_F(FaultsDesktopTest, ThePropertyPaneStartsAsTheUserLeftIt) {
    StartMain();
    // The album view's grid side bears the pane's name too: the pane shows when both are listed.
    const auto paneShown = [](const QJsonObject& r) {
        int named = 0;
        for (const QJsonValue& pane : ReportWindow(r, r["caption"].toString())["panes"].toArray()) {
            named += pane.toString() == "PanelRHS" ? 1 : 0;
        }
        return named == 2;
    };
    const auto itemChecked = [](const QJsonObject& r) {
        return r["checked"].toArray().contains("Show Picture Properties");
    };
    const bool first = paneShown(Main->Report());
    EXPECT_EQ(itemChecked(Main->Report()), first) << Dump();
    ASSERT_TRUE(ClickMenu({"View", "Show Picture Properties"}));
    ASSERT_FALSE(Main->WaitForReport([&](const QJsonObject& r) {
                         return paneShown(r) != first && itemChecked(r) != first;
                     })
                     .isEmpty())
        << "the item did not turn the pane: " << Dump();
    RestartMain();
    const QJsonObject again = Main->Report();
    EXPECT_NE(paneShown(again), first) << "the start did not keep the user's choice: " << Dump();
    EXPECT_EQ(itemChecked(again), paneShown(again)) << Dump();
}
