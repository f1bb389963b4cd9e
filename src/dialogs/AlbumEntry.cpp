/*
 * Turns typed text such as "Album/Sub-album" into a group of the album collection, and on request
 * creates what the path lacks. The text is split into parts; the first selects an ordinary album
 * by name, and each further part goes one level down from that album's all-group. The same walk
 * serves a silent lookup, used to underline a line edit while the user types, and a creating call
 * that may show an error.
 */
#include "dialogs/AlbumEntry.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/CvException.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "dialogs/DialogServices.h"

#include <QLineEdit>
#include <QRegularExpression>

QString SpecialCharactersMessage() {
    return QStringLiteral("Album and group names can not have special characters.\n"
                          "The special characters include: \\/:*?\"<>|");
}

// System and smart albums are passed over, so an entry that bears the name of a smart album counts
// as not found and a creating call adds an ordinary album beside it.
TCvAlbum* FindUserAlbum(const TCvAlbums& albums, const QString& name) {
    for (int i = 0; i < albums.GetCount(); ++i) {
        TCvAlbum* album = albums.GetAlbum(i);
        if (!album->IsSystemAlbum && !album->is_smart &&
            album->album_name.compare(name, Qt::CaseInsensitive) == 0) {
            return album;
        }
    }
    return nullptr;
}

namespace {

// Both slashes separate, and blank parts are dropped: " Trips / Rome//" gives "Trips" and "Rome".
// Text of only separators or spaces gives an empty list.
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

TCvAlbum* CreateAlbum(TCvAlbums& albums, const QString& name) {
    TCvAlbum* album = albums.Add();
    album->SetName(name);
    // The all-group carries the album's own name; the remaining parts of an entry are looked up
    // below it.
    album->GetAllGroup()->Name = name;
    album->SetParentNodeId(albums.GetAllAlbumsNodeId());
    album->UserChangedAlbum();
    return album;
}

} // namespace

TCvGroup* LocateGroupBySimpleEntry(TCvAlbums& albums, const QString& text, bool create) {
    return PlainGuard("FormAlbumView.LocateGroupBySimpleEntry: ", [&]() -> TCvGroup* {
        const QStringList parts = EntryParts(text);
        if (parts.isEmpty()) {
            return nullptr;
        }
        // Every part is checked before anything is created, so a bad last part cannot leave half a
        // path behind. A lookup skips the check and shows no message.
        if (create) {
            for (const QString& part : parts) {
                if (!IsValidFilename(part)) {
                    ShowDialogError(SpecialCharactersMessage());
                    return nullptr;
                }
            }
        }
        TCvAlbum* album = FindUserAlbum(albums, parts.first());
        if (!album) {
            if (!create) {
                return nullptr;
            }
            album = CreateAlbum(albums, parts.first());
        }
        TCvGroup* group = album->GetAllGroup();
        // With "Trips/Rome/Day 1" the album is Trips, i = 1 finds or creates Rome below its
        // all-group, and i = 2 does the same for Day 1 below Rome. A single part skips the loop
        // and yields the all-group itself.
        for (qsizetype i = 1; i < parts.size(); ++i) {
            TCvGroup* child = group->FindGroup(parts[i]);
            if (!child) {
                if (!create) {
                    return nullptr;
                }
                child = group->CreateChildGroup(parts[i], -1);
                child->UpdateModDt();
                album->UpdateModDt();
                album->UserChangedAlbum();
            }
            group = child;
        }
        return group;
    });
}

void SetupColorForAlbum(TCvAlbums& albums, QLineEdit& edit) {
    QFont font = edit.font();
    font.setUnderline(LocateGroupBySimpleEntry(albums, edit.text(), false) != nullptr);
    edit.setFont(font);
}
