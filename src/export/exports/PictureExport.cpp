/*
 * Walks the export set's pictures one by one, works out a target folder from the chosen layout,
 * and puts a copy or a link there. ExportPicts drives the run and hands each placement to Place,
 * which chooses between CopyPic and MakePicLink. A successful placement points the picture's
 * record at the new file, so a further placement of the same picture starts from the exported
 * file. The current index, the placed flag and the first copy's path are members that ExportPicts
 * resets for each picture and the helpers read. Failed placements are reported through the context
 * and come back as false.
 */
#include "export/exports/PictureExport.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "export/exports/ExportFiles.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

using namespace exportfiles;

namespace {

const QString kPictureCrLf = QStringLiteral("\r\n");

QString PictureWithSlash(const QString& folder) {
    return folder.endsWith('/') ? folder : folder + '/';
}

// The path as the file system resolves it, or cleaned when it does not exist.
QString ResolvedPath(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

// The index counts from zero, so the figure is the share done before this picture: index 3 of 4
// gives 75. A count of zero gives 0 instead of a division by zero.
int PicturePercent(int index, int count) {
    return count <= 0 ? 0 : int(std::lround(double(index) / count * 100));
}

} // namespace

TPictureExport::TPictureExport(TExportContext& context, TCvIndexFile& exportSet, const TPicDirs* dirs,
                               QString host)
    : FContext(context), FSet(exportSet), FDirs(dirs), FHost(std::move(host)) {}

// Climbs from the sub-album through its parents, prepending each name, and stops at the all-group
// or the top. With names that need no cleaning, "Rome" under "Italy" in album "Trips" gives
// "Trips/Italy/Rome". The all-group itself gives just the album's folder, and a group without an
// album starts with "_".
QString TPictureExport::BuildDirFromGroup(const TCvGroup& group) {
    return PlainGuard("FormExportWizard.BuildDirFromGroup: ", [&] {
        QString result = group.Album() ? SafeComponent(group.Album()->album_name) : QStringLiteral("_");
        if (group.IsAllGroup()) {
            return result;
        }
        QStringList parts;
        for (const TCvGroup* g = &group; g && !g->IsAllGroup(); g = g->Parent()) {
            parts.prepend(SafeComponent(g->Name));
        }
        return result + '/' + parts.join('/');
    });
}

// For dest "/out", watch path "/pics" and id "W1", the file "/pics/2020/a.jpg" gives
// "/out/W1/2020/", and a file directly in "/pics" gives "/out/W1/". A file outside the watch path,
// or an empty watch path, gives "/out/Export/W1/". Without an id that path part is left out.
QString TPictureExport::GetNewPicDest(const QString& pictFile, const QString& watchPath, const QString& dest,
                                      const QString& watchId) {
    return PlainGuard("FormExportWizard.GetNewPicDest: ", [&] {
        const QString target = PictureWithSlash(dest);
        const QString id = watchId.isEmpty() ? QString() : SafeComponent(watchId);
        if (!watchPath.isEmpty()) {
            // Whole path components, compared exactly: "/pics2" is not inside "/pics".
            const QString root = PictureWithSlash(ResolvedPath(watchPath));
            // Both sides are resolved the same way, so links or ".." in either path don't spoil
            // the prefix test. Only the picture's folder is resolved: a picture that is itself a
            // link counts where it lies, not where it points.
            const QString folder = PictureWithSlash(ResolvedPath(QFileInfo(pictFile).absolutePath()));
            if (folder.startsWith(root)) {
                const QString relative = folder.mid(root.size());
                return id.isEmpty() ? target + relative : target + id + '/' + relative;
            }
        }
        return id.isEmpty() ? target + "Export/" : target + "Export/" + id + '/';
    });
}

bool TPictureExport::MakeTargetFolder(const QString& folder, QString& error) {
    // Each folder is made and judged once per run.
    if (FReadyFolders.contains(folder)) {
        return true;
    }
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("Unable to create folder ") + folder;
        return false;
    }
    // Names are made safe before they get here; this also catches a link planted in the tree.
    if (!IsInside(folder, FOptions.Dest)) {
        error = folder + QStringLiteral(" lies outside the destination");
        return false;
    }
    // Only successes are remembered, so a folder that failed is tried again for the next picture
    // that needs it.
    FReadyFolders.insert(folder);
    return true;
}

// The source is whatever the record names now. For a second full copy that is the first exported
// copy, including any change made to its name to keep it unique.
bool TPictureExport::CopyPic(TPict& pict, const QString& folder) {
    return CvGuard("FormExportWizard.CopyPic: ", [&] {
        const QString source = pict.FileName();
        const QString name = QFileInfo(source).fileName();
        QString target = PictureWithSlash(folder) + name;
        QString error;
        if (MakeTargetFolder(folder, error)) {
            FContext.SetStatus("Exporting Picture " + name);
            target = ReserveUniqueName(target, FTaken);
            if (CopyFileKeepingDate(source, target, error)) {
                // The record moves only after the copy succeeded, so a failure leaves it on its
                // previous file. Exported counts copies, not links or pictures: one picture copied
                // into two albums adds two.
                pict.SetFileName(target);
                ++FContext.Exported;
                return true;
            }
        }
        FContext.Fail("Error exporting picture: " + source + kPictureCrLf + "To: " + target + kPictureCrLf +
                      error);
        return false;
    });
}

bool TPictureExport::MakePicLink(TPict& pict, const QString& folder, const QString& linkTarget) {
    return CvGuard("FormExportWizard.MakePicLink: ", [&] {
        // The link keeps the picture's own name, so any program opens it; its uniqueness is
        // judged on that final name.
        QString linkName = PictureWithSlash(folder) + QFileInfo(pict.FileName()).fileName();
        QString error;
        if (MakeTargetFolder(folder, error)) {
            FContext.SetStatus("Exporting Picture " + linkTarget);
            linkName = ReserveUniqueName(linkName, FTaken);
            // A link in "/out/B" to "/out/A/x.jpg" stores "../A/x.jpg". An exception is caught
            // here so that the failure message can name both the target and the link.
            try {
                // Relative, so the tree can be moved or burnt as a whole.
                CreateLink(QDir(folder).relativeFilePath(linkTarget), linkName, QString());
                pict.SetFileName(linkName);
                return true;
            } catch (const std::exception& e) {
                error = ExceptionMessage(e);
            }
        }
        FContext.Fail("Error exporting picture: " + linkTarget + kPictureCrLf + "To: " + linkName +
                      kPictureCrLf + error);
        return false;
    });
}

// Links only once this picture has a first copy to point at. Place does not set FPlaced itself: a
// caller that may place the picture again must do so after success, or the next call copies
// instead of linking.
bool TPictureExport::Place(TPict& pict, const QString& folder) {
    if (FPlaced && FOptions.Links && !FFirstCopy.isEmpty()) {
        return MakePicLink(pict, folder, FFirstCopy);
    }
    if (!CopyPic(pict, folder)) {
        return false;
    }
    // CopyPic has just moved the record, so its file name is the first copy's path. Later copies
    // leave this path alone, which keeps links aimed at a real file.
    if (!FPlaced) {
        FFirstCopy = pict.FileName();
    }
    return true;
}

void TPictureExport::PlacedOnce(TPict&, int index, int count) {
    FPlaced = true;
    FContext.SetProgress(PicturePercent(index, count));
}

// Sub-albums come first, then the albums the picture belongs to directly, leaving out an album
// already served by one of its sub-albums. A picture in "Trips/Rome", "Trips" and "Family" lands
// in "Trips/Rome" and "Family" only. A failure among the sub-albums still lets the album pass run.
bool TPictureExport::ExportLayout0(TPict& pict) {
    bool ok = true;
    TCvAlbums& albums = FSet.GetAlbums();
    QSet<TGUID> placedAlbums;
    for (int g = 0; g < pict.FUserGrps.GetCount(); ++g) {
        TCvGroup* group = albums.FindGroupById(pict.FUserGrps.GetGuid(g));
        if (!group || group->IsAllGroup()) {
            continue;
        }
        if (!Place(pict, FOptions.Dest + BuildDirFromGroup(*group))) {
            ok = false;
            break;
        }
        PlacedOnce(pict, FIndex, FCount);
        // Recorded only after success, so an album whose sub-album placement failed can still
        // receive the picture in its own folder below.
        if (group->Album()) {
            placedAlbums.insert(group->Album()->AlbumId());
        }
    }
    FContext.PumpMessages();
    // The albums the picture belongs to directly, in the export set's order.
    std::vector<std::pair<int, TCvAlbum*>> direct;
    for (int a = 0; a < pict.FAlbumIds.GetCount(); ++a) {
        const TGUID id = pict.FAlbumIds.GetGuid(a);
        const auto order = FAlbumOrder.constFind(id);
        if (order != FAlbumOrder.constEnd() && !placedAlbums.contains(id)) {
            direct.emplace_back(order.value(), albums.GetAlbum(order.value()));
        }
    }
    // The order matters with links: if no sub-album was placed, the first album here gets the real
    // file and the others link to it.
    std::sort(direct.begin(), direct.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& [order, album] : direct) {
        if (!Place(pict, FOptions.Dest + SafeComponent(album->album_name))) {
            ok = false;
            break;
        }
        PlacedOnce(pict, FIndex, FCount);
    }
    return ok;
}

// The first watch folder with the picture's id that applies to this host decides, even if the file
// lies outside its path. With no match, the empty path and id send the picture to "Export/" under
// the destination.
QString TPictureExport::Layout2Folder(const TPict& pict) const {
    if (FDirs) {
        for (int d = 0; d < FDirs->GetCount(); ++d) {
            const TPicDir* dir = FDirs->GetPicDir(d);
            if (dir && dir->FPicDirId == pict.picdir_id &&
                (dir->IsForAllHosts() || dir->FHostName.compare(FHost, Qt::CaseInsensitive) == 0)) {
                return GetNewPicDest(pict.FileName(), dir->FPath, FOptions.Dest, dir->FPicDirId);
            }
        }
    }
    return GetNewPicDest(pict.FileName(), QString(), FOptions.Dest, QString());
}

bool TPictureExport::ExportPicts(const TPictExportOptions& options) {
    return CvGuard("FormExportWizard.ExportPicts: ", [&] {
        FOptions = options;
        // The folder names are appended to Dest by plain concatenation, so the trailing slash must
        // be there.
        FOptions.Dest = PictureWithSlash(QFileInfo(options.Dest).absoluteFilePath());
        // The remembered folders were judged against the previous destination and can't be reused
        // for a new one.
        FReadyFolders.clear();
        TPictList& list = FSet.GetPictList();
        // Links and copies give several records the same kind of name for a while.
        list.AllowDupNames = true;
        FAlbumOrder.clear();
        for (int a = 0; a < FSet.GetAlbums().GetCount(); ++a) {
            FAlbumOrder.insert(FSet.GetAlbums().GetAlbum(a)->AlbumId(), a);
        }
        bool ok = true;
        FCount = list.Count();
        for (FIndex = 0; FIndex < FCount; ++FIndex) {
            TPict& pict = *list.GetPict(FIndex);
            // Both must be reset before each picture, or its first placement would become a link
            // to the previous picture's file.
            FPlaced = false;
            FFirstCopy.clear();
            // Any value other than 1 or 2 takes the album layout. Here a failed placement ends the
            // whole run, while a failure in the album layout lets the next picture go on.
            if (FOptions.Layout == 1 || FOptions.Layout == 2) {
                const QString folder = FOptions.Layout == 1 ? FOptions.Dest : Layout2Folder(pict);
                if (!Place(pict, folder)) {
                    return false;
                }
                FContext.SetProgress(PicturePercent(FIndex, FCount));
            } else {
                // A failed placement ends only its own loop; the step fails at the end.
                if (!ExportLayout0(pict)) {
                    ok = false;
                }
                // This also catches a picture whose album placements all failed. Reaching the
                // destination then doesn't clear the failure already noted in ok.
                if (FOptions.AllChosen && !FPlaced) {
                    if (!Place(pict, FOptions.Dest)) {
                        return false;
                    }
                    FPlaced = true;
                }
            }
            // Checked after each picture, so the current one is finished first. What has been
            // exported so far stays in place, and the result is false.
            if (FContext.IsCancelled()) {
                return false;
            }
        }
        return ok;
    });
}
