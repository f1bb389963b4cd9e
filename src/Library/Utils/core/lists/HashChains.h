#pragma once
// Bucket chains shared by the hash tables of LibList. Each entry links to the next entry of its chain
// through its Next field and keeps its key's hash; a new entry goes to the head of its chain, so within
// a chain the newest entry comes first. The table owns its entries (never the objects they point at).
//
// Entries come from blocks the table keeps, not one heap allocation each: building the index of a large
// library is dominated by allocation otherwise.
//
// Every picture list sizes its tables for a large library, and most lists hold a few pictures or
// none: the bucket array is made on the first entry, starts small and doubles when the table holds
// more entries than buckets, so making, clearing and freeing a table cost what it holds. Bulk loads
// that know their size call Reserve to skip the doublings. Growing keeps the relative order of the
// entries of each chain, so "newest first" among equal keys survives it.
#include "Library/Utils/core/errors/CvException.h"

#include <QtGlobal>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

template <class Entry> class THashChains {
public:
    // createPrefix names the owning table's constructor in the failure text of the first bucket
    // array. bucketCount caps the first array; buckets are picked from the top bits of the hash
    // times a large odd constant, which spreads even the weak rotate-and-xor hashes and needs no
    // division.
    THashChains(const char* createPrefix, int bucketCount)
        : FCreatePrefix(createPrefix),
          FFirstBits(BitsFor(std::min(std::max(bucketCount, 1), kFirstBuckets))) {}
    ~THashChains() {
        Clear([](Entry*) {});
    }

    // A new, unlinked entry owned by the table.
    Entry* New() {
        if (FBuckets.empty()) {
            PlainGuard(FCreatePrefix, [&] { FBuckets.assign(size_t(1) << FFirstBits, nullptr); });
            FBits = FFirstBits;
        }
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

    // The link that holds the first entry of the hash's chain that pred accepts; *link is null when none.
    template <class Pred> Entry** FindLink(quint32 hash, Pred&& pred) {
        if (FBuckets.empty()) {
            FNoEntry = nullptr;
            return &FNoEntry;
        }
        Entry** link = Head(hash);
        while (*link && !pred(**link)) {
            link = &(*link)->Next;
        }
        return link;
    }

    template <class Pred> Entry* FindEntry(quint32 hash, Pred&& pred) const {
        if (FBuckets.empty()) {
            return nullptr;
        }
        Entry* e = FBuckets[BucketOf(hash, FBits)];
        while (e && !pred(*e)) {
            e = e->Next;
        }
        return e;
    }

    // Puts a new entry of New (its Hash set) at the head of its chain. Links found before become
    // invalid. Never fails: without memory to grow, the chains just get longer.
    void Insert(Entry* e) noexcept {
        if (FCount >= FBuckets.size()) {
            try {
                GrowTo(FBits + 1);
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

    // Frees every entry after showing it to beforeFree, and the blocks they lived in. An empty table
    // has nothing to walk; the bucket array goes with the entries, so a table refilled with a few
    // entries does not keep paying for the many it once held.
    template <class F> void Clear(F&& beforeFree) {
        if (FCount > 0) {
            for (Entry* e : FBuckets) {
                while (e) {
                    Entry* next = e->Next;
                    beforeFree(e);
                    e->~Entry();
                    e = next;
                }
            }
        }
        FCount = 0;
        std::vector<Entry*>().swap(FBuckets);
        FBits = 0;
        FBlocks.clear();
        FFree = nullptr;
    }

    // Makes room for count entries at once, for loads that know their size. A hint only: without
    // the memory the table grows as it fills.
    void Reserve(size_t count) noexcept {
        const int bits = BitsFor(count);
        if (bits <= FBits && !FBuckets.empty()) {
            return;
        }
        try {
            if (FBuckets.empty()) {
                FBuckets.assign(size_t(1) << std::max(bits, FFirstBits), nullptr);
                FBits = std::max(bits, FFirstBits);
            } else {
                GrowTo(bits);
            }
        } catch (...) {
        }
    }

    size_t Count() const { return FCount; }
    size_t BucketCount() const { return FBuckets.size(); }

private:
    // The first bucket array holds at most this many: a table grows from there as it fills.
    static constexpr int kFirstBuckets = 64;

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

    // The smallest power of two, at most 2^31, that holds count.
    static int BitsFor(size_t count) {
        int bits = 0;
        while (bits < 31 && (size_t(1) << bits) < count) {
            ++bits;
        }
        return bits;
    }

    Entry** Head(quint32 hash) { return &FBuckets[BucketOf(hash, FBits)]; }

    static size_t BucketOf(quint32 hash, int bits) {
        return bits == 0 ? 0 : size_t(quint32(hash * 0x9E3779B1u) >> (32 - bits));
    }

    // Each old chain is reversed, then its entries are put at the heads of their new chains: every
    // new chain gets its entries in their old order.
    void GrowTo(int bits) {
        bits = std::min(bits, 31);
        if (bits <= FBits) {
            return;
        }
        std::vector<Entry*> buckets(size_t(1) << bits, nullptr);
        for (Entry* head : FBuckets) {
            Entry* reversed = nullptr;
            while (head) {
                Entry* next = head->Next;
                head->Next = reversed;
                reversed = head;
                head = next;
            }
            while (reversed) {
                Entry* next = reversed->Next;
                Entry*& newHead = buckets[BucketOf(reversed->Hash, bits)];
                reversed->Next = newHead;
                newHead = reversed;
                reversed = next;
            }
        }
        FBuckets.swap(buckets);
        FBits = bits;
    }

    const char* FCreatePrefix;
    int FFirstBits;
    std::vector<Entry*> FBuckets;
    int FBits = 0;
    // What FindLink hands out while there are no buckets: a link that holds no entry.
    Entry* FNoEntry = nullptr;
    size_t FCount = 0;
    std::vector<std::unique_ptr<Slot[]>> FBlocks;
    Slot* FFree = nullptr;
};
