/*
 * Moves deletion and archive records between memory and storage, and picks the picture to keep
 * from a set of duplicates. Both record types write their fields as named values in SaveValues and
 * take them back one at a time in PropRead, so the names in the two methods must agree. Archive
 * records can also travel as rows of the archives table and as XML nodes, with the archive id as
 * the row's key. The duplicate set takes no part in storage: it holds borrowed picture pointers
 * and compares them in one pass.
 */
#include "Library/Utils/library/DeletedRecords.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/objects/LibXML.h"
#include "Library/Utils/pict/Pict.h"

// ---- TDelObject -------------------------------------------------------------------------------

TDelObject::TDelObject() : TStreamObject(StaticClassInfo()) {}

// The function-local static is built on the first call, and its initializer calls the base's
// StaticClassInfo, so the parent's record exists before this one refers to it.
const TCvClassInfo& TDelObject::StaticClassInfo() {
    static const TCvClassInfo info(TCvClassInfo::Of<TDelObject>{}, "TDelObject",
                                   &TStreamObject::StaticClassInfo(), {});
    return info;
}

void TDelObject::Assign(const TStreamObject& source) {
    CvGuard("DelObject.Assign: ", [&] {
        // The pointer form of the cast gives null for a source of another type, which is then left
        // to the base class. For a matching source the base Assign is not called, so a field added
        // to the class must be added to the copies below.
        const auto* other = dynamic_cast<const TDelObject*>(&source);
        if (!other) {
            TStreamObject::Assign(source);
            return;
        }
        FObjId = other->FObjId;
        FObjType = other->FObjType;
        FDeleteDate = other->FDeleteDate;
        FObjName = other->FObjName;
    });
}

// The id is written as text and PropRead parses it back, so a change of format has to be made on
// both sides.
void TDelObject::SaveValues() {
    CvGuard("DelObject.SaveValues : ", [&] {
        WriteString(u"OBJID", GuidToString(FObjId));
        WriteString(u"OBJTYP", FObjType);
        WriteDate(u"DATE", FDeleteDate);
        WriteString(u"OBJNAME", FObjName);
    });
}

// Called with one name and value at a time, so the order of the values does not matter. An unknown
// name is ignored, and a field whose name does not come up keeps its current value.
void TDelObject::PropRead(const QString& name, const QVariant& value) {
    CvGuard("DelObject.PropRead : ", [&] {
        if (name == u"OBJID") {
            FObjId = ParseGuid(value.toString());
        } else if (name == u"OBJTYP") {
            FObjType = value.toString();
        } else if (name == u"DATE") {
            FDeleteDate = value.toDouble();
        } else if (name == u"OBJNAME") {
            FObjName = value.toString();
        }
    });
}

// ---- TArchiveObject ---------------------------------------------------------------------------

TArchiveObject::TArchiveObject() : TStreamObject(StaticClassInfo()) {}

const TCvClassInfo& TArchiveObject::StaticClassInfo() {
    static const TCvClassInfo info(TCvClassInfo::Of<TArchiveObject>{}, "TArchiveObject",
                                   &TStreamObject::StaticClassInfo(), {});
    return info;
}

void TArchiveObject::Assign(const TStreamObject& source) {
    CvGuard("ArchiveObject.Assign: ", [&] {
        const auto* other = dynamic_cast<const TArchiveObject*>(&source);
        if (!other) {
            TStreamObject::Assign(source);
            return;
        }
        FArchiveId = other->FArchiveId;
        FVolumeName = other->FVolumeName;
        FCreateDate = other->FCreateDate;
        FDescr = other->FDescr;
    });
}

void TArchiveObject::SaveValues() {
    CvGuard("ArchiveObject.SaveValues: ", [&] {
        WriteString(u"GUID", FArchiveId);
        WriteString(u"VOL", FVolumeName);
        WriteDate(u"DATE", FCreateDate);
        WriteString(u"DESCR", FDescr);
    });
}

void TArchiveObject::PropRead(const QString& name, const QVariant& value) {
    CvGuard("ArchiveObject.PropRead : ", [&] {
        if (name == u"GUID") {
            // Unlike the id of a deletion record, this one stays a string and is not parsed, so it
            // comes back exactly as the text given.
            FArchiveId = value.toString();
        } else if (name == u"VOL") {
            FVolumeName = value.toString();
        } else if (name == u"DATE") {
            FCreateDate = value.toDouble();
        } else if (name == u"DESCR") {
            FDescr = value.toString();
        }
    });
}

void TArchiveObject::LoadFromCvQuery(TCvQuery& query) {
    CvGuard("ArchiveObject.LoadFromCvQuery: ", [&] {
        FArchiveId = query.FieldByName(QStringLiteral("archive_id"))->GetAsString();
        FVolumeName = query.FieldByName(QStringLiteral("archive_name"))->GetAsString();
        FCreateDate = query.FieldByName(QStringLiteral("create_dt"))->GetAsDateTime();
        FDescr = query.FieldByName(QStringLiteral("descr"))->GetAsString();
        // The values came from an existing row, so the record does not need an insert. This is set
        // last, after the four columns have been read.
        NeedsInsert = false;
    });
}

QString TArchiveObject::GetSQLInsert(TCvDB& db) {
    return CvGuard("ArchiveObject.GetSQLInsert: ", [&] {
        return QStringLiteral("insert into archives (archive_id, archive_name, create_dt, descr)") +
               QStringLiteral(" values (") + db.QuotedString(FArchiveId) + u',' +
               db.QuotedString(FVolumeName) + u',' + db.DateForDbSQL(FCreateDate) + u',' +
               db.QuotedString(FDescr) + u')';
    });
}

// The id appears only in the where clause. Changing FArchiveId on a loaded record therefore does
// not rename its row: the statement then addresses whichever row has the new id.
QString TArchiveObject::GetSQLUpdate(TCvDB& db) {
    return CvGuard("ArchiveObject.GetSQLUpdate: ", [&] {
        return QStringLiteral("update archives set ") + QStringLiteral(" archive_name = ") +
               db.QuotedString(FVolumeName) + u',' + QStringLiteral(" create_dt =") +
               db.DateForDbSQL(FCreateDate) + u',' + QStringLiteral(" descr=") + db.QuotedString(FDescr) +
               QStringLiteral(" where archive_id = ") + db.QuotedString(FArchiveId);
    });
}

QString TArchiveObject::GetSQLDelete() {
    return QStringLiteral("delete from archives where archive_id = ") + QuotedString(FArchiveId);
}

void TArchiveObject::AddUpdInDb(TCvDB& db) {
    CvGuard("ArchiveObject.AddUpdInDb: ", [&] {
        db.ExecSQL(GetSQLUpdate(db));
        // The count must be read straight after the update, before another statement runs. For an
        // id not yet in the table the update changes 0 rows, so the insert follows; NeedsInsert is
        // not consulted.
        if (db.LastNumChanges() < 1) {
            db.ExecSQL(GetSQLInsert(db));
        }
        // Reached only when the statements have not thrown, so a failed save leaves both flags as
        // they were.
        NeedsInsert = false;
        SetModified(false);
    });
}

void TArchiveObject::RemoveFromDb(TCvDB& db) {
    CvGuard("ArchiveObject.RemoveFromDb: ", [&] {
        // On a read-only database this does nothing, and the caller gets no sign that the row was
        // kept.
        if (!db.ReadOnly) {
            db.ExecSQL(GetSQLDelete());
        }
    });
}

// The attribute names here are the ones SetXMLNode looks up, so rename them in both places.
void TArchiveObject::CreateXMLNodes(TXMLNode& parent) const {
    CvGuard("ArchiveObject.CreateXMLNodes: ", [&] {
        TXMLNode* node = parent.AddChild(QStringLiteral("ArchObj"));
        node->AddAttribute(QStringLiteral("guid"), FArchiveId);
        node->AddAttribute(QStringLiteral("vol"), FVolumeName);
        node->AddAttribute(QStringLiteral("date"), DateTime2String(FCreateDate));
        node->AddAttribute(QStringLiteral("descr"), FDescr);
    });
}

void TArchiveObject::SetXMLNode(TXMLNode& node) {
    CvGuard("ArchiveObject.SetXMLNode: ", [&] {
        FArchiveId = node.GetAttributeValue(QStringLiteral("guid"));
        FVolumeName = node.GetAttributeValue(QStringLiteral("vol"));
        const QString date = node.GetAttributeValue(QStringLiteral("date"));
        // A missing or empty date becomes 0, the field's default, without going through the text
        // conversion.
        FCreateDate = date.isEmpty() ? 0 : String2DateTime(date);
        FDescr = node.GetAttributeValue(QStringLiteral("descr"));
    });
}

// ---- TDupObject -------------------------------------------------------------------------------

TDupObject::TDupObject(quint8 matchMode) : FMatchMode(matchMode) {}

TPict* TDupObject::ChooseMaster() {
    // A picture in 2 albums, 1 group and no archive scores 3 and beats one in 1 album and 1 group,
    // which scores 2, whatever their dates.
    const auto memberships = [](const TPict* p) {
        return p->FAlbumIds.GetCount() + p->FUserGrps.GetCount() + p->FArchiveIds.GetCount();
    };
    TPict* best = nullptr;
    // Starts below the lowest possible score, so a first picture with no memberships (0) is still
    // taken. Only an empty set leaves best null.
    int bestM = -1;
    for (TPict* p : FPictures) {
        const int m = memberships(p);
        if (m > bestM) {
            best = p;
            // On a tie bestM already holds the right score, so only the pointer may change below.
            // The date comparisons are strict, so of two pictures equal in every respect the
            // earlier in the list stays.
            bestM = m;
        } else if (best && m == bestM) {
            const quint8 published = p->Data.published;
            if (published != best->Data.published && (published == 1 || published == 2)) {
                best = p;
            } else if (p->Data.mod_dt > best->Data.mod_dt) {
                best = p;
            } else if (p->Data.file_create_dt > best->Data.file_create_dt) {
                best = p;
            }
        }
    }
    if (best) {
        best->FIsDup = true;
    }
    return best;
}
