// The wallpaper commands over a desktop whose gsettings is a fake: the four styles, the user's
// own wallpaper remembered once and restored, and the failures shown in boxes.
#include "main/commands/WallpaperCommands.h"

#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/system/FakeGSettings.h"
#include "Library/Utils/system/Walpaper.h"
#include "LibraryFixtures.h"
#include "common/TestSupport.h"
#include "dialogs/DialogFixtures.h"
#include "main/baseview/BaseView.h"

#include <QImage>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A view whose selection the test sets.
class TSelectionView : public TFormBaseView {
public:
    // Hands out the address of the member, so a test changes the selection by assigning to
    // Selected between two calls. The result is never null; an empty vector stands for no
    // selection.
    const std::vector<TPict*>* GetSelectedList() override { return &Selected; }
    std::vector<TPict*> Selected;
};

// The tests run the real commands against a gsettings made of two members: Keys holds the
// desktop's settings, and Calls logs the calls made to it. What a test puts in Keys is what the
// commands read, and what they write is checked there.
class WallpaperCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        FormerDataHome = qgetenv("XDG_DATA_HOME");
        // Set before any path is asked for, since the bitmap's path is expected below this folder.
        qputenv("XDG_DATA_HOME", (Dir.path() + "/data").toUtf8());
        fixtures::SetUpProgramState(Dir.path());
        Reopen();
        UseDesktop("GNOME");
        // A fixed screen makes the "auto size" result predictable on any machine.
        WallpaperScreenSize = [] { return QSize(320, 200); };
        Picture = fixtures::WriteJpeg(Dir.path() + "/beach.jpg");
    }
    void TearDown() override {
        // These hooks are globals that outlive the fixture. The desktop object uses Keys and
        // Calls, and the picture hook may capture a test's locals, so all three are reset before
        // those objects are destroyed.
        SetDesktopWallPaperForTesting(nullptr);
        WallpaperScreenSize = nullptr;
        ViewerShownPicture = nullptr;
        fixtures::TearDownProgramState();
        qputenv("XDG_DATA_HOME", FormerDataHome);
    }
    // The library's preferences as the next run reads them.
    void Reopen() {
        // Opening the same folder again shows that a preference reached the settings database and
        // not just memory.
        fixtures::OpenLibraryIn(Dir.path());
        AmPrefs->DatabaseId = LibraryDb->DatabaseId;
        AmPrefs->LoadFromDb(LibraryDb->GetSettingsDb());
    }
    void UseDesktop(const QString& desktop) {
        SetDesktopWallPaperForTesting(
            std::make_unique<TWallPaper>(std::make_unique<FakeGSettings>(Keys, Calls), desktop, QString()));
    }
    int Sets() const {
        // value(1) gives an empty string for a call with fewer than two words, so such a call is
        // simply not counted. Reads are not counted either.
        return int(std::count_if(Calls.begin(), Calls.end(),
                                 [](const QStringList& c) { return c.value(1) == "set"; }));
    }

    QTemporaryDir Dir;
    QByteArray FormerDataHome;
    // The values keep the single quotes gsettings prints around strings, so expected values need
    // them too.
    QMap<QString, QString> Keys{{"picture-uri", "'file:///home/u/own.jpg'"}, {"picture-options", "'zoom'"}};
    QList<QStringList> Calls;
    QString Picture;
    dialogfixtures::ScriptedBoxes Boxes;
};

TEST_F(WallpaperCommandsTest, EachStyleWritesTheBitmapAndSetsTheDesktop) {
    // Only "auto size" scales: 64x48 grows by 200/48 to fill the height of 320x200, giving
    // 266.67x200. The other three write the picture at its own size.
    const struct {
        const char* Style;
        bool Tile, Stretch, Fit;
        const char* Options;
        QSize Size;
    } cases[] = {
        {"auto size", false, false, true, "'centered'", {267, 200}},
        {"centred", false, false, false, "'centered'", {64, 48}},
        {"stretched", false, true, false, "'stretched'", {64, 48}},
        {"tiled", true, false, false, "'wallpaper'", {64, 48}},
    };
    const QString target = WallpaperFileName();
    EXPECT_TRUE(target.startsWith(Dir.path() + "/data/")) << "the user's data folder";
    EXPECT_TRUE(target.endsWith("/NORVIK Background.bmp"));
    for (const auto& c : cases) {
        // Two styles in a row expect 'centered', so without this reset the second could pass on
        // the first one's value.
        Keys["picture-options"] = "'zoom'";
        WallpaperPic(Picture, c.Tile, c.Stretch, c.Fit);
        EXPECT_EQ(Keys["picture-options"], c.Options) << c.Style;
        EXPECT_EQ(DesktopWallPaper().GetWallpaper(), target) << c.Style;
        const QImage written(target, "BMP");
        // The exact width is 266.67, which may be rounded either way; the height has no fraction.
        EXPECT_NEAR(written.width(), c.Size.width(), 1) << c.Style;
        EXPECT_EQ(written.height(), c.Size.height()) << c.Style;
    }
    EXPECT_TRUE(Boxes.Shown.isEmpty()) << Boxes.Shown.join("\n").toStdString();
}

TEST_F(WallpaperCommandsTest, TwoPicturesInARowThenRestoreBringBackTheUsersOwn) {
    Keys["picture-uri-dark"] = "'file:///home/u/own-dark.jpg'";
    WallpaperPic(Picture, false, true, false);
    // By now the desktop shows the program's own bitmap. Remembering that one would lose the
    // user's picture.
    WallpaperPic(Picture, true, false, false);
    Reopen();
    EXPECT_TRUE(AmPrefs->WallSet);
    EXPECT_EQ(AmPrefs->WallRestoreBack, "/home/u/own.jpg") << "not the program's own file";

    // Every setting the commands changed comes back, the style that no command offers too.
    WallpaperRestore();
    EXPECT_EQ(Keys["picture-uri"], "'file:///home/u/own.jpg'");
    EXPECT_EQ(Keys["picture-uri-dark"], "'file:///home/u/own-dark.jpg'");
    EXPECT_EQ(Keys["picture-options"], "'zoom'");
    Reopen();
    EXPECT_FALSE(AmPrefs->WallSet);

    const int before = Sets();
    WallpaperRestore();
    EXPECT_EQ(Sets(), before) << "nothing remembered: nothing changes";
}

TEST_F(WallpaperCommandsTest, FailuresAreShownAndLeaveTheDesktopAlone) {
    ASSERT_TRUE(testsupport::writeFile(Dir.path() + "/broken.jpg", "not a picture"));
    WallpaperPic(Dir.path() + "/broken.jpg", false, false, false);
    EXPECT_EQ(Boxes.Shown, QStringList("Error: Error loading image: " + Dir.path() + "/broken.jpg"));
    EXPECT_EQ(Sets(), 0);

    // An invalid size leaves "auto size" nothing to scale to.
    WallpaperScreenSize = [] { return QSize(); };
    WallpaperPic(Picture, false, false, true);
    // The boxes add up over the test: index 0 still holds the loading error.
    EXPECT_EQ(Boxes.Shown.value(1), "Error: Error resizing picture for wallpaper.");
    EXPECT_EQ(Sets(), 0);
}

TEST_F(WallpaperCommandsTest, CommandsAreHiddenOnADesktopWithoutAWallpaperInterface) {
    EXPECT_TRUE(WallpaperCommandsAvailable());
    UseDesktop("LXQt");
    EXPECT_FALSE(WallpaperCommandsAvailable());
    // Calling the command without asking for availability first ends in an exception, not in a
    // box.
    EXPECT_THROW(WallpaperPic(Picture, false, false, false), std::exception);
}

TEST_F(WallpaperCommandsTest, TheViewersPictureWinsOverTheSelectionAndOneItemMustBeSelected) {
    TPictureModule module;
    TCvIndexFile index;
    TPict* selected = index.AddNewPic(TPict::CreateWithInit(Picture), true);
    TPict* other =
        index.AddNewPic(TPict::CreateWithInit(fixtures::WriteJpeg(Dir.path() + "/other.jpg", Qt::red)), true);
    TSelectionView view;
    EXPECT_FALSE(SetSelectedAsWallpaper(&view, false, false, false)) << "nothing selected";
    view.Selected = {selected, other};
    EXPECT_FALSE(SetSelectedAsWallpaper(&view, false, false, false)) << "two selected";
    EXPECT_EQ(Sets(), 0);
    EXPECT_FALSE(SetSelectedAsWallpaper(nullptr, false, false, false)) << "no current view";

    // Two pictures are still selected, which was refused above, so success here shows that the
    // viewer's picture is taken without looking at the selection.
    ViewerShownPicture = [&] { return other; };
    ASSERT_TRUE(SetSelectedAsWallpaper(&view, false, false, false));
    // The centred style adds no border, so pixel (5,5) belongs to the picture. The limit of 200
    // leaves room for JPEG loss.
    EXPECT_GT(QImage(WallpaperFileName()).pixelColor(5, 5).red(), 200) << "the viewer's picture";

    ViewerShownPicture = nullptr;
    view.Selected = {selected};
    ASSERT_TRUE(SetSelectedAsWallpaper(&view, false, false, false));
    EXPECT_LT(QImage(WallpaperFileName()).pixelColor(5, 5).red(), 100);
}

} // namespace
