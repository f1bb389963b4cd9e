/*
 * Exercises the trackers that hold pointers to live objects and the two reports they give:
 * debugger lines about leaks, and HTML table rows. Tests put local objects into a tracker, by Add
 * or by filling TrackedObjects directly, then compare the text that comes out. TOutput collects
 * the debugger lines written during its lifetime, so its place before or after the tracker decides
 * whether the opening line is part of the expected list. The last two tests work on global state
 * instead: the module's LeakTracker, which exists between InitializeWebUtils and FinalizeWebUtils,
 * and the memory manager hooks.
 */
#include "Library/Utils/objects/ObjectTracker.h"

#include "Library/Utils/core/WebUtilsBase.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/DebugOutput.h"
#include "Library/Utils/objects/CvList.h"
#include "Library/Utils/objects/LibXML.h"
#include "Library/Utils/objects/ObjectBaseCreateParms.h"
#include "Library/Utils/objects/WebUtils.h"
#include "Library/Utils/objects/mmHelper.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class TTracked : public TObjectBase {
public:
    // A subclass hands in its own class info through cls, as TDerived does; otherwise its objects
    // would report themselves as TTracked.
    explicit TTracked(const QString& createdBy = QString(), const TCvClassInfo& cls = StaticClassInfo())
        : TObjectBase(cls, createdBy, false, false) {}
    static const TCvClassInfo& StaticClassInfo() {
        // Built on the first call, which also builds the parent's info if needed, so the order of
        // static initialization does not matter. The parent pointer links the classes into the
        // chain that lets a tracker for TTracked accept a TDerived.
        static const TCvClassInfo info(TCvClassInfo::Of<TTracked>{}, "TTracked",
                                       &TObjectBase::StaticClassInfo(), {});
        return info;
    }
};

class TDerived : public TTracked {
public:
    TDerived() : TTracked(QString(), StaticClassInfo()) {}
    static const TCvClassInfo& StaticClassInfo() {
        static const TCvClassInfo info(TCvClassInfo::Of<TDerived>{}, "TDerived", &TTracked::StaticClassInfo(),
                                       {});
        return info;
    }
};

// Collects the debugger output of a scope.
class TOutput {
public:
    TOutput() : FCapture([this](const QString& line) { Lines << line; }) {}
    // Has to stay declared before FCapture: members are built in order and destroyed in reverse,
    // so the list is there for as long as the capture can call the lambda.
    QStringList Lines;

private:
    TDebugOutputCapture FCapture;
};

const QString kModule = GetTrackerModuleName();

} // namespace

TEST(ObjectTracker, ModuleNameIsTheProperCasedProgramName) {
    // Only the first letter is upper case; an underscore does not start a new word, so the letters
    // after it stay small.
    EXPECT_EQ(kModule, "Amlibrary_objects_tests");
}

TEST(ObjectTracker, LeakTrackerWithoutClassAcceptsAnyObject) {
    // Declared before the tracker because the "Initializing" line is written by the tracker's
    // constructor.
    TOutput out;
    TObjectLeakTracker tracker;
    EXPECT_EQ(out.Lines, QStringList{"Initializing Tracker for generic objects on " + kModule});
    TTracked a;
    TCvList b;
    tracker.Add(&a);
    tracker.Add(&b);
    EXPECT_EQ(tracker.Count(), 2);
    tracker.Remove(&a);
    tracker.Remove(&b);
    // Set by hand before the tracker leaves scope, since destroying a tracker that was not
    // finalized writes the finalizing lines.
    tracker.Finalized = true;
}

TEST(ObjectTracker, LeakTrackerWithClassRejectsOthersAndAcceptsDerived) {
    TOutput out;
    TObjectLeakTracker tracker(&TTracked::StaticClassInfo());
    EXPECT_EQ(out.Lines, QStringList{"Initializing Tracker for TTracked objects on " + kModule});
    TCvList other;
    try {
        tracker.Add(&other);
        // Reached only if Add did not throw. FAIL records the failure and returns rather than
        // throwing, so the catch below cannot swallow it.
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_EQ(ExceptionMessage(e),
                  "This list can only hold objects of type TTracked, and you are tyring to add an "
                  "object of type TCvList");
    }
    // The class check comes before the object is stored, so a refused Add leaves the count at 0.
    EXPECT_EQ(tracker.Count(), 0);
    // The class test follows the parent chain of the class info: TDerived has its own info and
    // name, yet passes because TTracked is its parent.
    TDerived derived;
    EXPECT_EQ(derived.ClassName(), "TDerived");
    EXPECT_TRUE(derived.HasOwnClassInfo());
    tracker.Add(&derived);
    EXPECT_EQ(tracker.Count(), 1);
    tracker.Remove(&derived);
}

TEST(ObjectTracker, FinalizingWithoutObjectsReportsNoLeaks) {
    auto tracker = std::make_unique<TObjectLeakTracker>();
    // Created after the tracker, so the two expected lines are the ones from its destruction and
    // not the one from its construction.
    TOutput out;
    tracker.reset();
    EXPECT_EQ(out.Lines, (QStringList{"Finalizing Tracker for generic objects on " + kModule,
                                      "No generic object leaks on " + kModule}));

    auto typed = std::make_unique<TObjectLeakTracker>(&TTracked::StaticClassInfo());
    typed->FinalizeTracker();
    // Drops the lines from building and finalizing the typed tracker. What remains is the single
    // notice its destructor writes when the work was already done.
    out.Lines.clear();
    typed.reset();
    EXPECT_EQ(
        out.Lines,
        QStringList{"FinalizeTracker already called for objects of type TTracked and this call ignored"});
}

TEST(ObjectTracker, RemovingKeepsTheTrackerConsistent) {
    TObjectLeakTracker tracker;
    TTracked a;
    TTracked never;
    tracker.Add(&a);
    // Removing an object that was never added changes nothing, and the second removal of the same
    // object further down is just as harmless to the count.
    tracker.Remove(&never);
    EXPECT_EQ(tracker.Count(), 1);
    tracker.Remove(&a);
    tracker.Remove(&a);
    EXPECT_EQ(tracker.Count(), 0);
    EXPECT_TRUE(tracker.TrackedObjects().empty());
    tracker.Finalized = true;
}

TEST(ObjectTracker, LeakSummaryDescribesEveryObjectStillRegistered) {
    auto tracker = std::make_unique<TObjectLeakTracker>();
    // The creator text is split at "::" and printed as an object path, one part to a line.
    // "Loader" below has no separator and so appears on a plain "Created By" line.
    TTracked leaked("Albums::Album1");
    leaked.SetInstanceName("Album1");
    TTracked other("Loader");
    tracker->Add(&leaked);
    tracker->Add(&other);
    TOutput out;
    tracker.reset();
    const QStringList& lines = out.Lines;
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[0], "Finalizing Tracker for generic objects on " + kModule);
    EXPECT_EQ(lines[1], "2 objects leaked");
    EXPECT_TRUE(lines[2].startsWith("TTracked 0: ")) << qPrintable(lines[2]);
    EXPECT_TRUE(lines[2].contains("InstanceName=Album1"));
    // The count here is 1 although two TTracked objects leaked; the totals section further down
    // adds them up to x 2.
    EXPECT_TRUE(lines[3].startsWith("-TTracked x 1")) << qPrintable(lines[3]);
    EXPECT_EQ(lines[4], "  -Object Path");
    EXPECT_EQ(lines[5], "     Albums");
    EXPECT_EQ(lines[6], "     Album1");
    EXPECT_TRUE(lines.contains("  -Created By:Loader"));
    // Looked up by its whole text, because its position depends on how many lines the details
    // before it take.
    const qsizetype total = lines.indexOf("Object Leaks Total" + DashString(45));
    // indexOf gives -1 when the line is absent, and total + 1 would then quietly point at the
    // first line.
    ASSERT_GE(total, 0);
    EXPECT_EQ(lines[total + 1], "TTracked x 2");
    EXPECT_EQ(lines.last(), DashString(63));
    EXPECT_EQ(lines[lines.size() - 2], lines[lines.size() - 3]);
}

TEST(ObjectTracker, CustomLeakCheckerBypassesTheSummary) {
    auto tracker = std::make_unique<TObjectLeakTracker>();
    // The hook is a global function object read while the tracker is finalized, so it must be
    // replaced before the reset. InitializeMmHelper then puts the default back, or later tests
    // would find their leak reports bypassed too.
    MemMgrLeakCheckerActive = [] { return true; };
    TOutput out;
    tracker.reset();
    InitializeMmHelper();
    EXPECT_EQ(out.Lines, QStringList{"LeakTracker bypassed for generic object types because the custom "
                                     "fastMM4LeakChecker is being used"});
    EXPECT_FALSE(IsCustomLeakCheckerActive());
}

TEST(ObjectTracker, RowsAreGroupedBySession) {
    TObjectTracker tracker;
    TTracked a1;
    TTracked a2;
    TTracked b;
    a1.OBSessionID = "A";
    a2.OBSessionID = "A";
    b.OBSessionID = "B";
    // The list is given out of order, with session B first, so that the expected A, A, B can only
    // come from the grouping.
    tracker.TrackedObjects() = {&b, &a1, &a2};
    tracker.GroupMode = 1;
    QString html;
    // The second argument names the sessions to mark as active: B's cell gets class=active, A's
    // cell stays a plain link.
    tracker.GetHTMLRows("/stats", {"B"}, html);
    // Two dividers and three object rows make five pieces. Splitting removes the closing tag,
    // which is why the expected texts lack it.
    const QStringList rows = html.split("</tr>", Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0], "<tr class=divider><td colspan=7>Session: A</td>");
    EXPECT_TRUE(rows[1].startsWith("<tr><td>"));
    EXPECT_TRUE(rows[2].startsWith("<tr><td>"));
    EXPECT_EQ(rows[3], "<tr class=divider><td colspan=7>Session: B</td>");
    EXPECT_TRUE(rows[4].contains("<td class=active><a class=url href=\"/stats?sessionid=B\">B</a></td>"));
    EXPECT_TRUE(rows[1].contains("<td><a class=url href=\"/stats?sessionid=A\">A</a></td>"));
}

TEST(ObjectTracker, RowShowsParentAgeDataAndEscapesLibraryText) {
    TObjectTracker tracker;
    TCvList parent;
    parent.SetInstanceName("<Pics>");
    TTracked object;
    object.SetInstanceName("a<b>&\"c\"");
    object.SetOBParentObject(&parent);
    tracker.TrackedObjects() = {&object};
    QString html;
    tracker.GetHTMLRows("/stats", {}, html);
    EXPECT_TRUE(html.startsWith("<tr><td>" + PointerToString(&object, true, true) +
                                "</td><td>TTracked</td><td>&lt;Pics&gt;:TCvList<BR>" +
                                PointerToString(&parent, true, true) + "</td><td>"))
        << qPrintable(html);
    EXPECT_TRUE(html.contains("InstanceName=a&lt;b&gt;&amp;&quot;c&quot;"));
    // The search is case sensitive, so the <BR> that the tracker itself puts between parent name
    // and address does not count as a hit.
    EXPECT_FALSE(html.contains("<b>"));
    EXPECT_TRUE(html.endsWith("<td></td><td></td></tr>"));
    // Seven cells match the colspan=7 of the divider rows; a new column needs both changed.
    EXPECT_EQ(html.count("<td"), 7);
}

TEST(ObjectTracker, RowsSortByTheChosenOrder) {
    TObjectTracker tracker;
    TTracked older;
    TCvList younger;
    // Times are counted in days, so this makes the object one day older. It is listed first, and
    // mode 1 has to move it behind the younger one.
    older.OBCreatedDT -= 1.0;
    tracker.TrackedObjects() = {&older, &younger};
    tracker.SortMode = 1;
    QString html;
    tracker.GetHTMLRows("", {}, html);
    EXPECT_LT(html.indexOf("TCvList"), html.indexOf("TTracked"));
    tracker.SortMode = 4;
    // Starts again from an empty string, so the searches below cannot find rows of the first run.
    html.clear();
    tracker.GetHTMLRows("", {}, html);
    EXPECT_LT(html.indexOf("<td>TCvList"), html.indexOf("<td>TTracked"));
}

TEST(ObjectTracker, DayGroupsShowTheCreationDate) {
    TObjectTracker tracker;
    TTracked a;
    TTracked b;
    a.OBCreatedDT = 45292.25; // 2024-01-01 06:00
    b.OBCreatedDT = 45292.75; // 2024-01-01 18:00
    tracker.TrackedObjects() = {&a, &b};
    tracker.SortMode = 1;
    // Mode 5 groups by date and hour, so 6:00 and 18:00 on the same day give two dividers. Mode 4
    // below uses the date alone and gives one.
    tracker.GroupMode = 5;
    QString html;
    tracker.GetHTMLRows("", {}, html);
    EXPECT_EQ(html.count("<tr class=divider>"), 2);
    EXPECT_TRUE(html.contains("Date/Time: 01/01 6 PM"));
    tracker.GroupMode = 4;
    html.clear();
    tracker.GetHTMLRows("", {}, html);
    EXPECT_EQ(html.count("<tr class=divider>"), 1);
    EXPECT_TRUE(html.contains("<td colspan=7>Date: 01/01</td>"));
}

TEST(ObjectTracker, LiveTrackerHeaderLeavesZeroCountsEmpty) {
    TLiveObjectTracker tracker;
    tracker.QueryText = "all";
    // The time is a fraction of a day: 1.5 seconds divided by 86400, shown as "1 sec 500 ms".
    tracker.ExecutionTime = 1.5 / 86400;
    // A count followed by a size in bytes: 1234567 is shown with thousands separators and 2048 as
    // "2.0 KB".
    tracker.Objects = {1234567, 2048};
    QString html;
    tracker.GetHTMLRows("", {}, html);
    EXPECT_TRUE(html.startsWith("<tr class=divider><td class=divider colspan=7>Query all : 0 matches"
                                "&nbsp;&nbsp;&nbsp;  Execution Time: 1 sec 500 ms</td></tr>"))
        << qPrintable(html);
    EXPECT_TRUE(html.contains("&nbsp;&nbsp;Objects:1,234,567/2.0 KB&nbsp;&nbsp;Strings:/0 bytes"));
    // The total is not summed from the Objects pair set above; it shows its own zero, with the
    // count left blank and the size written out.
    EXPECT_TRUE(html.contains("&nbsp;&nbsp;Total:/0 bytes</td></tr>"));
}

TEST(ObjectTracker, LeakTrackerRowsHaveACountHeader) {
    TObjectLeakTracker tracker(&TTracked::StaticClassInfo());
    TTracked a;
    tracker.Add(&a);
    QString html;
    tracker.GetHTMLRows("", {}, html);
    EXPECT_TRUE(html.startsWith(
        "<tr class=divider><td class=divider colspan=7>Live TTracked Objects: 1</td></tr><tr>"));
    tracker.Remove(&a);
    tracker.Finalized = true;
}

// ---------------------------------------------------------------------------------------------

TEST(WebUtilsModule, TrackedObjectsRegisterUntilTheModuleEnds) {
    // The module must not be open yet. A test that left it initialized would make the counts below
    // wrong.
    ASSERT_EQ(LeakTracker, nullptr);
    TOutput out;
    InitializeWebUtils();
    ASSERT_NE(LeakTracker, nullptr);
    ASSERT_NE(LiveObjectTracker, nullptr);
    ASSERT_NE(ObjectBaseCreateParms, nullptr);
    // Passing true as the third argument makes the object register itself with LeakTracker; the
    // test never calls Add, yet the count becomes 2.
    auto gone = std::make_unique<TObjectBase>(TObjectBase::StaticClassInfo(), "short lived", true, false);
    auto kept = std::make_unique<TObjectBase>(TObjectBase::StaticClassInfo(), "Library::Leaked", true, false);
    EXPECT_EQ(LeakTracker->Count(), 2);
    gone.reset();
    EXPECT_EQ(LeakTracker->Count(), 1);
    out.Lines.clear();
    // The object in kept is still alive at this point, so it is the one reported as leaked.
    FinalizeWebUtils();
    EXPECT_EQ(LeakTracker, nullptr);
    ASSERT_GE(out.Lines.size(), 3);
    EXPECT_EQ(out.Lines[0], "Finalizing WebUtils");
    EXPECT_EQ(out.Lines[2], "1 objects leaked");
    EXPECT_TRUE(out.Lines.contains("     Leaked"));
    kept.reset(); // freed after the module: nothing left to unregister from
}

TEST(MemoryHooks, DefaultsReportWhatTheRuntimeOffers) {
    InitializeMmHelper();
    QString text;
    MemMgrName(text);
    EXPECT_EQ(text, "glibc malloc");
    EXPECT_GT(MemMgrBytesInUse(), 0);
    MemMgrDetailText(nullptr, 0, text);
    EXPECT_EQ(text, "not applicable to this memory manager");
    // Keeps at least one object alive, so the live count cannot be zero. The expected text is
    // built from the same counter because other objects may exist too.
    const TObjectBase alive;
    MemMgrStateText(text);
    EXPECT_EQ(text, QString::number(TObjectBase::LiveObjectCount()) + " tracked objects alive");
    EXPECT_GE(TObjectBase::LiveObjectCount(), 1);
    EXPECT_FALSE(IsCustomLeakCheckerActive());

    TXMLNode report(nullptr);
    report.SetName("Report");
    MemMgrStatusXml(report);
    ASSERT_EQ(report.ChildCount(), 1);
    EXPECT_EQ(report.Child(0)->Name(), "MemoryStatus");
    EXPECT_EQ(report.Child(0)->GetAttributeValue("status"), "status hook not set by memory manager");
}
