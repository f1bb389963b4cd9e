#pragma once
// Trackers hold references to tracked objects (never owning them) so that a developer can see
// what is alive and what leaked: the leak tracker writes a leak summary when it is finalised,
// and every tracker renders its objects as rows of an HTML table for a status page.
#include "Library/Utils/core/TrackingTime.h"
#include "Library/Utils/objects/ObjectBase.h"

#include <QSet>
#include <QString>

#include <atomic>
#include <list>
#include <mutex>
#include <unordered_map>

class TTallyList;

class TObjectTracker {
public:
    TObjectTracker();
    virtual ~TObjectTracker();
    TObjectTracker(const TObjectTracker&) = delete;
    TObjectTracker& operator=(const TObjectTracker&) = delete;

    // Order of the HTML rows: 0 address, 1 age, 2 session, 3 context, 4 class.
    quint8 SortMode = 2;
    // Divider rows: 0 none, 1 session, 2 context, 3 class, 4 day, 5 day and hour.
    quint8 GroupMode = 0;

    virtual void GetHTMLRows(const QString& baseUrl, const QSet<QString>& activeSessions, QString& html);
    int Count() const { return int(FTrackedObjects.size()); }
    // The tracked objects; the owner of a tracker without a lock of its own fills it.
    std::list<TObjectBase*>& TrackedObjects() { return FTrackedObjects; }

protected:
    std::list<TObjectBase*> FTrackedObjects;
};

// One line of an object query result: a count and a size in bytes.
struct TObjectCounter {
    qint32 Count = 0;
    qint64 Size = 0;
};

// Holds the result of the last object query the owner put into it; its rows get a query header.
class TLiveObjectTracker : public TObjectTracker {
public:
    TLiveObjectTracker();
    TObjectCounter Total;
    TObjectCounter Objects;
    TObjectCounter Strings;
    TObjectCounter Unknowns;
    TDateTime ExecutionTime = 0; // a duration in days
    QString QueryText;

    void GetHTMLRows(const QString& baseUrl, const QSet<QString>& activeSessions, QString& html) override;
};

// Objects created with leak tracking register here and unregister when destroyed; at program
// end the tracker writes the leak summary of what is still registered.
class TObjectLeakTracker : public TObjectTracker {
public:
    // trackedClass: the class every object must be or derive from; nullptr for any class.
    explicit TObjectLeakTracker(const TCvClassInfo* trackedClass = nullptr);
    ~TObjectLeakTracker() override;

    const TCvClassInfo* TrackedClass;
    QString TrackedClassName;
    bool Finalized = false;

    void Add(TObjectBase* object);
    void Remove(TObjectBase* object);
    // Read without the lock.
    int Count() const { return FCount.load(std::memory_order_relaxed); }

    void GetHTMLRows(const QString& baseUrl, const QSet<QString>& activeSessions, QString& html) override;
    virtual void InitializeTracker();
    virtual void FinalizeTracker();

private:
    void WriteLeak(TObjectBase& object, int index, TTallyList& totals);
    std::mutex TrackerLock;
    // Where each object sits in the list, so that removal stays cheap with many objects.
    std::unordered_multimap<const TObjectBase*, std::list<TObjectBase*>::iterator> FPositions;
    std::atomic<int> FCount{0};
};

// Writes a text to the debugger output.
void TrackerDebugOut(const QString& text);
// The program's file name, proper-cased.
QString GetProgramModuleName();
// The module name the tracker notices show.
QString GetTrackerModuleName();
