// The sync engine on a network folder playing the device: display copies, backup copies, the
// decision rules of both, and what an interrupted or failing run leaves behind.
#include "SyncFixture.h"

#include "Library/Utils/core/LibUtilsFiles.h"

#include <QFileInfo>

using namespace synctest;

namespace {

int ActionCount(const TCvIndexFile& index, quint8 action) {
    int n = 0;
    for (const auto& pict : index.GetPictList().Picts()) {
        n += pict->Data.merge == action ? 1 : 0;
    }
    return n;
}

TCvAlbum* AlbumNamed(const TCvIndexFile& index, const QString& name) {
    for (int i = 0; i < index.GetAlbums().GetCount(); ++i) {
        if (index.GetAlbums().GetAlbum(i)->album_name == name) {
            return index.GetAlbums().GetAlbum(i);
        }
    }
    return nullptr;
}

} // namespace

TEST_F(SyncTest, DisplayDeviceGetsCopiesThenNeedsNothing) {
    TCvAlbum* trip = AddAlbum("Trip");
    AddPic("a.jpg", 1, trip);
    AddPic("b.jpg", 2);
    ASSERT_TRUE(Sync()) << Engine->LastError.toStdString();
    EXPECT_EQ(DeviceFiles(), (QStringList{"Photos/a.jpg", "Photos/b.jpg"}));
    EXPECT_EQ(Checksums(Root + "/Photos").value(Root + "/Photos/a.jpg"),
              Checksums(Dir.path() + "/pics").value(Dir.path() + "/pics/a.jpg"));
    const QString ndx = Root + "/Photos/Ndx/Am_Ndx.sq3";
    EXPECT_EQ(CountRows(ndx, "pictures"), 2);
    EXPECT_TRUE(QFileInfo::exists(Root + "/Photos/Ndx/SyncLog.xml"));
    EXPECT_FALSE(QFileInfo::exists(Root + "/Photos/Ndx/.sync-new"));

    TDeviceIndexSync& again = Compute();
    EXPECT_FALSE(again.GetAnyMods()) << again.DeviceMods->MergeSummary().toStdString();
}

// The naming and placing rules of display copies, one row per case.
TEST_F(SyncTest, DisplayCopiesFollowTheTemplate) {
    struct Case {
        const char* name;
        QString displayPath;
        QString fileFormat;
        TDisplayDevSize size;
        std::function<void(SyncTest&)> build;
        QStringList files;
    };
    const std::vector<Case> cases = {
        {"a picture in two sub-albums is written once per sub-album",
         "Photos",
         "<ALBUMGRP>\\<FileName>",
         dszFull,
         [](SyncTest& t) {
             TCvAlbum* album = t.AddAlbum("Trip");
             TCvGroup* all = album->GetAllGroup();
             TCvGroup* day1 = all->CreateChildGroup("Day1", 0);
             TCvGroup* day2 = all->CreateChildGroup("Day2", 1);
             TPict& pict = t.AddPic("a.jpg", 1, album);
             pict.AddToGroup(day1->GetId());
             pict.AddToGroup(day2->GetId());
         },
         {"Photos/Trip/Day1/a.jpg", "Photos/Trip/Day2/a.jpg"}},
        {"without an album tag every picture goes once",
         "Photos",
         "<FileName>",
         dszFull,
         [](SyncTest& t) {
             TCvAlbum* one = t.AddAlbum("One");
             TCvAlbum* two = t.AddAlbum("Two");
             TPict& pict = t.AddPic("a.jpg", 1, one);
             pict.AddToAlbum(two->AlbumId(), 1);
         },
         {"Photos/a.jpg"}},
        {"the same name twice gets _01",
         "Photos",
         "<FileName>",
         dszFull,
         [](SyncTest& t) {
             t.AddPic("a.jpg", 1);
             t.AddPic("sub/a.jpg", 2);
         },
         {"Photos/a.jpg", "Photos/a_01.jpg"}},
        {"a resized png is written as jpg, videos stay home",
         "Photos",
         "<FileName>",
         dszVGA,
         [](SyncTest& t) {
             const QString png = t.Dir.path() + "/pics/p.png";
             WriteNoisyJpeg(png, 3);
             TPict& pict = fixtures::AddPicture(t.Library, png, true);
             pict.SetFilesize(QFileInfo(png).size());
             pict.ComputeCrc();
             const QString video = t.Dir.path() + "/pics/v.mp4";
             QFile file(video);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("not really a video");
             file.close();
             fixtures::AddPicture(t.Library, video, true);
         },
         {"Photos/p.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        Library.Clear();
        QDir(Root).removeRecursively();
        QDir(Dir.path() + "/pics").removeRecursively();
        SetUp();
        Device.Settings.DisplayPath = c.displayPath;
        Device.Settings.DispFnameFmt = c.fileFormat;
        Device.Settings.ShrinkSize = c.size;
        c.build(*this);
        ASSERT_TRUE(Sync()) << Engine->LastError.toStdString();
        EXPECT_EQ(DeviceFiles(), c.files);
        // Two copies of one picture carry two GUIDs.
        QSet<QString> ids;
        for (const auto& pict : Engine->DeviceMods->GetPictList().Picts()) {
            ids << pict->GetIdStr();
        }
        EXPECT_EQ(ids.size(), Engine->DeviceMods->GetPictList().Count());
        TDeviceIndexSync& again = Compute();
        EXPECT_FALSE(again.GetAnyMods()) << "a second sync changes nothing";
    }
}

TEST_F(SyncTest, ExtraDeviceFilesGoUnlessKept) {
    AddPic("a.jpg", 1);
    ASSERT_TRUE(Sync());
    WriteNoisyJpeg(Root + "/Photos/old/x.jpg", 9);

    TDeviceIndexSync& kept = Compute(tsmLocalMaster, true);
    EXPECT_EQ(ActionCount(*kept.DeviceMods, kSyncRemove), 0);

    ASSERT_TRUE(Sync());
    EXPECT_EQ(Device.Index->FPicsDeleted, 1);
    EXPECT_EQ(DeviceFiles(), QStringList{"Photos/a.jpg"});
    EXPECT_FALSE(QFileInfo::exists(Root + "/Photos/old")) << "its emptied folder goes too";
}

TEST_F(SyncTest, PspCopiesAreDatedForSorting) {
    Device.Settings.RemDevType = dstPSP;
    Device.Settings.DisplayOrder = atFilesize;
    TRemovableImageDev psp;
    psp.Location = Root;
    psp.Settings = Device.Settings;
    psp.Settings.RemDevType = dstPSP;
    TPict& pict = AddPic("a.jpg", 1);
    auto source = Subset();
    source->GetPictList().GetPict(0)->SetFilesize(3600);
    TDeviceIndexSync engine;
    engine.OpenLibrary = &Library;
    engine.ComputeSync(*source, psp, false, tsmLocalMaster);
    ASSERT_EQ(engine.DeviceMods->GetPictList().Count(), 1);
    EXPECT_DOUBLE_EQ(engine.DeviceMods->GetPictList().GetPict(0)->Data.filedate,
                     EncodeDate(2000, 1, 1) + 1.0 / 24);
    EXPECT_NE(pict.Data.filedate, EncodeDate(2000, 1, 1) + 1.0 / 24) << "the library keeps its dates";
}

TEST_F(SyncTest, ResizedCopyOfAnUnchangedFileIsLeftAlone) {
    Device.Settings.ShrinkSize = dszQVGA;
    TPict& pict = AddPic("a.jpg", 1);
    WriteNoisyJpeg(pict.FileName(), 1, 800, 600);
    pict.SetFilesize(QFileInfo(pict.FileName()).size());
    pict.ComputeCrc();
    ASSERT_TRUE(Sync());
    const QString copy = Root + "/Photos/a.jpg";
    EXPECT_EQ(QImage(copy).size(), QSize(320, 240));
    ASSERT_NE(QFileInfo(copy).size(), pict.Data.filesize);
    EXPECT_FALSE(Compute().GetAnyMods());

    WriteNoisyJpeg(pict.FileName(), 5, 200, 150);
    pict.SetFilesize(QFileInfo(pict.FileName()).size());
    pict.ComputeCrc();
    TDeviceIndexSync& changed = Compute();
    EXPECT_EQ(ActionCount(*changed.DeviceMods, kSyncRefresh), 1);
}

// The device deletes only inside itself and never a library file, whatever its library says.
TEST_F(SyncTest, CraftedDeviceContentTouchesNoLibraryFile) {
    AddPic("a.jpg", 1);
    AddPic("b.jpg", 2);
    const auto before = Checksums(Dir.path() + "/pics");
    // A display folder that is the library's watch folder, and a link in it to a library file.
    Device.Location = Dir.path();
    Device.Settings.DisplayPath = "pics";
    QFile::link(Dir.path() + "/pics/a.jpg", Dir.path() + "/pics/link.jpg");
    WriteNoisyJpeg(Dir.path() + "/outside.jpg", 3);
    Library.GetPictList().GetPict(1)->SetCaption("changed"); // b goes out of the filter below
    Device.Settings.Filter->AddCriteria(fdcCaption, fdoIs, "nothing matches");
    Sync();
    EXPECT_EQ(Checksums(Dir.path() + "/pics").value(Dir.path() + "/pics/a.jpg"),
              before.value(Dir.path() + "/pics/a.jpg"));
    EXPECT_EQ(Checksums(Dir.path() + "/pics").value(Dir.path() + "/pics/b.jpg"),
              before.value(Dir.path() + "/pics/b.jpg"));
    EXPECT_TRUE(QFileInfo::exists(Dir.path() + "/outside.jpg"));
    EXPECT_FALSE(Engine->Skipped.isEmpty());
}

TEST_F(SyncTest, CancelledRunReportsItAndKeepsTheDeviceLibraryTrue) {
    for (int i = 0; i < 6; ++i) {
        AddPic(QString("p%1.jpg").arg(i), i);
    }
    const auto before = Checksums(Dir.path() + "/pics");
    int reports = 0;
    OnProgress = [&](TPict* pict, const QString&, int, int) {
        if (pict && ++reports == 3) {
            Engine->Abort();
        }
    };
    EXPECT_FALSE(Sync());
    EXPECT_TRUE(Engine->LastError.contains("cancelled")) << Engine->LastError.toStdString();
    EXPECT_EQ(Checksums(Dir.path() + "/pics"), before);
    const int copied = DeviceFiles().size();
    EXPECT_GT(copied, 0);
    EXPECT_LT(copied, 6);
    EXPECT_EQ(CountRows(Root + "/Photos/Ndx/Am_Ndx.sq3", "pictures"), copied);
    EXPECT_TRUE(QFileInfo::exists(Root + "/Photos/Ndx/SyncLog.xml"));
}

// ---- Backup devices --------------------------------------------------------------------------------

TEST_F(SyncTest, BackupDeviceGetsFullCopiesAndALibrary) {
    MakeBackupDevice();
    TCvAlbum* trip = AddAlbum("Trip");
    AddPic("a.jpg", 1, trip);
    AddPic("sub/b.jpg", 2, trip);
    ASSERT_TRUE(Sync()) << Engine->LastError.toStdString();
    const QStringList files = DeviceFiles();
    ASSERT_EQ(files.size(), 2) << files.join(",").toStdString();
    EXPECT_TRUE(files.at(0).startsWith("Backup/P1/")) << files.at(0).toStdString();
    const QString ndx = Root + "/Backup/Ndx/Am_Ndx.sq3";
    EXPECT_EQ(CountRows(ndx, "pictures"), 2);
    EXPECT_GE(CountRows(ndx, "albums"), 1);
    EXPECT_GE(CountRows(ndx, "album_tree"), 1);
    EXPECT_EQ(CountRows(ndx, "picture_dirs"), 1);
    EXPECT_FALSE(Compute().GetAnyMods());
}

TEST_F(SyncTest, BackupDecisionsFollowModeAndTimes) {
    MakeBackupDevice();
    TCvAlbum* trip = AddAlbum("Trip");
    TPict& a = AddPic("a.jpg", 1, trip);
    ASSERT_TRUE(Sync());

    // The album renamed on the device later than in the library: two-way takes the name.
    LoadDevice();
    TCvAlbum* onDevice = AlbumNamed(*Device.Index, "Trip");
    ASSERT_TRUE(onDevice);
    {
        TCvIndexFile& index = *Device.Index;
        onDevice->album_name = "Journey";
        onDevice->mod_dt = 46000;
        TAmDB db(dbSQLite);
        db.ConnectToDatabases(Device.GetNdxPath(), false);
        onDevice->UpdateInDb(*db.NdxDb);
        (void)index;
    }
    TDeviceIndexSync& twoWay = Compute(tsm2Way);
    TCvAlbum* localCopy = AlbumNamed(*twoWay.LocalMods, "Journey");
    ASSERT_TRUE(localCopy);
    EXPECT_EQ(localCopy->MergeAction, kSyncUpdate);
    EXPECT_TRUE(localCopy->MergeDetail.endsWith("Name")) << localCopy->MergeDetail.toStdString();
    // Local master: the library's name goes to the device instead.
    TDeviceIndexSync& master = Compute(tsmLocalMaster);
    EXPECT_TRUE(AlbumNamed(*master.DeviceMods, "Trip"));

    // Equal times, other caption: the library wins; a device CRC of 0 is no file change.
    LoadDevice();
    a.SetCaption("library");
    a.Data.mod_dt = Device.Index->GetPictList().LocatePicById(a.Data.picture_id)->Data.mod_dt;
    TDeviceIndexSync& tie = Compute(tsm2Way);
    int updates = 0;
    for (const auto& pict : tie.DeviceMods->GetPictList().Picts()) {
        if (pict->Data.merge == kSyncUpdate) {
            ++updates;
            EXPECT_EQ(pict->caption, "library");
        }
        EXPECT_NE(pict->Data.merge, kSyncRefresh);
    }
    EXPECT_EQ(updates, 1);
}

TEST_F(SyncTest, DeviceOnlyPicturesByMode) {
    MakeBackupDevice();
    AddPic("a.jpg", 1);
    ASSERT_TRUE(Sync());
    // A picture that only the device has.
    const QString extra = Root + "/Backup/P1/extra.jpg";
    WriteNoisyJpeg(extra, 8);
    {
        LoadDevice();
        auto pict = TPict::CreateWithInit(extra);
        pict->SetFilesize(QFileInfo(extra).size());
        pict->ComputeCrc();
        TPict* added = Device.Index->AddNewPic(std::move(pict), false);
        TAmDB db(dbSQLite);
        db.ConnectToDatabases(Device.GetNdxPath(), false);
        added->SetPicDirId(Device.Index->GetPicDirs().GetPicDir(0)->FPicDirId);
        added->SaveToDb(*db.NdxDb);
    }
    EXPECT_EQ(ActionCount(*Compute(tsmLocalMaster).DeviceMods, kSyncRemove), 1);
    EXPECT_EQ(ActionCount(*Compute(tsmDeviceMaster).LocalMods, kSyncAdd), 1);

    // Device master brings it into the library under DevSync, "_01" when the name is taken.
    AmPrefs->ImportFixedPart = Dir.path() + "/imports/";
    WriteNoisyJpeg(Dir.path() + "/imports/DevSync/extra.jpg", 4);
    ASSERT_TRUE(Sync(tsmDeviceMaster)) << Engine->LastError.toStdString();
    TPict* added = Library.GetPictList().LocatePicByName(Dir.path() + "/imports/DevSync/extra_01.jpg");
    ASSERT_TRUE(added);
    EXPECT_EQ(Library.FPicsAdded, 1);
}

TEST_F(SyncTest, FailedBackupCopyFailsTheDevicePhaseAfterFiveTries) {
    MakeBackupDevice();
    TPict& a = AddPic("a.jpg", 1);
    QFile::remove(a.FileName());
    EXPECT_FALSE(Sync());
    EXPECT_TRUE(Engine->LastError.contains("Error copying image to: ")) << Engine->LastError.toStdString();
    EXPECT_EQ(CountRows(Root + "/Backup/Ndx/Am_Ndx.sq3", "pictures"), 0);
    EXPECT_TRUE(QFileInfo::exists(Root + "/Backup/Ndx/SyncLog.xml"));
}

TEST_F(SyncTest, PlayerWithoutItsSupportCannotBeSynced) {
    TRemovableImageDev player;
    player.Location = Root;
    player.Settings.DisplayDevice = true;
    player.Settings.RemDevType = dstIpod;
    AddPic("a.jpg", 1);
    auto source = Subset();
    TDeviceIndexSync engine;
    try {
        engine.ComputeSync(*source, player, false, tsmLocalMaster);
        FAIL() << "a player computes nothing without its support";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("player support is not installed"));
    }
}
