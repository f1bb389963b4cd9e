/*
 * Saves an object as markers and typed values on a binary stream, and reads the same layout back.
 * Saving is driven by the object: SaveToStream stores the stream, and the virtual SaveValues then
 * calls the property writers, which reach the stream through that stored pointer. Loading is
 * driven by the data: a marker loop picks a property or a sub-object list and passes what it reads
 * to the virtual operations. Values of most types carry no length, so writer and reader must agree
 * on the exact bytes of each type.
 */
#include "Library/Utils/objects/StreamObject.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/lists/LibList.h"

TStreamObject::TStreamObject(const TCvClassInfo& cls) : TObjectBase(cls) {}

TStreamObject::~TStreamObject() = default;

const TCvClassInfo& TStreamObject::StaticClassInfo() {
    static const TCvClassInfo info(TCvClassInfo::Of<TStreamObject>{}, "TStreamObject",
                                   &TObjectBase::StaticClassInfo(), {});
    return info;
}

void TStreamObject::AssignNewId() {
    CvGuard("TStreamObject.AssignNewId failed: ", [&] { NewGuid(Id); });
}

// Reached when no override handles the destination's class. The source is the one asked, so a
// class that can be copied overrides AssignTo and may pass destinations it does not know up to
// here for the error.
void TStreamObject::AssignTo(TStreamObject& dest) const {
    throw ECvPlainError("Cannot assign a " + ClassName() + " to a " + dest.ClassName());
}

void TStreamObject::Assign(const TStreamObject& source) {
    source.AssignTo(*this);
}

TGUID TStreamObject::GetId() const {
    return Id;
}

void TStreamObject::SetId(const TGUID& id) {
    Id = id;
}

bool TStreamObject::GetModified() const {
    return FModified;
}

QString TStreamObject::DebugInfo() {
    return CvGuard("TStreamObject.DebugInfo failed: ", [&] { return GetDebugInfo(); });
}

QString TStreamObject::GetDebugInfo() {
    return ClassName();
}

// Writes both fields directly, so an override of SetModified is not told. Afterwards the object
// counts as unchanged and as already present in the database.
void TStreamObject::ClearAllSaveInfo() {
    FModified = false;
    NeedsInsert = false;
}

void TStreamObject::SetModified(bool value) {
    FModified = value;
}

// By the time this throws, SaveToStream has written the object start and the class name, so the
// stream is left with an unfinished object. A class with nothing to save still needs an empty
// override.
void TStreamObject::SaveValues() {
    throw ECvPlainError("You must override SaveValues for this to work !");
}

// A class without an override fails on the first such property in its data. An override can simply
// return for a name it does not know, because the value has already been taken from the stream.
void TStreamObject::PropRead(const QString& /*name*/, const QVariant& /*value*/) {
    throw ECvPlainError("You must override PropRead for this to work !");
}

void TStreamObject::PropReadBlob(const QString& /*name*/, const QByteArray& /*bytes*/) {
    throw ECvPlainError("You must override PropReadBlob for this to work !");
}

void TStreamObject::PropReadIdList(const QString& /*name*/, TIdList*& /*list*/) {
    throw ECvPlainError("You must override PropReadIdList for this to work !");
}

void TStreamObject::NewSubObject(const QString& /*className*/, TObjectStream& /*stream*/) {
    throw ECvPlainError("Need to override NewSubObjectMethod for class: " + ClassName());
}

void TStreamObject::LoadFromCvQuery(TCvQuery& /*query*/) {}

QString TStreamObject::GetSQLInsert(TCvDB& /*db*/) {
    return {};
}

QString TStreamObject::GetSQLUpdate(TCvDB& /*db*/) {
    return {};
}

QString TStreamObject::GetSQLDelete() {
    return {};
}

// ---- Saving -------------------------------------------------------------------------------

void TStreamObject::SaveToStream(TObjectStream& stream) {
    CvGuard("TStreamObject.SaveToStream failed: ", [&] {
        // Set before anything is written, because the writers take no stream argument. The pointer
        // stays set on return, and the save flags are not touched: a modified object still reports
        // itself modified after saving.
        Stream = &stream;
        WriteObjectStart();
        SaveValues();
        WriteObjectEnd();
    });
}

TObjectStream& TStreamObject::Out() {
    // Stream is null until the first save or load, so a writer called on a fresh object fails here
    // instead of dereferencing null.
    if (!Stream) {
        throw ECvPlainError("No object stream to write to");
    }
    return *Stream;
}

void TStreamObject::WriteObjectStart() {
    CvGuard("TStreamObject.WriteObjectStart failed: ", [&] {
        Out().WriteByte(smObjectStart);
        Out().WriteString(QLatin1StringView(ClassType().Name));
    });
}

void TStreamObject::WriteObjectEnd() {
    CvGuard("TStreamObject.WriteObjectEnd failed: ", [&] { Out().WriteByte(smObjectEnd); });
}

void TStreamObject::StartSubObjects() {
    CvGuard("TStreamObject.StartSubObjects failed: ", [&] { Out().WriteByte(smSubObjectsStart); });
}

void TStreamObject::EndSubObjects() {
    CvGuard("TStreamObject.EndSubObjects failed: ", [&] { Out().WriteByte(smSubObjectsEnd); });
}

void TStreamObject::SaveSubObject(TStreamObject& child) {
    // The child writes its own start, name and end markers to the same stream. This belongs
    // between StartSubObjects and EndSubObjects, since LoadFromStream rejects an object start that
    // stands directly among an object's items.
    CvGuard("TStreamObject.SaveSubObject failed: ", [&] { child.SaveToStream(Out()); });
}

void TStreamObject::WritePropStart() {
    CvGuard("TStreamObject.WritePropStart failed: ", [&] { Out().WriteByte(smPropStart); });
}

void TStreamObject::WriteName(QAnyStringView name) {
    CvGuard("TStreamObject.WriteName failed: ", [&] { Out().WriteString(name); });
}

void TStreamObject::WriteType(quint8 type) {
    CvGuard("TStreamObject.WriteType failed: ", [&] { Out().WriteByte(type); });
}

void TStreamObject::WritePropEnd() {
    CvGuard("TStreamObject.WritePropEnd failed: ", [&] { Out().WriteByte(smPropEnd); });
}

namespace {

// Runs a property writer: start marker, name and type, the value, end marker.
template <class F>
void WriteProperty(TStreamObject& object, QAnyStringView name, TStreamPropType type, F&& value) {
    // For example, WriteBoolean("Hidden", true) gives smPropStart, the text "Hidden", sptBoolean,
    // the byte 1 and smPropEnd.
    object.WritePropStart();
    object.WriteName(name);
    object.WriteType(type);
    // The pointer cannot be null here: WritePropStart has already gone through Out, which throws
    // without a stream.
    value(*object.Stream);
    object.WritePropEnd();
}

} // namespace

void TStreamObject::WriteString(QAnyStringView name, QAnyStringView text) {
    CvGuard("TStreamObject.WriteString failed: ", [&] {
        // An omitted text never reaches PropRead, so after loading the field holds whatever it
        // held before.
        if (!text.isEmpty()) {
            WriteProperty(*this, name, sptString, [&](TObjectStream& s) { s.WriteString(text); });
        }
    });
}

// Unlike an empty text or a date of 0, a number is written even when it is 0, so loading replaces
// a non-zero default.
void TStreamObject::WriteInt(QAnyStringView name, qint32 value) {
    CvGuard("TStreamObject.WriteInt failed: ",
            [&] { WriteProperty(*this, name, sptInteger, [&](TObjectStream& s) { s.WriteInt(value); }); });
}

void TStreamObject::WriteBoolean(QAnyStringView name, bool value) {
    CvGuard("TStreamObject.WriteBoolean failed: ", [&] {
        WriteProperty(*this, name, sptBoolean, [&](TObjectStream& s) { s.WriteByte(value ? 1 : 0); });
    });
}

void TStreamObject::WriteDate(QAnyStringView name, TDateTime value) {
    CvGuard("TStreamObject.WriteDate failed: ", [&] {
        // Only exactly 0 is dropped; a value such as 0.5 is still written.
        if (value != 0) {
            WriteProperty(*this, name, sptDate, [&](TObjectStream& s) { s.WriteDate(value); });
        }
    });
}

void TStreamObject::WriteSingle(QAnyStringView name, float value) {
    CvGuard("TStreamObject.WriteSingle failed: ",
            [&] { WriteProperty(*this, name, sptSingle, [&](TObjectStream& s) { s.WriteSingle(value); }); });
}

void TStreamObject::WriteDouble(QAnyStringView name, double value) {
    CvGuard("TStreamObject.WriteDouble failed: ",
            [&] { WriteProperty(*this, name, sptDouble, [&](TObjectStream& s) { s.WriteDouble(value); }); });
}

void TStreamObject::WriteRecord(QAnyStringView name, const void* bytes, qint32 count) {
    WriteBlob(name, bytes, count);
}

void TStreamObject::WriteRecord(QAnyStringView name, const QByteArray& bytes) {
    WriteBlob(name, bytes.constData(), bytes.size());
}

// The count is 64 bits wide so that a large array meets the limit before the cast to 32 bits.
// Narrowing first would turn 4294967297 bytes into 1.
void TStreamObject::WriteBlob(QAnyStringView name, const void* bytes, qint64 count) {
    CvGuard("TStreamObject.WriteRecord failed: ", [&] {
        // Readers refuse a size of 0, so an empty blob is left out like an empty text.
        if (count < kMinStreamBlobSize) {
            return;
        }
        if (count > kMaxStreamBlobSize) {
            throw ECvPlainError("Blob of " + QString::number(count) + " bytes is larger than the " +
                                QString::number(kMaxStreamBlobSize) + " a stream can hold");
        }
        WriteProperty(*this, name, sptBlob, [&](TObjectStream& s) {
            s.WriteInt(qint32(count));
            s.WriteData(bytes, count);
        });
    });
}

void TStreamObject::WriteIdList(QAnyStringView name, const TIdList& list) {
    CvGuard("TStreamObject.WriteIdList failed: ", [&] {
        if (list.GetCount() == 0) {
            return;
        }
        // The count comes first, then 16 bytes per entry: three GUIDs follow the count 3 as 48
        // bytes.
        WriteProperty(*this, name, sptIdList, [&](TObjectStream& s) {
            s.WriteInt(list.GetCount());
            for (const auto& item : list) {
                s.WriteGuid(item.Guid);
            }
        });
    });
}

void TStreamObject::WriteIdObjList(QAnyStringView name, const TIdList& list) {
    CvGuard("TStreamObject.WriteIdObjList failed: ", [&] {
        if (list.GetCount() == 0) {
            return;
        }
        // Each entry takes 20 bytes, 16 for the GUID and 4 for the value. ReadIdListValue depends
        // on this size and order.
        WriteProperty(*this, name, sptIdObjList, [&](TObjectStream& s) {
            s.WriteInt(list.GetCount());
            for (const auto& item : list) {
                s.WriteGuid(item.Guid);
                s.WriteInt(TIdList::ObjectToValue(item.Object));
            }
        });
    });
}

// ---- Loading ------------------------------------------------------------------------------

void TStreamObject::LoadFromStream(TObjectStream& stream) {
    CvGuard("TStreamObject.LoadFromStream failed: ", [&] {
        Stream = &stream;
        const TObjectStream::TNesting nesting(stream);
        // The next marker is read straight after each item, so whatever handles an item must leave
        // the stream exactly behind its last byte.
        for (quint8 marker = stream.ReadByte(); marker != smObjectEnd; marker = stream.ReadByte()) {
            if (marker == smSubObjectsStart) {
                ReadSubObjects();
            } else if (marker == smPropStart) {
                ReadProperty(stream);
            } else {
                // An unexpected marker gives no length to skip by, so the load cannot continue
                // past it.
                throw ECvPlainError("Error reading property start");
            }
        }
        // Straight to the field: an override of SetModified may reach the owner.
        FModified = false;
    });
}

void TStreamObject::ReadProperty(TObjectStream& stream) {
    const QString name = stream.ReadString();
    const quint8 type = stream.ReadByte();
    switch (type) {
    case sptString:
        PropRead(name, stream.ReadString());
        break;
    case sptInteger:
        PropRead(name, stream.ReadInt());
        break;
    case sptBoolean:
        PropRead(name, stream.ReadBoolean());
        break;
    case sptDate:
        PropRead(name, stream.ReadDate());
        break;
    case sptStrings:
        // The property writers above do not produce this type, but it is accepted on loading and
        // reaches PropRead as one comma text.
        PropRead(name, stream.ReadStrings());
        break;
    case sptSingle:
        PropRead(name, stream.ReadSingle());
        break;
    case sptDouble:
        PropRead(name, stream.ReadDouble());
        break;
    case sptBlob: {
        const qint32 size = stream.ReadInt();
        // Checked before the bytes are requested, so a damaged size cannot ask for a negative or
        // oversized buffer.
        if (size < kMinStreamBlobSize || size > kMaxStreamBlobSize) {
            throw ECvPlainError("Unable to load BLOB ..  RecSize is bad: " + QString::number(size));
        }
        PropReadBlob(name, stream.ReadBytes(size));
        break;
    }
    case sptIdList:
        ReadIdListValue(stream, name, false);
        break;
    case sptIdObjList:
        ReadIdListValue(stream, name, true);
        break;
    default:
        throw ECvPlainError("Unknown datatype on Property: " + name + " Vtype=" + QString::number(type));
    }
    // Catches a value that did not end where its type says, before stray bytes are taken for the
    // next item's marker.
    if (stream.ReadByte() != smPropEnd) {
        throw ECvPlainError("Error reading property end");
    }
}

void TStreamObject::ReadIdListValue(TObjectStream& stream, const QString& name, bool withValues) {
    // The argument is the size of one entry in bytes: 16 for a GUID, plus 4 when a value follows
    // it.
    const qint32 count = stream.ReadCount(withValues ? 20 : 16);
    TIdList* list = nullptr;
    PropReadIdList(name, list);
    if (list) {
        // Entries are added to those already in the list, which is not cleared here: 5 held and 3
        // read ask for room for 8.
        list->CheckSize(list->GetCount() + count);
    }
    for (qint32 i = 0; i < count; ++i) {
        // Read even when there is no list to fill, otherwise the check for the property's end
        // marker would meet GUID bytes.
        const TGUID guid = stream.ReadGuid();
        const qint32 value = withValues ? stream.ReadInt() : 0;
        if (list) {
            list->AddObjectValue(guid, value);
        }
    }
}

void TStreamObject::ReadSubObjects() {
    CvGuard("TStreamObject.ReadSubObjects failed: ", [&] {
        // Uses the stream that LoadFromStream stored, so Stream must be set before a direct call.
        TObjectStream& stream = Out();
        for (quint8 marker = stream.ReadByte(); marker != smSubObjectsEnd; marker = stream.ReadByte()) {
            // Anything but an object start between the list's markers is skipped.
            if (marker == smObjectStart) {
                // NewSubObject must consume the child through its end marker. If it returned
                // early, this loop would take the child's remaining bytes for markers. Overrides
                // compare against upper-case names, whatever case the writer used.
                NewSubObject(stream.ReadString().toUpper(), stream);
            }
        }
    });
}

// ---- Unknown objects ----------------------------------------------------------------------

TUnknownObject::TUnknownObject() : TStreamObject(StaticClassInfo()) {}

const TCvClassInfo& TUnknownObject::StaticClassInfo() {
    static const TCvClassInfo info(TCvClassInfo::Of<TUnknownObject>{}, "TUnknownObject",
                                   &TStreamObject::StaticClassInfo(), {});
    return info;
}

// Nothing that was read is kept, so saving such an object writes just an empty frame under the
// name TUnknownObject.
void TUnknownObject::SaveValues() {}

void TUnknownObject::PropRead(const QString& /*name*/, const QVariant& /*value*/) {}

void TUnknownObject::PropReadBlob(const QString& /*name*/, const QByteArray& /*bytes*/) {}

void TUnknownObject::PropReadIdList(const QString& /*name*/, TIdList*& list) {
    list = nullptr;
}

// Each child is read by a temporary of its own, whatever its class, so the calls nest as deep as
// the children do in the data.
void TUnknownObject::NewSubObject(const QString& /*className*/, TObjectStream& stream) {
    CvGuard("TUnknownObject.NewSubObject failed: ", [&] { LoadUnknownObject(stream); });
}

void LoadUnknownObject(TObjectStream& stream) {
    CvGuard("LoadUnknownObject failed: ", [&] {
        TUnknownObject unknown;
        unknown.LoadFromStream(stream);
    });
}
