// A portable player in the device view: a fake player drive given as a removable drive through
// the mount table shows its photos, albums and thumbnails decoded from the player's own
// renderings; and the device thread on a real player's photo store.
#include "DeviceFixture.h"
#include "common/TestSupport.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "common/PackedField.h"
#include "common/PersonClick.h"
#include "devices/deviceview/DevThread.h"
#include "devices/player/IpodDevice.h"
#include "devices/sync/SyncDevice.h"
#include "dialogs/DialogFixtures.h"
#include "main/frame/FormMainFrm.h"
#include "main/work/ThumbViewThread.h"

#include <QDirIterator>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>

using namespace devicetest;

namespace {

const char* const kPlayerShots[] = {"device-view-player.png"};

// A player drive at root holding count photos, the first three also in the album "Zoo".
void MakePlayer(const QString& root, int count) {
    testsupport::writeFile(root + "/iPod_Control/Device/SysInfo", "ModelNumStr: xA146\n");
    QDir().mkpath(root + "/Photos");
    QTemporaryDir sources;
    TCvIndexFile index;
    TCvAlbum* zoo = index.GetAlbums().Add();
    zoo->SetName("Zoo");
    zoo->AddRootGroup("Zoo", gtAll, -1);
    zoo->MergeAction = kMergeAdd;
    for (int i = 0; i < count; ++i) {
        // Colour bands of their own per picture, so the thumbnails are told apart at a glance.
        QImage image(800, 600, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            const QColor band = QColor::fromHsv((i * 40 + y / 5) % 360, 160, 90 + y / 5);
            std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(y)), image.width(), band.rgb());
        }
        const QString file = sources.path() + QString("/P%1.jpg").arg(i);
        image.save(file, "JPEG", 90);
        std::unique_ptr<TPict> pict = TPict::CreateWithInit(file);
        pict->SetPictDate(EncodeDate(2010, 5, 1 + i));
        pict->Data.merge = 1;
        if (i < 3) {
            pict->AddToAlbum(zoo->AlbumId(), float(i + 1));
        }
        index.GetPictList().AddPictToLists(std::move(pict));
    }
    TIpodDevice player;
    player.ProcessMessages = [] {};
    player.UpdateIpod(index, root, false);
}

class DevicePlayerTest : public DeviceProgramTest {};

TEST_F(DevicePlayerTest, APlayerShowsItsPhotosAlbumsAndThumbnails) {
    MakePlayer(Card, 5);
    BuildLibraryWith();
    TFormMainFrm& frm = Start();
    TFormDeviceView& view = ShowDevices(frm);
    QStandardItem* node = Child(view.RemovableRoot, "CARD");
    ASSERT_TRUE(node);
    EXPECT_TRUE(node->text().endsWith("(iPod Video 30GB black)")) << node->text().toStdString();
    Select(view, node);
    auto* device = view.GetSelectedDevice();
    ASSERT_TRUE(device && device->IsIpod());
    ASSERT_TRUE(testsupport::waitFor([&] { return view.ShownPicts().size() == 5 && AllBuilt(view); }, 20000));
    for (TPict* pict : view.ShownPicts()) {
        EXPECT_EQ(pict->FDeviceKind, 98);
        EXPECT_TRUE(pict->HasThumbnailLoaded());
        EXPECT_GT(Unpacked(pict->Data.width), 0);
    }
    EXPECT_TRUE(device->Index->GetAlbums().FindAlbumByName("Ipod_Photos"));
    TCvAlbum* zoo = device->Index->GetAlbums().FindAlbumByName("Zoo");
    ASSERT_TRUE(zoo);
    int members = 0;
    for (TPict* pict : view.ShownPicts()) {
        members += pict->IsInAlbum(zoo->AlbumId()) ? 1 : 0;
    }
    EXPECT_EQ(members, 3);
    view.tvDevices->expandAll();
    EXPECT_TRUE(Child(node, "Zoo")) << "the player's albums are the device's nodes";
}

QString SqliteValue(const QString& file, const QString& sql) {
    QProcess p;
    p.start("sqlite3", {"-readonly", file, sql});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A display player shown before its first sync: the view writes the device library; reading it
// back later does not fail for want of writing to it.
TEST_F(DevicePlayerTest, ALibraryTheViewSavesOnAPlayerLoadsBackWithoutWriting) {
    MakePlayer(Card, 3);
    BuildLibraryWith();
    TFormMainFrm& frm = Start();
    TFormDeviceView& view = ShowDevices(frm);
    ASSERT_TRUE(Child(view.RemovableRoot, "CARD"));
    Select(view, Child(view.RemovableRoot, "CARD"));
    TImageDev* device = view.GetSelectedDevice();
    ASSERT_TRUE(device && device->IsIpod());
    device->Settings.DisplayDevice = true;
    ASSERT_TRUE(device->Settings.SaveToFile(device->GetSettingsFilePath()));
    view.RefreshTree();
    const QString ndx = Card + "/Ambrelis/Ndx/Am_Ndx.sq3";
    ASSERT_TRUE(
        testsupport::waitFor([&] { return QFileInfo::exists(ndx) && view.ShownPicts().size() == 3; }, 20000))
        << Prompter->Shown.join("\n").toStdString();
    EXPECT_EQ(SqliteValue(ndx, "select count(*) from album_tree where smart_grp_by = 'atPhotoStream'"), "1");
    // The file names a sync writes, once each.
    EXPECT_EQ(QDir(Card + "/Ambrelis/Ndx").entryList({"*.sq3"}, QDir::Files, QDir::Name),
              QStringList({"Am_Ndx.sq3", "Am_Thumbs.sq3"}));

    for (int round = 0; round < 2; ++round) {
        view.RefreshTree(); // reads the device again
        ASSERT_TRUE(testsupport::waitFor([&] { return view.ShownPicts().size() == 3; }, 20000));
        EXPECT_TRUE(view.GetSelectedDevice()->NdxLoaded);
    }
    EXPECT_TRUE(Prompter->Shown.filter("problem with the index data").isEmpty())
        << Prompter->Shown.join("\n").toStdString();
}

TEST_F(DevicePlayerTest, PhotographsThePlayer) {
    if (qEnvironmentVariable("AMBRELIS_SHOTS_DIR").isEmpty()) {
        GTEST_SKIP() << "run by PlayerUnderXvfb";
    }
    MakePlayer(Card, 9);
    BuildLibraryWith();
    TFormMainFrm& frm = Start();
    frm.resize(1200, 800);
    TFormDeviceView& view = ShowDevices(frm);
    QStandardItem* node = Child(view.RemovableRoot, "CARD");
    ASSERT_TRUE(node);
    Select(view, node);
    ASSERT_TRUE(testsupport::waitFor([&] { return view.ShownPicts().size() == 9 && AllBuilt(view); }, 20000));
    view.tvDevices->expandAll();
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(frm.grab().save(qEnvironmentVariable("AMBRELIS_SHOTS_DIR") + "/" + kPlayerShots[0], "PNG"));
}

TEST_F(DevicePlayerTest, PlayerUnderXvfb) {
    if (!QFileInfo::exists("/usr/bin/xvfb-run")) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    testsupport::photographUnderXvfb("DevicePlayerTest.PhotographsThePlayer", kPlayerShots);
}

// The thread on a real player: a picture it does not hold is dropped without a finish, and one
// asked for while the player is in use elsewhere comes once the player is free.
TEST(DevThreadPlayer, UnknownPicturesAreDroppedAndABusyPlayerIsWaitedFor) {
    QTemporaryDir root;
    MakePlayer(root.path(), 2);
    auto player = std::make_shared<TIpodDevice>();
    player->LoadIndex(root.path());
    TCvIndexFile shown;
    player->LoadNdxFromImages(shown);
    const TGUID first = player->GetIpodImage(0)->PicId;

    TDevThread thread;
    QList<TGUID> built;
    int finished = 0;
    thread.OnPicThumbnail = [&](const TGUID& id, const QImage& thumbnail) {
        if (!thumbnail.isNull()) {
            built << id;
        }
    };
    thread.OnFinished = [&] { ++finished; };
    thread.SetDevice(MakeDevPlayer(player));
    thread.start();

    TGUID unknown{};
    unknown.D1 = 77;
    thread.AddPicture(unknown);
    thread.AddPicture(first); // queued behind it, so the drop has been seen once this is back
    ASSERT_TRUE(testsupport::waitFor([&] { return finished == 1; }, 5000));
    EXPECT_EQ(built, QList<TGUID>({first}));

    {
        std::lock_guard inUse(player->Lock);
        thread.AddPicture(player->GetIpodImage(1)->PicId);
        QCoreApplication::processEvents();
        EXPECT_EQ(built.size(), 1) << "nothing is read while the player is in use";
    }
    ASSERT_TRUE(testsupport::waitFor([&] { return built.size() == 2; }, 5000));
    EXPECT_TRUE(testsupport::waitFor([&] { return finished == 2; }, 5000));
    EXPECT_TRUE(thread.Stop(5000));
}

} // namespace

namespace {

class PlayerSyncProgramTest : public DeviceProgramTest {};

TEST_F(PlayerSyncProgramTest, SyncDeviceWritesTheLibrarysPicturesIntoThePlayer) {
    MakePlayer(Card, 0);
    BuildLibraryWith({.pictures = [this](TCvIndexFile& index) {
        for (int i = 0; i < 3; ++i) {
            QImage image(640, 480, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 100, 200, 200));
            const QString file = Pics + QString("p%1.jpg").arg(i);
            image.save(file, "JPEG", 90);
            TPict& pict = fixtures::AddPicture(index, file, true);
            pict.SetFilesize(QFileInfo(file).size());
            pict.ComputeCrc();
        }
    }});
    TFormMainFrm& frm = Start();
    TFormDeviceView& view = ShowDevices(frm);
    QStandardItem* node = Child(view.RemovableRoot, "CARD");
    ASSERT_TRUE(node);
    Select(view, node);
    TImageDev* device = view.GetSelectedDevice();
    ASSERT_TRUE(device && device->IsIpod());
    device->Settings.DisplayDevice = true;
    device->Settings.IpodSaveOrig = true;
    ASSERT_TRUE(device->Settings.SaveToFile(device->GetSettingsFilePath()));
    const auto idle = [&] { return !view.ThumbThread() || !view.ThumbThread()->GetBusy(); };

    bool finished = false;
    dialogfixtures::WhenModalRuns<TFormSyncDevice>([&](TFormSyncDevice& form) {
        if (testsupport::waitFor([&] { return form.CurrentPage() == form.ChangeSummary; }, 10000)) {
            EXPECT_TRUE(testsupport::clickOn(form.BtnGo));
            finished = testsupport::waitFor([&] { return form.CurrentPage() == form.FinishedSyncOk; }, 30000);
        }
        EXPECT_TRUE(testsupport::clickOn(form.BtnCancel));
    });
    // The library's thumbnail work of the start may begin after the worker was first seen idle:
    // the program then asks to wait, and the sync is asked for again once the work is done.
    for (int attempt = 0; attempt < 3; ++attempt) {
        ASSERT_TRUE(testsupport::waitFor(idle, 20000));
        const qsizetype said = Prompter->Shown.size();
        Trigger(frm, "ActionDeviceSyncOrCapture");
        if (!Prompter->Shown.mid(said).join("\n").contains("You must wait until all thumbnails")) {
            break;
        }
    }
    EXPECT_TRUE(finished) << Prompter->Shown.join("\n").toStdString();

    TIpodDevice player;
    player.LoadIndex(Card);
    EXPECT_EQ(player.Images.Count(), 3);
    EXPECT_FALSE(QDir(Card + "/Photos/Thumbs").entryList({"*.ithmb"}, QDir::Files).isEmpty());
    int originals = 0;
    QDirIterator it(Card + "/Photos/Full Resolution", {"*.jpg"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++originals;
    }
    EXPECT_EQ(originals, 3);
    // The player's root holds its own folders, the device's settings and the device library.
    EXPECT_EQ(QDir(Card).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"AmProp.xml", "Ambrelis", "Photos", "iPod_Control"}));
}

} // namespace
