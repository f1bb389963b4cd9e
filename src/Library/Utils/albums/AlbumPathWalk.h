#pragma once
// One walk down a typed album path ("album/sub-album/..."): the album by its name, then each
// sub-album by its name, made where missing when asked. Callers split the typed text their own
// way and give the rules that differ: which albums a name finds and how a new one is made.
#include <QString>
#include <QStringList>

#include <functional>

class TCvAlbum;
class TCvAlbums;
class TCvGroup;

struct TAlbumPathRules {
    // A smart album is found by its name too (sub-albums are never made in one).
    bool SmartAlbums = false;
    // Makes the album of that name; nullptr refuses.
    std::function<TCvAlbum*(const QString& name)> CreateAlbum;
    // Whether a new sub-album may take this name; unset takes any.
    std::function<bool(const QString& name)> AcceptName;
    // Runs on the album once a sub-album was made in it.
    std::function<void(TCvAlbum& album)> Changed;
};

// The user's album of that name (letter case aside), never a system album.
TCvAlbum* FindAlbumByName(const TCvAlbums& albums, const QString& name, bool smartAlbums);

// The sub-album the parts name (the album's own when only its name is given), or nullptr when
// one is missing and create is false or the rules refuse it. Blank parts are skipped.
TCvGroup* WalkAlbumPath(TCvAlbums& albums, const QStringList& parts, bool create,
                        const TAlbumPathRules& rules);
