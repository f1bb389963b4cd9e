// The compute phase: albums, sub-albums and pictures of the library and a backup device
// compared into the two change indexes; display devices in DisplayDeviceSync.cpp.
#include "devices/sync/DeviceIndexSync.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/LibPicTags.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/DbEnvironment.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/db/LibSQLite.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/DeletedRecords.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "devices/device/ImageDev.h"
#include "devices/sync/DisplaySyncEngine.h"
#include "main/frame/FormMainFrm.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

namespace {

bool SameNoCase(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// An empty list gets no leading separator, so "Name" followed by "Description" gives "Name,
// Description". The callers also read an empty list as "nothing differs", so nothing may be added
// for a field that matches.
void AddToCommaList(QString& list, const QString& item) {
    if (!list.isEmpty()) {
        list += QStringLiteral(", ");
    }
    list += item;
}

// The album's members in its order.
std::vector<TPict*> AlbumMembers(const TCvIndexFile& index, const TCvAlbum& album) {
    std::vector<TPict*> members;
    for (const auto& pict : index.GetPictList().Picts()) {
        if (pict->IsInAlbum(album.AlbumId())) {
            members.push_back(pict.get());
        }
    }
    // A stable sort keeps pictures with the same sequence number in list order, so two runs over
    // the same list give the same order. The vector holds plain pointers; the pictures stay owned
    // by the index.
    std::stable_sort(members.begin(), members.end(), [&](const TPict* a, const TPict* b) {
        return a->GetAlbumSeq(album.AlbumId()) < b->GetAlbumSeq(album.AlbumId());
    });
    return members;
}

// A device album: by GUID, else the last one of the same name.
TCvAlbum* LocateAlbum(const TCvAlbums& albums, const TCvAlbum& other) {
    if (TCvAlbum* byId = albums.FindAlbumById(other.AlbumId())) {
        return byId;
    }
    // The search does not stop at the first hit, so among several albums of one name the last is
    // returned. FindByNameNoCase below returns the first instead, so the two are not
    // interchangeable.
    TCvAlbum* found = nullptr;
    for (int i = 0; i < albums.GetCount(); ++i) {
        TCvAlbum* album = albums.GetAlbum(i);
        if (!album->IsSystemAlbum && SameNoCase(album->album_name, other.album_name)) {
            found = album;
        }
    }
    return found;
}

TCvAlbum* FindByNameNoCase(const TCvAlbums& albums, const QString& name) {
    for (int i = 0; i < albums.GetCount(); ++i) {
        if (!albums.GetAlbum(i)->IsSystemAlbum && SameNoCase(albums.GetAlbum(i)->album_name, name)) {
            return albums.GetAlbum(i);
        }
    }
    return nullptr;
}

// Empties the all-pictures group of a smart album's copy, for the side that is about to receive
// the album. The caller passes the copy in the change index, so the album it was copied from keeps
// its children.
void CleanupMergeSmartAlbum(TCvAlbum& album) {
    CvGuard("DeviceIndexSync.CleanupMergeSmartAlbum: ", [&] {
        if (TCvGroup* all = album.LocateGroupByType(gtAll)) {
            // Children go from the last to the first. The loop ends because each deletion shortens
            // the list, and a copy without such a group is left as it is.
            while (all->ChildCount() > 0) {
                all->DeleteChild(all->Child(all->ChildCount() - 1));
            }
        }
    });
}

} // namespace

// Returns the name itself when it is free in the change index, otherwise the first free numbered
// variant. With "a/IMG.jpg" taken it tries "a/IMG_01.jpg", "a/IMG_02.jpg" and so on; after "_09"
// comes "_10". Only destination names already set in mods are seen, so a caller must store each
// result before asking for the next.
QString GetNonDupDestName(const TCvIndexFile& mods, const QString& name) {
    return CvGuard("DeviceIndexSync.GetNonDupDestName : ", [&] {
        const TPictList& list = mods.GetPictList();
        if (!list.LocatePicByDestFilename(name)) {
            return name;
        }
        const QFileInfo info(name);
        // The extension is the part after the last dot, so "x.tar.gz" splits into "x.tar" and
        // ".gz" and becomes "x.tar_01.gz". A name without an extension gets the number at its end.
        const QString ext = info.suffix().isEmpty() ? QString() : "." + info.suffix();
        const QString base = name.left(name.size() - ext.size());
        for (int n = 1;; ++n) {
            const QString candidate = base + (n < 10 ? "_0" : "_") + QString::number(n) + ext;
            if (!list.LocatePicByDestFilename(candidate)) {
                return candidate;
            }
        }
    });
}

TDeviceIndexSync::TDeviceIndexSync()
    : LocalMods(std::make_unique<TCvIndexFile>()), DeviceMods(std::make_unique<TCvIndexFile>()) {
    // Reserving buckets up front spares rehashing while the maps fill; it is not an upper limit.
    LocalToDevice.reserve(38867);
    DeviceToLocal.reserve(38867);
    // Pictures from different folders may share a file name, and both change lists must be able to
    // hold them side by side. The flag is set again wherever a list is cleared or assigned.
    LocalMods->GetPictList().AllowDupNames = true;
    DeviceMods->GetPictList().AllowDupNames = true;
}

// Defined here, where TCvIndexFile is a complete type, which the unique_ptr members need to delete
// what they own.
TDeviceIndexSync::~TDeviceIndexSync() = default;

// A database set on this object wins and is returned without a connection check; the program-wide
// one counts only while it is connected. The result may be null, and then ComputeSync does not
// load the library's deletion records and DeletedInLibraryByName answers no.
TCvDB* TDeviceIndexSync::LibDb() const {
    if (LibraryDb) {
        return LibraryDb;
    }
    return ::LibraryDb && ::LibraryDb->NdxDb && ::LibraryDb->NdxDb->GetConnected() ? ::LibraryDb->NdxDb.get()
                                                                                   : nullptr;
}

// Picks the library index by precedence: the open library, then the local index, then the device
// library's, and last the source of the running sync. The last choice needs Source to be set,
// which is why ComputeSync stores it before it cleans up the filter.
TCvIndexFile& TDeviceIndexSync::Library() const {
    if (OpenLibrary) {
        return *OpenLibrary;
    }
    if (Local) {
        return *Local;
    }
    if (TCvIndexFile* index = DeviceLibrary().Index) {
        return *index;
    }
    return *Source;
}

// Needs a device with an index. ComputeSync throws when there is none, before any of its steps
// gets here.
TCvIndexFile& TDeviceIndexSync::DeviceIndex() const {
    return *Device->Index;
}

void TDeviceIndexSync::PumpEvents() {
    // A handler run by processEvents can report progress and arrive here again; the flag turns
    // that nested call into a no-op instead of a deeper event loop. Without an application object
    // there are no events to process.
    if (FReentered || !QCoreApplication::instance()) {
        return;
    }
    FReentered = true;
    QCoreApplication::processEvents();
    FReentered = false;
}

// Reports one step to the listener and lets the event loop run. A picture without a loaded
// thumbnail first borrows one, so that the listener has something to show; a null picture skips
// that part and is still reported.
void TDeviceIndexSync::UpdateProgress(TPict* pict, const QString& text, int devicePercent, int pcPercent) {
    CvGuard("DeviceIndexSync.UpdateProgress: ", [&] {
        if (pict && !pict->HasThumbnailLoaded()) {
            const TCvIndexFile& library = Library();
            // The sources are tried in order: the library picture of the same file name, the
            // library picture of the same id, then the source's picture of that id. The next one
            // is tried only when the one before is absent or has no thumbnail loaded.
            TPict* from = library.GetPictList().LocatePicByName(pict->FileName());
            if (!from || !from->HasThumbnailLoaded()) {
                from = library.GetPictList().LocatePicById(pict->Data.picture_id);
            }
            if ((!from || !from->HasThumbnailLoaded()) && Source) {
                from = Source->GetPictList().LocatePicById(pict->Data.picture_id);
            }
            if (from && from != pict && from->HasThumbnailLoaded()) {
                pict->CopyThumbnail(*from);
            }
        }
        if (OnProgress) {
            OnProgress(pict, text, devicePercent, pcPercent);
        }
        PumpEvents();
    });
}

// Tells whether the device's version overrides the library's. In two-way mode the later time wins:
// device 10:05 against library 10:00 gives true, while equal times give false, so the library
// keeps ties. With the device as master the answer is always true, with the library as master
// always false.
bool TDeviceIndexSync::IsUpdateOnLocal(TDateTime deviceTime, TDateTime libraryTime) const {
    return (deviceTime > libraryTime || Mode == tsmDeviceMaster) && Mode != tsmLocalMaster;
}

// Pairs two ids in both directions for albums, sub-albums and pictures alike. A null id is refused
// because the lookups return NullGuid for "no partner".
void TDeviceIndexSync::AddIdMapping(const TGUID& localId, const TGUID& deviceId) {
    if (IsNullGuid(localId) || IsNullGuid(deviceId)) {
        return;
    }
    // try_emplace keeps the first partner of an id, and each map decides on its own. After the
    // pairs A-X and A-Y, A still leads to X, while both X and Y lead back to A.
    LocalToDevice.try_emplace(localId, deviceId);
    DeviceToLocal.try_emplace(deviceId, localId);
}

// An id without a partner gives NullGuid, not an error; callers must be ready for it.
TGUID TDeviceIndexSync::GetDeviceIdFromLocalId(const TGUID& id) const {
    const auto it = LocalToDevice.find(id);
    return it == LocalToDevice.end() ? NullGuid : it->second;
}

TGUID TDeviceIndexSync::GetLocalIdFromDeviceId(const TGUID& id) const {
    const auto it = DeviceToLocal.find(id);
    return it == DeviceToLocal.end() ? NullGuid : it->second;
}

// Copies the deletions recorded in the device's own database into the device index, where
// DeletedOnDevice looks them up. It has to run before the album and picture merges, which decide
// by those records whether something is sent again.
void TDeviceIndexSync::LoadDeviceDeletions() {
    // The device view loads the device library's pictures and albums, not its deletion records.
    const QString file = FindNoCase(Device->GetNdxPath(), kDevNdxDb);
    // A device without a database has recorded no deletions, so this is no error and nothing is
    // logged.
    if (!QFileInfo::exists(file)) {
        return;
    }
    try {
        TCvDB db(dbSQLite);
        // Set before the connection is opened, so that computing a sync does not write to the
        // device's database.
        db.SQDB->OpenReadOnly = true;
        db.SetFilename(file);
        db.SetConnected(true);
        // Read into an index of their own: the device index reads its table only once, also
        // after the view cleared and reloaded it.
        TCvIndexFile records;
        const int count = records.NumDeletedObjects(&db);
        db.SetConnected(false);
        TCvIndexFile& index = DeviceIndex();
        for (int i = 0; i < count; ++i) {
            const TDelObject* record = records.GetDeletedObject(i);
            index.AddDeletedObject(record->FObjType, record->FObjId, nullptr, record->FObjName);
        }
    } catch (const std::exception& e) {
        // Without them the device's deletions are not honoured: what it dropped is sent again.
        AddToLog("Device sync: the deletions recorded on " + file +
                 " could not be read: " + ExceptionMessage(e));
    }
}

// The time 0 lets a recorded deletion count however long ago it happened.
bool TDeviceIndexSync::DeletedOnDevice(const TGUID& id) const {
    return DeviceIndex().WasDeletedAfter(id, 0);
}

bool TDeviceIndexSync::DeletedInLibraryById(const TGUID& id) const {
    return Source->WasDeletedAfter(id, 0);
}

// Asks the database by name, for albums as well as pictures. Without a database the answer is
// false, so the name alone then does not keep an item from being added to the library.
bool TDeviceIndexSync::DeletedInLibraryByName(const QString& name) const {
    TCvDB* db = LibDb();
    return db && Source->WasNameDeleted(*db, name);
}

bool TDeviceIndexSync::GetAnyMods() const {
    return CvGuard("DeviceIndexSync.GetAnyMods : ",
                   [&] { return LocalMods->HasChanges() || DeviceMods->HasChanges(); });
}

// Undoes the results of a computation so that another can start. Source and Device may still be
// null before the first one, hence the checks.
void TDeviceIndexSync::ClearMerges() {
    CvGuard("DeviceIndexSync.ClearMerges: ", [&] {
        LocalToDevice.clear();
        DeviceToLocal.clear();
        for (TCvIndexFile* index : {Source, Device ? Device->Index.get() : nullptr}) {
            if (!index) {
                continue;
            }
            for (const auto& pict : index->GetPictList().Picts()) {
                // Matches point from one index into the other. A leftover match would also make
                // ComputeBackupPictureMerges take a device picture for already paired and skip it.
                pict->SetMergeMatch(nullptr);
                pict->SetMergeMatch2(nullptr);
            }
        }
        LocalMods->Clear();
        DeviceMods->Clear();
        LocalMods->GetPictList().AllowDupNames = true;
        DeviceMods->GetPictList().AllowDupNames = true;
    });
}

// Repeats the computation for the same two indexes under another mode. It needs an earlier
// ComputeSync, which sets Source and Device, and it clears first because ComputeSync does not
// empty the change indexes or the id maps of a backup sync itself.
void TDeviceIndexSync::ChangeSyncAndRecompute(TSyncMode mode, bool keepExtra) {
    CvGuard("DeviceIndexSync.ChangeSyncAndRecompute: ", [&] {
        ClearMerges();
        ComputeSync(*Source, *Device, keepExtra, mode);
    });
}

// Fills LocalMods with what would change in the library and DeviceMods with what would change on
// the device; the marks on the copies there say what to do. For a backup device the order matters:
// albums first, since they fill the id maps that the picture comparison uses to translate
// sub-albums, then pictures, and the album order last, since it compares the picture copies.
void TDeviceIndexSync::ComputeSync(TCvIndexFile& source, TImageDev& device, bool keepExtra, TSyncMode mode) {
    CvGuard("DeviceIndexSync.ComputeSync : ", [&] {
        LastError.clear();
        Skipped.clear();
        if (TCvDB* db = LibDb()) {
            source.VerifyDeletedObjectsLoaded(*db);
        }
        Source = &source;
        Device = &device;
        KeepExtra = keepExtra;
        // A mode other than the two masters becomes two-way, so the later steps have just three
        // cases to tell apart.
        Mode = mode == tsmLocalMaster || mode == tsmDeviceMaster ? mode : tsm2Way;
        if (!device.Index) {
            throw ECvPlainError(QStringLiteral("Must specify a source and destination index file to sync !"));
        }
        if (device.Settings.Filter) {
            Library().CleanupFilter(*device.Settings.Filter);
        }
        if (device.Settings.BackupDevice) {
            LoadDeviceDeletions();
            ComputeAlbumMerges();
            ComputeBackupPictureMerges();
            CompareAllAlbumOrdering();
        } else if (device.Settings.DisplayDevice) {
            // For a display device the change index starts as a copy of all the device holds, and
            // the display engine then works out the changes. The flag is set after Assign, so that
            // it holds whatever Assign copied.
            DeviceMods->Assign(DeviceIndex());
            DeviceMods->GetPictList().AllowDupNames = true;
            TDisplaySync display(*this);
            if (device.IsIpod()) {
                display.ComputeIpodChanges();
            } else {
                display.ComputeSimplePictureChanges(device.Settings.Filter.get());
            }
        }
        // The statistics are recomputed last, when the merge marks are final.
        LocalMods->RecomputeModStats();
        DeviceMods->RecomputeModStats();
    });
}

// ---- Albums ------------------------------------------------------------------------------------------

void TDeviceIndexSync::ComputeAlbumMerges() {
    CvGuard("DeviceIndexSync.ComputeAlbumMerges : ", [&] {
        TCvAlbums& sourceAlbums = Source->GetAlbums();
        TCvAlbums& deviceAlbums = DeviceIndex().GetAlbums();
        DeviceMods->GetAlbums().ModDt = deviceAlbums.ModDt;
        LocalMods->GetAlbums().ModDt = sourceAlbums.ModDt;
        // The first pass takes each library album that is not a system album, with its device
        // partner or null. The second adds the device albums that have no partner in the library,
        // so a matched pair is not set up twice.
        for (int i = 0; i < sourceAlbums.GetCount(); ++i) {
            TCvAlbum* album = sourceAlbums.GetAlbum(i);
            if (!album->IsSystemAlbum) {
                SetupMergedAlbum(album, LocateAlbum(deviceAlbums, *album));
            }
        }
        for (int i = 0; i < deviceAlbums.GetCount(); ++i) {
            TCvAlbum* album = deviceAlbums.GetAlbum(i);
            if (!album->IsSystemAlbum && !LocateAlbum(sourceAlbums, *album)) {
                SetupMergedAlbum(nullptr, album);
            }
        }
        // Each change index is first checked against the order of its own side. After that the
        // losing side is checked against the winner's change index; the times of the two album
        // lists decide, not those of single albums.
        LocalMods->CheckRelativeOrder(*Source, false);
        DeviceMods->CheckRelativeOrder(DeviceIndex(), false);
        if (IsUpdateOnLocal(deviceAlbums.ModDt, sourceAlbums.ModDt)) {
            LocalMods->CheckRelativeOrder(*DeviceMods, true);
        } else {
            DeviceMods->CheckRelativeOrder(*LocalMods, true);
        }
    });
}

// Decides what happens to one album and puts a copy of it into both change indexes. Either
// argument may be null, but not both. The decision is made first, and the switch then only fills
// the copies and marks the side that has to change.
void TDeviceIndexSync::SetupMergedAlbum(TCvAlbum* local, TCvAlbum* device) {
    CvGuard("DeviceIndexSync.SetupMergedAlbum : ", [&] {
        if (!local && !device) {
            throw ECvPlainError(
                QStringLiteral("SetupMergedAlbums: At least src or dest album must be specified !"));
        }
        enum { Compare, AddToDevice, RemoveFromLibrary, AddToLibrary, RemoveFromDevice } decision = Compare;
        if (local && !device) {
            // An album found only in the library goes to the device when the library is master, or
            // in two-way mode when the device has no record of deleting it. Otherwise it is marked
            // for removal from the library, which is also the outcome when the device is master.
            if (Mode == tsmLocalMaster || (!DeletedOnDevice(local->AlbumId()) && Mode != tsmDeviceMaster)) {
                decision = AddToDevice;
            } else {
                decision = RemoveFromLibrary;
            }
        } else if (!local && device) {
            if (Mode == tsmLocalMaster) {
                decision = RemoveFromDevice;
            } else if (Mode == tsmDeviceMaster) {
                decision = AddToLibrary;
            } else if (!DeletedInLibraryByName(device->album_name) &&
                       !DeletedInLibraryById(device->AlbumId())) {
                decision = AddToLibrary;
            } else {
                decision = RemoveFromDevice;
            }
        }
        TCvAlbum* localCopy = LocalMods->GetAlbums().Add();
        TCvAlbum* deviceCopy = DeviceMods->GetAlbums().Add();
        switch (decision) {
        case AddToDevice:
            localCopy->Assign(*local);
            deviceCopy->Assign(*local);
            if (local->is_smart) {
                CleanupMergeSmartAlbum(*deviceCopy);
            }
            deviceCopy->MergeAction = kSyncAdd;
            break;
        case AddToLibrary:
            localCopy->Assign(*device);
            deviceCopy->Assign(*device);
            if (device->is_smart) {
                CleanupMergeSmartAlbum(*localCopy);
            }
            localCopy->MergeAction = kSyncAdd;
            break;
        case RemoveFromDevice:
            // For a removal both copies come from the side that still has the album, and the mark
            // sits on the copy of the side that loses it.
            localCopy->Assign(*device);
            deviceCopy->Assign(*device);
            deviceCopy->MergeAction = kSyncRemove;
            break;
        case RemoveFromLibrary:
            localCopy->Assign(*local);
            deviceCopy->Assign(*local);
            localCopy->MergeAction = kSyncRemove;
            break;
        case Compare:
            localCopy->Assign(*local);
            deviceCopy->Assign(*device);
            ComputeAlbumSync(*localCopy, *deviceCopy);
            break;
        }
        // The pair is recorded for every decision. It comes after the switch, because the copies
        // have their ids only once they are assigned.
        AddIdMapping(localCopy->AlbumId(), deviceCopy->AlbumId());
    });
}

// Compares an album present on both sides and changes only the losing copy. Smart albums are left
// out altogether, including their groups.
void TDeviceIndexSync::ComputeAlbumSync(TCvAlbum& localCopy, TCvAlbum& deviceCopy) {
    CvGuard("DeviceIndexSync.ComputeAlbumSync: ", [&] {
        if (localCopy.is_smart || deviceCopy.is_smart) {
            return;
        }
        const bool deviceWins = IsUpdateOnLocal(deviceCopy.mod_dt, localCopy.mod_dt);
        TCvAlbum& source = deviceWins ? deviceCopy : localCopy;
        TCvAlbum& target = deviceWins ? localCopy : deviceCopy;
        QString differences;
        // Albums are paired regardless of case, but this comparison is exact, so "Summer" against
        // "summer" is a difference and the loser takes the winner's spelling.
        if (source.album_name != target.album_name) {
            AddToCommaList(differences, QStringLiteral("Name"));
        }
        if (source.descr != target.descr) {
            AddToCommaList(differences, QStringLiteral("Description"));
        }
        if (source.auto_publish_mode != target.auto_publish_mode) {
            AddToCommaList(differences, QStringLiteral("Auto published type"));
        }
        if (source.sync_mode != target.sync_mode) {
            AddToCommaList(differences, QStringLiteral("Album type"));
        }
        if (source.sort_order != target.sort_order) {
            AddToCommaList(differences, QStringLiteral("Sort order"));
        }
        if (source.sort_ascending != target.sort_ascending) {
            AddToCommaList(differences, QStringLiteral("Sort order ascending y/n"));
        }
        // The groups come before the fields are applied, because ComputeGroupSync overwrites the
        // album's merge detail while the fields are appended to it. A changed structure and a new
        // name together read "Update album structure (groups) Name".
        if (!source.RootGroups().empty() && !target.RootGroups().empty()) {
            ComputeGroupSync(*source.RootGroups().front(), *target.RootGroups().front(), !deviceWins);
        }
        if (!differences.isEmpty()) {
            target.MergeAction = kSyncUpdate;
            target.album_name = source.album_name;
            target.descr = source.descr;
            target.auto_publish_mode = source.auto_publish_mode;
            target.sync_mode = source.sync_mode;
            target.sort_order = source.sort_order;
            target.sort_ascending = source.sort_ascending;
            target.MergeDetail = target.MergeDetail + " " + differences;
        }
        // An updated album carries the winner's time: applying the update keeps the later of
        // that time and the moment it runs.
        if (target.MergeAction == kSyncUpdate) {
            target.mod_dt = std::max(target.mod_dt, source.mod_dt);
        }
    });
}

// Makes the target's children follow the source's in name, description and order, level by level,
// and returns whether anything changed. The source is the winner; localWins only tells which of
// the two belongs to the library, so that the id pairs are stored the right way round.
bool TDeviceIndexSync::ComputeGroupSync(TCvGroup& source, TCvGroup& target, bool localWins) {
    return CvGuard("DeviceIndexSync.ComputeGroupSync: ", [&] {
        if (localWins) {
            AddIdMapping(source.GetId(), target.GetId());
        } else {
            AddIdMapping(target.GetId(), source.GetId());
        }
        bool changed = false;
        for (int i = 0; i < source.ChildCount(); ++i) {
            TCvGroup* child = source.Child(i);
            TCvGroup* match = nullptr;
            for (int j = 0; j < target.ChildCount(); ++j) {
                if (SameNoCase(target.Child(j)->Name, child->Name)) {
                    match = target.Child(j);
                    break;
                }
            }
            if (!match) {
                // A missing group is created at the end and moved into place below, where its
                // description is copied as well.
                match = target.CreateChildGroup(child->Name, target.ChildCount());
                match->GroupType = child->GroupType;
                changed = true;
            }
            // With distinct sibling names, the first i + 1 children agree with the source after
            // each round, and the surplus gathers at the end. Source A, B and target B, C: A is
            // created and moved to the front, giving A, B, C; B already fits; the loop below then
            // drops C.
            const int at = target.IndexOfChild(match);
            if (at != i && i < target.ChildCount()) {
                target.MoveChild(at, i);
                changed = true;
            }
            if (match->Name != child->Name || match->Descr != child->Descr) {
                match->Name = child->Name;
                match->Descr = child->Descr;
                changed = true;
            }
            // The operator |= evaluates the call even when changed is already true. A
            // short-circuiting || would skip whole subtrees, along with their id pairs.
            changed |= ComputeGroupSync(*child, *match, localWins);
        }
        while (target.ChildCount() > source.ChildCount()) {
            target.TakeChild(target.Child(target.ChildCount() - 1));
            changed = true;
        }
        if (changed && target.Album()) {
            target.Album()->MergeAction = kSyncUpdate;
            target.Album()->MergeDetail = QStringLiteral("Update album structure (groups)");
        }
        return changed;
    });
}

// Runs after the picture merges, because the members it compares are the picture copies in the two
// change indexes. The device album is looked up by name in the change index, not on the device.
void TDeviceIndexSync::CompareAllAlbumOrdering() {
    CvGuard("DeviceIndexSync.CompareAllAlbumOrdering: ", [&] {
        TCvAlbums& albums = Source->GetAlbums();
        for (int i = 0; i < albums.GetCount(); ++i) {
            TCvAlbum* a = albums.GetAlbum(i);
            if (a->IsSystemAlbum) {
                continue;
            }
            if (TCvAlbum* b = FindByNameNoCase(DeviceMods->GetAlbums(), a->album_name)) {
                CompareAlbumOrdering(*a, *b);
            }
        }
    });
}

// Brings the losing side's album into the winner's picture order. Parameter a is the library's
// album and b the device's copy. Smart albums are skipped.
void TDeviceIndexSync::CompareAlbumOrdering(TCvAlbum& a, TCvAlbum& b) {
    CvGuard("DeviceIndexSync.CompareAlbumOrdering: ", [&] {
        if (a.is_smart || b.is_smart) {
            return;
        }
        // Both lists are taken before anything is moved, so they keep the old order while the
        // loops below take pictures out and put them back.
        const std::vector<TPict*> locals = AlbumMembers(*LocalMods, a);
        const std::vector<TPict*> devices = AlbumMembers(*DeviceMods, b);
        bool differ = locals.size() != devices.size();
        // Stops at the first difference. Lists of different length do not enter the loop, which
        // also keeps the index within both vectors. A device picture without a partner translates
        // to NullGuid and so counts as a difference.
        for (std::size_t i = 0; !differ && i < locals.size(); ++i) {
            differ = locals[i]->Data.picture_id != GetLocalIdFromDeviceId(devices[i]->Data.picture_id);
        }
        if (!differ) {
            return;
        }
        TPictList& localList = LocalMods->GetPictList();
        TPictList& deviceList = DeviceMods->GetPictList();
        if (IsUpdateOnLocal(b.mod_dt, a.mod_dt)) {
            for (TPict* pict : locals) {
                TPict* copy = deviceList.LocatePicById(GetDeviceIdFromLocalId(pict->Data.picture_id));
                // Only pictures that exist on both sides and have no pending change are taken out.
                // One that is just being added to the device, for example, keeps its place in the
                // library album.
                if (copy && copy->Data.merge == kSyncNone && pict->Data.merge == kSyncNone) {
                    pict->RemoveFromAlbum(a.AlbumId());
                    pict->Data.merge = kSyncUpdate;
                    pict->SetMergeDescr("Remove from album: " + a.album_name);
                }
            }
            for (std::size_t n = 0; n < devices.size(); ++n) {
                TPict* device = devices[n];
                TPict* copy = localList.LocatePicById(GetLocalIdFromDeviceId(device->Data.picture_id));
                if (device->Data.merge != kSyncNone || !copy) {
                    continue;
                }
                // Positions start at 1 and follow the winner's list. Skipped pictures still use up
                // their number: if the first of three is skipped, the others get 2 and 3, which
                // keeps their relative order.
                copy->AddToAlbum(a.AlbumId(), float(n + 1));
                // A picture taken out above and now put back gets the new description, so "Remove
                // from album" stays only on those that do not return. Stronger marks, such as an
                // addition or a refresh, are not lowered to an update.
                if (copy->Data.merge == kSyncNone || copy->Data.merge == kSyncUpdate) {
                    copy->Data.merge = kSyncUpdate;
                    copy->SetMergeDescr("Position in album: " + a.album_name);
                }
            }
        } else {
            for (TPict* pict : devices) {
                // Here every device member is taken out, whatever its mark, and the second loop
                // puts back those with a library partner. The mark is set only where there is none
                // yet, so a pending addition stays an addition.
                pict->RemoveFromAlbum(b.AlbumId());
                if (pict->Data.merge == kSyncNone) {
                    pict->Data.merge = kSyncUpdate;
                    pict->SetMergeDescr("Remove from album: " + b.album_name);
                }
            }
            for (std::size_t n = 0; n < locals.size(); ++n) {
                TPict* copy = deviceList.LocatePicById(GetDeviceIdFromLocalId(locals[n]->Data.picture_id));
                if (!copy) {
                    continue;
                }
                copy->AddToAlbum(b.AlbumId(), float(n + 1));
                if (copy->Data.merge == kSyncNone || copy->Data.merge == kSyncUpdate) {
                    copy->Data.merge = kSyncUpdate;
                    copy->SetMergeDescr("Position in album: " + b.album_name);
                }
            }
        }
    });
}

// ---- Pictures ----------------------------------------------------------------------------------------

TPict* TDeviceIndexSync::AddCopyToLocalMods(const TPict& pict) {
    // Works on a copy, so the library's own picture stays unchanged while the sync is only being
    // computed. Deleted flag and merge mark start clean, whatever the original carried. The list
    // owns the copy; the returned pointer is for marking it.
    return CvGuard("DeviceIndexSync.AddCopyToLocalMods : ", [&] {
        auto copy = std::make_unique<TPict>();
        copy->Assign(pict);
        copy->SetDeleted(false);
        copy->Data.merge = kSyncNone;
        return LocalMods->GetPictList().AddPictToLists(std::move(copy));
    });
}

TPict* TDeviceIndexSync::AddCopyToDestMods(const TPict& pict) {
    // The same for the device side. The picture may come from either side: a library picture that
    // is to be sent is copied here too.
    return CvGuard("DeviceIndexSync.AddCopyToDestMods : ", [&] {
        auto copy = std::make_unique<TPict>();
        copy->Assign(pict);
        copy->SetDeleted(false);
        copy->Data.merge = kSyncNone;
        return DeviceMods->GetPictList().AddPictToLists(std::move(copy));
    });
}

void TDeviceIndexSync::ComputeBackupPictureMerges() {
    CvGuard("DeviceIndexSync.ComputeBackupPictureMerges : ", [&] {
        TPictList& deviceList = DeviceIndex().GetPictList();
        TPictList& sourceList = Source->GetPictList();
        for (const auto& pict : sourceList.Picts()) {
            TPict* device = deviceList.LocatePicForDeviceSync(*pict);
            if (device) {
                // The match is stored on both pictures; the second pass below relies on the
                // device's side of it.
                pict->SetMergeMatch(device);
                device->SetMergeMatch(pict.get());
            }
            SetupBackupPic(pict.get(), device);
        }
        for (const auto& device : deviceList.Picts()) {
            // Being unmatched is not enough. If two device pictures lead to the same library
            // picture, only one was matched above, and the other is neither added to the library
            // nor removed from the device.
            if (!device->MergeMatch() && !sourceList.LocatePicForDeviceSync(*device)) {
                SetupBackupPic(nullptr, device.get());
            }
        }
    });
}

void TDeviceIndexSync::SetupBackupPic(TPict* local, TPict* device) {
    CvGuard("DeviceIndexSync.SetupBackupPic : ", [&] {
        // A picture flagged as deleted counts as absent, so a pair with one deleted half is
        // handled like a picture found on one side only.
        if (local && local->Data.deleted) {
            local = nullptr;
        }
        if (device && device->Data.deleted) {
            device = nullptr;
        }
        if (!local && !device) {
            throw ECvPlainError(
                QStringLiteral("SetupBackupPic: At least a local or device pic must be specified !"));
        }
        if (local && device) {
            TPict* localCopy = AddCopyToLocalMods(*local);
            TPict* deviceCopy = AddCopyToDestMods(*device);
            AddIdMapping(localCopy->Data.picture_id, deviceCopy->Data.picture_id);
            FullCompareLocalAndDevicePics(*localCopy, *deviceCopy);
            return;
        }
        if (device) {
            // In two-way mode the picture joins the library only if its deletion is not recorded
            // there, by id or name, and the device's filter shows it. Failing one of these marks
            // it for removal from the device. The lookup by name, which asks the database, runs
            // only when the other tests pass.
            const bool addToLibrary =
                Mode == tsmDeviceMaster ||
                (Mode != tsmLocalMaster && !DeletedInLibraryById(device->Data.picture_id) &&
                 (!Device->Settings.Filter || device->IsDisplayedWithFilter(Device->Settings.Filter.get())) &&
                 !DeletedInLibraryByName(device->FileName()));
            TPict* localCopy = AddCopyToLocalMods(*device);
            TPict* deviceCopy = AddCopyToDestMods(*device);
            AddIdMapping(localCopy->Data.picture_id, deviceCopy->Data.picture_id);
            if (addToLibrary) {
                localCopy->Data.merge = kSyncAdd;
            } else {
                deviceCopy->Data.merge = kSyncRemove;
            }
            return;
        }
        // A library-only picture the device does not want (device master, or its deletion
        // recorded there) is left alone: no copy, no change, counted nowhere.
        if (Mode != tsmLocalMaster && (Mode == tsmDeviceMaster || DeletedOnDevice(local->Data.picture_id))) {
            return;
        }
        TPict* localCopy = AddCopyToLocalMods(*local);
        TPict* deviceCopy = AddCopyToDestMods(*local);
        deviceCopy->Data.merge = kSyncAdd;
        const QString folder =
            IncludeTrailingPathDelimiter(Device->FullBackupPath()) + QStringLiteral("<PicDirId>/<FilePath>");
        // <FilePath> is the picture's folder below its watch folder.
        QString base = Library().ComputePicDirPath(local->picdir_id);
        // Without a known watch folder the device's import folder serves as the base for the
        // relative path.
        if (base.isEmpty()) {
            base = Device->GetImportFolder();
        }
        QString name =
            ComputeNewDeviceFilename(*local, base, nullptr, folder, QStringLiteral("<FileName>"), 0, false);
        name = SafeDestination(*Device, name, Skipped);
        // The check for duplicates comes last, on the final form of the name; a later change could
        // make it collide again. The result is stored at once, so that the next picture sees it as
        // taken.
        deviceCopy->SetDestFilename(GetNonDupDestName(*DeviceMods, name));
        AddIdMapping(localCopy->Data.picture_id, deviceCopy->Data.picture_id);
    });
}

// Compares two copies of one picture and writes only to the loser: the differing values, a merge
// mark and a description. If nothing differs the mark stays kSyncNone, which CompareAlbumOrdering
// reads as free to be moved.
void TDeviceIndexSync::FullCompareLocalAndDevicePics(TPict& localCopy, TPict& deviceCopy) {
    CvGuard("DeviceIndexSync.FullCompareLocalAndDevicePics : ", [&] {
        // Equal times go to the library, the same rule for ties as in IsUpdateOnLocal.
        const bool localWins = Mode == tsmLocalMaster ||
                               (Mode != tsmDeviceMaster && localCopy.Data.mod_dt >= deviceCopy.Data.mod_dt);
        TPict& winner = localWins ? localCopy : deviceCopy;
        TPict& target = localWins ? deviceCopy : localCopy;
        const TCvIndexFile& targetIndex = localWins ? DeviceIndex() : *Source;
        // Sub-albums this sync creates on the target side live in its change index so far.
        const TCvIndexFile& targetMods = localWins ? *DeviceMods : *LocalMods;
        QString descr;
        // Sub-albums, translated to the other side.
        std::vector<TGUID> translated;
        bool missing = false;
        for (int i = 0; i < winner.FUserGrps.GetCount(); ++i) {
            const TGUID id = winner.FUserGrps.GetGuid(i);
            const TGUID other = localWins ? GetDeviceIdFromLocalId(id) : GetLocalIdFromDeviceId(id);
            // A sub-album without a partner on the other side cannot be assigned there, so it is
            // dropped from the comparison.
            if (IsNullGuid(other)) {
                continue;
            }
            translated.push_back(other);
            const bool known =
                targetIndex.GetAlbums().FindGroupById(other) || targetMods.GetAlbums().FindGroupById(other);
            if (known && !target.IsInGroup(other)) {
                missing = true;
            }
        }
        if (missing) {
            AddToCommaList(descr, QStringLiteral("Assigned album group"));
            // One missing assignment replaces the whole list. If the winner's groups translate to
            // X and Y and the target has X and Z, Y is missing and the target ends with X and Y.
            // An extra Z alone would not trigger this.
            while (target.FUserGrps.GetCount() > 0) {
                target.RemoveFromGroup(target.FUserGrps.GetGuid(target.FUserGrps.GetCount() - 1));
            }
            for (const TGUID& id : translated) {
                target.AddToGroup(id);
            }
        }
        // Notes a differing field by name and copies it in one step, so the description and the
        // copied values cannot drift apart.
        const auto field = [&](bool differs, const char* name, const std::function<void()>& copy) {
            if (differs) {
                AddToCommaList(descr, QString::fromLatin1(name));
                copy();
            }
        };
        field(winner.GetRating() != target.GetRating(), "Rating",
              [&] { target.SetRating(winner.GetRating()); });
        field(winner.comment != target.comment, "Comment", [&] { target.SetComment(winner.comment); });
        field(winner.author != target.author, "Author", [&] { target.SetAuthor(winner.author); });
        field(winner.copyright != target.copyright, "Copyright",
              [&] { target.SetCopyright(winner.copyright); });
        field(winner.caption != target.caption, "Caption", [&] { target.SetCaption(winner.caption); });
        // Dates are floating-point values; a difference of up to 1e-8 counts as rounding and does
        // not cause an update.
        field(std::abs(winner.Data.pict_date - target.Data.pict_date) > 1e-8, "Picture Date",
              [&] { target.SetPictDate(winner.Data.pict_date); });
        field(winner.Data.date_accuracy != target.Data.date_accuracy, "Date accuracy",
              [&] { target.SetDateAccuracy(winner.Data.date_accuracy); });
        field(winner.Data.published != target.Data.published, "Published Flag",
              [&] { target.SetPublishedToWeb(winner.Data.published); });
        field(!winner.KeywordsMatch(target.FKeywordList) ||
                  winner.FKeywordList.size() != target.FKeywordList.size(),
              "Keywords", [&] { target.AssignKeywords(winner.FKeywordList); });
        field(winner.Data.web_reduce != target.Data.web_reduce, "Web reduction level",
              [&] { target.SetWebReduce(winner.Data.web_reduce); });
        field(winner.Data.web_compression != target.Data.web_compression, "Web compression level",
              [&] { target.SetWebCompression(winner.Data.web_compression); });
        const bool sizeDiffers = winner.Data.filesize != target.Data.filesize;
        // The checksum matters only when the sizes agree, and a device checksum of 0 is not taken
        // as a difference. With equal sizes, 5 in the library against 7 on the device means a
        // changed file, 5 against 0 does not.
        const bool crcDiffers =
            !sizeDiffers && winner.GetCrc() != target.GetCrc() && deviceCopy.GetCrc() != 0;
        if (sizeDiffers || crcDiffers) {
            // A changed file outranks changed fields. The field values were already copied into
            // the target above, so they travel with the refresh, though the description names only
            // the file.
            target.Data.merge = kSyncRefresh;
            target.SetMergeDescr(sizeDiffers ? QStringLiteral("File changed")
                                             : QStringLiteral("File (CRC) changed"));
            // The target names the winner's file, the one copied over the target side's file,
            // and carries its CRC, against which the copy is checked.
            target.SetFileName(winner.FileName());
            target.SetFilesize(winner.Data.filesize);
            target.SetFileDate(winner.Data.filedate);
            target.SetCrc(winner.GetCrc());
        } else if (!descr.isEmpty()) {
            target.Data.merge = kSyncUpdate;
            target.SetMergeDescr(descr);
        }
    });
}
