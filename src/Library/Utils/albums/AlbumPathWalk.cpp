/*
 * Resolves a typed path in two stages: a search for the album over the collection, then a descent
 * from its all-group, one part at a time. Levels that are missing can be made on the way, and
 * those already made stay if a later part is refused.
 */
#include "Library/Utils/albums/AlbumPathWalk.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"

TCvAlbum* FindAlbumByName(const TCvAlbums& albums, const QString& name, bool smartAlbums) {
    for (int i = 0; i < albums.GetCount(); ++i) {
        TCvAlbum* album = albums.GetAlbum(i);
        if (!album->IsSystemAlbum && (smartAlbums || !album->is_smart) &&
            album->album_name.compare(name, Qt::CaseInsensitive) == 0) {
            return album;
        }
    }
    return nullptr;
}

TCvGroup* WalkAlbumPath(TCvAlbums& albums, const QStringList& parts, bool create,
                        const TAlbumPathRules& rules) {
    if (parts.isEmpty() || parts.front().trimmed().isEmpty()) {
        return nullptr;
    }
    const QString albumName = parts.front().trimmed();
    TCvAlbum* album = FindAlbumByName(albums, albumName, rules.SmartAlbums);
    if (!album) {
        // The assignment inside the condition runs only if creation is both asked for and provided
        // for.
        if (!create || !rules.CreateAlbum || !(album = rules.CreateAlbum(albumName))) {
            return nullptr;
        }
    }
    TCvGroup* group = album->GetAllGroup();
    // Starts at 1 because part 0 was the album. For "Trips", "", "Rome" the blank is skipped and
    // Rome is sought directly under the all-group.
    for (qsizetype i = 1; group && i < parts.size(); ++i) {
        const QString name = parts[i].trimmed();
        if (name.isEmpty()) {
            continue;
        }
        TCvGroup* child = group->FindGroup(name);
        if (!child) {
            if (!create || album->is_smart || (rules.AcceptName && !rules.AcceptName(name))) {
                return nullptr;
            }
            child = group->CreateChildGroup(name, -1);
            child->UpdateModDt();
            album->UpdateModDt();
            if (rules.Changed) {
                rules.Changed(*album);
            }
        }
        group = child;
    }
    return group;
}
