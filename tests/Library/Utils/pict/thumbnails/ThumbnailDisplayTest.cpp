/*
 * Checks the display settings of a thumbnail view: the defaults for each mode number, the counting
 * of text lines and indicators, copying, and storage in a settings table. The storage test saves
 * one slot, queries the table directly and then loads the slot through a fresh saver, so the
 * loaded values come from the database and not from the object that was saved.
 */
#include "Library/Utils/pict/thumbnails/ThumbnailDisplay.h"

#include "Library/Utils/DbTestSupport.h"
#include "Library/Utils/db/StaticSaver.h"

#include <gtest/gtest.h>

TEST(ThumbnailDisplay, DefaultModesSetNameSizeAndLines) {
    struct Case {
        int type;
        QString name;
        int height, width, minSize, maxSize;
        int textLines;
        bool indicators, automatic, mergeAction;
    };
    // Types 4 and 5 share their name and sizes and differ only in the merge action, which type 4
    // alone switches on.
    const std::vector<Case> cases = {
        {0, "Small", 60, 78, 60, 160, 0, false, false, false},
        {1, "Medium", 113, 114, 114, 160, 0, true, false, false},
        {2, "Large", 150, 160, 160, 170, 2, true, false, false},
        {3, "Automatic", 145, 160, 155, 165, 1, true, true, false},
        {4, "Mode ?", 100, 100, 50, 170, 0, true, false, true},
        {5, "Mode ?", 100, 100, 50, 170, 0, true, false, false},
    };
    for (const Case& c : cases) {
        TThumbnailDisplay d;
        // These values are changed beforehand to show that restoring overwrites them; a caption or
        // match line left over would also raise the text line count.
        d.tDispCaptions = true;
        d.tSpacing = 9;
        d.ShowMatches = true;
        d.RestoreToDefault(c.type);
        SCOPED_TRACE(c.type);
        EXPECT_EQ(d.tName, c.name);
        EXPECT_EQ(d.tHeight, c.height);
        EXPECT_EQ(d.tWidth, c.width);
        EXPECT_EQ(d.tMinSize, c.minSize);
        EXPECT_EQ(d.tMaxSize, c.maxSize);
        EXPECT_EQ(d.GetTextLineCount(), c.textLines);
        EXPECT_EQ(d.HasIndicators(), c.indicators);
        EXPECT_EQ(d.tDispAuto, c.automatic);
        EXPECT_EQ(d.ShowMergeAction, c.mergeAction);
        EXPECT_EQ(d.tSpacing, 3);
        EXPECT_FALSE(d.tDispArchivedExisting);
        EXPECT_EQ(d.tDispRating, c.type != 0);
    }
    TThumbnailDisplay large;
    large.RestoreToDefault(2);
    EXPECT_TRUE(large.tDispFilenames);
    EXPECT_TRUE(large.tDispPicDate);
}

TEST(ThumbnailDisplay, LinesAndIndicatorsCountTheirSwitches) {
    TThumbnailDisplay d;
    EXPECT_EQ(d.GetTextLineCount(), 0);
    EXPECT_FALSE(d.HasIndicators());
    d.tDispExtensions = true; // part of the file-name line, not a line of its own
    d.tDispComment = true;
    d.ShowMatches = true;
    // The comment and the matches give one line each, while the extensions switch adds none.
    EXPECT_EQ(d.GetTextLineCount(), 2);
    d.ShowMergeAction = true;
    EXPECT_TRUE(d.HasIndicators());
}

TEST(ThumbnailDisplay, AssignKeepsTheViewsExtraTextLine) {
    TThumbnailDisplay source;
    source.RestoreToDefault(3);
    source.ExtraTextLine = true;
    source.ShowMatches = true;
    TThumbnailDisplay target;
    target.Assign(source);
    EXPECT_EQ(target.tName, "Automatic");
    EXPECT_TRUE(target.ShowMatches);
    // The target keeps its own value here, although the other fields checked are copied from the
    // source.
    EXPECT_FALSE(target.ExtraTextLine);
}

TEST(ThumbnailDisplay, SlotStoresUnderItsSubKeyAndRaisesSmallSpacing) {
    // Declared before the database, so it is destroyed after it and the folder outlives the
    // connection.
    dbtest::TempFolder folder;
    TCvDB db(dbSQLite);
    db.SetFilename(folder.File("am_ndx.sq3"));
    db.SetConnected(true);
    dbtest::CreateSettingsTables(db);

    TThumbnailDisplay saved;
    saved.RestoreToDefault(2);
    saved.tName = "Mine";
    // Below the smallest spacing accepted on loading: the table keeps 1, and the value becomes 3
    // only when the slot is read back.
    saved.tSpacing = 1;
    saved.tGap = 4;
    saved.ShowMergeAction = true;
    {
        TStaticSaver saver;
        saver.LoadAllFromDb(&db);
        saved.SaveToStatic(&db, saver, 2);
        // Saving switches to the slot's subkey and must leave the saver at the empty one, so that
        // later use of it does not land in this slot.
        EXPECT_TRUE(saver.CurSubkey.isEmpty());
    }
    EXPECT_EQ(GetStrValFromSQL(
                  &db, "select value from settings where subkey = 'Thumb2' and setting_name = 'tSpacing'"),
              "1");
    EXPECT_EQ(GetStrValFromSQL(
                  &db, "select value from settings where subkey = 'Thumb2' and setting_name = 'tShadow'"),
              "True");
    // The merge action is not stored at all, which is why it is false after loading although it
    // was true when saved.
    EXPECT_EQ(GetStrValFromSQL(&db, "select count(*) from settings where setting_name = 'ShowMergeAction'"),
              "0");

    TStaticSaver saver;
    saver.LoadAllFromDb(&db);
    TThumbnailDisplay loaded;
    loaded.LoadFromRegistry(saver, 2);
    EXPECT_TRUE(saver.CurSubkey.isEmpty());
    EXPECT_EQ(loaded.tName, "Mine");
    EXPECT_EQ(loaded.tSpacing, 3);
    EXPECT_EQ(loaded.tGap, 4);
    EXPECT_EQ(loaded.tWidth, 160);
    EXPECT_TRUE(loaded.tDispFilenames);
    EXPECT_TRUE(loaded.tDispPicDate);
    EXPECT_FALSE(loaded.ShowMergeAction);

    TThumbnailDisplay other; // another slot holds nothing: the current values stay
    other.LoadFromRegistry(saver, 3);
    // These are the values a newly constructed object starts with, not defaults of type 3, which
    // would be named Automatic.
    EXPECT_EQ(other.tName, "Mode ?");
    EXPECT_EQ(other.tWidth, 100);
}
