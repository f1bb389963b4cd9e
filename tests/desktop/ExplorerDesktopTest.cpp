// A picture from outside the library opened as a person does, by naming it when starting the
// program: the full-screen viewer shows it, the folder explorer behind shows its folder with its
// own tool bar in place of the edit tool bar, a real Ctrl+Alt+R leaves its file unchanged, and
// the library never takes it in.
#include "DesktopFixture.h"
#include "admin/AmPrefs.h"

#include <QFile>

using namespace desktop;

namespace {

QByteArray ExplorerBytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The bars of the main window's report that show the control with this text.
QStringList BarsWith(const QJsonObject& report, const QString& text) {
    QStringList bars;
    for (const QJsonValue& window : report["windows"].toArray()) {
        for (const QJsonValue& control : window["toolbars"].toArray()) {
            if (control["text"].toString() == text && control["shown"].toBool()) {
                bars << control["bar"].toString();
            }
        }
    }
    return bars;
}

bool HasWindowOfClass(const QJsonObject& report, const QString& cls) {
    for (const QJsonValue& window : report["windows"].toArray()) {
        if (window["class"].toString() == cls) {
            return true;
        }
    }
    return false;
}

} // namespace

class ExplorerDesktopTest : public DesktopTest {
protected:
    // The program started on the library with the first of two pictures of a folder outside it;
    // the viewer closed by a real Escape onto the explorer, whose report is returned. A library
    // given openNodes was left by an earlier run with those top nodes of its tree open.
    QJsonObject OpenOutsidePicture(const QString& openNodes = {}) {
        Library = BuildDesktopLibrary(Session, 6);
        if (!openNodes.isEmpty()) {
            ChangeLibraryPreferences(Session, [&](TAmPrefs& prefs) { prefs.ExpandedNodes = openNodes; });
        }
        Outside = DesktopSession::WritePictures(Session.Home() + "/Elsewhere", 2, "outside");
        if (!StartPlaced({Outside[0]})) {
            return {};
        }
        const auto viewer = Main->WaitForWindow("Display Picture", 30000);
        EXPECT_TRUE(viewer) << QJsonDocument(Main->Report()).toJson().toStdString();
        if (!viewer) {
            return {};
        }
        EXPECT_TRUE(Session.OnScreen(viewer->rect));
        Session.Activate(viewer->id);
        Session.Key("Escape");
        return Main->WaitForReport(
            [](const QJsonObject& r) {
                return !HasWindowOfClass(r, "TFormPicFullScn") &&
                       r["view"].toString() == "TFormExplorerView" &&
                       r["grid"]["cells"].toArray().size() == 2;
            },
            30000);
    }
    QStringList Outside;
};

TEST_F(ExplorerDesktopTest, OutsideTheLibraryTheExplorerShowsItsOwnToolBarAndRotateLeavesTheFileAlone) {
    const QJsonObject explorer = OpenOutsidePicture();
    ASSERT_FALSE(explorer.isEmpty()) << QJsonDocument(Main->Report()).toJson().toStdString();
    const QByteArray before = ExplorerBytes(Outside[0]);

    // Outside the watch folders the explorer's own bar offers Import and Assign Location; the
    // edit bar is gone.
    EXPECT_EQ(BarsWith(explorer, "Import"), QStringList({"ToolbarExplorerPics"}))
        << BarsWith(explorer, "Import").join(", ").toStdString();
    EXPECT_EQ(BarsWith(explorer, "Location"), QStringList({"ToolbarExplorerPics"}))
        << BarsWith(explorer, "Location").join(", ").toStdString();
    EXPECT_EQ(BarsWith(explorer, "Rotate Right"), QStringList());
    Session.Shot(DesktopShotsDir() + "/explorer-outside-library.png",
                 RectOf(explorer["windows"][0]["rect"].toObject()));

    // The rotation's key on a selected picture leaves its file as it was. Ctrl+A after it, seen
    // in the report, shows the key was handled; a rotation would rewrite the file soon after.
    Session.Click(Centre(explorer["grid"]["cells"][0].toObject()));
    ASSERT_FALSE(Main->WaitForReport([](const QJsonObject& r) { return r["grid"]["selected"].toInt() == 1; })
                     .isEmpty());
    Session.Key("ctrl+alt+r");
    Session.Key("ctrl+a");
    ASSERT_FALSE(Main->WaitForReport([](const QJsonObject& r) { return r["grid"]["selected"].toInt() == 2; })
                     .isEmpty());
    EXPECT_TRUE(
        Main->WaitForReport([&](const QJsonObject&) { return ExplorerBytes(Outside[0]) != before; }, 3000)
            .isEmpty())
        << "the picture outside the library was rewritten";
}

// The last run ended in the explorer on the outside folder, so the next start comes back there
// with its two pictures. The library holds its watch folder's pictures and none from outside:
// the six and one put in the watch folder while the program was closed, which only the start's
// rescan finds, behind the explorer's scan of its folder. The album view, reached by its button,
// shows the seven, and its dates hold no other. The tree's nodes open when the library came are
// open again, although the run between never showed the tree.
TEST_F(ExplorerDesktopTest, APictureOpenedFromOutsideStaysOutOfTheLibraryAfterARestart) {
    ASSERT_FALSE(OpenOutsidePicture(" WF  KW ").isEmpty())
        << QJsonDocument(Main->Report()).toJson().toStdString();
    Session.CloseByWindowManager(Main->WaitForWindow("Ambrelis")->id);
    ASSERT_TRUE(Main->WaitForExit(30000));
    ASSERT_EQ(DesktopSession::WritePictures(Library.Folder, 1, "added").size(), 1);
    ASSERT_TRUE(StartPlaced());
    const QJsonObject explorer = Main->WaitForReport(
        [](const QJsonObject& r) {
            return r["view"].toString() == "TFormExplorerView" && r["grid"]["pictures"].toInt() == 2 &&
                   r["grid"]["cells"].toArray().size() == 2;
        },
        30000);
    ASSERT_FALSE(explorer.isEmpty()) << QJsonDocument(Main->Report()).toJson().toStdString();
    const QJsonObject button = ToolBarControl(explorer["windows"][0].toObject(), "My Photos");
    ASSERT_FALSE(button.isEmpty()) << QJsonDocument(explorer).toJson().toStdString();
    Session.Click(Centre(button["rect"].toObject()));
    EXPECT_FALSE(Main->WaitForReport(
                         [](const QJsonObject& r) {
                             return r["view"].toString() == "TFormAlbumView" &&
                                    r["grid"]["pictures"].toInt() == 7;
                         },
                         30000)
                     .isEmpty())
        << QJsonDocument(Main->Report()).toJson().toStdString();
    // The watch folder's node comes with the rescan, inside the open watch folders; the
    // keywords are open as the library had them (a new tree opens only its first top node).
    const QJsonObject tree = WaitForWholeTree();
    ASSERT_FALSE(tree.isEmpty());
    EXPECT_FALSE(Node(tree, "Keywords/Snow").isEmpty()) << NodePaths(tree).join('\n').toStdString();
    // Every dated picture of the library: the seven, none from outside.
    EXPECT_TRUE(OpenNode("Dates", 7));
}
