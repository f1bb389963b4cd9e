#pragma once
// GUID lists and the hash tables the picture model finds its records with.
//
// TIdList: an ordered list of GUIDs, each with an object reference or a 32-bit number, stored as
// comma text (the album, sub-album and archive memberships of a picture). The hash tables index
// pictures and albums by upper-cased text, GUID or 64-bit size, map GUIDs to GUIDs, and queue work
// for the background threads. None of them owns the objects it holds, and none holds a lock.
//
// Failures are plain exceptions (ECvPlainError, not ECvException) whose message begins
// "TIdList.<Operation>: ", "<Table>.<Operation>: " or, for the work queue, "Fifo.<Operation>: ".
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/lists/HashChains.h"
#include "Library/Utils/core/lists/LibGuid.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <vector>

// The GUID of a text, wrapped in braces when it lacks its opening one; the null GUID for an empty
// or malformed text. Never raises.
void StrToGuidDef(const QString& text, TGUID& guid);
TGUID StrToGuidDef(const QString& text);

struct TGuidItem {
    TGUID Guid;
    void* Object = nullptr;
};
using TGuidArray = std::vector<TGuidItem>;

class TIdList {
public:
    explicit TIdList(int capacity = 0);
    ~TIdList();
    TIdList(const TIdList& other);
    TIdList& operator=(const TIdList& other);
    TIdList(TIdList&& other) noexcept;
    TIdList& operator=(TIdList&& other) noexcept;

    void CheckSize(int required);
    int AddObject(const TGUID& guid, void* object);
    int Add(const TGUID& guid) { return AddObject(guid, nullptr); }
    int AddStrObject(const QString& text, void* object);
    int AddStr(const QString& text) { return AddStrObject(text, nullptr); }
    void Assign(const TIdList& other);
    // Appends the GUIDs of a comma text; empty and malformed items add the null GUID.
    void LoadFromCommaList(const QString& text);
    void CopyToStringList(QStringList& list) const;
    QString AsCommaList() const;

    QString GetStrItem(int index) const;
    TGUID GetGuid(int index) const;
    void* GetObject(int index) const;
    void SetGuid(int index, const TGUID& guid);
    void SetObject(int index, void* object);
    int GetCount() const { return int(FItems.size()); }
    int GetCapacity() const { return int(FItems.capacity()); }

    // Removes the pair by moving the last pair into its place: the order changes.
    void Delete(int index);
    // Empties the list and releases its array; the objects are not freed.
    void Clear();
    // Frees the object of every pair as a T, then clears.
    template <class T> void ClearAndFreeObjects() {
        PlainGuard("TIdList.ClearAndFreeObjects: ", [&] {
            for (TGuidItem& item : FItems) {
                delete static_cast<T*>(item.Object);
                item.Object = nullptr;
            }
            Clear();
        });
    }

    // Index of the first pair with the GUID, or -1.
    int IndexOf(const TGUID& guid) const;
    int IndexOfStr(const QString& text) const;

    // Some lists keep a 32-bit number in the object slot (a picture's sequence in an album, as the
    // bits of a float); the stream writes exactly those 32 bits.
    int AddObjectValue(const TGUID& guid, qint32 value) { return AddObject(guid, ValueToObject(value)); }
    qint32 GetObjectValue(int index) const { return ObjectToValue(GetObject(index)); }
    void SetObjectValue(int index, qint32 value) { SetObject(index, ValueToObject(value)); }
    static void* ValueToObject(qint32 value) {
        return reinterpret_cast<void*>(static_cast<quintptr>(static_cast<quint32>(value)));
    }
    static qint32 ObjectToValue(const void* object) {
        return static_cast<qint32>(static_cast<quint32>(reinterpret_cast<quintptr>(object)));
    }

    TGuidArray::const_iterator begin() const { return FItems.begin(); }
    TGuidArray::const_iterator end() const { return FItems.end(); }

private:
    struct TIndex;
    void CheckIndex(const char* prefix, int index) const;
    void DropIndex() const;
    void IndexAdded(const TGUID& guid, int index);
    void IndexDeleting(int index);
    const TIndex* EnsureIndex() const;

    TGuidArray FItems;
    // Built on the first IndexOf of a long list, so membership tests on large lists are O(1);
    // published atomically so concurrent readers of an unchanging list stay safe.
    mutable std::atomic<TIndex*> FIndex{nullptr};
};

// ---------------------------------------------------------------------------------------------
// Hash table entries. Next and Hash lead every entry; the rest are the fields callers read.

struct TFastHashItem {
    TFastHashItem* Next = nullptr;
    quint32 Hash = 0;
    QString Key; // upper-cased unless the table is case-sensitive
    void* Value = nullptr;
};

struct TNonUniqueHashItem {
    TNonUniqueHashItem* Next = nullptr;
    quint32 Hash = 0;
    TGUID Guid;
    void* Obj = nullptr;
    qint64 Key = 0;
};

struct TIdMapHashItem {
    TIdMapHashItem* Next = nullptr;
    quint32 Hash = 0;
    TGUID Key;
    TGUID Value;
};

struct TIdHashItem {
    TIdHashItem* Next = nullptr;
    quint32 Hash = 0;
    TGUID Guid;
    void* Obj = nullptr;
};

struct TIdHashFifoItem {
    TIdHashFifoItem* Next = nullptr;
    quint32 Hash = 0;
    TIdHashFifoItem* FifoNext = nullptr; // toward the end of the queue
    TIdHashFifoItem* FifoPrev = nullptr; // toward the front
    TGUID Guid;
    void* Obj = nullptr;
};

// Text to object. Keys compare after upper-casing a to z only (other letters keep their case).
// Several entries may share a key; the newest is found first.
class TFastStringHash {
public:
    // caseSensitive keeps keys as they are, for names that must compare exactly (Linux file paths).
    explicit TFastStringHash(int bucketCount, bool caseSensitive = false);
    virtual ~TFastStringHash();

    void Add(const QString& key, void* value);
    TFastHashItem** Find(const QString& key);
    void* ValueOf(const QString& key) const;
    void Remove(const QString& key);
    void Clear();
    int Count() const { return int(FChains.Count()); }
    // Room for count entries at once, for loads that know their size.
    void Reserve(int count) { FChains.Reserve(size_t(std::max(count, 0))); }
    virtual quint32 HashOf(QStringView key) const;

private:
    bool KeyMatches(const TFastHashItem& e, quint32 hash, QStringView key) const;
    THashChains<TFastHashItem> FChains;
    bool FCaseSensitive;
};

// 64-bit key (a file size) to many (GUID, object) entries.
class TNonUniqueHash {
public:
    explicit TNonUniqueHash(int bucketCount);
    virtual ~TNonUniqueHash();

    void Add(const TGUID& guid, void* obj, qint64 key);
    // The entries of one key, newest first: FindFirst, then FindNext until null.
    TNonUniqueHashItem* FindFirst(qint64 key) const;
    TNonUniqueHashItem* FindNext(const TNonUniqueHashItem* entry) const;
    // The link of the first entry of the key's chain with the GUID (the entry's own key is not compared).
    TNonUniqueHashItem** Find(const TGUID& guid, qint64 key);
    void Remove(const TGUID& guid, qint64 key);
    void Clear();
    int Count() const { return int(FChains.Count()); }
    // Room for count entries at once, for loads that know their size.
    void Reserve(int count) { FChains.Reserve(size_t(std::max(count, 0))); }
    virtual quint32 HashOf(qint64 key) const;

private:
    THashChains<TNonUniqueHashItem> FChains;
};

// GUID to GUID.
class TIdMapHash {
public:
    explicit TIdMapHash(int bucketCount);
    virtual ~TIdMapHash();

    void Add(const TGUID& key, const TGUID& value);
    TIdMapHashItem** Find(const TGUID& key);
    // The value of the newest entry with the key, or the null GUID.
    void ValueOf(const TGUID& key, TGUID& value) const;
    TGUID ValueOf(const TGUID& key) const;
    void Clear();
    int Count() const { return int(FChains.Count()); }
    virtual quint32 HashOf(const TGUID& key) const;

private:
    THashChains<TIdMapHashItem> FChains;
};

// GUID to object; one GUID may hold several objects.
class TIdHash {
public:
    explicit TIdHash(int bucketCount);
    virtual ~TIdHash();

    // Fails with "Duplicate entry added to IDHash: {...}" when the GUID's newest object is this one.
    void Add(const TGUID& guid, void* obj);
    TIdHashItem** Find(const TGUID& guid, const void* obj);
    TIdHashItem** Find(const TGUID& guid);
    void* ValueOf(const TGUID& guid) const;
    void Remove(const TGUID& guid, const void* obj);
    void Clear();
    int Count() const { return int(FChains.Count()); }
    // Room for count entries at once, for loads that know their size.
    void Reserve(int count) { FChains.Reserve(size_t(std::max(count, 0))); }
    virtual quint32 HashOf(const TGUID& guid) const;

private:
    THashChains<TIdHashItem> FChains;
};

// Work queue keyed by GUID for the views' background threads: requests join at the end, urgent ones
// at the front, workers take them from the front; nothing is evicted. Callers add a GUID only when
// ValueOf says it is absent, and call it under their own lock.
class TIdHashFifo {
public:
    explicit TIdHashFifo(int bucketCount);
    virtual ~TIdHashFifo();

    // Empties the queue; the objects are not freed.
    void Clear();
    // Empties the queue and frees each entry's object as a T.
    template <class T> void ClearAndFreeObjects() {
        ClearEntries([](TIdHashFifoItem* e) { delete static_cast<T*>(e->Obj); });
    }
    bool IsEmpty() const { return !FifoFront && !FifoEnd; }
    int Count() const { return int(FChains.Count()); }

    void AddToFront(const TGUID& guid, void* obj);
    void AddToEnd(const TGUID& guid, void* obj);
    TIdHashFifoItem** Find(const TGUID& guid);
    void* ValueOf(const TGUID& guid) const;
    void Remove(const TGUID& guid);
    void* PopFifo();
    void* PopFifoAndId(TGUID& guid);
    void* MoveToFront(const TGUID& guid);
    virtual quint32 HashOf(const TGUID& guid) const;

    TIdHashFifoItem* FifoFront = nullptr;
    TIdHashFifoItem* FifoEnd = nullptr;

private:
    template <class F> void ClearEntries(F&& beforeFree) {
        PlainGuard("Fifo.Clear: ", [&] {
            FifoFront = nullptr;
            FifoEnd = nullptr;
            FChains.Clear(beforeFree);
        });
    }
    TIdHashFifoItem* NewEntry(const TGUID& guid, void* obj);
    void LinkAtFront(TIdHashFifoItem* x);
    void RemoveFifoLink(TIdHashFifoItem* x);
    void RemoveEntry(TIdHashFifoItem** link);
    void* PopFront(TGUID& guid);
    static QString DescribeEntry(const TIdHashFifoItem* x);

    THashChains<TIdHashFifoItem> FChains;
};
