#include "Library/Utils/core/lists/LibList.h"

#include "Library/Utils/core/lists/CommaText.h"

#include <QHash>

void StrToGuidDef(const QString& text, TGUID& guid) {
    ClearGuid(guid);
    if (text.isEmpty()) {
        return;
    }
    try {
        if (text.front() == u'{') {
            TryStringToGuid(text, guid);
        } else {
            TryStringToGuid(u'{' + text + u'}', guid);
        }
    } catch (...) {
        // Text that is no GUID reads as the null GUID.
        ClearGuid(guid);
    }
}

TGUID StrToGuidDef(const QString& text) {
    TGUID g;
    StrToGuidDef(text, g);
    return g;
}

// ---------------------------------------------------------------------------------------------
// TIdList

namespace {
// Lists shorter than this are searched directly; a scan of a few dozen GUIDs beats a hash lookup.
constexpr int IndexThreshold = 32;

[[noreturn]] void RaiseBadIndex(const char* prefix, int index) {
    throw ECvPlainError(QString::fromUtf8(prefix) + QStringLiteral("IdList.GetGuid (BadNdx): ") +
                        QString::number(index));
}
} // namespace

// First index and number of occurrences of each GUID.
struct TIdList::TIndex {
    struct Slot {
        int First;
        int Count;
    };
    QHash<TGUID, Slot> Slots;
};

TIdList::TIdList(int capacity) {
    PlainGuard("TIdList.Create: ", [&] { FItems.reserve(size_t(std::max(capacity, 0))); });
}

TIdList::~TIdList() {
    DropIndex();
}

TIdList::TIdList(const TIdList& other) : FItems(other.FItems) {}

TIdList& TIdList::operator=(const TIdList& other) {
    Assign(other);
    return *this;
}

TIdList::TIdList(TIdList&& other) noexcept : FItems(std::move(other.FItems)) {
    FIndex.store(other.FIndex.exchange(nullptr));
}

TIdList& TIdList::operator=(TIdList&& other) noexcept {
    if (this != &other) {
        DropIndex();
        FItems = std::move(other.FItems);
        other.FItems.clear();
        FIndex.store(other.FIndex.exchange(nullptr));
    }
    return *this;
}

void TIdList::CheckSize(int required) {
    PlainGuard("TIdList.CheckSize: ", [&] {
        const size_t cap = FItems.capacity();
        if (size_t(required) > cap) {
            // Doubling keeps appends amortised O(1) for long lists and small lists small.
            FItems.reserve(std::max(size_t(required), cap * 2));
        }
    });
}

int TIdList::AddObject(const TGUID& guid, void* object) {
    return PlainGuard("TIdList.AddObject: ", [&] {
        CheckSize(GetCount() + 1);
        FItems.push_back({guid, object});
        const int index = GetCount() - 1;
        IndexAdded(guid, index);
        return index;
    });
}

int TIdList::AddStrObject(const QString& text, void* object) {
    return AddObject(StrToGuidDef(text), object);
}

void TIdList::Assign(const TIdList& other) {
    PlainGuard("TIdList.Assign: ", [&] {
        if (&other == this) {
            return;
        }
        Clear();
        CheckSize(other.GetCount());
        for (const TGuidItem& item : other.FItems) {
            AddObject(item.Guid, item.Object);
        }
    });
}

void TIdList::LoadFromCommaList(const QString& text) {
    PlainGuard("TIdList.LoadFromCommaList: ", [&] {
        const QStringList items = SplitCommaText(text);
        CheckSize(GetCount() + int(items.size()));
        for (const QString& item : items) {
            AddStrObject(item, nullptr);
        }
    });
}

void TIdList::CopyToStringList(QStringList& list) const {
    PlainGuard("TIdList.CopyToStringList: ", [&] {
        list.clear();
        list.reserve(GetCount());
        for (const TGuidItem& item : FItems) {
            list.append(GuidToString(item.Guid));
        }
    });
}

QString TIdList::AsCommaList() const {
    return PlainGuard("TIdList.AsCommaList: ", [&] {
        QString result;
        result.reserve(FItems.size() * 39);
        for (const TGuidItem& item : FItems) {
            if (!result.isEmpty()) {
                result.append(u',');
            }
            result.append(GuidToString(item.Guid));
        }
        return result;
    });
}

void TIdList::CheckIndex(const char* prefix, int index) const {
    if (index < 0 || index >= GetCount()) {
        RaiseBadIndex(prefix, index);
    }
}

QString TIdList::GetStrItem(int index) const {
    CheckIndex("TIdList.GetStrItem: ", index);
    return GuidToString(FItems[size_t(index)].Guid);
}

TGUID TIdList::GetGuid(int index) const {
    CheckIndex("TIdList.GetGuid: ", index);
    return FItems[size_t(index)].Guid;
}

void* TIdList::GetObject(int index) const {
    CheckIndex("TIdList.GetObject: ", index);
    return FItems[size_t(index)].Object;
}

void TIdList::SetGuid(int index, const TGUID& guid) {
    CheckIndex("TIdList.SetGuid: ", index);
    FItems[size_t(index)].Guid = guid;
    DropIndex();
}

void TIdList::SetObject(int index, void* object) {
    CheckIndex("TIdList.SetObject: ", index);
    FItems[size_t(index)].Object = object;
}

void TIdList::Delete(int index) {
    CheckIndex("TIdList.Delete: ", index);
    IndexDeleting(index);
    if (size_t(index) + 1 < FItems.size()) {
        FItems[size_t(index)] = FItems.back();
    }
    FItems.pop_back();
}

void TIdList::Clear() {
    DropIndex();
    TGuidArray().swap(FItems);
}

int TIdList::IndexOf(const TGUID& guid) const {
    if (GetCount() < IndexThreshold) {
        for (size_t i = 0; i < FItems.size(); ++i) {
            if (FItems[i].Guid == guid) {
                return int(i);
            }
        }
        return -1;
    }
    return PlainGuard("TIdList.IndexOf: ", [&] {
        const TIndex* index = EnsureIndex();
        const auto it = index->Slots.constFind(guid);
        return it == index->Slots.cend() ? -1 : it->First;
    });
}

int TIdList::IndexOfStr(const QString& text) const {
    return IndexOf(StrToGuidDef(text));
}

void TIdList::DropIndex() const {
    delete FIndex.exchange(nullptr);
}

const TIdList::TIndex* TIdList::EnsureIndex() const {
    if (TIndex* index = FIndex.load(std::memory_order_acquire)) {
        return index;
    }
    auto* built = new TIndex;
    built->Slots.reserve(GetCount());
    for (size_t i = 0; i < FItems.size(); ++i) {
        auto it = built->Slots.find(FItems[i].Guid);
        if (it == built->Slots.end()) {
            built->Slots.insert(FItems[i].Guid, {int(i), 1});
        } else {
            ++it->Count;
        }
    }
    TIndex* expected = nullptr;
    if (!FIndex.compare_exchange_strong(expected, built, std::memory_order_acq_rel)) {
        delete built; // another reader published the same index first
        return expected;
    }
    return built;
}

void TIdList::IndexAdded(const TGUID& guid, int index) {
    TIndex* idx = FIndex.load(std::memory_order_relaxed);
    if (!idx) {
        return;
    }
    auto it = idx->Slots.find(guid);
    if (it == idx->Slots.end()) {
        idx->Slots.insert(guid, {index, 1});
    } else {
        ++it->Count;
    }
}

// Keeps the index right for Delete (index): the pair at index goes, the last pair moves into its place.
void TIdList::IndexDeleting(int index) {
    TIndex* idx = FIndex.load(std::memory_order_relaxed);
    if (!idx) {
        return;
    }
    const TGUID gone = FItems[size_t(index)].Guid;
    auto it = idx->Slots.find(gone);
    if (it == idx->Slots.end() || it->Count != 1) {
        DropIndex(); // duplicates: where the next one lies is not known; rebuild on demand
        return;
    }
    idx->Slots.erase(it);
    const int last = GetCount() - 1;
    if (index < last) {
        auto moved = idx->Slots.find(FItems[size_t(last)].Guid);
        moved->First = std::min(moved->First, index);
    }
}

// ---------------------------------------------------------------------------------------------
// Hashes

namespace {

// FNV-1a over the UTF-16 units, one step per unit. Rotating by two bits and xoring each
// character, as the older tables did, leaves file paths that differ only in a few digits (a
// camera's numbered folders and files) with a fraction of distinct hashes.
constexpr quint32 kFnvOffset = 2166136261u;
constexpr quint32 kFnvPrime = 16777619u;

constexpr char16_t UpperAscii(char16_t c) {
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

QString UpperAsciiText(QStringView key) {
    QString result(key.size(), Qt::Uninitialized);
    QChar* out = result.data();
    for (qsizetype i = 0; i < key.size(); ++i) {
        out[i] = UpperAscii(key[i].unicode());
    }
    return result;
}

} // namespace

// TFastStringHash ------------------------------------------------------------------------------

TFastStringHash::TFastStringHash(int bucketCount, bool caseSensitive)
    : FChains("TFastStringHash.Create: ", bucketCount), FCaseSensitive(caseSensitive) {}

TFastStringHash::~TFastStringHash() = default;

quint32 TFastStringHash::HashOf(QStringView key) const {
    quint32 h = kFnvOffset;
    for (const QChar c : key) {
        h = (h ^ (FCaseSensitive ? c.unicode() : UpperAscii(c.unicode()))) * kFnvPrime;
    }
    return h;
}

bool TFastStringHash::KeyMatches(const TFastHashItem& e, quint32 hash, QStringView key) const {
    if (e.Hash != hash || e.Key.size() != key.size()) {
        return false;
    }
    if (FCaseSensitive) {
        return QStringView(e.Key) == key;
    }
    const QChar* stored = e.Key.constData();
    for (qsizetype i = 0; i < key.size(); ++i) {
        if (stored[i].unicode() != UpperAscii(key[i].unicode())) {
            return false;
        }
    }
    return true;
}

void TFastStringHash::Add(const QString& key, void* value) {
    PlainGuard("TFastStringHash.Add: ", [&] {
        QString stored = FCaseSensitive ? key : UpperAsciiText(key);
        auto* e = FChains.New();
        e->Hash = HashOf(key);
        e->Key = std::move(stored);
        e->Value = value;
        FChains.Insert(e);
    });
}

TFastHashItem** TFastStringHash::Find(const QString& key) {
    const quint32 h = HashOf(key);
    return FChains.FindLink(h, [&](const TFastHashItem& e) { return KeyMatches(e, h, key); });
}

void* TFastStringHash::ValueOf(const QString& key) const {
    const quint32 h = HashOf(key);
    const TFastHashItem* e =
        FChains.FindEntry(h, [&](const TFastHashItem& x) { return KeyMatches(x, h, key); });
    return e ? e->Value : nullptr;
}

void TFastStringHash::Remove(const QString& key) {
    TFastHashItem** link = Find(key);
    if (*link) {
        FChains.Free(FChains.Unlink(link));
    }
}

void TFastStringHash::Clear() {
    FChains.Clear([](TFastHashItem*) {});
}

// TNonUniqueHash -------------------------------------------------------------------------------

TNonUniqueHash::TNonUniqueHash(int bucketCount) : FChains("TNonUniqueHash.Create: ", bucketCount) {}

TNonUniqueHash::~TNonUniqueHash() = default;

quint32 TNonUniqueHash::HashOf(qint64 key) const {
    return quint32(quint64(key));
}

void TNonUniqueHash::Add(const TGUID& guid, void* obj, qint64 key) {
    PlainGuard("TNonUniqueHash.Add: ", [&] {
        auto* e = FChains.New();
        e->Hash = HashOf(key);
        e->Guid = guid;
        e->Obj = obj;
        e->Key = key;
        FChains.Insert(e);
    });
}

TNonUniqueHashItem* TNonUniqueHash::FindFirst(qint64 key) const {
    return FChains.FindEntry(HashOf(key), [&](const TNonUniqueHashItem& e) { return e.Key == key; });
}

TNonUniqueHashItem* TNonUniqueHash::FindNext(const TNonUniqueHashItem* entry) const {
    if (!entry) {
        return nullptr;
    }
    TNonUniqueHashItem* e = entry->Next;
    while (e && e->Key != entry->Key) {
        e = e->Next;
    }
    return e;
}

TNonUniqueHashItem** TNonUniqueHash::Find(const TGUID& guid, qint64 key) {
    return FChains.FindLink(HashOf(key), [&](const TNonUniqueHashItem& e) { return e.Guid == guid; });
}

void TNonUniqueHash::Remove(const TGUID& guid, qint64 key) {
    TNonUniqueHashItem** link = Find(guid, key);
    if (*link) {
        FChains.Free(FChains.Unlink(link));
    }
}

void TNonUniqueHash::Clear() {
    FChains.Clear([](TNonUniqueHashItem*) {});
}

// TIdMapHash -----------------------------------------------------------------------------------

TIdMapHash::TIdMapHash(int bucketCount) : FChains("TIdMapHash.Create: ", bucketCount) {}

TIdMapHash::~TIdMapHash() = default;

quint32 TIdMapHash::HashOf(const TGUID& key) const {
    return GuidHashOf(key);
}

void TIdMapHash::Add(const TGUID& key, const TGUID& value) {
    PlainGuard("TIdMapHash.Add: ", [&] {
        auto* e = FChains.New();
        e->Hash = HashOf(key);
        e->Key = key;
        e->Value = value;
        FChains.Insert(e);
    });
}

TIdMapHashItem** TIdMapHash::Find(const TGUID& key) {
    const quint32 h = HashOf(key);
    return FChains.FindLink(h, [&](const TIdMapHashItem& e) { return e.Hash == h && e.Key == key; });
}

void TIdMapHash::ValueOf(const TGUID& key, TGUID& value) const {
    const quint32 h = HashOf(key);
    const TIdMapHashItem* e =
        FChains.FindEntry(h, [&](const TIdMapHashItem& x) { return x.Hash == h && x.Key == key; });
    value = e ? e->Value : NullGuid;
}

TGUID TIdMapHash::ValueOf(const TGUID& key) const {
    TGUID value;
    ValueOf(key, value);
    return value;
}

void TIdMapHash::Clear() {
    FChains.Clear([](TIdMapHashItem*) {});
}

// TIdHash --------------------------------------------------------------------------------------

TIdHash::TIdHash(int bucketCount) : FChains("TIdHash.Create: ", bucketCount) {}

TIdHash::~TIdHash() = default;

quint32 TIdHash::HashOf(const TGUID& guid) const {
    return GuidHashOf(guid);
}

void TIdHash::Add(const TGUID& guid, void* obj) {
    PlainGuard("TIdHash.Add: ", [&] {
        if (ValueOf(guid) == obj) {
            throw ECvPlainError(QStringLiteral("Duplicate entry added to IDHash: ") + GuidToString(guid));
        }
        auto* e = FChains.New();
        e->Hash = HashOf(guid);
        e->Guid = guid;
        e->Obj = obj;
        FChains.Insert(e);
    });
}

TIdHashItem** TIdHash::Find(const TGUID& guid, const void* obj) {
    const quint32 h = HashOf(guid);
    return FChains.FindLink(
        h, [&](const TIdHashItem& e) { return e.Hash == h && e.Obj == obj && e.Guid == guid; });
}

TIdHashItem** TIdHash::Find(const TGUID& guid) {
    const quint32 h = HashOf(guid);
    return FChains.FindLink(h, [&](const TIdHashItem& e) { return e.Hash == h && e.Guid == guid; });
}

void* TIdHash::ValueOf(const TGUID& guid) const {
    const quint32 h = HashOf(guid);
    const TIdHashItem* e =
        FChains.FindEntry(h, [&](const TIdHashItem& x) { return x.Hash == h && x.Guid == guid; });
    return e ? e->Obj : nullptr;
}

void TIdHash::Remove(const TGUID& guid, const void* obj) {
    TIdHashItem** link = Find(guid, obj);
    if (*link) {
        FChains.Free(FChains.Unlink(link));
    }
}

void TIdHash::Clear() {
    FChains.Clear([](TIdHashItem*) {});
}

// TIdHashFifo ----------------------------------------------------------------------------------

TIdHashFifo::TIdHashFifo(int bucketCount) : FChains("Fifo.Create: ", bucketCount) {}

TIdHashFifo::~TIdHashFifo() = default;

quint32 TIdHashFifo::HashOf(const TGUID& guid) const {
    return GuidHashOf(guid);
}

void TIdHashFifo::Clear() {
    ClearEntries([](TIdHashFifoItem*) {});
}

TIdHashFifoItem* TIdHashFifo::NewEntry(const TGUID& guid, void* obj) {
    auto* x = FChains.New();
    x->Hash = HashOf(guid);
    x->Guid = guid;
    x->Obj = obj;
    FChains.Insert(x);
    return x;
}

void TIdHashFifo::LinkAtFront(TIdHashFifoItem* x) {
    if (!FifoFront && !FifoEnd) {
        x->FifoNext = nullptr;
        x->FifoPrev = nullptr;
        FifoFront = x;
        FifoEnd = x;
    } else if (FifoFront && FifoEnd) {
        x->FifoNext = FifoFront;
        FifoFront->FifoPrev = x;
        x->FifoPrev = nullptr;
        FifoFront = x;
    } else {
        throw ECvPlainError(QStringLiteral("List messed up"));
    }
}

void TIdHashFifo::AddToFront(const TGUID& guid, void* obj) {
    PlainGuard("Fifo.AddToFront: ", [&] { LinkAtFront(NewEntry(guid, obj)); });
}

void TIdHashFifo::AddToEnd(const TGUID& guid, void* obj) {
    PlainGuard("Fifo.AddToEnd: ", [&] {
        TIdHashFifoItem* x = NewEntry(guid, obj);
        x->FifoNext = nullptr;
        if (FifoEnd) {
            FifoEnd->FifoNext = x;
            x->FifoPrev = FifoEnd;
            FifoEnd = x;
        } else {
            x->FifoPrev = nullptr;
            FifoFront = x;
            FifoEnd = x;
        }
    });
}

TIdHashFifoItem** TIdHashFifo::Find(const TGUID& guid) {
    const quint32 h = HashOf(guid);
    return FChains.FindLink(h, [&](const TIdHashFifoItem& e) { return e.Hash == h && e.Guid == guid; });
}

void* TIdHashFifo::ValueOf(const TGUID& guid) const {
    const quint32 h = HashOf(guid);
    const TIdHashFifoItem* e =
        FChains.FindEntry(h, [&](const TIdHashFifoItem& x) { return x.Hash == h && x.Guid == guid; });
    return e ? e->Obj : nullptr;
}

QString TIdHashFifo::DescribeEntry(const TIdHashFifoItem*) {
    return QStringLiteral("?");
}

void TIdHashFifo::RemoveFifoLink(TIdHashFifoItem* x) {
    PlainGuard("Fifo.RemoveFifoLink: ", [&] {
        if (x == FifoFront) {
            if (x == FifoEnd) {
                FifoFront = nullptr;
                FifoEnd = nullptr;
            } else {
                FifoFront = x->FifoNext;
                FifoFront->FifoPrev = nullptr;
            }
        } else if (x == FifoEnd) {
            FifoEnd = x->FifoPrev;
            FifoEnd->FifoNext = nullptr;
        } else if (!x->FifoPrev) {
            throw ECvPlainError(QStringLiteral("bad link 1: ") + DescribeEntry(x));
        } else if (!x->FifoNext) {
            throw ECvPlainError(QStringLiteral("bad link 2: ") + DescribeEntry(x));
        } else {
            x->FifoPrev->FifoNext = x->FifoNext;
            x->FifoNext->FifoPrev = x->FifoPrev;
        }
        x->FifoNext = nullptr;
        x->FifoPrev = nullptr;
    });
}

void TIdHashFifo::RemoveEntry(TIdHashFifoItem** link) {
    RemoveFifoLink(*link);
    FChains.Free(FChains.Unlink(link));
}

void TIdHashFifo::Remove(const TGUID& guid) {
    PlainGuard("Fifo.Remove: ", [&] {
        TIdHashFifoItem** link = Find(guid);
        if (*link) {
            RemoveEntry(link);
        }
    });
}

void* TIdHashFifo::PopFront(TGUID& guid) {
    ClearGuid(guid);
    if (!FifoFront) {
        if (FifoEnd) {
            throw ECvPlainError(QStringLiteral("Front=nil but end isnt"));
        }
        return nullptr;
    }
    TIdHashFifoItem* front = FifoFront;
    void* obj = front->Obj;
    guid = front->Guid;
    // Take the front entry itself off, not merely the newest entry with its GUID.
    RemoveEntry(FChains.FindLink(front->Hash, [&](const TIdHashFifoItem& e) { return &e == front; }));
    return obj;
}

void* TIdHashFifo::PopFifoAndId(TGUID& guid) {
    return PlainGuard("Fifo.PopFifoAndId: ", [&] { return PopFront(guid); });
}

void* TIdHashFifo::PopFifo() {
    TGUID guid;
    return PlainGuard("Fifo.PopFifo: ", [&] { return PopFront(guid); });
}

void* TIdHashFifo::MoveToFront(const TGUID& guid) {
    return PlainGuard("Fifo.MoveToFront: ", [&]() -> void* {
        TIdHashFifoItem** link = Find(guid);
        TIdHashFifoItem* x = *link;
        if (!x) {
            return nullptr;
        }
        RemoveFifoLink(x);
        LinkAtFront(x);
        return x->Obj;
    });
}
