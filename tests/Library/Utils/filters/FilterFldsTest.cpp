/*
 * Checks the list of fields a filter can be built on: the built-in ones, those added from a
 * library's metadata_search table, and the operations offered for each value kind.
 * InitializePicFilter fills the shared FilterFlds list and FinalizePicFilter sets it back to null,
 * whereas the metadata test works on a list of its own.
 */
#include "Library/Utils/filters/FilterFlds.h"

#include "Library/Utils/DbTestSupport.h"

#include <gtest/gtest.h>

TEST(FilterFlds, BuiltInFieldsNumberTheVisibleOnes) {
    InitializePicFilter();
    ASSERT_NE(FilterFlds, nullptr);
    TFilterFlds* first = FilterFlds;
    // A second call must keep the existing list, because pointers to it or its fields may already
    // be held.
    InitializePicFilter();
    EXPECT_EQ(FilterFlds, first);
    EXPECT_EQ(FilterFlds->Count(), 27);
    struct Case {
        int index;
        const char* name;
        TFilterFldType type;
        int id;
        TFilterOperationGroup group;
    };
    // Ids number only the visible fields, so they fall behind the index: hidden index 8 gets -1
    // and Filename at index 9 gets 8. At index 26 the id is 19, which means seven hidden fields
    // among the 27.
    const Case cases[] = {
        {0, "Caption", fdcCaption, 0, fdgSimpleString},
        {7, "Albums", fdcAlbumGroup, 7, fdgAlbumGroupIds},
        {8, "Albums", fdcAlbum, -1, fdgAlbumGroupIds},
        {9, "Filename", fdcFilename, 8, fdgFilename},
        {22, "Online Status", fdcIsOnline, 15, fdgInList},
        {26, "GPS Location", fdcGPSLocation, 19, fdgGPSLocation},
        {20, "Assigned Date", fdcPictureDate, -1, fdgDate},
    };
    for (const Case& c : cases) {
        const TFilterFld* f = FilterFlds->Items(c.index);
        EXPECT_EQ(f->FieldName, c.name);
        EXPECT_EQ(f->FldType, c.type);
        EXPECT_EQ(f->Id, c.id);
        EXPECT_EQ(f->OperationGroup, c.group);
        EXPECT_EQ(f->Visible, c.id >= 0);
        EXPECT_EQ(f->GetDisplayName(), c.name);
    }
    EXPECT_EQ(FilterFlds->GetFieldByType(fdcPublished)->ValueList, "\"Public\",\"Private\"");
    // Two fields are called "Albums"; lookup by name returns the first, at index 7, not the hidden
    // one after it.
    EXPECT_EQ(FilterFlds->GetFieldByType(QStringLiteral("Albums"))->FldType, fdcAlbumGroup);
    EXPECT_EQ(FilterFlds->GetFieldByType(QStringLiteral("albums")), nullptr); // names compare exactly
    EXPECT_EQ(FilterFlds->GetFieldByType(fdcEXIF), nullptr);
    FinalizePicFilter();
    EXPECT_EQ(FilterFlds, nullptr);
}

TEST(FilterFlds, MetadataFieldsComeFromTheLibraryOnce) {
    // Declared before db and therefore destroyed after it, so the folder outlives the open
    // database.
    dbtest::TempFolder folder;
    TCvDB db(dbSQLite);
    db.SetFilename(folder.File("am_ndx.sq3"));
    db.SetConnected(true);
    db.ExecSQL(
        "create table metadata_search (metadata_type TEXT, name TEXT, search_type TEXT, tag_sw INTEGER)");
    for (const char* row : {"('fdcXMP','Rating','fdgNumeric',0)", "('fdcEXIF','Aperture','fdgNumeric',0)",
                            "('fdcIPTC','City','fdgNoSuchGroup',0)", "('fdcUnknown','X','fdgDate',0)",
                            "('fdcEXIF','Date Time Original','fdgDate',0)"}) {
        db.ExecSQL(QStringLiteral("insert into metadata_search values ") + row);
    }
    TFilterFlds fields;
    // The built-in fields go in first, taking indexes 0 to 26 and ids 0 to 19. The first metadata
    // field therefore gets index 27 and id 20.
    AddBuiltInFilterFields(fields);
    fields.LoadSearchMetaData(&db);
    // Five rows were inserted but only three become fields: 27 + 3 = 30.
    ASSERT_EQ(fields.Count(), 30);
    EXPECT_TRUE(fields.MetaDataLoaded());
    const TFilterFld* aperture = fields.Items(27);
    EXPECT_EQ(aperture->FieldName, "Aperture");
    EXPECT_EQ(aperture->GetDisplayName(), "Exif: Aperture");
    EXPECT_EQ(aperture->Id, 20);
    EXPECT_EQ(fields.Items(28)->OperationGroup, fdgDate);
    const TFilterFld* rating = fields.GetFieldByType(fdcXMP);
    EXPECT_EQ(rating->FieldName, "Rating");
    EXPECT_EQ(rating->GetDisplayName(), "Xmp: Rating");
    // The Rating row was inserted first yet is numbered after both EXIF fields, so numbering does
    // not follow insertion order.
    EXPECT_EQ(rating->Id, 22);
    EXPECT_TRUE(rating->Visible);

    db.ExecSQL("insert into metadata_search values ('fdcXMP','Label','fdgSimpleString',0)");
    // The list is already marked as loaded, so the new Label row is not picked up and no field is
    // added twice.
    fields.LoadSearchMetaData(&db);
    EXPECT_EQ(fields.Count(), 30);
}

TEST(FilterFlds, EditorOperationsFollowTheValueKind) {
    // Comparing whole vectors also fixes the order of the operations, not just which ones are
    // present.
    EXPECT_EQ(
        OperationsOfGroup(fdgGPSLocation),
        std::vector<TFilterOperation>({fdoIsLessThan, fdoIsGreaterThan, fdoIsDefined, fdoIsNotDefined}));
    EXPECT_EQ(OperationsOfGroup(fdgDate).size(), 9u);
    EXPECT_EQ(OperationsOfGroup(fdgFiletype), std::vector<TFilterOperation>({fdoIs, fdoIsNot}));
}
