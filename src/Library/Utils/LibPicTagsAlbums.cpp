/*
 * Reads album and group names off a sub-album, following the parent links upwards and prepending
 * each name, so that the path comes out from the top down.
 */
#include "Library/Utils/LibPicTagsAlbums.h"

#include "Library/Utils/Album.h"
#include "Library/Utils/SubAlbum.h"

QString GroupAlbumName(const TCvGroup* group) {
    return group && group->Album() ? group->Album()->album_name : QString();
}

QStringList GroupPathNames(const TCvGroup* group) {
    if (!group || !group->Album()) {
        return {};
    }
    QStringList names;
    for (const TCvGroup* g = group; g && !g->IsAllGroup(); g = g->Parent()) {
        names.prepend(g->Name);
    }
    names.prepend(group->Album()->album_name);
    return names;
}
