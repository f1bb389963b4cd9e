/*
 * Drives TWallPaper through a FakeGSettings that works on the fixture's key map and call list, so
 * no real desktop setting is touched. Each test seeds or keeps the starting keys, calls the
 * wallpaper object, then looks at the keys for the resulting values and at the calls for how often
 * something was set. The desktop name given to the constructor decides whether there is a
 * wallpaper setting at all.
 */
#include "Library/Utils/system/Walpaper.h"
#include "FakeGSettings.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QVariant>

namespace {

class WalpaperTest : public ::testing::Test {
protected:
    // The inner single quotes belong to the values, as gsettings prints text that way, so the
    // expected values in the tests carry them too.
    QMap<QString, QString> keys{{"picture-uri", "'file:///p/old.jpg'"}, {"picture-options", "'zoom'"}};
    QList<QStringList> calls;
    int SetsOf(const QString& key) const {
        // Position 1 of a recorded call is the verb and position 3 the key. QStringList::value
        // gives an empty string past the end, so a shorter call just doesn't match.
        return int(std::count_if(calls.begin(), calls.end(), [&](const QStringList& c) {
            return c.value(1) == "set" && c.value(3) == key;
        }));
    }
};

TEST_F(WalpaperTest, StretchWritesTheStyleAndReappliesThePicture) {
    TWallPaper paper(std::make_unique<FakeGSettings>(keys, calls), "GNOME", QString());
    EXPECT_FALSE(paper.GetStretch());
    paper.SetStretch(true);
    EXPECT_EQ(keys["picture-options"], "'stretched'");
    EXPECT_TRUE(paper.GetStretch());
    // Changing the style sets the picture once more with the value it already had, which is why
    // the count rises while the address stays the same.
    EXPECT_EQ(SetsOf("picture-uri"), 1);
    EXPECT_EQ(keys["picture-uri"], "'file:///p/old.jpg'");

    paper.SetStretch(false);
    EXPECT_EQ(keys["picture-options"], "'centered'");
    paper.SetTile(false);
    EXPECT_EQ(keys["picture-options"], "'centered'") << "not tiled: tiling off changes nothing";
    // Tile and stretch are both read from the one picture-options key, so turning tiling on ends
    // the stretch.
    paper.SetTile(true);
    EXPECT_TRUE(paper.GetTile());
    EXPECT_FALSE(paper.GetStretch());
}

TEST_F(WalpaperTest, TileAndStretchTogetherCentreAnyOtherStyle) {
    TWallPaper paper(std::make_unique<FakeGSettings>(keys, calls), "GNOME", QString());
    const struct {
        bool Tile, Stretch;
        const char* Options;
    } cases[] = {{false, false, "'centered'"},
                 {false, true, "'stretched'"},
                 {true, false, "'wallpaper'"},
                 {true, true, "'wallpaper'"}};
    for (const auto& c : cases) {
        // Starting from a style that is neither tiled nor stretched shows that false with false
        // writes 'centered' and doesn't leave the old style alone.
        keys["picture-options"] = "'zoom'";
        paper.SetTileAndStretch(c.Tile, c.Stretch);
        EXPECT_EQ(keys["picture-options"], c.Options) << c.Tile << c.Stretch;
    }
    EXPECT_EQ(SetsOf("picture-uri"), 4) << "each change applied at once";
    paper.ComponentState = TWallPaper::csLoading;
    // Outside loading this pair would give 'stretched'; the 'wallpaper' left by the last case
    // shows that the call was ignored.
    paper.SetTileAndStretch(false, true);
    EXPECT_EQ(keys["picture-options"], "'wallpaper'");
}

TEST_F(WalpaperTest, PictureIsSetAndReadBack) {
    TWallPaper paper(std::make_unique<FakeGSettings>(keys, calls), "GNOME", QString());
    EXPECT_EQ(paper.GetWallpaper(), "/p/old.jpg");
    // The space matters because the path is kept as a file address: any escaping on the way out
    // has to be undone on the way back.
    paper.SetWallpaper("/home/u/new pic.jpg");
    EXPECT_EQ(paper.PathBuffer, "/home/u/new pic.jpg");
    EXPECT_EQ(paper.GetWallpaper(), "/home/u/new pic.jpg");
    EXPECT_EQ(paper.property("Wallpaper").toString(), "/home/u/new pic.jpg");
}

TEST_F(WalpaperTest, DesktopWithoutWallpaperSettingReadsEmptyAndRefusesWrites) {
    TWallPaper paper(std::make_unique<FakeGSettings>(keys, calls), "LXQt", QString());
    EXPECT_EQ(paper.GetWallpaper(), "");
    EXPECT_FALSE(paper.GetStretch());
    // The two readers differ on such a desktop: GetStretch answers false, while GetTile throws.
    EXPECT_THROW(paper.GetTile(), WallpaperError);
    EXPECT_THROW(paper.SetWallpaper("/p/a.jpg"), WallpaperError);
    EXPECT_THROW(paper.SetStretch(true), WallpaperError);
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(WalpaperTest, ComponentThatIsLoadingIgnoresWrites) {
    TWallPaper paper(std::make_unique<FakeGSettings>(keys, calls), "GNOME", QString());
    for (const int state : {TWallPaper::csLoading, TWallPaper::csReading, TWallPaper::csDesigning}) {
        paper.ComponentState = state;
        paper.SetWallpaper("/p/new.jpg");
        paper.SetTile(true);
        paper.SetStretch(true);
    }
    EXPECT_TRUE(calls.isEmpty());
    // The path isn't even remembered in the buffer, so nothing is left over to be applied later.
    EXPECT_EQ(paper.PathBuffer, "");
}

} // namespace
