// The static web site of a small library: the golden file list and pages, escaped names and
// captions, page names kept unique, the site without albums, and detail.js run in QtWebEngine.
#include "export/exports/HtmlExport.h"
#include "ExportFixtures.h"
#include "common/TestSupport.h"

#include <QDirIterator>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace exportfixtures;

namespace {

// Exports a small library as a web site into a temporary folder and compares the result with
// expected text, down to the line ends. The constants hold the parts that pages share, and
// DetailPage joins them with the heading and slides that differ. Run makes the pictures first and
// the pages after them; Files and Page then read back what is on disk. The last test loads a
// detail page in a real browser view, because the text alone can't show that its script works.
const QString kHead = "<html><head><title>Corvane - Ambrelis Pro Albums and Pictures</title></head>\r\n";
// Belongs to the pages with thumbnails; the detail pages do without it.
const QString kStyle = "<style>\r\n.thumb {\r\n display: inline-block;\r\n width: 190px;\r\n text-align: "
                       "center;\r\n}\r\n</style>\r\n";
const QString kNav = "<div align=center style=\"padding-left: 500px; padding-bottom: 10px\"><a "
                     "style=\"text-decoration: none\" href=\"javascript:slideshow.loadPrev()\">&lt;- "
                     "Prev</a>&nbsp;&nbsp;<a style=\"text-decoration: none\" "
                     "href=\"javascript:slideshow.loadNext()\">Next -&gt;</a></div>\r\n";

// The slides are added before loadDetail runs, since it picks one of them by the number in the
// page's own address.
QString DetailPage(const QString& heading, const QString& entries) {
    return kHead + "<script src=\"detail.js\"></script>\r\n<body id=detail>\r\n" + heading + "\r\n" + kNav +
           "<div align=center>\r\n<img src=\"\" id=detailImg border=1>\r\n</div>\r\n<div id=detailCaption "
           "align=center></div>\r\n<script>\r\nvar slideshow = new slideshow();\r\n" +
           entries +
           "slideshow.loadDetail(document.location.href);\r\n\r\n</script>\r\n</body>\r\n</html>\r\n";
}

class HtmlExportTest : public ::testing::Test {
protected:
    // Copies the library as it is now; a test that renames something later has to clear Set and
    // copy again.
    void SetUp() override { Lib.CopyTo(Set); }
    // Takes a fresh context for each run and keeps it in the fixture, so the count can be read
    // afterwards. && leaves the pages unwritten when the pictures fail.
    bool Run(bool all = true) {
        Context = Rec.Context();
        THtmlExport html(Context, Set, Out, all);
        html.Threads = 2;
        return html.ExportHtmlPicts() && html.ExportHtmlData();
    }
    // Hidden files are included, so a forgotten work file would show in the list. The iterator
    // promises no order, hence the sort.
    QStringList Files() const {
        QStringList files;
        QDirIterator it(Out, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files << QDir(Out).relativeFilePath(it.next());
        }
        files.sort();
        return files;
    }
    // Latin-1 turns each byte into one character, so this compares bytes: a letter written as
    // UTF-8 would come out as two characters and not match.
    QString Page(const QString& name) const { return QString::fromLatin1(ReadAll(Out + name)); }

    // Comes before Lib and Out, which build their paths from it.
    QTemporaryDir Dir;
    SmallLibrary Lib{Dir.path() + "/pics/"};
    QString Out = Dir.path() + "/site/";
    TCvIndexFile Set;
    Recorder Rec;
    TExportContext Context;
};

} // namespace

// Compares the complete file list and whole pages, so an extra file or a changed line end fails as
// well.
TEST_F(HtmlExportTest, GoldenSiteOfTheSmallLibrary) {
    ASSERT_TRUE(Run()) << Rec.Errors.join('\n').toStdString();
    // The two pictures named b.jpg become b.jpg and b_01.jpg, under the same names in both picture
    // folders. The empty album has a page but no detail page, and clip.mp4 is in neither folder.
    EXPECT_EQ(Files(), QStringList({"Beach.htm",
                                    "Beachdetail.htm",
                                    "Empty.htm",
                                    "Family.htm",
                                    "Familydetail.htm",
                                    "Holidays.htm",
                                    "Holidaysdetail.htm",
                                    "Kids.htm",
                                    "Kidsdetail.htm",
                                    "Summer.htm",
                                    "Summerdetail.htm",
                                    "albums.htm",
                                    "detail.js",
                                    "pictnoalbumdetail.htm",
                                    "pictures/standard/a.jpg",
                                    "pictures/standard/b.jpg",
                                    "pictures/standard/b_01.jpg",
                                    "pictures/standard/c.jpg",
                                    "thumbs/a.jpg",
                                    "thumbs/b.jpg",
                                    "thumbs/b_01.jpg",
                                    "thumbs/c.jpg"}));
    EXPECT_EQ(Context.Exported, 4); // the video gets no copy
    const QImage reduced(Out + "pictures/standard/a.jpg");
    EXPECT_LE(reduced.width(), 640);
    // Holidays shows a.jpg, which lies further down in Beach, while its own picture is b.jpg: a
    // tile can come from a sub-album. The caption of c.jpg has its angle brackets and quotes
    // escaped, or a quote would end the alt attribute; its line break stays.
    EXPECT_EQ(Page("albums.htm"),
              kHead + kStyle +
                  "<body id=albums>\r\n<h4>Albums</h4>\r\n<div id=photos>\r\n"
                  "<span class=thumb><a href=\"Holidays.htm\"><img src=\"thumbs/a.jpg\" "
                  "border=1><br></a>Holidays</span>\r\n"
                  "<span class=thumb><a href=\"Family.htm\"><img src=\"thumbs/a.jpg\" "
                  "border=1><br></a>Family</span>\r\n"
                  "</div>\r\n<h4>Pictures not in Albums</h4>\r\n<div id=thumbs>\r\n"
                  "<span class=thumb><a href=\"pictnoalbumdetail.htm?ndx=0\"><img src=\"thumbs/c.jpg\" "
                  "alt=\"Line &lt;one&gt;\r\nand &quot;two&quot;\" border=1></a></span>\r\n"
                  "</div>\r\n</body>\r\n</html>\r\n");
    // Sub-albums come first, in a block of their own, then the album's own pictures. The number in
    // ndx is the picture's place among the slides of the detail page.
    EXPECT_EQ(Page("Holidays.htm"),
              kHead + kStyle +
                  "<body id=pictures>\r\n<h4><a href=\"albums.htm\">Albums</a> -> Holidays</h4>\r\n"
                  "<div id=thumbs>\r\n<div id=groups>\r\n<h4>Holidays sub-albums</h4>\r\n"
                  "<span class=thumb><a href=\"Summer.htm\"><img src=\"thumbs/a.jpg\" "
                  "border=1><br></a>Summer</span>\r\n"
                  "</div>\r\n<h4>Holidays pictures</h4>\r\n"
                  "<span class=thumb><a href=\"Holidaysdetail.htm?ndx=0\"><img src=\"thumbs/b.jpg\" alt=\"\" "
                  "border=1></a></span>\r\n</div>\r\n</body>\r\n</html>\r\n");
    // The empty album's page holds nothing but its frame.
    EXPECT_EQ(Page("Empty.htm"),
              kHead + kStyle +
                  "<body id=pictures>\r\n<h4><a href=\"albums.htm\">Albums</a> -> Empty</h4>\r\n"
                  "<div id=thumbs>\r\n</div>\r\n</body>\r\n</html>\r\n");
    // The path in the heading links every album above this one, and the album itself is plain
    // text.
    EXPECT_EQ(
        Page("Beachdetail.htm"),
        DetailPage("<h4><a href=\"albums.htm\">Albums</a> -> <a href=\"Holidays.htm\">Holidays</a> -> <a "
                   "href=\"Summer.htm\">Summer</a> -> Beach</h4>",
                   "slideshow.add(new slide(\"pictures/standard/a.jpg\",\"Red\"));\r\n"));
    // The same caption as on the albums page, but here it stands inside a script string, where a
    // raw line break would be a syntax error; it becomes <br> instead.
    EXPECT_EQ(Page("pictnoalbumdetail.htm"),
              DetailPage("<h4><a href=\"albums.htm\">Albums</a> -> Pictures Not in Albums</a></h4>",
                         "slideshow.add(new slide(\"pictures/standard/c.jpg\",\"Line "
                         "&lt;one&gt;<br>and &quot;two&quot;\"));\r\n"));
    // The video still has its tile and slide on the album page.
    EXPECT_TRUE(Page("Familydetail.htm").contains("slide(\"pictures/standard/clip.mp4\""));
    EXPECT_EQ(Page("detail.js").toLatin1(), THtmlExport::DetailScript().toLatin1());
}

// Three names are chosen to collide or to break out of their place, and one caption to break a
// script string.
TEST_F(HtmlExportTest, NamesAreEscapedAndPagesNeverOverwriteEachOther) {
    // This name would take the page of the album list, albums.htm, so the album moves to
    // albums_01.htm.
    Lib.Empty->SetName(QStringLiteral("albums"));
    // Two albums are now called Summer and share one folder of pages: one keeps Summer.htm, the
    // other gets Summer_01.htm.
    Lib.Kids->SetName(QStringLiteral("Summer"));
    // In the file name <, > and / each become an underscore, so "<b>../Été" gives "_b_.._Été.htm"
    // and the dots no longer lead to a parent folder.
    Lib.Holidays->SetName(QStringLiteral("<b>../Été"));
    // A backslash in a script string would start an escape sequence; it is written as &#92;.
    Lib.C->caption = QStringLiteral("back\\slash");
    // Set was filled before the renaming and still holds the old names.
    Set.Clear();
    Lib.CopyTo(Set);
    ASSERT_TRUE(Run()) << Rec.Errors.join('\n').toStdString();
    const QStringList files = Files();
    for (const char* page : {"albums_01.htm", "Summer.htm", "Summer_01.htm", "_b_.._Été.htm"}) {
        EXPECT_TRUE(files.contains(QString::fromUtf8(page))) << page;
    }
    const QString albums = Page("albums.htm");
    // The link is percent-encoded from UTF-8, so É becomes %C3%89. The visible text uses numbers
    // instead, &#201; for the same letter, which keeps the page readable in any encoding based on
    // ASCII.
    EXPECT_TRUE(albums.contains("<a href=\"_b_.._%C3%89t%C3%A9.htm\">")) << albums.toStdString();
    EXPECT_TRUE(albums.contains("&lt;b&gt;../&#201;t&#233;</span>"));
    EXPECT_FALSE(albums.contains("<b>"));
    EXPECT_TRUE(Page("pictnoalbumdetail.htm").contains("\"back&#92;slash\""));
    // Nothing was written outside the site.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"pics", "site"}));
}

TEST_F(HtmlExportTest, DetailScriptShowsTheAskedPictureAndWrapsAround) {
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    // Without albums every picture is on the page of pictures outside albums.
    while (Set.GetAlbums().GetCount() > 0) {
        Set.RemoveAlbum(Set.GetAlbums().GetAlbum(0));
    }
    ASSERT_TRUE(Run());
    EXPECT_TRUE(Page("albums.htm").contains("<h4>Pictures not in Albums</h4>"));
    QWebEngineView view;
    bool loaded = false;
    QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool) { loaded = true; });
    // The query is added to the finished address; fromLocalFile would take the question mark for
    // part of the file name.
    view.setUrl(QUrl::fromLocalFile(Out + "pictnoalbumdetail.htm").toString() + "?ndx=3");
    ASSERT_TRUE(testsupport::waitFor([&] { return loaded; }, 30000));
    // Runs a script and returns the picture then shown. getAttribute gives the address as written
    // in the page, where the src property would give the full file address. The answer arrives
    // later through a callback that writes to local variables, so the call waits for it before
    // returning.
    auto image = [&](const QString& script) {
        QVariant result;
        bool done = false;
        view.page()->runJavaScript(script + "; document.getElementById('detailImg').getAttribute('src')",
                                   [&](const QVariant& v) {
                                       result = v;
                                       done = true;
                                   });
        EXPECT_TRUE(testsupport::waitFor([&] { return done; }, 10000));
        return result.toString();
    };
    // Five slides are numbered 0 to 4. The page opened with ndx=3 shows c.jpg; from 4, next wraps
    // round to a.jpg at 0, and from there previous wraps back to clip.mp4 at 4.
    EXPECT_EQ(image("0"), "pictures/standard/c.jpg");
    EXPECT_EQ(image("slideshow.load(4); slideshow.loadNext()"), "pictures/standard/a.jpg");
    EXPECT_EQ(image("slideshow.loadPrev()"), "pictures/standard/clip.mp4");
}
