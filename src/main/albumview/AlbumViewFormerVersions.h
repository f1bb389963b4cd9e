#pragma once
// Taking over what former versions of the program left behind: the legacy index and thumbnail
// files each picture folder kept under "Ndx", and the clean-up that runs once after the library
// database was upgraded from an older schema. These work on a library container and its
// connections only; the album view calls them with its own index and progress window.
#include <QString>

#include <functional>

class TCvAlbum;
class TCvDB;
class TCvIndexFileBC;
class TPict;

// Fixed relative names of a former version's folder. Written on Windows, so they are looked
// for without regard to letter case.
inline const QString OldNdxFolderName = QStringLiteral("Ndx");
inline const QString OldNdxBinaryName = QStringLiteral("corvane.cnx");
inline const QString OldNdxXmlName = QStringLiteral("corvane.xml");

// The progress window of a take-over: a bar, a task label and a "Skip copy (will rebuild)"
// link. Every call is optional for a caller that shows nothing.
struct TUpgradeProgress {
    std::function<void()> Show;
    std::function<void()> Hide;
    std::function<void(const QString& task)> SetTask;
    std::function<void(int max)> SetRange;
    std::function<void(int position)> SetPosition;
    std::function<void(bool visible)> ShowSkipLink;
    // The skip link was used.
    std::function<bool()> Aborted;
    // Lets the window repaint and take the click on the skip link.
    std::function<void()> ProcessMessages;
};

// folder/relative with each part matched without regard to case when the exact name is missing
// (folders copied from Windows); the exact joined name when nothing matches.
QString FindFixedPath(const QString& folder, const QString& relative);

// The folder's "Ndx/corvane.cnx", else its "Ndx/corvane.xml", else empty. Never raises.
QString FindOldNdxFile(const QString& folder);
// The folder's "Ndx/amthumbs.cvd" (empty when there is none).
QString FindOldThumbnailFile(const QString& folder);

// Smart-album filters get new GUIDs so that they are written as new rows.
void FixOlderNdxData(TCvIndexFileBC& index);
// The smart albums of former versions that the default tree now stands for.
bool IsAlbumOldSystemAlbum(const TCvAlbum& album);
// Removes the sample smart albums "All by Date", "All by Rating" and "All by Keywords".
void RemoveOldSmapleSmartAlbums(TCvIndexFileBC& index);

// Merges a legacy index file into the library: its albums and the pictures that lie in this
// computer's watch folders and exist on disk, with their memberships.
void MergeIndexFiles(TCvIndexFileBC& index, const QString& oldNdxFile);
// The merge itself, from a loaded legacy index whose pictures lie below baseFolder.
void MergeOldIndex(TCvIndexFileBC& index, TCvIndexFileBC& old, const QString& baseFolder);
// The matched or new picture takes over the old picture's albums and sub-albums; failures are
// ignored.
void CopyPicAlbumMemberships(const TCvIndexFileBC& old, const TPict& oldPict, TCvIndexFileBC& index,
                             TPict& pict);

// Copies the thumbnails of a legacy thumbnail file into the thumbnail database, in one
// transaction that is committed also when the copy stops early or fails. Returns how many were
// copied.
int CopyOldThumbnails(TCvIndexFileBC& index, const QString& thumbFile, TCvDB& thumbDb,
                      const TUpgradeProgress& progress);

// The clean-up steps after the schema was upgraded from fromVersion (the album view's
// PerformUpgradeCleanup). saveLocations writes every saved map location again (empty when the
// program has none).
void RunUpgradeCleanup(TCvIndexFileBC& index, TCvDB& db, const QString& fromVersion,
                       const std::function<void()>& saveLocations);
// Every picture and album row written again in one transaction; skipped on a read-only
// connection, failures ignored.
void RewriteAllRows(TCvIndexFileBC& index, TCvDB& db);
// On a disc every album's audio file moves to the disc's "music" folder.
void MoveAlbumAudioToDisc(TCvIndexFileBC& index, const QString& discPicFolder);
