/*
 * Renames or moves library pictures to names computed from a folder and a template, and can add
 * links for further albums. Prepare must run first, as it fixes the album numbers that the names
 * use. RenameOrMovePicture then picks the places for one picture, and SetupPicInFolder computes
 * each name, changes disk and library together and counts the outcome. The folders left behind are
 * collected on the way for RemoveBlankFolders, which belongs at the end. RemoveExistingLinks has
 * to come before the renames, because it recognises links by the pictures' current names.
 */
#include "main/rename/RenameRun.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/LibPicTags.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictRoutines.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/LibShell.h"
#include "platform/files/RenameNoReplace.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <unistd.h>

namespace {

// Names are brought to one form here so that they can be compared as plain strings.
QString OsName(const QString& name) {
    return CanonicalPath(StoredPathToOsPath(name));
}

// The key joins both ids because a picture has a separate number in each of its albums.
QString NumberKey(const TGUID& album, const TPict& pict) {
    return GuidToString(album) + GuidToString(pict.GetId());
}

// The album's pictures in the album's own order.
std::vector<TPict*> AlbumPictures(TCvAlbum& album, TPictList& list) {
    std::vector<TPict*> picts;
    for (const auto& pict : list.Picts()) {
        if (pict->IsInAlbum(album.AlbumId())) {
            picts.push_back(pict.get());
        }
    }
    if (album.sort_order == atUserSeq) {
        const TGUID id = album.AlbumId();
        std::stable_sort(picts.begin(), picts.end(),
                         [&](TPict* a, TPict* b) { return a->GetAlbumSeq(id) < b->GetAlbumSeq(id); });
    } else {
        // PictSortInList takes only the two pictures, so the order to compare by is set on the
        // shared list for the sort and put back afterwards. Without that the list would keep the
        // last album's order.
        const TPictAttrType oldOrder = list.CurSortOrder();
        const bool oldAsc = list.CurSortAsc();
        list.SetCurSort(album.sort_order, album.sort_ascending);
        std::stable_sort(picts.begin(), picts.end(),
                         [](TPict* a, TPict* b) { return PictSortInList(a, b) < 0; });
        list.SetCurSort(oldOrder, oldAsc);
    }
    // Only the user's own sequence needs turning round: the other orders already got their
    // direction through SetCurSort. Sequence values 3, 1, 2 sort to 1, 2, 3 and become 3, 2, 1
    // when descending.
    if (!album.sort_ascending && album.sort_order == atUserSeq) {
        std::reverse(picts.begin(), picts.end());
    }
    return picts;
}

} // namespace

TRenameRun::TRenameRun(TCvIndexFile& index, const QString& folder, const QString& fileTemplate,
                       bool createLinks)
    : FIndex(index), FFolder(folder), FTemplate(fileTemplate), FCreateLinks(createLinks) {
    // Tags are found in any letter case. "<SEQUENCE" is searched without its closing bracket, so a
    // tag with options, such as a format, counts too.
    const QString upper = fileTemplate.toUpper();
    FUsesAlbumGrp = upper.contains(QStringLiteral("<ALBUMGRP>"));
    FUsesAlbum = upper.contains(QStringLiteral("<ALBUM>"));
    FUserHasSequence = upper.contains(QStringLiteral("<SEQUENCE"));
}

// The numbers are taken for all albums before the first rename, so a changed file name cannot
// shift an order that is sorted by name. Without album or sequence tags the table stays empty and
// the callers' own numbers serve.
void TRenameRun::Prepare() {
    CvGuard("FormRenameWizard.Prepare: ", [&] {
        FAlbumNumbers.clear();
        if (!UsesAlbumTags() && !FUserHasSequence) {
            return;
        }
        TCvAlbums& albums = FIndex.GetAlbums();
        for (int a = 0; a < albums.GetCount(); ++a) {
            TCvAlbum& album = *albums.GetAlbum(a);
            int n = 0;
            for (TPict* pict : AlbumPictures(album, FIndex.GetPictList())) {
                // Counting starts at 1 in each album, so a picture in two albums gets two entries,
                // perhaps 3 in one and 7 in the other.
                FAlbumNumbers.insert(NumberKey(album.AlbumId(), *pict), ++n);
            }
        }
    });
}

// A picture without an entry gives 1, and "found" tells that apart from a real first place.
int TRenameRun::AlbumNumber(const TGUID& album, const TPict& pict, bool& found) const {
    const auto it = FAlbumNumbers.constFind(NumberKey(album, pict));
    found = it != FAlbumNumbers.constEnd();
    return found ? it.value() : 1;
}

// Gives the part of the destination that is the same for every picture. In "/photos/trip <Album>"
// the text before the tag is "/photos/trip ", whose last piece is an unfinished folder name, so
// only "/photos" remains.
QString TRenameRun::DestinationRoot() const {
    const qsizetype tag = FFolder.indexOf('<');
    const QString literal = tag < 0 ? FFolder : ExtractFilePath(FFolder.left(tag));
    return OsName(literal);
}

// The watch folder the picture lies in: what <Filepath> keeps of its folders.
QString TRenameRun::PictureBaseFolder(const TPict& pict) const {
    if (const TPicDir* dir = FIndex.GetPicDirs().LocateLocalPicDirById(pict.picdir_id)) {
        return dir->FPath;
    }
    return {};
}

// The picture's present name counts as free, so a picture already in place keeps it. Other names
// must be unused both in the library and on disk, as either can know a name the other does not.
bool TRenameRun::NameFree(const QString& name, const TPict& pict) const {
    if (name == OsName(pict.FileName())) {
        return true;
    }
    const TPict* other = FIndex.GetPictList().LocatePicByName(name);
    return (!other || other == &pict) && !SafePathExists(name);
}

// Returns an empty name when no free one turns up within kMaxAttempts; the caller counts that as a
// problem. A template without a sequence gets an optional one, so that clashing names can still be
// told apart.
QString TRenameRun::ComputeNewFilename(TPict& pict, const TCvGroup* group, int number) {
    return CvGuard("FormRenameWizard.ComputeNewFilename: ", [&]() -> QString {
        const QString tmpl =
            FUserHasSequence ? FTemplate : FTemplate + QStringLiteral("<Sequence fmt=(_3) optional>");
        int sequence = number;
        // The number comes from the group's album if there is one, else from the picture's first
        // album, else from the caller.
        if (UsesAlbumTags() && group && group->Album()) {
            bool found = false;
            sequence = AlbumNumber(group->Album()->AlbumId(), pict, found);
        } else if (pict.FAlbumIds.GetCount() > 0) {
            bool found = false;
            const int inAlbum = AlbumNumber(pict.FAlbumIds.GetGuid(0), pict, found);
            if (found) {
                sequence = inAlbum;
            }
        }
        // The first try leaves an optional sequence out; a name taken counts up from the number.
        const QString base = PictureBaseFolder(pict);
        for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
            const bool skipOptional = attempt == 0;
            // With number 4 the first try leaves the optional part out, the second uses 4, the
            // third 5. The subtraction keeps 4 from being skipped.
            const int value = sequence + std::max(0, attempt - 1);
            const QString name =
                OsName(ComputeNewDeviceFilename(pict, base, group, FFolder, tmpl, value, skipOptional));
            if (NameFree(name, pict)) {
                return name;
            }
        }
        return QString();
    });
}

// Each normal path through here adds to exactly one counter. An empty name, whether from a refused
// template or from running out of tries, ends the work for this place only.
void TRenameRun::SetupPicInFolder(TPict& pict, const TCvGroup* group, int number, bool makeLink) {
    CvGuard("FormRenameWizard.SetupPicInFolder: ", [&] {
        QString newName;
        try {
            newName = ComputeNewFilename(pict, group, number);
        } catch (const std::exception& e) {
            // A name the template would put outside the destination is refused for this picture.
            AddToLog(ExceptionMessage(e));
        }
        if (newName.isEmpty()) {
            ++(makeLink ? Counts.ProblemLinking : Counts.ProblemRenaming);
            return;
        }
        const QString oldName = OsName(pict.FileName());
        // This also comes before linking, so a picture is never linked onto itself.
        if (newName == oldName) {
            ++Counts.AlreadyCorrect;
            return;
        }
        QDir().mkpath(ExtractFilePath(newName));
        if (makeLink) {
            ++(pict.MakeLinkToPic(ExtractFilePath(newName), newName) ? Counts.LinksCreated
                                                                     : Counts.ProblemLinking);
            return;
        }
        if (RenameNoReplace(oldName, newName) != 0) {
            ++Counts.ProblemRenaming;
            return;
        }
        // The library gets the new name only after the rename on disk has worked, so a failure
        // leaves the record pointing at the file where it still is.
        FIndex.ChangeFilename(pict, newName);
        pict.SetModified(true);
        // The folder is noted even if the picture stayed in it; RemoveBlankFolders tests later
        // whether it is really empty.
        FLeftFolders.insert(ExcludeTrailingPathDelimiter(ExtractFilePath(oldName)));
        ++Counts.Renamed;
    });
}

// The first place receives the file itself and later ones links, so a picture in three fitting
// albums is renamed once and linked twice. Without FCreateLinks both loops stop after the first
// place.
void TRenameRun::RenameOrMovePicture(TPict& pict, int number) {
    CvGuard("FormRenameWizard.RenameOrMovePicture: ", [&] {
        int placed = 0;
        const auto place = [&](const TCvGroup* group) {
            SetupPicInFolder(pict, group, number, placed > 0);
            ++placed;
        };
        TCvAlbums& albums = FIndex.GetAlbums();
        QSet<QString> handled;
        if (FUsesAlbumGrp) {
            for (int g = 0; g < pict.FUserGrps.GetCount() && (FCreateLinks || placed == 0); ++g) {
                const TCvGroup* group = albums.FindGroupById(pict.FUserGrps.GetGuid(g));
                if (group && group->Album()) {
                    // An album reached through one of its groups is remembered, so the album loop
                    // below does not place the picture there again.
                    handled.insert(GuidToString(group->Album()->AlbumId()));
                    place(group);
                }
            }
        }
        if (UsesAlbumTags()) {
            for (int a = 0; a < pict.FAlbumIds.GetCount() && (FCreateLinks || placed == 0); ++a) {
                TCvAlbum* album = albums.FindAlbumById(pict.FAlbumIds.GetGuid(a));
                if (album && !handled.contains(GuidToString(album->AlbumId()))) {
                    place(album->GetAllGroup());
                }
            }
        }
        // A picture that matched no group or album, or a template without album tags, still gets
        // one name, computed without a group.
        if (placed == 0) {
            place(nullptr);
        }
    });
}

int TRenameRun::RemoveExistingLinks() {
    return CvGuard("FormRenameWizard.RemoveExistingLinks: ", [&] {
        const QString root = DestinationRoot();
        // An empty path must stop here, because Qt would take it as the current folder and walk
        // that instead.
        if (root.isEmpty() || !SafeDirectoryExists(root)) {
            return 0;
        }
        int removed = 0;
        // System entries are included because Qt lists broken links among them. Linked folders are
        // not entered, since FollowSymlinks is not set.
        QDirIterator it(root, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (!info.isSymLink()) {
                continue;
            }
            const QString target = CanonicalPath(info.symLinkTarget());
            // Only links that lead to a library picture are removed; others stay. unlink takes
            // away the link and leaves its target alone.
            if (FIndex.GetPictList().LocatePicByName(target) &&
                ::unlink(QFile::encodeName(info.filePath())) == 0) {
                ++removed;
            }
        }
        return removed;
    });
}

int TRenameRun::RemoveBlankFolders() {
    return CvGuard("FormRenameWizard.RemoveBlankFolders: ", [&] {
        QSet<QString> roots;
        const TPicDirs& dirs = FIndex.GetPicDirs();
        for (int i = 0; i < dirs.GetCount(); ++i) {
            roots.insert(ExcludeTrailingPathDelimiter(StoredPathToOsPath(dirs.GetPicDir(i)->FPath)));
        }
        QStringList folders(FLeftFolders.begin(), FLeftFolders.end());
        // Deepest first, so that a parent emptied by its child's removal goes too.
        std::sort(folders.begin(), folders.end(),
                  [](const QString& a, const QString& b) { return a.size() > b.size(); });
        int removed = 0;
        // Taken by value because the loop below changes it while climbing to the parents.
        for (QString folder : folders) {
            const auto insideLibrary = [&](const QString& f) {
                return std::any_of(roots.begin(), roots.end(), [&](const QString& root) {
                    // The added slash keeps "/lib2" from passing as a folder inside "/lib". An
                    // empty root is skipped, as it would match every absolute path.
                    return !root.isEmpty() && f.startsWith(root + '/');
                });
            };
            // With the single root "/lib", an empty "/lib/2020/may" is removed, then "/lib/2020"
            // if that is now empty, and the climb ends at "/lib", which is not inside itself.
            // rmdir refuses a folder with content, so a file that arrives after the test is kept.
            while (insideLibrary(folder) && !QFileInfo(folder).isSymLink() && IsFolderEmpty(folder) &&
                   ::rmdir(QFile::encodeName(folder).constData()) == 0) {
                ++removed;
                folder = ExcludeTrailingPathDelimiter(ExtractFilePath(folder));
            }
        }
        return removed;
    });
}
