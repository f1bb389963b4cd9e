/*
 * Exercises the life cycle of TObjectBase (creation, valid flag, parent, leak tracking and
 * diagnostic texts), the list class TCvList built on it, and the start-up parameters that choose
 * which classes are tracked. Constructors consult the globals ObjectBaseCreateParms and
 * LeakTracker, so a test that needs other settings swaps these pointers and must put them back. A
 * parent hands its session, context and name on to its children, and a list does the same for its
 * items. The last fixture writes registry and ini files to show where the parameters come from.
 */
#include "Library/Utils/objects/ObjectBase.h"

#include "Library/Utils/RegistryFixture.h"
#include "Library/Utils/core/WebUtilsBase.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/DebugOutput.h"
#include "Library/Utils/core/errors/LibCallStack.h"
#include "Library/Utils/objects/CvList.h"
#include "Library/Utils/objects/ObjectBaseCreateParms.h"
#include "Library/Utils/objects/ObjectTracker.h"
#include "Library/Utils/objects/WebUtils.h"
#include "common/TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <memory>

namespace {

// A tracked class with switches that make its overridable operations fail.
class TProbe : public TObjectBase {
public:
    // Passes its own class record to the base, so that tracking, names and sizes refer to TProbe
    // and not to TObjectBase.
    explicit TProbe(const QString& createdBy = QString(), TCvPersistent* parent = nullptr)
        : TObjectBase(StaticClassInfo(), createdBy, parent) {}
    // Counts through a pointer, because the probe itself is gone by the time the test looks at the
    // number.
    ~TProbe() override {
        if (Destroyed) {
            ++*Destroyed;
        }
    }
    static const TCvClassInfo& StaticClassInfo() {
        // One record for the class, built on first use and linked to the base class record.
        static const TCvClassInfo info(TCvClassInfo::Of<TProbe>{}, "TProbe", &TObjectBase::StaticClassInfo(),
                                       {});
        return info;
    }
    void SetOBParentObject(TCvPersistent* parent) override {
        // Throws before the base class is reached, so nothing of the parent has been stored by
        // then.
        if (FailParent) {
            throw ECvPlainError("parent refused");
        }
        TObjectBase::SetOBParentObject(parent);
    }
    qint64 TotalInstanceSizeProp() const override {
        if (FailSize) {
            throw ECvPlainError("size unknown");
        }
        return TObjectBase::TotalInstanceSizeProp();
    }
    using TObjectBase::SetOBValidFlag;

    // Null counts nothing; otherwise the integer has to outlive the probe.
    int* Destroyed = nullptr;
    bool FailParent = false;
    bool FailSize = false;
};

// Installs start-up parameters (and a leak tracker) for one test, and puts the old ones back.
class TScopedParms {
public:
    // Both old pointers are taken out first, so the old tracker is no longer in place when the new
    // one is built.
    explicit TScopedParms(const TCreateParmsTexts& texts)
        : FOldParms(std::exchange(ObjectBaseCreateParms, new TObjectBaseCreateParms(texts))),
          FOldTracker(std::exchange(LeakTracker, nullptr)) {
        // Swallows the debug lines that may come up while the tracker is made.
        TDebugOutputCapture quiet([](const QString&) {});
        LeakTracker = new TObjectLeakTracker(nullptr);
    }
    ~TScopedParms() {
        // Puts the old parameters back and deletes the ones installed here, in a single step.
        delete std::exchange(ObjectBaseCreateParms, FOldParms);
        TDebugOutputCapture quiet([](const QString&) {});
        // Has to be set while the tracker still exists, just before it is deleted and the old one
        // returns.
        LeakTracker->Finalized = true;
        delete std::exchange(LeakTracker, FOldTracker);
    }

private:
    TObjectBaseCreateParms* FOldParms;
    TObjectLeakTracker* FOldTracker;
};

// A TDateTime counts days, so seconds are divided by 86400: 43200 seconds give half a day.
TDateTime SecondsAgo(double seconds) {
    return NowLocalDateTime() - seconds / 86400.0;
}

} // namespace

TEST(ObjectBase, CreateGivesAValidUntrackedObjectOfItsOwnClass) {
    TProbe probe;
    EXPECT_EQ(probe.OBValidFlag(), kObValid);
    EXPECT_EQ(probe.GetStatus(), osValid);
    EXPECT_EQ(probe.OBClassName(), "TProbe");
    EXPECT_EQ(probe.ClassName(), "TProbe");
    EXPECT_TRUE(probe.HasOwnClassInfo());
    EXPECT_FALSE(probe.LeakTracked());
    EXPECT_EQ(probe.CreationCallStack(), nullptr);
    EXPECT_EQ(probe.DebugDataMode, ddSummary);
    // Allows one second between the creation and this check.
    EXPECT_NEAR(probe.OBCreatedDT, NowLocalDateTime(), 1.0 / 86400);
    EXPECT_EQ(probe.GetParentInfoString(), "nil");
    EXPECT_EQ(probe.OBParentClassName(), "nil");
    EXPECT_TRUE(probe.IsObjectBase());
    // Method names are found in any letter case.
    EXPECT_TRUE(probe.ClassType().HasMethod("isobjectbase"));
    // The size is that of the derived class, extra fields included, and not of TObjectBase.
    EXPECT_EQ(probe.TotalInstanceSizeProp(), qint64(sizeof(TProbe)));
}

TEST(ObjectBase, ValidFlagsMapToStatuses) {
    // 0 is what an object shows whose base constructor never ran. A value outside the known ones,
    // such as 7, counts as invalid.
    const std::pair<quint8, TObjectStatus> cases[] = {{194, osValid},       {0, osNotInitialized},
                                                      {195, osFreed},       {196, osFreeFailed},
                                                      {197, osFreeStarted}, {7, osInvalid}};
    for (const auto& [flag, status] : cases) {
        EXPECT_EQ(ValidFlagToStatus(flag), status) << int(flag);
    }
}

TEST(ObjectBase, CreationCallStackOnlyWhenAskedAndEmptyOnDemand) {
    TObjectBase withStack(TObjectBase::StaticClassInfo(), "test", false, true);
    ASSERT_NE(withStack.CreationCallStack(), nullptr);
    EXPECT_FALSE(withStack.CreationCallStack()->IsEmpty());
    // The call stack belongs to the object it describes.
    EXPECT_EQ(withStack.CreationCallStack()->ParentObject(), &withStack);

    TObjectBase without;
    // CreationCallStack only reports what is there, while this call makes an empty stack if there
    // is none. The second call must return the same stack, not another one.
    TCvCallStack* made = without.GetCreationCallStack();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsEmpty());
    EXPECT_EQ(without.GetCreationCallStack(), made);
}

TEST(ObjectBase, ClassesNamedInTheParametersAreTrackedInAnyLetterCase) {
    // The four texts are the registry's call stack and leak lists, then those of the ini file.
    // Declared first, this object is destroyed last, so the probes are gone before the tracker is.
    TScopedParms parms({QString(), QString(), "tobjectbase", "Foo, tPROBE"});
    TProbe named;
    EXPECT_TRUE(named.LeakTracked());
    EXPECT_EQ(LeakTracker->Count(), 1);
    // TObjectBase is on the call stack list but TProbe is not. Naming a class does not cover the
    // classes derived from it.
    EXPECT_FALSE(named.CreationCallStack() != nullptr);

    TCvList notNamed;
    EXPECT_FALSE(notNamed.LeakTracked());
    EXPECT_EQ(LeakTracker->Count(), 1);
}

TEST(ObjectBase, CreateWithParentAsksTheParametersForACallStack) {
    // The name is only on the call stack list, so the probe gets a stack but no tracking: the two
    // lists work independently.
    TScopedParms parms({QString(), QString(), "TProbe", QString()});
    TProbe probe;
    ASSERT_NE(probe.CreationCallStack(), nullptr);
    EXPECT_FALSE(probe.CreationCallStack()->IsEmpty());
    EXPECT_FALSE(probe.LeakTracked());
}

TEST(ObjectBase, WithoutParametersNothingIsTracked) {
    // Covers code that runs before the parameters are loaded: both questions must answer no
    // instead of following a null pointer.
    auto* saved = std::exchange(ObjectBaseCreateParms, nullptr);
    EXPECT_FALSE(IsLeakTrackerAutoClass(TProbe::StaticClassInfo()));
    EXPECT_FALSE(IsAutoCallstackClass(TProbe::StaticClassInfo()));
    // Restored by hand. The checks above are of the kind that carries on after a failure, so this
    // line is reached in any case.
    ObjectBaseCreateParms = saved;
}

TEST(ObjectBase, RegistryListWinsOverTheIniList) {
    struct Case {
        TCreateParmsTexts texts;
        const char* callstackSource;
        const char* leakSource;
        QStringList leakUpper;
        QStringList leakNames;
    } cases[] = {
        {{"TPict", "tAlbum,TPict", "TUser", "TIgnored"},
         "reg",
         "reg",
         {"TALBUM", "TPICT"},
         {"tAlbum", "TPict"}},
        {{"", "", "TUser", "\"T B\" TA"}, "ini", "ini", {"T B", "TA"}, {"T B", "TA"}},
        {{}, "none", "none", {}, {}},
    };
    for (const Case& c : cases) {
        const TObjectBaseCreateParms parms(c.texts);
        EXPECT_EQ(parms.CallstackClassesSource, c.callstackSource);
        EXPECT_EQ(parms.LeakTrackerClassesSource, c.leakSource);
        EXPECT_EQ(parms.LeakTrackerClasses, c.leakUpper);
        EXPECT_EQ(parms.LeakTrackerClassNames, c.leakNames);
    }
}

TEST(ObjectBase, ParentGivesItsSessionContextAndName) {
    TProbe parent;
    parent.OBSessionID = "S1";
    parent.OBContextId = "C1";
    parent.SetInstanceName("Albums");
    // The child has no session or context yet and takes both from the parent, along with the
    // parent's instance name.
    TProbe child("made by test", &parent);
    EXPECT_EQ(child.OBParentObject(), &parent);
    EXPECT_EQ(child.OBSessionID, "S1");
    EXPECT_EQ(child.OBContextId, "C1");
    EXPECT_EQ(child.OBParentInstanceName, "Albums");
    EXPECT_EQ(child.OBParentClassName(), "TProbe");
    // The text form and the HTML form differ in how the address is written, chosen by the last
    // argument of PointerToString.
    EXPECT_EQ(child.GetParentInfoString(), "Albums:TProbe (" + PointerToString(&parent, true, false) + ")");
    EXPECT_EQ(child.GetParentInfoHTML(), "Albums:TProbe (" + PointerToString(&parent, true, true) + ")");

    TProbe own;
    // A session that is already set is kept, while the empty context is still filled in. Each
    // field is decided on its own.
    own.OBSessionID = "S2";
    own.SetOBParentObject(&parent);
    EXPECT_EQ(own.OBSessionID, "S2");
    EXPECT_EQ(own.OBContextId, "C1");

    // Removing the parent clears only the pointer. The name stays, so diagnostics can still tell
    // where the object once belonged.
    own.SetOBParentObject(nullptr);
    EXPECT_EQ(own.OBParentObject(), nullptr);
    EXPECT_EQ(own.OBParentInstanceName, "Albums");
}

TEST(ObjectBase, ANonTrackedParentIsOnlyReferenced) {
    // A call stack is no TObjectBase and has no instance name or session to pass on, so the info
    // text starts with the class name.
    TCvCallStack stack(false);
    TProbe child;
    child.SetOBParentObject(&stack);
    EXPECT_EQ(child.OBParentObject(), &stack);
    EXPECT_EQ(child.OBParentInstanceName, "");
    EXPECT_EQ(child.GetParentInfoString(), "TCvCallStack (" + PointerToString(&stack, true, false) + ")");
}

TEST(ObjectBase, AFailingParentLeavesTheObjectWithoutOne) {
    // The derived override is not yet in force while the base constructor runs, so a subclass
    // that refuses parents shows it only on later calls.
    TProbe parent;
    TProbe probe;
    probe.FailParent = true;
    // The failure reaches the caller, and the object must not be left pointing at a parent that
    // was refused.
    EXPECT_THROW(probe.SetOBParentObject(&parent), std::exception);
    EXPECT_EQ(probe.OBParentObject(), nullptr);
}

TEST(ObjectBase, AgeTextShowsUnitsFromTheLargestNonZeroOne) {
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {{0.2, ""},
                 {3.2, "3 sec"},
                 {60.3, "1 min 0 sec"},
                 {3602.3, "1 hrs 0 min 2 sec"},
                 {2 * 86400 + 303.3, "2 days 0 hrs 5 min 3 sec"}};
    for (const Case& c : cases) {
        TProbe probe;
        probe.OBCreatedDT = SecondsAgo(c.seconds);
        EXPECT_EQ(probe.GetOBAgeStr(), c.text) << c.seconds;
    }
}

TEST(ObjectBase, CreationTextIsMonthDayAndTwelveHourTime) {
    TProbe probe;
    // 45292 is the day number of the date, and 845 minutes of 1440 give the time as a fraction of
    // the day, about 0.587.
    probe.OBCreatedDT = 45292.0 + (14 * 60 + 5) / 1440.0; // 2024-01-01 14:05
    // Month, day and hour have no leading zeros, and the year is left out.
    EXPECT_EQ(probe.GetOBCreatedDTStr(), "1/1 2:05 PM");
}

TEST(ObjectBase, CheckValidNamesTheMisuseWithoutRaising) {
    struct Case {
        quint8 flag;
        const char* middle;
    } cases[] = {{195, " on a free'd object of type TProbe saved class name TProbe("},
                 {196, " on a free failed object of type TProbe saved class name TProbe("},
                 {197, " on a free started object of type TProbe saved class name TProbe("},
                 {0, " on an object of type TProbe in which the constructor does not call inherited create.  "
                     "Saved class name TProbe("}};
    for (const Case& c : cases) {
        TProbe probe;
        // The object is alive and only its flag is changed, so misuse of a freed object can be
        // shown without touching freed memory.
        probe.SetOBValidFlag(c.flag);
        QStringList seen;
        {
            TDebugOutputCapture capture([&](const QString& line) { seen << line; });
            // Any method that checks validity would do. It writes one debug line with its own name
            // and then carries on.
            EXPECT_NO_THROW(probe.GetOBAgeStr());
        }
        // The flag has to be valid again before the probe is destroyed, or its destructor would
        // meet the faked state.
        probe.SetOBValidFlag(kObValid);
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen[0], "Calling method GetOBAgeStr" + QString::fromLatin1(c.middle) +
                               PointerToString(&probe, true, false) + ")");
    }
    TProbe valid;
    QStringList seen;
    TDebugOutputCapture capture([&](const QString& line) { seen << line; });
    valid.CheckValid("Anything");
    EXPECT_TRUE(seen.isEmpty());
}

TEST(ObjectBase, ExceptionDataDescribesTheObject) {
    TProbe probe;
    probe.SetInstanceName("Pic1");
    probe.OBSessionID = "S";
    const QString text = probe.GetExceptionData();
    // Only the beginning and the end are compared, because the address of the class record in
    // between changes from run to run.
    EXPECT_TRUE(text.startsWith("ExceptionData: Address=" + PointerToString(&probe, true, false) +
                                " ValidPtr=True ValidObj=True status=osValid ClassInfo=$"))
        << qPrintable(text);
    EXPECT_TRUE(
        text.endsWith(" ClassName=TProbe InstanceName=Pic1 SessionID=S ContextID= InGarbageCollector=False"))
        << qPrintable(text);
}

TEST(ObjectBase, LiveObjectProbeRejectsBadPointersWithoutFaulting) {
    TProbe probe;
    EXPECT_TRUE(IsLiveObjectPointer(&probe));
    TCvCallStack stack(false);
    // The probe also accepts live objects that are not derived from TObjectBase.
    EXPECT_TRUE(IsLiveObjectPointer(&stack));

    EXPECT_FALSE(IsLiveObjectPointer(nullptr));
    // An address this low cannot belong to an object.
    EXPECT_FALSE(IsValidAddress(reinterpret_cast<void*>(0x10)));
    // Memory whose words point at readable memory that is no class record.
    auto zeros = std::make_unique<quintptr[]>(8);
    auto plain = std::make_unique<quintptr[]>(8);
    for (int i = 0; i < 8; ++i) {
        zeros[i] = 0;
        // The first word of this block looks like a good pointer to a class record and can be
        // read, but it leads to zeros. The probe must look further than one step.
        plain[i] = quintptr(zeros.get());
    }
    EXPECT_FALSE(IsLiveObjectPointer(zeros.get()));
    EXPECT_FALSE(IsLiveObjectPointer(plain.get()));

    // Mapping a page and giving it back yields an address that looks perfectly ordinary but can no
    // longer be read.
    void* page = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    ::munmap(page, 4096);
    // IsValidAddress judges only the address itself, not whether the memory can be read. The live
    // object probe has to find that out without crashing.
    EXPECT_TRUE(IsValidAddress(page));
    EXPECT_FALSE(IsLiveObjectPointer(page));
}

TEST(ObjectBase, MatchesCriteriaTestsOnlyTheCriteriaGiven) {
    TProbe a;
    a.OBSessionID = "A";
    a.OBContextId = "X";
    TProbe b;
    b.OBSessionID = "B";
    TProbe none;

    TObjectQuery bySession;
    bySession.QuerySessionID = "A";
    // With a single criterion, matching all and matching any must agree. Criteria that are not set
    // must count neither for nor against an object.
    for (const bool all : {false, true}) {
        bySession.MatchAll = all;
        EXPECT_TRUE(a.MatchesCriteria(bySession)) << all;
        EXPECT_FALSE(b.MatchesCriteria(bySession)) << all;
        EXPECT_FALSE(none.MatchesCriteria(bySession)) << all;
    }

    // An orphan is an object whose session is not among the active ones. "B" is not active, so b
    // is one; an object without any session is not.
    TObjectQuery orphans;
    orphans.OrphansOnly = true;
    orphans.ActiveSessions = {"A"};
    EXPECT_FALSE(a.MatchesCriteria(orphans));
    EXPECT_TRUE(b.MatchesCriteria(orphans));
    EXPECT_FALSE(none.MatchesCriteria(orphans));

    // The session fits and the context does not ("X" against "Y"), so the result turns on MatchAll
    // alone.
    TObjectQuery both;
    both.MatchAll = true;
    both.QuerySessionID = "A";
    both.QueryContextID = "Y";
    EXPECT_FALSE(a.MatchesCriteria(both));
    both.MatchAll = false;
    EXPECT_TRUE(a.MatchesCriteria(both));

    TObjectQuery older;
    // The limit is inclusive: an object created at exactly that moment matches. The second limit
    // is one whole day earlier.
    older.CreatedBefore = a.OBCreatedDT;
    EXPECT_TRUE(a.MatchesCriteria(older));
    older.CreatedBefore = a.OBCreatedDT - 1;
    EXPECT_FALSE(a.MatchesCriteria(older));
}

TEST(ObjectBase, PublishedPropertiesAreListedInNameOrder) {
    QStringList names;
    for (const TPublishedProperty* p : TProbe::StaticClassInfo().Properties()) {
        names << p->Name;
    }
    QStringList sorted = names;
    sorted.sort(Qt::CaseInsensitive);
    EXPECT_EQ(names, sorted);
    // Only these names are required; the class may publish more.
    for (const char* name : {"DebugDataMode",         "OnStatusUpdate",    "OBClassName",
                             "OBValidFlag",           "OBParentObject",    "OBParentInstanceName",
                             "OBSessionID",           "OBContextId",       "OBCreatedBy",
                             "OBInGarbageCollector",  "OBCreatedDT",       "InstanceName",
                             "OBParentClassName",     "OBCreatedDTStr",    "OBAgeStr",
                             "ParentInfoHTML",        "ParentInfoString",  "LeakDetail",
                             "TotalInstanceSizeProp", "ChildObjectsString"}) {
        EXPECT_TRUE(names.contains(name)) << name;
    }
    EXPECT_FALSE(names.contains("IgnoreDebugErrors"));

    TProbe probe;
    // The lookup ignores letter case, and writing through the property record must reach the same
    // field as SetInstanceName.
    const TPublishedProperty* instanceName = probe.ClassType().FindProperty("instancename");
    ASSERT_NE(instanceName, nullptr);
    instanceName->Write(probe, QString("Named"));
    EXPECT_EQ(probe.InstanceName(), "Named");
    EXPECT_EQ(probe.ClassType().FindProperty("OBCreatedDT")->TypeName, "TDateTime");
    EXPECT_TRUE(probe.ClassType().FindProperty("OBValidFlag")->IsReadOnly());
}

// ---------------------------------------------------------------------------------------------

TEST(CvList, ItemsInheritTheSessionOfANamedListUnlessTheyHaveOne) {
    TProbe owner;
    owner.OBSessionID = "S1";
    // The list is an object with a parent itself: it takes the session from its owner and can then
    // pass it on.
    TCvList list("Pics", &owner);
    EXPECT_TRUE(list.HasOwnClassInfo());
    EXPECT_EQ(list.InstanceName(), "Pics");
    EXPECT_EQ(list.OBSessionID, "S1");
    EXPECT_TRUE(list.AdoptsItems());

    TProbe fresh;
    TProbe own;
    own.OBSessionID = "S9";
    // Add returns the index of the new item. It also makes the list the item's parent, which is
    // how the session and the list's name reach the item.
    EXPECT_EQ(list.Add(&fresh), 0);
    EXPECT_EQ(list.Add(&own), 1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(fresh.OBParentObject(), &list);
    EXPECT_EQ(fresh.OBSessionID, "S1");
    EXPECT_EQ(fresh.OBParentInstanceName, "Pics");
    // As with any parent, a session the item brought along is kept.
    EXPECT_EQ(own.OBSessionID, "S9");
}

TEST(CvList, NewParentReachesEveryItemPastAFailingOne) {
    TCvList list;
    TProbe first;
    TProbe failing;
    TProbe last;
    list.Add(&first);
    list.Add(&failing);
    list.Add(&last);
    // Set only after the items were added, so that Add itself still succeeds.
    failing.FailParent = true;

    TProbe owner;
    owner.OBContextId = "Ctx";
    // The second item throws while the new context is passed on. The list has to absorb that and
    // go on; otherwise the last item would keep an empty context.
    list.SetOBParentObject(&owner);
    EXPECT_EQ(list.OBContextId, "Ctx");
    EXPECT_EQ(first.OBContextId, "Ctx");
    EXPECT_EQ(failing.OBContextId, "");
    EXPECT_EQ(last.OBContextId, "Ctx");
}

TEST(CvList, ClearAndFreeObjectsFreesItemsAndSkipsEmptySlots) {
    TCvList list;
    // An empty list is no error.
    EXPECT_NO_THROW(list.ClearAndFreeObjects("Empty"));
    int destroyed = 0;
    for (int i = 0; i < 3; ++i) {
        // Allocated on the heap because the list deletes its items in this call.
        auto* probe = new TProbe;
        probe->Destroyed = &destroyed;
        list.Add(probe);
        list.Add(nullptr);
    }
    // Null entries take up slots of their own: three probes and three nulls make six, yet only
    // three objects are destroyed.
    EXPECT_EQ(list.Count(), 6);
    list.ClearAndFreeObjects("Pics");
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(list.Count(), 0);
}

TEST(CvList, DestroyingTheListLeavesItsItems) {
    int destroyed = 0;
    // Lives on the stack and outlasts the list, so a list that deleted its items would break here.
    TProbe item;
    item.Destroyed = &destroyed;
    {
        TCvList list;
        list.Add(&item);
    }
    EXPECT_EQ(destroyed, 0);
}

TEST(CvList, SizeCountsItemsAndReportsAnUnreadableOne) {
    TCvList list;
    TProbe a;
    TProbe b;
    TCvCallStack plain(false);
    list.Add(&a);
    list.Add(nullptr);
    list.Add(&plain);
    // The null entry adds nothing, and the call stack counts with its plain size even though it is
    // no TObjectBase.
    const qint64 base = qint64(sizeof(TCvList) + sizeof(TProbe) + sizeof(TCvCallStack));
    EXPECT_EQ(list.TotalInstanceSizeProp(), base);

    // Goes in at index 3, after a, the null and the call stack. The error message must name this
    // slot, so empty slots count in the numbering.
    list.Add(&b);
    b.FailSize = true;
    try {
        list.TotalInstanceSizeProp();
        FAIL();
    } catch (const ECvException& e) {
        EXPECT_EQ(e.Message(), "Error getting size of object at index 3");
    }
    // The setting is passed on to the items, and the sum now skips what cannot be measured: b adds
    // nothing, so the total is the same as before b was added.
    list.SetIgnoreDebugErrors(true);
    EXPECT_TRUE(a.IgnoreDebugErrors());
    EXPECT_EQ(list.TotalInstanceSizeProp(), base);
}

TEST(CvList, ItemIndexOutOfRangeRaises) {
    TCvList list;
    // Even index 0 is out of range in an empty list, and the access raises instead of returning
    // null.
    EXPECT_THROW(list.GetItem(0), std::exception);
}

// ---------------------------------------------------------------------------------------------

class ObjectBaseCreateParmsTest : public RegistryFixture {
protected:
    // Machine values under the key the parameters read, and the ini file in DataDir.
    void WriteSources(const QStringList& machineValues, const QByteArray& ini) {
        RegistryFile machine;
        // The list holds names and values in turns: items 0 and 1 are the first pair, 2 and 3 the
        // second. A name left over without a value is ignored.
        for (qsizetype i = 0; i + 1 < machineValues.size(); i += 2) {
            machine.SetValue("Software\\Corvane\\Vantrel", machineValues[i],
                             RegistryValue::FromString(machineValues[i + 1]));
        }
        ASSERT_TRUE(testsupport::writeFile(MachineFile(), machine.Serialize()));
        ASSERT_TRUE(testsupport::writeFile(IniDir() + "/corvane.ini", ini));
    }
    // Puts the data directory beside the machine registry file, within the fixture's own files.
    QString IniDir() const { return QFileInfo(MachineFile()).absolutePath() + "/data"; }
};

TEST_F(ObjectBaseCreateParmsTest, ReadsTheIniFileThatDataDirNames) {
    // Only the section "string" counts, in any letter case, so TWrong from the other section must
    // not appear. Comment lines are skipped, blanks around "=" are dropped, and quotes around a
    // value are removed.
    WriteSources({"DataDir", IniDir()},
                 "[Other]\nObjectLeakTrackerAutoClasses=TWrong\n[string]\n; a comment\n"
                 "objectleaktrackerautoclasses = TPict,TAlbum\nObjectBaseAutoCallstackClasses=\"TPict\"\n");
    const TObjectBaseCreateParms parms;
    EXPECT_EQ(parms.LeakTrackerClassesSource, "ini");
    // The file lists TPict first; the names come out sorted.
    EXPECT_EQ(parms.LeakTrackerClassNames, (QStringList{"TAlbum", "TPict"}));
    EXPECT_EQ(parms.CallstackClasses, QStringList{"TPICT"});
}

TEST_F(ObjectBaseCreateParmsTest, RegistryValuesWinAndMissingSourcesAreNoFailure) {
    WriteSources({"DataDir", IniDir(), "ObjectLeakTrackerAutoClasses", "TUser"},
                 "[String]\nObjectLeakTrackerAutoClasses=TPict\n");
    const TObjectBaseCreateParms parms;
    // The ini file names another class and is not consulted for this list. The two are not merged.
    EXPECT_EQ(parms.LeakTrackerClassesSource, "reg");
    EXPECT_EQ(parms.LeakTrackerClasses, QStringList{"TUSER"});
    // Neither source has call stack classes here. Each list finds its source on its own, so one
    // can be "reg" while the other is "none".
    EXPECT_EQ(parms.CallstackClassesSource, "none");

    // Without the machine file the data directory is unknown as well, so the ini file is not found
    // although it still exists. The result is empty lists and no exception.
    RegistryStore::SetDefaultFiles(UserFile(), MachineFile() + ".missing");
    const TObjectBaseCreateParms empty;
    EXPECT_EQ(empty.LeakTrackerClassesSource, "none");
    EXPECT_TRUE(empty.LeakTrackerClasses.isEmpty());
}
