/*
 * Shows tracked objects as rows of an HTML table and writes a leak summary to the debugger output.
 * GetHTMLRows sorts the list, reads each object into a TRowData, turns that into one table row and
 * puts a divider row before it when the group changes. The live tracker and the leak tracker add
 * header rows and then call the same base method. In the leak tracker, Add and Remove keep the
 * list, the position map and the counter in step under TrackerLock. FinalizeTracker sets
 * Finalized, and the destructor runs it only while that flag is false.
 */
#include "Library/Utils/objects/ObjectTracker.h"

#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/WebUtilsBase.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/DebugOutput.h"
#include "Library/Utils/core/errors/LibCallStack.h"
#include "Library/Utils/core/lists/CommaText.h"
#include "Library/Utils/objects/ObjectDebugData.h"
#include "Library/Utils/objects/mmHelper.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <functional>

namespace {

// Everything a row shows of one object, gathered field by field.
struct TRowData {
    QString ClassName;
    QString AgeText;
    QString CreatedText;
    TDateTime Created = 0;
    QString ContextId;
    QString SessionId;
    const TCvPersistent* Parent = nullptr;
    QString ParentClassName;
    QString ParentInstanceName;
    QString DataText;
};

// Each field gets its own guard, so a getter that throws costs one cell and not the whole row.
// Only exceptions derived from std::exception are caught.
template <class F> QString FieldOr(const QString& fallback, F&& read) {
    try {
        return read();
    } catch (const std::exception&) {
        // Debug report only: a field that cannot be read shows the fallback.
        return fallback;
    }
}

QString Html(const QString& text) {
    return WebSafeString(text, true);
}

// The result is already markup, so RowHtml inserts the age and creation texts without passing them
// through Html.
QString NonBreaking(QString text) {
    return text.replace(' ', QLatin1String("&nbsp;"));
}

// Gives "nil" for no object, an empty text for an object that is not a TObjectBase, and "Error"
// when the name cannot be read. RowHtml leaves out the name and its colon when the text is empty.
QString ObjectInstanceName(const TCvPersistent* object) {
    if (!object) {
        return QStringLiteral("nil");
    }
    try {
        const auto* tracked = dynamic_cast<const TObjectBase*>(object);
        return tracked ? tracked->InstanceName() : QString();
    } catch (const std::exception&) {
        return QStringLiteral("Error");
    }
}

QString DataTextOf(TObjectBase* object) {
    try {
        TObjectDataItems items(1);
        // The kind decides who fills the items: for 0 and 1 the object describes itself, for 2
        // TObjectDebugData does it from outside. Any other kind leaves the list empty, which gives
        // an empty cell.
        switch (TObjectDataItems::ObjectKind(object)) {
        case 0:
        case 1:
            object->GetDebugData(object->InstanceName(), items, -1, 0);
            break;
        case 2:
            TObjectDebugData::GetObjectDebugData(object, QString(), -1, 0, items);
            break;
        default:
            break;
        }
        // Only the first item is shown; further items that the call may have gathered are left out
        // of the row.
        return items.Count() > 0 ? items.Items(0)->LinesText() : QString();
    } catch (const std::exception&) {
        // Debug report only: the marker stands where the data could not be read.
        return QStringLiteral("SelfDataERROR");
    }
}

TRowData GatherRow(TObjectBase* object) {
    TRowData row;
    row.ClassName = FieldOr(QStringLiteral("Errored object"), [&] { return object->ClassName(); });
    row.AgeText = NonBreaking(FieldOr(QString(), [&] { return object->GetOBAgeStr(); }));
    row.CreatedText = NonBreaking(FieldOr(QString(), [&] { return object->GetOBCreatedDTStr(); }));
    // Kept as a number beside its text because DateDivider works out the day and hour from it.
    row.Created = object->OBCreatedDT;
    row.ContextId = FieldOr(QString(), [&] { return object->OBContextId; });
    row.SessionId = FieldOr(QString(), [&] { return object->OBSessionID; });
    // Read without FieldOr; if this throws, the exception reaches GetHTMLRows, which drops the
    // row.
    row.Parent = object->OBParentObject();
    row.ParentClassName = FieldOr(QStringLiteral("Error"), [&] { return object->OBParentClassName(); });
    row.ParentInstanceName = ObjectInstanceName(row.Parent);
    row.DataText = DataTextOf(object);
    return row;
}

// Writes seven cells on every path: address, class, parent, creation time, data, session and
// context. The divider and header rows span seven columns, so adding or removing a cell means
// changing their colspan too.
QString RowHtml(const TObjectBase* object, const TRowData& row, const QString& baseUrl,
                const QSet<QString>& activeSessions) {
    QString html = QStringLiteral("<tr>");
    html += "<td>" + PointerToString(object, true, true) + "</td>";
    html += "<td>" + Html(row.ClassName) + "</td>";
    if (row.Parent) {
        // A parent named Main of class TForm shows as "Main:TForm" with its address below; without
        // an instance name only the class and address appear.
        const QString name =
            row.ParentInstanceName.isEmpty() ? QString() : Html(row.ParentInstanceName) + ':';
        html += "<td>" + name + Html(row.ParentClassName) + "<BR>" + PointerToString(row.Parent, true, true) +
                "</td>";
    } else {
        html += QLatin1String("<td>nil</td>");
    }
    html += "<td>" + row.CreatedText + "<BR>" + row.AgeText + "</td>";
    html += "<td class=data>" + Html(row.DataText) + "</td>";
    if (row.SessionId.isEmpty()) {
        html += QLatin1String("<td></td>");
    } else {
        // Only the cell's class differs for a session found in activeSessions; the link that
        // follows is the same in both cases.
        html += activeSessions.contains(row.SessionId) ? QLatin1String("<td class=active><a class=url href=")
                                                       : QLatin1String("<td><a class=url href=");
        html += '"' + Html(baseUrl) + "?sessionid=" + Html(row.SessionId) + "\">" + Html(row.SessionId) +
                "</a></td>";
    }
    html += "<td>" + Html(row.ContextId) + "</td>";
    html += QLatin1String("</tr>");
    return html;
}

// The row order of a sort mode; ties fall back to the next order as the modes chain.
std::function<bool(const TObjectBase*, const TObjectBase*)> RowOrder(int sortMode, TDateTime now) {
    // Last tie-break of each chain: different objects have different addresses, so no two of them
    // compare as equal.
    const auto byAddress = [](const TObjectBase* a, const TObjectBase* b) { return a < b; };
    // The age is measured from the one moment passed in, so it cannot shift while the sort runs.
    // The smaller age comes first, which puts the newest object on top.
    const auto byAge = [=](const TObjectBase* a, const TObjectBase* b) {
        const double ageA = now - a->OBCreatedDT;
        const double ageB = now - b->OBCreatedDT;
        return ageA != ageB ? ageA < ageB : byAddress(a, b);
    };
    // Chains on to age and then address. The lambdas capture by value because the returned
    // function outlives this call's local variables.
    const auto bySession = [=](const TObjectBase* a, const TObjectBase* b) {
        const int c = a->OBSessionID.compare(b->OBSessionID);
        return c != 0 ? c < 0 : byAge(a, b);
    };
    switch (sortMode) {
    case 0:
        return byAddress;
    case 1:
        return byAge;
    case 3:
        return [=](const TObjectBase* a, const TObjectBase* b) {
            const int c = a->OBContextId.compare(b->OBContextId);
            return c != 0 ? c < 0 : bySession(a, b);
        };
    case 4:
        return [=](const TObjectBase* a, const TObjectBase* b) {
            const int c = a->ClassName().compare(b->ClassName());
            return c != 0 ? c < 0 : bySession(a, b);
        };
    // Covers mode 2 and also any number without a case of its own.
    default:
        return bySession;
    }
}

// Emits divider rows when the group value of the next object differs from the previous one.
class TGroupDivider {
public:
    explicit TGroupDivider(int mode) : FMode(mode) {}

    // Call it once for each row that is written, in row order, since it remembers the value it was
    // last given. It does not sort: session values A, B, A give three dividers, so the sort mode
    // has to bring equal values together for one divider per group. Mode 0 and unknown modes give
    // none.
    QString Next(const TRowData& row) {
        switch (FMode) {
        case 1:
            return Changed(FSession, row.SessionId, "Session: ", "Session: None");
        case 2:
            return Changed(FContext, row.ContextId, "Context: ", "Context: None");
        case 3:
            return Changed(FClass, row.ClassName, "Class: ", "Class: Unknown");
        case 4:
        case 5:
            return DateDivider(row.Created);
        default:
            return {};
        }
    }

private:
    static QString Divider(const QString& label) {
        return "<tr class=divider><td colspan=7>" + Html(label) + "</td></tr>";
    }

    // The remembered values start as "--", so a first row with an empty value still counts as a
    // change. Session ids "", "" and "A" give "Session: None", then nothing, then "Session: A".
    static QString Changed(QString& previous, const QString& value, const char* label, const char* none) {
        if (value == previous) {
            return {};
        }
        previous = value;
        return Divider(value.isEmpty() ? QString::fromLatin1(none) : QString::fromLatin1(label) + value);
    }

    // A TDateTime counts days, with the time of day as the fraction: 45000.75 gives day 45000 and
    // hour 18. Mode 4 compares the day alone, mode 5 the day and the hour.
    QString DateDivider(TDateTime created) {
        const auto day = qint64(std::floor(created));
        const int hour = int(std::floor((created - double(day)) * 24.0));
        if (FMode == 4) {
            if (day == FDay) {
                return {};
            }
            FDay = day;
            return Divider("Date: " + FormatDateTime(QStringLiteral("MM/dd"), created, UsaFormatSettings));
        }
        if (day == FDay && hour == FHour) {
            return {};
        }
        FDay = day;
        FHour = hour;
        return Divider("Date/Time: " +
                       FormatDateTime(QStringLiteral("MM/dd h AP"), created, UsaFormatSettings));
    }

    int FMode;
    QString FSession = QStringLiteral("--");
    QString FContext = QStringLiteral("--");
    QString FClass = QStringLiteral("--");
    qint64 FDay = 0;
    // No real hour reaches 999, so in mode 5 the first row gets its divider even when its day is
    // 0.
    int FHour = 999;
};

// "###,###": every group of three digits separated, and nothing at all for 0.
QString ThousandsText(qint32 n) {
    if (n == 0) {
        return {};
    }
    // Widened to 64 bits before the sign is dropped, because the absolute value of the smallest
    // qint32 does not fit into 32 bits.
    QString digits = QString::number(std::abs(qint64(n)));
    // Works from the right, so an inserted comma never moves a position still to come: 1234567
    // becomes 1234,567 at 4 and then 1,234,567 at 1. Stopping above 0 keeps 123456 from getting a
    // leading comma.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) {
        digits.insert(i, ',');
    }
    return n < 0 ? '-' + digits : digits;
}

QString ModuleSuffix() {
    return GetTrackerModuleName();
}

} // namespace

// ---------------------------------------------------------------------------------------------

TObjectTracker::TObjectTracker() = default;

TObjectTracker::~TObjectTracker() = default;

void TObjectTracker::GetHTMLRows(const QString& baseUrl, const QSet<QString>& activeSessions, QString& html) {
    // Sorting a std::list relinks its nodes and leaves iterators valid. The leak tracker depends
    // on this, because FPositions holds iterators into this list; a container that moves its
    // elements would break Remove.
    FTrackedObjects.sort(RowOrder(SortMode, NowLocalDateTime()));
    TGroupDivider divider(GroupMode);
    for (TObjectBase* object : FTrackedObjects) {
        try {
            const TRowData row = GatherRow(object);
            const QString rowHtml = RowHtml(object, row, baseUrl, activeSessions);
            // Reached only after the row text is complete, so a failing object leaves no
            // half-written row, and its values do not count as a group change.
            html += divider.Next(row) + rowHtml;
        } catch (const std::exception&) {
            // One bad object drops its row only.
        }
    }
}

// ---------------------------------------------------------------------------------------------

TLiveObjectTracker::TLiveObjectTracker() {
    // Sorts by class, then by session, age and address.
    SortMode = 4;
}

void TLiveObjectTracker::GetHTMLRows(const QString& baseUrl, const QSet<QString>& activeSessions,
                                     QString& html) {
    const QString open = QStringLiteral("<tr class=divider><td class=divider colspan=7>");
    html += open + "Query " + Html(QueryText) + " : " + QString::number(Count()) + " matches" +
            "&nbsp;&nbsp;&nbsp;  Execution Time: " + DurationToStr(ExecutionTime) + "</td></tr>";
    const auto counter = [](const char* label, const TObjectCounter& c) {
        // ThousandsText gives nothing for 0, so an empty counter starts directly with the slash
        // before its size.
        return QString::fromLatin1(label) + ThousandsText(c.Count) + '/' + FormattedSizeInt(true, c.Size);
    };
    html += open + counter("&nbsp;&nbsp;Objects:", Objects) + counter("&nbsp;&nbsp;Strings:", Strings) +
            counter("&nbsp;&nbsp;Unknowns:", Unknowns) + counter("&nbsp;&nbsp;Total:", Total) + "</td></tr>";
    TObjectTracker::GetHTMLRows(baseUrl, activeSessions, html);
}

// ---------------------------------------------------------------------------------------------

TObjectLeakTracker::TObjectLeakTracker(const TCvClassInfo* trackedClass)
    : TrackedClass(trackedClass),
      TrackedClassName(trackedClass ? QString::fromLatin1(trackedClass->Name) : QString()) {
    // A virtual call inside a constructor runs this class's own version, not an override in a
    // derived class. It reads TrackedClass and TrackedClassName, which the initialiser list has
    // set by now.
    InitializeTracker();
    SortMode = 2;
}

// Writes the summary unless FinalizeTracker has already run, in which case only a notice goes out.
// As in the constructor, the virtual call cannot reach an override in a derived class.
TObjectLeakTracker::~TObjectLeakTracker() {
    if (!Finalized) {
        FinalizeTracker();
    } else if (IsCustomLeakCheckerActive()) {
        TrackerDebugOut(QStringLiteral(
            "FinalizeTracker already called - ignore this, it's okay since we aren't using it anyway"));
    } else if (TrackedClass) {
        TrackerDebugOut("FinalizeTracker already called for objects of type " + TrackedClassName +
                        " and this call ignored");
    } else {
        TrackerDebugOut(
            QStringLiteral("FinalizeTracker already called for generic object types and this call ignored"));
    }
}

// The class check comes before any change, so a refused object leaves the tracker as it was.
// Adding the same object twice makes two entries, and each Remove takes away one of them.
void TObjectLeakTracker::Add(TObjectBase* object) {
    if (TrackedClass && !object->InheritsFrom(*TrackedClass)) {
        throw ECvPlainError("This list can only hold objects of type " + TrackedClassName +
                            ", and you are tyring to add an object of type " + object->ClassName());
    }
    std::lock_guard lock(TrackerLock);
    FTrackedObjects.push_back(object);
    FPositions.emplace(object, std::prev(FTrackedObjects.end()));
    // Stored while the lock is held, so the counter follows the changes to the list in order.
    // Relaxed order is enough because Count() hands out just this number and no other data depends
    // on it.
    FCount.store(int(FTrackedObjects.size()), std::memory_order_relaxed);
}

void TObjectLeakTracker::Remove(TObjectBase* object) {
    std::lock_guard lock(TrackerLock);
    auto [first, last] = FPositions.equal_range(object);
    // An object that was never added, or is already removed, is ignored.
    if (first == last) {
        return;
    }
    // The list node goes first, since its iterator is stored in the map entry erased next.
    FTrackedObjects.erase(first->second);
    FPositions.erase(first);
    FCount.store(int(FTrackedObjects.size()), std::memory_order_relaxed);
}

void TObjectLeakTracker::GetHTMLRows(const QString& baseUrl, const QSet<QString>& activeSessions,
                                     QString& html) {
    // Held through the whole rendering, so the list cannot change while it is sorted and read.
    // std::mutex is not recursive: code reached from here on the same thread must not call Add or
    // Remove on this tracker.
    std::lock_guard lock(TrackerLock);
    const QString what =
        TrackedClass ? "Live " + Html(TrackedClassName) + " Objects: " : QStringLiteral("Live Objects: ");
    html += "<tr class=divider><td class=divider colspan=7>" + what +
            QString::number(FTrackedObjects.size()) + "</td></tr>";
    TObjectTracker::GetHTMLRows(baseUrl, activeSessions, html);
}

void TObjectLeakTracker::InitializeTracker() {
    TrackerDebugOut(TrackedClass
                        ? "Initializing Tracker for " + TrackedClassName + " objects on " + ModuleSuffix()
                        : "Initializing Tracker for generic objects on " + ModuleSuffix());
}

// Writes one object's lines in order: its data with the tallies, the lines made from its leak
// message, then the creation call stack if there is one. The object's tallies are also merged into
// totals, which FinalizeTracker prints after the last object.
void TObjectLeakTracker::WriteLeak(TObjectBase& object, int index, TTallyList& totals) {
    const QString message = object.LeakedMessage();
    TCvCallStack* stack = object.GetCreationCallStack();
    TObjectDataItems items(0);
    object.GetDebugData(object.InstanceName(), items, index, 0);
    if (items.Count() > 0) {
        TrackerDebugOut(object.ClassName() + ' ' + QString::number(index) + ": " +
                        JoinCommaText(items.Items(0)->Lines));
        items.OutputDebug(1);
        TrackerDebugOut('-' + items.TalliesText());
        items.MergeTallies(totals);
    }
    for (const QString& line : CreatedByLines(message)) {
        TrackerDebugOut(line);
    }
    if (stack && !stack->IsEmpty()) {
        TrackerDebugOut(QStringLiteral("  -Creation Call Stack"));
        stack->OutputDebug(QStringLiteral("     "));
    }
}

void TObjectLeakTracker::FinalizeTracker() {
    if (IsCustomLeakCheckerActive()) {
        TrackerDebugOut(TrackedClass
                            ? "LeakTracker bypassed for objects of type " + TrackedClassName +
                                  " because the custom fastMM4LeakChecker is being used"
                            : QStringLiteral("LeakTracker bypassed for generic object types because the "
                                             "custom fastMM4LeakChecker is being used"));
        // Set here too, so that the destructor does not come back for a second pass.
        Finalized = true;
        return;
    }
    const QString module = ModuleSuffix();
    TrackerDebugOut(TrackedClass ? "Finalizing Tracker for " + TrackedClassName + " objects on " + module
                                 : "Finalizing Tracker for generic objects on " + module);
    if (FTrackedObjects.empty()) {
        TrackerDebugOut(TrackedClass ? "No " + TrackedClassName + " leaks on " + module
                                     : "No generic object leaks on " + module);
        Finalized = true;
        return;
    }
    const QString count = QString::number(FTrackedObjects.size());
    TrackerDebugOut(TrackedClass ? count + ' ' + TrackedClassName + " leaked" : count + " objects leaked");
    TTallyList totals;
    int index = 0;
    for (TObjectBase* object : FTrackedObjects) {
        // Guarded per object, so one whose details cannot be read does not end the summary. The
        // index grows outside the guard and still matches the object's place in the list.
        try {
            WriteLeak(*object, index, totals);
        } catch (const std::exception& e) {
            TrackerDebugOut(QStringLiteral("  -Leak detail failed: ") + ExceptionMessage(e));
        }
        ++index;
    }
    TrackerDebugOut(QStringLiteral("Object Leaks Total") + DashString(45));
    for (const QString& item : totals.Items()) {
        TrackerDebugOut(item);
    }
    const QString joined = totals.Items().join(QStringLiteral(", "));
    TrackerDebugOut(joined);
    TrackerDebugOut(joined);
    TrackerDebugOut(DashString(63));
    Finalized = true;
}

// ---------------------------------------------------------------------------------------------

void TrackerDebugOut(const QString& text) {
    OutputDebugString(text);
}

QString GetProgramModuleName() {
    // On Linux this link points to the running executable; only the file name is kept from its
    // path.
    const QString target = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return ProperCase(QFileInfo(target).fileName());
}

QString GetTrackerModuleName() {
    QString name = GetProgramModuleName();
    // The ending has to go before the comparison below: "Cv.dll" becomes "Cv", which then matches
    // and is shown as "CV".
    if (name.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive)) {
        name.chop(4);
    }
    // The online service's module shows in capitals.
    if (name.compare(QLatin1String("cv"), Qt::CaseInsensitive) == 0) {
        name = name.toUpper();
    }
    return name;
}
