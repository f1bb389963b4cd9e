// What the device code does with a player's photo store: turning it into a device index,
// applying the changes a sync computed, and resetting it. Nothing here opens a file below the
// player's control folder for writing, nothing outside its photo folder is changed, and links
// met on the player are never followed.
#include "devices/player/IpodDevice.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

// LoadNdxFromImages stores one of these in a picture's FDeviceKind, depending on whether the image
// has a full-resolution rendering.
constexpr quint8 kPlayerThumbnailOnly = 98;
constexpr quint8 kPlayerFullResolution = 99;

// Link tests need the path without its trailing slash, since with one the link's target is
// examined. A bare "/" is left alone.
QString WithoutSlash(QString path) {
    while (path.size() > 1 && path.endsWith(u'/')) {
        path.chop(1);
    }
    return path;
}

// Removes a folder and everything in it. A link is removed as a link: nothing it points to is
// touched (QDir::removeRecursively does not descend into links below the folder).
bool RemoveTreeNoLinks(const QString& folder) {
    const QString path = WithoutSlash(folder);
    const QFileInfo info(path);
    // Tested before exists(), which follows links and would report a dangling one as missing. A
    // folder that is not there counts as removed.
    if (info.isSymLink()) {
        return QFile::remove(path);
    }
    return !info.exists() || QDir(path).removeRecursively();
}

// Whether path lies strictly below folder once the links on the way are resolved.
bool ResolvesUnder(const QString& path, const QString& folder) {
    // Only the parent is resolved, so the file itself need not exist yet, but its folder must: an
    // unresolvable path is empty and gives false. The last part of the path is not looked at,
    // which is why callers test it for being a link themselves.
    const QString parent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    const QString base = QFileInfo(WithoutSlash(folder)).canonicalFilePath();
    return !parent.isEmpty() && !base.isEmpty() && (parent == base || parent.startsWith(base + u'/'));
}

// total must not be zero; UpdateIpodPictures raises it to at least 1. A half goes to the even
// neighbour: 1 of 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives 38.
int Percent(int done, int total) {
    return static_cast<int>(std::nearbyint(double(done) / total * 100)); // ties to even
}

// The index's pictures of one album (none: every picture) that are not videos, ordered by the
// album's sequence (none: the library's order).
std::vector<TPict*> AlbumMembers(TCvIndexFile& index, const TCvAlbum* album) {
    TPicFilter filter;
    if (album) {
        filter.AddIdCriteria(fdcAlbumGroup, fdoIs, album->AlbumId());
    }
    filter.AddCriteria(fdcFileType, fdoIsNot, QStringLiteral("2"));
    TPictList& list = index.GetPictList();
    list.SetPicFilter(&filter);
    list.SetPicSeq(album ? album->AlbumId() : TGUID{});
    list.SetFilteredSort(atUserSeq, true);
    std::vector<TPict*> members = list.FilteredPicts();
    // The filter is a local, so the list must let go of it before this function returns.
    list.SetPicFilter(nullptr);
    return members;
}

} // namespace

// Model stays null until a system information file has been matched, so this and the next two
// getters answer with an empty string then.
QString TIpodDevice::GetModelNumber() const {
    return Model ? Model->ModelNumber : QString();
}

QString TIpodDevice::GetModelNumStr() const {
    return Model ? Model->ModelNumStr : QString();
}

QString TIpodDevice::GetModelName() const {
    return Model ? Model->ModelName : QString();
}

void TIpodDevice::ReportProgress(int percent, TPict* pict, const QString& text) {
    if (OnProgress) {
        OnProgress(this, percent, pict, text);
    }
}

// Only the last part of fileName counts; the folders come from photoFolder and the date.
// "C:\pics\a.jpg" dated 1 May 2020 gives "<photoFolder>/Full Resolution/2020/05/01/a.jpg". The
// name is joined on after the arg calls, so a "%1" inside it is not taken for a placeholder.
QString TIpodDevice::ComputeFullREsolutionFilename(const QString& fileName, const QString& photoFolder,
                                                   TDateTime date) {
    return CvGuard("TIpodDevice.ComputeFullREsolutionFilename failed: ", [&] {
        int year = 0, month = 0, day = 0;
        DecodeDate(date, year, month, day);
        QString folder = photoFolder;
        if (!folder.endsWith(u'/')) {
            folder += u'/';
        }
        // Names from other writers may use either separator.
        const QString name = QString(fileName).replace(u'\\', u'/').section(u'/', -1);
        return FindFixedEntryName(folder, QStringLiteral("Full Resolution")) +
               QStringLiteral("/%1/%2/%3/")
                   .arg(year, 4, 10, QLatin1Char('0'))
                   .arg(month, 2, 10, QLatin1Char('0'))
                   .arg(day, 2, 10, QLatin1Char('0')) +
               name;
    });
}

// Rebuilds the path from the image's date and bare file name, so a folder recorded in the image
// has no influence on the result.
QString TIpodDevice::ComputeFullResolutionFilenameFromImage(const TIpodImage& image,
                                                            const QString& photoFolder) const {
    return CvGuard("TIpodDevice.ComputeFullResolutionFilenameFromImage failed: ", [&] {
        return ComputeFullREsolutionFilename(image.FullResolutionFilename(), photoFolder, image.ImageDate);
    });
}

void TIpodDevice::CopyFullResolutionIMage(const QString& source, const QString& dest) {
    CvGuard("TIpodDevice.CopyFullResolutionIMage failed: ", [&] {
        // The folder is made first because ResolvesUnder cannot resolve one that does not exist.
        QDir().mkpath(QFileInfo(dest).absolutePath());
        if (!ResolvesUnder(dest, Paths.PhotosFolder) || QFileInfo(dest).isSymLink()) {
            AddToLog("Full-resolution copy outside the player's photo folder skipped: " + dest);
            return;
        }
        // QFile::copy does not overwrite, so an older copy has to be removed before.
        QFile::remove(dest);
        if (!QFile::copy(source, dest)) {
            // The player shows the picture from its renderings all the same.
            AddToLog("Unable to copy the full-resolution picture to " + dest);
        }
    });
}

// The first match wins. The pointer belongs to Playlists and is good only until that entry is
// erased.
TIpodPlaylist* TIpodDevice::FindPlaylistByName(const QString& name) const {
    for (const auto& playlist : Playlists) {
        if (playlist->Name.compare(name, Qt::CaseInsensitive) == 0) {
            return playlist.get();
        }
    }
    return nullptr;
}

std::unique_ptr<TIpodImage> TIpodDevice::RemoveImage(TIpodImage* image) {
    return CvGuard("TIpodDevice.RemoveImage failed: ", [&] {
        for (const auto& playlist : Playlists) {
            // Playlists hold plain pointers to images, so every mention has to go before the owner
            // gives the image up. The caller receives ownership; UpdateIpodPictures ignores the
            // result, which destroys the image on the spot.
            std::erase(playlist->Images, image);
        }
        return Images.Remove(image);
    });
}

// ---- Resetting the player ----------------------------------------------------------------------

void TIpodDevice::CleanIpod(const QString& root, bool deleteFullResolution) {
    CvGuard("TIpodDevice.CleanIpod failed: ", [&] {
        std::lock_guard guard(Lock);
        try {
            SetPaths(root);
            // Without a known system information file nothing on the drive is deleted.
            Model = IpodModels().FindFromSysInfo(Paths.SysInfoPath, true);
            CloseFiles();
            if (IsLinkedFolder(Paths.PhotosFolder)) {
                throw ECvException("The photo folder is a link: " + Paths.PhotosFolder);
            }
            RemoveTreeNoLinks(Paths.ThumbsFolder);
            const QFileInfo database(Paths.PhotoDbPath);
            // exists() follows links, so the second test is what catches a database entry that is
            // a dangling link; removing it takes the link and not its target.
            if (database.exists() || database.isSymLink()) {
                QFile::remove(Paths.PhotoDbPath);
            }
            if (deleteFullResolution) {
                RemoveTreeNoLinks(Paths.FullResFolder);
            }
            // mkdir creates a single level, so the photo folder must come before its two
            // subfolders. For a folder that was kept the call fails, and the result is ignored.
            QDir().mkdir(Paths.PhotosFolder);
            QDir().mkdir(WithoutSlash(Paths.FullResFolder));
            QDir().mkdir(WithoutSlash(Paths.ThumbsFolder));
        } catch (const std::exception& e) {
            AddToLog("Resetting the player at " + root + ": " + ExceptionMessage(e));
        }
        // Reached after a failure as well, since the handler above only logs: what was held in
        // memory is dropped in either case.
        FreeSlots.clear();
        UsedSlots.clear();
        FDatabaseIdentity.reset();
        Clear();
    });
}

// ---- The player as a device index --------------------------------------------------------------

void TIpodDevice::LoadNdxFromImages(TCvIndexFile& index) {
    CvGuard("TIpodDevice.LoadNdxFromImages failed: ", [&] {
        TPictList& list = index.GetPictList();
        for (int i = 0; i < Images.Count(); ++i) {
            TIpodImage* image = Images.GetIpodImage(i);
            const QString name = image->FullResolutionFilename();
            // Pictures are matched by full-resolution name, so two images with the same name end
            // up sharing one index picture and its GUID.
            TPict* pict = list.LocatePicByName(name);
            if (pict) {
                pict->exists = QStringLiteral("Y");
            } else {
                std::unique_ptr<TPict> made = TPict::CreateWithInit(name);
                // Size and date are taken over only when the player has recorded them; otherwise
                // the values CreateWithInit gave stay.
                if (image->FullResSize > 0) {
                    made->SetFilesize(image->FullResSize);
                }
                if (image->ImageDate > 0) {
                    made->SetFileDate(image->ImageDate);
                }
                made->Data.mod_dt = 0;
                pict = list.AddPictToLists(std::move(made));
                pict->exists = QStringLiteral("N");
            }
            pict->FDeviceKind =
                image->Pictures.Has(kFileTypeFullRes) ? kPlayerFullResolution : kPlayerThumbnailOnly;
            pict->SetDeleted(false);
            // The playlist loop below finds its pictures through this GUID, so all images must
            // have been through here before it starts.
            image->PicId = pict->Data.picture_id;
        }
        TCvAlbums& albums = index.GetAlbums();
        for (const auto& playlist : Playlists) {
            TCvAlbum* album = albums.FindAlbumByName(playlist->Name);
            if (!album) {
                album = albums.Add();
                album->SetName(playlist->Name);
                album->AddRootGroup(playlist->Name, gtAll, -1);
                album->mod_dt = NowUtc();
            }
            for (size_t k = 0; k < playlist->Images.size(); ++k) {
                TPict* pict = list.LocatePicById(playlist->Images[k]->PicId);
                // A picture listed twice keeps its first place, and one already in the album keeps
                // its present number. New members are numbered in steps of ten by their place in
                // the playlist: 10, 20, 30.
                if (pict && !pict->IsInAlbum(album->AlbumId())) {
                    pict->AddToAlbum(album->AlbumId(), float((k + 1) * 10));
                }
            }
        }
    });
}

// ---- Writing the player ------------------------------------------------------------------------

void TIpodDevice::SetupMasterPlaylist(TCvIndexFile& index) {
    CvGuard("TIpodDevice.SetupMasterPlaylist failed: ", [&] {
        TIpodPlaylist* master = nullptr;
        if (Playlists.empty() || Playlists.front()->Name.toUpper() != QLatin1String("IPOD_PHOTOS")) {
            Playlists.insert(Playlists.begin(), std::make_unique<TIpodPlaylist>());
        }
        master = Playlists.front().get();
        master->Images.clear();
        master->Name = QStringLiteral("Ipod_Photos");
        for (TPict* pict : AlbumMembers(index, nullptr)) {
            if (TIpodImage* image = Images.LocateImageByPicId(pict->Data.picture_id)) {
                master->Images.push_back(image);
            }
        }
    });
}

// The library GUIDs are carried across the reload by image Id, because they are collected from
// memory before Clear drops the images. An image whose Id was not held before gets a null GUID. It
// runs from a destructor in UpdateIpod, so a failure to read must be caught here: an exception
// leaving a destructor ends the program.
void TIpodDevice::ReloadKeepingPicIds() {
    QHash<qint32, TGUID> picIds;
    for (int i = 0; i < Images.Count(); ++i) {
        picIds.insert(Images.GetIpodImage(i)->Id, Images.GetIpodImage(i)->PicId);
    }
    Clear();
    FreeSlots.clear();
    UsedSlots.clear();
    FDatabaseIdentity.reset();
    try {
        LoadIndex(Paths.Root);
    } catch (const std::exception& e) {
        // Nothing is held then; the next showing of the player reads it again.
        AddToLog("Reading the player's photo database again: " + ExceptionMessage(e));
        return;
    }
    for (int i = 0; i < Images.Count(); ++i) {
        TIpodImage* image = Images.GetIpodImage(i);
        image->PicId = picIds.value(image->Id);
    }
}

// The reload object is declared after the lock guard and so is destroyed first: the database is
// read again while Lock is still held, also when UpdateIpodPictures throws.
void TIpodDevice::UpdateIpod(TCvIndexFile& index, const QString& root, bool copyFullResolution) {
    std::lock_guard guard(Lock);
    // Whatever happens, the pictures in memory end as the file holds them (an abort or a failure
    // leaves the file as it was; a write drops the renderings held in memory), with the library
    // GUIDs they were given.
    struct TReload {
        TIpodDevice& Device;
        ~TReload() { Device.ReloadKeepingPicIds(); }
    } reload{*this};
    UpdateIpodPictures(index, root, copyFullResolution);
}

// Carries out the merge actions in a fixed order: collect free slots, add, update and remove
// images, refill the playlists, save the database, and only then delete copies of removed
// pictures. Images are found by library GUID, so their PicId must match the index's pictures, as
// LoadNdxFromImages leaves them. An abort before the save returns without touching the database
// file, and the caller's reload then undoes the changes in memory.
void TIpodDevice::UpdateIpodPictures(TCvIndexFile& index, const QString& root, bool copyFullResolution) {
    CvGuard("TIpodDevice.UpdateIpod failed: ", [&] {
        Aborted = false;
        // From here the pictures in memory run ahead of the file: a later read takes the file.
        FDatabaseIdentity.reset();
        SetPaths(root);
        Model = IpodModels().FindFromSysInfo(Paths.SysInfoPath, true);
        CorrelationItems.InitializeFromModel(Model);
        CloseFiles();
        try {
            // Checked before mkpath, which would otherwise create folders behind the link.
            if (IsLinkedFolder(Paths.PhotosFolder) || IsLinkedFolder(Paths.ThumbsFolder)) {
                throw ECvException("The player's photo folder is reached through a link: " +
                                   Paths.ThumbsFolder);
            }
            QDir().mkpath(Paths.ThumbsFolder);
            // This tests the outcome instead of mkpath's result, so a plain file that is called
            // Thumbs is caught too.
            if (!QFileInfo(Paths.ThumbsFolder).isDir()) {
                throw ECvException("Unable to create iPod Thumbnail folder: " + Paths.ThumbsFolder);
            }

            // New images continue after the highest Id in use, 138 after 137, and an empty player
            // starts at 100.
            qint32 nextId = Images.Count() > 0 ? GetMaxPicId() + 1 : 100;
            TPictList& list = index.GetPictList();
            // A pass of its own, so that FreeSlots is complete before the first new image is
            // created, even where removed pictures stand later in the list than added ones. The
            // list rendering stands for the whole image here, and one with a negative offset
            // contributes no slot.
            for (const auto& pict : list.Picts()) {
                if (pict->Data.merge != kActionRemove) {
                    continue;
                }
                const TIpodImage* image = Images.LocateImageByPicId(pict->Data.picture_id);
                const TIpodPicture* rendering =
                    image ? image->Pictures.FindPictureByType(kFileTypeList) : nullptr;
                if (rendering && rendering->Offset >= 0) {
                    FreeSlots.push_back(static_cast<qint32>(rendering->GetAbsoluteSlot()));
                }
            }
            // std::unique drops only neighbouring duplicates, hence the sort: 7, 3, 7 becomes 3,
            // 7.
            std::sort(FreeSlots.begin(), FreeSlots.end());
            FreeSlots.erase(std::unique(FreeSlots.begin(), FreeSlots.end()), FreeSlots.end());

            // Only added and changed files have renderings to make, so updates and removals do not
            // count towards the progress.
            int total = 0;
            for (const auto& pict : list.Picts()) {
                if (IsPictureFile(pict->FileName()) &&
                    (pict->Data.merge == kActionAdd || pict->Data.merge == kActionChangedFile)) {
                    ++total;
                }
            }
            total = std::max(total, 1);
            int done = 0;
            // Copies of removed pictures go only once the database no longer names them.
            QStringList removedCopies;

            for (const auto& owned : list.Picts()) {
                if (Aborted) {
                    return;
                }
                TPict* pict = owned.get();
                const quint8 action = pict->Data.merge;
                // Videos and other files, entries without an action and deleted entries are passed
                // over. Deleted ones include removals, which is why ComputeIpodPictureChanges
                // lifts the flag first.
                if (!IsPictureFile(pict->FileName()) || action == 0 || pict->Data.deleted) {
                    continue;
                }
                TIpodImage* image = Images.LocateImageByPicId(pict->Data.picture_id);
                const QString dest = pict->GetDestFilename();
                // Fills the image's record from the index picture. The size field is 32 bits wide,
                // so a file of 3,000,000,000 bytes is recorded as 2,147,483,647. ImageDate has to
                // be set before the file name, whose date folders are built from it.
                const auto describe = [&](TIpodImage& target) {
                    target.PicId = pict->Data.picture_id;
                    target.FullResSize =
                        static_cast<qint32>(std::min<qint64>(pict->Data.filesize, INT32_MAX));
                    target.ImageDate = pict->GetBestDate();
                    if (copyFullResolution) {
                        // Always inside the player's full-resolution folder, under the date
                        // the database records for it.
                        target.SetFullResFilename(ComputeFullREsolutionFilename(
                            dest.isEmpty() ? pict->FileName() : dest, Paths.PhotosFolder, target.ImageDate));
                    }
                };
                // Runs after CreateIpodImages, because both the renderings and the copy are made
                // from the library file that FileName still names. Setting the destination any
                // earlier would make them read from the player.
                const auto placeCopy = [&](TIpodImage& target) {
                    if (dest.isEmpty()) {
                        return;
                    }
                    if (copyFullResolution) {
                        CopyFullResolutionIMage(pict->FileName(), target.FullResolutionFilename());
                    }
                    pict->SetFileName(dest);
                };
                // An added picture whose image is already there matches none of the branches, so
                // it is not added twice.
                if (action == kActionAdd && !image) {
                    ReportProgress(Percent(done, total), pict, QStringLiteral("Adding image to iPod"));
                    image = Images.AddImage(nextId);
                    describe(*image);
                    ++index.FPicsAdded;
                    image->CreateIpodImages(pict->FileName(), copyFullResolution);
                    image->FreeBitmaps();
                    placeCopy(*image);
                    ++done;
                    // Counted up only after an image was added, so the Ids of new images run
                    // without gaps.
                    ++nextId;
                } else if ((action == kActionUpdate || action == kActionChangedFile) && image) {
                    ReportProgress(Percent(done, total), pict, QStringLiteral("Updating image on iPod"));
                    ++(action == kActionUpdate ? index.FPicsUpdated : index.FPicsRefreshed);
                    describe(*image);
                    // A plain update changes only the record; the renderings are made again only
                    // when the file itself changed.
                    if (action == kActionChangedFile) {
                        image->FreeBitmaps();
                        image->CreateIpodImages(pict->FileName(), copyFullResolution);
                        image->FreeBitmaps();
                        placeCopy(*image);
                        ++done;
                    }
                } else if (action == kActionRemove && image) {
                    ++index.FPicsDeleted;
                    if (image->Pictures.Has(kFileTypeFullRes) || !image->FullResFilename.isEmpty()) {
                        // The path is worked out now because RemoveImage below destroys the image
                        // it comes from.
                        removedCopies << ComputeFullResolutionFilenameFromImage(*image, Paths.PhotosFolder);
                    }
                    RemoveImage(image);
                }
                // Lets waiting events run between pictures. If one of their handlers sets Aborted,
                // the loop stops at the next picture.
                if (ProcessMessages) {
                    ProcessMessages();
                } else if (QCoreApplication::instance()) {
                    QCoreApplication::processEvents();
                }
            }

            TCvAlbums& albums = index.GetAlbums();
            for (int i = 0; i < albums.GetCount(); ++i) {
                if (Aborted) {
                    return;
                }
                TCvAlbum* album = albums.GetAlbum(i);
                // Stays null for a deleted album and for one the player has no playlist for;
                // nothing is filled in then.
                TIpodPlaylist* playlist = nullptr;
                if (album->MergeAction == kMergeAdd) {
                    Playlists.push_back(std::make_unique<TIpodPlaylist>());
                    playlist = Playlists.back().get();
                    playlist->Name = album->album_name;
                    ++index.FAlbumsAdded;
                } else if (album->MergeAction == kMergeDelete) {
                    if (TIpodPlaylist* gone = FindPlaylistByName(album->album_name)) {
                        std::erase_if(Playlists, [&](const auto& p) { return p.get() == gone; });
                        ++index.FAlbumsDeleted;
                    }
                } else {
                    playlist = FindPlaylistByName(album->album_name);
                }
                const std::vector<TPict*> members = AlbumMembers(index, album);
                if (playlist) {
                    // Every playlist found is refilled, not just those marked for update. This
                    // relies on the picture loop being finished: added images can be found by now,
                    // and removed ones no longer are.
                    playlist->Images.clear();
                    for (TPict* pict : members) {
                        if (TIpodImage* image = Images.LocateImageByPicId(pict->Data.picture_id)) {
                            playlist->Images.push_back(image);
                        }
                    }
                }
            }
            // Comes after the album loop, so if the index has an album of the same name, its
            // contents are replaced by the full list of pictures.
            SetupMasterPlaylist(index);
            if (Aborted) {
                return;
            }
            CloseFiles();
            // The turning point of the update: an abort or error before this leaves the old
            // database in place, while the steps after it only tidy up.
            SavePhotoDatabase(Paths.PhotoDbPath);

            for (const QString& copy : removedCopies) {
                // Only files of the player's own full-resolution folder, and never through a link.
                if (ResolvesUnder(copy, Paths.FullResFolder) && !QFileInfo(copy).isSymLink() &&
                    QFileInfo(copy).isFile() && !QFile::remove(copy)) {
                    AddToLog("Unable to delete the player's copy " + copy);
                }
            }
            for (const auto& pict : list.Picts()) {
                if (Aborted) {
                    // The database is already written, so an abort here merely ends the renaming
                    // in the index and does not undo the update.
                    break;
                }
                if (!IsPictureFile(pict->FileName())) {
                    continue;
                }
                if (const TIpodImage* image = Images.LocateImageByPicId(pict->Data.picture_id)) {
                    // The index ends with the names recorded in the images, so its pictures refer
                    // to the copies on the player and no longer to the library files.
                    pict->SetFileName(image->FullResolutionFilename());
                }
            }
        } catch (...) {
            // The files are closed on the error path too before the exception goes on to the
            // caller, whose reload then reads the player again.
            CloseFiles();
            throw;
        }
        CloseFiles();
    });
}
