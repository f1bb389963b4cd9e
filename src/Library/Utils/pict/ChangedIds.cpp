/*
 * Records GUID replacements in the order they are added and finds them by linear search, so a
 * later duplicate for the same old GUID is stored but not returned by a lookup.
 */
#include "Library/Utils/pict/ChangedIds.h"

#include "Library/Utils/core/errors/CvException.h"

TChangedId* TChangedIds::AddIdChg(const TGUID& oldId, const TGUID& newId, const QString& text) {
    return CvGuard("ChangedIds.AddIdChg: ", [&] {
        // Each record has its own heap block, so the returned pointer survives growth of the
        // vector, until Clear.
        FItems.push_back(std::make_unique<TChangedId>(TChangedId{oldId, text, newId}));
        return FItems.back().get();
    });
}

const TChangedId* TChangedIds::Find(const TGUID& oldId) const {
    for (const auto& item : FItems) {
        if (item->OldId == oldId) {
            return item.get();
        }
    }
    return nullptr;
}

TGUID TChangedIds::LookupIdChg(const TGUID& oldId) const {
    return CvGuard("ChangedIds.LookupIdChg: ", [&] {
        const TChangedId* found = Find(oldId);
        return found ? found->NewId : NullGuid;
    });
}

TGUID TChangedIds::GetNewId(const TGUID& oldId) const {
    return CvGuard("ChangedIds.GetNewId: ", [&] {
        // One step only: with A to B and B to C recorded, A gives B.
        const TChangedId* found = Find(oldId);
        return found ? found->NewId : oldId;
    });
}

void TChangedIds::Clear() {
    CvGuard("ChangedIds.Clear: ", [&] { FItems.clear(); });
}
