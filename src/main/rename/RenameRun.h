#pragma once
// One run of the batch rename: places library pictures in the folders and under the names a
// destination gives (a folder that may hold tags, and a file-name template), moving each file
// once and, for a picture in several albums, linking it from the other albums' folders. Names
// are never taken from another file: moves go through the no-replace rename. The library's
// records follow each move; saving them is the caller's work.
#include "Library/Utils/core/lists/LibGuid.h"

#include <QHash>
#include <QSet>
#include <QString>

class TCvGroup;
class TCvIndexFile;
class TPict;

struct TRenameCounts {
    int Renamed = 0;
    int AlreadyCorrect = 0;
    int ProblemRenaming = 0;
    int LinksCreated = 0;
    int ProblemLinking = 0;
};

class TRenameRun {
public:
    TRenameRun(TCvIndexFile& index, const QString& folder, const QString& fileTemplate, bool createLinks);

    // The album numbers the templates' sequence and album tags need.
    void Prepare();
    // Places the picture (number: its running number in the run, from 1).
    void RenameOrMovePicture(TPict& pict, int number);
    // Before placing: links under the run's destination that lead to library pictures go.
    int RemoveExistingLinks();
    // After the run: folders this run emptied go, bottom-up, never a watch folder's root and
    // never through a link.
    int RemoveBlankFolders();

    // The full new name of the picture placed for group; empty when no free name was found.
    QString ComputeNewFilename(TPict& pict, const TCvGroup* group, int number);
    bool UsesAlbumTags() const { return FUsesAlbum || FUsesAlbumGrp; }
    // The literal folder the destination starts with, before any tag.
    QString DestinationRoot() const;

    TRenameCounts Counts;
    // Tries of a name before the picture counts as a problem.
    static constexpr int kMaxAttempts = 10000;

private:
    void SetupPicInFolder(TPict& pict, const TCvGroup* group, int number, bool makeLink);
    int AlbumNumber(const TGUID& album, const TPict& pict, bool& found) const;
    QString PictureBaseFolder(const TPict& pict) const;
    bool NameFree(const QString& name, const TPict& pict) const;

    TCvIndexFile& FIndex;
    QString FFolder;
    QString FTemplate;
    bool FCreateLinks;
    bool FUsesAlbum = false;
    bool FUsesAlbumGrp = false;
    bool FUserHasSequence = false;
    QHash<QString, int> FAlbumNumbers; // album GUID text + picture GUID text
    QSet<QString> FLeftFolders;
};
