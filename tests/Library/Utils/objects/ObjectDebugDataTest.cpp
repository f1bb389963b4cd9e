/*
 * Builds small object graphs on the stack, walks them with GetDebugData or GetStringListData, and
 * checks what the TObjectDataItems collector holds afterwards: items in visiting order, their text
 * lines and the tallies by class. The collector's constructor argument sets the mode. With 0 the
 * walk descends into nested lists and tallies what it meets, with 1 it stays at one level. A
 * collector keeps the items of earlier walks, so tests either use a fresh one or count on from the
 * last index. The remaining tests cover the formatting helpers and the leak report.
 */
#include "Library/Utils/objects/ObjectDebugData.h"

#include "Library/Utils/core/WebUtilsBase.h"
#include "Library/Utils/core/errors/DebugOutput.h"
#include "Library/Utils/core/errors/LibCallStack.h"
#include "Library/Utils/objects/CvList.h"
#include "Library/Utils/objects/ObjectBase.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// A tracked class with one property of every kind the walk writes, and a published property
// named like a debug report that must never be read.
class TSample : public TObjectBase {
public:
    TSample() : TObjectBase(StaticClassInfo()) {}
    static const TCvClassInfo& StaticClassInfo() {
        using C = TSample;
        using namespace Published;
        // Built once, on the first call, and shared by all instances. The link to the base class
        // info is what brings inherited properties such as OBParentObject into the lines of a
        // TSample.
        static const TCvClassInfo info(TCvClassInfo::Of<C>{}, "TSample", &TObjectBase::StaticClassInfo(),
                                       {Field<C>("Caption", &C::Caption), Field<C>("Rating", &C::Rating),
                                        DateField<C>("Taken", &C::Taken), Field<C>("Big", &C::Big),
                                        Field<C>("Flag", &C::Flag), [] {
                                            // The lambda runs at once, so that Read can be
                                            // replaced before the property enters the list. The
                                            // getter counts its calls because a missing line alone
                                            // would not prove that the value was never read.
                                            TPublishedProperty p = Describe<QString>("leakINFO");
                                            p.Read = [](const TCvPersistent& o) {
                                                ++static_cast<const C&>(o).DebugReads;
                                                return QVariant(QString("never"));
                                            };
                                            return p;
                                        }()});
        return info;
    }
    QString Caption;
    qint32 Rating = 0;
    TDateTime Taken = 0;
    qint64 Big = 0;
    bool Flag = false;
    // Mutable because the getter receives the object as const and still has to count.
    mutable int DebugReads = 0;
};

QString LineValue(const TObjectData& od, const QString& name) {
    for (const QString& line : od.Lines) {
        // The '=' is part of the match, so a name that is merely the start of a longer one does
        // not hit. For "Rating=4" the name has 6 characters and mid(7) gives "4". The first match
        // wins.
        if (line.startsWith(name + '=')) {
            return line.mid(name.size() + 1);
        }
    }
    // A marker instead of an empty text keeps an absent line apart from a line with an empty
    // value.
    return QStringLiteral("<missing>");
}

} // namespace

TEST(ObjectDebugData, WalkOfANamedListNamesItsItemsAndTalliesWhatItMet) {
    TCvList list;
    list.SetInstanceName("Pics");
    TObjectBase first;
    TObjectBase second;
    list.Add(&first);
    list.Add(&second);

    TObjectDataItems items(0);
    list.GetDebugData("Pics", items, -1, 0);
    // The list, its internal TList one level down, and the two items. This is an assertion because
    // the checks below index up to item 3.
    ASSERT_EQ(items.Count(), 4);
    EXPECT_EQ(items.Items(0)->ClassName, "TCvList");
    EXPECT_EQ(items.Items(1)->ClassName, "TList");
    EXPECT_EQ(items.Items(1)->Name, "FList");
    EXPECT_EQ(items.Items(1)->Depth, 1);
    EXPECT_EQ(items.Items(1)->Lines, QStringList{"Description=Internal TList used by TCvList"});
    EXPECT_EQ(LineValue(*items.Items(0), "PicsCount"), "2");
    EXPECT_EQ(items.Items(2)->Index, 0);
    EXPECT_EQ(items.Items(3)->Index, 1);
    // Neither item was given a name here, yet both answer with the name of the list.
    EXPECT_EQ(first.InstanceName(), "Pics");
    EXPECT_EQ(second.InstanceName(), "Pics");

    const TTallyList& tallies = items.Tallies();
    EXPECT_EQ(tallies.CountOf("TCvList"), 1);
    EXPECT_EQ(tallies.CountOf("TList"), 1);
    EXPECT_EQ(tallies.CountOf("TObjectBase"), 2);
    // A lower bound, so that the exact number of text values met is not pinned.
    EXPECT_GT(tallies.CountOf("String"), 0);
    EXPECT_TRUE(items.TalliesText().startsWith("TCvList x 1, "));
}

TEST(ObjectDebugData, SingleLevelWalkDoesNotVisitItemsOfANestedList) {
    TCvList list;
    TObjectBase item;
    list.Add(&item);
    TObjectDataItems nested(1);
    // The last argument starts the walk at depth 1, as for a list met inside another object. In
    // single-level mode that records the list alone, without its item, and leaves the tallies
    // empty.
    list.GetDebugData("Inner", nested, 0, 1);
    EXPECT_EQ(nested.Count(), 1);
    EXPECT_EQ(nested.Tallies().Size(), 0);

    TObjectDataItems top(1);
    list.GetDebugData("Top", top, -1, 0);
    EXPECT_EQ(top.Count(), 2); // the list and its item, no internal list in this mode
}

TEST(ObjectDebugData, PublishedPropertiesBecomeLinesByKind) {
    TSample sample;
    sample.Caption = "Beach";
    sample.Rating = 4;
    // A published date is written as its raw number, unlike AddDateTime, which formats it as date
    // and time.
    sample.Taken = 45292.5;
    // This is 4294967303, and the line checked below shows 7, its low 32 bits.
    sample.Big = (qint64(1) << 32) + 7;
    sample.Flag = true;
    TObjectDataItems items(0);
    sample.GetDebugData("S", items, -1, 0);
    ASSERT_EQ(items.Count(), 1);
    const TObjectData& od = *items.Items(0);
    EXPECT_EQ(LineValue(od, "Caption"), "Beach");
    EXPECT_EQ(LineValue(od, "Rating"), "4");
    EXPECT_EQ(LineValue(od, "Taken"), "45292.5");
    EXPECT_EQ(LineValue(od, "Big"), "7");
    EXPECT_EQ(LineValue(od, "Flag"), "1");
    EXPECT_EQ(LineValue(od, "OBParentObject"), "nil");
    EXPECT_EQ(LineValue(od, "OnStatusUpdate"), "nil");
    EXPECT_EQ(LineValue(od, "DebugDataMode"), "0");
    EXPECT_EQ(LineValue(od, "leakINFO"), "<missing>");
    EXPECT_EQ(LineValue(od, "LeakDetail"), "<missing>");
    // Together with the missing line above, this shows that the property is skipped before its
    // getter runs, not read and then dropped.
    EXPECT_EQ(sample.DebugReads, 0);
    // Lines come in property-name order.
    QStringList names;
    for (const QString& line : od.Lines) {
        names << line.section('=', 0, 0);
    }
    // Case is ignored in the comparison, because an ordinal sort would put lower-case names behind
    // all upper-case ones.
    QStringList sorted = names;
    sorted.sort(Qt::CaseInsensitive);
    EXPECT_EQ(names, sorted);

    TCvList parent;
    sample.SetOBParentObject(&parent);
    TObjectDataItems again(1);
    sample.GetDebugData("S", again, -1, 0);
    // A set parent is shown by its class, where the unset one above gave "nil".
    EXPECT_EQ(LineValue(*again.Items(0), "OBParentObject"), "Class TCvList");
}

TEST(ObjectDebugData, DateLinesShowOnlyTheirParts) {
    // The whole part counts days and the fraction is the time of day: 0.75 is 18 of 24 hours,
    // hence 06:00 PM, and 45292.25 adds 6 hours to the date. A part that is zero is left out, and
    // when both are zero the value reads as null.
    struct Case {
        TDateTime value;
        const char* text;
    } cases[] = {
        {0, "D=null"}, {45292.0, "D=01/01/2024"}, {0.75, "D=06:00 PM"}, {45292.25, "D=01/01/2024 06:00 AM"}};
    for (const Case& c : cases) {
        TObjectData od(nullptr);
        od.AddDateTime("D", c.value);
        EXPECT_EQ(od.Lines, QStringList{c.text}) << c.value;
    }
}

TEST(ObjectDebugData, StringListsAreListedByNameOrByIndex) {
    TObjectDataItems items(0);
    TDebugStringList named{nullptr, {"a=1", "b=2"}, {}};
    TObjectDebugData::GetStringListData(named, "Opts", -1, 0, items);
    EXPECT_EQ(items.Items(0)->Lines,
              (QStringList{"Count=2", "HasObjects=False", "HasNameValue=True", "a=1", "b=2"}));

    // One entry without '=' switches the whole list to indexed lines, so even "a=1" appears as
    // "Opts[0]=a=1".
    TDebugStringList mixed{nullptr, {"a=1", "plain"}, {}};
    TObjectDebugData::GetStringListData(mixed, "Opts", -1, 0, items);
    EXPECT_EQ(items.Items(1)->Lines, (QStringList{"Count=2", "HasObjects=False", "HasNameValue=False",
                                                  "Opts[0]=a=1", "Opts[1]=plain"}));

    TDebugStringList unnamed{nullptr, {"x"}, {}};
    TObjectDebugData::GetStringListData(unnamed, "", -1, 0, items);
    EXPECT_EQ(items.Items(2)->Lines.last(), "[0]=x");
    EXPECT_EQ(items.Items(2)->ClassName, "TStringList");
}

TEST(ObjectDebugData, StringListObjectsAreWalkedUnderListAndString) {
    TObjectBase held;
    // The objects run parallel to the strings. The null beside "second" yields no item, which
    // leaves two: the list and the held object.
    TDebugStringList list{nullptr, {"first", "second"}, {&held, nullptr}};
    TObjectDataItems items(0);
    TObjectDebugData::GetStringListData(list, "Map", -1, 0, items);
    ASSERT_EQ(items.Count(), 2);
    const TObjectData& child = *items.Items(1);
    EXPECT_EQ(child.Prefix, "Map");
    EXPECT_EQ(child.Name, "first");
    EXPECT_EQ(child.Index, 0);
    EXPECT_EQ(child.DisplayName(), "Map[0]=first:TObjectBase");
}

TEST(ObjectDebugData, DisplayNameForms) {
    TObjectDataItems summary(0);
    TObjectDataItems single(1);
    // The index is shown from 0 up, and -1 hides it. With a prefix it follows the prefix, as in
    // "P[1]=N:TX", otherwise the name, as in "N[3]:TX". A prefix without an index is dropped. The
    // owner's mode decides whether a colon or a line-break tag stands before the class.
    struct Case {
        TObjectDataItems* owner;
        const char* name;
        const char* prefix;
        int index;
        const char* text;
    } cases[] = {{&summary, "", "", 2, "TX[2]"},       {&summary, "", "", -1, "TX"},
                 {&summary, "N", "", 3, "N[3]:TX"},    {&summary, "N", "P", -1, "N:TX"},
                 {&summary, "N", "P", 1, "P[1]=N:TX"}, {&single, "N", "P", 1, "P[1]=N<BR>TX"}};
    for (const Case& c : cases) {
        TObjectData od(c.owner);
        od.ClassName = "TX";
        od.Name = c.name;
        od.Prefix = c.prefix;
        od.Index = c.index;
        EXPECT_EQ(od.DisplayName(), c.text);
    }
}

TEST(ObjectDebugData, LeakDetailListsObjectPathAndCreationStack) {
    TObjectBase album(TObjectBase::StaticClassInfo(), "Albums::Album1", false, true);
    album.SetInstanceName("Album1");
    const QStringList lines = album.GetLeakDetail().split('\n');
    // The address differs from run to run, so it is formatted here in the same way as in the
    // report.
    EXPECT_TRUE(lines[0].startsWith(QString(11, ' ') + PointerToString(&album, true, false) +
                                    "  Album1:TObjectBase"));
    EXPECT_EQ(lines[1], "         Object Detail for Album1:TObjectBase");
    EXPECT_TRUE(lines.contains("           InstanceName = Album1"));
    EXPECT_TRUE(lines.contains("           OBCreatedBy = Albums::Album1"));
    EXPECT_TRUE(lines.contains("           OBInGarbageCollector = No"));
    EXPECT_TRUE(lines.contains("           OBValidFlag = $C2"));
    EXPECT_TRUE(lines.contains("         Child leak summary"));
    // Located by its text, since the number of lines before it depends on the properties listed.
    // The name "Albums::Album1" is split at "::" into one line for each part.
    const qsizetype path = lines.indexOf("  -Object Path");
    ASSERT_GE(path, 0);
    EXPECT_EQ(lines[path + 1], "     Albums");
    EXPECT_EQ(lines[path + 2], "     Album1");
    EXPECT_EQ(lines[path + 3], "        Creation call stack for Album1:TObjectBase");
    // Just the indentation is checked, because the frames themselves depend on the build.
    EXPECT_TRUE(lines[path + 4].startsWith(QString(11, ' ')));
    // The text ends with two line breaks, which split into two empty parts.
    EXPECT_EQ(lines.last(), "");
    EXPECT_EQ(lines[lines.size() - 2], "");

    // With the last flag false and a name without "::", the creator is reported whole on one line.
    TObjectBase plain(TObjectBase::StaticClassInfo(), "Loader", false, false);
    EXPECT_TRUE(plain.GetLeakDetail().split('\n').contains("  -Created By:Loader"));
}

TEST(ObjectDebugData, ChildObjectsAreTheAddressesOfTheWalk) {
    TCvList list;
    TObjectBase item;
    list.Add(&item);
    const QStringList addresses = list.ChildObjectsString().split(',');
    // The list, its internal TList and the item. The middle address is not compared, as the test
    // has no pointer to that internal list.
    ASSERT_EQ(addresses.size(), 3);
    EXPECT_EQ(addresses[0], PointerToString(&list, true, false));
    EXPECT_EQ(addresses[2], PointerToString(&item, true, false));
}

TEST(ObjectDebugData, WrapCommaListBreaksBeforeTheItemThatOverflows) {
    QStringList lines;
    // "aaaa, bbbb" fills the width of 10 exactly, and the comma that ends the line is not counted.
    // Adding ", cc" would make 14, so "cc" moves to the next line.
    WrapCommaList({"aaaa", "bbbb", "cc", "dddddddddd"}, lines, 10);
    EXPECT_EQ(lines, (QStringList{"aaaa, bbbb,", "cc,", "dddddddddd"}));
    lines.clear();
    WrapCommaList({}, lines, 10);
    EXPECT_TRUE(lines.isEmpty());
}

TEST(ObjectDebugData, ObjectKindsOfTheReports) {
    TObjectBase tracked;
    TCvCallStack other(false);
    // Null is accepted and has a kind of its own, apart from the tracked object and the call
    // stack.
    EXPECT_EQ(TObjectDataItems::ObjectKind(nullptr), 3);
    EXPECT_EQ(TObjectDataItems::ObjectKind(&tracked), 0);
    EXPECT_EQ(TObjectDataItems::ObjectKind(&other), 2);
}

TEST(ObjectDebugData, OutputDebugStopsBelowTheFirstLevel) {
    TCvList outer;
    TCvList inner;
    TObjectBase leaf;
    outer.Add(&inner);
    inner.Add(&leaf);
    TObjectDataItems items(0);
    outer.GetDebugData("Outer", items, -1, 0);
    int deep = 0;
    for (int i = 0; i < items.Count(); ++i) {
        deep += items.Items(i)->Depth > 1 ? 1 : 0;
    }
    // Without any item below the first level, the count comparison further down would hold even if
    // nothing were left out.
    EXPECT_GT(deep, 0);
    QStringList seen;
    // Has to exist before OutputDebug runs, since it is what fills the list of seen lines.
    TDebugOutputCapture capture([&](const QString& line) { seen << line; });
    items.OutputDebug(0);
    EXPECT_EQ(seen.size(), items.Count() - deep);
    // Each item gives a single line, with its display name first and its text lines after it.
    EXPECT_EQ(seen[0], " Outer:TCvList OuterCount=1");
}
