#pragma once
// Debug data of tracked objects: a walk over an object and what it holds collects one entry per
// object (its published property values as name=value lines) and, in summary mode, tallies the
// classes and strings it met. Leak details and tracker reports are built from these walks.
#include "Library/Utils/core/TrackingTime.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class TCvCallStack;
class TCvPersistent;
class TObjectDataItems;

// What a walk entry describes: a persistent object, or a plain container known only by its
// address and class name (the internal list of an owning list, a string list).
struct TDebugSubject {
    TDebugSubject(TCvPersistent* object);
    TDebugSubject(const void* address, QString className);

    const void* Address = nullptr;
    TCvPersistent* Object = nullptr;
    QString ClassName;
};

// A plain list of objects as a walk sees it.
struct TDebugList {
    const void* Address = nullptr;
    std::vector<TCvPersistent*> Items;
};

// A string list with optional objects beside its strings.
struct TDebugStringList {
    const void* Address = nullptr;
    QStringList Strings;
    std::vector<TCvPersistent*> Objects; // empty, or one (possibly null) per string
};

// Counts by class or kind name, in the order the names were first met.
class TTallyList {
public:
    void Add(const QString& name, qint64 count = 1);
    qint64 CountOf(const QString& name) const;
    int Size() const { return int(FEntries.size()); }
    const std::vector<std::pair<QString, qint64>>& Entries() const { return FEntries; }
    // Each tally as name + " x " + count.
    QStringList Items() const;

private:
    std::vector<std::pair<QString, qint64>> FEntries;
};

class TObjectData {
public:
    explicit TObjectData(TObjectDataItems* owner);

    const void* Object = nullptr;
    TCvPersistent* Persistent = nullptr;
    QString Name;
    TObjectDataItems* Owner;
    QString ClassName;
    QString Prefix;
    QString AddressLink;
    int Depth = 0;
    int Index = -1;
    QStringList Lines;

    void SetObject(const TDebugSubject& subject);
    void SetName(const QString& name);
    void ApplyName();
    bool IsTallying() const;

    void AddBoolean(const QString& name, bool value);
    void AddDateTime(const QString& name, TDateTime value);
    void AddFloat(const QString& name, double value);
    void AddEnum(const QString& name, const QStringList& valueNames, int ordinal);
    void AddInteger(const QString& name, qint64 value);
    void AddString(const QString& name, const QString& value);
    void AddLine(const QString& name, const QString& value);

    QString DisplayName() const;
    QString DebugLine() const;
    void OutputDebugLine() const;
    QString LinesText() const;
    void DetailLines(QStringList& target) const;
    void AddDetailLine(QStringList& target, const QString& name, const QString& value) const;
};

class TObjectDataItems {
public:
    // Mode 0: summary, tallies counted, list walks without limit. Mode 1: single level, for HTML rows.
    explicit TObjectDataItems(int mode);
    ~TObjectDataItems();
    TObjectDataItems(const TObjectDataItems&) = delete;
    TObjectDataItems& operator=(const TObjectDataItems&) = delete;

    int Mode() const { return FMode; }
    int Count() const { return int(FEntries.size()); }
    TObjectData* Items(int index) const { return FEntries[size_t(index)].get(); }
    bool IsTallying() const { return FMode == 0; }
    int MaxDepth() const { return FMode == 1 ? 1 : 2147483647; }
    int MaxOutputDepth() const { return 1; }

    void Tally(const QString& name) { FTallies.Add(name); }
    const TTallyList& Tallies() const { return FTallies; }
    QString TalliesText() const;
    void TalliesToList(QStringList& list) const;
    void MergeTallies(TTallyList& list) const;
    void OutputDebug(int firstIndex) const;

    static TObjectData* AddObjectData(TObjectDataItems& items, const TDebugSubject& object,
                                      const QString& name, int index, int depth);
    static TObjectData* AddPlainObjectData(TObjectDataItems& items, const TDebugSubject& object,
                                           const QString& name, int index, int depth);
    // 3 no object; 0 valid tracked object; 1 valid record; 2 other class; 4 damaged marker.
    static int ObjectKind(const TCvPersistent* object);
    static void OutputTallies(const TTallyList& tallies, bool onePerLine);
    static void DebugOut(const QString& text);

private:
    TObjectData* Append(std::unique_ptr<TObjectData> entry);
    int FMode;
    std::vector<std::unique_ptr<TObjectData>> FEntries;
    TTallyList FTallies;
};

// Class operations that describe objects of any class.
struct TObjectDebugData {
    static void GetObjectDebugData(TCvPersistent* object, const QString& name, int index, int depth,
                                   TObjectDataItems& items);
    static void GetPublishedData(TCvPersistent* object, const QString& name, int index, int depth,
                                 TObjectDataItems& items);
    static void GetListData(const TDebugList& list, const QString& name, int index, int depth,
                            TObjectDataItems& items);
    static void GetStringListData(const TDebugStringList& list, const QString& name, int index, int depth,
                                  TObjectDataItems& items);
    // An item of a list: tracked objects and records through their own debug data.
    static void GetItemDebugData(TCvPersistent* item, const QString& name, int index, int depth,
                                 TObjectDataItems& items);
};

// Names of properties a walk never reads (reading them would walk again).
bool IsDebugPropertyName(const QString& name);

struct TStringListShape {
    bool AllNameValue = true;
    bool HasObjects = false;
};
TStringListShape StringListShape(const TDebugStringList& list);

// The parts of an object path written as "A::B::C".
void SplitObjectPath(const QString& text, QStringList& list);

// Items joined by ", " into lines of at most width characters; a wrapped line ends with ",".
void WrapCommaList(const QStringList& items, QStringList& lines, int width);

void TallyCallStack(const TCvCallStack& stack, TObjectDataItems& items);

// The lines a created-by text gives in leak reports: "  -Created By:" and the text, or
// "  -Object Path" and each part of the path.
QStringList CreatedByLines(const QString& createdBy);
