#pragma once
// The pictures replaced while records of another index are merged: old GUID -> new GUID, so
// that references to a replaced picture can be redirected. Lives for one merge.
#include "Library/Utils/core/lists/LibGuid.h"

#include <QString>

#include <memory>
#include <vector>

struct TChangedId {
    TGUID OldId;
    QString Text;
    TGUID NewId;
};

class TChangedIds {
public:
    TChangedId* AddIdChg(const TGUID& oldId, const TGUID& newId, const QString& text);
    // New GUID of the first record for oldId; the null GUID when none.
    TGUID LookupIdChg(const TGUID& oldId) const;
    // As LookupIdChg, but oldId itself when no change is recorded.
    TGUID GetNewId(const TGUID& oldId) const;
    void Clear();
    int Count() const { return int(FItems.size()); }

private:
    const TChangedId* Find(const TGUID& oldId) const;
    std::vector<std::unique_ptr<TChangedId>> FItems;
};
