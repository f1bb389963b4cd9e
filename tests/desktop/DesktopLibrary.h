#pragma once
// A picture library for a program started in a desktop session, built as a run of the program
// leaves one: in <home>/lib, stored as the library the program opens.
#include <QString>
#include <QStringList>

#include <functional>

class TAmPrefs;

namespace desktop {

class DesktopSession;

struct DesktopLibrary {
    // The watch folder, <home>/Pictures/Walk.
    QString Folder;
    // Its pictures (walk-1.jpg ...), thumbnails built, dated a day apart; the first three carry
    // the keyword "Snow".
    QStringList Pictures;
};

// One watch folder of count pictures, the album "Trips" (with the sub-album "Alps") holding
// the first three and the album "Hiking" the fourth, and the sample smart albums.
DesktopLibrary BuildDesktopLibrary(const DesktopSession& session, int count = 6);

// Changes the preferences stored with the library built, as an earlier run would have left them.
void ChangeLibraryPreferences(const DesktopSession& session, const std::function<void(TAmPrefs&)>& change);

// A four-second clip with sound (ffmpeg's test source), made beside folder and moved in whole so
// that a watch never sees half a clip; its path, or empty when ffmpeg could not make it.
QString AddClip(const QString& folder, const QString& name = "clip.mp4");

// The SQLite databases below folder that fail PRAGMA integrity_check, each with its answer; and
// the pictures there that do not decode.
QStringList DamagedFilesUnder(const QString& folder);

} // namespace desktop
