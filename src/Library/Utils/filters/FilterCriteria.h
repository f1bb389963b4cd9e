#pragma once
// One rule of a picture filter: a field, an operation and its operands. The enumerations'
// numbers are stored in filter_criteria and their names in the object stream and in XML, so
// neither may change. Criteria belong to their filter (TPicFilter). Failures of this module
// are plain exceptions (ECvPlainError) with the routine's prefix.
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/lists/LibList.h"
#include "Library/Utils/objects/StreamObject.h"

#include <QString>
#include <QStringList>

#include <memory>

class TXMLNode;

enum TFilterFldType : quint8 {
    fdcEstimatedDate,
    fdcPictureDate,
    fdcFiledate,
    fdcCaption,
    fdcFilename,
    fdcKeyword,
    fdcPublished,
    fdcAlbumGroup,
    fdcRating,
    fdcPicId,
    fdcFilesize,
    fdcArchivedDeleted,
    fdcExifOrientation,
    fdcFileType,
    fdcLastArchiveDate,
    fdcMergeAction,
    fdcNewFlag,
    fdcComment,
    fdcAuthor,
    fdcCopyright,
    fdcPicDirId,
    fdcIsOnline,
    fdcBatchId,
    fdcAlbum,
    fdcGroup,
    fdcCameraMake,
    fdcCameraModel,
    fdcIsHidden,
    fdcGPSLocation,
    fdcEXIF,
    fdcIPTC,
    fdcXMP,
    fdcPhotoStream,
};
inline constexpr int FilterFldTypeCount = fdcPhotoStream + 1;

enum TFilterOperation : quint8 {
    fdoIs,
    fdoIsNot,
    fdoIsInLast,
    fdoIsNotInLast,
    fdoIsInRange,
    fdoContains,
    fdoDoesNotContain,
    fdoStartsWith,
    fdoEndsWith,
    fdoIsGreaterThan,
    fdoIsLessThan,
    fdoIsDefined,
    fdoIsNotDefined,
};
inline constexpr int FilterOperationCount = fdoIsNotDefined + 1;

enum TFilterOperationGroup : quint8 {
    fdgAlbumGroupIds,
    fdgSimpleString,
    fdgRating,
    fdgDate,
    fdgInList,
    fdgFilename,
    fdgFiletype,
    fdgSize,
    fdgKeywords,
    fdgOrientation,
    fdgGPSLocation,
    fdgNumeric,
    fdgStringArrayList,
};
inline constexpr int FilterOperationGroupCount = fdgStringArrayList + 1;

// Enumeration names ("fdcCaption") and back. An unknown name gives fdcEstimatedDate, fdoIs or
// fdgSimpleString; the Try forms tell whether the name was known. Names compare without case.
QString FilterFldTypeName(TFilterFldType value);
QString FilterOperationName(TFilterOperation value);
QString FilterOperationGroupName(TFilterOperationGroup value);
TFilterFldType StrToFilterFldType(const QString& name);
TFilterOperation StrToFilterOperation(const QString& name);
TFilterOperationGroup StrToFilterOperationGroup(const QString& name);
bool TryStrToFilterFldType(const QString& name, TFilterFldType& value);
bool TryStrToFilterOperationGroup(const QString& name, TFilterOperationGroup& value);
// Values read as numbers (database rows); out of range gives the same defaults.
TFilterFldType FilterFldTypeOf(int value);
TFilterOperation FilterOperationOf(int value);
TFilterOperationGroup FilterOperationGroupOf(int value);

// The words of descriptions: "Caption ", "is not ", ...; empty for the metadata fields.
QString FilterFldTypeLabel(TFilterFldType value);
QString FilterOperationWords(TFilterOperation value);

// Field types whose operands are GUIDs.
bool IsIdFieldType(TFilterFldType type);

// Date operands as people and older releases wrote them: the locale's short date (written with
// four-digit years), an ISO date or a day number. False for anything else.
bool TryReadDateOperand(const QString& text, TDateTime& date);

class TFilterCriteria : public TStreamObject {
public:
    TFilterCriteria();
    ~TFilterCriteria() override;
    static const TCvClassInfo& StaticClassInfo();

    using TStreamObject::Assign;
    void Assign(const TFilterCriteria& other);

    void AddOperand(const QString& text);
    void AddDAteOperand(TDateTime date);
    void AddIdOperand(const TGUID& guid);
    void UpdateOperand(int index, const QString& text);
    void RemoveIdOperand(int index);
    void ClearOperands();

    int GetOperandCount() const;
    int GetIdOperandCount() const;
    QString GetOperand(int index) const;
    // The upper-case copy of operand index; empty out of range.
    const QString& GetUpperOperand(int index) const;
    TGUID GetIDOperand(int index) const;
    int IndexOfIdOperand(const TGUID& guid) const;
    bool HasOperand(const QString& text) const;
    bool HasIdOperands() const { return IsIdFieldType(FldType); }
    QString GetOperandsText() const;
    void SetOperandsText(const QString& text);

    QString AsString() const;
    // Returned by reference so that matching a picture allocates nothing.
    const QString& AsUpperString() const;
    int AsInteger() const;
    double AsFloat() const;
    // Operand 0 upper-cased as a list: for fdcKeyword split as keywords, else as comma text.
    // Built on first use and kept until the operands change.
    const QStringList& AsStringList() const;
    TDateTime Date1() const;
    TDateTime Date2() const;
    qint64 Size1() const;
    qint64 Size2() const;

    QString GetValidationError() const;
    QString Description() const;

    void SetXMLNode(TXMLNode& node);
    void CreateXMLNodes(TXMLNode& parent) const;

    void SaveValues() override;
    void PropRead(const QString& name, const QVariant& value) override;

    TFilterFldType FldType = fdcEstimatedDate;
    TFilterOperation Operation = fdoIs;
    // Change the operands through the operations above, so that the converted values kept
    // for matching follow them.
    QStringList Operands;
    QStringList UpperOperands;
    TIdList IdOperands;
    QString Name;
    TFilterOperationGroup OperationGroup = fdgAlbumGroupIds;

private:
    struct TDateCache {
        bool Done = false;
        TDateTime Value = 0;
    };
    void ReplaceOperandsFromCommaText(const QString& text);
    void DropCaches();
    TDateTime CachedDate(int index, TDateCache& cache) const;
    qint64 SizeOperand(int index) const;

    mutable std::unique_ptr<QStringList> FStringListCache;
    mutable TDateCache FDate1;
    mutable TDateCache FDate2;
    struct TNumberCache {
        bool IntegerDone = false;
        bool FloatDone = false;
        int Integer = 0;
        double Float = 0;
    };
    mutable TNumberCache FNumbers;
};
