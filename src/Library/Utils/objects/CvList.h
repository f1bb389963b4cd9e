#pragma once
// TCvList: a tracked list whose items become its children. Adding an item makes the list its
// parent; the items are freed only by ClearAndFreeObjects, which names the list in its errors.
// Destroying the list frees the list alone: its owner frees the items first.
#include "Library/Utils/objects/ObjectBase.h"

#include <vector>

class TCvList : public TObjectBase {
public:
    // Create.
    TCvList();
    // CreateNamed: with an instance name and a parent.
    TCvList(const QString& name, TCvPersistent* parent);
    ~TCvList() override;

    static const TCvClassInfo& StaticClassInfo();

    int GetCount() const { return int(FList.size()); }
    int Count() const { return GetCount(); }
    // The item at index (may be an empty slot); raises for an index out of range.
    TCvPersistent* GetItem(int index) const;
    // Appends the reference (nullptr leaves an empty slot) and returns its index.
    int Add(TCvPersistent* item);
    // Frees every item and empties the list; listName names the list in the failure text.
    void ClearAndFreeObjects(const QString& listName = QString());
    const std::vector<TCvPersistent*>& Items() const { return FList; }
    bool AdoptsItems() const { return FAdoptsItems; }

    qint64 TotalInstanceSizeProp() const override;
    void GetDebugData(const QString& name, TObjectDataItems& items, int index, int depth) override;
    void SetOBParentObject(TCvPersistent* parent) override;
    void SetIgnoreDebugErrors(bool value) override;

protected:
    TCvList(const TCvClassInfo& cls);

private:
    void FreeItems();
    std::vector<TCvPersistent*> FList;
    bool FAdoptsItems = true;
};
