#pragma once
// A picture filter: a named list of criteria joined all by AND or all by OR. Smart albums keep
// one as their rule; views, searches, device sync, exports and the screen saver build them to
// select pictures. Stored in the tables filters and filter_criteria, in the object stream, as
// the XML element PICFILT and as XML text. Owned by its album, settings object or caller; it
// owns its criteria. Failures are plain exceptions with the routine's prefix.
#include "Library/Utils/filters/FilterCriteria.h"

#include <memory>
#include <vector>

class TCvDB;

// Runs "delete from filter_criteria ..." and "delete from filters ..." for the filter's GUID.
void DeleteFilterFromDb(TCvDB* db, const TGUID& id);
// The date in the user's short date format, always with a four-digit year; empty for 0.
QString FormatDateForEdit(TDateTime date);

class TPicFilter : public TStreamObject {
public:
    TPicFilter();
    ~TPicFilter() override;
    static const TCvClassInfo& StaticClassInfo();

    using TStreamObject::Assign;
    void Assign(const TPicFilter& other);

    TGUID GetFiltId() const { return Id; }
    void SetFiltId(const TGUID& id) { Id = id; }
    QString GetFiltIdStr() const;
    // Raises on text that is not a GUID.
    void SetFiltIdStr(const QString& text);

    bool IsEmpty() const { return Criteria.empty(); }
    int CriteriaCount() const { return int(Criteria.size()); }
    TFilterCriteria* GetCriteria(int index) const { return Criteria[std::size_t(index)].get(); }
    void ClearCriteria();

    TFilterCriteria* AddCriteria();
    TFilterCriteria* AddCriteria(TFilterFldType type, TFilterOperation operation, const QString& operand);
    TFilterCriteria* AddCriteria(TFilterFldType type, TFilterOperation operation, const QString& operand,
                                 const QString& name, TFilterOperationGroup group);
    TFilterCriteria* AddDateCriteria(TFilterFldType type, TFilterOperation operation, TDateTime date);
    TFilterCriteria* AddIdCriteria(TFilterFldType type, TFilterOperation operation, const TGUID& guid);
    TFilterCriteria* AddOnlineCriteria();
    TFilterCriteria* AddBatchCriteria(const TGUID& batchId);
    // Pictures directly in the folder, or in it and below it.
    TFilterCriteria* AddFiltDir(const QString& folder);
    TFilterCriteria* AddFiltSubDirs(const QString& folder);
    // A date of 0 is "none"; neither date removes the type's criteria.
    void SetStartEndPicDates(TFilterFldType type, TDateTime startDate, TDateTime endDate);

    TFilterCriteria* LocateCriteriaByFldType(TFilterFldType type) const;
    TFilterCriteria* LocateCriteriaByFldTypeAndOperation(TFilterFldType type,
                                                         TFilterOperation operation) const;
    void RemoveCriteriaByFldType(TFilterFldType type);
    void RemoveEstimatedDateCriteria() { RemoveCriteriaByFldType(fdcEstimatedDate); }
    bool HasAlbumGroupCriteria() const { return LocateCriteriaByFldType(fdcAlbumGroup) != nullptr; }

    QString Description() const;

    void LoadFromDb(TCvDB* db, const TGUID& id);
    void AddUpdToDb(TCvDB* db);

    // Adds a PICFILT element to the node; reads one (failures end the reading silently).
    void CreateXMLNodes(TXMLNode& node) const;
    void SetXMLNode(TXMLNode& node);
    // Empty for a filter without criteria, else an indented XML document "PicFilter".
    QString GetAsString() const;
    void SetAsString(const QString& text);

    void SaveValues() override;
    void PropRead(const QString& name, const QVariant& value) override;
    void NewSubObject(const QString& className, TObjectStream& stream) override;

    QString Name;
    bool AllAnds = true;
    // Lets pictures the folder explorer merely shows (TPict::Browsed) through; only the
    // explorer's own filters set it. Not stored.
    bool IncludesBrowsed = false;
    std::vector<std::unique_ptr<TFilterCriteria>> Criteria;

private:
    TFilterCriteria* FolderCriteria(TFilterOperation operation, const QString& folder, const char* mode);
};
