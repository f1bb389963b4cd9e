/*
 * Builds a list of picture-selecting criteria in memory and moves it to and from the database,
 * XML, XML text and the object stream. The Add methods append to or reuse entries of one list,
 * Criteria, which owns them, and hand back a plain pointer for the caller to adjust. Each loader
 * makes an empty criterion with AddCriteria and then fills it, so list order is the stored order.
 * The loaders differ in what they clear first: SetAsString empties the list, while LoadFromDb,
 * SetXMLNode and the stream reading add to what is there.
 */
#include "Library/Utils/filters/PicFilter.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/objects/LibXML.h"

#include <algorithm>

// Criteria rows go before the filter row, so a failure between the two statements cannot leave
// criteria whose filter is gone. No transaction is opened here; AddUpdToDb calls this inside its
// own. An id that is not stored deletes nothing.
void DeleteFilterFromDb(TCvDB* db, const TGUID& id) {
    PlainGuard("DeleteFilterFromDb: ", [&] {
        const QString quoted = db->QuotedString(GuidToString(id));
        db->ExecSQL(QStringLiteral("delete from filter_criteria where filter_id = ") + quoted);
        db->ExecSQL(QStringLiteral("delete from filters where filter_id = ") + quoted);
    });
}

// Zero stands for no date and gives an empty text instead of the calendar's day zero.
QString FormatDateForEdit(TDateTime date) {
    return PlainGuard("FormatDateForEdit: ", [&] {
        // The short date of LocaleFormatSettings always has a four-digit year, so that a text
        // stored now reads back the same in any later year or locale.
        return date == 0 ? QString() : DateToStr(date, LocaleFormatSettings());
    });
}

TPicFilter::TPicFilter() : TStreamObject(StaticClassInfo()) {
    AssignNewId();
}

TPicFilter::~TPicFilter() = default;

const TCvClassInfo& TPicFilter::StaticClassInfo() {
    static const TCvClassInfo info(TCvClassInfo::Of<TPicFilter>{}, "TPicFilter",
                                   &TStreamObject::StaticClassInfo(), {});
    return info;
}

// Makes a deep copy: every criterion is created anew here, so the two filters can be changed or
// destroyed independently. The id is copied too, so storing the copy with AddUpdToDb replaces the
// rows of the source filter.
void TPicFilter::Assign(const TPicFilter& other) {
    PlainGuard("PicFilter.Assign : ", [&] {
        // Without this test a self-assignment would destroy its own criteria in ClearCriteria
        // before they could be copied.
        if (&other == this) {
            return;
        }
        Id = other.Id;
        AllAnds = other.AllAnds;
        IncludesBrowsed = other.IncludesBrowsed;
        Name = other.Name;
        ClearCriteria();
        Criteria.reserve(other.Criteria.size());
        for (const auto& source : other.Criteria) {
            AddCriteria()->Assign(*source);
        }
    });
}

QString TPicFilter::GetFiltIdStr() const {
    return GuidToString(Id);
}

// The text is parsed into a local first, so a bad text raises and leaves the current id unchanged.
void TPicFilter::SetFiltIdStr(const QString& text) {
    TGUID id;
    if (!TryStringToGuid(text, id)) {
        throw ECvPlainError(QStringLiteral("'%1' is not a valid GUID value").arg(text));
    }
    Id = id;
}

// Destroys the criteria, so pointers returned earlier by the Add and Locate methods are no longer
// valid. Id, Name and AllAnds stay.
void TPicFilter::ClearCriteria() {
    Criteria.clear();
}

// The returned pointer stays valid while the list grows, because growth moves only the owning
// pointers and not the criteria. It ends when the criterion is removed or the list is cleared.
TFilterCriteria* TPicFilter::AddCriteria() {
    return PlainGuard("PicFilter.AddCriteria : ", [&] {
        Criteria.push_back(std::make_unique<TFilterCriteria>());
        return Criteria.back().get();
    });
}

TFilterCriteria* TPicFilter::AddCriteria(TFilterFldType type, TFilterOperation operation,
                                         const QString& operand) {
    return AddCriteria(type, operation, operand, QString(), fdgSimpleString);
}

// Adds a new criterion on each call, even if one with the same type and operation exists;
// AddIdCriteria is the variant that reuses. The criterion gets exactly one operand, which may be
// an empty text.
TFilterCriteria* TPicFilter::AddCriteria(TFilterFldType type, TFilterOperation operation,
                                         const QString& operand, const QString& name,
                                         TFilterOperationGroup group) {
    return PlainGuard("PicFilter.AddCriteria : ", [&] {
        TFilterCriteria* criteria = AddCriteria();
        criteria->FldType = type;
        criteria->Operation = operation;
        // An empty name falls back to the name of the field type; the short overload relies on
        // this.
        criteria->Name = name.isEmpty() ? FilterFldTypeName(type) : name;
        criteria->OperationGroup = group;
        criteria->AddOperand(operand);
        return criteria;
    });
}

TFilterCriteria* TPicFilter::AddDateCriteria(TFilterFldType type, TFilterOperation operation,
                                             TDateTime date) {
    return PlainGuard("PicFilter.AddDateCriteria : ",
                      [&] { return AddCriteria(type, operation, FormatDateForEdit(date)); });
}

// Collects ids in one criterion per type and operation. Adding ids A and B with the same type and
// operation gives one criterion holding both, not two criteria that AllAnds would then join with
// AND.
TFilterCriteria* TPicFilter::AddIdCriteria(TFilterFldType type, TFilterOperation operation,
                                           const TGUID& guid) {
    return PlainGuard("PicFilter.AddIdCriteria : ", [&] {
        TFilterCriteria* criteria = LocateCriteriaByFldTypeAndOperation(type, operation);
        if (!criteria) {
            criteria = AddCriteria();
            criteria->FldType = type;
            criteria->Operation = operation;
            criteria->OperationGroup = fdgAlbumGroupIds;
        }
        criteria->AddIdOperand(guid);
        return criteria;
    });
}

TFilterCriteria* TPicFilter::AddOnlineCriteria() {
    return AddCriteria(fdcIsOnline, fdoIs, QStringLiteral("Online"));
}

// A second batch joins the operands of the first call's criterion, since the work is done by
// AddIdCriteria.
TFilterCriteria* TPicFilter::AddBatchCriteria(const TGUID& batchId) {
    return AddIdCriteria(fdcBatchId, fdoIs, batchId);
}

// Operand order matters: the folder comes first, the mode second. AddFiltDir passes fdoIs and "1",
// AddFiltSubDirs fdoStartsWith and "0", so a filter can hold one criterion of each kind side by
// side.
TFilterCriteria* TPicFilter::FolderCriteria(TFilterOperation operation, const QString& folder,
                                            const char* mode) {
    return PlainGuard("PicFilter.AddFiltSubDirs : ", [&] {
        TFilterCriteria* criteria = LocateCriteriaByFldTypeAndOperation(fdcFilename, operation);
        if (!criteria) {
            criteria = AddCriteria();
            criteria->FldType = fdcFilename;
            criteria->Operation = operation;
        }
        // A reused criterion drops its old folder, so a second call replaces the folder and does
        // not add another.
        criteria->ClearOperands();
        // The closing delimiter keeps a prefix from running into sibling names: "/pics/a/" is not
        // the start of "/pics/ab/", while "/pics/a" would be.
        criteria->AddOperand(IncludeTrailingPathDelimiter(folder));
        criteria->AddOperand(QLatin1String(mode));
        return criteria;
    });
}

TFilterCriteria* TPicFilter::AddFiltDir(const QString& folder) {
    return FolderCriteria(fdoIs, folder, "1");
}

TFilterCriteria* TPicFilter::AddFiltSubDirs(const QString& folder) {
    return FolderCriteria(fdoStartsWith, folder, "0");
}

// Keeps the date limits of a type in a single criterion and picks its operation from the dates
// given: both make a range with the start as first operand, a start alone gives fdoIsGreaterThan,
// an end alone fdoIsLessThan. If the type has several criteria, only the first is changed, but two
// zero dates remove them all.
void TPicFilter::SetStartEndPicDates(TFilterFldType type, TDateTime startDate, TDateTime endDate) {
    PlainGuard("PicFilter.SetStartEndPicDates : ", [&] {
        if (startDate == 0 && endDate == 0) {
            RemoveCriteriaByFldType(type);
            return;
        }
        TFilterCriteria* criteria = LocateCriteriaByFldType(type);
        if (!criteria) {
            // The operation and the empty operand are placeholders; the steps below replace both.
            criteria = AddDateCriteria(type, fdoIs, 0);
        }
        criteria->ClearOperands();
        if (startDate != 0 && endDate != 0) {
            criteria->Operation = fdoIsInRange;
            criteria->AddDAteOperand(startDate);
            criteria->AddDAteOperand(endDate);
        } else if (startDate != 0) {
            criteria->Operation = fdoIsGreaterThan;
            criteria->AddDAteOperand(startDate);
        } else {
            criteria->Operation = fdoIsLessThan;
            criteria->AddDAteOperand(endDate);
        }
    });
}

// Returns the first match in list order, or null when there is none. The filter keeps ownership of
// the result.
TFilterCriteria* TPicFilter::LocateCriteriaByFldType(TFilterFldType type) const {
    return PlainGuard("PicFilter.LocateCriteriaByFldType : ", [&]() -> TFilterCriteria* {
        for (const auto& criteria : Criteria) {
            if (criteria->FldType == type) {
                return criteria.get();
            }
        }
        return nullptr;
    });
}

// Both values must match, so a range and an exact criterion on the same field are told apart.
TFilterCriteria* TPicFilter::LocateCriteriaByFldTypeAndOperation(TFilterFldType type,
                                                                 TFilterOperation operation) const {
    return PlainGuard("PicFilter.LocateCriteriaByFldTypeAndOperation : ", [&]() -> TFilterCriteria* {
        for (const auto& criteria : Criteria) {
            if (criteria->FldType == type && criteria->Operation == operation) {
                return criteria.get();
            }
        }
        return nullptr;
    });
}

void TPicFilter::RemoveCriteriaByFldType(TFilterFldType type) {
    PlainGuard("PicFilter.RemoveCriteriaByFldType : ", [&] {
        std::erase_if(Criteria, [type](const auto& criteria) { return criteria->FldType == type; });
    });
}

// Brackets appear only when there is something to join: texts A and B give "(A) AND (B)" with
// AllAnds set and "(A) OR (B)" without, while A alone stays plain.
QString TPicFilter::Description() const {
    return PlainGuard("PicFilter.Description: ", [&] {
        if (Criteria.empty()) {
            return QStringLiteral("All pictures and albums");
        }
        const bool bracket = Criteria.size() > 1;
        QStringList parts;
        for (const auto& criteria : Criteria) {
            const QString text = criteria->Description();
            parts << (bracket ? u'(' + text + u')' : text);
        }
        return parts.join(AllAnds ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
    });
}

// Criteria found are appended to those already held, so a reload into a used filter needs
// ClearCriteria first. If the filters table has no row for the id, Name and AllAnds keep their
// values, but the id is still taken over.
void TPicFilter::LoadFromDb(TCvDB* db, const TGUID& id) {
    PlainGuard("PicFilter.LoadFromDb: ", [&] {
        Id = id;
        const QString quoted = db->QuotedString(GuidToString(id));
        {
            // The inner block ends this query's life before the criteria query is made.
            TCvQuery query(db);
            query.GetSQL() << QStringLiteral("select * from filters where filter_id = ") + quoted;
            query.Open();
            if (!query.Eof()) {
                AllAnds = query.FieldByName(QStringLiteral("all_ands"))->GetAsInteger() == 1;
                Name = query.FieldByName(QStringLiteral("filter_name"))->GetAsString();
            }
        }
        TCvQuery query(db);
        // The order by restores the sequence that AddUpdToDb numbered; without it the database may
        // return rows in any order.
        query.GetSQL() << QStringLiteral("select * from filter_criteria where filter_id = ") + quoted +
                              QStringLiteral(" order by criteria_seq");
        query.Open();
        while (!query.Eof()) {
            TFilterCriteria* criteria = AddCriteria();
            criteria->FldType =
                FilterFldTypeOf(query.FieldByName(QStringLiteral("criteria_fld"))->GetAsInteger());
            criteria->Operation =
                FilterOperationOf(query.FieldByName(QStringLiteral("operation"))->GetAsInteger());
            criteria->Name = query.FieldByName(QStringLiteral("name"))->GetAsString();
            criteria->OperationGroup =
                FilterOperationGroupOf(query.FieldByName(QStringLiteral("operation_group"))->GetAsInteger());
            criteria->SetOperandsText(query.FieldByName(QStringLiteral("operands"))->GetAsString());
            query.Next();
        }
    });
}

// Replaces the stored filter as a whole, so one routine serves both new and changed filters, and
// criteria removed in memory vanish from the table too. The caller must not rely on the old rows
// surviving.
void TPicFilter::AddUpdToDb(TCvDB* db) {
    PlainGuard("PicFilter.AddUpdToDb: ", [&] {
        // Delete and insert together: a failed insert must not leave the filter deleted.
        db->StartTransaction();
        try {
            DeleteFilterFromDb(db, Id);
            const QString quotedId = db->QuotedString(GuidToString(Id));
            db->ExecSQL(
                QStringLiteral("insert into filters (filter_id, filter_name, descr, all_ands) values (") +
                quotedId + u',' + db->QuotedString(Name) + u',' + db->QuotedString(QString()) + u',' +
                (AllAnds ? u'1' : u'0') + u')');
            // Raised before use, so the criteria are numbered 1, 2, 3 in list order.
            int seq = 0;
            for (const auto& criteria : Criteria) {
                db->ExecSQL(
                    QStringLiteral("insert into filter_criteria (filter_id, criteria_seq, criteria_fld, "
                                   "operation, operands, name, operation_group) values (") +
                    quotedId + u',' + QString::number(++seq) + u',' + QString::number(criteria->FldType) +
                    u',' + QString::number(criteria->Operation) + u',' +
                    db->QuotedString(criteria->GetOperandsText()) + u',' + db->QuotedString(criteria->Name) +
                    u',' + QString::number(criteria->OperationGroup) + u')');
            }
        } catch (...) {
            // Undoes the delete along with any inserts already made, then passes the error on so
            // that the guard can report it.
            db->Rollback();
            throw;
        }
        db->Commit();
    });
}

void TPicFilter::CreateXMLNodes(TXMLNode& node) const {
    PlainGuard("PicFilter.CreateXMLNodes: ", [&] {
        TXMLNode* element = node.AddChild(QStringLiteral("PICFILT"));
        element->AddAttribute(QStringLiteral("FiltId"), GuidToString(Id));
        element->AddAttribute(QStringLiteral("Name"), Name);
        element->AddAttribute(QStringLiteral("AllAnds"), BooleanToString(AllAnds));
        for (const auto& criteria : Criteria) {
            criteria->CreateXMLNodes(*element);
        }
    });
}

// Every child element is taken as a criterion, whatever its name. The values are read in sequence,
// so an exception at FiltId leaves all that follows unread.
void TPicFilter::SetXMLNode(TXMLNode& node) {
    try {
        Id = ParseGuid(node.GetAttributeValue(QStringLiteral("FiltId")));
        // Any text other than "T" means OR.
        AllAnds = node.GetAttributeValue(QStringLiteral("AllAnds")) == u"T";
        Name = node.GetAttributeValue(QStringLiteral("Name"));
        for (const auto& child : node.Children()) {
            AddCriteria()->SetXMLNode(*child);
        }
    } catch (const std::exception&) {
        // Damaged filters keep what was read.
    }
}

// A filter without criteria gives no text at all, so its id and name do not travel this way.
QString TPicFilter::GetAsString() const {
    return PlainGuard("PicFilter.GetAsString: ", [&] {
        if (Criteria.empty()) {
            return QString();
        }
        TXML xml;
        xml.Root()->SetName(QStringLiteral("PicFilter"));
        CreateXMLNodes(*xml.Root());
        return xml.GetString();
    });
}

// The list is emptied before parsing, so an empty text is a way to clear the criteria; Id, Name
// and AllAnds then stay. The root's name is not checked, only that it has a PICFILT child.
void TPicFilter::SetAsString(const QString& text) {
    try {
        ClearCriteria();
        if (text.isEmpty()) {
            return;
        }
        TXML xml;
        xml.SetString(text);
        if (TXMLNode* element = xml.Root()->ChildByName(QStringLiteral("PICFILT"))) {
            SetXMLNode(*element);
        }
    } catch (const std::exception&) {
        // A damaged text leaves the filter without criteria.
    }
}

// The sub-object section is written only when there are criteria. On loading, the values come back
// through PropRead and the criteria through NewSubObject.
void TPicFilter::SaveValues() {
    PlainGuard("PicFilter.SaveValues : ", [&] {
        WriteString("FILTID", GuidToString(Id));
        WriteString("NAME", Name);
        WriteBoolean("ALLANDS", AllAnds);
        if (!Criteria.empty()) {
            StartSubObjects();
            for (const auto& criteria : Criteria) {
                SaveSubObject(*criteria);
            }
            EndSubObjects();
        }
    });
}

// Names are matched without regard to case, and an unknown name is ignored.
void TPicFilter::PropRead(const QString& name, const QVariant& value) {
    PlainGuard("PicFilter.PropRead : ", [&] {
        const QString key = name.toUpper();
        if (key == u"FILTID") {
            Id = ParseGuid(value.toString());
        } else if (key == u"NAME") {
            Name = value.toString();
        } else if (key == u"ALLANDS") {
            AllAnds = value.toBool();
        }
    });
}

// The class name is compared as it stands, so it must arrive in capitals. Objects of other classes
// are handed to LoadUnknownObject and add no criterion.
void TPicFilter::NewSubObject(const QString& className, TObjectStream& stream) {
    PlainGuard("TPicFilter.NewSubObject: ", [&] {
        if (className == u"TFILTERCRITERIA") {
            AddCriteria()->LoadFromStream(stream);
        } else {
            LoadUnknownObject(stream);
        }
    });
}
