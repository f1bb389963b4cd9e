/*
 * Builds the tree of a disc in memory and converts it into two forms: a chain of item records for
 * the track-burning API and a flat entry list for the burning core. FindOrAddDirectory and AddFile
 * grow the tree, comparing names without regard to case, and items work out their disc paths from
 * their parents on request. The API's records are part of the items, so a chain is valid only
 * while the tree lives, and asking for it again rewrites the same records.
 */
#include "export/burning/ISODisc.h"

#include "Library/Utils/core/errors/CvException.h"

namespace {
// QString's toUpper does not depend on the locale, so "Index.DAT" and "index.dat" match under any
// system language.
bool SameName(const QString& a, const QString& b) {
    return a.toUpper() == b.toUpper();
}
} // namespace

// Sets the fields that files and folders share. UserData leads from a record back to its item; the
// address holds because folders keep their items behind unique_ptr, which a growing vector does
// not move.
TBurnApiIsoItem* TISOItemBase::FinishItem() {
    NeroItem.IsReference = false;
    NeroItem.UserData = this;
    NeroItem.DataStartSec = 0;
    NeroItem.DataLength = 0;
    return &NeroItem;
}

QString TISOFileItem::GetDestinationPath() {
    return PlainGuard("TISOItemBase.GetDestinationPath failed: ",
                      [&] { return (Parent ? Parent->GetDestinationPath() : QStringLiteral("\\")) + Name; });
}

QString TISOFileItem::GetSourcePath() {
    return PlainGuard("TISOItemBase.GetSourcePath failed: ", [&] { return SourcePath; });
}

TBurnApiIsoItem* TISOFileItem::ISOItem() {
    return PlainGuard("TISOFileItem.ISOItem failed: ", [&] {
        // Starts from an empty record, as an earlier call may have left links in it.
        NeroItem = TBurnApiIsoItem{};
        NeroItem.FileName = Name;
        NeroItem.SourceFilePath = SourcePath;
        NeroItem.IsDirectory = false;
        return FinishItem();
    });
}

// The recursion ends at the item without a parent, which gives "\" and leaves its own name out. A
// folder 2004 in photos thus builds "\", "\photos\", "\photos\2004\".
QString TISODirectoryItem::GetDestinationPath() {
    return PlainGuard("TISODirectoryItem.GetDestinationPath failed: ", [&] {
        return Parent ? Parent->GetDestinationPath() + Name + QLatin1Char('\\') : QStringLiteral("\\");
    });
}

QString TISODirectoryItem::GetSourcePath() {
    return {};
}

// Each child's ISOItem fills its record, and for a folder that call links the whole branch below
// it first. Folders A and B with a file f give A -> B -> f -> null, and A is returned.
TBurnApiIsoItem* TISODirectoryItem::LinkChildren() {
    TBurnApiIsoItem* first = nullptr;
    TBurnApiIsoItem* previous = nullptr;
    auto link = [&](TISOItemBase& child) {
        TBurnApiIsoItem* record = child.ISOItem();
        record->NextItem = nullptr;
        if (!first) {
            first = record;
        } else {
            previous->NextItem = record;
        }
        previous = record;
    };
    for (auto& dir : SubDirectories) {
        link(*dir);
    }
    for (auto& file : Files) {
        link(*file);
    }
    return first;
}

TBurnApiIsoItem* TISODirectoryItem::ISOItem() {
    return PlainGuard("TISODirectoryItem.ISOItem failed: ", [&] {
        NeroItem = TBurnApiIsoItem{};
        NeroItem.FileName = Name;
        NeroItem.IsDirectory = true;
        NeroItem.SubDirFirstItem = LinkChildren();
        return FinishItem();
    });
}

// Does not look for an existing folder of that name; FindOrAddDirectory searches before it calls
// this.
TISODirectoryItem* TISODirectoryItem::AddDirectory(const QString& name) {
    return PlainGuard("TISODirectoryItem.AddDirectory failed: ", [&] {
        SubDirectories.push_back(std::make_unique<TISODirectoryItem>(this, name));
        return SubDirectories.back().get();
    });
}

TISOFileItem* TISODirectoryItem::AddFile(const QString& name, const QString& sourcePath) {
    return PlainGuard("TISODirectoryItem.AddFile failed: ", [&] {
        // The first file of a name wins: a second call returns the existing item and drops the new
        // source path.
        if (TISOFileItem* existing = FindFile(name)) {
            return existing;
        }
        Files.push_back(std::make_unique<TISOFileItem>(this, name, sourcePath));
        return Files.back().get();
    });
}

TISODirectoryItem* TISODirectoryItem::FindSubDirectory(const QString& name) {
    for (auto& dir : SubDirectories) {
        if (SameName(dir->Name, name)) {
            return dir.get();
        }
    }
    return nullptr;
}

TISOFileItem* TISODirectoryItem::FindFile(const QString& name) {
    for (auto& file : Files) {
        if (SameName(file->Name, name)) {
            return file.get();
        }
    }
    return nullptr;
}

void TISODirectoryItem::GetISOItemList(std::vector<TISOItemBase*>& list) {
    PlainGuard("TISODirectoryItem.GetISOItemList failed: ", [&] {
        for (auto& file : Files) {
            list.push_back(file.get());
        }
        for (auto& dir : SubDirectories) {
            list.push_back(dir.get());
            dir->GetISOItemList(list);
        }
    });
}

TISODirectoryItem* TISODisc::FindOrAddDirectory(const QString& path) {
    return PlainGuard("TISODisc.FindOrAddDirectory failed: ", [&]() -> TISODirectoryItem* {
        // Disc paths come from wizards and stored layouts in either separator.
        QString rest = path;
        rest.replace(u'/', u'\\');
        while (rest.startsWith(u'\\')) {
            rest.remove(0, 1);
        }
        if (rest.endsWith(u'\\')) {
            rest.chop(1);
        }
        TISODirectoryItem* dir = this;
        // Splitting an empty string yields one empty part, which would create a folder without a
        // name; "\" therefore means the disc itself.
        if (rest.isEmpty()) {
            return dir;
        }
        // "/photos/2004/" arrives here as "photos\2004": photos is found or added below the root,
        // then 2004 below photos.
        for (const QString& part : rest.split(u'\\')) {
            TISODirectoryItem* next = dir->FindSubDirectory(part);
            dir = next ? next : dir->AddDirectory(part);
        }
        return dir;
    });
}

// The disc has no record of its own; the chain begins with its first child and is null for an
// empty disc.
TBurnApiIsoItem* TISODisc::GetISOItemTree() {
    return PlainGuard("TISODisc.GetISOItemTree failed: ", [&] { return LinkChildren(); });
}

TIsoTree IsoTreeOf(TISODisc& disc, const QString& volumeName) {
    TIsoTree tree;
    tree.VolumeId = volumeName;
    std::vector<TISOItemBase*> items;
    disc.GetISOItemList(items);
    for (TISOItemBase* item : items) {
        QString path = item->GetDestinationPath();
        // "\photos\2004\" becomes "/photos/2004". A folder's entry has an empty source path.
        path.replace(u'\\', u'/');
        if (path.size() > 1 && path.endsWith(u'/')) {
            path.chop(1);
        }
        tree.Entries.push_back({path, item->GetSourcePath()});
    }
    return tree;
}
