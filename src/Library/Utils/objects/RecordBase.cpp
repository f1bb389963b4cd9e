/*
 * Gives records access to their published properties by name and as text. GetValue turns a
 * property into text, AssignFields sets properties from name=value lines, and EvaluateTag builds
 * on GetValue and GetDropDown to fill a page tag. The conversions go by the property's kind, with
 * dates and Booleans told apart by type name. ValueDateFormat shapes the dates that GetValue
 * returns. GetExceptionData and GetLeakDetail describe the record itself for error and leak
 * reports.
 */
#include "Library/Utils/objects/RecordBase.h"

#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/WebUtilsBase.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/LibCallStack.h"
#include "Library/Utils/core/lists/CommaText.h"
#include "Library/Utils/objects/ObjectDebugData.h"

#include <functional>

namespace {

// Dates share the kind pkFloat with ordinary numbers, so only the type name tells them apart.
bool IsDateTime(const TPublishedProperty& property) {
    return property.TypeName == QLatin1String("TDateTime");
}

// Booleans come as pkEnumeration; the type name separates them from other enumerations, which
// PropertyText shows as empty.
bool IsBoolean(const TPublishedProperty& property) {
    return property.TypeName == QLatin1String("Boolean");
}

// The line's name and value split at the first "="; a line without one has an empty name.
struct TNameValue {
    // Only the first "=" splits, so "a=b=c" gives the name "a" and the value "b=c". Without any
    // "=" both parts stay empty, and a caller that wants the text must use the line itself, as
    // GetDropDown does.
    explicit TNameValue(const QString& line) {
        const qsizetype at = line.indexOf('=');
        if (at >= 0) {
            Name = line.left(at);
            Value = line.mid(at + 1);
        }
    }
    QString Name;
    QString Value;
};

// Tag parameters: name=value lines, where a bare name counts as a parameter without value.
class TTagParams {
public:
    explicit TTagParams(const QStringList& lines) : FLines(lines) {}
    // Only the name counts: "raw", "RAW" and "raw=0" all make the parameter present.
    bool Has(QLatin1StringView name) const { return Find(name) >= 0; }
    // A missing parameter and a bare name both give an empty text; Has tells the two apart.
    QString Value(QLatin1StringView name) const {
        const qsizetype at = Find(name);
        if (at < 0) {
            return {};
        }
        const QString& line = FLines[at];
        const qsizetype eq = line.indexOf('=');
        return eq < 0 ? QString() : line.mid(eq + 1);
    }

private:
    // Compares the part before "=", or the whole line if there is none, without regard to case.
    // The first match wins when a name appears twice.
    qsizetype Find(QLatin1StringView name) const {
        for (qsizetype i = 0; i < FLines.size(); ++i) {
            const QString& line = FLines[i];
            const qsizetype eq = line.indexOf('=');
            if (QStringView(line).left(eq < 0 ? line.size() : eq).compare(name, Qt::CaseInsensitive) == 0) {
                return i;
            }
        }
        return -1;
    }
    // A reference and not a copy, so the list passed in must outlive this object.
    const QStringList& FLines;
};

// The user's format settings, made again only when the default locale changes: record values
// are read and assigned in bulk, and making the settings costs more than formatting a value.
const TFormatSettings& UserFormatSettings() {
    // Each thread keeps its own pair, so no lock is needed. The settings are built from the locale
    // and must stay declared after it.
    thread_local QLocale locale;
    thread_local TFormatSettings settings = LocaleFormatSettings(locale);
    // A default-constructed QLocale is the current default locale, so this notices a change made
    // since the thread's last call. The refresh overwrites the settings in place, which also
    // changes what earlier returned references show.
    if (QLocale() != locale) {
        locale = QLocale();
        settings = LocaleFormatSettings(locale);
    }
    return settings;
}

QString HtmlText(const QString& text) {
    return WebSafeString(text, true);
}

// 0 stands for "no date" and shows as empty; ParseFloat turns an empty date text back into 0. An
// empty pattern selects the locale's usual form.
QString DateTimeText(TDateTime value, const QString& pattern) {
    if (value == 0) {
        return {};
    }
    const TFormatSettings& settings = UserFormatSettings();
    return pattern.isEmpty() ? DateTimeToStr(value, settings) : FormatDateTime(pattern, value, settings);
}

QString PropertyText(const TPublishedProperty& property, const QVariant& value, const QString& datePattern) {
    switch (property.Kind) {
    case pkInteger:
    case pkInt64:
        return QString::number(value.toLongLong());
    case pkEnumeration:
        // Booleans show as 1 or 0, and EvaluateTag relies on that "0" for checkboxes.
        return IsBoolean(property) ? QString::number(value.toInt()) : QString();
    case pkFloat:
        return IsDateTime(property) ? DateTimeText(value.toDouble(), datePattern)
                                    : SafeFloatToStr(value.toDouble());
    case pkString:
    case pkVariant:
        return value.toString();
    default:
        return {};
    }
}

// Number text that cannot be parsed raises an error here, whereas FieldValue turns bad integer
// text into 0.
double ParseFloat(const TPublishedProperty& property, const QString& text) {
    const TFormatSettings& settings = UserFormatSettings();
    if (IsDateTime(property)) {
        return text.isEmpty() ? 0 : StrToDateTime(text, settings);
    }
    double number = 0;
    if (!TryStrToFloat(text, number, settings)) {
        throw ECvPlainError("'" + text + "' is not a valid floating point value");
    }
    return number;
}

// The value a name=value line assigns, or an invalid QVariant when the kind takes none.
QVariant FieldValue(const TPublishedProperty& property, const QString& text) {
    switch (property.Kind) {
    case pkInteger:
        return StrToIntDef(text, 0);
    case pkInt64: {
        bool ok = false;
        // Text that is no whole number, such as "12x", or one beyond 64 bits clears ok and gives
        // 0.
        const qint64 number = text.trimmed().toLongLong(&ok);
        return ok ? number : qint64(0);
    }
    case pkEnumeration:
        // The text is not looked at: a line that names the property is enough to set it.
        // AssignFields has written false to the writable Booleans beforehand, so those without a
        // line stay false.
        return 1;
    case pkFloat:
        return ParseFloat(property, text);
    case pkString:
    case pkVariant:
        return text;
    default:
        return {};
    }
}

QString BoolText(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

TRecordBase::TRecordBase(const TCvClassInfo& cls) : TStreamObject(cls) {}

TRecordBase::~TRecordBase() = default;

const TCvClassInfo& TRecordBase::StaticClassInfo() {
    using C = TRecordBase;
    using namespace Published;
    // Built once, on the first call. The parent's class info is requested while this one is being
    // built, so it exists first.
    static const TCvClassInfo info(
        TCvClassInfo::Of<C>{}, "TRecordBase", &TStreamObject::StaticClassInfo(), {[] {
            // The record's own leak report replaces the tracked object's.
            TPublishedProperty p = Describe<QString>("LeakDetail");
            // The cast removes const because GetLeakDetail is not a const method, while a reader
            // receives a const object.
            p.Read = [](const TCvPersistent& o) {
                return QVariant(const_cast<C&>(static_cast<const C&>(o)).GetLeakDetail());
            };
            return p;
        }()},
        {QStringLiteral("MatchesCriteria"), QStringLiteral("IsRecordBase")});
    return info;
}

const TCvClassInfo* TRecordBase::GetTypeInfo() const {
    return &ClassType();
}

// The list is emptied first, so without class info the caller gets 0 and no leftovers.
int TRecordBase::GetPropertyList(TPropertyList& list) const {
    return PlainGuard("TRecordBase.GetPropertyList failed: ", [&] {
        list.clear();
        if (const TCvClassInfo* cls = GetTypeInfo()) {
            list = cls->Properties();
        }
        return int(list.size());
    });
}

// Searches the list it is given, not the record's own class, and ignores case. Gives nullptr when
// no name matches.
const TPublishedProperty* TRecordBase::FindProperty(const QString& name, const TPropertyList& list) {
    return PlainGuard("TRecordBase.FindProperty failed: ", [&]() -> const TPublishedProperty* {
        for (const TPublishedProperty* property : list) {
            if (property->Name.compare(name, Qt::CaseInsensitive) == 0) {
                return property;
            }
        }
        return nullptr;
    });
}

// An unknown name or a property without a reader gives an empty text; only a failure while reading
// or converting throws, with the property's name in the message.
QString TRecordBase::GetValue(const QString& propertyName) {
    try {
        const TCvClassInfo* cls = GetTypeInfo();
        const TPublishedProperty* property = cls ? cls->FindProperty(propertyName) : nullptr;
        if (!property || !property->Read) {
            return {};
        }
        return PropertyText(*property, property->Read(*this), ValueDateFormat);
    } catch (const std::exception& e) {
        throw ECvPlainError("TRecordBase.GetValue failed - prop name: " + propertyName +
                            " error: " + ExceptionMessage(e));
    }
}

// Applies the lines one after the other. Lines with an unknown name or a property that cannot be
// written are skipped. When a line fails, the properties set before it keep their new values, so
// an error can leave the record partly assigned.
void TRecordBase::AssignFields(const QStringList& lines) {
    // These three are declared outside the try block so that the error message can still name the
    // line being handled.
    QString lastProperty;
    QString fieldName;
    QString fieldValue;
    try {
        const TCvClassInfo* cls = GetTypeInfo();
        if (!cls) {
            return;
        }
        // Has to run before the lines are applied: a Boolean that no line mentions ends up false,
        // whatever it held before.
        for (const TPublishedProperty* property : cls->Properties()) {
            if (IsBoolean(*property) && property->Write) {
                property->Write(*this, false);
            }
        }
        for (const QString& line : lines) {
            const TNameValue field(line);
            fieldName = field.Name;
            fieldValue = field.Value;
            const TPublishedProperty* property = cls->FindProperty(field.Name);
            if (!property) {
                continue;
            }
            lastProperty = property->Name;
            if (!property->Write) {
                continue;
            }
            const QVariant value = FieldValue(*property, field.Value);
            // An invalid value means the kind takes no text, and the property keeps what it had.
            if (value.isValid()) {
                property->Write(*this, value);
            }
        }
    } catch (const std::exception& e) {
        throw ECvPlainError("TRecordBase.AssignFields failed - last prop name: " + lastProperty +
                            " fld name: " + fieldName + " fld value:" + fieldValue +
                            " error: " + ExceptionMessage(e));
    }
}

// Builds one option for each line from FillItemList. "CA=California" shows California and carries
// the value CA; a plain "Red" shows Red and has no value attribute.
QString TRecordBase::GetDropDown(const QString& propertyName) {
    return PlainGuard("TRecordBase.GetDropDown failed: ", [&] {
        const QString current = GetValue(propertyName);
        QStringList choices;
        FillItemList(propertyName, choices);
        QString html;
        for (const QString& line : choices) {
            const TNameValue pair(line);
            const QString& optionValue = pair.Name;
            const QString shown = line.contains('=') ? pair.Value : line;
            // The current value may match either the option's value or its shown text, in any
            // case. An empty option value never matches by itself, so "=Any" is not selected for
            // an empty property.
            const bool selected =
                (!optionValue.isEmpty() && optionValue.compare(current, Qt::CaseInsensitive) == 0) ||
                shown.compare(current, Qt::CaseInsensitive) == 0;
            html += QLatin1String("<option");
            if (selected) {
                html += QLatin1String(" selected");
            }
            if (!optionValue.isEmpty()) {
                html += " value=\"" + HtmlText(optionValue) + '"';
            }
            html += '>' + HtmlText(shown) + QLatin1String("</option>");
        }
        return html;
    });
}

// This version offers no choices, so GetDropDown gets no options from it.
void TRecordBase::FillItemList(const QString& /*propertyName*/, QStringList& list) {
    PlainGuard("TRecordBase.FillItemList failed: ", [&] { list.clear(); });
}

void TRecordBase::Assign(const TStreamObject& /*source*/) {
    throw ECvPlainError("Cannot call assign method of RecordBase objects without overriding it");
}

void TRecordBase::Delete() {
    throw ECvPlainError("Cant call Delete method without overriding it.");
}

void TRecordBase::Clear() {
    throw ECvPlainError("Cant call Clear method without overriding it.");
}

QString TRecordBase::EvaluateTag(qint32 context1, qint32 context2, const QStringList& params) {
    // Stored before the evaluation starts, so both are in place when GetValue and FillItemList
    // run.
    TagContext1 = context1;
    TagContext2 = context2;
    return PlainGuard("TRecordBase.EvaluateTag failed: ", [&] {
        const TTagParams tag(params);
        const QString property = tag.Value(QLatin1String("property"));
        QString result;
        // The first of dropdown, checkbox and radio that is present decides; without any of them
        // the result is the property's text.
        if (tag.Has(QLatin1String("dropdown"))) {
            result = GetDropDown(property);
        } else if (tag.Has(QLatin1String("checkbox"))) {
            result = GetValue(property) == QLatin1String("0") ? QString() : QStringLiteral("checked");
        } else if (tag.Has(QLatin1String("radio"))) {
            // Compared exactly, including case, unlike the match in GetDropDown.
            result = GetValue(property) == tag.Value(QLatin1String("value")) ? QStringLiteral("checked")
                                                                             : QString();
        } else {
            result = GetValue(property);
            // Only this branch needs escaping, because GetDropDown escapes its own parts. With raw
            // the value goes into the page as markup.
            if (!tag.Has(QLatin1String("raw"))) {
                result = HtmlText(result);
            }
        }
        // Applies to all branches, so an unchecked checkbox with nbsp also gives the entity.
        if (result.isEmpty() && tag.Has(QLatin1String("nbsp"))) {
            result = QStringLiteral("&nbsp;");
        }
        return result;
    });
}

void TRecordBase::SetOBParentObject(TCvPersistent* parent) {
    TStreamObject::SetOBParentObject(parent);
    // A record takes its parent's identifiers even when it has its own.
    if (const auto* tracked = dynamic_cast<const TObjectBase*>(parent)) {
        OBSessionID = tracked->OBSessionID;
        OBContextId = tracked->OBContextId;
        OBParentInstanceName = tracked->InstanceName();
    }
}

QString TRecordBase::GetExceptionData() const {
    // Reads each part under its own guard, since the record may be damaged when this is called. A
    // failing part keeps its name, as in " ClassName=Error", and the parts after it are still
    // read.
    const auto part = [](const char* name, const std::function<QString()>& read) {
        QString text = ' ' + QLatin1String(name) + '=';
        try {
            return text + read();
        } catch (const std::exception&) {
            return text + QLatin1String("Error");
        }
    };
    QString text = QStringLiteral("ExceptionData: Address=") + PointerToString(this, true, false);
    text += part("ValidPtr", [&] { return BoolText(IsValidAddress(this)); });
    text += part("ValidObj", [&] { return BoolText(IsLiveObjectPointer(this)); });
    text += part("Freed", [&] { return BoolText(IsFreed()); });
    text += part("ClassInfo", [&] { return PointerToString(&ClassType(), true, false); });
    text += part("ClassName", [&] { return ClassName(); });
    text += part("InstanceName", [&] { return InstanceName(); });
    text += part("SessionID", [&] { return OBSessionID; });
    text += part("ContextID", [&] { return OBContextId; });
    return text;
}

// Gathers the report as lines and returns them as one text. The first item gives its joined data,
// each further item one line, then come the tallies, the creation lines and the call stack.
QString TRecordBase::GetLeakDetail() {
    CheckValid("GetLeakDetail");
    TObjectDataItems items(0);
    GetDebugData(InstanceName(), items, -1, 0);
    QStringList lines;
    if (items.Count() > 0) {
        lines << ClassName() + ": " + JoinCommaText(items.Items(0)->Lines);
        // Starts at 1 because item 0 was written above together with the class name.
        for (int i = 1; i < items.Count(); ++i) {
            lines << items.Items(i)->DebugLine();
        }
        lines << '-' + items.TalliesText();
    }
    lines << CreatedByLines(LeakedMessage());
    if (CreationCallStack() && !CreationCallStack()->IsEmpty()) {
        lines << QStringLiteral("  -Creation Call Stack");
        CreationCallStack()->OutputToStrings(QString(5, ' '), lines);
    }
    return lines.join('\n');
}
