/*
 * Loads the library, filters it down to the pictures that can be shown and hands back their file
 * names in sorted order; a separate chooser then walks such a list by index. The load runs in
 * steps that depend on each other: folders and pictures first, then the online flags, the album
 * choice, the filter and at last the sort. The library object lives only during the load, so
 * nothing but names, a count and a message leaves it.
 */
#include "screensaver/ScnSaverPictures.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/filters/FilterCriteria.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "screensaver/ScnSaverSettings.h"

#include <QDir>
#include <QRandomGenerator>

namespace {
struct TChoice {
    TCvAlbum* Album = nullptr;
    TCvGroup* Group = nullptr;
    bool Smart = false;
    TPictAttrType Attribute = atPicDate;
    bool Ascending = true;
};

// The album the settings name; an unknown GUID leaves the whole library.
TChoice ChooseAlbum(TCvIndexFile& library, const TScnSaverSettings& settings) {
    // This start value means the whole library, sorted as the settings say. The early returns
    // below hand it back unchanged, so an album that cannot be found also falls back to it. Only
    // the last return takes the album's own sort order.
    TChoice choice{nullptr, nullptr, false, settings.SortAttribute, settings.SortDirection};
    if (IsNullGuid(settings.GroupId)) {
        return choice;
    }
    TCvGroup* group = library.GetAlbums().FindGroupById(settings.GroupId);
    if (!group || !group->Album()) {
        return choice;
    }
    TCvAlbum* album = group->Album();
    if (album->is_smart && !settings.SmartValues.isEmpty()) {
        // The smart groups have to be refreshed before one is looked up by its value. A value that
        // no longer has a group falls back to the whole library.
        library.RefreshSmartAlbumGroups(nullptr);
        group = album->FindSmartGroupByValue(settings.SmartValues);
        if (!group) {
            return choice;
        }
    }
    return {album, group, album->is_smart, album->sort_order, album->sort_ascending};
}

void MarkWatchFoldersOnline(TCvIndexFile& library) {
    for (const auto& dir : library.GetPicDirs().FDirList) {
        // The test for an empty path is needed because QDir takes an empty path as the current
        // directory, which would count as existing.
        dir->FOnline = !dir->FPath.isEmpty() && QDir(dir->FPath).exists();
    }
}
} // namespace

TScnSaverPictures LoadScreenSaverPictures(const TScnSaverSettings& settings) {
    TScnSaverPictures result;
    try {
        TCvIndexFile library;
        TPicFilter filter;
        if (TAmDB* amdb = settings.Db()) {
            TCvDB& db = *amdb->NdxDb;
            // A failed load is only noted here; the code below goes on with whatever pictures were
            // read before the failure.
            try {
                library.LoadPicDirs(db, QString(), false);
                library.LoadAllFromDb(db, library.GetPicDirs().PicDirIdsAsWhereClause(true));
                MarkWatchFoldersOnline(library);
            } catch (const std::exception& e) {
                result.Message = ExceptionMessage(e);
            }
        }
        TPictList& list = library.GetPictList();
        result.LibraryCount = list.Count();
        // A message set earlier is kept, since the load error tells more than the empty list it
        // caused.
        if (list.Count() == 0 && result.Message.isEmpty()) {
            result.Message = QStringLiteral("None in initial load.");
        }
        const TChoice choice = ChooseAlbum(library, settings);
        if (choice.Smart && choice.Group) {
            choice.Album->AddSmartGroupCriteria(*choice.Group, filter);
        }
        list.SetPicSeq(choice.Album ? choice.Album->AlbumId() : NullGuid);
        // "2" is Document in "Picture,Video,Document": documents never show.
        filter.AddCriteria(fdcFileType, fdoIsNot, QStringLiteral("2"));
        // A plain album is narrowed through the filter. A smart one gets its group's criteria
        // above and its own filter in the loop below.
        if (choice.Album && !choice.Smart) {
            AddAlbumAndGroupToFilter(filter, choice.Album, choice.Group, true);
        }
        const TPicFilter* smartFilter = choice.Smart ? choice.Album->FSmartFilter.get() : nullptr;
        std::vector<TPict*> passed;
        // A picture has to pass every test: not deleted, a picture file, accepted by the filter,
        // in a known folder that is online, and accepted by the smart filter if there is one.
        for (const auto& pict : list.Picts()) {
            if (pict->Data.deleted || !IsPictureFile(pict->FileName()) ||
                !pict->IsDisplayedWithFilter(&filter)) {
                continue;
            }
            const TPicDir* dir = library.GetPicDirs().LocatePicDirByIdOnly(pict->picdir_id);
            if (!dir || !dir->FOnline || (smartFilter && !pict->IsDisplayedWithFilter(smartFilter))) {
                continue;
            }
            passed.push_back(pict.get());
        }
        if (result.Message.isEmpty() && passed.empty()) {
            result.Message = "No pics after filter: " + filter.Description();
        }
        // The list gets the passed pictures first and is sorted afterwards; the names are read
        // from it only then, so Files follows the sort. The pointers in passed belong to the list.
        list.SetFilteredPicts(std::move(passed), 0);
        list.SetFilteredSort(choice.Attribute, choice.Ascending);
        for (TPict* pict : list.FilteredPicts()) {
            result.Files << pict->FileName();
        }
    } catch (const std::exception& e) {
        result.Message = ExceptionMessage(e);
    }
    return result;
}

TNextPicChooser::TNextPicChooser(bool random, TRandom generator)
    : FRandom(random), FGenerator(std::move(generator)) {
    // An empty std::function would throw when called, so a missing generator is replaced here once
    // and Next need not test for it.
    if (!FGenerator) {
        FGenerator = [](int bound) { return int(QRandomGenerator::global()->bounded(bound)); };
    }
}

int TNextPicChooser::Next(int count) {
    // An empty list must never reach the generator: bounded(0) is undefined.
    if (count <= 0) {
        // Forgetting the position makes library order start at 0 again once the list has files.
        FCurrent = -1;
        return -1;
    }
    int index = FCurrent + 1;
    if (FRandom) {
        index = FGenerator(count);
        // Draws again while the result is the picture shown now: with 3 files and index 1 current,
        // the draws 1, 1, 2 give 2. The test count > 1 keeps a single picture from looping
        // forever.
        while (count > 1 && index == FCurrent) {
            index = FGenerator(count);
        }
    }
    // This is the wrap of library order: with 3 files, index 2 is followed by 3, which becomes 0.
    // It also brings a generator's result outside the list back to 0.
    if (index < 0 || index >= count) {
        index = 0;
    }
    FCurrent = index;
    return index;
}
