/*
 * Builds debug reports on objects: a flat list of entries, each with a depth, a name and
 * name=value lines, beside tallies of the classes and strings met. TObjectDebugData describes an
 * object by its published properties, or a list by its items, and adds entries through
 * AddObjectData, which also counts them when tallying is on. List items pass through
 * GetItemDebugData, where a tracked object describes itself by its virtual GetDebugData. Entries
 * keep plain pointers to the objects, so these must still be alive when DetailLines renders the
 * text. Nothing here locks.
 */
#include "Library/Utils/objects/ObjectDebugData.h"

#include "Library/Utils/core/WebUtilsBase.h"
#include "Library/Utils/core/errors/DebugOutput.h"
#include "Library/Utils/core/errors/LibCallStack.h"
#include "Library/Utils/core/lists/CommaText.h"
#include "Library/Utils/core/streams/CvPersistent.h"
#include "Library/Utils/objects/ObjectBase.h"

#include <cmath>

namespace {

const QString kDetailIndent(11, ' ');

// A null pointer gives null, so callers need no check of their own. For other pointers the cast
// reads the run-time type, which requires a live object.
TObjectBase* Tracked(TCvPersistent* object) {
    return dynamic_cast<TObjectBase*>(object);
}

void TallyTracked(TObjectDataItems& items, const TObjectBase& tracked) {
    // CreationCallStack only looks. GetCreationCallStack would make an empty stack where there is
    // none, and the report would then count something it had created itself.
    if (const TCvCallStack* stack = tracked.CreationCallStack()) {
        TallyCallStack(*stack, items);
    }
    // Records count their session where other tracked objects count their parent's name.
    const QString third = tracked.IsRecordBase() ? tracked.OBSessionID : tracked.OBParentInstanceName;
    for (const QString& text : {tracked.InstanceName(), tracked.OBCreatedBy(), third}) {
        if (!text.isEmpty()) {
            items.Tally(QStringLiteral("String"));
        }
    }
}

// A class property yields just the class name of the object it refers to. Since the walk does not
// descend into that object, objects that refer to each other cannot cause endless recursion.
QString PropertyLineValue(const TPublishedProperty& property, const QVariant& value) {
    switch (property.Kind) {
    case pkClass: {
        const TCvPersistent* object = PropertyObject(value);
        return object ? QStringLiteral("Class ") + object->ClassName() : QStringLiteral("nil");
    }
    case pkMethod:
        return PointerToString(value.value<void*>(), true, true);
    case pkVariant:
        return value.toString();
    case pkInterface:
        return QStringLiteral("Interface Property");
    default:
        return QStringLiteral("Cannot handle displaying this property type");
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------

TDebugSubject::TDebugSubject(TCvPersistent* object)
    : Address(object), Object(object), ClassName(object ? object->ClassName() : QString()) {}

// For subjects that are not persistent objects, such as the two list kinds reported below; the
// caller supplies the class name because there is no object to ask for it.
TDebugSubject::TDebugSubject(const void* address, QString className)
    : Address(address), ClassName(std::move(className)) {}

// The linear search keeps names in the order they were first counted, which is the order Items
// prints. Names are compared case-sensitively. Adding "String" twice with a count of 1 leaves one
// entry, printed as "String x 2".
void TTallyList::Add(const QString& name, qint64 count) {
    for (auto& entry : FEntries) {
        if (entry.first == name) {
            entry.second += count;
            return;
        }
    }
    FEntries.emplace_back(name, count);
}

qint64 TTallyList::CountOf(const QString& name) const {
    for (const auto& entry : FEntries) {
        if (entry.first == name) {
            return entry.second;
        }
    }
    // A name that was never counted gives the same answer as one whose count is 0.
    return 0;
}

QStringList TTallyList::Items() const {
    QStringList items;
    for (const auto& [name, count] : FEntries) {
        items << name + " x " + QString::number(count);
    }
    return items;
}

// ---------------------------------------------------------------------------------------------

TObjectData::TObjectData(TObjectDataItems* owner) : Owner(owner) {}

void TObjectData::SetObject(const TDebugSubject& subject) {
    Object = subject.Address;
    Persistent = subject.Object;
    ClassName = subject.ClassName;
    AddressLink = PointerToString(subject.Address, true, true);
    // SetObject and SetName both end in ApplyName, so the name reaches the object whichever is
    // called first. While Name is still empty, the call merely writes an empty text over an empty
    // one.
    ApplyName();
}

void TObjectData::SetName(const QString& name) {
    Name = name;
    ApplyName();
}

void TObjectData::ApplyName() {
    try {
        // Reporting can change the reported object: an unnamed tracked object takes on the entry's
        // name and keeps it. If it is first reported as "Items", a later AddObjectData call with
        // "Root::Main" shows it as "Items" again.
        if (TObjectBase* tracked = Tracked(Persistent); tracked && tracked->InstanceName().isEmpty()) {
            tracked->SetInstanceName(Name);
        }
    } catch (const std::exception&) {
        // Naming is a convenience of the report only.
    }
}

bool TObjectData::IsTallying() const {
    return Owner && Owner->IsTallying();
}

void TObjectData::AddLine(const QString& name, const QString& value) {
    // DetailLines splits these lines at the first '=', so the name must not contain one, while the
    // value may.
    Lines << name + '=' + value;
}

void TObjectData::AddBoolean(const QString& name, bool value) {
    AddLine(name, value ? QStringLiteral("True") : QStringLiteral("False"));
}

void TObjectData::AddDateTime(const QString& name, TDateTime value) {
    if (value == 0) {
        AddLine(name, QStringLiteral("null"));
        return;
    }
    // The whole part of the value is the day and the fraction the time: 2.5 uses the full pattern,
    // 2.0 the date alone and 0.5 the time alone. Exactly 0 has already been reported as null.
    const bool hasDay = std::trunc(value) != 0;
    const bool hasTime = value != std::trunc(value);
    const char* pattern = hasDay && hasTime ? "MM/dd/yyyy hh:mm AP" : hasDay ? "MM/dd/yyyy" : "hh:mm AP";
    AddLine(name, FormatDateTime(QString::fromLatin1(pattern), value, UsaFormatSettings));
}

void TObjectData::AddFloat(const QString& name, double value) {
    // Fifteen significant digits hide binary rounding noise: 0.1 prints as 0.1, where 17 digits
    // would give 0.10000000000000001.
    AddLine(name, QString::number(value, 'g', 15));
}

void TObjectData::AddEnum(const QString& name, const QStringList& valueNames, int ordinal) {
    AddLine(name,
            ordinal >= 0 && ordinal < valueNames.size() ? valueNames[ordinal] : QString::number(ordinal));
}

void TObjectData::AddInteger(const QString& name, qint64 value) {
    AddLine(name, QString::number(value));
}

void TObjectData::AddString(const QString& name, const QString& value) {
    AddLine(name, value);
    // Empty strings still get their line but are not tallied, the same rule TallyTracked and
    // TallyCallStack follow.
    if (IsTallying() && !value.isEmpty()) {
        Owner->Tally(QStringLiteral("String"));
    }
}

// A negative Index means the entry is not an item of a list. For class TFoo at index 3 the result
// is "TFoo[3]" without a name, "Main[3]:TFoo" with the name Main, and "Items[3]=Main:TFoo" with
// the prefix Items as well; in mode 1 a "<BR>" replaces the last colon. A prefix without an index
// is left out.
QString TObjectData::DisplayName() const {
    const QString indexText = Index >= 0 ? '[' + QString::number(Index) + ']' : QString();
    if (Name.isEmpty()) {
        return ClassName + indexText;
    }
    if (Prefix.isEmpty() || Index < 0) {
        return Name + indexText + ':' + ClassName;
    }
    const bool singleLevel = Owner && Owner->Mode() == 1;
    return Prefix + indexText + '=' + Name + (singleLevel ? QStringLiteral("<BR>") : QStringLiteral(":")) +
           ClassName;
}

QString TObjectData::DebugLine() const {
    const QString who = Name.isEmpty() ? ClassName : Name + ':' + ClassName;
    return DashString(Depth) + ' ' + who + ' ' + JoinCommaText(Lines);
}

void TObjectData::OutputDebugLine() const {
    TObjectDataItems::DebugOut(DebugLine());
}

QString TObjectData::LinesText() const {
    return JoinLines(Lines);
}

void TObjectData::AddDetailLine(QStringList& target, const QString& name, const QString& value) const {
    target << kDetailIndent + BlankString(3 * Depth) + name + " = " + value;
}

void TObjectData::DetailLines(QStringList& target) const {
    const QString head = kDetailIndent + PointerToString(Object, true, false) + ' ' + DashString(2 * Depth) +
                         ' ' + DisplayName() + ' ';
    // Nested entries are squeezed into one line; the sections below are written for top-level
    // entries.
    if (Depth >= 1) {
        target << head + JoinCommaText(Lines);
        return;
    }
    target << head;
    const TObjectBase* tracked = Tracked(Persistent);
    if (tracked || !Lines.isEmpty()) {
        target << QStringLiteral("         Object Detail for ") + Name + ':' + ClassName;
    }
    if (tracked) {
        // These five are left out when empty, whereas the fields after the loop are written for
        // each tracked object, so that a missing parent or an odd marker shows.
        const std::pair<const char*, QString> optional[] = {
            {"InstanceName", tracked->InstanceName()},
            {"OBCreatedBy", tracked->OBCreatedBy()},
            {"OBSessionID", tracked->OBSessionID},
            {"OBContextID", tracked->OBContextId},
            {"OBParentInstanceName", tracked->OBParentInstanceName}};
        for (const auto& [name, value] : optional) {
            if (!value.isEmpty()) {
                AddDetailLine(target, QString::fromLatin1(name), value);
            }
        }
        AddDetailLine(target, QStringLiteral("OBParentObject"),
                      PointerToString(tracked->OBParentObject(), true, false));
        AddDetailLine(target, QStringLiteral("OBCreatedDT"), tracked->GetOBCreatedDTStr());
        AddDetailLine(target, QStringLiteral("OBAgeStr"), tracked->GetOBAgeStr());
        AddDetailLine(target, QStringLiteral("OBInGarbageCollector"),
                      tracked->OBInGarbageCollector ? QStringLiteral("Yes") : QStringLiteral("No"));
        // The marker is printed as at least two hexadecimal digits: kObValid, 194, becomes "$C2",
        // and 5 would become "$05".
        AddDetailLine(target, QStringLiteral("OBValidFlag"),
                      '$' + QString::number(tracked->OBValidFlag(), 16).toUpper().rightJustified(2, '0'));
    }
    if (!Lines.isEmpty()) {
        target << QStringLiteral("         Object Data for ") + Name + ':' + ClassName;
        for (const QString& line : Lines) {
            // Splitting at the first '=' undoes AddLine: "Path=a=b" gives the name Path and the
            // value a=b.
            const qsizetype eq = line.indexOf('=');
            const QString name = eq < 0 ? line : line.left(eq);
            // The head line already begins with the address, so a line of that name, in any letter
            // case, would repeat it.
            if (name.toUpper() != QLatin1String("ADDRESS")) {
                AddDetailLine(target, name, eq < 0 ? QString() : line.mid(eq + 1));
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------

TObjectDataItems::TObjectDataItems(int mode) : FMode(mode) {}

// The entries are owned here through unique_ptr, so pointers returned by AddObjectData and
// AddPlainObjectData end with this object.
TObjectDataItems::~TObjectDataItems() = default;

QString TObjectDataItems::TalliesText() const {
    return FTallies.Items().join(QStringLiteral(", "));
}

void TObjectDataItems::TalliesToList(QStringList& list) const {
    list << FTallies.Items();
}

void TObjectDataItems::MergeTallies(TTallyList& list) const {
    for (const auto& [name, count] : FTallies.Entries()) {
        // Counts are added to what the target already holds, so several reports can be summed into
        // one list.
        list.Add(name, count);
    }
}

void TObjectDataItems::OutputDebug(int firstIndex) const {
    // firstIndex is a position in the entry list, not an entry's own Index. A negative value
    // starts at the beginning, and one past the end writes nothing.
    for (int i = std::max(firstIndex, 0); i < Count(); ++i) {
        if (FEntries[size_t(i)]->Depth <= MaxOutputDepth()) {
            FEntries[size_t(i)]->OutputDebugLine();
        }
    }
}

TObjectData* TObjectDataItems::Append(std::unique_ptr<TObjectData> entry) {
    FEntries.push_back(std::move(entry));
    // Growing the vector moves the unique_ptrs, not the entries, so a returned pointer stays good
    // while further entries are appended. GetStringListData relies on this when it keeps using its
    // own entry.
    return FEntries.back().get();
}

TObjectData* TObjectDataItems::AddObjectData(TObjectDataItems& items, const TDebugSubject& object,
                                             const QString& name, int index, int depth) {
    TObjectBase* tracked = Tracked(object.Object);
    // Tallying must come before SetName below. SetName may give an unnamed object the entry's
    // name, and TallyTracked would then count a string that exists because of the report.
    if (items.IsTallying()) {
        items.Tally(object.ClassName);
        if (tracked) {
            TallyTracked(items, *tracked);
        }
    }
    const QString instanceName = tracked ? tracked->InstanceName() : QString();
    QString entryName = name;
    QString prefix;
    // The text before the first "::" becomes the prefix: "Root::Main" gives prefix Root and name
    // Main, and "A::B::C" gives prefix A and name "B::C".
    if (const qsizetype sep = name.indexOf(QLatin1String("::")); sep >= 0) {
        prefix = name.left(sep);
        entryName = name.mid(sep + 2);
    }
    // The object's own instance name wins over the name passed in, but the prefix taken from the
    // passed name is kept.
    if (!instanceName.isEmpty() && instanceName != entryName) {
        entryName = instanceName;
    }
    auto entry = std::make_unique<TObjectData>(&items);
    entry->Index = index;
    entry->SetObject(object);
    entry->Depth = depth;
    entry->SetName(entryName);
    entry->Prefix = prefix;
    return items.Append(std::move(entry));
}

// Unlike AddObjectData this neither tallies nor splits the name at "::", and the passed name
// stands even if the object has its own. An unnamed tracked object still takes the name over
// through SetName.
TObjectData* TObjectDataItems::AddPlainObjectData(TObjectDataItems& items, const TDebugSubject& object,
                                                  const QString& name, int index, int depth) {
    auto entry = std::make_unique<TObjectData>(&items);
    entry->Index = index;
    entry->SetObject(object);
    entry->Depth = depth;
    entry->SetName(name);
    return items.Append(std::move(entry));
}

// Results: 0 for a valid tracked object, 1 for a valid record, 2 for a persistent object that is
// not tracked, 3 for null and 4 for one whose marker is not kObValid. The marker is tested before
// the virtual IsRecordBase is called, so an object marked as freed is not asked.
int TObjectDataItems::ObjectKind(const TCvPersistent* object) {
    if (!object) {
        return 3;
    }
    try {
        const auto* tracked = dynamic_cast<const TObjectBase*>(object);
        if (!tracked) {
            return 2;
        }
        if (tracked->OBValidFlag() != kObValid) {
            return 4;
        }
        return tracked->IsRecordBase() ? 1 : 0;
    } catch (const std::exception&) {
        // Debug checks only: an object that cannot be inspected counts as invalid.
        return 4;
    }
}

void TObjectDataItems::OutputTallies(const TTallyList& tallies, bool onePerLine) {
    const QStringList items = tallies.Items();
    if (onePerLine) {
        for (const QString& item : items) {
            DebugOut(item);
        }
    } else {
        DebugOut(items.join(QStringLiteral(", ")));
    }
}

void TObjectDataItems::DebugOut(const QString& text) {
    OutputDebugString(text);
}

// ---------------------------------------------------------------------------------------------

void TObjectDebugData::GetObjectDebugData(TCvPersistent* object, const QString& name, int index, int depth,
                                          TObjectDataItems& items) {
    // Plain lists and string lists are walked through their own operations; every persistent
    // object is described by its published properties.
    GetPublishedData(object, name, index, depth, items);
}

void TObjectDebugData::GetPublishedData(TCvPersistent* object, const QString& name, int index, int depth,
                                        TObjectDataItems& items) {
    TObjectData* od = TObjectDataItems::AddObjectData(items, TDebugSubject(object), name, index, depth);
    // A null object has its entry by now, without any lines, so an empty slot in a list remains
    // visible. The return must precede ClassType, which needs an object.
    if (!object) {
        return;
    }
    for (const TPublishedProperty* property : object->ClassType().Properties()) {
        // The name is tested before Read is called, so the getters of these debug properties do
        // not run for a report. Properties that cannot be read are passed over as well.
        if (IsDebugPropertyName(property->Name) || !property->Read) {
            continue;
        }
        const QVariant value = property->Read(*object);
        switch (property->Kind) {
        case pkInteger:
        case pkChar:
        case pkEnumeration:
        case pkSet:
            od->AddInteger(property->Name, value.toLongLong());
            break;
        case pkFloat:
            od->AddFloat(property->Name, value.toDouble());
            break;
        case pkString:
            od->AddString(property->Name, value.toString());
            break;
        case pkInt64:
            od->AddInteger(property->Name, qint32(quint32(value.toLongLong())));
            break;
        default:
            od->AddLine(property->Name, PropertyLineValue(*property, value));
        }
    }
}

void TObjectDebugData::GetItemDebugData(TCvPersistent* item, const QString& name, int index, int depth,
                                        TObjectDataItems& items) {
    // A null item is not tracked, so it takes the second branch and ends up as an entry without
    // lines.
    if (TObjectBase* tracked = Tracked(item)) {
        tracked->GetDebugData(name, items, index, depth);
    } else {
        GetObjectDebugData(item, name, index, depth, items);
    }
}

void TObjectDebugData::GetListData(const TDebugList& list, const QString& name, int index, int depth,
                                   TObjectDataItems& items) {
    TObjectData* od = TObjectDataItems::AddObjectData(
        items, TDebugSubject(list.Address, QStringLiteral("TList")), name, index, depth);
    od->AddInteger(QStringLiteral("Count"), qint64(list.Items.size()));
    // Items are added at depth 1 and only for a list at depth 0, so a list reported at a deeper
    // level shows its count and nothing more. This bounds the size of the report.
    if (depth != 0) {
        return;
    }
    for (size_t i = 0; i < list.Items.size(); ++i) {
        GetItemDebugData(list.Items[i], name, int(i), 1, items);
    }
}

void TObjectDebugData::GetStringListData(const TDebugStringList& list, const QString& name, int index,
                                         int depth, TObjectDataItems& items) {
    TObjectData* od = TObjectDataItems::AddObjectData(
        items, TDebugSubject(list.Address, QStringLiteral("TStringList")), name, index, depth);
    // Set after AddObjectData, which fills the prefix only from a name containing "::". With name
    // Names and index 2 the entry shows as "Names[2]=Names:TStringList", except in mode 1.
    od->Prefix = name;
    const TStringListShape shape = StringListShape(list);
    od->AddInteger(QStringLiteral("Count"), list.Strings.size());
    od->AddBoolean(QStringLiteral("HasObjects"), shape.HasObjects);
    od->AddBoolean(QStringLiteral("HasNameValue"), shape.AllNameValue);
    if (depth != 0) {
        return;
    }
    for (qsizetype i = 0; i < list.Strings.size(); ++i) {
        const QString& line = list.Strings[i];
        if (shape.HasObjects) {
            // Objects may be shorter than Strings; positions past its end count as having no
            // object. Strings without an object get no entry in this branch.
            TCvPersistent* object = size_t(i) < list.Objects.size() ? list.Objects[size_t(i)] : nullptr;
            if (object) {
                // AddObjectData takes this apart again: list Names with the string Main at index 1
                // gives prefix Names and name Main, unless the object has an instance name.
                GetItemDebugData(object, name + "::" + line, int(i), 1, items);
            }
        } else if (shape.AllNameValue) {
            // AllNameValue guarantees an '=' in each string, so eq cannot be -1 here.
            const qsizetype eq = line.indexOf('=');
            od->AddLine(line.left(eq), line.mid(eq + 1));
        } else {
            od->AddLine(name + '[' + QString::number(i) + ']', line);
        }
    }
}

// ---------------------------------------------------------------------------------------------

bool IsDebugPropertyName(const QString& name) {
    const QString upper = name.toUpper();
    return upper == QLatin1String("LEAKINFO") || upper == QLatin1String("LEAKDETAIL") ||
           upper == QLatin1String("CHILDOBJECTSSTRING") || upper == QLatin1String("TOTALINSTANCESIZEPROP");
}

// The loops can only clear AllNameValue and set HasObjects, so an empty list keeps the starting
// values of the struct. One string without '=' is enough to clear the first, and one non-null
// object to set the second.
TStringListShape StringListShape(const TDebugStringList& list) {
    TStringListShape shape;
    for (const QString& line : list.Strings) {
        if (!line.contains('=')) {
            shape.AllNameValue = false;
        }
    }
    for (const TCvPersistent* object : list.Objects) {
        if (object) {
            shape.HasObjects = true;
        }
    }
    return shape;
}

void SplitObjectPath(const QString& text, QStringList& list) {
    // Parts are appended and the list is not cleared. Text without "::" adds itself as a single
    // part, even when it is empty.
    list << text.split(QStringLiteral("::"));
}

// Packs items into lines of up to width characters and appends them to lines. With width 11,
// "alpha, beta" fits exactly; adding gamma would make 18, so "alpha, beta," is written and gamma
// starts the next line. The closing comma is not counted in the width, and an item longer than the
// width is kept whole.
void WrapCommaList(const QStringList& items, QStringList& lines, int width) {
    QString line;
    for (const QString& item : items) {
        if (line.isEmpty()) {
            line = item;
            continue;
        }
        const QString longer = line + ", " + item;
        if (longer.size() > width) {
            lines << line + ',';
            line = item;
        } else {
            line = longer;
        }
    }
    // The last line is still pending when the loop ends and gets no closing comma.
    if (!line.isEmpty()) {
        lines << line;
    }
}

// Counts what a stack consists of: the stack object, one TList for its entries, each entry, and
// each non-empty text. One entry with a module and a function name but no unit name adds two to
// "String".
void TallyCallStack(const TCvCallStack& stack, TObjectDataItems& items) {
    items.Tally(stack.ClassName());
    items.Tally(QStringLiteral("TList"));
    for (int i = 0; i < stack.EntryCount(); ++i) {
        const TCvCallStackEntry* entry = stack.Entry(i);
        items.Tally(entry->ClassName());
        // Pointers are listed so that the three strings are not copied just to be tested.
        for (const QString* text : {&entry->ModuleName, &entry->UnitName, &entry->FunctionName}) {
            if (!text->isEmpty()) {
                items.Tally(QStringLiteral("String"));
            }
        }
    }
}

// A created-by text with "::" is shown as a path, one part per line: "A::B" gives the heading and
// two indented lines. Without a separator, or when empty, the text stays on a single line.
QStringList CreatedByLines(const QString& createdBy) {
    QStringList parts;
    SplitObjectPath(createdBy, parts);
    if (parts.size() <= 1) {
        return {QStringLiteral("  -Created By:") + createdBy};
    }
    QStringList lines{QStringLiteral("  -Object Path")};
    for (const QString& part : parts) {
        lines << QStringLiteral("     ") + part;
    }
    return lines;
}
