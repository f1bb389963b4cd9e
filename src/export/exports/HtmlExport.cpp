/*
 * Writes the export set as a static web site: reduced JPEG copies, thumbnails, HTML pages for
 * albums and sub-albums, slide pages and the script they share. ExportHtmlPicts makes the image
 * files on a thread pool, renames each picture to its copy and records the names; ExportHtmlData
 * then builds the pages, whose links rely on those names. Page names are fixed once before the
 * first page, while the membership maps are rebuilt for each album because they carry its sort
 * order. Failures are reported through FContext and come back as false.
 */
#include "export/exports/HtmlExport.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/WebUtilsBase.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "export/exports/ExportFiles.h"
#include "imaging/LibImageBox.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QRegularExpression>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentMap>

#include <atomic>
#include <cmath>

using namespace exportfiles;

namespace {

const QString kHtmlCrLf = QStringLiteral("\r\n");
const QString kHeader =
    QStringLiteral("<html><head><title>Corvane - Ambrelis Pro Albums and Pictures</title></head>");
// Leaves the h4 element open; whoever appends to it has to close it.
const QString kAlbumsLink = QStringLiteral("<h4><a href=\"albums.htm\">Albums</a> -> ");
// Width and height are the limits of a box the copy must fit, not an exact size.
constexpr int kReducedWidth = 640;
constexpr int kReducedHeight = 480;
constexpr int kReducedQuality = 55;
constexpr int kResampleMethod = 6;
constexpr int kJpegFormat = 4;
constexpr int kFallbackThumbSize = 160;

QStringList StyleLines() {
    return {QStringLiteral("<style>"),
            QStringLiteral(".thumb {"),
            QStringLiteral(" display: inline-block;"),
            QStringLiteral(" width: 190px;"),
            QStringLiteral(" text-align: center;"),
            QStringLiteral("}"),
            QStringLiteral("</style>")};
}

QStringList FooterLines() {
    return {QStringLiteral("</body>"), QStringLiteral("</html>")};
}

// Rounds to the nearest whole, halves upwards: 1 of 8 is 12.5 and gives 13. An empty whole gives 0
// and so avoids a division by zero.
int Percent(int part, int whole) {
    return whole <= 0 ? 0 : int(std::lround(double(part) / whole * 100));
}

QString Esc(const QString& text) {
    return WebSafeString(text, true);
}

// Each line break (CR LF, LF or CR) as the one given.
QString WithLineBreaks(const QString& text, const QString& lineBreak) {
    // CR LF stands first in the pattern so that the pair counts as one break; with the single
    // characters first, "a CR LF b" would get two.
    static const QRegularExpression anyBreak(QStringLiteral("\r\n|\n|\r"));
    QString result = text;
    return result.replace(anyBreak, lineBreak);
}

// Visits depth first, a group before its children, and leaves out the node it starts from. A child
// of another type is skipped together with everything below it.
void ForUserGroups(const TCvGroup& node, const std::function<void(const TCvGroup&)>& visit) {
    for (const auto& child : node.Children()) {
        if (child->GroupType == gtUserGrp) {
            visit(*child);
            ForUserGroups(*child, visit);
        }
    }
}

// One reduced copy to make on a worker, with the thumbnail when the library has none stored.
struct TReduceJob {
    // Not touched on the worker; the calling thread uses it once the pool is done.
    TPict* Pict = nullptr;
    QString Source;
    QString Target;
    QString ThumbTarget;
    bool MakeThumb = false;
    // Tells the calling thread that ThumbTarget is written and needs no second pass.
    bool ThumbMade = false;
    // Empty after success and also when the job was skipped by a cancel; only the existence of
    // Target tells the two apart.
    QString Error;
};

// The thumbnail from the reduced image already in memory, so no file is decoded twice.
void SaveFallbackThumb(TCvImageBox& reduced, TReduceJob& job) {
    QImage image;
    if (!reduced.CopyToBitmap(image) || image.isNull()) {
        return; // the step after the pool makes it from the file
    }
    TCvImageBox box;
    // The image is saved under a work name, and ThumbMade is set only after FinishWorkFile has
    // succeeded for the final name. With the aspect ratio kept, a 640 x 480 copy becomes 160 x
    // 120.
    const QString work = WorkNameFor(job.ThumbTarget);
    QString error;
    if (box.LoadFromBitmap(image.scaled(kFallbackThumbSize, kFallbackThumbSize, Qt::KeepAspectRatio,
                                        Qt::SmoothTransformation)) &&
        box.Save(work, kJpegFormat, false) && FinishWorkFile(work, job.ThumbTarget, error)) {
        job.ThumbMade = true;
    } else {
        // A failure here is not an error of the job: ThumbMade stays false and CopyThumb tries
        // again later.
        QFile::remove(work);
    }
}

// Runs on a pool thread and reports only through the job's fields, since messages and progress
// belong to the calling thread. The flag is read once at the start, so a picture already begun is
// finished and a later one is left without a file or an error.
void Reduce(TReduceJob& job, const std::atomic<bool>& cancelled) {
    if (cancelled) {
        return;
    }
    TCvImageBox box;
    const QString work = WorkNameFor(job.Target);
    try {
        // The decoder shrinks while it loads (JPEG scaling, libvips), then the exact fit.
        bool ok = box.LoadThumbnail(job.Source, kReducedWidth, kReducedHeight, kResampleMethod);
        // Only an image still over a limit is resized, so this step does not enlarge a small
        // picture: 800 x 600 goes through it, 300 x 200 does not.
        if (ok && (box.ImageWidth() > kReducedWidth || box.ImageHeight() > kReducedHeight)) {
            box.OpResizeEx(kReducedWidth, kReducedHeight, kResampleMethod, true);
        }
        if (ok) {
            // Has to come before Save. It applies to this box alone; the fallback thumbnail is
            // saved from a box of its own.
            box.Set_JPEG_SaveQuality(kReducedQuality);
            ok = box.Save(work, kJpegFormat, false);
        }
        if (!ok) {
            job.Error = box.Get_LastErrorMessage();
            QFile::remove(work);
            return;
        }
        if (job.MakeThumb) {
            SaveFallbackThumb(box, job);
        }
    } catch (const std::exception& e) {
        // Kept as text so that the exception does not leave the worker and the calling thread can
        // report it together with both paths.
        job.Error = ExceptionMessage(e);
        QFile::remove(work);
        return;
    }
    QString error;
    if (!FinishWorkFile(work, job.Target, error)) {
        job.Error = error;
    }
}

} // namespace

// FDest ends in a slash, so the methods below append file and folder names to it directly.
// allChosen decides whether ExportHtmlData adds the section for pictures outside the albums.
THtmlExport::THtmlExport(TExportContext& context, TCvIndexFile& exportSet, const QString& dest,
                         bool allChosen)
    : FContext(context), FSet(exportSet), FDest(QFileInfo(dest).absoluteFilePath() + '/'),
      FAllChosen(allChosen) {
    FDest.replace(QStringLiteral("//"), QStringLiteral("/"));
}

// Goes by code points, not UTF-16 units, so a surrogate pair becomes one reference: U+00E9 gives
// "&#233;" and U+1F600 gives "&#128512;". The result is pure ASCII, which lets WritePage convert
// it to Latin-1 without loss.
QString THtmlExport::EncodeHighChars(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (const char32_t code : text.toUcs4()) {
        if (code > 127) {
            result += "&#" + QString::number(quint32(code)) + ';';
        } else {
            result += QChar(char16_t(code));
        }
    }
    return result;
}

// The backslash is replaced after Esc, so Esc does not get to see the ampersand of the new
// reference. The slide page assigns captions through innerHTML, where the reference turns back
// into a backslash.
QString THtmlExport::HtmlText(const QString& text) {
    // A backslash would start an escape inside the script's string literal.
    return Esc(text).replace(u'\\', QStringLiteral("&#92;"));
}

// Takes a bare file name, not a path, because a slash would be encoded as well. "a b.htm" becomes
// "a%20b.htm".
QString THtmlExport::UrlName(const QString& fileName) {
    return QString::fromLatin1(QUrl::toPercentEncoding(fileName));
}

// FNames is keyed by the picture's address, so the pictures must stay where they are between the
// copying and the writing of the pages. One that was not copied goes by its own file name.
QString THtmlExport::PictName(const TPict& pict) const {
    const auto found = FNames.constFind(&pict);
    return found != FNames.constEnd() ? found.value() : ExtractFileName(pict.FileName());
}

// ---- Pictures and thumbnails --------------------------------------------------------------------

bool THtmlExport::CopyHtmlPictures(const std::vector<TPict*>& picts) {
    // Works in three stages: names and jobs are prepared here, the workers write the files, and
    // the results are then taken over here in list order. Pictures, context and name tables are
    // changed on the calling thread only.
    const QString folder = FDest + "pictures/standard/";
    if (!QDir().mkpath(folder)) {
        FContext.Fail("Unable to create folder " + folder + ".");
        return false;
    }
    // Names are handed out in list order first, so "_01" numbering does not depend on which
    // worker finishes first.
    const QString thumbs = FDest + "thumbs/";
    QDir().mkpath(thumbs);
    std::vector<TReduceJob> jobs;
    jobs.reserve(picts.size());
    QSet<QString> taken;
    QSet<QString> takenThumbs;
    for (TPict* pict : picts) {
        TReduceJob job;
        job.Pict = pict;
        job.Source = pict->FileName();
        // Every copy is a JPEG, so a.png and a.jpg both ask for a.jpg and have to be told apart by
        // ReserveUniqueName.
        job.Target =
            ReserveUniqueName(folder + ChangeFileExt(ExtractFileName(pict->FileName()), ".jpg"), taken);
        // Asks for the name of the copy, not of the source, because the pages build both the
        // picture link and the thumbnail link from PictName.
        job.ThumbTarget = ReserveUniqueName(thumbs + ExtractFileName(job.Target), takenThumbs);
        // The stored thumbnail is read here: the database belongs to this thread.
        job.MakeThumb = !LoadThumbnail || LoadThumbnail(*pict).isNull();
        jobs.push_back(job);
    }
    // Declared before the pool, as jobs is: the pool goes first at the end of the scope and waits
    // for its threads, so no worker outlives the data it refers to.
    std::atomic<bool> cancelled{false};
    QThreadPool pool;
    pool.setMaxThreadCount(Threads > 0 ? Threads : QThread::idealThreadCount());
    QFutureWatcher<void> watcher;
    QEventLoop loop;
    const int n = int(picts.size());
    // The watcher emits its signals on this thread, so the handler may use FContext. It reads only
    // Source from the jobs, which the workers do not change.
    QObject::connect(&watcher, &QFutureWatcher<void>::progressValueChanged, [&](int done) {
        // Copying fills the first half of the bar: with 10 pictures, 5 done shows 25 and all done
        // shows 50.
        FContext.SetProgress(Percent(done, 2 * n));
        // The last value equals n, which would be one past the end of jobs.
        if (done < n) {
            FContext.SetStatus("Exporting Picture " + ExtractFileName(jobs[std::size_t(done)].Source));
        }
        // Passes the user's cancel on to the workers, which see only the atomic flag.
        if (FContext.IsCancelled()) {
            cancelled = true;
        }
    });
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    // The future is set after both connections, otherwise a quick run could finish before anyone
    // listens. map works on the elements in place, so jobs must not grow or move until the run is
    // over.
    watcher.setFuture(
        QtConcurrent::map(&pool, jobs, [&cancelled](TReduceJob& job) { Reduce(job, cancelled); }));
    if (!watcher.isFinished()) {
        // Waiting in an event loop keeps progress and the Cancel click coming through; a plain
        // blocking wait would hold both back.
        loop.exec();
    }
    watcher.waitForFinished();
    // The first failed job ends the loop. Pictures before it have already been renamed and counted
    // in Exported, and that is not undone.
    for (TReduceJob& job : jobs) {
        if (!job.Error.isEmpty()) {
            FContext.Fail("Error exporting picture: " + job.Source + kHtmlCrLf + "To: " + job.Target +
                          kHtmlCrLf + job.Error);
            return false;
        }
        if (!QFileInfo::exists(job.Target)) {
            return false; // cancelled before this one
        }
        // From here on the picture stands for its reduced copy: CopyThumb reads that file and the
        // pages link to it. The original path survives only in job.Source.
        job.Pict->SetFileName(job.Target);
        FNames.insert(job.Pict, ExtractFileName(job.Target));
        FThumbs.insert(job.Pict, job.ThumbMade ? QString() : job.ThumbTarget);
        ++FContext.Exported;
    }
    // A cancel that arrives after the last picture still counts, so the caller does not go on to
    // the thumbnails.
    return !cancelled && !FContext.IsCancelled();
}

// Second pass for a thumbnail the worker did not make. The stored one is loaded again because the
// first pass only noted whether it existed.
bool THtmlExport::CopyThumb(TPict& pict, const QString& target) {
    return CvGuard("FormExportWizard.CopyThumb: ", [&] {
        FContext.SetStatus("Exporting Thumbnail " + ExtractFileName(target));
        QImage image = LoadThumbnail ? LoadThumbnail(pict) : QImage();
        if (image.isNull()) {
            // No stored thumbnail: one from the reduced copy.
            QImageReader reader(pict.FileName());
            // The size is known before the pixels are decoded, so the reader can scale while it
            // reads: a copy of 640 x 480 is read as 160 x 120.
            const QSize size =
                reader.size().scaled(kFallbackThumbSize, kFallbackThumbSize, Qt::KeepAspectRatio);
            reader.setScaledSize(size);
            image = reader.read();
        }
        TCvImageBox box;
        const QString work = WorkNameFor(target);
        QString error;
        // Stops at the first step that fails; a null image never reaches the box.
        bool ok = !image.isNull() && box.LoadFromBitmap(image) && box.Save(work, kJpegFormat, false);
        if (!ok) {
            error = box.Get_LastErrorMessage();
            QFile::remove(work);
        } else {
            ok = FinishWorkFile(work, target, error);
        }
        if (!ok) {
            FContext.Fail("Error exporting thumbnail: " + pict.FileName() + kHtmlCrLf + "To: " + target +
                          kHtmlCrLf + error);
        }
        return ok;
    });
}

bool THtmlExport::ExportHtmlPicts() {
    return CvGuard("FormExportWizard.ExportHtmlPicts: ", [&] {
        std::vector<TPict*> picts;
        for (const auto& pict : FSet.GetPictList().Picts()) {
            if (IsPictureFile(pict->FileName())) {
                picts.push_back(pict.get());
            }
        }
        // Set before CopyHtmlPictures, which gives the pictures new file names while they are in
        // this list.
        FSet.GetPictList().AllowDupNames = true;
        if (!CopyHtmlPictures(picts)) {
            return false;
        }
        const int n = int(picts.size());
        for (int i = 0; i < n; ++i) {
            // Empty: the worker made it already from the reduced image.
            const QString target = FThumbs.value(picts[std::size_t(i)]);
            if (!target.isEmpty() && !CopyThumb(*picts[std::size_t(i)], target)) {
                return false;
            }
            // Thumbnails fill the second half of the bar: with 10 pictures, index 5 shows 75.
            // Pumping messages right after lets a Cancel click arrive before the check below.
            FContext.SetProgress(Percent(n + i, 2 * n));
            FContext.PumpMessages();
            if (FContext.IsCancelled()) {
                return false;
            }
        }
        return true;
    });
}

// ---- Page names and membership maps -------------------------------------------------------------

void THtmlExport::AssignPageNames() {
    // The site's fixed files are reserved first, in lower case like every entry. An album called
    // "Albums" therefore becomes "Albums_01" and cannot overwrite the start page.
    QSet<QString> taken{QStringLiteral("albums.htm"), QStringLiteral("detail.js"),
                        QStringLiteral("pictnoalbumdetail.htm")};
    auto assign = [&](const void* node, const QString& name) {
        const QString base = SafeComponent(name);
        QString candidate = base;
        // Both files of the page must be free; compared without case, so a copy of the site on
        // another file system keeps them apart too.
        for (int n = 1; taken.contains((candidate + ".htm").toLower()) ||
                        taken.contains((candidate + "detail.htm").toLower());
             ++n) {
            // Padded to two digits but not cut: _01, _02 and later _100.
            candidate = base + "_" + QString::number(n).rightJustified(2, '0');
        }
        // Both names are taken even if no slide page is written later. After an album "Trip", one
        // called "Tripdetail" has to move to "Tripdetail_01".
        taken.insert((candidate + ".htm").toLower());
        taken.insert((candidate + "detail.htm").toLower());
        FPageNames.insert(node, candidate);
    };
    TCvAlbums& albums = FSet.GetAlbums();
    // Albums come before all sub-albums and so keep the plain name: with an album and a sub-album
    // both called "Rome", the sub-album gets "Rome_01".
    for (int a = 0; a < albums.GetCount(); ++a) {
        TCvAlbum* album = albums.GetAlbum(a);
        if (!album->is_smart) {
            assign(album, album->album_name);
        }
    }
    for (int a = 0; a < albums.GetCount(); ++a) {
        TCvAlbum* album = albums.GetAlbum(a);
        if (!album->is_smart && album->GetAllGroup()) {
            ForUserGroups(*album->GetAllGroup(), [&](const TCvGroup& group) { assign(&group, group.Name); });
        }
    }
}

// The fallback is for nodes AssignPageNames left out, such as smart albums.
QString THtmlExport::PageOf(const void* node) const {
    return FPageNames.value(node, QStringLiteral("_"));
}

// Sorts the pictures into groups and albums in one pass over the list. The members keep the list's
// order, so the maps are out of date after every ResortAll and must be built again. Ids that match
// no group or album of the set are ignored.
void THtmlExport::BuildMaps() {
    FGroupMembers.clear();
    FAlbumOnly.clear();
    FAlbumFirst.clear();
    TCvAlbums& albums = FSet.GetAlbums();
    QHash<TGUID, TCvGroup*> groups;
    QHash<TGUID, TCvAlbum*> byId;
    for (int a = 0; a < albums.GetCount(); ++a) {
        TCvAlbum* album = albums.GetAlbum(a);
        byId.insert(album->AlbumId(), album);
        if (album->GetAllGroup()) {
            ForUserGroups(*album->GetAllGroup(), [&](const TCvGroup& group) {
                groups.insert(group.Id, const_cast<TCvGroup*>(&group));
            });
        }
    }
    for (const auto& pict : FSet.GetPictList().Picts()) {
        QSet<const TCvAlbum*> inSubAlbums;
        for (int g = 0; g < pict->FUserGrps.GetCount(); ++g) {
            if (TCvGroup* group = groups.value(pict->FUserGrps.GetGuid(g))) {
                FGroupMembers[group].push_back(pict.get());
                inSubAlbums.insert(group->Album());
            }
        }
        for (int a = 0; a < pict->FAlbumIds.GetCount(); ++a) {
            if (TCvAlbum* album = byId.value(pict->FAlbumIds.GetGuid(a))) {
                // Checked before the sub-album test below, so an album whose pictures all lie in
                // sub-albums still has a picture for its tile.
                if (!FAlbumFirst.contains(album)) {
                    FAlbumFirst.insert(album, pict.get());
                }
                // A picture in one of the album's sub-albums is shown there and not repeated on
                // the album's own page.
                if (!inSubAlbums.contains(album)) {
                    FAlbumOnly[album].push_back(pict.get());
                }
            }
        }
    }
}

TPict* THtmlExport::FirstPictOf(const TCvAlbum& album) const {
    return FAlbumFirst.value(&album, nullptr);
}

// Takes the group's own first picture, otherwise the first one found depth first below it. Null
// means the whole branch is empty; such a group gets neither a tile nor a page.
TPict* THtmlExport::FirstPictOf(const TCvGroup& group) const {
    const auto members = FGroupMembers.constFind(&group);
    if (members != FGroupMembers.constEnd() && !members->empty()) {
        return members->front();
    }
    for (const auto& child : group.Children()) {
        if (TPict* found = FirstPictOf(*child)) {
            return found;
        }
    }
    return nullptr;
}

// ---- Fragments ----------------------------------------------------------------------------------

QString THtmlExport::AlbumTile(const QString& page, const QString& name, TPict& tile) const {
    return "<span class=thumb><a href=\"" + UrlName(page + ".htm") + "\"><img src=\"thumbs/" +
           UrlName(PictName(tile)) + "\" border=1><br></a>" + Esc(name) + "</span>";
}

// index must be the position of the picture's SlideEntry on the slide page, since detail.js picks
// the slide by it. Page "Rome" with index 3 links to Romedetail.htm?ndx=3.
QString THtmlExport::PictTile(const QString& page, int index, const TPict& pict) const {
    return "<span class=thumb><a href=\"" + UrlName(page + "detail.htm") + "?ndx=" + QString::number(index) +
           "\"><img src=\"thumbs/" + UrlName(PictName(pict)) + "\" alt=\"" +
           HtmlText(WithLineBreaks(pict.caption, kHtmlCrLf)) + "\" border=1></a></span>";
}

QString THtmlExport::SlideEntry(const TPict& pict) const {
    // A path relative to the pages, so the site can be moved or published.
    const QString image = "pictures/standard/" + UrlName(PictName(pict));
    // The breaks are replaced after HtmlText, which would otherwise escape the br tags. None may
    // remain as a real line break, because that would end the script's string literal.
    const QString caption = WithLineBreaks(HtmlText(pict.caption), QStringLiteral("<br>"));
    return "slideshow.add(new slide(\"" + image + "\",\"" + caption + "\"));";
}

QString THtmlExport::Breadcrumb(const TCvGroup& group) const {
    QString line = kAlbumsLink;
    if (const TCvAlbum* album = group.Album()) {
        line += "<a href=\"" + UrlName(PageOf(album) + ".htm") + "\">" + Esc(album->album_name) + "</a> -> ";
    }
    QStringList ancestors;
    // Walks from the group upwards and prepends, so the outermost comes first: Albums -> album ->
    // Italy -> Rome. The walk stops at the all-group, since the album link already stands for that
    // level.
    for (const TCvGroup* g = group.Parent(); g && !g->IsAllGroup(); g = g->Parent()) {
        ancestors.prepend("<a href=\"" + UrlName(PageOf(g) + ".htm") + "\">" + Esc(g->Name) + "</a> -> ");
    }
    return line + ancestors.join(QString()) + Esc(group.Name) + "</h4>";
}

// ---- Pages ----------------------------------------------------------------------------------------

bool THtmlExport::WritePage(const QString& fileName, const QStringList& lines, const QString& failText) {
    QString error;
    const QByteArray bytes = EncodeHighChars(lines.join(kHtmlCrLf) + kHtmlCrLf).toLatin1();
    if (WriteFileAtomically(FDest + fileName, bytes, error)) {
        return true;
    }
    FContext.Fail(failText + FDest + fileName);
    return false;
}

bool THtmlExport::WriteDetailPage(const TCvAlbum* album, const TCvGroup* group, const QStringList& entries) {
    // The group wins when both are given, as WriteAlbumPage passes the album along with a
    // sub-album. With neither, it is the page for pictures outside the albums.
    const QString file = group   ? PageOf(group) + "detail.htm"
                         : album ? PageOf(album) + "detail.htm"
                                 : QStringLiteral("pictnoalbumdetail.htm");
    QStringList lines{kHeader, QStringLiteral("<script src=\"detail.js\"></script>"),
                      QStringLiteral("<body id=detail>")};
    if (group) {
        lines << Breadcrumb(*group);
    } else if (album) {
        lines << "<h4><a href=\"albums.htm\">Albums</a> -><a href=\"" + UrlName(PageOf(album) + ".htm") +
                     "\">" + Esc(album->album_name) + "</a></h4>";
    } else {
        lines << kAlbumsLink + "Pictures Not in Albums</a></h4>";
    }
    lines << QStringLiteral("<div align=center style=\"padding-left: 500px; padding-bottom: 10px\"><a "
                            "style=\"text-decoration: none\" "
                            "href=\"javascript:slideshow.loadPrev()\">&lt;- Prev</a>&nbsp;&nbsp;<a "
                            "style=\"text-decoration: none\" "
                            "href=\"javascript:slideshow.loadNext()\">Next -&gt;</a></div>");
    // The image and caption elements stand before the script because the script looks them up by
    // id as soon as it runs.
    lines << QStringLiteral("<div align=center>") << QStringLiteral("<img src=\"\" id=detailImg border=1>")
          << QStringLiteral("</div>") << QStringLiteral("<div id=detailCaption align=center></div>")
          << QStringLiteral("<script>") << QStringLiteral("var slideshow = new slideshow();");
    // The slides must be added between the creation of slideshow and loadDetail, which at once
    // shows the one named in the address.
    lines << entries << QStringLiteral("slideshow.loadDetail(document.location.href);") << QString();
    lines << QStringLiteral("</script>") << FooterLines();
    return WritePage(file, lines, QStringLiteral("Unable to create detail html file "));
}

// Serves both an album (group null) and one of its sub-albums. Tiles for the groups directly below
// come first, then the node's own pictures.
bool THtmlExport::WriteAlbumPage(const TCvAlbum& album, const TCvGroup* group) {
    const void* node = group ? static_cast<const void*>(group) : static_cast<const void*>(&album);
    const QString name = group ? group->Name : album.album_name;
    QStringList lines{kHeader};
    lines << StyleLines() << QStringLiteral("<body id=pictures>");
    lines << (group ? Breadcrumb(*group) : kAlbumsLink + Esc(name) + "</h4>");
    lines << QStringLiteral("<div id=thumbs>");
    const TCvGroup* parent = group ? group : const_cast<TCvAlbum&>(album).GetAllGroup();
    if (parent && !parent->Children().empty()) {
        lines << QStringLiteral("<div id=groups>");
        bool first = true;
        for (const auto& child : parent->Children()) {
            if (child->GroupType != gtUserGrp) {
                continue;
            }
            // A branch without pictures gets no tile, matching WriteSubAlbumPages, which writes no
            // page for it; a link would lead nowhere.
            if (TPict* tile = FirstPictOf(*child)) {
                if (first) {
                    lines << "<h4>" + Esc(name) + " sub-albums</h4>";
                    first = false;
                }
                lines << AlbumTile(PageOf(child.get()), child->Name, *tile);
            }
        }
        lines << QStringLiteral("</div>");
    }
    // Looked up with contains first, because operator[] would add an empty entry to the map.
    const std::vector<TPict*>* members =
        group ? (FGroupMembers.contains(group) ? &FGroupMembers[group] : nullptr)
              : (FAlbumOnly.contains(&album) ? &FAlbumOnly[&album] : nullptr);
    QStringList entries;
    if (members && !members->empty()) {
        lines << "<h4>" + Esc(name) + " pictures</h4>";
        int i = 0;
        // Tile and slide are added in the same step, which keeps the tile's index equal to the
        // slide's position.
        for (TPict* pict : *members) {
            lines << PictTile(PageOf(node), i++, *pict);
            entries << SlideEntry(*pict);
        }
    }
    bool ok = true;
    if (!entries.isEmpty()) {
        ok = WriteDetailPage(&album, group, entries);
    }
    lines << QStringLiteral("</div>") << FooterLines();
    // The album page is written even if the slide page failed; ok stands last so that it cannot
    // skip the write.
    return WritePage(PageOf(node) + ".htm", lines, QStringLiteral("Unable to create album html file ")) && ok;
}

bool THtmlExport::WriteSubAlbumPages(const TCvAlbum& album) {
    const TCvGroup* root = const_cast<TCvAlbum&>(album).GetAllGroup();
    if (!root) {
        return true;
    }
    bool ok = true;
    ForUserGroups(*root, [&](const TCvGroup& group) {
        // The walk cannot be stopped early, so after a failure the remaining groups are visited
        // without being written.
        if (ok && FirstPictOf(group)) {
            ok = WriteAlbumPage(album, &group);
        }
    });
    return ok;
}

QString THtmlExport::DetailScript() {
    // getSlide wraps around and stores the position that loadPrev and loadNext count from: with 5
    // slides, 5 leads to 0 and -1 to 4. loadDetail falls back to the first slide when the address
    // has no "ndx=": indexOf gives -1, the text from position 3 is no number, and NaN fails the >=
    // 0 test.
    const QStringList lines = {
        QStringLiteral("function slideshow() {"),
        QStringLiteral("  this.slides = new Array();"),
        QStringLiteral("  this.ndx = 0;"),
        QStringLiteral("  this.curNdx = 0;"),
        QStringLiteral("}"),
        QString(),
        QStringLiteral("slideshow.prototype.add = function(aslide) {"),
        QStringLiteral("  aslide.parent = this;"),
        QStringLiteral("  aslide.ndx = this.slides.length;"),
        QStringLiteral("  this.slides[this.slides.length] = aslide;"),
        QStringLiteral("  return aslide;"),
        QStringLiteral("}"),
        QString(),
        QStringLiteral("slideshow.prototype.load = function(ndx) {"),
        QStringLiteral("  var img = document.getElementById(\"detailImg\");"),
        QStringLiteral("  var aslide = this.getSlide(ndx);"),
        QStringLiteral("  if (img && aslide) {"),
        QStringLiteral("    img.src = aslide.fileName;"),
        QStringLiteral("    var caption = document.getElementById(\"detailCaption\");"),
        QStringLiteral("    if (caption) {"),
        QStringLiteral("      caption.innerHTML = aslide.caption;"),
        QStringLiteral("    }"),
        QStringLiteral("  }"),
        QStringLiteral("}"),
        QString(),
        QStringLiteral("slideshow.prototype.getSlide = function(ndx) {"),
        QStringLiteral("  if (ndx >= this.slides.length) {"),
        QStringLiteral("    ndx = 0;"),
        QStringLiteral("  } else if (ndx < 0) {"),
        QStringLiteral("    ndx = this.slides.length - 1;"),
        QStringLiteral("  }"),
        QStringLiteral("  this.curNdx = ndx;"),
        QStringLiteral("  return this.slides[ndx];"),
        QStringLiteral("}"),
        QString(),
        QStringLiteral("slideshow.prototype.loadDetail = function(url) {"),
        QStringLiteral("  var ndx = parseInt(url.substring(url.indexOf(\"ndx=\") + 4));"),
        QStringLiteral("  this.load(ndx >= 0 ? ndx : 0);"),
        QStringLiteral("}"),
        QString(),
        QStringLiteral("slideshow.prototype.loadPrev = function() {"),
        QStringLiteral("  this.load(this.curNdx - 1);"),
        QStringLiteral("}"),
        QString(),
        QStringLiteral("slideshow.prototype.loadNext = function() {"),
        QStringLiteral("  this.load(this.curNdx + 1);"),
        QStringLiteral("}"),
        QString(),
        QStringLiteral("function slide(aFileName, aCaption) {"),
        QStringLiteral("  this.fileName = aFileName;"),
        QStringLiteral("  this.caption = aCaption;"),
        QStringLiteral("}"),
        QString(),
    };
    return lines.join(kHtmlCrLf) + kHtmlCrLf;
}

// The script is plain ASCII, so it goes out without EncodeHighChars.
bool THtmlExport::WriteDetailScript() {
    QString error;
    if (WriteFileAtomically(FDest + "detail.js", DetailScript().toLatin1(), error)) {
        return true;
    }
    FContext.Fail("Unable to create detail script file " + FDest + "detail.js");
    return false;
}

bool THtmlExport::ExportHtmlData() {
    return CvGuard("FormExportWizard.ExportHtmlData: ", [&] {
        if (!QDir().mkpath(FDest)) {
            FContext.ShowError("Unable to create folder " + FDest + ".");
            return false;
        }
        // All names must be known before the first page is written, since pages link to their
        // parents and sub-albums as well.
        AssignPageNames();
        TCvAlbums& albums = FSet.GetAlbums();
        TPictList& list = FSet.GetPictList();
        QStringList lines{kHeader};
        lines << StyleLines() << QStringLiteral("<body id=albums>") << QStringLiteral("<h4>Albums</h4>")
              << QStringLiteral("<div id=photos>");
        bool ok = true;
        bool subPagesFailed = false;
        for (int a = 0; a < albums.GetCount(); ++a) {
            TCvAlbum* album = albums.GetAlbum(a);
            if (album->is_smart) {
                continue;
            }
            // The shared list is put into this album's order before the maps are built, so its
            // tile, its pages and its sub-albums all follow that order.
            list.ResortAll(album->sort_order, album->sort_ascending);
            BuildMaps();
            // An album without pictures is not linked from the start page, though its own page is
            // still written.
            if (TPict* tile = FirstPictOf(*album)) {
                lines << AlbumTile(PageOf(album), album->album_name, *tile);
            }
            // A failed album page ends the export before albums.htm is written. A failed sub-album
            // page only stops further sub-album pages; album pages and albums.htm still follow,
            // and the result is false.
            if (!WriteAlbumPage(*album, nullptr)) {
                return false;
            }
            if (!subPagesFailed && !WriteSubAlbumPages(*album)) {
                subPagesFailed = true;
                ok = false;
            }
        }
        lines << QStringLiteral("</div>");
        if (FAllChosen) {
            QSet<TGUID> known;
            for (int a = 0; a < albums.GetCount(); ++a) {
                known.insert(albums.GetAlbum(a)->AlbumId());
            }
            QStringList entries;
            QStringList tiles;
            for (const auto& pict : list.Picts()) {
                bool inAlbum = false;
                for (int i = 0; i < pict->FAlbumIds.GetCount() && !inAlbum; ++i) {
                    inAlbum = known.contains(pict->FAlbumIds.GetGuid(i));
                }
                for (int i = 0; i < pict->FUserGrps.GetCount() && !inAlbum; ++i) {
                    inAlbum = albums.FindGroupById(pict->FUserGrps.GetGuid(i)) != nullptr;
                }
                if (inAlbum) {
                    continue;
                }
                // The size before the append is the index, 0 for the first, and so matches the
                // slide added next. PictTile appends "detail.htm", which gives the name
                // WriteDetailPage uses when it has neither album nor group.
                tiles << PictTile(QStringLiteral("pictnoalbum"), int(tiles.size()), *pict);
                entries << SlideEntry(*pict);
            }
            if (!tiles.isEmpty()) {
                lines << QStringLiteral("<h4>Pictures not in Albums</h4>")
                      << QStringLiteral("<div id=thumbs>") << tiles << QStringLiteral("</div>");
                ok = WriteDetailPage(nullptr, nullptr, entries) && ok;
            }
        }
        lines << FooterLines();
        // Written after the loops because its tiles are gathered there. The call stands before ok,
        // so an earlier failure does not keep the start page from being written.
        ok = WritePage(QStringLiteral("albums.htm"), lines,
                       QStringLiteral("Unable to create album html file ")) &&
             ok;
        if (ok) {
            ok = WriteDetailScript();
        }
        return ok;
    });
}
