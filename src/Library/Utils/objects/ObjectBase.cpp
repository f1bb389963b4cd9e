/*
 * Gives tracked objects their identity, parent link and diagnostic texts. Construction stamps
 * time, class name and a validity flag, counts the object and can register it with the leak
 * tracker; destruction undoes this. Methods that begin with CheckValid report use of an object
 * whose flag is not valid, but still run on. The leak and child reports both collect their items
 * through GetDebugData, while the exception text is put together from parts that may each fail
 * alone. The helpers at the top judge raw pointers without risking a fault, reading through the
 * kernel instead of dereferencing.
 */
#include "Library/Utils/objects/ObjectBase.h"

#include "Library/Utils/core/WebUtilsBase.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/DebugOutput.h"
#include "Library/Utils/core/errors/LibCallStack.h"
#include "Library/Utils/core/lists/CommaText.h"
#include "Library/Utils/objects/ObjectBaseCreateParms.h"
#include "Library/Utils/objects/ObjectDebugData.h"
#include "Library/Utils/objects/ObjectTracker.h"
#include "Library/Utils/objects/WebUtils.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

namespace {

// Shared by all threads, hence atomic. Relaxed order is enough because the number is only a tally:
// no other data is published through it.
std::atomic<qint64> gLiveObjects{0};

// Reads memory that may not be mapped; the kernel reports a bad address instead of a fault.
bool SafeRead(const void* address, void* out, size_t size) {
    // The process reads its own memory by system call, so an unmapped address comes back as an
    // error. A short count is treated as failure too, since out would then be only partly filled.
    iovec local{out, size};
    iovec remote{const_cast<void*>(address), size};
    const ssize_t n = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
    if (n == ssize_t(size)) {
        return true;
    }
    // Only a missing or forbidden system call leads to the second way. Any other error, such as
    // EFAULT for a bad address, is already the answer and falls through to false.
    if (n < 0 && (errno == ENOSYS || errno == EPERM)) {
        // Without process_vm_readv, a pipe write makes the kernel read the memory for us.
        int fds[2];
        if (::pipe(fds) != 0) {
            return false;
        }
        // Nobody reads from this pipe, so size has to fit into its buffer or the write would
        // block. The callers here ask for one pointer, 8 bytes on a 64-bit system. The bytes
        // themselves are copied by memcpy once the write has shown that the source is readable.
        const bool readable = ::write(fds[1], address, size) == ssize_t(size);
        if (readable) {
            std::memcpy(out, address, size);
        }
        ::close(fds[0]);
        ::close(fds[1]);
        return readable;
    }
    return false;
}

struct TAddressRange {
    quintptr Lowest;
    quintptr Highest;
};

const TAddressRange& ApplicationAddressRange() {
    // Worked out once, on first use, and kept for the life of the process. If the kernel setting
    // can't be read or is 0, the lower bound stays at 0x10000, so a null pointer is out of range
    // in every case.
    static const TAddressRange range = [] {
        quintptr lowest = 0x10000;
        std::ifstream minAddr("/proc/sys/vm/mmap_min_addr");
        unsigned long long value = 0;
        if (minAddr >> value && value > 0) {
            lowest = quintptr(value);
        }
        // User space ends below the canonical-address hole of 64-bit processors.
        const quintptr highest = sizeof(void*) == 8 ? quintptr(0x00007FFFFFFFFFFFULL)
                                                    : std::numeric_limits<quintptr>::max() / 4 * 3;
        return TAddressRange{lowest, highest};
    }();
    return range;
}

// Ages are written from the milliseconds since creation, so that an age of 3 s reads "3 sec".
qint64 AgeMilliseconds(TDateTime created) {
    // Date-times count in days, so the difference is multiplied by the 86,400,000 ms of a day.
    // Rounding matters: 3 s is a fraction that may come out as 2999.9999 ms, which truncation
    // would later show as 2 seconds. A clock set back after creation gives a negative age, which
    // is raised to 0.
    const qint64 ms = std::llround((NowLocalDateTime() - created) * 86400000.0);
    return std::max<qint64>(ms, 0);
}

} // namespace

TObjectStatus ValidFlagToStatus(quint8 flag) {
    switch (flag) {
    case kObValid:
        return osValid;
    // Zero is what cleared memory holds before the constructor has stored kObValid. Values outside
    // the known set end up as osInvalid.
    case 0:
        return osNotInitialized;
    case kObFreed:
        return osFreed;
    case kObFreeFailed:
        return osFreeFailed;
    case kObFreeStarted:
        return osFreeStarted;
    default:
        return osInvalid;
    }
}

QString ObjectStatusName(TObjectStatus status) {
    // The status is used directly as the index, so the names must stay in the order of the
    // TObjectStatus values, and a new status needs its name here. There is no range check.
    static const char* const names[] = {"osValid", "osInvalid",    "osNotInitialized",
                                        "osFreed", "osFreeFailed", "osFreeStarted"};
    return QString::fromLatin1(names[status]);
}

QString DebugDataModeName(TDebugDataMode mode) {
    return mode == ddSummary ? QStringLiteral("ddSummary") : QStringLiteral("ddDetail");
}

// A range test only: true means the address could belong to user space, not that anything is
// mapped there. Use IsLiveObjectPointer before relying on the contents.
bool IsValidAddress(const void* p) {
    const auto address = reinterpret_cast<quintptr>(p);
    const TAddressRange& range = ApplicationAddressRange();
    return address >= range.Lowest && address <= range.Highest;
}

bool IsLiveObjectPointer(const void* p) {
    const size_t classOffset = TCvPersistent::ClassRefOffset();
    if (classOffset == 0 || !IsValidAddress(p)) {
        return false;
    }
    // The first of two guarded reads fetches the class pointer stored inside the supposed object.
    // It is range-checked before being followed, as arbitrary memory may yield any value here.
    const TCvClassInfo* cls = nullptr;
    if (!SafeRead(static_cast<const char*>(p) + classOffset, &cls, sizeof cls) || !IsValidAddress(cls)) {
        return false;
    }
    const TCvClassInfo& known = TCvPersistent::StaticClassInfo();
    // The offset of Self is measured on a class record known to be good, then applied to the
    // candidate. A real class record points to itself, so arbitrary bytes are very unlikely to
    // pass. The object's validity flag plays no part in this test.
    const auto selfOffset =
        size_t(reinterpret_cast<const char*>(&known.Self) - reinterpret_cast<const char*>(&known));
    const TCvClassInfo* self = nullptr;
    return SafeRead(reinterpret_cast<const char*>(cls) + selfOffset, &self, sizeof self) && self == cls;
}

// ---------------------------------------------------------------------------------------------

TObjectBase::TObjectBase(const TCvClassInfo& cls)
    : TCvPersistent(cls), OBCreatedDT(NowLocalDateTime()), FOBValidFlag(kObValid), FOBClassName(cls.Name) {
    // The other two constructors delegate to this one, so each object is counted once. If their
    // bodies throw afterwards, the language runs the destructor, which takes the count down again.
    gLiveObjects.fetch_add(1, std::memory_order_relaxed);
}

TObjectBase::TObjectBase(const TCvClassInfo& cls, const QString& createdBy, bool leakTrack, bool callStack)
    : TObjectBase(cls) {
    SetUpTracking(createdBy, leakTrack, callStack);
}

TObjectBase::TObjectBase(const TCvClassInfo& cls, const QString& createdBy, TCvPersistent* parent)
    : TObjectBase(cls) {
    SetUpTracking(createdBy, IsLeakTrackerAutoClass(cls), IsAutoCallstackClass(cls));
    if (parent) {
        try {
            SetOBParentObject(parent);
        } catch (const std::exception&) {
            // The object is then made without a parent.
        }
    }
}

void TObjectBase::SetUpTracking(const QString& createdBy, bool leakTrack, bool callStack) {
    FOBCreatedBy = createdBy;
    if (callStack) {
        FCreationCallStack = std::make_unique<TCvCallStack>(this, true);
    }
    if (leakTrack) {
        // The flag records the wish to be tracked even when no tracker exists; the destructor
        // therefore tests both the flag and the tracker.
        FLeakTracked = true;
        if (LeakTracker) {
            LeakTracker->Add(this);
        }
    }
}

TObjectBase::~TObjectBase() {
    FCreationCallStack.reset();
    if (FLeakTracked && LeakTracker) {
        LeakTracker->Remove(this);
    }
    // Set only after the tracker has let go of the object, so this destructor does not mark it as
    // freed while Remove is still working with it.
    FOBValidFlag = kObFreed;
    gLiveObjects.fetch_sub(1, std::memory_order_relaxed);
}

const TCvClassInfo& TObjectBase::StaticClassInfo() {
    using C = TObjectBase;
    using namespace Published;
    // Built on the first call and shared from then on; asking for the parent's class info here
    // makes sure that it exists first. Values computed by a method are published as getters,
    // without a way to set them.
    static const TCvClassInfo info(
        TCvClassInfo::Of<C>{}, "TObjectBase", &TCvPersistent::StaticClassInfo(),
        {EnumField<C>("DebugDataMode", &C::DebugDataMode, "TDebugDataMode",
                      {QStringLiteral("ddSummary"), QStringLiteral("ddDetail")}),
         EventField<C>("OnStatusUpdate", &C::OnStatusUpdate, "TStatusUpdateEvent"),
         Getter<C>("OBClassName", &C::OBClassName),
         Getter<C>("OBValidFlag", &C::OBValidFlag),
         ObjectProperty<C, TCvPersistent>("OBParentObject", &C::OBParentObject, &C::SetOBParentObject),
         Field<C>("OBParentInstanceName", &C::OBParentInstanceName),
         Field<C>("OBSessionID", &C::OBSessionID),
         Field<C>("OBContextId", &C::OBContextId),
         Getter<C>("OBCreatedBy", &C::OBCreatedBy),
         Field<C>("OBInGarbageCollector", &C::OBInGarbageCollector),
         DateField<C>("OBCreatedDT", &C::OBCreatedDT),
         Property<C>("InstanceName", &C::InstanceName, &C::SetInstanceName),
         Getter<C>("OBParentClassName", &C::OBParentClassName),
         Getter<C>("OBCreatedDTStr", &C::GetOBCreatedDTStr),
         Getter<C>("OBAgeStr", &C::GetOBAgeStr),
         Getter<C>("ParentInfoHTML", &C::GetParentInfoHTML),
         Getter<C>("ParentInfoString", &C::GetParentInfoString),
         [] {
             TPublishedProperty p = Describe<QString>("LeakDetail");
             // GetLeakDetail is not const because it collects debug data, while a published reader
             // receives a const object; the cast bridges the two. ChildObjectsString below needs
             // the same.
             p.Read = [](const TCvPersistent& o) {
                 return QVariant(const_cast<C&>(static_cast<const C&>(o)).GetLeakDetail());
             };
             return p;
         }(),
         Getter<C>("TotalInstanceSizeProp", &C::TotalInstanceSizeProp),
         [] {
             TPublishedProperty p = Describe<QString>("ChildObjectsString");
             p.Read = [](const TCvPersistent& o) {
                 return QVariant(const_cast<C&>(static_cast<const C&>(o)).ChildObjectsString());
             };
             return p;
         }()},
        {QStringLiteral("MatchesCriteria"), QStringLiteral("IsObjectBase")});
    return info;
}

qint64 TObjectBase::LiveObjectCount() {
    return gLiveObjects.load(std::memory_order_relaxed);
}

TCvCallStack* TObjectBase::GetCreationCallStack() {
    CheckValid("GetCreationCallStack");
    // Made on demand for objects built without a call stack, so callers get a non-null pointer.
    // The object keeps ownership, and the pointer must not outlive it.
    if (!FCreationCallStack) {
        FCreationCallStack = std::make_unique<TCvCallStack>(this, false);
    }
    return FCreationCallStack.get();
}

QString TObjectBase::OBParentClassName() const {
    if (!FOBParentObject) {
        return QStringLiteral("nil");
    }
    try {
        return FOBParentObject->ClassName();
    } catch (const std::exception&) {
        return QStringLiteral("Error");
    }
}

QString TObjectBase::GetOBAgeStr() const {
    CheckValid("GetOBAgeStr");
    const qint64 ms = AgeMilliseconds(OBCreatedDT);
    const qint64 days = ms / 86400000;
    // The remainder removes what the larger unit already shows. For 3,605,000 ms this gives 0
    // days, 1 hour, 0 minutes and 5 seconds, written as "1 hrs 0 min 5 sec". An age below one
    // second gives an empty text.
    const qint64 hours = ms / 3600000 % 24;
    const qint64 minutes = ms / 60000 % 60;
    const qint64 seconds = ms / 1000 % 60;
    QStringList parts;
    // Each unit shows when it or any larger unit is not 0.
    if (days != 0) {
        parts << QString::number(days) + " days";
    }
    if (!parts.isEmpty() || hours != 0) {
        parts << QString::number(hours) + " hrs";
    }
    if (!parts.isEmpty() || minutes != 0) {
        parts << QString::number(minutes) + " min";
    }
    if (!parts.isEmpty() || seconds != 0) {
        parts << QString::number(seconds) + " sec";
    }
    return parts.join(' ');
}

QString TObjectBase::GetOBCreatedDTStr() const {
    CheckValid("GetOBCreatedDTStr");
    return FormatDateTime(QStringLiteral("M/d h:mm AP"), OBCreatedDT, UsaFormatSettings);
}

QString TObjectBase::ParentInfo(bool html) const {
    try {
        if (!FOBParentObject) {
            return QStringLiteral("nil");
        }
        QString text;
        // Only tracked objects have an instance name, so a plain TCvPersistent parent shows just
        // its class and address. With a name the text reads like "name:Class (address)".
        if (const auto* tracked = dynamic_cast<const TObjectBase*>(FOBParentObject)) {
            if (!tracked->InstanceName().isEmpty()) {
                text = tracked->InstanceName() + ':';
            }
        }
        return text + FOBParentObject->ClassName() + " (" + PointerToString(FOBParentObject, true, html) +
               ')';
    } catch (const std::exception&) {
        // Debug text only: a parent that cannot be described is left out.
        return {};
    }
}

QString TObjectBase::GetParentInfoString() const {
    CheckValid("GetParentInfoString");
    return ParentInfo(false);
}

QString TObjectBase::GetParentInfoHTML() const {
    CheckValid("GetParentInfoHTML");
    return ParentInfo(true);
}

qint64 TObjectBase::TotalInstanceSizeProp() const {
    CheckValid("TotalInstanceSize");
    return qint64(ClassType().InstanceSize);
}

QString TObjectBase::LeakedMessage() const {
    CheckValid("LeakedMessage");
    return FOBCreatedBy;
}

void TObjectBase::GetDebugData(const QString& name, TObjectDataItems& items, int index, int depth) {
    CheckValid("GetDebugData");
    TObjectDebugData::GetObjectDebugData(this, name, index, depth, items);
}

void TObjectBase::SetOBParentObject(TCvPersistent* parent) {
    CheckValid("SetOBParentObject");
    FOBParentObject = parent;
    // Records are tracked objects here, so one rule serves both kinds of parent.
    if (const auto* tracked = dynamic_cast<const TObjectBase*>(parent)) {
        // Session and context are taken over only where this object has none, so values set
        // earlier survive a change of parent. They are copied at this moment: a parent that gets
        // its session later does not pass it on.
        if (OBSessionID.isEmpty() && !tracked->OBSessionID.isEmpty()) {
            OBSessionID = tracked->OBSessionID;
        }
        if (OBContextId.isEmpty() && !tracked->OBContextId.isEmpty()) {
            OBContextId = tracked->OBContextId;
        }
        OBParentInstanceName = tracked->InstanceName();
    }
}

void TObjectBase::SetIgnoreDebugErrors(bool value) {
    FIgnoreDebugErrors = value;
}

QString TObjectBase::GetExceptionData() const {
    // Each value is read inside its own try, so one that throws becomes "name=Error" and the rest
    // still appear. CheckValid is not called here, which lets the text be made for an object in
    // any state without extra debug output.
    const auto part = [](const QString& name, const std::function<QString()>& read) {
        try {
            return ' ' + name + '=' + read();
        } catch (const std::exception&) {
            return ' ' + name + QStringLiteral("=Error");
        }
    };
    const auto boolText = [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); };
    QString text = QStringLiteral("ExceptionData: Address=") + PointerToString(this, true, false);
    text += part("ValidPtr", [&] { return boolText(IsValidAddress(this)); });
    text += part("ValidObj", [&] { return boolText(IsLiveObjectPointer(this)); });
    text += part("status", [&] { return ObjectStatusName(GetStatus()); });
    text += part("ClassInfo", [&] { return PointerToString(&ClassType(), true, false); });
    text += part("ClassName", [&] { return ClassName(); });
    text += part("InstanceName", [&] { return FInstanceName; });
    text += part("SessionID", [&] { return OBSessionID; });
    text += part("ContextID", [&] { return OBContextId; });
    text += part("InGarbageCollector", [&] { return boolText(OBInGarbageCollector); });
    return text;
}

bool TObjectBase::MatchesCriteria(const TObjectQuery& query) const {
    // A criterion that is not set must not affect the outcome, so it counts as true when all must
    // match and as false when one is enough. With only a session ID given, the result rests on
    // that test alone in both modes. A query without criteria matches every object when MatchAll
    // is set and none otherwise.
    const bool unset = query.MatchAll;
    const bool tests[] = {
        query.CreatedBefore != 0 ? query.CreatedBefore >= OBCreatedDT : unset,
        !query.QuerySessionID.isEmpty() ? query.QuerySessionID == OBSessionID : unset,
        !query.QueryContextID.isEmpty() ? query.QueryContextID == OBContextId : unset,
        query.OrphansOnly ? !OBSessionID.isEmpty() && !query.ActiveSessions.contains(OBSessionID) : unset,
    };
    if (query.MatchAll) {
        return std::all_of(std::begin(tests), std::end(tests), [](bool t) { return t; });
    }
    return std::any_of(std::begin(tests), std::end(tests), [](bool t) { return t; });
}

void TObjectBase::CheckValid(const char* methodName) const {
    // Reports to the debug output and returns; nothing is thrown, so the calling method carries
    // on. The messages give both the current class name and the one saved at construction, which
    // helps when the two differ.
    if (FOBValidFlag == kObValid) {
        return;
    }
    const QString head = QStringLiteral("Calling method ") + QString::fromLatin1(methodName);
    const QString tail =
        ClassName() + " saved class name " + OBClassName() + '(' + PointerToString(this, true, false) + ')';
    switch (FOBValidFlag) {
    case kObFreed:
        OutputDebugString(head + " on a free'd object of type " + tail);
        break;
    case kObFreeFailed:
        OutputDebugString(head + " on a free failed object of type " + tail);
        break;
    case kObFreeStarted:
        OutputDebugString(head + " on a free started object of type " + tail);
        break;
    default:
        OutputDebugString(head + " on an object of type " + ClassName() +
                          " in which the constructor does not call inherited create.  Saved class name " +
                          OBClassName() + '(' + PointerToString(this, true, false) + ')');
    }
}

QString TObjectBase::GetLeakDetail() {
    CheckValid("GetLeakDetail");
    TObjectDataItems items(0);
    GetDebugData(FInstanceName, items, -1, 0);
    QStringList lines;
    if (items.Count() > 0) {
        // Item 0 is this object itself and the children follow from 1, which is why the loop below
        // starts there. With no items at all, the report still has the creation lines and any
        // recorded call stack.
        const TObjectData* self = items.Items(0);
        self->DetailLines(lines);
        lines << QStringLiteral("         Child leak summary");
        QStringList wrapped;
        WrapCommaList(items.Tallies().Items(), wrapped, 140);
        for (const QString& line : wrapped) {
            lines << QString(11, ' ') + line;
        }
        if (items.Count() > 1) {
            lines << QStringLiteral("         Children of ") + FInstanceName + ':' + self->ClassName;
            for (int i = 1; i < items.Count(); ++i) {
                items.Items(i)->DetailLines(lines);
            }
        }
    }
    lines << CreatedByLines(LeakedMessage());
    if (FCreationCallStack && !FCreationCallStack->IsEmpty()) {
        const QString who = FInstanceName.isEmpty() ? ClassName() : FInstanceName + ':' + ClassName();
        lines << QStringLiteral("        Creation call stack for ") + who;
        FCreationCallStack->OutputToStrings(QString(11, ' '), lines);
    }
    // The empty last line and the added line feed make the text end in a blank line, which keeps
    // reports apart when several are joined.
    lines << QString();
    return lines.join('\n') + '\n';
}

QString TObjectBase::ChildObjectsString() {
    CheckValid("GetChildObjects");
    TObjectDataItems items(0);
    GetDebugData(FInstanceName, items, -1, 0);
    QStringList addresses;
    // Starts at item 0, so the object's own address leads the list, ahead of those of its
    // children.
    for (int i = 0; i < items.Count(); ++i) {
        addresses << PointerToString(items.Items(i)->Object, true, false);
    }
    return JoinCommaText(addresses);
}
