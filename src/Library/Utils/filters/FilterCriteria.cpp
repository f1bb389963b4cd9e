/*
 * Turns filter rules into text and back, and keeps their operands ready for matching pictures.
 * Fixed tables, indexed by the enumeration values, give the names that are stored and the words
 * that are shown. A criterion holds text operands, an upper-case copy of each at the same index,
 * and a separate list of GUIDs. Dates, numbers and the split list are converted from the text
 * operands on first request and kept, so each routine that changes those operands must also drop
 * the kept values. The XML and stream routines go through the same tables and refill the
 * upper-case copies when they read operands.
 */
#include "Library/Utils/filters/FilterCriteria.h"

#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/LibUtilsStrings.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/lists/CommaText.h"
#include "Library/Utils/objects/LibXML.h"

#include <array>

namespace {

// Name is the stored spelling, which existing data depends on; Label only goes into descriptions
// and may be reworded.
struct FldTypeText {
    const char* Name;
    const char* Label;
};

// The row number is the TFilterFldType value, so rows must stay in the order of the enumeration.
// The array's size does not catch a forgotten row: the table would still compile, with null texts
// at its end. Labels end in a blank because the operation's words follow directly: "Caption " and
// "contains " and the operand cat make "Caption contains cat".
const std::array<FldTypeText, FilterFldTypeCount> kFldTypes{{
    {"fdcEstimatedDate", "Picture date "},
    {"fdcPictureDate", "Assigned date "},
    {"fdcFiledate", "File date "},
    {"fdcCaption", "Caption "},
    {"fdcFilename", "Filename "},
    {"fdcKeyword", "Keyword "},
    {"fdcPublished", "Published "},
    {"fdcAlbumGroup", "Albums/Groups "},
    {"fdcRating", "Rating "},
    {"fdcPicId", "Picture IDs "},
    {"fdcFilesize", "Filesize "},
    {"fdcArchivedDeleted", "Archived Deleted "},
    {"fdcExifOrientation", "EXIF Orientation "},
    {"fdcFileType", "Filetype "},
    {"fdcLastArchiveDate", "Archive date "},
    {"fdcMergeAction", "Merge action "},
    {"fdcNewFlag", "New flag "},
    {"fdcComment", "Comment "},
    {"fdcAuthor", "Author "},
    {"fdcCopyright", "Copyright "},
    {"fdcPicDirId", "Picture Folder ID "},
    {"fdcIsOnline", "Online Status "},
    {"fdcBatchId", "Import Batch "},
    {"fdcAlbum", "Albums "},
    {"fdcGroup", "Sub-albums "},
    {"fdcCameraMake", "Camera Make "},
    {"fdcCameraModel", "Camera Model "},
    {"fdcIsHidden", "Hidden "},
    {"fdcGPSLocation", "GPS Location "},
    {"fdcEXIF", ""},
    {"fdcIPTC", ""},
    {"fdcXMP", ""},
    {"fdcPhotoStream", ""},
}};

struct OperationText {
    const char* Name;
    const char* Words;
};

// Indexed by TFilterOperation. The words end in a blank where an operand follows; "is defined" and
// "is not defined" stand without one and so have none.
const std::array<OperationText, FilterOperationCount> kOperations{{
    {"fdoIs", "is "},
    {"fdoIsNot", "is not "},
    {"fdoIsInLast", "is in last "},
    {"fdoIsNotInLast", "is not in last "},
    {"fdoIsInRange", "is in range "},
    {"fdoContains", "contains "},
    {"fdoDoesNotContain", "does not contain "},
    {"fdoStartsWith", "starts with "},
    {"fdoEndsWith", "ends with "},
    {"fdoIsGreaterThan", "is greater than "},
    {"fdoIsLessThan", "is less than "},
    {"fdoIsDefined", "is defined"},
    {"fdoIsNotDefined", "is not defined"},
}};

// Indexed by TFilterOperationGroup. Groups never appear in descriptions, so they have a name only.
const std::array<const char*, FilterOperationGroupCount> kGroups{
    "fdgAlbumGroupIds",   "fdgSimpleString", "fdgRating",   "fdgDate",        "fdgInList",      "fdgFilename",
    "fdgFiletype",        "fdgSize",         "fdgKeywords", "fdgOrientation", "fdgGPSLocation", "fdgNumeric",
    "fdgStringArrayList",
};

// Searches a table from the top, ignoring case, and returns the row, which is also the enumeration
// value; -1 when no row has the name. The function passed as get picks the name out of a row, so
// one search serves all three tables.
template <std::size_t N, class Item, class Get>
int IndexOfName(const std::array<Item, N>& table, const QString& name, Get get) {
    for (std::size_t i = 0; i < N; ++i) {
        if (name.compare(QLatin1String(get(table[i])), Qt::CaseInsensitive) == 0) {
            return int(i);
        }
    }
    return -1;
}

int FldTypeIndex(const QString& name) {
    return IndexOfName(kFldTypes, name, [](const FldTypeText& t) { return t.Name; });
}
int GroupIndex(const QString& name) {
    return IndexOfName(kGroups, name, [](const char* t) { return t; });
}

// Returned by the routines that hand out a const reference when they have no operand to show. It
// has to outlive the call, which a temporary QString would not.
const QString kEmpty;

// The unit of a size operand: "1" megabytes, "2" gigabytes, anything else kilobytes.
qint64 SizeUnit(const QString& unit) {
    if (unit == u"1") {
        return qint64(1) << 20;
    }
    if (unit == u"2") {
        return qint64(1) << 30;
    }
    return qint64(1) << 10;
}

// 2-digit years of texts written before years were always written in full.
QDate WithExpandedYear(const QDate& date, const QString& pattern) {
    // With a two-digit pattern only the last two digits of the parsed year mean anything, so they
    // are padded and handed to ExpandYear to choose the century: 1905 gives 5, then "05". A
    // pattern with yyyy has already read the whole year and is left alone, as is an invalid date.
    if (!date.isValid() || pattern.contains(QLatin1String("yyyy"))) {
        return date;
    }
    return QDate(ExpandYear(QString::number(date.year() % 100).rightJustified(2, u'0')), date.month(),
                 date.day());
}

} // namespace

// A value beyond the table gives the name in row 0, so what gets stored is a known name in any
// case. The label and words routines below give an empty text instead.
QString FilterFldTypeName(TFilterFldType value) {
    return QLatin1String(kFldTypes[value < FilterFldTypeCount ? value : 0].Name);
}
QString FilterOperationName(TFilterOperation value) {
    return QLatin1String(kOperations[value < FilterOperationCount ? value : 0].Name);
}
QString FilterOperationGroupName(TFilterOperationGroup value) {
    return QLatin1String(kGroups[value < FilterOperationGroupCount ? value : 0]);
}
QString FilterFldTypeLabel(TFilterFldType value) {
    return value < FilterFldTypeCount ? QLatin1String(kFldTypes[value].Label) : QString();
}
QString FilterOperationWords(TFilterOperation value) {
    return value < FilterOperationCount ? QLatin1String(kOperations[value].Words) : QString();
}

// Leaves value untouched when the name is unknown, so the caller's preset survives.
bool TryStrToFilterFldType(const QString& name, TFilterFldType& value) {
    const int index = FldTypeIndex(name);
    if (index < 0) {
        return false;
    }
    value = TFilterFldType(index);
    return true;
}

bool TryStrToFilterOperationGroup(const QString& name, TFilterOperationGroup& value) {
    const int index = GroupIndex(name);
    if (index < 0) {
        return false;
    }
    value = TFilterOperationGroup(index);
    return true;
}

TFilterFldType StrToFilterFldType(const QString& name) {
    TFilterFldType value = fdcEstimatedDate;
    return TryStrToFilterFldType(name, value) ? value : fdcEstimatedDate;
}

TFilterOperation StrToFilterOperation(const QString& name) {
    const int index = IndexOfName(kOperations, name, [](const OperationText& t) { return t.Name; });
    return index < 0 ? fdoIs : TFilterOperation(index);
}

TFilterOperationGroup StrToFilterOperationGroup(const QString& name) {
    TFilterOperationGroup value = fdgSimpleString;
    return TryStrToFilterOperationGroup(name, value) ? value : fdgSimpleString;
}

// The number is checked before the cast because the enumerations are a quint8 wide: 258 would wrap
// to 2 and pass as fdcFiledate. The two routines below do the same.
TFilterFldType FilterFldTypeOf(int value) {
    return value >= 0 && value < FilterFldTypeCount ? TFilterFldType(value) : fdcEstimatedDate;
}
TFilterOperation FilterOperationOf(int value) {
    return value >= 0 && value < FilterOperationCount ? TFilterOperation(value) : fdoIs;
}
TFilterOperationGroup FilterOperationGroupOf(int value) {
    return value >= 0 && value < FilterOperationGroupCount ? TFilterOperationGroup(value) : fdgSimpleString;
}

// Decides through HasIdOperands whether SetOperandsText reads its text as GUIDs or as plain
// operands. A new field type that is matched by GUID must be added here.
bool IsIdFieldType(TFilterFldType type) {
    switch (type) {
    case fdcAlbumGroup:
    case fdcPicId:
    case fdcPicDirId:
    case fdcBatchId:
    case fdcAlbum:
    case fdcGroup:
        return true;
    default:
        return false;
    }
}

// Tries the formats from the most to the least specific to the user and takes the first that fits;
// date is written only on success. Blanks around the text are ignored, and an empty text is no
// date.
bool TryReadDateOperand(const QString& text, TDateTime& date) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return false;
    }
    const TFormatSettings settings = LocaleFormatSettings();
    const QString ownPattern = settings.Locale.dateFormat(QLocale::ShortFormat);
    // The settings' pattern comes before the locale's own one, which may have two-digit years and
    // then needs the century worked out.
    for (const QString& pattern : {settings.ShortDateFormat, ownPattern}) {
        const QDate parsed = WithExpandedYear(settings.Locale.toDate(trimmed, pattern), pattern);
        if (parsed.isValid()) {
            date = EncodeDateTime(parsed, QTime(0, 0));
            return true;
        }
    }
    const QDate iso = QDate::fromString(trimmed, Qt::ISODate);
    if (iso.isValid()) {
        date = EncodeDateTime(iso, QTime(0, 0));
        return true;
    }
    double number = 0;
    // The number is read with fixed settings and not with the user's, so a decimal point means the
    // same everywhere. A fraction is kept as the time of day, whereas the written dates above get
    // midnight.
    if (TryStrToFloat(trimmed, number, UsaFormatSettings)) {
        date = number;
        return true;
    }
    return false;
}

// ---- TFilterCriteria ------------------------------------------------------------------------

TFilterCriteria::TFilterCriteria() : TStreamObject(StaticClassInfo()) {}

TFilterCriteria::~TFilterCriteria() = default;

// Built on the first call and shared by all criteria; it links the class to its base's
// description.
const TCvClassInfo& TFilterCriteria::StaticClassInfo() {
    static const TCvClassInfo info(TCvClassInfo::Of<TFilterCriteria>{}, "TFilterCriteria",
                                   &TStreamObject::StaticClassInfo(), {});
    return info;
}

// Forgets everything derived from the text operands. Without it matching would go on using the old
// date, number or list after an edit. GUID operands are not converted, so changing them needs no
// call.
void TFilterCriteria::DropCaches() {
    FStringListCache.reset();
    FDate1 = {};
    FDate2 = {};
    FNumbers = {};
}

void TFilterCriteria::Assign(const TFilterCriteria& other) {
    PlainGuard("FilterCriteria.Assign : ", [&] {
        // Must come before ClearOperands, which would otherwise empty the very lists that are to
        // be copied.
        if (&other == this) {
            return;
        }
        FldType = other.FldType;
        Operation = other.Operation;
        Name = other.Name;
        OperationGroup = other.OperationGroup;
        // Also drops the kept conversions. They are not copied from the other criterion but made
        // again when first asked for.
        ClearOperands();
        Operands = other.Operands;
        UpperOperands = other.UpperOperands;
        IdOperands.Assign(other.IdOperands);
    });
}

// The text goes into both lists so that an index means the same operand in each; every change of
// Operands has to keep that up.
void TFilterCriteria::AddOperand(const QString& text) {
    PlainGuard("FilterCriteria.AddOperand: ", [&] {
        Operands.append(text);
        UpperOperands.append(text.toUpper());
        DropCaches();
    });
}

// Stores the date as text like any other operand; Date1 and Date2 turn it back through
// TryReadDateOperand.
void TFilterCriteria::AddDAteOperand(TDateTime date) {
    PlainGuard("FilterCriteria.AddDAteOperand : ", [&] {
        // A day number reads the same in every locale.
        const QString text = DateTime2String(date);
        Operands.append(text);
        UpperOperands.append(text.toUpper());
        DropCaches();
    });
}

void TFilterCriteria::AddIdOperand(const TGUID& guid) {
    IdOperands.Add(guid);
}

// Replaces an existing operand only. An index out of range is ignored and does not append.
void TFilterCriteria::UpdateOperand(int index, const QString& text) {
    PlainGuard("FilterCriteria.UpdateOperand : ", [&] {
        if (index < 0 || index >= Operands.size()) {
            return;
        }
        Operands[index] = text;
        UpperOperands[index] = text.toUpper();
        DropCaches();
    });
}

void TFilterCriteria::RemoveIdOperand(int index) {
    PlainGuard("FilterCriteria.RemoveIdOperand : ", [&] {
        if (index >= 0 && index < IdOperands.GetCount()) {
            IdOperands.Delete(index);
        }
    });
}

void TFilterCriteria::ClearOperands() {
    Operands.clear();
    UpperOperands.clear();
    IdOperands.Clear();
    DropCaches();
}

int TFilterCriteria::GetOperandCount() const {
    return int(Operands.size());
}

int TFilterCriteria::GetIdOperandCount() const {
    return IdOperands.GetCount();
}

// An index out of range gives an empty text, which cannot be told from an empty operand; ask
// GetOperandCount where that matters.
QString TFilterCriteria::GetOperand(int index) const {
    return index >= 0 && index < Operands.size() ? Operands[index] : QString();
}

// The reference points into the list, so it holds only until the operands change.
const QString& TFilterCriteria::GetUpperOperand(int index) const {
    return index >= 0 && index < UpperOperands.size() ? UpperOperands[index] : kEmpty;
}

// Gives NullGuid for an index out of range.
TGUID TFilterCriteria::GetIDOperand(int index) const {
    return PlainGuard("FilterCriteria.GetIDOperand : ", [&] {
        return index >= 0 && index < IdOperands.GetCount() ? IdOperands.GetGuid(index) : NullGuid;
    });
}

int TFilterCriteria::IndexOfIdOperand(const TGUID& guid) const {
    return IdOperands.IndexOf(guid);
}

// Compares whole operands without regard to case: "cat" finds "CAT" but not "cats".
bool TFilterCriteria::HasOperand(const QString& text) const {
    for (const QString& operand : Operands) {
        if (operand.compare(text, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// Chooses by what is filled, not by the field type: the GUIDs are given only when there are no
// text operands.
QString TFilterCriteria::GetOperandsText() const {
    if (Operands.isEmpty() && IdOperands.GetCount() > 0) {
        return IdOperands.AsCommaList();
    }
    return Operands.isEmpty() ? QString() : JoinCommaText(Operands);
}

// Leaves the GUIDs alone, because the XML and stream readers load the two lists separately. An
// empty text means no operands at all, not one empty operand.
void TFilterCriteria::ReplaceOperandsFromCommaText(const QString& text) {
    Operands.clear();
    UpperOperands.clear();
    DropCaches();
    if (text.isEmpty()) {
        return;
    }
    Operands = SplitCommaText(text);
    UpperOperands.reserve(Operands.size());
    for (const QString& operand : Operands) {
        UpperOperands.append(operand.toUpper());
    }
}

// FldType must be set before this call, as it decides which list the text fills. Both lists are
// emptied first, so nothing is left from an earlier field type.
void TFilterCriteria::SetOperandsText(const QString& text) {
    ClearOperands();
    if (HasIdOperands()) {
        IdOperands.LoadFromCommaList(text);
    } else {
        ReplaceOperandsFromCommaText(text);
    }
}

// Gives a text only when there is exactly one operand; none or several give an empty one.
// AsUpperString, AsInteger and AsFloat follow the same rule.
QString TFilterCriteria::AsString() const {
    return PlainGuard("FilterCriteria.AsString : ",
                      [&] { return Operands.size() == 1 ? Operands[0] : QString(); });
}

const QString& TFilterCriteria::AsUpperString() const {
    return UpperOperands.size() == 1 ? UpperOperands[0] : kEmpty;
}

// Matching reads these once per picture: they are converted once and kept.
int TFilterCriteria::AsInteger() const {
    // A separate flag is needed since 0 is also a valid result. With operands "3" and "5" the
    // result is 0, as there is no single value to convert.
    if (!FNumbers.IntegerDone) {
        FNumbers.Integer = Operands.size() == 1 ? StrToIntDefTrim(Operands[0], 0) : 0;
        FNumbers.IntegerDone = true;
    }
    return FNumbers.Integer;
}

// Has its own flag beside the integer's, so asking for one form does not mark the other as done.
double TFilterCriteria::AsFloat() const {
    if (!FNumbers.FloatDone) {
        FNumbers.Float = Operands.size() == 1 ? SafeStrToFloat(Operands[0]) : 0;
        FNumbers.FloatDone = true;
    }
    return FNumbers.Float;
}

// Only operand 0 is split, in its upper-case form, so texts compared with the list must be
// upper-cased too. FldType at the first call chooses the way of splitting. The reference holds
// until the operands change.
const QStringList& TFilterCriteria::AsStringList() const {
    if (!FStringListCache) {
        PlainGuard("FilterCriteria.AsString : ", [&] {
            if (UpperOperands.isEmpty()) {
                // A criterion without operands is an error here, unlike in the other conversions,
                // which fall back to 0 or an empty text.
                throw ECvPlainError(QStringLiteral("List index out of bounds (0)"));
            }
            auto list = std::make_unique<QStringList>();
            if (FldType == fdcKeyword) {
                AddCommaTextUnique(UpperOperands[0], *list);
            } else {
                *list = SplitCommaText(UpperOperands[0]);
            }
            // Stored only once the list is complete, so a failure while splitting leaves no
            // half-filled list behind.
            FStringListCache = std::move(list);
        });
    }
    return *FStringListCache;
}

// A missing or unreadable operand gives 0. That result is kept as well, so a bad text is not
// parsed again for each picture.
TDateTime TFilterCriteria::CachedDate(int index, TDateCache& cache) const {
    if (!cache.Done) {
        TDateTime date = 0;
        cache.Value = index < Operands.size() && TryReadDateOperand(Operands[index], date) ? date : 0;
        cache.Done = true;
    }
    return cache.Value;
}

TDateTime TFilterCriteria::Date1() const {
    return CachedDate(0, FDate1);
}

TDateTime TFilterCriteria::Date2() const {
    return CachedDate(1, FDate2);
}

// Operand 0 holds the unit and the amounts start at 1. Operands "1", "5", "10" mean 5 to 10
// megabytes: Size1 is 5 * 1048576 = 5242880 and Size2 is 10485760. A missing amount gives 0.
qint64 TFilterCriteria::SizeOperand(int index) const {
    if (index >= Operands.size()) {
        return 0;
    }
    return qint64(StrToIntDefTrim(Operands[index], 0)) * SizeUnit(Operands[0]);
}

qint64 TFilterCriteria::Size1() const {
    return PlainGuard("FilterCriteria.Size1 : ", [&] { return SizeOperand(1); });
}

qint64 TFilterCriteria::Size2() const {
    return PlainGuard("FilterCriteria.Size2 : ", [&] { return SizeOperand(2); });
}

// An empty result means the criterion may be used. Only "is" and "is not" on the album fields need
// a selection; "is defined" and "is not defined" work without one.
QString TFilterCriteria::GetValidationError() const {
    return PlainGuard("FilterCriteria.AsUpperString : ", [&] {
        const bool albumField = FldType == fdcAlbumGroup || FldType == fdcAlbum || FldType == fdcGroup;
        if (albumField && (Operation == fdoIs || Operation == fdoIsNot) && IdOperands.GetCount() == 0) {
            return QStringLiteral(
                "You must select at least one album or group when using \"Is In\" or \"Is Not In\".");
        }
        return QString();
    });
}

QString TFilterCriteria::Description() const {
    return PlainGuard("FilterCriteria.Description : ", [&] {
        QString text = FilterFldTypeLabel(FldType) + FilterOperationWords(Operation);
        if (FldType == fdcAlbumGroup || FldType == fdcAlbum || FldType == fdcGroup) {
            const int count = IdOperands.GetCount();
            // The criterion knows only GUIDs and not the albums' names, so the text tells just
            // whether one or several are chosen. With none it ends after the operation's words.
            if (count == 1) {
                text += QStringLiteral("1 value");
            } else if (count > 1) {
                text += QStringLiteral("Multiple values");
            }
            return text;
        }
        // Up to two operands are shown as they are, which covers a range; three give "Multiple
        // values (3)".
        switch (Operands.size()) {
        case 0:
            break;
        case 1:
            text += Operands[0];
            break;
        case 2:
            text += Operands[0] + u',' + Operands[1];
            break;
        default:
            text += QStringLiteral("Multiple values (") + QString::number(Operands.size()) + u')';
            break;
        }
        return text;
    });
}

// Replaces the field, operation and operands with those of the node. Names the tables do not know
// become the default values without an error.
void TFilterCriteria::SetXMLNode(TXMLNode& node) {
    DropCaches();
    FldType = StrToFilterFldType(node.GetAttributeValue(QStringLiteral("FldType")));
    Operation = StrToFilterOperation(node.GetAttributeValue(QStringLiteral("Operation")));
    OperationGroup = StrToFilterOperationGroup(node.GetAttributeValue(QStringLiteral("OperationGroup")));
    ReplaceOperandsFromCommaText(node.GetAttributeValue(QStringLiteral("Operands")));
    IdOperands.LoadFromCommaList(node.GetAttributeValue(QStringLiteral("IdOperands")));
    Name = node.GetAttributeValue(QStringLiteral("Name"));
}

// Adds one Criteria child to parent, with the enumerations as names and not as numbers. The
// upper-case copies are not written, as reading the operands makes them again.
void TFilterCriteria::CreateXMLNodes(TXMLNode& parent) const {
    TXMLNode* node = parent.AddChild(QStringLiteral("Criteria"));
    node->AddAttribute(QStringLiteral("FldType"), FilterFldTypeName(FldType));
    node->AddAttribute(QStringLiteral("Operation"), FilterOperationName(Operation));
    node->AddAttribute(QStringLiteral("Operands"), Operands.isEmpty() ? QString() : JoinCommaText(Operands));
    node->AddAttribute(QStringLiteral("IDOperands"), IdOperands.AsCommaList());
    node->AddAttribute(QStringLiteral("Name"), Name);
    node->AddAttribute(QStringLiteral("OperationGroup"), FilterOperationGroupName(OperationGroup));
}

void TFilterCriteria::SaveValues() {
    PlainGuard("FilterCriteria.SaveValues : ", [&] {
        WriteString("FLDTYPE", FilterFldTypeName(FldType));
        WriteString("OPERATION", FilterOperationName(Operation));
        WriteString("OPERATIONGROUP", FilterOperationGroupName(OperationGroup));
        // An empty list writes no OPERANDS entry. PropRead then leaves its operands as they were,
        // so a stream should be read into a new or cleared criterion.
        if (!Operands.isEmpty()) {
            WriteString("OPERANDS", JoinCommaText(Operands));
        }
        WriteString("IDOPERANDS", IdOperands.AsCommaList());
        WriteString("NAME", Name);
    });
}

// Called with one property at a time. No branch relies on another, so the order of the properties
// does not matter; their names are compared without case and unknown ones are skipped.
void TFilterCriteria::PropRead(const QString& name, const QVariant& value) {
    PlainGuard("FilterCriteria.PropRead : ", [&] {
        const QString text = value.toString();
        const QString key = name.toUpper();
        if (key == u"FLDTYPE") {
            FldType = StrToFilterFldType(text);
        } else if (key == u"OPERATION") {
            Operation = StrToFilterOperation(text);
        } else if (key == u"OPERATIONGROUP") {
            OperationGroup = StrToFilterOperationGroup(text);
        } else if (key == u"OPERANDS") {
            ReplaceOperandsFromCommaText(text);
        } else if (key == u"IDOPERANDS") {
            IdOperands.LoadFromCommaList(text);
        } else if (key == u"NAME") {
            Name = text;
        }
    });
}
