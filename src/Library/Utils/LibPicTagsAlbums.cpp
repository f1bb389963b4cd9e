#include "Library/Utils/LibPicTagsAlbums.h"
QString GroupAlbumName(const TCvGroup*) { return {}; }
QStringList GroupPathNames(const TCvGroup*) { return {}; }
