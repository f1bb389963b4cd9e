/*
 * Checks TPicFilter, a named set of criteria joined by AND or OR, and each way it is stored:
 * object stream, XML text and database rows. One sample filter is sent through every form and
 * compared with the original field by field. Other cases cover the builder methods, which reuse a
 * matching criterion where they can, and the reading of damaged input. The database tests run on a
 * fresh SQLite file each, while the SQL Server case compares recorded statement text.
 */
#include "Library/Utils/filters/PicFilter.h"

#include "Library/Utils/DbTestSupport.h"
#include "Library/Utils/core/streams/MemoryStream.h"
#include "Library/Utils/objects/LibXML.h"
#include "Library/Utils/objects/ObjectStream.h"

#include <gtest/gtest.h>

namespace {

const TGUID kFilter = ParseGuid("{F0000000-1111-2222-3333-444444444444}");
const TGUID kAlbum1 = ParseGuid("{A0000000-0000-0000-0000-000000000001}");
const TGUID kAlbum2 = ParseGuid("{A0000000-0000-0000-0000-000000000002}");

// A filter with one criterion of each operand kind: text, GUIDs, dates, an empty operand.
void FillSample(TPicFilter& filter) {
    // A fixed id replaces the generated one so that the database tests can find the rows again
    // through kFilter.
    filter.SetFiltId(kFilter);
    // Quotes, angle brackets and an ampersand are all special in XML, so the name survives only if
    // it is escaped on writing and restored on reading.
    filter.Name = "Holiday \"best\" <2023> & more";
    filter.AllAnds = false;
    filter.AddCriteria(fdcCaption, fdoContains, "Sun, sea", "", fdgSimpleString);
    filter.AddIdCriteria(fdcAlbum, fdoIs, kAlbum1);
    // Same field and operation as the line before, so this id joins that criterion. The sample
    // therefore holds five criteria, not six.
    filter.AddIdCriteria(fdcAlbum, fdoIs, kAlbum2);
    filter.SetStartEndPicDates(fdcEstimatedDate, EncodeDate(2023, 1, 1), EncodeDate(2023, 12, 31));
    filter.AddCriteria(fdcXMP, fdoIsGreaterThan, "3", "Rating", fdgNumeric);
    filter.AddCriteria(fdcKeyword, fdoIs, "", "", fdgKeywords);
}

// Compares ids through their comma text and ends with the description, which also depends on
// AllAnds and on the order of the criteria.
void ExpectSameFilter(const TPicFilter& a, const TPicFilter& b) {
    EXPECT_EQ(a.GetFiltId(), b.GetFiltId());
    EXPECT_EQ(a.Name, b.Name);
    EXPECT_EQ(a.AllAnds, b.AllAnds);
    // Must stop here on a mismatch, as the loop indexes both filters with one count. ASSERT_EQ
    // returns from this helper only; the calling test carries on.
    ASSERT_EQ(a.CriteriaCount(), b.CriteriaCount());
    for (int i = 0; i < a.CriteriaCount(); ++i) {
        const TFilterCriteria& x = *a.GetCriteria(i);
        const TFilterCriteria& y = *b.GetCriteria(i);
        // Adds the criterion's index to any failure message from this pass.
        SCOPED_TRACE(i);
        EXPECT_EQ(x.FldType, y.FldType);
        EXPECT_EQ(x.Operation, y.Operation);
        EXPECT_EQ(x.OperationGroup, y.OperationGroup);
        EXPECT_EQ(x.Name, y.Name);
        EXPECT_EQ(x.Operands, y.Operands);
        EXPECT_EQ(x.UpperOperands, y.UpperOperands);
        EXPECT_EQ(x.IdOperands.AsCommaList(), y.IdOperands.AsCommaList());
    }
    EXPECT_EQ(a.Description(), b.Description());
}

// The tables have no keys or unique constraints, so rows left behind by a repeated save would not
// raise an error; they would only show up in the row counts.
void CreateFilterTables(TCvDB& db) {
    db.ExecSQL("create table filters (filter_id TEXT, filter_name TEXT, descr TEXT, all_ands INTEGER)");
    db.ExecSQL("create table filter_criteria (filter_id TEXT, criteria_seq INTEGER, criteria_fld INTEGER, "
               "operation INTEGER, operands TEXT, name TEXT, operation_group INTEGER)");
}

// GoogleTest builds a new fixture object for each test, so each starts with its own folder and
// empty tables.
class PicFilterDb : public ::testing::Test {
protected:
    void SetUp() override {
        Db.SetFilename(Folder.File("am_ndx.sq3"));
        Db.SetConnected(true);
        CreateFilterTables(Db);
    }
    // Stays ahead of Db: members are destroyed in reverse order, so the database object goes
    // before the folder holding its file.
    dbtest::TempFolder Folder;
    TCvDB Db{dbSQLite};
};

} // namespace

TEST(PicFilter, NewFilterPassesEverything) {
    TPicFilter a;
    TPicFilter b;
    EXPECT_NE(a.GetFiltId(), NullGuid);
    EXPECT_NE(a.GetFiltId(), b.GetFiltId());
    EXPECT_TRUE(a.AllAnds);
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.Description(), "All pictures and albums");
    // A filter without criteria is written as empty text rather than as an empty XML element, and
    // reading empty text gives an empty filter again.
    EXPECT_EQ(a.GetAsString(), "");
}

TEST(PicFilter, DescriptionJoinsBracketedCriteria) {
    TPicFilter filter;
    filter.AddCriteria(fdcCaption, fdoContains, "sun");
    // Brackets and the joining word appear only from the second criterion on.
    EXPECT_EQ(filter.Description(), "Caption contains sun");
    filter.AddCriteria(fdcCameraMake, fdoIs, "Canon");
    filter.AllAnds = false;
    EXPECT_EQ(filter.Description(), "(Caption contains sun) OR (Camera Make is Canon)");
    filter.AllAnds = true;
    EXPECT_EQ(filter.Description(), "(Caption contains sun) AND (Camera Make is Canon)");
}

TEST(PicFilter, BuildersFillOrReuseTheirCriteria) {
    TPicFilter filter;
    TFilterCriteria* plain = filter.AddCriteria(fdcCaption, fdoIs, "");
    // Without an explicit name and group, the name comes from the field type and the group is the
    // one belonging to that field.
    EXPECT_EQ(plain->Name, "fdcCaption");
    EXPECT_EQ(plain->OperationGroup, fdgSimpleString);
    EXPECT_EQ(plain->GetOperandCount(), 1); // an empty operand is kept

    TFilterCriteria* ids = filter.AddIdCriteria(fdcGroup, fdoIs, kAlbum1);
    // Reuse needs the same field and the same operation. The id is appended without a check for
    // repeats, hence the count of 2, while the "is not" call below creates a new criterion.
    EXPECT_EQ(filter.AddIdCriteria(fdcGroup, fdoIs, kAlbum1), ids); // appended again, same criterion
    EXPECT_EQ(ids->GetIdOperandCount(), 2);
    EXPECT_EQ(ids->OperationGroup, fdgAlbumGroupIds);
    EXPECT_NE(filter.AddIdCriteria(fdcGroup, fdoIsNot, kAlbum1), ids);

    TFilterCriteria* dir = filter.AddFiltDir("/photos/2023");
    // The new path replaces the old one instead of being added to it. The second operand is "1"
    // for a single folder and "0" for a folder with its subfolders.
    EXPECT_EQ(filter.AddFiltDir("/photos/2024/")->Operands, QStringList({"/photos/2024/", "1"}));
    EXPECT_EQ(dir->Operation, fdoIs);
    TFilterCriteria* tree = filter.AddFiltSubDirs("/photos");
    EXPECT_EQ(tree->Operation, fdoStartsWith);
    // The missing slash is added to the path. As this criterion matches by prefix, "/photos/"
    // cannot match a sibling such as "/photos2/".
    EXPECT_EQ(tree->Operands, QStringList({"/photos/", "0"}));

    filter.AddOnlineCriteria();
    EXPECT_EQ(filter.LocateCriteriaByFldType(fdcIsOnline)->Operands, QStringList({"Online"}));
    filter.AddBatchCriteria(kAlbum2);
    EXPECT_EQ(filter.LocateCriteriaByFldTypeAndOperation(fdcBatchId, fdoIs)->GetIDOperand(0), kAlbum2);
    // Criteria on fdcGroup exist at this point, so they do not count as album group criteria here.
    EXPECT_FALSE(filter.HasAlbumGroupCriteria());
    // Removes both fdcGroup criteria, "is" and "is not"; if one were left, the lookup below would
    // find it.
    filter.RemoveCriteriaByFldType(fdcGroup);
    EXPECT_EQ(filter.LocateCriteriaByFldType(fdcGroup), nullptr);
}

TEST(PicFilter, StartAndEndDatesMakeOneCriterion) {
    const TDateTime start = EncodeDate(2022, 5, 1);
    const TDateTime end = EncodeDate(2022, 6, 30);
    TPicFilter filter;
    // A date of 0 means that side is open: only an end gives "less than", only a start gives
    // "greater than", and both give a range.
    filter.SetStartEndPicDates(fdcEstimatedDate, 0, end);
    ASSERT_EQ(filter.CriteriaCount(), 1);
    // This pointer is read again after the next two calls, so they must change the criterion in
    // place. The last call, with both dates 0, removes it, and the pointer is not used after that.
    const TFilterCriteria* c = filter.GetCriteria(0);
    EXPECT_EQ(c->Operation, fdoIsLessThan);
    EXPECT_EQ(c->Operands, QStringList({DateTime2String(end)}));
    // The operand is a day number, not a formatted date, so it reads the same in every locale: 30
    // June 2022 is day 44742.
    EXPECT_EQ(c->Operands[0], "44742");
    EXPECT_DOUBLE_EQ(c->Date1(), end);

    filter.SetStartEndPicDates(fdcEstimatedDate, start, 0);
    EXPECT_EQ(filter.CriteriaCount(), 1);
    EXPECT_EQ(c->Operation, fdoIsGreaterThan);
    EXPECT_DOUBLE_EQ(c->Date1(), start);
    filter.SetStartEndPicDates(fdcEstimatedDate, start, end);
    EXPECT_EQ(c->Operation, fdoIsInRange);
    EXPECT_DOUBLE_EQ(c->Date2(), end);
    filter.SetStartEndPicDates(fdcEstimatedDate, 0, 0);
    EXPECT_TRUE(filter.IsEmpty());
}

TEST(PicFilter, DateCriteriaWriteTheShortDateWithAFullYear) {
    // AddDateCriteria writes its operand in the default locale, unlike SetStartEndPicDates, so the
    // expected text needs a fixed one. The C locale is put back at the end for the tests that
    // follow.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TPicFilter filter;
    TFilterCriteria* c = filter.AddDateCriteria(fdcFiledate, fdoIs, EncodeDate(2009, 3, 4));
    EXPECT_EQ(c->GetOperand(0), "3/4/2009");
    EXPECT_DOUBLE_EQ(c->Date1(), EncodeDate(2009, 3, 4));
    EXPECT_EQ(FormatDateForEdit(0), "");
    QLocale::setDefault(QLocale::c());
}

TEST(PicFilter, AssignMakesADeepCopy) {
    TPicFilter source;
    FillSample(source);
    TPicFilter copy;
    // Gives the target a criterion of its own, which Assign must drop before copying; otherwise
    // the counts would be 6 and 5.
    copy.AddCriteria(fdcRating, fdoIs, "2");
    copy.Assign(source);
    ExpectSameFilter(copy, source);
    // Changing the source afterwards shows that the two filters do not share criterion objects.
    source.GetCriteria(0)->UpdateOperand(0, "changed");
    EXPECT_EQ(copy.GetCriteria(0)->GetOperand(0), "Sun, sea");
}

TEST(PicFilter, StreamRoundTripKeepsEveryCriterion) {
    TPicFilter saved;
    FillSample(saved);
    TMemoryStream memory;
    TObjectStream writer(memory);
    writer.SaveObject(saved);

    TMemoryStream input(memory.Data());
    TObjectStream reader(input);
    // SaveObject puts the class name ahead of the data, so it has to be read off before
    // LoadFromStream can start at the right place.
    ASSERT_EQ(reader.ReadClassName(), "TPICFILTER");
    TPicFilter loaded;
    loaded.LoadFromStream(reader);
    ExpectSameFilter(loaded, saved);
}

TEST(PicFilter, XmlRoundTripAndTextForm) {
    TPicFilter saved;
    FillSample(saved);
    const QString text = saved.GetAsString();
    EXPECT_TRUE(text.startsWith("<PicFilter>")) << text.toStdString();
    EXPECT_TRUE(text.contains("AllAnds=\"F\""));
    EXPECT_TRUE(text.contains("IDOperands=\""));
    TPicFilter loaded;
    // SetAsString must replace this criterion, not add to it.
    loaded.AddCriteria(fdcRating, fdoIs, "9");
    loaded.SetAsString(text);
    ExpectSameFilter(loaded, saved);

    loaded.SetAsString("");
    EXPECT_TRUE(loaded.IsEmpty());
    loaded.SetAsString("<PicFilter><PICFILT FiltId=\"x\" AllAnds=\"t\"><Criteria FldType=\"fdcRating\"");
    EXPECT_EQ(loaded.CriteriaCount(), 0); // broken text: nothing read, no error
}

TEST(PicFilter, XmlReadingIsTolerant) {
    TXML xml;
    // Each part bends one rule: the id is no GUID, "t" is lower case, one field type is unknown,
    // and the second criterion has another element name and spells IdOperands unlike the writer's
    // IDOperands. Both criteria are still read.
    xml.SetString("<PICFILT FiltId=\"junk\" AllAnds=\"t\" Name=\"n\">"
                  "<Criteria FldType=\"fdcMystery\" Operation=\"fdoContains\" Operands=\"a,b\"/>"
                  "<Other IdOperands=\"{A0000000-0000-0000-0000-000000000001}\" FldType=\"fdcAlbum\"/>"
                  "</PICFILT>");
    TPicFilter filter;
    filter.SetXMLNode(*xml.Root());
    EXPECT_EQ(filter.GetFiltId(), NullGuid);
    EXPECT_FALSE(filter.AllAnds); // only "T" is true
    ASSERT_EQ(filter.CriteriaCount(), 2);
    // A criterion with an unknown field name is kept with the default field type instead of being
    // skipped.
    EXPECT_EQ(filter.GetCriteria(0)->FldType, fdcEstimatedDate);
    EXPECT_EQ(filter.GetCriteria(0)->UpperOperands, QStringList({"A", "B"}));
    EXPECT_EQ(filter.GetCriteria(1)->GetIDOperand(0), kAlbum1);
}

// Setting the id directly is strict, whereas the XML reader turns an unreadable id into NullGuid.
TEST(PicFilter, MalformedFilterIdTextRaises) {
    TPicFilter filter;
    EXPECT_THROW(filter.SetFiltIdStr("{not-a-guid}"), std::exception);
    filter.SetFiltIdStr(GuidToString(kFilter));
    EXPECT_EQ(filter.GetFiltIdStr(), GuidToString(kFilter));
}

TEST_F(PicFilterDb, SavedFilterLoadsBackInOrder) {
    TPicFilter saved;
    FillSample(saved);
    saved.AddUpdToDb(&Db);
    saved.AddUpdToDb(&Db); // saving again replaces the rows
    EXPECT_EQ(GetStrValFromSQL(&Db, "select count(*) from filters"), "1");
    // Sequence numbers start at 1 and follow the order of the criteria, which is what lets the
    // filter load back in the same order.
    EXPECT_EQ(GetStrValFromSQL(&Db, "select group_concat(criteria_seq) from filter_criteria"), "1,2,3,4,5");
    EXPECT_EQ(GetStrValFromSQL(&Db, "select descr from filters"), "");
    EXPECT_EQ(GetStrValFromSQL(&Db, "select all_ands from filters"), "0");

    TPicFilter loaded;
    loaded.LoadFromDb(&Db, kFilter);
    ExpectSameFilter(loaded, saved);

    DeleteFilterFromDb(&Db, kFilter);
    EXPECT_EQ(GetStrValFromSQL(&Db, "select count(*) from filter_criteria"), "0");
    TPicFilter missing;
    missing.LoadFromDb(&Db, kFilter);
    EXPECT_TRUE(missing.IsEmpty());
    // Loading an id that has no rows gives an empty filter that still carries the requested id,
    // not an error.
    EXPECT_EQ(missing.GetFiltId(), kFilter);
}

TEST_F(PicFilterDb, FailedSaveKeepsThePreviousRows) {
    TPicFilter saved;
    FillSample(saved);
    saved.AddUpdToDb(&Db);
    // The trigger refuses the second criterion, at a point where the old rows are deleted and the
    // filter row and first criterion are already written. Only a rollback of the whole save can
    // bring back the old name and all five rows.
    Db.ExecSQL("create trigger refuse before insert on filter_criteria when new.criteria_seq = 2 "
               "begin select raise(abort, 'refused'); end");
    saved.Name = "renamed";
    EXPECT_THROW(saved.AddUpdToDb(&Db), std::exception);
    EXPECT_EQ(GetStrValFromSQL(&Db, "select filter_name from filters"), "Holiday \"best\" <2023> & more");
    EXPECT_EQ(GetStrValFromSQL(&Db, "select count(*) from filter_criteria"), "5");
}

TEST(PicFilterSqlServer, StatementsUseTheServerDialect) {
    TCvDB ado(dbADO);
    auto* server = dbtest::ConnectRecorder(ado);
    TPicFilter filter;
    filter.SetFiltId(kFilter);
    filter.Name = "O'Neil";
    filter.AddCriteria(fdcRating, fdoIsGreaterThan, "3", "", fdgRating);
    filter.AddUpdToDb(&ado);
    const QString id = "N'{F0000000-1111-2222-3333-444444444444}'";
    // Criteria are deleted before their filter and inserted after it, all inside one transaction.
    // Text gets an N prefix and doubled quotes, so O'Neil becomes N'O''Neil'. In ",1,8,9," the 1
    // is the sequence, 8 is fdcRating and 9 is fdoIsGreaterThan, and the final 2 is fdgRating.
    // Saved rows hold these enumeration numbers, so renumbering the enumerations would change what
    // existing rows mean.
    EXPECT_EQ(server->Statements,
              QStringList(
                  {"<begin>", "delete from filter_criteria where filter_id = " + id,
                   "delete from filters where filter_id = " + id,
                   "insert into filters (filter_id, filter_name, descr, all_ands) values (" + id +
                       ",N'O''Neil',NULL,1)",
                   "insert into filter_criteria (filter_id, criteria_seq, criteria_fld, operation, operands, "
                   "name, operation_group) values (" +
                       id + ",1,8,9,N'3',N'fdcRating',2)",
                   "<commit>"}));
}
