#pragma once
// Bucket chains shared by the hash tables of LibList. Each entry links to the next entry of its chain
// through its Next field and keeps its key's hash; a new entry goes to the head of its chain, so within
// a chain the newest entry comes first. The table owns its entries (never the objects they point at).
//
// Entries come from blocks the table keeps, not one heap allocation each: building the index of a large
// library is dominated by allocation otherwise.
//
// The bucket array doubles when the table holds more entries than buckets, so lookups stay O(1)
// however far a library outgrows the bucket count its caller chose. Growing keeps the relative
// order of the entries of each chain, so "newest first" among equal keys survives it.
#include "Library/Utils/core/errors/CvException.h"

#include <QtGlobal>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

template <class Entry> class THashChains {
public:
    // createPrefix names the owning table's constructor in the failure text. The bucket count is rounded
    // up to a power of two: buckets are picked from the top bits of the hash times a large odd
    // constant, which spreads even the weak rotate-and-xor hashes and needs no division.
    THashChains(const char* createPrefix, int bucketCount) {
        PlainGuard(createPrefix, [&] {
            while ((size_t(1) << FBits) < size_t(std::max(bucketCount, 1))) {
                ++FBits;
            }
            FBuckets.assign(size_t(1) << FBits, nullptr);
        });
    }
    ~THashChains() {
        Clear([](Entry*) {});
    }

    // A new, unlinked entry owned by the table.
    Entry* New() {
        if (!FFree) {
            AddBlock();
        }
        Slot* slot = FFree;
        FFree = slot->NextFree;
        return new (slot->Bytes) Entry();
    }

    // Destroys an entry that is no longer linked.
    void Free(Entry* e) {
        e->~Entry();
        auto* slot = reinterpret_cast<Slot*>(e);
        slot->NextFree = FFree;
        FFree = slot;
    }
    THashChains(const THashChains&) = delete;
    THashChains& operator=(const THashChains&) = delete;

    // The link that heads the chain of a hash.
    Entry** Head(quint32 hash) { return &FBuckets[BucketOf(hash, FBits)]; }

    // The link that holds the first entry of the hash's chain that pred accepts; *link is null when none.
    template <class Pred> Entry** FindLink(quint32 hash, Pred&& pred) {
        Entry** link = Head(hash);
        while (*link && !pred(**link)) {
            link = &(*link)->Next;
        }
        return link;
    }

    template <class Pred> Entry* FindEntry(quint32 hash, Pred&& pred) const {
        Entry* e = FBuckets[BucketOf(hash, FBits)];
        while (e && !pred(*e)) {
            e = e->Next;
        }
        return e;
    }

    // Puts a new entry (its Hash set) at the head of its chain. Links found before become invalid.
    // Never fails: without memory to grow, the chains just get longer.
    void Insert(Entry* e) noexcept {
        if (FCount >= FBuckets.size()) {
            try {
                Grow();
            } catch (...) {
            }
        }
        Entry** head = Head(e->Hash);
        e->Next = *head;
        *head = e;
        ++FCount;
    }

    // Takes the entry a link holds out of its chain and hands it to the caller.
    Entry* Unlink(Entry** link) {
        Entry* e = *link;
        *link = e->Next;
        e->Next = nullptr;
        --FCount;
        return e;
    }

    // Frees every entry after showing it to beforeFree, and the blocks they lived in.
    template <class F> void Clear(F&& beforeFree) {
        for (Entry*& head : FBuckets) {
            Entry* e = head;
            head = nullptr;
            while (e) {
                Entry* next = e->Next;
                beforeFree(e);
                e->~Entry();
                e = next;
            }
        }
        FCount = 0;
        FBlocks.clear();
        FFree = nullptr;
    }

    size_t Count() const { return FCount; }
    size_t BucketCount() const { return FBuckets.size(); }

private:
    union Slot {
        Slot* NextFree;
        alignas(Entry) unsigned char Bytes[sizeof(Entry)];
    };

    void AddBlock() {
        // Small tables start small; large ones take bigger blocks, kept under the allocator's
        // threshold for fresh mappings so that rebuilt tables reuse memory.
        const size_t size = std::clamp<size_t>(FCount / 4, 16, 1024);
        FBlocks.push_back(std::make_unique_for_overwrite<Slot[]>(size));
        Slot* block = FBlocks.back().get();
        for (size_t i = size; i-- > 0;) {
            block[i].NextFree = FFree;
            FFree = &block[i];
        }
    }

    static size_t BucketOf(quint32 hash, int bits) {
        return bits == 0 ? 0 : size_t(quint32(hash * 0x9E3779B1u) >> (32 - bits));
    }

    // Buckets come from the top bits of the mixed hash, so doubling splits old bucket i into the new
    // buckets 2i and 2i + 1; walking each old chain in order keeps every new chain's order.
    void Grow() {
        if (FBits >= 31) {
            return;
        }
        const int bits = FBits + 1;
        std::vector<Entry*> buckets(size_t(1) << bits, nullptr);
        for (size_t i = 0; i < FBuckets.size(); ++i) {
            Entry** tails[2] = {&buckets[2 * i], &buckets[2 * i + 1]};
            for (Entry* e = FBuckets[i]; e;) {
                Entry* next = e->Next;
                Entry**& tail = tails[BucketOf(e->Hash, bits) & 1];
                e->Next = nullptr;
                *tail = e;
                tail = &e->Next;
                e = next;
            }
        }
        FBuckets.swap(buckets);
        FBits = bits;
    }

    std::vector<Entry*> FBuckets;
    int FBits = 0;
    size_t FCount = 0;
    std::vector<std::unique_ptr<Slot[]>> FBlocks;
    Slot* FFree = nullptr;
};
