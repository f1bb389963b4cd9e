// Carrying a sync out against the fake service's online library: index changes in parts of 500,
// the files the reply asks for, the changes and files from the web, cancels that lose nothing,
// the stored rates and the duplicate-album refusals.
#include "FakeOnlineLibrary.h"
#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/system/LibRegistry.h"
#include "OnlineFixtures.h"
#include "SyncFixtures.h"
#include "common/PackedField.h"
#include "common/QStringPrinter.h"
#include "online/sync/IndexMerge.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace synctests;

namespace {

// The posts of a verb (each upload is preceded by a probe).
size_t Posts(const FakeOnlineService& service, const QString& verb) {
    size_t n = 0;
    for (const FakeRequest& r : service.Requests(verb)) {
        // Adds one for each request that is not a GET, so the probes stay out of the count.
        n += r.Method != QLatin1String("GET");
    }
    return n;
}

const QString kUser = QStringLiteral("{C0FFEE00-0000-4000-8000-000000000001}");

// Three libraries take part: Pc is this computer's index with real files, Web is the online index
// the merge compares it with, and Online is what the fake service holds and answers from. Web and
// Online are not linked, so a test about a picture already online has to put it in both.
class IndexMergeExecuteTest : public onlinetests::OnlineTest {
protected:
    void SetUp() override {
        StartService();
        Online = std::make_unique<FakeOnlineLibrary>(*Service, kUser, "ann@example.org", "SEC-1");
        Photos = Dir.path() + "/photos/";
        Downloads = Dir.path() + "/downloads/";
        QDir().mkpath(Photos);
        QDir().mkpath(Downloads);
        Pc = std::make_unique<IndexBuilder>(Photos);
        Pc->Index->GetUser().UserId = kUser;
        Pc->Index->GetUser().SetSecurityId("SEC-1");
        Web = std::make_unique<IndexBuilder>(QStringLiteral("C:\\Web\\"), false);
        Web->Index->GetUser().UserId = kUser;
        // Rates left by an earlier run would otherwise turn up in the test of the defaults.
        DeleteRegistryValue(HKEY_CURRENT_USER, GetAppRegistryKey(), "LastUploadRate");
        DeleteRegistryValue(HKEY_CURRENT_USER, GetAppRegistryKey(), "LastDownloadRate");
    }
    void TearDown() override {
        // The fake library was built on *Service, so it has to go before the base class tears
        // down.
        Online.reset();
        OnlineTest::TearDown();
    }

    // A published picture of this computer with a small file of its own content.
    TPict* LocalPicture(int id, TCvAlbum* album, double modDt = kT0) {
        const QString name = QString("p%1.jpg").arg(id);
        const QByteArray bytes = "picture " + QByteArray::number(id);
        WriteFile("photos/" + name, bytes);
        // The recorded checksum is that of the real bytes. It is what the service's reply is
        // judged by, so a made-up value would change which files are sent.
        TPict* pict = Pc->Picture(id, name, qint32(MemoryStreamCrc32(bytes)), kT0, album);
        pict->SetFilesize(bytes.size());
        pict->Data.mod_dt = modDt;
        return pict;
    }
    void Prepare(TIndexMerge& merge) {
        merge.DestFolder = Downloads;
        merge.AllowedFolders = {Downloads, Photos};
        // Replaces the waiting with nothing, so pauses cost the tests no time. Callbacks on the
        // merge are set before or after Prepare, but in any case before ExecuteMerge.
        merge.Timing.Pause = [](int) {};
        merge.ComputeMerge(Pc->Index.get(), Web->Index.get(), true, true);
    }

    std::unique_ptr<FakeOnlineLibrary> Online;
    std::unique_ptr<IndexBuilder> Pc, Web;
    QString Photos, Downloads;
};

} // namespace

// Tests both sides of the limit. 500 changes travel as one part without a status text; 501 make
// two parts, of 500 and 1, announced as "Part 1 of 2" and "Part 2 of 2". The number of files sent
// follows the pictures, not the parts.
TEST_F(IndexMergeExecuteTest, IndexChangesGoInPartsOf500AndEveryNewFileFollows) {
    TCvAlbum* album = Pc->Album(1, "Trips");
    for (int i = 1; i <= 501; ++i) {
        LocalPicture(i, album);
    }
    for (const int count : {500, 501}) {
        SCOPED_TRACE(count);
        if (count == 500) {
            // The last picture stays here: unpublished.
            Pc->Index->GetPictList().LocatePicById(IdOf(501))->Data.published = 0;
        } else {
            Pc->Index->GetPictList().LocatePicById(IdOf(501))->Data.published = 1;
            // The fake library keeps adding to this list, so the 500 from the first round has to
            // go before the second is checked.
            Online->PartSizes.clear();
        }
        // The service keeps its requests over both rounds. Only the difference to this count
        // belongs to the current one.
        const size_t uploadsBefore = Posts(*Service, "uploadpic");
        TIndexMerge merge;
        QStringList parts;
        merge.OnStatusText = [&](int, const QString& text) { parts << text; };
        Prepare(merge);
        ASSERT_TRUE(merge.ExecuteMerge(true, true)) << merge.ErrorText.toStdString();
        if (count == 500) {
            EXPECT_EQ(Online->PartSizes, std::vector<int>({500}));
            EXPECT_TRUE(parts.isEmpty());
            EXPECT_EQ(Posts(*Service, "uploadpic") - uploadsBefore, 500u);
            // Start the next case from an empty online library.
            Online->With([](TCvIndexFile& index) { index.GetPictList().Clear(); });
        } else {
            EXPECT_EQ(Online->PartSizes, std::vector<int>({500, 1}));
            EXPECT_EQ(parts, QStringList({"Part 1 of 2", "Part 2 of 2"}));
            EXPECT_EQ(Posts(*Service, "uploadpic") - uploadsBefore, 501u);
        }
    }
    const FakeRequest post = Service->Requests("applymods").front();
    EXPECT_EQ(post.QueryKeys().mid(0, 5), (QStringList{"userid", "usec", "amversion", "autoupdexif", "ups"}));
    // One for each run, not one for each part: the second run sends two parts but finishes once.
    EXPECT_EQ(Service->Requests("finishsync").size(), 2u);
    // What goes online never holds the account's secrets.
    for (const FakeRequest& r : Service->Requests("applymods")) {
        const auto it = r.Files.find(QStringLiteral("uploadFile1"));
        // The index may arrive as an attached file or as the plain request body, so whichever was
        // used is searched.
        const QByteArray body = it != r.Files.end() ? it->second : r.Body;
        EXPECT_FALSE(body.contains("SEC-1"));
    }
    EXPECT_NE(Pc->Index->ExportStamp(), 0);
}

// Both pictures have a newer caption here, so both changes go online. A file follows only where
// the service's bytes differ: the first is held as it is here, the second as "older bytes", which
// leaves one upload.
TEST_F(IndexMergeExecuteTest, TheReplysCrcDecidesWhetherAFileIsSent) {
    TCvAlbum* album = Pc->Album(1, "Trips");
    TCvAlbum* webAlbum = Web->Album(1, "Trips");
    TPict* same = LocalPicture(1, album, kT0 + 2);
    TPict* changed = LocalPicture(2, album, kT0 + 2);
    same->caption = "New caption";
    changed->caption = "New caption";
    for (const TPict* local : {same, changed}) {
        auto online = std::make_unique<TPict>();
        online->AssignFields(*local);
        online->caption = "Old";
        // Older than the kT0 + 2 of the local pictures, so this computer's caption wins over
        // "Old".
        online->Data.mod_dt = kT0 + 1;
        Web->Index->GetPictList().AddPictToLists(std::make_unique<TPict>())->AssignFields(*online);
        // The service holds the first file as it is here, the second as it was.
        QFile file(local->FileName());
        file.open(QIODevice::ReadOnly);
        Online->AddOnlinePicture(std::move(online),
                                 local == same ? file.readAll() : QByteArray("older bytes"));
    }
    webAlbum->sync_mode = 0;
    TIndexMerge merge;
    Prepare(merge);
    ASSERT_TRUE(merge.ExecuteMerge(true, true)) << merge.ErrorText.toStdString();
    ASSERT_EQ(Posts(*Service, "uploadpic"), 1u);
    EXPECT_EQ(Service->Requests("uploadpic").back().Param("pictid"), changed->GetIdStr());
    // The first picture is still an update although its file was not sent. The change to the
    // record and the upload of the file are decided separately.
    EXPECT_EQ(Unpacked(merge.DestMods().GetPictList().LocatePicById(IdOf(1))->Data.merge), pmaUpdate);
}

TEST_F(IndexMergeExecuteTest, CancelDuringUploadStopsAfterThePictureInTransfer) {
    TCvAlbum* album = Pc->Album(1, "Trips");
    for (int i = 1; i <= 3; ++i) {
        LocalPicture(i, album);
    }
    TIndexMerge merge;
    // Set while the first of three pictures is being sent. That upload is completed, the other two
    // never start, and the sync is not reported as finished.
    merge.OnSendingPic = [&](TPict&) { merge.Cancel = true; };
    Prepare(merge);
    merge.ExecuteMerge(true, true);
    EXPECT_EQ(Posts(*Service, "uploadpic"), 1u);
    EXPECT_TRUE(Service->Requests("finishsync").empty());
}

TEST_F(IndexMergeExecuteTest, NothingToSendStillAppliesAndFetches) {
    TCvAlbum* webAlbum = Web->Album(1, "Shared");
    TPict* online = Web->OnlinePicture(7, "new.jpg", 0, kT0, webAlbum);
    const QByteArray bytes = "bytes of the new picture";
    online->Data.parsedcrc = qint32(MemoryStreamCrc32(bytes));
    // The backslash path below the online root becomes a subfolder of the download folder:
    // 2024\new.jpg ends up as 2024/new.jpg.
    online->SetLocsub("2024\\new.jpg");
    online->SetOrigFilename("C:\\Web\\2024\\new.jpg");
    // The service takes ownership of the picture it is given, so it gets a copy and the one in Web
    // stays where it is.
    auto held = std::make_unique<TPict>();
    held->AssignFields(*online);
    Online->AddOnlinePicture(std::move(held), bytes);

    TIndexMerge merge;
    std::vector<QString> got;
    merge.OnGotPic = [&](TPict& pict) { got.push_back(pict.FileName()); };
    Prepare(merge);
    ASSERT_TRUE(merge.ExecuteMerge(true, true)) << merge.ErrorText.toStdString();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], Downloads + "2024/new.jpg");
    QFile file(got[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    // Looks at all requests, not only the posts: with nothing to send there is not even a probe.
    EXPECT_TRUE(Service->Requests("uploadpic").empty());
}

TEST_F(IndexMergeExecuteTest, AnInterruptedDownloadLosesNothing) {
    TCvAlbum* webAlbum = Web->Album(1, "Shared");
    for (int id : {7, 8}) {
        TPict* online = Web->OnlinePicture(id, QString("n%1.jpg").arg(id), 0, kT0, webAlbum);
        online->SetLocsub(QString("n%1.jpg").arg(id));
        auto held = std::make_unique<TPict>();
        held->AssignFields(*online);
        Online->AddOnlinePicture(std::move(held), "bytes " + QByteArray::number(id));
    }
    TCvAlbum* album = Pc->Album(2, "Mine", 1);
    TPict* mine = LocalPicture(1, album);
    TIndexMerge merge;
    int got = 0;
    merge.OnGotPic = [&](TPict&) {
        ++got;
        // Cancels once the first of two files has arrived. That file stays complete, no .tmp
        // remains of the other, and the picture that exists only on this computer keeps its record
        // and its file.
        merge.Cancel = true;
    };
    Prepare(merge);
    EXPECT_TRUE(merge.ExecuteMerge(true, true)) << "a download stopped by the user is no failure";
    EXPECT_EQ(got, 1);
    const QStringList left = QDir(Downloads).entryList(QDir::Files);
    EXPECT_EQ(left.size(), 1) << left.join(",").toStdString();
    EXPECT_FALSE(left.join(",").contains(".tmp"));
    EXPECT_EQ(Pc->Index->GetPictList().LocatePicById(IdOf(1)), mine);
    EXPECT_TRUE(QFile::exists(mine->FileName()));
}

TEST_F(IndexMergeExecuteTest, StoredRatesAndTheDefault) {
    TIndexMerge fresh;
    EXPECT_EQ(fresh.ComputeUploadSpeed(), kDefaultTransferRate);
    EXPECT_EQ(fresh.ComputeDownloadSpeed(), kDefaultTransferRate);
    EXPECT_EQ(fresh.ComputeTimeRemainNdx(), 5);

    // Written before the next merge is created, which then reports 12345 instead of the default.
    WriteRegistryInteger(HKEY_CURRENT_USER, GetAppRegistryKey(), "LastUploadRate", 12345);
    TCvAlbum* album = Pc->Album(1, "Trips");
    LocalPicture(1, album);
    TIndexMerge merge;
    EXPECT_EQ(merge.ComputeUploadSpeed(), 12345);
    Prepare(merge);
    ASSERT_TRUE(merge.ExecuteMerge(true, true)) << merge.ErrorText.toStdString();
    // The nine bytes sent are far below the limit. The fallback of 0 makes a deleted value show up
    // as a failure too.
    EXPECT_EQ(ReadRegistryInteger(HKEY_CURRENT_USER, GetAppRegistryKey(), "LastUploadRate", 0), 12345)
        << "a transfer of 100,000 bytes or less leaves the stored rate";
}

// An album from the web is refused when two albums here share its name, regardless of case, or
// when its id is already taken. The sync then fails with a message and leaves the albums of this
// computer as they were.
TEST_F(IndexMergeExecuteTest, DuplicateAlbumsAreRefused) {
    struct Case {
        const char* Name;
        bool SameId;
        const char* Error;
    };
    const Case cases[] = {
        {"a second album of that name here", false,
         "Unable to apply mods (duplicate album named: Trips).  To correct this problem, rename or delete "
         "the album "
         "on this PC and resync."},
        {"an album of that id here", true, "ApplyImportedAlbums: Trying to add duplicate album: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        IndexBuilder pc(Photos);
        IndexBuilder web(QStringLiteral("C:\\Web\\"), false);
        pc.Album(1, "Trips");
        pc.Album(2, "TRIPS");
        web.Album(3, "Trips");
        TIndexMerge merge;
        merge.DestFolder = Downloads;
        merge.ComputeMerge(pc.Index.get(), web.Index.get(), false, true);
        if (c.SameId) {
            // Done between computing and executing, since only the prepared change is to collide.
            // Album 3 is found under 1003, and 1001 is the id of album 1 on this computer.
            merge.SrcMods().GetAlbums().FindAlbumById(IdOf(1003))->SetAlbumId(IdOf(1001));
        }
        EXPECT_FALSE(merge.ExecuteMerge(true, false));
        EXPECT_TRUE(merge.ErrorText.contains(QString::fromLatin1(c.Error))) << merge.ErrorText.toStdString();
        EXPECT_EQ(pc.Index->GetAlbums().GetCount(), 2) << "both albums of one name stay";
    }
}

TEST_F(IndexMergeExecuteTest, ACaptionChangedOnlineReachesTheFile) {
    TCvAlbum* album = Pc->Album(1, "Trips");
    // A real JPEG is needed here, because the caption is to be written into the file and not just
    // into the index.
    const QString path = WriteJpeg("photos/c.jpg", 64, 48);
    TPict* local = Pc->Picture(1, "c.jpg", 0, kT0, album);
    local->SetFilesize(QFileInfo(path).size());
    local->Data.mod_dt = kT0;
    TPict* online = Web->OnlinePicture(1, "c.jpg", local->Data.parsedcrc, kT0, Web->Album(1, "Trips"));
    online->caption = "Sunset over the bay";
    // Newer than the local kT0, so the online caption is the one that counts. The checksum is the
    // same on both sides, which leaves the caption as the difference.
    online->Data.mod_dt = kT0 + 1;
    TIndexMerge merge;
    Prepare(merge);
    ASSERT_TRUE(merge.ExecuteMerge(true, false)) << merge.ErrorText.toStdString();
    EXPECT_EQ(local->caption, "Sunset over the bay");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Searches the raw bytes for the caption, so the check does not depend on the library's own
    // reading of metadata.
    EXPECT_TRUE(file.readAll().contains("Sunset over the bay"));
}
