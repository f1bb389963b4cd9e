// Our reader and writer against libgpod, the other writer of the players' photo database, run
// as a separate test-only program so that it never links into ours.
#include "PlayerFixtures.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"

#include <gtest/gtest.h>

#include <QProcess>

using namespace player;

namespace {

#ifdef AMBRELIS_GPOD_CHECK

// Runs the helper program to its end and returns what it printed on standard output. The helper
// exits with 0 when it worked, 1 when libgpod reported an error and 2 for wrong arguments. All
// three are normal exits, so a caller that cares must pass exitCode and check it. The limit of one
// minute turns a hanging helper into a failed check.
QString RunCheck(const QStringList& arguments, int* exitCode = nullptr) {
    QProcess process;
    process.start(QStringLiteral(AMBRELIS_GPOD_CHECK), arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    if (exitCode) {
        *exitCode = process.exitCode();
    }
    // GLib ends the helper on a warning, which is not a normal exit, so this is checked apart from
    // the exit code.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << process.readAllStandardError().constData();
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(IpodDbGpodTest, LibgpodReadsTheDatabaseWeWrite) {
    TFakePlayer fake;
    TIpodDevice device;
    device.LoadIndex(fake.Root());
    const QColor colors[] = {Qt::red, Qt::green, Qt::blue};
    for (int i = 0; i < 3; ++i) {
        TIpodImage* image = device.Images.AddImage(100 + i);
        image->ImageDate = EncodeDate(2009, 7, 1 + i);
        image->CreateIpodImages(fake.Picture(QStringLiteral("p%1.jpg").arg(i), 800, 600, colors[i]), false);
        image->FreeBitmaps();
    }
    // The helper counts the master album, the first one, with the others, hence two albums in the
    // expected output. The accented name shows that names come through as UTF-8.
    for (const char* name : {"Ipod_Photos", "Été à Köln"}) {
        device.Playlists.push_back(std::make_unique<TIpodPlaylist>());
        device.Playlists.back()->Name = QString::fromUtf8(name);
    }
    device.Playlists[0]->Images = {device.Images.GetIpodImage(0), device.Images.GetIpodImage(1),
                                   device.Images.GetIpodImage(2)};
    // The helper prints only how many members an album has, so the order 2, 0 is not checked here.
    device.Playlists[1]->Images = {device.Images.GetIpodImage(2), device.Images.GetIpodImage(0)};
    device.CloseFiles();
    device.SavePhotoDatabase(fake.Database());

    int exitCode = -1;
    const QString out = RunCheck({QStringLiteral("read"), fake.Root()}, &exitCode);
    ASSERT_EQ(exitCode, 0);
    EXPECT_EQ(out, QString::fromUtf8("photos 3\nalbums 2\nalbum Ipod_Photos 3\nalbum Été à Köln 2\n"));
}

TEST(IpodDbGpodTest, LibgpodReadsWhatAnUpdateWritesWithFullResolutionCopies) {
    TFakePlayer fake;
    TCvIndexFile index;
    TCvAlbum* album = index.GetAlbums().Add();
    album->SetName(QString::fromUtf8("Zoë"));
    album->AddRootGroup(album->album_name, gtAll, -1);
    album->MergeAction = kMergeAdd;
    for (int i = 0; i < 3; ++i) {
        const QString file = fake.Picture(QStringLiteral("u%1.jpg").arg(i), 640, 480);
        std::unique_ptr<TPict> pict = TPict::CreateWithInit(file);
        pict->SetPictDate(EncodeDate(2011, 3, 1 + i));
        pict->Data.merge = 1;
        pict->SetDestFilename(
            TIpodDevice::ComputeFullREsolutionFilename(file, fake.Photos(), EncodeDate(2011, 3, 1 + i)));
        // The middle picture stays out of the album, so libgpod must find 3 members in the master
        // album, which the test does not create itself, and 2 in this one.
        if (i != 1) {
            pict->AddToAlbum(album->AlbumId(), float(i));
        }
        // The picture is handed over here, so everything must be set on it before this line.
        index.GetPictList().AddPictToLists(std::move(pict));
    }
    TIpodDevice device;
    device.ProcessMessages = [] {};
    device.UpdateIpod(index, fake.Root(), true);

    int exitCode = -1;
    const QString out = RunCheck({QStringLiteral("read"), fake.Root()}, &exitCode);
    ASSERT_EQ(exitCode, 0);
    EXPECT_EQ(out, QString::fromUtf8("photos 3\nalbums 2\nalbum Ipod_Photos 3\nalbum Zoë 2\n"));
}

// The opposite direction. Three pictures give the helper an argc of 6, so it adds 6 - 3 = 3 of
// them. It creates no further album, which leaves the master album alone with all three.
TEST(IpodDbGpodTest, WeReadTheDatabaseLibgpodWrites) {
    TFakePlayer fake;
    QStringList arguments{QStringLiteral("write"), fake.Root()};
    for (int i = 0; i < 3; ++i) {
        arguments << fake.Picture(QStringLiteral("p%1.jpg").arg(i), 640, 480);
    }
    int exitCode = -1;
    RunCheck(arguments, &exitCode);
    ASSERT_EQ(exitCode, 0);

    TIpodDevice device;
    device.LoadIndex(fake.Root());
    ASSERT_EQ(device.Images.Count(), 3);
    ASSERT_EQ(device.Playlists.size(), 1u);
    EXPECT_EQ(device.Playlists[0]->Images.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const TIpodImage* image = device.Images.GetIpodImage(i);
        std::vector<qint32> formats;
        for (int k = 0; k < image->Pictures.Count(); ++k) {
            formats.push_back(image->Pictures.GetPicture(k)->CorrelationId);
        }
        // Sorted so that the test does not depend on the order in which libgpod stores the
        // renderings.
        std::sort(formats.begin(), formats.end());
        EXPECT_EQ(formats, (std::vector<qint32>{1015, 1019, 1024, 1036}));
    }
    // The renderings libgpod made read back as pictures.
    TIpodPicture* screen = device.Images.GetIpodImage(1)->Pictures.FindPictureByCorrelationId(1024);
    // Load is reached only if the rendering was found, and a failure ends the test before the
    // bitmap is used.
    ASSERT_TRUE(screen && screen->Load());
    EXPECT_EQ(screen->Bitmap.size(), QSize(320, 240));
    EXPECT_GT(screen->Bitmap.pixelColor(160, 120).red(), 200);
}

#else

// Without the helper program there is nothing to compare with; the disabled test keeps that
// visible in googletest's summary.
TEST(IpodDbGpodTest, DISABLED_NeedsLibgpod) {}

#endif

} // namespace
