#pragma once
// Album names as users type them: the rules every album and sub-album name follows, and typed
// album paths ("Trips/Alps"), in which the first part names an album and each further part a
// sub-album below the one before, all without regard to case. The album dialogs, the album
// picker and the album assignment panel share them.
#include <QString>

class QLineEdit;
class TCvAlbum;
class TCvAlbums;
class TCvGroup;

// The most characters of an album or sub-album name.
inline constexpr int kMaxAlbumNameLength = 40;
// The most characters of an album or sub-album description.
inline constexpr int kMaxAlbumDescrLength = 16384;

// The two-line box text for a name that holds one of \ / : * ? " < > |.
QString SpecialCharactersMessage();

// The plain album of that name (not a smart or system album), or nullptr.
TCvAlbum* FindUserAlbum(const TCvAlbums& albums, const QString& name);

// The group a typed entry names: an album's root group, or a sub-album below it ("/" or "\"
// between the parts; blanks around parts and empty parts are ignored). An empty entry gives
// nullptr. With create, a missing album (placed under the "Albums" node) or sub-album is made;
// without it, a missing part gives nullptr. A part holding a forbidden character is never
// created: the user is told and nullptr comes back.
TCvGroup* LocateGroupBySimpleEntry(TCvAlbums& albums, const QString& text, bool create);

// The edit's font is underlined while its text names an existing album or sub-album.
void SetupColorForAlbum(TCvAlbums& albums, QLineEdit& edit);
