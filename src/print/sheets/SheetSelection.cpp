/*
 * Turns the wizard's choice into a filter, then copies what passes that filter into a separate
 * library. Pictures are copied first, and the album and sub-album ids met on the way decide which
 * albums are copied and which sub-albums survive in them. A filter with album criteria takes a
 * second path: every album is copied, and a final pass over the target removes the albums and
 * sub-albums the filter does not choose. Removals touch only the target; the source is read and
 * never changed.
 */
#include "print/sheets/SheetSelection.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"

#include <QSet>

namespace {

// Plain sub-albums of the album, last first in tree order, so a child is seen before its parent.
std::vector<TCvGroup*> PlainGroupsLastFirst(TCvAlbum& album) {
    std::vector<TCvGroup*> groups;
    album.GenerateGroupList(groups);
    std::vector<TCvGroup*> plain;
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
        // Groups of other types are left out of the list, so RemoveGroups never removes them
        // itself.
        if ((*it)->GroupType == gtUserGrp) {
            plain.push_back(*it);
        }
    }
    return plain;
}

void RemoveGroups(TCvIndexFile& target, TCvAlbum& album, const std::function<bool(const TCvGroup&)>& keep) {
    // The list is complete before the first removal, so removing groups does not disturb the loop.
    // If B lies inside A, B is tested and removed before A, and no child is looked at after its
    // parent has gone.
    for (TCvGroup* group : PlainGroupsLastFirst(album)) {
        if (!keep(*group)) {
            target.RemoveGroup(group);
        }
    }
}

void RemoveNonSelectedGroups(TCvIndexFile& target, const TPicFilter& selection) {
    CvGuard("FormExportBase.RemoveNonSelectedGroups: ", [&] {
        TCvAlbums& albums = target.GetAlbums();
        // Counts down because a removal shifts the albums behind it: after removing index 2,
        // indexes 1 and 0 still name the albums not yet tested.
        for (int i = albums.GetCount() - 1; i >= 0; --i) {
            TCvAlbum& album = *albums.GetAlbum(i);
            if (!target.IsAlbumSelectedWithFilter(selection, album, true)) {
                target.RemoveAlbum(&album);
                // The album has just been removed, so its groups must not be touched any more.
                continue;
            }
            RemoveGroups(target, album, [&](const TCvGroup& group) {
                return target.IsGroupSelectedWithFilter(selection, group, true);
            });
        }
    });
}

} // namespace

void BuildSheetSelection(TSheetChoice choice, const TPicFilter& userFilter,
                         const TFilterCriteria& albumCriterion,
                         const std::function<void(TPicFilter&)>& addSelectedPictures, TPicFilter& selection) {
    CvGuard("FormPrintWizard.SetupModFilter: ", [&] {
        // The same filter object is reused for each choice; without this, criteria of the previous
        // choice would stay in force.
        selection.ClearCriteria();
        switch (choice) {
        case scSelectedPictures:
            if (addSelectedPictures) {
                addSelectedPictures(selection);
            }
            break;
        case scUseFilter:
            selection.Assign(userFilter);
            break;
        case scSelectedAlbums:
            CvGuard("FormExportBase.LoadFilterFromSelectedAlbums: ",
                    [&] { selection.AddCriteria()->Assign(albumCriterion); });
            break;
        case scAllPictures:
            break;
        }
    });
}

void BuildSheetLibrary(const TCvIndexFile& source, const TPicFilter& selection, TCvIndexFile& target) {
    CvGuard("FormExportBase.SetupModsFromFilter: ", [&] {
        // Each call replaces the earlier result, so changing the choice does not pile up pictures.
        target.Clear();
        QSet<TGUID> albumIds;
        QSet<TGUID> groupIds;
        const TCvAlbums& sourceAlbums = source.GetAlbums();
        for (const auto& pict : source.GetPictList().Picts()) {
            if (!pict->IsDisplayedWithFilter(&selection)) {
                continue;
            }
            auto copy = std::make_unique<TPict>();
            copy->AssignExactly(*pict);
            target.GetPictList().AddPictToLists(std::move(copy));
            for (int i = 0; i < pict->FAlbumIds.GetCount(); ++i) {
                albumIds.insert(pict->FAlbumIds.GetGuid(i));
            }
            for (int i = 0; i < pict->FUserGrps.GetCount(); ++i) {
                const TGUID id = pict->FUserGrps.GetGuid(i);
                groupIds.insert(id);
                // Ancestors are recorded too, or the parent of a used sub-album would be removed
                // as unused. For a picture in C, inside B, inside A, the set receives C, B and A,
                // though the picture itself names only C.
                for (const TCvGroup* g = sourceAlbums.FindGroupById(id); g; g = g->Parent()) {
                    groupIds.insert(g->Id);
                }
            }
        }
        // With album criteria, an album can be chosen although none of its pictures were copied,
        // so the albumIds test is skipped and the filter decides at the end.
        const bool byAlbums = selection.HasAlbumGroupCriteria();
        for (int i = 0; i < sourceAlbums.GetCount(); ++i) {
            const TCvAlbum& album = *sourceAlbums.GetAlbum(i);
            if (!byAlbums && !albumIds.contains(album.AlbumId())) {
                continue;
            }
            TCvAlbum& copy = *target.GetAlbums().Add();
            copy.Assign(album);
            // Matches the copied groups against ids collected from the source, so it relies on
            // Assign keeping the ids.
            RemoveGroups(target, copy, [&](const TCvGroup& group) { return groupIds.contains(group.Id); });
        }
        if (byAlbums) {
            // Runs after the pruning above, so a plain sub-album stays only if it leads to a
            // copied picture and the filter also chooses it.
            RemoveNonSelectedGroups(target, selection);
        }
    });
}
