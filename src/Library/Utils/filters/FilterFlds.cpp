/*
 * Keeps the list of fields a filter can use and tells which operations suit each kind of field.
 * InitializePicFilter creates the shared list and fills it from a fixed table; LoadSearchMetaData
 * then adds the metadata fields that the database describes. Callers look fields up by type or
 * name and pass a field's group to OperationsOfGroup. The list owns its fields, so pointers to
 * them end with FinalizePicFilter.
 */
#include "Library/Utils/filters/FilterFlds.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/db/LibDB.h"

#include <array>
#include <utility>

// Null until InitializePicFilter and again after FinalizePicFilter, which frees it.
TFilterFlds* FilterFlds = nullptr;

namespace {

struct BuiltInField {
    const char* Name;
    TFilterFldType Type;
    TFilterOperationGroup Group;
    bool Visible;
    const char* ValueList;
};

// Row order matters twice: AddFieldType numbers the visible rows in turn, so a new visible row
// shifts the Ids of those after it, and a lookup returns the first match. "Albums" appears twice,
// so the name finds fdcAlbumGroup and the hidden fdcAlbum is reached by type only. Value lists are
// comma-separated, with quotes around entries that contain blanks.
const BuiltInField kBuiltIn[] = {
    {"Caption", fdcCaption, fdgSimpleString, true, ""},
    {"Comment", fdcComment, fdgSimpleString, true, ""},
    {"Keywords", fdcKeyword, fdgKeywords, true, ""},
    {"Picture date", fdcEstimatedDate, fdgDate, true, ""},
    {"Rating", fdcRating, fdgRating, true, ""},
    {"Author", fdcAuthor, fdgSimpleString, true, ""},
    {"Copyright", fdcCopyright, fdgSimpleString, true, ""},
    {"Albums", fdcAlbumGroup, fdgAlbumGroupIds, true, ""},
    {"Albums", fdcAlbum, fdgAlbumGroupIds, false, ""},
    {"Filename", fdcFilename, fdgFilename, true, ""},
    {"Published", fdcPublished, fdgInList, true, "\"Public\",\"Private\""},
    {"Exif orientation", fdcExifOrientation, fdgOrientation, true,
     "\"0 degrees (Exif=1)\",\"90 degrees (Exif=8)\",\"180 degrees (Exif=3,4)\",\"270 degrees (Exif=6)\""},
    {"Filetype", fdcFileType, fdgFiletype, true, "Picture,Video,Document"},
    {"Archived date", fdcLastArchiveDate, fdgDate, true, ""},
    {"Filesize", fdcFilesize, fdgSize, true, ""},
    {"File date", fdcFiledate, fdgDate, true, ""},
    {"New flag", fdcNewFlag, fdgInList, false, "New"},
    {"Picture IDs", fdcPicId, fdgAlbumGroupIds, false, ""},
    {"Merge action", fdcMergeAction, fdgInList, false, ""},
    {"Archived Deleted", fdcArchivedDeleted, fdgInList, false, ""},
    {"Assigned Date", fdcPictureDate, fdgDate, false, ""},
    {"Picture Folder ID", fdcPicDirId, fdgSimpleString, false, ""},
    {"Online Status", fdcIsOnline, fdgInList, true, "\"Online\", \"Offline\""},
    {"Camera Make", fdcCameraMake, fdgSimpleString, true, ""},
    {"Camera Model", fdcCameraModel, fdgSimpleString, true, ""},
    {"Hidden", fdcIsHidden, fdgInList, true, "\"Hidden\", \"Not Hidden\""},
    {"GPS Location", fdcGPSLocation, fdgGPSLocation, true, ""},
};

// Empty for any type other than the three metadata ones, which LoadSearchMetaData takes as no
// display name.
QString MetaDataDisplayPrefix(TFilterFldType type) {
    switch (type) {
    case fdcEXIF:
        return QStringLiteral("Exif: ");
    case fdcIPTC:
        return QStringLiteral("Iptc: ");
    case fdcXMP:
        return QStringLiteral("Xmp: ");
    default:
        return QString();
    }
}

} // namespace

// The row is the group's number, so the lists must follow the order of TFilterOperationGroup:
// fdgFiletype is 6 and gets the seventh list, "is" and "is not". The lists are built once and the
// reference stays valid.
const std::vector<TFilterOperation>& OperationsOfGroup(TFilterOperationGroup group) {
    static const std::array<std::vector<TFilterOperation>, FilterOperationGroupCount> operations{{
        {fdoIs, fdoIsNot, fdoIsDefined, fdoIsNotDefined},
        {fdoIs, fdoIsNot, fdoContains, fdoDoesNotContain, fdoStartsWith, fdoEndsWith, fdoIsDefined,
         fdoIsNotDefined},
        {fdoIs, fdoIsNot, fdoIsGreaterThan, fdoIsLessThan, fdoIsDefined, fdoIsNotDefined},
        {fdoIs, fdoIsNot, fdoIsDefined, fdoIsNotDefined, fdoIsGreaterThan, fdoIsLessThan, fdoIsInRange,
         fdoIsInLast, fdoIsNotInLast},
        {fdoIs, fdoIsNot, fdoIsDefined, fdoIsNotDefined},
        {fdoIs, fdoIsNot, fdoContains, fdoDoesNotContain, fdoStartsWith, fdoEndsWith},
        {fdoIs, fdoIsNot},
        {fdoIs, fdoIsNot, fdoIsGreaterThan, fdoIsLessThan, fdoIsInRange},
        {fdoIs, fdoIsNot, fdoContains, fdoDoesNotContain, fdoIsInRange, fdoIsDefined, fdoIsNotDefined},
        {fdoIs, fdoIsNot, fdoIsDefined, fdoIsNotDefined, fdoIsGreaterThan, fdoIsLessThan},
        {fdoIsLessThan, fdoIsGreaterThan, fdoIsDefined, fdoIsNotDefined},
        {fdoIs, fdoIsNot, fdoIsGreaterThan, fdoIsLessThan, fdoIsDefined, fdoIsNotDefined},
        {fdoIs, fdoIsNot, fdoContains, fdoDoesNotContain, fdoStartsWith, fdoEndsWith, fdoIsDefined,
         fdoIsNotDefined},
    }};
    // An unknown group is treated as simple text instead of reading past the array.
    return operations[group < FilterOperationGroupCount ? group : fdgSimpleString];
}

TFilterFld* TFilterFlds::AddFieldType(const QString& fieldName, TFilterFldType type,
                                      const QString& displayName, const QString& valueList, bool visible,
                                      TFilterOperationGroup group) {
    return PlainGuard("FilterFlds.AddFieldType : ", [&] {
        auto field = std::make_unique<TFilterFld>();
        // Only visible fields use up a number. Hidden ones all share -1, so an Id cannot identify
        // them.
        field->Id = visible ? ++FLastId : -1;
        field->FldType = type;
        field->FieldName = fieldName;
        field->DisplayName = displayName;
        field->OperationGroup = group;
        field->Visible = visible;
        field->ValueList = valueList;
        FItems.push_back(std::move(field));
        // The list keeps ownership. The pointer survives later additions because the field itself
        // does not move.
        return FItems.back().get();
    });
}

// Returns the first field of the type or null. Many metadata fields can share one type such as
// fdcEXIF, so those have to be looked up by name.
TFilterFld* TFilterFlds::GetFieldByType(TFilterFldType type) const {
    // The return type is spelled out because the field pointer and nullptr would be deduced as
    // different types.
    return PlainGuard("FilterFlds.GetFieldByType: ", [&]() -> TFilterFld* {
        for (const auto& field : FItems) {
            if (field->FldType == type) {
                return field.get();
            }
        }
        return nullptr;
    });
}

// Compares FieldName, not the display name, and with exact case, unlike the names of the
// enumerations.
TFilterFld* TFilterFlds::GetFieldByType(const QString& name) const {
    return PlainGuard("FilterFlds.GetFieldByType: ", [&]() -> TFilterFld* {
        for (const auto& field : FItems) {
            if (field->FieldName == name) {
                return field.get();
            }
        }
        return nullptr;
    });
}

// Reads the table once per list. Later calls return at once, so rows added to the table afterwards
// do not show up.
void TFilterFlds::LoadSearchMetaData(TCvDB* db) {
    PlainGuard("FilterFlds.LoadSearchMetaData: ", [&] {
        if (FMetaDataLoaded) {
            return;
        }
        TCvQuery query(db);
        query.GetSQL() << QStringLiteral("select * from metadata_search order by metadata_type, name");
        query.Open();
        while (!query.Eof()) {
            const QString name = query.FieldByName(QStringLiteral("name"))->GetAsString();
            TFilterFldType type = fdcEstimatedDate;
            TFilterOperationGroup group = fdgSimpleString;
            // A row whose type or group is unknown is left out. The forms without Try would turn
            // it into a picture date or simple text field instead.
            if (TryStrToFilterFldType(query.FieldByName(QStringLiteral("metadata_type"))->GetAsString(),
                                      type) &&
                TryStrToFilterOperationGroup(query.FieldByName(QStringLiteral("search_type"))->GetAsString(),
                                             group)) {
                // The prefix tells equal names of different sources apart: ISO of type fdcEXIF is
                // shown as "Exif: ISO".
                const QString prefix = MetaDataDisplayPrefix(type);
                AddFieldType(name, type, prefix.isEmpty() ? QString() : prefix + name, QString(), true,
                             group);
            }
            // Stands outside the condition so that a skipped row is passed too; otherwise the loop
            // would never end.
            query.Next();
        }
        FMetaDataLoaded = true;
    });
}

// Built-in fields get an empty display name.
void AddBuiltInFilterFields(TFilterFlds& fields) {
    for (const BuiltInField& f : kBuiltIn) {
        fields.AddFieldType(QLatin1String(f.Name), f.Type, QString(), QLatin1String(f.ValueList), f.Visible,
                            f.Group);
    }
}

// A second call changes nothing, so the list and the pointers into it stay as they are.
void InitializePicFilter() {
    if (FilterFlds) {
        return;
    }
    // The global is set only when the list is complete. If filling it throws, the list is freed
    // and FilterFlds stays null.
    auto fields = std::make_unique<TFilterFlds>();
    AddBuiltInFilterFields(*fields);
    FilterFlds = fields.release();
}

void FinalizePicFilter() {
    // The global is cleared before the list is deleted, so nothing finds a half-destroyed list
    // through it and a repeated call deletes only null.
    PlainGuard("FilterFlds.Destroy: ", [] { delete std::exchange(FilterFlds, nullptr); });
}
