#pragma once
// The table of searchable fields that the filter editor offers: the built-in fields, then the
// EXIF, IPTC and XMP items listed in the library's metadata_search table. One program-wide
// table (FilterFlds) lives from InitializePicFilter to FinalizePicFilter.
#include "Library/Utils/filters/FilterCriteria.h"

#include <QString>

#include <memory>
#include <vector>

class TCvDB;

struct TFilterFld {
    // DisplayName, or FieldName when that is empty.
    QString GetDisplayName() const { return DisplayName.isEmpty() ? FieldName : DisplayName; }

    int Id = -1; // visible fields are numbered from 0; hidden ones have -1
    TFilterFldType FldType = fdcEstimatedDate;
    QString FieldName;
    QString DisplayName;
    TFilterOperationGroup OperationGroup = fdgAlbumGroupIds;
    bool Visible = false;
    QString ValueList; // comma text of the values offered
};

class TFilterFlds {
public:
    TFilterFld* AddFieldType(const QString& fieldName, TFilterFldType type, const QString& displayName,
                             const QString& valueList, bool visible, TFilterOperationGroup group);
    TFilterFld* GetFieldByType(TFilterFldType type) const;
    // By FieldName, compared exactly.
    TFilterFld* GetFieldByType(const QString& name) const;
    // Adds the metadata fields once per run.
    void LoadSearchMetaData(TCvDB* db);

    int Count() const { return int(FItems.size()); }
    TFilterFld* Items(int index) const { return FItems[std::size_t(index)].get(); }
    bool MetaDataLoaded() const { return FMetaDataLoaded; }

private:
    std::vector<std::unique_ptr<TFilterFld>> FItems;
    int FLastId = -1;
    bool FMetaDataLoaded = false;
};

// The operations the filter editor offers for a kind of value, in its order.
const std::vector<TFilterOperation>& OperationsOfGroup(TFilterOperationGroup group);

extern TFilterFlds* FilterFlds;

// Makes FilterFlds with the built-in fields; a second call does nothing.
void InitializePicFilter();
void FinalizePicFilter();
// Appends the built-in fields in their fixed order.
void AddBuiltInFilterFields(TFilterFlds& fields);
