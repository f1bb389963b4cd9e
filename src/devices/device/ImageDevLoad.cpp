// Reading a device's pictures: its own library (current or legacy files) or its folders, and
// which of them the open library lacks.
#include "devices/device/ImageDev.h"
#include "devices/player/IpodDevice.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/db/LibSQLite.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

std::unique_ptr<TCvDB> OpenDeviceDb(const QString& file, bool readOnly) {
    auto db = std::make_unique<TCvDB>(dbSQLite);
    db->SQDB->OpenReadOnly = readOnly;
    // Nothing a load runs may write to the device's library.
    db->SetReadOnly(readOnly);
    db->SetFilename(file);
    db->SetConnected(true);
    return db;
}

} // namespace

void TImageDev::LoadImageList() {
    CvGuard("TImageDev.LoadImageList: ", [&] {
        NdxFolderExists = QFileInfo(GetNdxPath()).isDir();
        if (!IsImportOnly() || IsDiscavoDisc || NdxFolderExists) {
            LoadDeviceNdx();
        } else {
            DisplayAsAlbums = false;
            LoadNdxByFolderStructure(Location);
        }
        if (IsIpod() && Settings.DisplayDevice) {
            LoadIpodPictures();
        }
    });
}

void TImageDev::LoadIpodPictures() {
    try {
        TPictList& list = Index->GetPictList();
        list.SetAllExistsFlags(QString());
        std::lock_guard guard(Player->Lock);
        Player->LoadIndex(GetDevLocationPath());
        Player->LoadNdxFromImages(*Index);
        std::vector<TPict*> gone;
        for (const auto& pict : list.Picts()) {
            if (pict->exists.isEmpty()) {
                gone.push_back(pict.get());
            }
        }
        for (TPict* pict : gone) {
            list.RemovePicFromList(pict);
        }
        Player->CloseFiles();
        DetermineNewPics();
    } catch (const std::exception& e) {
        // The view shows what could be read; the player's database stays as it is.
        AddToLog("Reading the player's photo database at " + Location + ": " + ExceptionMessage(e));
    }
}

bool TImageDev::LoadSqlNdx(const QString& ndxFile, const QString& thumbsFile) {
    try {
        std::unique_ptr<TCvDB> db = OpenDeviceDb(ndxFile, true);
        // Each watch folder of the device library maps below the display path: the backup
        // keeps one folder per watch-folder id, the others all pictures in one tree.
        Index->LoadPicDirs(*db, GetDisplayPath(), Settings.BackupDevice);
        Index->LoadAllFromDb(*db, QString());
        Index->GetPictList().RemoveDeletedPics();
        // Names read from the device stay on the device.
        Index->ConfineFileNames({GetDisplayPath()});
        // The connection closes here: metadata left in it for later would be lost to the
        // copies a sync makes of these records.
        for (const auto& pict : Index->GetPictList().Picts()) {
            pict->EnsureMetadata();
        }
        db->SetConnected(false);
    } catch (const std::exception& e) {
        AddToLog("Unable to read the device library " + ndxFile + ": " + ExceptionMessage(e));
        // Records read before the failure may wait for metadata in the closed connection.
        Index->Clear();
        if (DeviceLibrary().ShowError) {
            DeviceLibrary().ShowError(
                QStringLiteral("There is a problem with the index data on this iPod.\r\n") +
                    "It is recommended you Clear this device before trying to proceed.",
                QStringLiteral("Error"));
        }
        return false;
    }
    Index->SetupSystemAlbums(false);
    Index->AddAndFixAlbumContainerNodes();
    try {
        ThumbDb = OpenDeviceDb(thumbsFile, true);
        TCvDB* thumbs = ThumbDb.get();
        Index->GetPictList().OnLoadThumbnail = [thumbs](TPict& pict) {
            try {
                pict.LoadThumbnailFromDb(*thumbs);
            } catch (const std::exception&) {
                // A missing thumbnail is built from the file like any other.
            }
        };
    } catch (const std::exception& e) {
        AddToLog("Unable to open the device thumbnails " + thumbsFile + ": " + ExceptionMessage(e));
        ThumbDb.reset();
    }
    return true;
}

void TImageDev::LoadDeviceNdx() {
    try {
        CloseAllFiles();
        Index->GetPictList().OnLoadThumbnail = {};
        Index->Clear();
        NdxLoaded = false;
        if (NdxFolderExists) {
            const QString ndxFile = GetNdxFileName();
            const QString thumbsFile = GetThumbsFileName();
            if (!UseSqlNdx) {
                Index->LoadIndexFile(ndxFile);
                // A legacy index remembers the drive it was written on: its pictures move to
                // where the device is mounted now. Names read from the device stay on the
                // device, whatever folder the file claims (or does not name) for them.
                const QString display = GetDisplayPath();
                if (!Index->FPicDir.isEmpty() && Index->FPicDir != display) {
                    Index->ReplacePathPrefix(Index->FPicDir, display);
                }
                Index->ConfineFileNames({display});
                Index->FPicDir = display;
                NdxLoaded = true;
            } else if (QFileInfo::exists(ndxFile) && QFileInfo::exists(thumbsFile)) {
                NdxLoaded = LoadSqlNdx(ndxFile, thumbsFile);
            }
            DetermineNewPics();
        }
        const bool folderDevice = Settings.DisplayDevice && !IsIpod() && !IsDiscavoDisc;
        bool libraryLike = false;
        if (!folderDevice) {
            DisplayAsAlbums = true;
            libraryLike = Settings.BackupDevice || IsDiscavoDisc || (IsImportOnly() && NdxFolderExists);
            if (!libraryLike && !(Settings.DisplayDevice && IsIpod())) {
                DisplayAsAlbums = false;
            }
        } else {
            DisplayAsAlbums = false;
        }
        TPictList& list = Index->GetPictList();
        if (!libraryLike) {
            Index->GetAlbums().Clear();
        }
        if (folderDevice) {
            list.SetAllExistsFlags(QString());
            Index->LoadFromFolderAndFiles(nullptr, GetDisplayPath(), false);
            std::vector<TPict*> gone;
            for (const auto& pict : list.Picts()) {
                if (pict->exists.isEmpty()) {
                    gone.push_back(pict.get());
                }
            }
            for (TPict* pict : gone) {
                list.RemovePicFromList(pict);
            }
        }
        if (!libraryLike) {
            for (const auto& pict : list.Picts()) {
                pict->SetRating(0);
                pict->ClearKeywords();
                pict->SetCaption(QString());
            }
            Index->GetAlbums().SortByName(true);
        }
    } catch (const std::exception& e) {
        // A damaged device never stops the view: the index keeps what was loaded.
        AddToLog("Error loading the device index of " + Location + ": " + ExceptionMessage(e));
    }
}

void TImageDev::LoadNdxByFolderStructure(const QString& folder) {
    CvGuard("ImageDev.LoadNdxByFolderStructure : ", [&] {
        CloseAllFiles();
        Index->GetPictList().OnLoadThumbnail = {};
        Index->Clear();
        NdxLoaded = false;
        try {
            Index->LoadFromFolderAndFiles(nullptr, folder, true);
        } catch (const std::exception& e) {
            // Folders that could not be listed are reported; the pictures found elsewhere stay.
            AddToLog("Reading the device folders of " + folder + ": " + ExceptionMessage(e));
        }
        TCvIndexFile* library = DeviceLibrary().Index;
        for (const auto& owned : Index->GetPictList().Picts()) {
            TPict& pict = *owned;
            TPict* known = library ? library->GetPictList().LocatePicByName(pict.FileName()) : nullptr;
            if (known) {
                if (known->Data.filesize == pict.Data.filesize &&
                    DateTimesNearlyEqual(known->Data.filedate, pict.Data.filedate)) {
                    pict.AssignParsedInfo(*known);
                } else {
                    known->ForceRegenThumbnail();
                }
                pict.Data.picture_id = known->Data.picture_id;
                pict.SetDeleted(false);
                known->SetDeleted(false);
            }
            TPict* match = nullptr;
            if (pict.HasCachedThumbnail() || pict.HasThumbnailLoaded()) {
                match = DeviceLibrary().LocateExistingPic ? DeviceLibrary().LocateExistingPic(pict) : nullptr;
                if (match == known) {
                    match = nullptr; // the mirror of this very file is not a library picture
                }
                pict.SetNewFlag(match == nullptr);
            } else {
                pict.SetNewFlag(false);
            }
            if (match) {
                pict.batch_id = match->batch_id;
            }
        }
        if (DeviceLibrary().AddParseWork) {
            DeviceLibrary().AddParseWork(folder);
        }
    });
}

void TImageDev::DetermineNewPics() {
    CvGuard("ImageDev.DetermineNewPics: ", [&] {
        TCvIndexFile* library = DeviceLibrary().Index;
        for (const auto& pict : Index->GetPictList().Picts()) {
            if (pict->Data.filesize <= 0 || pict->GetCrc() == 0) {
                continue;
            }
            pict->SetNewFlag(true);
            const TPict* found =
                library ? library->LocatePicByCRC(pict->GetCrc(), true, pict->Data.filesize, true) : nullptr;
            if (found && !found->Data.deleted) {
                pict->SetNewFlag(false);
            }
        }
    });
}

void TImageDev::SaveDeviceNdx() {
    if (IsImportOnly() || !Index->GetModified()) {
        return;
    }
    try {
        const QString folder = GetNdxPath();
        if (!IsStrictlyUnder(folder, Location)) {
            AddToLog("Device index folder outside the device skipped: " + folder);
            return;
        }
        QDir().mkpath(folder);
        if (!QFileInfo::exists(GetNdxFileName())) {
            TAmDB made(dbSQLite);
            made.ConnectToDatabases(folder, false);
            const QString created = made.GetNdxFilename();
            made.CloseDatabases();
            // A library folder's index name is not the device's: the sync writes kDevNdxDb.
            QFile::rename(created, IncludeTrailingPathDelimiter(folder) + kDevNdxDb);
        }
        std::unique_ptr<TCvDB> ndx = OpenDeviceDb(GetNdxFileName(), false);
        std::unique_ptr<TCvDB> thumbs = OpenDeviceDb(GetThumbsFileName(), false);
        Index->SaveChangesToDb(*ndx);
        // The same library a sync writes: a reader opens it read-only and cannot add this node.
        Index->GetAlbums().AddPhotoStreamNode(*ndx);
        Index->SaveThumbnailsToDb(*thumbs);
    } catch (const std::exception& e) {
        // The device keeps its former library; the next sync writes it again.
        AddToLog("Unable to write the device index of " + Location + ": " + ExceptionMessage(e));
    }
}
