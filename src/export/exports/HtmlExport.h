#pragma once
// THtmlExport: writes the export set as a small static web site: reduced copies of the pictures,
// JPEG thumbnails, the album index, one page per album and sub-album, detail pages that show one
// picture at a time, and the script that drives them. Everything written is escaped: names and
// captions as HTML (characters above 127 as numeric references), file names in links
// percent-encoded, page names made unique and kept inside the destination.
#include "export/exports/ExportContext.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class TCvAlbum;
class TCvGroup;
class TCvIndexFile;
class TPict;

class THtmlExport {
public:
    THtmlExport(TExportContext& context, TCvIndexFile& exportSet, const QString& dest, bool allChosen);

    // The picture's stored thumbnail (null when it has none: one is made from the reduced copy).
    std::function<QImage(TPict&)> LoadThumbnail;
    // Reduced copies made at once; 0 takes the machine's cores.
    int Threads = 0;

    bool ExportHtmlPicts();
    bool ExportHtmlData();

    // Text of a page: characters above 127 as "&#N;" (one per code point).
    static QString EncodeHighChars(const QString& text);
    // A caption for an attribute or the slide text: HTML-escaped, line breaks as given.
    static QString HtmlText(const QString& text);
    // A file name as a URL path segment (UTF-8, percent-encoded).
    static QString UrlName(const QString& fileName);
    static QString DetailScript();

private:
    struct TPageSet;
    bool CopyHtmlPictures(const std::vector<TPict*>& picts);
    bool CopyThumb(TPict& pict, const QString& target);
    void AssignPageNames();
    QString PageOf(const void* node) const;
    bool WritePage(const QString& fileName, const QStringList& lines, const QString& failText);
    void BuildMaps();
    TPict* FirstPictOf(const TCvAlbum& album) const;
    TPict* FirstPictOf(const TCvGroup& group) const;
    QString AlbumTile(const QString& page, const QString& name, TPict& tile) const;
    QString PictTile(const QString& page, int index, const TPict& pict) const;
    QString SlideEntry(const TPict& pict) const;
    QString Breadcrumb(const TCvGroup& group) const;
    bool WriteAlbumPage(const TCvAlbum& album, const TCvGroup* group);
    bool WriteSubAlbumPages(const TCvAlbum& album);
    bool WriteDetailPage(const TCvAlbum* album, const TCvGroup* group, const QStringList& entries);
    bool WriteDetailScript();
    QString PictName(const TPict& pict) const;

    TExportContext& FContext;
    TCvIndexFile& FSet;
    QString FDest;
    bool FAllChosen;
    // The file name of each page node (album or sub-album), without ".htm".
    QHash<const void*, QString> FPageNames;
    // The reduced copy's name of each picture (also its thumbnail's).
    QHash<const TPict*, QString> FNames;
    // The thumbnail still to write after the reduced copies (empty: the worker wrote it).
    QHash<const TPict*, QString> FThumbs;
    // Built once per album order: direct members of each sub-album, members of each album
    // outside its sub-albums, and the first member of each album.
    QHash<const TCvGroup*, std::vector<TPict*>> FGroupMembers;
    QHash<const TCvAlbum*, std::vector<TPict*>> FAlbumOnly;
    QHash<const TCvAlbum*, TPict*> FAlbumFirst;
};
