#pragma once
// The tree of files that goes onto a disc: folders and files keyed by their disc paths, each file
// with its source on this computer. The wizards fill it, the back ends read it: as a flat list
// (folders before their contents) or as the linked item records of the track-burning API, which
// every item carries inside itself. A folder owns its files and sub-folders.
#include "platform/burner/BurnApi.h"

#include <QString>

#include <memory>
#include <vector>

class TISODirectoryItem;

class TISOItemBase {
public:
    TISOItemBase(TISODirectoryItem* parent, QString name) : Parent(parent), Name(std::move(name)) {}
    virtual ~TISOItemBase() = default;
    TISOItemBase(const TISOItemBase&) = delete;
    TISOItemBase& operator=(const TISOItemBase&) = delete;

    TBurnApiIsoItem NeroItem;
    TISODirectoryItem* Parent;
    QString Name;

    // The path on the disc, "\" separated ("\ndx\" for a folder, "\ndx\Am_Ndx.sq3" for a file).
    virtual QString GetDestinationPath() = 0;
    virtual QString GetSourcePath() = 0;
    virtual TBurnApiIsoItem* ISOItem() = 0;
    virtual bool IsDirectory() const = 0;

protected:
    TBurnApiIsoItem* FinishItem();
};

class TISOFileItem : public TISOItemBase {
public:
    TISOFileItem(TISODirectoryItem* parent, QString name, QString sourcePath)
        : TISOItemBase(parent, std::move(name)), SourcePath(std::move(sourcePath)) {}
    QString SourcePath;

    QString GetDestinationPath() override;
    QString GetSourcePath() override;
    TBurnApiIsoItem* ISOItem() override;
    bool IsDirectory() const override { return false; }
};

class TISODirectoryItem : public TISOItemBase {
public:
    TISODirectoryItem(TISODirectoryItem* parent, QString name) : TISOItemBase(parent, std::move(name)) {}
    std::vector<std::unique_ptr<TISOFileItem>> Files;
    std::vector<std::unique_ptr<TISODirectoryItem>> SubDirectories;

    QString GetDestinationPath() override;
    QString GetSourcePath() override;
    TBurnApiIsoItem* ISOItem() override;
    bool IsDirectory() const override { return true; }

    TISODirectoryItem* AddDirectory(const QString& name);
    TISOFileItem* AddFile(const QString& name, const QString& sourcePath);
    TISODirectoryItem* FindSubDirectory(const QString& name);
    TISOFileItem* FindFile(const QString& name);
    // Appends the tree below this folder: its files, then each sub-folder followed by its contents.
    void GetISOItemList(std::vector<TISOItemBase*>& list);

protected:
    // Links the children's records (sub-folders, then files); the first one, or nullptr.
    TBurnApiIsoItem* LinkChildren();
};

class TISODisc : public TISODirectoryItem {
public:
    explicit TISODisc(qint64 capacity) : TISODirectoryItem(nullptr, QString()), Capacity(capacity) {}
    qint64 Capacity;

    // The folder at the path ("\" or "/" separated), created with its missing ancestors.
    TISODirectoryItem* FindOrAddDirectory(const QString& path);
    TBurnApiIsoItem* GetISOItemTree();
};

// The tree as the burning core writes it: "/" separated paths, folders before their contents.
TIsoTree IsoTreeOf(TISODisc& disc, const QString& volumeName);
