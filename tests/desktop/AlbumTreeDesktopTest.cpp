// The album tree's commands as a person meets them on the real desktop: the popup a right click
// opens on each kind of node, and F11, which opens the properties of a user's album or smart
// album and nothing on a built-in album.
#include "DesktopFixture.h"

using namespace desktop;

namespace {

class AlbumTreeDesktopTest : public DesktopTest {
protected:
    // The popup a right click on the node opens, as its visible items (" (off)" when disabled),
    // closed again by Escape; empty when none opened.
    QStringList PopupOn(const QString& path) {
        const QJsonObject node = Node(Main->Report(), path);
        EXPECT_FALSE(node.isEmpty()) << path.toStdString();
        if (node.isEmpty()) {
            return {};
        }
        Session.RightClick(Centre(node));
        return ShownMenu();
    }
    // The menu a click on the album view's "Add" button drops down, as PopupOn gives it.
    QStringList AddMenu() {
        const QJsonObject report = Main->Report();
        const QJsonObject add = ToolBarControl(ReportWindow(report, report["caption"].toString()), "Add");
        EXPECT_TRUE(add["shown"].toBool()) << QJsonDocument(add).toJson().toStdString();
        Session.Click(Centre(add["rect"].toObject()));
        return ShownMenu();
    }
    // The one menu shown, closed again by Escape.
    QStringList ShownMenu() {
        const QJsonObject shown =
            Main->WaitForReport([](const QJsonObject& r) { return r["menus"].toArray().size() == 1; }, 10000);
        QStringList items;
        for (const QJsonValue& item : shown["menus"][0]["items"].toArray()) {
            if (item["visible"].toBool() && !item["separator"].toBool()) {
                items << item["text"].toString().remove(u'&').section(u'\t', 0, 0) +
                             (item["enabled"].toBool() ? "" : " (off)");
            }
        }
        Session.Key("Escape");
        EXPECT_FALSE(Main->WaitForReport([](const QJsonObject& r) { return r["menus"].toArray().isEmpty(); })
                         .isEmpty());
        return items;
    }
    bool HasWindow(const QJsonObject& report, const QString& title) {
        return !ReportWindow(report, title).isEmpty();
    }
};

} // namespace

TEST_F(AlbumTreeDesktopTest, ThePopupAndF11FollowTheSelectedNode) {
    StartMain();
    ASSERT_FALSE(WaitForWholeTree().isEmpty());
    ASSERT_TRUE(OpenNode("Albums/Trips", -1));
    EXPECT_EQ(PopupOn("Albums/Trips"),
              QStringList({"Add sub-album...", "Delete album", "View Map", "Properties ..."}));
    EXPECT_EQ(AddMenu(), QStringList({"Add Album...", "Add Smart Album...", "Add Sub-album...",
                                      "Add location", "Add watch folder"}));

    // F11 on the user's album: its properties window; Escape closes it.
    Session.Key("F11");
    const auto properties = Main->WaitForWindow("Album Properties", 10000);
    ASSERT_TRUE(properties) << QJsonDocument(Main->Report()).toJson().toStdString();
    Session.Key("Escape");
    ASSERT_TRUE(
        Session.WaitForNoWindow([&](const XWindow& w) { return w.id == properties->id && w.mapped; }));

    // On a built-in album F11 opens nothing: the popup that follows opens, which a modal
    // window would have kept from opening.
    ASSERT_TRUE(OpenNode("Dates", -1));
    Session.Key("F11");
    EXPECT_EQ(PopupOn("Dates"), QStringList({"Sort Ascending"}));
    EXPECT_EQ(AddMenu(), QStringList({"Add Album...", "Add Smart Album...", "Add Sub-album... (off)",
                                      "Add location", "Add watch folder"}));
    EXPECT_FALSE(HasWindow(Main->Report(), "Album Properties"));
    EXPECT_FALSE(HasWindow(Main->Report(), "Smart Album Properties"));

    // A smart album: the smart album's window.
    ASSERT_TRUE(OpenNode("Smart Albums/Photos", -1));
    EXPECT_EQ(PopupOn("Smart Albums/Photos"), QStringList({"Delete Smart Album", "Properties ..."}));
    Session.Key("F11");
    const auto smart = Main->WaitForWindow("Smart Album Properties", 10000);
    ASSERT_TRUE(smart) << QJsonDocument(Main->Report()).toJson().toStdString();
    Session.Key("Escape");
    EXPECT_TRUE(Session.WaitForNoWindow([&](const XWindow& w) { return w.id == smart->id && w.mapped; }));
    EXPECT_TRUE(Main->Running()) << Main->Errors().toStdString();
}
