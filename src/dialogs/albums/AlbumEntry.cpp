/*
 * Turns typed text such as "Trips/Alps" into an album group and supplies the name rules the album
 * dialogs share. LocateGroupBySimpleEntry splits the text, checks the parts when it may create,
 * and leaves the walk to WalkAlbumPath with callbacks for making and changing albums.
 */
#include "dialogs/albums/AlbumEntry.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/AlbumPathWalk.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "dialogs/DialogServices.h"

#include <QLineEdit>
#include <QRegularExpression>

QString SpecialCharactersMessage() {
    return QStringLiteral("Album and group names can not have special characters.\n"
                          "The special characters include: \\/:*?\"<>|");
}

TCvAlbum* FindUserAlbum(const TCvAlbums& albums, const QString& name) {
    return FindAlbumByName(albums, name, false);
}

namespace {

// Splits at either slash, trims each part and drops empty ones: "/Trips / Alps//" gives "Trips"
// and "Alps".
QStringList EntryParts(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    QStringList parts;
    for (const QString& part : text.split(separators)) {
        if (!part.trimmed().isEmpty()) {
            parts << part.trimmed();
        }
    }
    return parts;
}

// Names the album and its root group alike, since both carry the name.
TCvAlbum* CreateAlbum(TCvAlbums& albums, const QString& name) {
    TCvAlbum* album = albums.Add();
    album->SetName(name);
    album->GetAllGroup()->Name = name;
    album->SetParentNodeId(albums.GetAllAlbumsNodeId());
    album->UserChangedAlbum();
    return album;
}

} // namespace

TCvGroup* LocateGroupBySimpleEntry(TCvAlbums& albums, const QString& text, bool create) {
    return PlainGuard("FormAlbumView.LocateGroupBySimpleEntry: ", [&]() -> TCvGroup* {
        const QStringList parts = EntryParts(text);
        // Every part is checked before anything is made, so "Trips/A:B" does not leave a lone
        // "Trips" behind.
        if (create) {
            for (const QString& part : parts) {
                if (!IsValidFilename(part)) {
                    ShowDialogError(SpecialCharactersMessage());
                    return nullptr;
                }
            }
        }
        TAlbumPathRules rules;
        rules.CreateAlbum = [&albums](const QString& name) { return CreateAlbum(albums, name); };
        rules.Changed = [](TCvAlbum& album) { album.UserChangedAlbum(); };
        return WalkAlbumPath(albums, parts, create, rules);
    });
}

void SetupColorForAlbum(TCvAlbums& albums, QLineEdit& edit) {
    QFont font = edit.font();
    // Looks up with create false, so testing the text never makes an album.
    font.setUnderline(LocateGroupBySimpleEntry(albums, edit.text(), false) != nullptr);
    edit.setFont(font);
}
