#pragma once
// A captured call stack of the current thread, written in aligned columns. Tracked objects and
// records keep one as their creation call stack; the leak reports print it.
#include "Library/Utils/core/streams/CvPersistent.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TCvCallStack;

// One frame as the capture gives it. Linux has no unit information: the unit is the function's
// class or namespace. Lines come from debug information where the code has it, else stay 0.
struct TCvStackItem {
    quintptr Address = 0;
    QString ModuleName;
    QString UnitName;
    QString FunctionName;
    qint32 LineNumber = 0;         // absolute line, 0 when unknown
    qint32 RelativeLineNumber = 0; // line relative to the function start, 0 when unknown
};

namespace LibCallStack {
// Frames of the current thread, innermost first; skip drops that many frames above the caller.
std::vector<TCvStackItem> CurrentThreadFrames(int skip);
} // namespace LibCallStack

// Widths of the five output columns.
struct TCvColumnWidths {
    int Address = 0;
    int Module = 0;
    int Unit = 0;
    int Line = 0;
    int Function = 0;
};

class TCvCallStackEntry : public TCvPersistent {
public:
    TCvCallStackEntry(TCvCallStack* parent, const TCvStackItem& item);
    static const TCvClassInfo& StaticClassInfo();

    TCvCallStack* Parent() const { return FParent; }
    QString ModuleName;
    QString UnitName;
    QString FunctionName;
    qint32 LineNumber = 0;
    quintptr Address = 0;

    QString AddressText() const;
    QString AsString(const TCvColumnWidths& widths) const;
    bool IsInternal() const;

    static QString LeftJustify(const QString& text, int width);
    static QString RightJustify(const QString& text, int width);
    static QString IntToStrEx(qint32 number);

private:
    TCvCallStack* FParent;
};

// The entry list of a stack (a persistent object, so that reports can name it).
class TCvStackEntryList : public TCvPersistent {
public:
    TCvStackEntryList();
    static const TCvClassInfo& StaticClassInfo();
    std::vector<std::unique_ptr<TCvCallStackEntry>> Items;
};

class TCvCallStack : public TCvPersistent {
public:
    // Create (grab) and CreateFor (owner, grab).
    explicit TCvCallStack(bool grab);
    TCvCallStack(TCvPersistent* owner, bool grab);
    ~TCvCallStack() override;
    static const TCvClassInfo& StaticClassInfo();

    void Clear();
    void GrabTrace();
    // GrabTrace from frames obtained elsewhere (a capture made earlier, or a test's frames).
    void LoadFrames(const std::vector<TCvStackItem>& frames);
    void OutputDebug(const QString& prefix);
    void OutputToStrings(const QString& prefix, QStringList& list);
    void CalculateMaxColSizes();
    bool IsEmpty() const;

    TCvPersistent* ParentObject() const { return FParentObject; }
    TCvStackEntryList* ChildObject() const { return FEntries.get(); }
    bool HasEntryList() const { return FEntries != nullptr; }
    int EntryCount() const;
    TCvCallStackEntry* Entry(int index) const;
    const TCvColumnWidths& ColumnWidths() const { return FWidths; }

    // Set at creation and never cleared: this unit's own frames neither show nor widen columns.
    bool HideInternalEntries() const { return FHideInternalEntries; }
    bool IncludeAddressColumnInOutput = true;

    bool GetIncludeAddressColumnInOutput() const { return IncludeAddressColumnInOutput; }
    void SetIncludeAddressColumnInOutput(bool value) { IncludeAddressColumnInOutput = value; }

private:
    bool IsShown(const TCvCallStackEntry& entry) const;
    QStringList OutputLines(const QString& prefix);
    bool FHideInternalEntries = true;
    TCvPersistent* FParentObject = nullptr;
    std::unique_ptr<TCvStackEntryList> FEntries;
    TCvColumnWidths FWidths;
};
