/*
 * Creates, identifies, clears and destroys picture records while keeping each one small.
 * SetUniqueId and AssignGuid write the new id first and then have the owner, if there is one,
 * correct its index from the old id; SetModified reports changes to that same owner. Rare values
 * sit in one optional part: readers get a default while it is missing, and the first non-default
 * write creates it. Repeated texts and keyword lists come from per-thread caches, which need no
 * lock and let records share one buffer through Qt's implicit sharing.
 */
#include "Library/Utils/pict/Pict.h"

#include "Library/Utils/core/LibUtils.h"
#include "Library/Utils/core/errors/DebugOutput.h"
#include "Library/Utils/objects/ObjectDebugData.h"
#include "Library/Utils/pict/PictInternal.h"

#include <QHash>

#include <array>

namespace {

// The text getters return references, so a record without the optional part needs an object that
// outlives the call.
const QString kEmpty;

} // namespace

namespace PictDetail {

// Returns an equal text seen earlier on this thread, so that a copy of the result shares its
// buffer. The reference points into a slot that later calls may overwrite, so copy it before
// calling again.
const QString& Shared(const QString& text) {
    // A few recent texts per thread; records loaded folder by folder hit the first slots.
    constexpr int kSlots = 8;
    thread_local std::array<QString, kSlots> recent;
    thread_local int next = 0;
    if (text.isEmpty()) {
        return kEmpty;
    }
    for (const QString& candidate : recent) {
        if (candidate == text) {
            return candidate;
        }
    }
    QString& slot = recent[std::size_t(next)];
    // Slots are replaced in turn, and a hit does not move the turn: after eight different texts
    // the ninth overwrites slot 0, even if that one was just used.
    next = (next + 1) % kSlots;
    slot = text;
    return slot;
}

// Splits each distinct comma text once per thread and hands out copies that share the list's data
// until one of them is changed. The key is the exact text, so "a,b" and "b,a" are separate
// entries.
QStringList SharedKeywordList(const QString& text) {
    if (text.isEmpty()) {
        return {};
    }
    thread_local QHash<QString, QStringList> lists;
    const auto found = lists.constFind(text);
    if (found != lists.constEnd()) {
        return found.value();
    }
    // Bounds the cache by emptying it whole at 4096 texts; lists already handed out keep their
    // data, as they hold their own reference.
    if (lists.size() >= 4096) {
        lists.clear();
    }
    QStringList list;
    AddCommaTextUnique(text, list);
    lists.insert(text, list);
    return list;
}

} // namespace PictDetail

TPict::TPict() : TRecordBase(StaticClassInfo()) {
    Data.video_frame = -1.0f;
}

TPict::~TPict() {
    // The check must come before the flag is overwritten, or every normal destruction would be
    // reported as a second one.
    CheckCanDestroy();
    FValidPictFlag = kPictDestroyed;
    delete FBitLock.exchange(nullptr);
}

// A destructor cannot refuse; a second destruction or a pointer that is no live record is
// reported to the debugger output instead.
void TPict::CheckCanDestroy() const {
    if (FValidPictFlag == kPictDestroyed) {
        OutputDebugString(QStringLiteral("This TPict has already been destroyed"));
    } else if (FValidPictFlag != kPictValid) {
        OutputDebugString(QStringLiteral("The pointer to this pict is invalid (valid pict flag is wrong)"));
    }
}

const TCvClassInfo& TPict::StaticClassInfo() {
    using C = TPict;
    using namespace Published;
    static const TCvClassInfo info(
        TCvClassInfo::Of<C>{}, "TPict", &TRecordBase::StaticClassInfo(),
        {Property<C>("FileName", &C::FileName, &C::SetFileName), Getter<C>("MemSize", &C::MemSize)});
    return info;
}

std::unique_ptr<TPict> TPict::CreateWithInit(const QString& fileName) {
    return CvGuard("Pict.CreateWithInit: ", [&] {
        auto pict = std::make_unique<TPict>();
        pict->AssignGuid();
        pict->SetFileName(fileName);
        pict->Data.mod_dt = NowUtc();
        return pict;
    });
}

// ---- Identity -----------------------------------------------------------------------------------

TGUID TPict::GetId() const {
    return Data.picture_id;
}

// Unlike SetUniqueId, this itself neither marks the record modified nor calls the owner's
// FixIdIndex.
void TPict::SetId(const TGUID& id) {
    Data.picture_id = id;
    TRecordBase::SetId(id);
}

void TPict::SetModified(bool value) {
    TRecordBase::SetModified(value);
    // The owner hears of each call with true, even when the record was modified already; clearing
    // the flag is not reported.
    if (value && FOwner) {
        FOwner->PictModified(*this);
    }
}

QString TPict::DebugInfo() {
    return TRecordBase::DebugInfo() + QStringLiteral("(TPict) ") + FFileName;
}

QString TPict::GetDebugInfo() {
    return QStringLiteral("(TPict) ") + FFileName;
}

const TCvClassInfo* TPict::GetTypeInfo() const {
    return &StaticClassInfo();
}

void TPict::GetDebugData(const QString& name, TObjectDataItems& items, int index, int depth) {
    TObjectData* entry = TObjectDataItems::AddObjectData(items, TDebugSubject(this), name, index, depth);
    if (!entry) {
        return;
    }
    // "UniqeId" is the key the debug pages have always shown.
    entry->AddString(QStringLiteral("UniqeId"), GetIdStr());
    entry->AddString(QStringLiteral("FileName"), FFileName);
    entry->AddString(QStringLiteral("Caption"), caption);
    entry->AddDateTime(QStringLiteral("PictureDate"), Data.pict_date);
}

void TPict::SetUniqueId(const TGUID& id) {
    CvGuard("Pict.SetUniqueId: ", [&] {
        const TGUID old = Data.picture_id;
        // Giving a first id to a record without one is no modification; only replacing an existing
        // id by a different one is.
        if (!IsNullGuid(old) && old != id) {
            MarkModified();
        }
        Data.picture_id = id;
        // A stored id that is already set stays, so updates still look for the row under it until
        // SetStoredIdToCurrent is called.
        if (IsNullGuid(FStoredId)) {
            FStoredId = id;
        }
        if (FOwner && old != id) {
            // Called after picture_id has changed: the owner gets the old id as an argument and
            // reads the new one from the record.
            FOwner->FixIdIndex(*this, old);
        }
    });
}

void TPict::SetUniqueId(const QString& idText) {
    CvGuard("Pict.SetUniqueId : ", [&] { SetUniqueId(ParseGuid(idText)); });
}

// Replaces the id without marking the record modified and leaves FStoredId alone. The owner is
// called only when there was an old id to replace.
void TPict::AssignGuid() {
    CvGuard("Pict.AssignGuid: ", [&] {
        const TGUID old = Data.picture_id;
        NewGuid(Data.picture_id);
        if (FOwner && !IsNullGuid(old)) {
            FOwner->FixIdIndex(*this, old);
        }
    });
}

QString TPict::GetIdStr() const {
    return GuidToNullString(Data.picture_id);
}

// SetModified comes first, so the owner's PictModified still sees the previous mod_dt.
void TPict::MarkModified() {
    SetModified(true);
    SetModDateNow();
}

void TPict::SetModDateNow() {
    Data.mod_dt = NowUtc();
}

// ---- Values few records have --------------------------------------------------------------------

TPict::TExtra& TPict::Extra() {
    if (!FExtra) {
        FExtra = std::make_unique<TExtra>();
    }
    return *FExtra;
}

// Setting an empty text never creates the optional part, but once the part exists the empty text
// is stored, as it must replace the earlier value.
#define PICT_EXTRA_TEXT(Getter, Setter, Member)                                                              \
    const QString& TPict::Getter() const {                                                                   \
        return FExtra ? FExtra->Member : kEmpty;                                                             \
    }                                                                                                        \
    void TPict::Setter(const QString& value) {                                                               \
        if (FExtra || !value.isEmpty()) {                                                                    \
            Extra().Member = value;                                                                          \
        }                                                                                                    \
    }

PICT_EXTRA_TEXT(TempCopyName, SetTempCopyName, TempCopyName)
PICT_EXTRA_TEXT(MergeDescr, SetMergeDescr, MergeDescr)
PICT_EXTRA_TEXT(MergeDebug, SetMergeDebug, MergeDebug)
PICT_EXTRA_TEXT(Locsub, SetLocsub, Locsub)
PICT_EXTRA_TEXT(OrigExt, SetOrigExt, OrigExt)
PICT_EXTRA_TEXT(FileType, SetFileType, FileType)

#undef PICT_EXTRA_TEXT

#define PICT_EXTRA_VALUE(Type, Getter, Setter, Member)                                                       \
    Type TPict::Getter() const {                                                                             \
        return FExtra ? FExtra->Member : Type();                                                             \
    }                                                                                                        \
    void TPict::Setter(Type value) {                                                                         \
        if (FExtra || value != Type()) {                                                                     \
            Extra().Member = value;                                                                          \
        }                                                                                                    \
    }

using TPictPtr = TPict*;
// The alias is needed because the macro writes Type() for the default, which does not parse with
// "TPict*"; with the alias it yields nullptr.
PICT_EXTRA_VALUE(TPictPtr, MergeMatch, SetMergeMatch, MergeMatch)
PICT_EXTRA_VALUE(TPictPtr, MergeMatch2, SetMergeMatch2, MergeMatch2)
PICT_EXTRA_VALUE(qint32, BuildFailures, SetBuildFailures, BuildFailures)
PICT_EXTRA_VALUE(TDateTime, LastBuildAttempt, SetLastBuildAttempt, LastBuildAttempt)

#undef PICT_EXTRA_VALUE

QString TPict::UpperFolder() const {
    return ExtractFilePath(FFileName).toUpper();
}

const QString& TPict::GetDestFilename() const {
    return FExtra ? FExtra->DestFilename : kEmpty;
}

// Tells "no list yet" (nullptr) from an empty list and creates nothing; EnsureDups creates both
// the part and the list.
std::vector<TPict*>* TPict::Dups() const {
    return FExtra ? FExtra->Dups.get() : nullptr;
}

std::vector<TPict*>& TPict::EnsureDups() {
    TExtra& extra = Extra();
    if (!extra.Dups) {
        extra.Dups = std::make_unique<std::vector<TPict*>>();
    }
    return *extra.Dups;
}

std::array<qint32, 6> TPict::StreamSizes() const {
    return FExtra ? FExtra->StreamSizes : std::array<qint32, 6>{};
}

void TPict::SetStreamSizes(const std::array<qint32, 6>& sizes) {
    if (FExtra || sizes != std::array<qint32, 6>{}) {
        Extra().StreamSizes = sizes;
    }
}

// Makes the mutex on first use without another lock. Acquire and release ordering ensure that a
// thread seeing the pointer also sees a fully constructed mutex. The mutex lives until the
// record's destructor, so nobody may hold it by then.
std::mutex& TPict::BitLock() {
    std::mutex* lock = FBitLock.load(std::memory_order_acquire);
    if (!lock) {
        auto* made = new std::mutex;
        // On failure compare_exchange_strong loads the other thread's pointer into lock, so both
        // threads return the same mutex.
        if (FBitLock.compare_exchange_strong(lock, made, std::memory_order_acq_rel)) {
            lock = made;
        } else {
            delete made; // another thread made it first; lock holds that one
        }
    }
    return *lock;
}

qint64 TPict::MemSize() const {
    // QString stores two bytes per character, so a capacity of 20 counts as 40 bytes. A buffer
    // shared by several records is counted in full for each.
    const auto text = [](const QString& s) { return qint64(s.capacity()) * 2; };
    qint64 size = sizeof(TPict);
    for (const QString* s :
         {&FFileName, &FOrigFilename, &caption, &author, &comment, &copyright, &camera_make, &camera_model}) {
        size += text(*s);
    }
    for (const QString& keyword : FKeywordList) {
        size += text(keyword) + qint64(sizeof(QString));
    }
    for (const TIdList* list : {&FUserGrps, &FAlbumIds, &FArchiveIds}) {
        size += qint64(list->GetCapacity()) * qint64(sizeof(TGuidItem));
    }
    size += FMetadataBlob.Size();
    if (FExtra) {
        // Counts only the part itself, not the heap memory of its texts and lists.
        size += sizeof(TExtra);
    }
    for (const auto* stream : {&FThumbnailStream, &FPictureStream, &FMetadataStream}) {
        if (*stream) {
            size += (*stream)->data().capacity();
        }
    }
    return size;
}

// ---- Clearing -----------------------------------------------------------------------------------

void TPict::ClearUserData() {
    CvGuard("Pict.ClearUserData: ", [&] {
        FKeywordList.clear();
        caption.clear();
        author.clear();
        comment.clear();
        copyright.clear();
        hidden = false;
        FUserGrps.Clear();
        // With nullptr this does not create the optional part.
        SetMergeMatch(nullptr);
        FAlbumIds.Clear();
        Data.published = 0;
        FreePictureMemory();
        FArchiveIds.Clear();
        SetModDateNow();
    });
}

// Goes further than ClearUserData but leaves the id and the file name in place.
void TPict::Clear() {
    CvGuard("Pict.Clear: ", [&] {
        ClearUserData();
        FreeThumbnailMemory();
        Data.thumbpos = 0;
        FFilteredPos = -1;
        FSelected = false;
        // Must follow ClearUserData, which sets mod_dt to the current time.
        Data.mod_dt = 0;
        exif_upd_req = false;
        Data.file_create_dt = 0;
        SetOrigExt(QString());
    });
}
