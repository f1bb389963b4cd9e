#pragma once
// TPictureExport: copies the export set's picture files into a destination folder in one of three
// layouts (folders by albums and sub-albums, one flat folder, the watch folders' sub-folders),
// with further copies or relative symbolic links for a picture that belongs to several albums.
// The picture records of the export set are moved to the exported files, so a data file written
// afterwards names them; the library's own records and files are never touched.
#include "Library/Utils/core/lists/LibGuid.h"
#include "export/exports/ExportContext.h"

#include <QHash>
#include <QSet>
#include <QString>

class TCvGroup;
class TCvIndexFile;
class TPicDirs;
class TPict;

struct TPictExportOptions {
    // The destination folder (made absolute, with a trailing "/").
    QString Dest;
    // 0 folders by albums and sub-albums, 1 the destination only, 2 keep the watch folders'
    // sub-folders.
    int Layout = 0;
    // Further placements of a picture in layout 0 are links to its first copy.
    bool Links = false;
    // "All albums and pictures" was chosen: pictures outside every album go to the destination.
    bool AllChosen = false;
};

class TPictureExport {
public:
    // dirs: the library's watch folders (may be null); host: this computer's name.
    TPictureExport(TExportContext& context, TCvIndexFile& exportSet, const TPicDirs* dirs, QString host);

    bool ExportPicts(const TPictExportOptions& options);

    // The relative folder of a sub-album: album, then each sub-album from the top, joined by "/".
    static QString BuildDirFromGroup(const TCvGroup& group);
    // The target folder of layout 2 (with a trailing "/"). watchPath and watchId may be empty.
    static QString GetNewPicDest(const QString& pictFile, const QString& watchPath, const QString& dest,
                                 const QString& watchId);

private:
    bool Place(TPict& pict, const QString& folder);
    bool CopyPic(TPict& pict, const QString& folder);
    bool MakePicLink(TPict& pict, const QString& folder, const QString& linkTarget);
    bool MakeTargetFolder(const QString& folder, QString& error);
    bool ExportLayout0(TPict& pict);
    QString Layout2Folder(const TPict& pict) const;
    void PlacedOnce(TPict& pict, int index, int count);

    TExportContext& FContext;
    TCvIndexFile& FSet;
    const TPicDirs* FDirs;
    QString FHost;
    TPictExportOptions FOptions;
    // The names handed out in this run (a file copied later may not take them).
    QSet<QString> FTaken;
    // The target folders made and found inside the destination in this run.
    QSet<QString> FReadyFolders;
    // Per picture of this run: its first exported copy (empty until placed).
    QString FFirstCopy;
    bool FPlaced = false;
    int FIndex = 0;
    int FCount = 0;
    // Album ids in the export set's order.
    QHash<TGUID, int> FAlbumOrder;
};
