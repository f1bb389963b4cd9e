// Typed album paths: "album/sub-album/..." entries, several separated by ",", turned into the
// library's albums and sub-albums (created when asked), GUID lists and back, and the underlining
// of the entries that name existing ones.
#include "main/albumview/AlbumView.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/AlbumPathWalk.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/lists/LibList.h"
#include "Library/Utils/library/CvIndexFile.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextEdit>

namespace {

// The names the album and sub-album dialogs accept: a typed path never creates another kind.
bool IsAcceptableAlbumName(const QString& name) {
    static const QString kRefused = QStringLiteral("\\/:*?\"<>|");
    // A name of 40 characters passes and one of 41 is refused. The refused set holds both
    // separators, so a name that still contains one is not created as a single album.
    if (name.isEmpty() || name.size() > 40) {
        return false;
    }
    return std::none_of(name.begin(), name.end(), [](QChar c) { return kRefused.contains(c); });
}

// The separator of an entry: "/" or "\", whichever comes first.
QChar EntrySeparator(const QString& entry) {
    // An entry is split by one separator throughout: "a/b\c" splits into "a" and "b\c", and the
    // second part is then refused as a new name. With neither separator the result is a null
    // QChar, which the caller tests for.
    const qsizetype slash = entry.indexOf(u'/');
    const qsizetype back = entry.indexOf(u'\\');
    if (slash < 0) {
        return back < 0 ? QChar() : QChar(u'\\');
    }
    return back >= 0 && back < slash ? QChar(u'\\') : QChar(u'/');
}

} // namespace

int TFormAlbumView::NumMultiAlbums(const QString& text) {
    // Commas are counted, not names, so "a,,b" gives 3 and the empty middle entry keeps its
    // number. This has to agree with the split in GetMultiAlbum. Blank text gives 0.
    return text.trimmed().isEmpty() ? 0 : 1 + int(text.count(u','));
}

QString TFormAlbumView::GetMultiAlbum(const QString& text, int n) {
    const QStringList entries = text.split(u',');
    // Entries are numbered from 1. A number out of range gives an empty string, which
    // LocateGroupBySimpleEntry answers with nullptr.
    return n >= 1 && n <= entries.size() ? entries[n - 1].trimmed() : QString();
}

TCvGroup* TFormAlbumView::LocateGroupBySimpleEntry(const QString& text, bool create) {
    return CvGuard("FormAlbumView.LocateGroupBySimpleEntry: ", [&]() -> TCvGroup* {
        const QString entry = text.trimmed();
        if (entry.isEmpty() || !FIndexFile) {
            return nullptr;
        }
        const QChar separator = EntrySeparator(entry);
        TAlbumPathRules rules;
        rules.SmartAlbums = true;
        rules.AcceptName = IsAcceptableAlbumName;
        rules.CreateAlbum = [this](const QString& name) {
            return IsAcceptableAlbumName(name) ? AddNewAlbum(false, name) : nullptr;
        };
        // An entry without a separator is passed as a path of one name, because the null QChar is
        // a marker and not a character to split on.
        return WalkAlbumPath(FIndexFile->GetAlbums(),
                             separator.isNull() ? QStringList{entry} : entry.split(separator), create, rules);
    });
}

void TFormAlbumView::VerifyAllMultiAlbumsExist(const QString& text) {
    PlainGuard("FormAlbumView.VerifyAllMultiAlbumsExist: ", [&] {
        const int count = NumMultiAlbums(text);
        for (int n = 1; n <= count; ++n) {
            LocateGroupBySimpleEntry(GetMultiAlbum(text, n), true);
        }
    });
}

void TFormAlbumView::SetupMultiGrpIdList(const QString& text, TIdList& list) {
    PlainGuard("FormAlbumView.SetupMultiGrpIdList: ", [&] {
        list.Clear();
        const int count = NumMultiAlbums(text);
        for (int n = 1; n <= count; ++n) {
            // Lookup runs without creating, and an entry that names nothing is skipped, so the
            // list can be shorter than the number of entries.
            if (const TCvGroup* group = LocateGroupBySimpleEntry(GetMultiAlbum(text, n), false)) {
                list.Add(group->Id);
            }
        }
    });
}

QString TFormAlbumView::GetAlbumListFromIdList(const TIdList& list) {
    return PlainGuard("FormAlbumView.GetAlbumListFromIdList: ", [&] {
        QStringList entries;
        const TCvAlbums& albums = FIndexFile->GetAlbums();
        for (int i = 0; i < list.GetCount(); ++i) {
            const TGUID id = list.GetGuid(i);
            // An id is tried as an album first and then as a group; one that matches neither adds
            // no text.
            if (const TCvAlbum* album = albums.FindAlbumById(id)) {
                entries << album->album_name;
            } else if (const TCvGroup* group = albums.FindGroupById(id)) {
                QStringList names;
                // The path is built from the group up to its topmost parent, each name put in
                // front: "Rome" under "Trips" gives "Trips/Rome".
                for (const TCvGroup* g = group; g; g = g->Parent()) {
                    names.prepend(g->Name);
                }
                entries << names.join(u'/');
            }
        }
        return entries.join(QStringLiteral(", "));
    });
}

void TFormAlbumView::HighlightMultiAlbumEntry(QTextEdit& edit) {
    PlainGuard("FormAlbumView.HighlightMultiAlbumEntry: ", [&] {
        // Applying a format makes a QTextEdit emit textChanged, so a handler that calls this
        // method would be entered again without the blocker.
        const QSignalBlocker blocker(&edit);
        const QTextCursor kept = edit.textCursor();
        const QString text = edit.toPlainText();
        QTextCursor cursor(edit.document());
        cursor.select(QTextCursor::Document);
        QTextCharFormat plain;
        plain.setFontUnderline(false);
        // Old underlines are cleared over the whole text first, so an entry that no longer names
        // an existing album loses its line.
        cursor.mergeCharFormat(plain);
        QTextCharFormat underlined;
        underlined.setFontUnderline(true);
        qsizetype start = 0;
        for (const QString& raw : text.split(u',')) {
            const QString trimmed = raw.trimmed();
            if (!trimmed.isEmpty() && LocateGroupBySimpleEntry(trimmed, false)) {
                // The offset skips the blanks that trimming removed. In "Rome, Oslo" the second
                // piece is " Oslo" with start 5, so the underline begins at 6.
                const qsizetype at = start + raw.indexOf(trimmed);
                cursor.setPosition(int(at));
                cursor.setPosition(int(at + trimmed.size()), QTextCursor::KeepAnchor);
                cursor.mergeCharFormat(underlined);
            }
            start += raw.size() + 1;
        }
        edit.setTextCursor(kept);
    });
}

void TFormAlbumView::SetupColorForAlbum(QLineEdit& edit) {
    PlainGuard("FormAlbumView.SetupColorForAlbum: ", [&] {
        QFont font = edit.font();
        // The whole text is looked up as one entry; commas are not split here as they are in
        // HighlightMultiAlbumEntry.
        font.setUnderline(LocateGroupBySimpleEntry(edit.text(), false) != nullptr);
        edit.setFont(font);
    });
}
