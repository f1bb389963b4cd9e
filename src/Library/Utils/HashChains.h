#pragma once
// Bucket chains shared by the hash tables of LibList. Each entry links to the next entry of its chain
// through its Next field and keeps its key's hash; a new entry goes to the head of its chain, so within
// a chain the newest entry comes first. The table owns its entries (never the objects they point at).
//
// The bucket array doubles when the table holds more entries than buckets, so lookups stay O(1)
// however far a library outgrows the bucket count its caller chose. Growing keeps the relative
// order of the entries of each chain, so "newest first" among equal keys survives it.
#include "Library/Utils/CvException.h"

#include <QtGlobal>

#include <algorithm>
#include <vector>

template <class Entry>
class THashChains {
public:
    // createPrefix names the owning table's constructor in the failure text.
    THashChains(const char* createPrefix, int bucketCount)
        : FBuckets(PlainGuard(createPrefix, [&] { return std::vector<Entry*>(size_t(std::max(bucketCount, 1))); })) {}
    ~THashChains() { Clear([](Entry*) {}); }
    THashChains(const THashChains&) = delete;
    THashChains& operator=(const THashChains&) = delete;

    // The link that heads the chain of a hash.
    Entry** Head(quint32 hash) { return &FBuckets[hash % FBuckets.size()]; }

    // The link that holds the first entry of the hash's chain that pred accepts; *link is null when none.
    template <class Pred>
    Entry** FindLink(quint32 hash, Pred&& pred) {
        Entry** link = Head(hash);
        while (*link && !pred(**link)) {
            link = &(*link)->Next;
        }
        return link;
    }

    template <class Pred>
    Entry* FindEntry(quint32 hash, Pred&& pred) const {
        Entry* e = FBuckets[hash % FBuckets.size()];
        while (e && !pred(*e)) {
            e = e->Next;
        }
        return e;
    }

    // Puts a new entry (its Hash set) at the head of its chain. Links found before become invalid.
    void Insert(Entry* e) {
        if (FCount >= FBuckets.size()) {
            Grow();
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

    // Frees every entry after showing it to beforeFree.
    template <class F>
    void Clear(F&& beforeFree) {
        for (Entry*& head : FBuckets) {
            Entry* e = head;
            head = nullptr;
            while (e) {
                Entry* next = e->Next;
                beforeFree(e);
                delete e;
                e = next;
            }
        }
        FCount = 0;
    }

    size_t Count() const { return FCount; }
    size_t BucketCount() const { return FBuckets.size(); }

private:
    void Grow() {
        std::vector<Entry*> buckets(FBuckets.size() * 2 + 1, nullptr);
        std::vector<Entry*> tails(buckets.size(), nullptr);
        for (Entry* e : FBuckets) {
            while (e) {
                Entry* next = e->Next;
                const size_t b = e->Hash % buckets.size();
                e->Next = nullptr;
                (tails[b] ? tails[b]->Next : buckets[b]) = e;
                tails[b] = e;
                e = next;
            }
        }
        FBuckets.swap(buckets);
    }

    std::vector<Entry*> FBuckets;
    size_t FCount = 0;
};
