#pragma once
// What the album tags of file-name templates read from the sub-album a picture is placed into.
#include <QStringList>

class TCvGroup;

// The name of the group's album; empty without a group or album.
QString GroupAlbumName(const TCvGroup* group);
// The album's name, then the groups from below the album's All group down to group.
QStringList GroupPathNames(const TCvGroup* group);
