#pragma once
// TPictOwner: what a picture record asks of the list that owns it. The picture list implements
// it; a record calls back through it whenever it changes a value the list indexes or sorts by,
// and reads a few of the list's settings. Records without an owner skip every call.
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/pict/PictTypes.h"

#include <QString>

class QIODevice;
class TCvDB;
class TPict;

class TPictOwner {
public:
    virtual ~TPictOwner() = default;

    // A record of the list was marked modified: the list holds unsaved changes.
    virtual void PictModified(TPict& pict) = 0;

    // Re-keying after the record holds its new value; each gets the old key. Names are the exact
    // full names (file names compare exactly on Linux).
    virtual void FixIdIndex(TPict& pict, const TGUID& oldId) = 0;
    virtual void FixNameIndex(TPict& pict, const QString& oldName) = 0;
    virtual void FixOrigNameIndex(TPict& pict, const QString& oldName) = 0;
    virtual void FixDestNameIndex(TPict& pict, const QString& oldName) = 0;
    virtual void FixFileSizeHash(TPict& pict, qint64 oldSize) = 0;

    // Sort state: the attribute of the last full sort, and the flags that ask for a new one.
    virtual TPictAttrType LastSortedAllBy() const = 0;
    virtual void SetMustResortAll() = 0;
    virtual void SetMustResortDates() = 0;
    // The attribute and direction the sort compare reads while the list sorts.
    virtual TPictAttrType CurSortOrder() const = 0;
    virtual bool CurSortAsc() const = 0;

    // The folder (with its trailing delimiter) of a watch folder on this computer; empty when
    // the list has no way to know it.
    virtual QString GetPicDirPath(const QString& picDirId) = 0;
    // The photo-stream download and upload folders of this computer; empty when none.
    virtual QString PhotoStreamDownloadFolder() const = 0;
    virtual QString PhotoStreamUploadFolder() const = 0;
    // The open legacy thumbnail cache file, or nullptr when none is open.
    virtual QIODevice* ThumbnailCacheFile() = 0;
    // The database the records were loaded from, for metadata a load left there
    // (TPictColumns::DeferMetadata); nullptr when there is none.
    virtual TCvDB* StoredMetadataDb() = 0;
    // Reads the record's thumbnail from the thumbnail database when the list has no cache file
    // open; an owner without a thumbnail database leaves the record without one.
    virtual void LoadThumbnailFromDb(TPict& pict) { (void)pict; }
};
