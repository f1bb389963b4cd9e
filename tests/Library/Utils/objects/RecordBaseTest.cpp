/*
 * Checks how a record offers its published properties by name: reading them as text, setting them
 * from name=value lines, building option lists and answering template tags. TSampleRecord names
 * its fields in its class info, and the inherited methods find them through that list. Dates are
 * written and parsed in the default locale, so the fixture switches it to US English around each
 * test. Further tests cover the identifiers a record takes from its parent, the debug and age
 * texts, and the operations that fail until a subclass overrides them.
 */
#include "Library/Utils/objects/RecordBase.h"

#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/WebUtilsBase.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/objects/ObjectDebugData.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <functional>

namespace {

enum TSampleKind { skNone, skPhoto, skVideo };

class TSampleRecord : public TRecordBase {
public:
    TSampleRecord() : TRecordBase(StaticClassInfo()) {}
    static const TCvClassInfo& StaticClassInfo() {
        using C = TSampleRecord;
        using namespace Published;
        // The entries stand in no special order, as GetPropertyList sorts them. The parent info
        // adds the inherited OB properties. Computed has a getter only, so a "Computed=x" line
        // given to AssignFields is passed over without an error.
        static const TCvClassInfo info(
            TCvClassInfo::Of<C>{}, "TSampleRecord", &TRecordBase::StaticClassInfo(),
            {Field<C>("Caption", &C::Caption), Field<C>("Rating", &C::Rating), Field<C>("Hidden", &C::Hidden),
             Field<C>("Shared", &C::Shared), DateField<C>("Taken", &C::Taken), Field<C>("Size", &C::Size),
             EnumField<C>("Kind", &C::Kind, "TSampleKind", {"skNone", "skPhoto", "skVideo"}),
             Field<C>("Bytes", &C::Bytes), Getter<C>("Computed", &C::Computed)});
        return info;
    }

    QString Caption;
    qint32 Rating = 0;
    bool Hidden = false;
    bool Shared = false;
    TDateTime Taken = 0;
    double Size = 0;
    TSampleKind Kind = skNone;
    qint64 Bytes = 0;
    QString Computed() const { return QStringLiteral("computed"); }

    // Supplies the choices for GetDropDown. "1=One" means value 1 with label One, while an entry
    // without "=" is only a label. The Caption entries carry a quote, markup and an apostrophe to
    // show that each is escaped.
    void FillItemList(const QString& propertyName, QStringList& list) override {
        TRecordBase::FillItemList(propertyName, list);
        if (propertyName == "Rating") {
            list << "1=One"
                 << "2=Two"
                 << "Three";
        } else if (propertyName == "Caption") {
            list << "a\"b=<i>x</i>"
                 << "Tom's";
        }
    }
};

// US English for the dates the record writes and reads, restored afterwards.
class RecordBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A default-constructed QLocale is a copy of the current default, so it has to be taken
        // before setDefault replaces it.
        FOld = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // gtest runs this after a failed assertion as well, so the changed locale does not reach other
    // tests.
    void TearDown() override { QLocale::setDefault(FOld); }

    static TDateTime Date(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
        return EncodeDateTime(QDate(y, m, d), QTime(hh, mm, ss));
    }

private:
    QLocale FOld;
};

// Gives the message of an ECvPlainError, or an empty string if the action did not throw.
// Exceptions of other types pass through and fail the test.
QString PlainFailure(const std::function<void()>& action) {
    try {
        action();
    } catch (const ECvPlainError& e) {
        return ExceptionMessage(e);
    }
    return {};
}

} // namespace

TEST_F(RecordBaseTest, GetValueWritesEachKindOfProperty) {
    TSampleRecord record;
    record.Caption = "Lake <b>";
    record.Rating = 5;
    record.Hidden = true;
    record.Size = 2.5;
    record.Kind = skVideo;
    // Larger than 32 bits can hold, so a conversion through int would show up as a different
    // number.
    record.Bytes = 5000000000LL;
    struct Case {
        const char* name;
        QString expected;
    };
    // Names match without regard to case. Booleans are written as 1 and 0. Kind reads as empty
    // although it is set to skVideo, and so do a zero date, an object property and an unknown
    // name; none of these is an error.
    const Case cases[] = {
        {"Caption", "Lake <b>"},  {"caption", "Lake <b>"}, {"Rating", "5"},
        {"Hidden", "1"},          {"Shared", "0"},         {"Kind", ""},
        {"Size", "2.5"},          {"Taken", ""},           {"Bytes", "5000000000"},
        {"Computed", "computed"}, {"NoSuchThing", ""},     {"OBParentObject", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(record.GetValue(c.name), c.expected) << c.name;
    }

    // Midnight is written as a date alone; the value with 13:30:15 below gets its time as well.
    record.Taken = Date(2024, 1, 2);
    EXPECT_EQ(record.GetValue("Taken"), "1/2/2024");
    record.Taken = Date(2024, 1, 2, 13, 30, 15);
    EXPECT_EQ(record.GetValue("Taken"), "1/2/2024 1:30:15 PM");
    // A format set on the record replaces the locale's. This one has no time part, so the time
    // still held in Taken is not written.
    record.ValueDateFormat = "yyyy-MM-dd";
    EXPECT_EQ(record.GetValue("Taken"), "2024-01-02");
}

TEST_F(RecordBaseTest, AssignFieldsSetsPropertiesFromNameValueLines) {
    TSampleRecord record;
    record.Hidden = true;
    record.Shared = true;
    record.Taken = 5;
    // Only the first "=" separates name from value, so Caption becomes "Sunset = red". A number
    // that cannot be read becomes 0. Unknown names and lines without a separator are ignored.
    record.AssignFields({"caption=Sunset = red", "Rating=abc", "Shared=0", "Taken=1/2/2024 1:30:15 PM",
                         "Size=3.25", "Kind=anything", "Bytes=7", "Computed=x", "Unknown=1", "no separator"});
    EXPECT_EQ(record.Caption, "Sunset = red");
    EXPECT_EQ(record.Rating, 0);
    // Treats the lines like a submitted web form, where an unchecked box sends nothing: a missing
    // line means false, a present one means true, even "Shared=0".
    EXPECT_FALSE(record.Hidden) << "a Boolean without a line is cleared";
    EXPECT_TRUE(record.Shared) << "a Boolean with a line is set, whatever its value";
    EXPECT_EQ(record.Taken, Date(2024, 1, 2, 13, 30, 15));
    EXPECT_EQ(record.Size, 3.25);
    // The text is not matched against the listed names: "anything" is none of them, yet Kind moves
    // from skNone to skPhoto.
    EXPECT_EQ(record.Kind, skPhoto);
    EXPECT_EQ(record.Bytes, 7);

    // An empty date text stands for no date and is stored as 0 instead of failing like "someday"
    // in the next test.
    record.AssignFields({"Taken=", "Rating=12"});
    EXPECT_EQ(record.Taken, 0);
    EXPECT_EQ(record.Rating, 12);
}

TEST_F(RecordBaseTest, AssignFieldsNamesTheFieldThatFailed) {
    TSampleRecord record;
    // Unlike an integer, which falls back to 0, a floating point value or date that cannot be
    // parsed raises an error. The parser's own message is wrapped with the property, field and
    // value, so that the bad line can be found.
    EXPECT_EQ(PlainFailure([&] {
                  record.AssignFields({"Rating=1", "Size=big"});
              }),
              "TRecordBase.AssignFields failed - last prop name: Size fld name: Size fld value:big error: "
              "'big' is not "
              "a valid floating point value");
    EXPECT_EQ(
        PlainFailure([&] { record.AssignFields({"Taken=someday"}); }),
        "TRecordBase.AssignFields failed - last prop name: Taken fld name: Taken fld value:someday error: "
        "'someday' is not a valid date and time");
}

TEST_F(RecordBaseTest, DropDownSelectsTheCurrentValueAndEscapesChoices) {
    TSampleRecord record;
    record.Rating = 2;
    EXPECT_EQ(
        record.GetDropDown("Rating"),
        "<option value=\"1\">One</option><option selected value=\"2\">Two</option><option>Three</option>");
    // "Three" has no separate value, so its label is what gets compared. The text "3" does not
    // equal it, and no option is selected.
    record.Rating = 3;
    EXPECT_EQ(record.GetDropDown("Rating"),
              "<option value=\"1\">One</option><option value=\"2\">Two</option><option>Three</option>");

    // Selection ignores case: "tom's" selects the choice "Tom's", which is printed with its own
    // spelling.
    record.Caption = "tom's";
    EXPECT_EQ(record.GetDropDown("Caption"),
              "<option value=\"a&quot;b\">&lt;i&gt;x&lt;/i&gt;</option><option selected>Tom&#39;s</option>");
}

TEST_F(RecordBaseTest, EvaluateTagGivesValuesCheckMarksAndOptions) {
    TSampleRecord record;
    record.Caption = "<b>Bold</b> & more";
    record.Rating = 2;
    struct Case {
        QStringList params;
        QString expected;
    };
    // Values are HTML-escaped unless raw is given. A checkbox is checked for 2, for text and even
    // for the empty value of an unknown property; the one unchecked case is Hidden, whose value is
    // 0. A radio button compares the property's text with value=, so Hidden reads as 0 and matches
    // value=0. The nbsp option matters only when the result would be empty. Parameter names match
    // in either case, as CHECKBOX= shows.
    const Case cases[] = {
        {{"property=Caption"}, "&lt;b&gt;Bold&lt;/b&gt; &amp; more"},
        {{"property=Caption", "raw"}, "<b>Bold</b> & more"},
        {{"property=Rating", "checkbox=1"}, "checked"},
        {{"property=Hidden", "checkbox"}, ""},
        {{"property=Computed", "CHECKBOX="}, "checked"},
        {{"property=NoSuchThing", "checkbox"}, "checked"},
        {{"property=Rating", "radio", "value=2"}, "checked"},
        {{"property=Rating", "radio", "value=3"}, ""},
        {{"property=Hidden", "radio", "value=0", "nbsp"}, "checked"},
        {{"property=Taken", "nbsp"}, "&nbsp;"},
        {{"property=Rating", "dropdown"},
         "<option value=\"1\">One</option><option selected value=\"2\">Two</option><option>Three</option>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(record.EvaluateTag(0, 0, c.params), c.expected) << c.params.join('|').toStdString();
    }
    // The two numbers are stored on the record even when there are no parameters to evaluate, and
    // negative ones are kept.
    record.EvaluateTag(7, -3, {});
    EXPECT_EQ(record.TagContext1, 7);
    EXPECT_EQ(record.TagContext2, -3);
}

TEST_F(RecordBaseTest, PropertiesAreListedInNameOrderAndFoundWithoutRegardToCase) {
    TSampleRecord record;
    TPropertyList list;
    const int count = record.GetPropertyList(list);
    ASSERT_EQ(count, int(list.size()));
    QStringList names;
    for (const TPublishedProperty* p : list) {
        names << p->Name;
    }
    // Sorts a copy with a comparison that ignores case, the order the list itself is expected to
    // have.
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(names, sorted);
    for (const char* name :
         {"Caption",          "DebugDataMode",        "OBClassName",           "OBSessionID",
          "OBContextId",      "OBParentObject",       "OBParentClassName",     "OBParentInstanceName",
          "OBCreatedDT",      "OBInGarbageCollector", "OBCreatedDTStr",        "OBAgeStr",
          "OBCreatedBy",      "OBValidFlag",          "InstanceName",          "ParentInfoHTML",
          "ParentInfoString", "LeakDetail",           "TotalInstanceSizeProp", "ChildObjectsString"}) {
        EXPECT_TRUE(names.contains(name)) << name;
    }
    // Stops the test on a null result, which the next line would dereference.
    ASSERT_NE(TRecordBase::FindProperty("obsessionid", list), nullptr);
    // The search ignores case, but the property found keeps its declared spelling.
    EXPECT_EQ(TRecordBase::FindProperty("obsessionid", list)->Name, "OBSessionID");
    EXPECT_EQ(TRecordBase::FindProperty("nothing", list), nullptr);
    EXPECT_TRUE(record.ClassType().HasMethod("IsRecordBase"));
}

TEST_F(RecordBaseTest, ARecordTakesItsParentsIdentifiersEvenWhenItHasItsOwn) {
    TSampleRecord parent;
    parent.OBSessionID = "S1";
    parent.OBContextId = "C1";
    parent.SetInstanceName("Albums");
    TSampleRecord child;
    EXPECT_EQ(child.GetParentInfoString(), "nil");
    EXPECT_EQ(child.OBParentClassName(), "nil");
    // Both identifiers are filled first to prove that setting a parent overwrites them instead of
    // only filling empty ones.
    child.OBSessionID = "own";
    child.OBContextId = "own";
    child.SetOBParentObject(&parent);
    EXPECT_EQ(child.OBSessionID, "S1");
    EXPECT_EQ(child.OBContextId, "C1");
    EXPECT_EQ(child.OBParentInstanceName, "Albums");
    EXPECT_EQ(child.OBParentClassName(), "TSampleRecord");
    EXPECT_EQ(child.GetParentInfoString(),
              "Albums:TSampleRecord (" + PointerToString(&parent, true, false) + ")");
    EXPECT_EQ(child.GetValue("OBSessionID"), "S1");
}

TEST_F(RecordBaseTest, DebugTextsDescribeTheRecord) {
    TSampleRecord record;
    record.SetInstanceName("Pic");
    record.OBSessionID = "S";
    // No context was set, so the text ends right after "ContextID=". The addresses are taken at
    // run time because they differ from run to run.
    EXPECT_EQ(record.GetExceptionData(),
              "ExceptionData: Address=" + PointerToString(&record, true, false) +
                  " ValidPtr=True ValidObj=True Freed=False ClassInfo=" +
                  PointerToString(&record.ClassType(), true, false) +
                  " ClassName=TSampleRecord InstanceName=Pic SessionID=S ContextID=");
    EXPECT_TRUE(record.IsRecordBase());
    EXPECT_FALSE(record.IsFreed());
    EXPECT_EQ(TObjectDataItems::ObjectKind(&record), 1);

    const QStringList lines = record.GetLeakDetail().split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("TSampleRecord: ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("Caption=")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("-TSampleRecord x 1")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "  -Created By:");
    EXPECT_EQ(record.GetValue("LeakDetail"), record.GetLeakDetail());
}

TEST_F(RecordBaseTest, AgeTextCountsFromTheLargestUnitThatIsNotZero) {
    struct Case {
        double seconds;
        QString expected;
    };
    // Units below the first nonzero one are written even when zero, so exactly two days still
    // lists 0 hrs, 0 min and 0 sec. Less than a second has no nonzero unit and gives an empty
    // text.
    const Case cases[] = {
        {2 * 86400 + 3 * 3600 + 4 * 60 + 5, "2 days 3 hrs 4 min 5 sec"},
        {2 * 86400, "2 days 0 hrs 0 min 0 sec"},
        {5, "5 sec"},
        {0.4, ""},
    };
    for (const Case& c : cases) {
        TSampleRecord record;
        // Moves the creation time back instead of waiting. Times are in days, hence the division
        // by 86400 seconds.
        record.OBCreatedDT -= c.seconds / 86400.0;
        EXPECT_EQ(record.GetOBAgeStr(), c.expected) << c.seconds;
    }
}

TEST_F(RecordBaseTest, OperationsWithoutAnOverrideFail) {
    TSampleRecord record;
    TSampleRecord other;
    // The base versions always throw here, so a record type has to override Assign, Delete and
    // Clear before they can be used.
    EXPECT_EQ(PlainFailure([&] { record.Assign(other); }),
              "Cannot call assign method of RecordBase objects without overriding it");
    EXPECT_EQ(PlainFailure([&] { record.Delete(); }), "Cant call Delete method without overriding it.");
    EXPECT_EQ(PlainFailure([&] { record.Clear(); }), "Cant call Clear method without overriding it.");
}
