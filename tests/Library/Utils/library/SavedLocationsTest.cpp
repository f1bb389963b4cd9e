/*
 * Checks that a list of saved map locations can be written to SQLite, read back, searched, copied
 * to another database and reduced again. Each location saves itself, while the list owns the
 * objects and does the lookups. Every test gets its own temporary database with an empty table.
 */
#include "Library/Utils/library/SavedLocations.h"

#include "Library/Utils/AmDBTestSupport.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/LibDB.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace amdbtest;
using dbtest::TempFolder;

namespace {

// Member order matters: the folder must exist before the database file is opened in it, and
// members are destroyed in reverse, so the database closes before the folder goes.
struct SavedLocationsFixture : ::testing::Test {
    TempFolder folder;
    std::unique_ptr<TCvDB> db = OpenSqliteFile(folder.File("lib.sq3"));
    SavedLocationsFixture() { TAmDB::CreateSavedLocationsSchemaSqlite(db.get()); }
    int Rows() { return GetStrValFromSQL(db.get(), "select count(*) from saved_locations").toInt(); }
};

} // namespace

TEST_F(SavedLocationsFixture, SavingInsertsOnceThenUpdatesTheSameRowAndLoadsBack) {
    // A comma locale must not leak into the SQL numbers.
    const QLocale former;
    // German writes 2.5 as 2,5, and in an insert that comma would split one number into two
    // values.
    QLocale::setDefault(QLocale(QLocale::German));
    TSavedLocations list;
    TSavedLoc* loc = list.AddLoc("Pier's End");
    loc->latitude = -33.8567844;
    loc->longitude = 151.213108;
    loc->zoom = 14;
    loc->SetDisplayRange(2.5);
    EXPECT_TRUE(loc->IsModified());
    loc->SaveToDb(*db);
    EXPECT_FALSE(loc->IsModified());
    EXPECT_EQ(Rows(), 1);
    // The second save finds the row by its id, so the new name replaces the old one and the count
    // stays at 1.
    loc->location_name = "Pier";
    loc->SaveToDb(*db);
    EXPECT_EQ(Rows(), 1);
    QLocale::setDefault(former);

    TSavedLocations loaded;
    loaded.LoadFromDb(*db);
    ASSERT_EQ(loaded.GetCount(), 1);
    const TSavedLoc* back = loaded.GetSavedLoc(0);
    EXPECT_EQ(back->location_id, loc->location_id);
    EXPECT_EQ(back->location_name, "Pier");
    EXPECT_DOUBLE_EQ(back->latitude, -33.8567844);
    EXPECT_DOUBLE_EQ(back->longitude, 151.213108);
    EXPECT_EQ(back->zoom, 14);
    EXPECT_DOUBLE_EQ(back->GetDisplayRange(), 2.5);
    EXPECT_FALSE(back->IsModified());
}

TEST_F(SavedLocationsFixture, LookupsRemovalAndCopy) {
    TSavedLocations list;
    TSavedLoc* paris = list.AddLoc("Paris");
    TSavedLoc* oslo = list.AddLoc("oslo");
    paris->SaveToDb(*db);
    oslo->SaveToDb(*db);
    EXPECT_EQ(list.LocateByName("PARIS"), paris);
    EXPECT_EQ(list.LocateByName("Rome"), nullptr);
    EXPECT_EQ(list.LocateById(oslo->location_id), oslo);
    // With two locations the valid indexes are 0 and 1; the neighbours on both sides give null.
    EXPECT_EQ(list.GetSavedLoc(-1), nullptr);
    EXPECT_EQ(list.GetSavedLoc(2), nullptr);
    ASSERT_EQ(list.SortedByName().size(), 2u);
    // Sorting ignores case: by character code the capital P of "Paris" would come before the small
    // o of "oslo".
    EXPECT_EQ(list.SortedByName().front(), oslo);

    TempFolder other;
    auto copyDb = OpenSqliteFile(other.File("copy.sq3"));
    TAmDB::CreateSavedLocationsSchemaSqlite(copyDb.get());
    list.CopyLocationsToDb(*copyDb);
    EXPECT_EQ(GetStrValFromSQL(copyDb.get(), "select count(*) from saved_locations"), "2");

    // Removal deletes the row and passes ownership to the caller, so the object stays alive for
    // the second call, which finds nothing to remove and returns null.
    std::unique_ptr<TSavedLoc> removed = list.RemoveLocation(paris, db.get());
    ASSERT_TRUE(removed);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(Rows(), 1);
    EXPECT_FALSE(list.RemoveLocation(removed.get(), db.get())); // no longer in the list
}

TEST_F(SavedLocationsFixture, NamesWithQuotesStayData) {
    TSavedLocations list;
    // Pasted in unquoted, this name would end the string literal early and run as a second
    // statement. It must come back unchanged as plain text.
    TSavedLoc* loc = list.AddLoc("x'); drop table saved_locations; --");
    loc->description = "it's";
    loc->SaveToDb(*db);
    TSavedLocations loaded;
    loaded.LoadFromDb(*db);
    ASSERT_EQ(loaded.GetCount(), 1);
    EXPECT_EQ(loaded.GetSavedLoc(0)->location_name, "x'); drop table saved_locations; --");
    EXPECT_EQ(loaded.GetSavedLoc(0)->description, "it's");
}
