#pragma once
// TObjectBase: the base class of tracked objects. Besides its published properties each instance
// carries what a developer needs to find leaks and misuse: a validity marker, the class name,
// who created it and when, an optional creation call stack, its parent and the session and
// context identifiers taken over from the parent. The object owns only its call stack.
#include "Library/Utils/core/TrackingTime.h"
#include "Library/Utils/core/streams/CvPersistent.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class TCvCallStack;
class TObjectDataItems;

enum TDebugDataMode { ddSummary, ddDetail };
enum TObjectStatus { osValid, osInvalid, osNotInitialized, osFreed, osFreeFailed, osFreeStarted };

// A progress or error report of a subclass: the status text and whether it reports an error.
using TStatusUpdateEvent = std::function<void(const QString& status, bool isError)>;

// Values of the validity marker.
constexpr quint8 kObValid = 194;
constexpr quint8 kObFreed = 195;
constexpr quint8 kObFreeFailed = 196;
constexpr quint8 kObFreeStarted = 197;

TObjectStatus ValidFlagToStatus(quint8 flag);
QString ObjectStatusName(TObjectStatus status);
QString DebugDataModeName(TDebugDataMode mode);

// True when the pointer lies inside the user-space address range of this process.
bool IsValidAddress(const void* p);
// True when the memory at p holds a live persistent object: its class reference is a valid
// address whose class record points back to itself. Probing a bad pointer gives false.
bool IsLiveObjectPointer(const void* p);

// Selection of objects for a status page; criteria left empty count as MatchAll.
struct TObjectQuery {
    bool MatchAll = false;
    TDateTime CreatedBefore = 0;
    QString QuerySessionID;
    QString QueryContextID;
    bool OrphansOnly = false;
    QSet<QString> ActiveSessions;
};

class TObjectBase : public TCvPersistent {
public:
    // Create: untracked, no call stack, no parent.
    explicit TObjectBase(const TCvClassInfo& cls = StaticClassInfo());
    // CreateTracked: with a created-by text, optional leak tracking and creation call stack.
    TObjectBase(const TCvClassInfo& cls, const QString& createdBy, bool leakTrack, bool callStack);
    // CreateWithParent: tracking and call stack as the start-up parameters name the class.
    TObjectBase(const TCvClassInfo& cls, const QString& createdBy, TCvPersistent* parent);
    ~TObjectBase() override;

    static const TCvClassInfo& StaticClassInfo();

    // Objects of this base alive in the process (all threads).
    static qint64 LiveObjectCount();

    TDebugDataMode DebugDataMode = ddSummary;
    TStatusUpdateEvent OnStatusUpdate;
    QString OBParentInstanceName;
    QString OBSessionID;
    QString OBContextId;
    bool OBInGarbageCollector = false;
    TDateTime OBCreatedDT = 0;

    QString OBClassName() const { return QString::fromLatin1(FOBClassName); }
    quint8 OBValidFlag() const { return FOBValidFlag; }
    TObjectStatus GetStatus() const { return ValidFlagToStatus(FOBValidFlag); }
    TCvPersistent* OBParentObject() const { return FOBParentObject; }
    QString OBCreatedBy() const { return FOBCreatedBy; }
    bool LeakTracked() const { return FLeakTracked; }
    bool IgnoreDebugErrors() const { return FIgnoreDebugErrors; }
    QString InstanceName() const { return FInstanceName; }
    void SetInstanceName(const QString& name) { FInstanceName = name; }

    // The creation call stack when one was made, else nullptr.
    TCvCallStack* CreationCallStack() const { return FCreationCallStack.get(); }
    // The creation call stack, made empty (not grabbed) when there is none.
    TCvCallStack* GetCreationCallStack();

    QString OBParentClassName() const;
    QString GetOBAgeStr() const;
    QString GetOBCreatedDTStr() const;
    QString GetParentInfoString() const;
    QString GetParentInfoHTML() const;
    QString GetLeakDetail();
    QString ChildObjectsString();

    virtual qint64 TotalInstanceSizeProp() const;
    virtual QString LeakedMessage() const;
    virtual void GetDebugData(const QString& name, TObjectDataItems& items, int index, int depth);
    virtual void SetOBParentObject(TCvPersistent* parent);
    virtual void SetIgnoreDebugErrors(bool value);
    virtual QString GetExceptionData() const;
    // Records answer true; the reports tell records and other tracked objects apart by it.
    virtual bool IsRecordBase() const { return false; }

    bool IsObjectBase() const { return true; }
    bool MatchesCriteria(const TObjectQuery& query) const;

    // Writes a notice to the debugger output when the object is not valid; never raises.
    void CheckValid(const char* methodName) const;

protected:
    // Lets tests and memory checks put the marker into the states a damaged object shows.
    void SetOBValidFlag(quint8 flag) { FOBValidFlag = flag; }

private:
    void SetUpTracking(const QString& createdBy, bool leakTrack, bool callStack);
    QString ParentInfo(bool html) const;

    quint8 FOBValidFlag;
    bool FIgnoreDebugErrors = false;
    bool FLeakTracked = false;
    const char* FOBClassName;
    TCvPersistent* FOBParentObject = nullptr;
    QString FOBCreatedBy;
    QString FInstanceName;
    std::unique_ptr<TCvCallStack> FCreationCallStack;
};
