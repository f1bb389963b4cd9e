#pragma once
// TStreamObject: the base of every object that saves itself to the binary object stream (and,
// through the record classes, to database rows). It writes the object, property and sub-object
// framing, hands what it reads to its virtual operations, and carries the object's GUID and
// save state. It is a tracked object (TObjectBase), so that the records built on it show in
// the debug walks and trackers like any tracked object.
//
// A subclass saves itself in SaveValues with the property writers (empty texts, dates of 0,
// empty GUID lists and empty blobs are left out), and reads itself back through PropRead and
// friends by property name, ignoring names it does not know. Values reach PropRead as:
//   text, comma text of a string list -> QString; int32 -> int; boolean -> bool;
//   date-time, float, double -> double.
// Children are written between StartSubObjects and EndSubObjects; NewSubObject creates the
// child of a known class and lets it load itself, and hands any other class to
// LoadUnknownObject, which skips it whole.
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/objects/ObjectBase.h"
#include "Library/Utils/objects/ObjectStream.h"

#include <QAnyStringView>
#include <QByteArray>
#include <QString>
#include <QVariant>

class TCvDB;
class TCvQuery;
class TIdList;

class TStreamObject : public TObjectBase {
public:
    explicit TStreamObject(const TCvClassInfo& cls = StaticClassInfo());
    ~TStreamObject() override;

    static const TCvClassInfo& StaticClassInfo();

    TGUID Id;
    // The stream the object was last saved to or is being loaded from; not owned, and only
    // meaningful while that save or load runs.
    TObjectStream* Stream = nullptr;
    // True until the record has been loaded from or written to the database; record classes
    // choose between their insert and update statements by it.
    bool NeedsInsert = true;

    void AssignNewId();
    void SaveToStream(TObjectStream& stream);
    // Reads the object's items up to and including its end marker; the caller has read the
    // object start and the class name.
    void LoadFromStream(TObjectStream& stream);
    // Reads the sub-objects of a list whose start marker has just been read.
    void ReadSubObjects();

    // The persistent base's assignment: Assign asks the source to AssignTo this object, which
    // fails unless a subclass knows how.
    virtual void AssignTo(TStreamObject& dest) const;
    virtual void Assign(const TStreamObject& source);

    virtual TGUID GetId() const;
    virtual void SetId(const TGUID& id);
    virtual bool GetModified() const;
    virtual QString DebugInfo();
    // A short description of the object; the class name here.
    virtual QString GetDebugInfo();
    virtual void ClearAllSaveInfo();
    virtual void SetModified(bool value);
    virtual void SaveValues();
    virtual void PropRead(const QString& name, const QVariant& value);
    virtual void PropReadBlob(const QString& name, const QByteArray& bytes);
    // Sets list to the object's own GUID list for the names it knows, else leaves it nullptr
    // (the entries are then read and dropped).
    virtual void PropReadIdList(const QString& name, TIdList*& list);
    // className is upper-cased.
    virtual void NewSubObject(const QString& className, TObjectStream& stream);
    // Database slots that record classes fill with their dialect's statements.
    virtual void LoadFromCvQuery(TCvQuery& query);
    virtual QString GetSQLInsert(TCvDB& db);
    virtual QString GetSQLUpdate(TCvDB& db);
    virtual QString GetSQLDelete();

    // Framing.
    void WriteObjectStart();
    void WriteObjectEnd();
    void StartSubObjects();
    void EndSubObjects();
    void SaveSubObject(TStreamObject& child);
    void WritePropStart();
    void WriteName(QAnyStringView name);
    void WriteType(quint8 type);
    void WritePropEnd();

    // Property writers.
    void WriteString(QAnyStringView name, QAnyStringView text);
    void WriteInt(QAnyStringView name, qint32 value);
    void WriteBoolean(QAnyStringView name, bool value);
    void WriteDate(QAnyStringView name, TDateTime value);
    void WriteSingle(QAnyStringView name, float value);
    void WriteDouble(QAnyStringView name, double value);
    // Fails for more than kMaxStreamBlobSize bytes, which no reader would take back.
    void WriteRecord(QAnyStringView name, const void* bytes, qint32 count);
    void WriteRecord(QAnyStringView name, const QByteArray& bytes);
    void WriteIdList(QAnyStringView name, const TIdList& list);
    // Each GUID with the 32-bit value its list keeps in the entry's object slot.
    void WriteIdObjList(QAnyStringView name, const TIdList& list);

private:
    TObjectStream& Out();
    void WriteBlob(QAnyStringView name, const void* bytes, qint64 count);
    void ReadProperty(TObjectStream& stream);
    void ReadIdListValue(TObjectStream& stream, const QString& name, bool withValues);
    bool FModified = false;
};

// Reads an object of a class nobody knows and drops it, with its properties and children.
class TUnknownObject : public TStreamObject {
public:
    TUnknownObject();
    static const TCvClassInfo& StaticClassInfo();

    void SaveValues() override;
    void PropRead(const QString& name, const QVariant& value) override;
    // Blobs and GUID lists are dropped too, so that any unknown object can be skipped.
    void PropReadBlob(const QString& name, const QByteArray& bytes) override;
    void PropReadIdList(const QString& name, TIdList*& list) override;
    void NewSubObject(const QString& className, TObjectStream& stream) override;
};

// Consumes one object whose start and class name have been read.
void LoadUnknownObject(TObjectStream& stream);
