// The pictures of a print: which picture fills each layout element, the three-bitmap cache,
// downloads from a web server and files that vanished before the preview opened.
#include "print/layout/PrintPictureList.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/http/LibHttp.h"
#include "PrintFixtures.h"
#include "common/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The number given to Jpeg becomes the picture's width, 40 + n, so a test can tell from a decoded
// bitmap which file it came from. The list starts empty in every test, with no cursor or cached
// bitmaps carried over.
class PrintPictureListTest : public ::testing::Test {
protected:
    QString Jpeg(int n) {
        return printfixtures::WriteJpeg(Dir.filePath(QString("p%1.jpg").arg(n)), 40 + n, 30);
    }
    QTemporaryDir Dir;
    TPrintPictureList List;
};

TEST_F(PrintPictureListTest, ElementsPastTheListCycleThroughIt) {
    struct Case {
        int pictures, elements;
        std::vector<int> shown;
    };
    // The number of requests is the length of shown; elements appears only in the failure text.
    // With three pictures the fourth request wraps to picture 0 and the fifth gives picture 1.
    const std::vector<Case> cases = {
        {1, 4, {0, 0, 0, 0}},
        {3, 4, {0, 1, 2, 0, 1}}, // a fifth request: the cursor moved on
        {5, 2, {0, 1}},
    };
    for (const Case& c : cases) {
        // A new list for each case, because the cursor is part of the list's state.
        TPrintPictureList list;
        for (int i = 0; i < c.pictures; ++i) {
            list.Add(Jpeg(i));
        }
        std::vector<int> shown;
        for (size_t element = 0; element < c.shown.size(); ++element) {
            TPrintPicture& picture = list.GetPrintPicture(static_cast<int>(element));
            for (int i = 0; i < list.Count(); ++i) {
                // Compares addresses: GetPrintPicture must return the list's own entry. A copy
                // would match none and leave shown empty.
                if (&list.Picture(i) == &picture) {
                    shown.push_back(i);
                }
            }
        }
        EXPECT_EQ(shown, c.shown) << c.pictures << " in " << c.elements;
    }
    TPrintPictureList empty;
    // With no pictures there is nothing to cycle through, so the request throws.
    EXPECT_THROW(empty.GetPrintPicture(0), std::exception);
}

TEST_F(PrintPictureListTest, AtMostThreeBitmapsAreKept) {
    for (int i = 0; i < 4; ++i) {
        List.Add(Jpeg(i));
    }
    // Decoding pictures 0, 1 and 2 fills the cache, and picture 3 pushes out picture 0. Asking
    // HasBitmap afterwards decodes nothing, or the count of 2 further down would be higher.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(List.Picture(i).GetBitmap().width(), 40 + i);
    }
    EXPECT_EQ(List.CachedBitmaps(), 3);
    EXPECT_FALSE(List.Picture(0).HasBitmap());
    EXPECT_TRUE(List.Picture(3).HasBitmap());
    // Picture 0 is decoded a second time and takes the place of picture 1, by now the oldest.
    List.Picture(0).GetBitmap();
    EXPECT_EQ(List.Picture(0).DecodeCount(), 2);
    EXPECT_FALSE(List.Picture(1).HasBitmap());
}

TEST_F(PrintPictureListTest, AnUnreadablePictureHasNoSize) {
    QFile bad(Dir.filePath("bad.jpg"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    // Closed first so that the text is on disk when the list reads it. A file that cannot be
    // decoded reports 0 x 0 and does not throw.
    bad.close();
    List.Add(bad.fileName());
    EXPECT_EQ(List.Picture(0).Width(), 0);
    EXPECT_EQ(List.Picture(0).Height(), 0);
}

TEST_F(PrintPictureListTest, WebPicturesAreFetchedAsAddressedAndNamedByAKnownType) {
    QByteArray jpeg;
    {
        QFile file(Jpeg(9));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        jpeg = file.readAll();
    }
    LocalHttpServer server;
    QStringList paths;
    std::mutex lock;
    // The handler runs on a thread of the server, hence the lock around paths. It answers with the
    // type named in the query, so each address chooses its own content type, while the body is the
    // same JPEG every time.
    server.Server.Get(R"(/Pics/.*)", [&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard guard(lock);
        paths << QString::fromStdString(request.path + "?" + request.get_param_value("Key"));
        response.set_content(jpeg.toStdString(), request.get_param_value("type"));
    });
    server.Start();
    struct Case {
        std::string type;
        QString extension;
    };
    // A known image type gives its own extension; anything else, including a type with path parts,
    // falls back to .jpg and so cannot shape the file name.
    const std::vector<Case> cases = {
        {"image/jpeg", ".jpg"}, {"image/png", ".png"}, {"image/../../evil", ".jpg"}, {"text/html", ".jpg"}};
    for (const Case& c : cases) {
        List.Add(server.Url("/Pics/Camel.JPG?Key=MiXed&type=" + QString::fromStdString(c.type)));
    }
    THttpRequest http;
    QStringList progress;
    List.OnProgressText = [&](const QString& text) { progress << text; };
    List.Preload(http);
    ASSERT_EQ(List.Count(), 4);
    for (int i = 0; i < 4; ++i) {
        // The file name is made from the position in the list, not from the address, so four
        // addresses with the same Camel.JPG do not overwrite each other.
        EXPECT_EQ(List.GetFileName(i),
                  GetTempDirectory() + QString("jpegprint%1").arg(i) + cases[i].extension);
        EXPECT_TRUE(List.Picture(i).Downloaded());
        // 40 + 9, the width of the served picture. It also holds for the entry saved as .png, so
        // the content decides how a picture is read, not the extension.
        EXPECT_EQ(List.Picture(i).Width(), 49);
    }
    // Path and key keep their mixed case. Reading paths without the lock is fine here, as Preload
    // has returned and all requests are answered.
    EXPECT_EQ(paths.first(), "/Pics/Camel.JPG?MiXed");
    EXPECT_EQ(progress.last(), "Downloading picture 4 of 4");
    EXPECT_TRUE(List.AllLocal());
}

TEST_F(PrintPictureListTest, AVanishedFileIsReportedAndDropped) {
    // The folder name contains "http", which must not make a local path count as a web address.
    QDir(Dir.path()).mkpath("http-pics");
    List.Add(printfixtures::WriteJpeg(Dir.filePath("http-pics/a.jpg"), 20, 10));
    EXPECT_TRUE(List.AllLocal());
    const QString gone = Jpeg(2);
    List.Add(gone);
    // Removed after it was added, as when a file disappears between choosing and printing. Preload
    // gives one warning and takes the entry out, leaving the first picture.
    QFile::remove(gone);
    QStringList warnings;
    List.OnWarning = [&](const QString& caption, const QString& text) { warnings << caption + ": " + text; };
    List.Preload(*std::make_unique<THttpRequest>());
    EXPECT_EQ(warnings, QStringList{"Warning: Cannot find picture " + gone});
    EXPECT_EQ(List.Count(), 1);
}

} // namespace
