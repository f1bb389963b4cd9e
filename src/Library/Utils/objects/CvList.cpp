/*
 * Keeps an ordered array of raw item pointers, in which a slot may be null, and hands the parent
 * link and the debug-error flag on to the items that are a TObjectBase. Items are freed in one
 * explicit pass; an error on the way gains the text of each level it passes, from the slot up to
 * the name of the list. The size total and the debug dump walk the same array, skip empty slots,
 * and drop an item's error when the list ignores debug errors.
 */
#include "Library/Utils/objects/CvList.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/objects/ObjectDebugData.h"

TCvList::TCvList() : TCvList(StaticClassInfo()) {}

TCvList::TCvList(const TCvClassInfo& cls) : TObjectBase(cls, QString(), nullptr) {}

// Starts from the plain constructor, so the list is still empty when the parent is set and the
// override below has no items to reach.
TCvList::TCvList(const QString& name, TCvPersistent* parent) : TCvList() {
    SetInstanceName(name);
    SetOBParentObject(parent);
}

TCvList::~TCvList() = default;

const TCvClassInfo& TCvList::StaticClassInfo() {
    // Built once, on the first call; the base class's info is fetched as an argument and so exists
    // before this one.
    static const TCvClassInfo info(TCvClassInfo::Of<TCvList>{}, "TCvList", &TObjectBase::StaticClassInfo(),
                                   {Published::Getter<TCvList>("Count", &TCvList::GetCount)});
    return info;
}

TCvPersistent* TCvList::GetItem(int index) const {
    if (index < 0 || index >= GetCount()) {
        throw ECvPlainError(QStringLiteral("List index out of bounds (%1)").arg(index));
    }
    return FList[size_t(index)];
}

int TCvList::Add(TCvPersistent* item) {
    FList.push_back(item);
    if (FAdoptsItems) {
        // The cast gives nullptr for an empty slot and for an item that is no TObjectBase, so both
        // are listed without being given a parent.
        if (auto* tracked = dynamic_cast<TObjectBase*>(item)) {
            tracked->SetOBParentObject(this);
        }
    }
    return GetCount() - 1;
}

// If an error stops the loop, the array keeps its length with nullptr in the slots already
// handled. A second call then runs over them harmlessly, since delete on nullptr does nothing, and
// goes on with the rest.
void TCvList::FreeItems() {
    try {
        const int count = GetCount();
        for (int i = 0; i < count; ++i) {
            TCvPersistent* item = nullptr;
            try {
                item = GetItem(i);
            } catch (const std::exception& e) {
                throw ECvException::CreateFromException(
                    e, QStringLiteral("Error getting item: ") + QString::number(i) +
                           " out of list of count: " + QString::number(count) +
                           " Error: " + ExceptionMessage(e));
            }
            // The slot is emptied first, so that an item's destructor never sees itself listed.
            FList[size_t(i)] = nullptr;
            delete item;
        }
    } catch (const std::exception& e) {
        throw ECvException::CreateFromException(e, QStringLiteral("ListFreeObjects Loop Failed: ") +
                                                       ExceptionMessage(e));
    }
    FList.clear();
}

void TCvList::ClearAndFreeObjects(const QString& listName) {
    if (FList.empty()) {
        return;
    }
    try {
        FreeItems();
    } catch (const std::exception& e) {
        QString text = QStringLiteral("ListFreeObjects Failed: ") + ExceptionMessage(e);
        // The name passed in wins over the list's own instance name; with neither, the text names
        // no list.
        if (!listName.isEmpty()) {
            text += " for list: " + listName;
        } else if (!InstanceName().isEmpty()) {
            text += " for list: " + InstanceName();
        }
        throw ECvException::CreateFromException(e, text);
    }
}

qint64 TCvList::TotalInstanceSizeProp() const {
    qint64 total = TObjectBase::TotalInstanceSizeProp();
    for (size_t i = 0; i < FList.size(); ++i) {
        const TCvPersistent* item = FList[i];
        if (!item) {
            continue;
        }
        try {
            const auto* tracked = dynamic_cast<const TObjectBase*>(item);
            // A tracked item reports its own total, so a nested list adds its items too; any other
            // item counts with the plain instance size of its class.
            total += tracked ? tracked->TotalInstanceSizeProp() : qint64(item->ClassType().InstanceSize);
        } catch (const std::exception& e) {
            // When errors are ignored, the failing item adds nothing and the sum goes on with the
            // next one.
            if (!IgnoreDebugErrors()) {
                throw ECvException::CreateFromException(
                    e, QStringLiteral("Error getting size of object at index ") + QString::number(i));
            }
        }
    }
    return total;
}

void TCvList::SetOBParentObject(TCvPersistent* parent) {
    TObjectBase::SetOBParentObject(parent);
    if (!FAdoptsItems) {
        return;
    }
    // Items pick up the identifiers the list has just inherited; one failing item stops nothing.
    for (TCvPersistent* item : FList) {
        try {
            if (auto* tracked = dynamic_cast<TObjectBase*>(item)) {
                // An item that is itself a TCvList runs this same override, so the change travels
                // on to its items.
                tracked->SetOBParentObject(this);
            }
        } catch (const std::exception&) {
            // The identifiers only label debug output: an item without them loses nothing.
        }
    }
}

// Unlike the parent link, the flag also reaches the items of a list that does not adopt them.
void TCvList::SetIgnoreDebugErrors(bool value) {
    TObjectBase::SetIgnoreDebugErrors(value);
    for (TCvPersistent* item : FList) {
        try {
            if (auto* tracked = dynamic_cast<TObjectBase*>(item)) {
                tracked->SetIgnoreDebugErrors(value);
            }
        } catch (const std::exception&) {
            // The flag only quiets debug checks: an item that keeps it loses nothing.
        }
    }
}

void TCvList::GetDebugData(const QString& name, TObjectDataItems& items, int index, int depth) {
    CheckValid("GetDebugData");
    TObjectData* od = nullptr;
    try {
        od = TObjectDataItems::AddObjectData(items, TDebugSubject(this), name, index, depth);
    } catch (const std::exception& e) {
        if (!IgnoreDebugErrors()) {
            throw ECvException::CreateFromException(e, QStringLiteral("Unable to od:=data.add - ") +
                                                           ExceptionMessage(e));
        }
        // The fallback stands outside the try block above: if it raises too, the error leaves the
        // method even when errors are ignored.
        od = TObjectDataItems::AddPlainObjectData(items, TDebugSubject(this), name, index, depth);
    }
    try {
        od->AddInteger(name + "Count", GetCount());
        if (items.IsTallying()) {
            TObjectData* internal =
                TObjectDataItems::AddObjectData(items, TDebugSubject(&FList, QStringLiteral("TList")),
                                                QStringLiteral("FList"), -1, depth + 1);
            internal->AddString(QStringLiteral("Description"),
                                QStringLiteral("Internal TList used by TCvList"));
        }
    } catch (const std::exception& e) {
        if (!IgnoreDebugErrors()) {
            throw ECvException::CreateFromException(e, QStringLiteral("Error getting properties of FList: ") +
                                                           ExceptionMessage(e));
        }
    }
    // Items would be entered one level deeper, so the dump stops here at the limit: with MaxDepth
    // 2, a list at depth 2 shows its count but none of its items.
    if (depth >= items.MaxDepth()) {
        return;
    }
    for (size_t i = 0; i < FList.size(); ++i) {
        if (!FList[i]) {
            continue;
        }
        try {
            // The slot number is passed on, not a running count, so the numbering keeps a gap
            // where a slot is empty.
            TObjectDebugData::GetItemDebugData(FList[i], name, int(i), depth + 1, items);
        } catch (const std::exception& e) {
            if (!IgnoreDebugErrors()) {
                throw ECvException::CreateFromException(e, QStringLiteral("TCvList.GetDebugData failed: ") +
                                                               ExceptionMessage(e));
            }
        }
    }
}
