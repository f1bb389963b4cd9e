/*
 * Builds the class records and answers questions about them by name or by ancestry. Each record
 * merges its parent's finished property list with its own once, at construction, and keeps the
 * result sorted; method names stay with their class and are sought up the parent chain. Objects
 * only hold a pointer to their record, and the first one constructed also measures where that
 * pointer lies.
 */
#include "Library/Utils/core/streams/CvPersistent.h"

#include <algorithm>
#include <atomic>

namespace {
// 0 stands for not yet measured. It cannot be a real offset, as the virtual table pointer comes
// first in the object.
std::atomic<size_t> gClassRefOffset{0};
} // namespace

TCvClassInfo::TCvClassInfo(const char* name, const TCvClassInfo* parent, size_t size,
                           const std::type_info& type, std::vector<TPublishedProperty> properties,
                           QStringList methods)
    : Self(this), Name(name), Parent(parent), InstanceSize(size), TypeId(type), FOwn(std::move(properties)),
      FMethods(std::move(methods)) {
    if (Parent) {
        // The parent's list already covers its own ancestors, so one level is enough. The entries
        // are pointers into the parent's record and into FOwn: parents must outlive this record,
        // and FOwn must not change afterwards.
        for (const TPublishedProperty* inherited : Parent->Properties()) {
            const bool hidden = std::any_of(FOwn.begin(), FOwn.end(), [&](const TPublishedProperty& own) {
                return own.Name.compare(inherited->Name, Qt::CaseInsensitive) == 0;
            });
            if (!hidden) {
                FAll.push_back(inherited);
            }
        }
    }
    for (const TPublishedProperty& own : FOwn) {
        FAll.push_back(&own);
    }
    std::stable_sort(FAll.begin(), FAll.end(), [](const TPublishedProperty* a, const TPublishedProperty* b) {
        return a->Name.compare(b->Name, Qt::CaseInsensitive) < 0;
    });
}

bool TCvClassInfo::InheritsFrom(const TCvClassInfo& other) const {
    for (const TCvClassInfo* c = this; c; c = c->Parent) {
        if (c == &other) {
            return true;
        }
    }
    return false;
}

const TPublishedProperty* TCvClassInfo::FindProperty(const QString& name) const {
    // The list is sorted without regard to case, so the first match is found by halving:
    // record classes with many properties are read and assigned by name in bulk.
    const auto it =
        std::lower_bound(FAll.begin(), FAll.end(), name, [](const TPublishedProperty* p, const QString& n) {
            return p->Name.compare(n, Qt::CaseInsensitive) < 0;
        });
    // The halving gives the first name not less than the one sought, which may be a different
    // name, hence the second comparison. Both must ignore case just as the sort does.
    return it != FAll.end() && (*it)->Name.compare(name, Qt::CaseInsensitive) == 0 ? *it : nullptr;
}

bool TCvClassInfo::HasMethod(const QString& name) const {
    for (const TCvClassInfo* c = this; c; c = c->Parent) {
        if (c->FMethods.contains(name, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

TCvPersistent::TCvPersistent(const TCvClassInfo& cls) : FClass(&cls) {
    if (gClassRefOffset.load(std::memory_order_relaxed) == 0) {
        // Threads may race to this store, but they all write the same value, so relaxed order is
        // enough.
        gClassRefOffset.store(
            size_t(reinterpret_cast<const char*>(&FClass) - reinterpret_cast<const char*>(this)),
            std::memory_order_relaxed);
    }
}

TCvPersistent::~TCvPersistent() = default;

const TCvClassInfo& TCvPersistent::StaticClassInfo() {
    static const TCvClassInfo info(TCvClassInfo::Of<TCvPersistent>{}, "TPersistent", nullptr, {});
    return info;
}

size_t TCvPersistent::ClassRefOffset() {
    return gClassRefOffset.load(std::memory_order_relaxed);
}
