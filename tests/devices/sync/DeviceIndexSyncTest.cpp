// The sync engine on a network folder playing the device: display copies, backup copies, the
// decision rules of both, and what an interrupted or failing run leaves behind.
#include "SyncFixture.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "common/PackedField.h"

#include <QFileInfo>

using namespace synctest;

TEST_F(SyncTest, DisplayDeviceGetsCopiesThenNeedsNothing) {
    TCvAlbum* trip = AddAlbum("Trip");
    AddPic("a.jpg", 1, trip);
    AddPic("b.jpg", 2);
    ASSERT_TRUE(Sync()) << Engine->LastError.toStdString();
    EXPECT_EQ(DeviceFiles(), (QStringList{"Photos/a.jpg", "Photos/b.jpg"}));
    // At full size the copy must be byte for byte the library's file, which equal checksums show.
    EXPECT_EQ(Checksums(Root + "/Photos").value(Root + "/Photos/a.jpg"),
              Checksums(Dir.path() + "/pics").value(Dir.path() + "/pics/a.jpg"));
    const QString ndx = Root + "/Photos/Ndx/Am_Ndx.sq3";
    EXPECT_EQ(CountRows(ndx, "pictures"), 2);
    EXPECT_TRUE(QFileInfo::exists(Root + "/Photos/Ndx/SyncLog.xml"));
    EXPECT_FALSE(QFileInfo::exists(Root + "/Photos/Ndx/.sync-new"));

    // The second computation reads what the run wrote, so it fails if the device library does not
    // describe the files as the library does.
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
        // The table is built before the fixture is reset for a row, so a row's contents are made
        // later through this function, on the fresh library and folders.
        std::function<void(SyncTest&)> build;
        QStringList files;
    };
    const std::vector<Case> cases = {
        {"a picture in two sub-albums is written once per sub-album",
         "Photos",
         "<ALBUMGRP>\\<FileName>",
         dszFull,
         [](SyncTest& t) {
             // The template's backslash becomes a folder boundary and <ALBUMGRP> stands for album
             // and sub-album, so two memberships make two files; belonging to the album itself
             // adds no third Photos/Trip/a.jpg.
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
             // Both albums lead to the same destination, Photos/a.jpg, and this must not count as
             // a clash that yields a_01.jpg.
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
             // The sub folder is not part of the template, so both files want Photos/a.jpg; the
             // second in order is renamed.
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
             // A failed ASSERT inside this lambda leaves only the lambda; the loop would still go
             // on to Sync.
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("not really a video");
             file.close();
             fixtures::AddPicture(t.Library, video, true);
         },
         {"Photos/p.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already called SetUp and will call TearDown once more, so the two are
        // called here in this order to stay paired. Library and folders are cleared in between, so
        // that no row sees the pictures, files or device index of the one before.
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
        // Two copies sharing a GUID would shrink the set below the number of pictures.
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
    // Written straight to the drive, so neither library has an entry for it; the engine must find
    // it by looking at the folder.
    WriteNoisyJpeg(Root + "/Photos/old/x.jpg", 9);

    // Computing changes nothing on the drive, which is why the same file is still there for the
    // real run below.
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
    // The change is made in the subset handed to the engine, not in the library.
    source->GetPictList().GetPict(0)->SetFilesize(3600);
    TDeviceIndexSync engine;
    engine.OpenLibrary = &Library;
    engine.ComputeSync(*source, psp, false, tsmLocalMaster);
    ASSERT_EQ(engine.DeviceMods->GetPictList().Count(), 1);
    // The sort value is written as a date: 3600 bytes become 3600 seconds after 1 January 2000,
    // which is 1/24 of a day.
    EXPECT_DOUBLE_EQ(engine.DeviceMods->GetPictList().GetPict(0)->Data.filedate,
                     EncodeDate(2000, 1, 1) + 1.0 / 24);
    EXPECT_NE(Unpacked(pict.Data.filedate), EncodeDate(2000, 1, 1) + 1.0 / 24)
        << "the library keeps its dates";
}

TEST_F(SyncTest, ResizedCopyOfAnUnchangedFileIsLeftAlone) {
    Device.Settings.ShrinkSize = dszQVGA;
    TPict& pict = AddPic("a.jpg", 1);
    // The file that AddPic registered is replaced by a larger image, so the size and CRC in the
    // library must be taken again or the entry would describe the old file.
    WriteNoisyJpeg(pict.FileName(), 1, 800, 600);
    pict.SetFilesize(QFileInfo(pict.FileName()).size());
    pict.ComputeCrc();
    ASSERT_TRUE(Sync());
    const QString copy = Root + "/Photos/a.jpg";
    // Both are 4:3, so 800 x 600 fills 320 x 240 exactly.
    EXPECT_EQ(QImage(copy).size(), QSize(320, 240));
    // A resized copy whose size happened to equal the source's would make the next check pass
    // without proving anything.
    ASSERT_NE(QFileInfo(copy).size(), Unpacked(pict.Data.filesize));
    EXPECT_FALSE(Compute().GetAnyMods());

    WriteNoisyJpeg(pict.FileName(), 5, 200, 150);
    pict.SetFilesize(QFileInfo(pict.FileName()).size());
    pict.ComputeCrc();
    TDeviceIndexSync& changed = Compute();
    // New contents in the source count as a file change, though the copy on the device is
    // untouched since the first run.
    EXPECT_EQ(ActionCount(*changed.DeviceMods, kSyncRefresh), 1);
}

// ---- Backup devices --------------------------------------------------------------------------------

TEST_F(SyncTest, BackupDeviceGetsFullCopiesAndALibrary) {
    MakeBackupDevice();
    TCvAlbum* trip = AddAlbum("Trip");
    AddPic("a.jpg", 1, trip);
    AddPic("sub/b.jpg", 2, trip);
    Library.AddNewBatch(*LibraryDb->NdxDb, "REMOTE", "card", 45000);
    ASSERT_TRUE(Sync()) << Engine->LastError.toStdString();
    const QStringList files = DeviceFiles();
    ASSERT_EQ(files.size(), 2) << files.join(",").toStdString();
    EXPECT_TRUE(files.at(0).startsWith("Backup/P1/")) << files.at(0).toStdString();
    const QString ndx = Root + "/Backup/Ndx/Am_Ndx.sq3";
    EXPECT_EQ(CountRows(ndx, "pictures"), 2);
    EXPECT_GE(CountRows(ndx, "albums"), 1);
    EXPECT_GE(CountRows(ndx, "album_tree"), 1);
    // The two pictures come from different library folders but share one device folder, P1.
    EXPECT_EQ(CountRows(ndx, "picture_dirs"), 1);
    EXPECT_EQ(CountRows(ndx, "batches"), 1);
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
        // Compute takes the device's state from its database, so a change to the loaded index has
        // to be saved there to have an effect.
        TAmDB db(dbSQLite);
        db.ConnectToDatabases(Device.GetNdxPath(), false);
        onDevice->UpdateInDb(*db.NdxDb);
        (void)index;
    }
    TDeviceIndexSync& twoWay = Compute(tsm2Way);
    // LocalMods holds the changes planned for the library as copies; Library itself is not touched
    // until Sync runs.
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
    // With the time taken from the device's own entry neither side is later, and the rule for ties
    // decides.
    a.Data.mod_dt = Device.Index->GetPictList().LocatePicById(a.Data.picture_id)->Data.mod_dt;
    TDeviceIndexSync& tie = Compute(tsm2Way);
    // The library caption goes to the device as a plain update; a refresh would mean that the
    // picture file counts as changed.
    int updates = 0;
    for (const auto& pict : tie.DeviceMods->GetPictList().Picts()) {
        if (pict->Data.merge == kSyncUpdate) {
            ++updates;
            EXPECT_EQ(pict->caption, "library");
        }
        EXPECT_NE(Unpacked(pict->Data.merge), kSyncRefresh);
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
        // The move leaves pict empty; from here on the entry is reached through the returned
        // pointer.
        TPict* added = Device.Index->AddNewPic(std::move(pict), false);
        TAmDB db(dbSQLite);
        db.ConnectToDatabases(Device.GetNdxPath(), false);
        // The entry needs the device's existing folder id, or it would not lead to the file in
        // Backup/P1.
        added->SetPicDirId(Device.Index->GetPicDirs().GetPicDir(0)->FPicDirId);
        added->SaveToDb(*db.NdxDb);
    }
    // The same extra picture is a removal on the device when the library is master and an addition
    // to the library when the device is.
    EXPECT_EQ(ActionCount(*Compute(tsmLocalMaster).DeviceMods, kSyncRemove), 1);
    EXPECT_EQ(ActionCount(*Compute(tsmDeviceMaster).LocalMods, kSyncAdd), 1);

    // Device master brings it into the library under DevSync, "_01" when the name is taken.
    AmPrefs->ImportFixedPart = Dir.path() + "/imports/";
    // An unrelated file occupies the name, so overwriting it would lose a picture the library does
    // not know.
    WriteNoisyJpeg(Dir.path() + "/imports/DevSync/extra.jpg", 4);
    ASSERT_TRUE(Sync(tsmDeviceMaster)) << Engine->LastError.toStdString();
    TPict* added = Library.GetPictList().LocatePicByName(Dir.path() + "/imports/DevSync/extra_01.jpg");
    ASSERT_TRUE(added);
    EXPECT_EQ(Sql(DeviceNdx(), "select count(*) from pictures where picture_id='" + added->GetIdStr() + "'"),
              "1")
        << "it keeps the device picture's GUID";
    // a.jpg is on both sides already, so the extra picture is the one addition.
    EXPECT_EQ(Library.FPicsAdded, 1);
}

TEST_F(SyncTest, FailedBackupCopyFailsTheDevicePhaseAfterFiveTries) {
    MakeBackupDevice();
    TPict& a = AddPic("a.jpg", 1);
    // The library entry stays while its file goes, so the copy is still planned and fails when it
    // is carried out.
    QFile::remove(a.FileName());
    EXPECT_FALSE(Sync());
    EXPECT_TRUE(Engine->LastError.contains("Error copying image to: ")) << Engine->LastError.toStdString();
    // The device library exists but must not list a picture whose file did not arrive; a row here
    // would make the next run believe the copy is there.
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
        // FAIL records the failure and returns; an exception is the one way to pass.
        FAIL() << "a player computes nothing without its support";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("player support is not installed"));
    }
}

// ---- The decision rules, row by row -----------------------------------------------------------------

namespace {

// Both change indexes as text: albums and pictures in order, with their actions, descriptions,
// destinations and album places.
QString Changes(const TDeviceIndexSync& sync) {
    QStringList lines;
    // The two indexes follow each other with a line of dashes before each, so the same change on
    // the other side gives a different text. The order of entries counts as well.
    for (const TCvIndexFile* index : {sync.LocalMods.get(), sync.DeviceMods.get()}) {
        lines << "--";
        for (int i = 0; i < index->GetAlbums().GetCount(); ++i) {
            const TCvAlbum* album = index->GetAlbums().GetAlbum(i);
            lines << QString("album %1 %2 %3")
                         .arg(album->album_name)
                         .arg(album->MergeAction)
                         .arg(album->MergeDetail);
        }
        for (const auto& pict : index->GetPictList().Picts()) {
            lines << QString("pict %1 -> %2 %3 %4 [%5] %6")
                         .arg(pict->FileName(), pict->GetDestFilename())
                         .arg(pict->Data.merge)
                         .arg(pict->MergeDescr(), pict->GetAlbumIdSeqList(), pict->caption);
        }
    }
    return lines.join('\n');
}

QStringList ChildNames(const TCvGroup& group) {
    QStringList names;
    for (int i = 0; i < group.ChildCount(); ++i) {
        names << group.Child(i)->Name;
    }
    return names;
}

// The album's members in its order, by file name.
QStringList MembersInOrder(const TCvIndexFile& index, const TCvAlbum& album) {
    std::vector<const TPict*> members;
    for (const auto& pict : index.GetPictList().Picts()) {
        if (pict->IsInAlbum(album.AlbumId())) {
            members.push_back(pict.get());
        }
    }
    // Pictures with an equal place keep the order of the picture list, so the result is the same
    // on each run.
    std::stable_sort(members.begin(), members.end(), [&](const TPict* a, const TPict* b) {
        return a->GetAlbumSeq(album.AlbumId()) < b->GetAlbumSeq(album.AlbumId());
    });
    QStringList names;
    for (const TPict* pict : members) {
        names << QFileInfo(pict->FileName()).fileName();
    }
    return names;
}

} // namespace

// Whether a same-GUID pair is a file change: sizes first, then CRCs unless the device has none.
TEST_F(SyncTest, FileChangesFollowSizeAndCrc) {
    MakeBackupDevice();
    TPict& a = AddPic("a.jpg", 1);
    ASSERT_TRUE(Sync());
    // Kept aside because the loop overwrites both values in the library entry.
    const qint32 crc = a.GetCrc();
    const qint64 size = a.Data.filesize;
    struct Case {
        const char* name;
        qint64 librarySize;
        qint32 libraryCrc;
        qint32 deviceCrc;
        quint8 action;
        QString descr;
    };
    // crc ^ 1 flips one bit and so differs from crc whatever its value. The descriptions show
    // which comparison decided: in the last row the size differs while the CRCs agree.
    const std::vector<Case> cases = {
        {"same size and CRC", size, crc, crc, kSyncNone, ""},
        {"same size, other CRC, device CRC 0", size, crc ^ 1, 0, kSyncNone, ""},
        {"same size, other CRC", size, crc ^ 1, crc, kSyncRefresh, "File (CRC) changed"},
        {"other size", size + 1, crc, crc, kSyncRefresh, "File changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The device side is changed in its database and the library side in memory, as Compute
        // reads them from there. The update has no condition because the database holds one
        // picture.
        Sql(DeviceNdx(), QString("update pictures set cur_crc=%1").arg(c.deviceCrc));
        a.SetCrc(c.libraryCrc);
        a.SetFilesize(c.librarySize);
        TDeviceIndexSync& sync = Compute(tsmLocalMaster);
        ASSERT_EQ(sync.DeviceMods->GetPictList().Count(), 1);
        // A pair without a change is still listed, with kSyncNone; the count of 1 in both indexes
        // relies on that.
        const TPict& target = *sync.DeviceMods->GetPictList().GetPict(0);
        EXPECT_EQ(Unpacked(target.Data.merge), c.action);
        EXPECT_EQ(target.MergeDescr(), c.descr);
        EXPECT_EQ(ActionCount(*sync.LocalMods, kSyncNone), 1) << "the library side stays";
    }
}

// A device picture whose GUID changed is found by size, CRC and score, compared like a pair
// with one GUID, and mapped both ways; no second copy is made.
TEST_F(SyncTest, PictureUnderAnotherGuidIsComparedAndMapped) {
    MakeBackupDevice();
    TPict& a = AddPic("a.jpg", 1);
    ASSERT_TRUE(Sync());
    TGUID other;
    NewGuid(other);
    // Device file, size and CRC stay as they were, so they are what is left to recognise the
    // picture by.
    Sql(DeviceNdx(), "update pictures set picture_id='" + GuidToString(other) + "'");
    a.SetCaption("library");
    // A date far ahead makes the library the later side, so two-way mode sends its caption to the
    // device.
    a.Data.mod_dt = EncodeDate(2100, 1, 1);

    TDeviceIndexSync& sync = Compute(tsm2Way);
    EXPECT_EQ(sync.GetDeviceIdFromLocalId(Unpacked(a.Data.picture_id)), other);
    EXPECT_EQ(sync.GetLocalIdFromDeviceId(other), Unpacked(a.Data.picture_id));
    // Two unrelated pictures would call for a copy in one direction or the other; a matched pair
    // must not.
    EXPECT_EQ(ActionCount(*sync.LocalMods, kSyncAdd) + ActionCount(*sync.DeviceMods, kSyncAdd), 0);
    ASSERT_EQ(sync.DeviceMods->GetPictList().Count(), 1);
    const TPict& target = *sync.DeviceMods->GetPictList().GetPict(0);
    // The planned change carries the device's GUID, not the library's, so that it finds the row in
    // the device database.
    EXPECT_EQ(Unpacked(target.Data.picture_id), other);
    EXPECT_EQ(Unpacked(target.Data.merge), kSyncUpdate);
    EXPECT_EQ(target.MergeDescr(), "Caption");

    ASSERT_TRUE(Sync(tsm2Way)) << Engine->LastError.toStdString();
    EXPECT_EQ(DeviceFiles().size(), 1);
    EXPECT_EQ(Sql(DeviceNdx(), "select caption from pictures where picture_id='" + GuidToString(other) + "'"),
              "library");
}

// Albums only one side has, by mode and by the deletions each side recorded.
TEST_F(SyncTest, OneSidedAlbumsByModeAndDeletionRecords) {
    MakeBackupDevice();
    AddPic("a.jpg", 1, AddAlbum("Kept"));
    ASSERT_TRUE(Sync());
    // Added after the sync, so the device does not have it; DevOnly is then written to the device
    // alone.
    TCvAlbum* libOnly = AddAlbum("LibOnly");
    LoadDevice();
    TCvAlbum* devOnly = Device.Index->GetAlbums().Add();
    devOnly->album_name = "DevOnly";
    devOnly->AddRootGroup("DevOnly", gtAll, 0);
    devOnly->mod_dt = 45000;
    InDeviceLibrary([&](TCvDB& db) { devOnly->InsertIntoDb(db); });
    const QString libraryNdx = LibraryDb->GetNdxFilename();
    const QString recordDeletions = QString(
        "insert into deleted_objects (object_id, object_type, delete_dt, object_name) values ('%1', 'A', "
        "45001, '%2')");
    // An id that belongs to no album, so DevOnly's deletion record can match by name alone; its
    // lower case shows that case is ignored.
    TGUID gone;
    NewGuid(gone);

    struct Case {
        const char* name;
        TSyncMode mode;
        bool recorded; // the device recorded LibOnly's deletion, the library DevOnly's (by name)
        quint8 libOnlyOnLibrary, libOnlyOnDevice, devOnlyOnLibrary, devOnlyOnDevice;
    };
    // In two-way mode an album on one side is copied over unless the other side recorded its
    // deletion, which removes it instead. The device master gives the same result with and without
    // records: LibOnly goes and DevOnly is added.
    const std::vector<Case> cases = {
        {"two-way", tsm2Way, false, kSyncNone, kSyncAdd, kSyncAdd, kSyncNone},
        {"two-way, deletions recorded", tsm2Way, true, kSyncRemove, kSyncNone, kSyncNone, kSyncRemove},
        {"library master, deletions recorded", tsmLocalMaster, true, kSyncNone, kSyncAdd, kSyncNone,
         kSyncRemove},
        {"device master", tsmDeviceMaster, false, kSyncRemove, kSyncNone, kSyncAdd, kSyncNone},
        {"device master, deletions recorded", tsmDeviceMaster, true, kSyncRemove, kSyncNone, kSyncAdd,
         kSyncNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Records of the row before, or of the first sync, would change the outcome of this one.
        Sql(DeviceNdx(), "delete from deleted_objects");
        Sql(libraryNdx, "delete from deleted_objects");
        if (c.recorded) {
            Sql(DeviceNdx(), recordDeletions.arg(libOnly->GetAlbumIdStr(), "LibOnly"));
            Sql(libraryNdx, recordDeletions.arg(GuidToString(gone), "devonly"));
        }
        TDeviceIndexSync& sync = Compute(c.mode);
        // An album that is missing gives -1, which equals no expected action, so the unchanged
        // ones must be listed in the index as well.
        const auto action = [](const TCvIndexFile& index, const QString& name) {
            const TCvAlbum* album = AlbumNamed(index, name);
            return album ? int(album->MergeAction) : -1;
        };
        EXPECT_EQ(action(*sync.LocalMods, "LibOnly"), c.libOnlyOnLibrary);
        EXPECT_EQ(action(*sync.DeviceMods, "LibOnly"), c.libOnlyOnDevice);
        EXPECT_EQ(action(*sync.LocalMods, "DevOnly"), c.devOnlyOnLibrary);
        EXPECT_EQ(action(*sync.DeviceMods, "DevOnly"), c.devOnlyOnDevice);
        EXPECT_EQ(action(*sync.DeviceMods, "Kept"), kSyncNone);
    }
}

// Recomputing with another mode or keep setting gives what a first computation gives.
TEST_F(SyncTest, RecomputeEqualsAFirstCompute) {
    MakeBackupDevice();
    TCvAlbum* trip = AddAlbum("Trip");
    TPict& a = AddPic("a.jpg", 1, trip);
    AddPic("b.jpg", 2, trip);
    ASSERT_TRUE(Sync());
    // Differences both ways: a caption, a library-only and a device-only picture, an album
    // renamed on the device.
    a.SetCaption("library");
    a.Data.mod_dt = EncodeDate(2100, 1, 1);
    AddPic("c.jpg", 3, trip);
    const QString extra = Root + "/Backup/P1/extra.jpg";
    WriteNoisyJpeg(extra, 8);
    LoadDevice();
    InDeviceLibrary([&](TCvDB& db) {
        auto pict = TPict::CreateWithInit(extra);
        pict->SetFilesize(QFileInfo(extra).size());
        pict->ComputeCrc();
        TPict* added = Device.Index->AddNewPic(std::move(pict), false);
        added->SetPicDirId("P1");
        added->SaveToDb(db);
        TCvAlbum* album = AlbumNamed(*Device.Index, "Trip");
        album->album_name = "Journey";
        album->mod_dt = EncodeDate(2100, 1, 1);
        album->UpdateInDb(db);
    });
    const std::vector<TSyncMode> modes = {tsmLocalMaster, tsm2Way, tsmDeviceMaster};
    for (TSyncMode mode : modes) {
        // Kept as text, because the next computation replaces what the engine holds.
        const QString first = Changes(Compute(mode));
        // The start mode runs through the target as well, so recomputing in the same mode is
        // covered: nine combinations in total.
        for (TSyncMode before : modes) {
            SCOPED_TRACE(QString("mode %1 after %2").arg(int(mode)).arg(int(before)).toStdString());
            Compute(before).ChangeSyncAndRecompute(mode, false);
            EXPECT_EQ(Changes(*Engine).toStdString(), first.toStdString());
        }
    }

    // A display device, keeping extra pictures or not.
    Device.Settings.BackupDevice = false;
    Device.Settings.DisplayDevice = true;
    Device.Settings.DisplayPath = "Photos";
    Device.Settings.DispFnameFmt = "<ALBUMGRP>\\<FileName>";
    // Without a file the library does not know, keeping and dropping would give the same changes.
    WriteNoisyJpeg(Root + "/Photos/old/x.jpg", 9);
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep" : "drop");
        const QString first = Changes(Compute(tsmLocalMaster, keep));
        // Starts with the opposite setting, so a leftover from the first computation would show in
        // the text.
        Compute(tsmLocalMaster, !keep).ChangeSyncAndRecompute(tsmLocalMaster, keep);
        EXPECT_EQ(Changes(*Engine).toStdString(), first.toStdString());
    }
}

// The winning side's sub-album tree: order, new and removed sub-albums, each way.
TEST_F(SyncTest, SubAlbumTreesFollowTheWinner) {
    MakeBackupDevice();
    TCvAlbum* trip = AddAlbum("Trip");
    TCvGroup* all = trip->GetAllGroup();
    TCvGroup* day1 = all->CreateChildGroup("Day1", 0);
    all->CreateChildGroup("Day2", 1);
    AddPic("a.jpg", 1, trip).AddToGroup(day1->GetId());
    ASSERT_TRUE(Sync());

    // The library moves Day2 first and adds Day3 with a picture the device already has.
    all->MoveChild(1, 0);
    // The order is now Day2, Day1, Day3, with a.jpg in Day1 and Day3.
    Library.GetPictList().GetPict(0)->AddToGroup(all->CreateChildGroup("Day3", 2)->GetId());
    TDeviceIndexSync& first = Compute(tsmLocalMaster);
    TCvAlbum* copy = AlbumNamed(*first.DeviceMods, "Trip");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->MergeAction, kSyncUpdate);
    EXPECT_EQ(copy->MergeDetail, "Update album structure (groups)");
    EXPECT_EQ(ChildNames(*copy->GetAllGroup()), (QStringList{"Day2", "Day1", "Day3"}));
    ASSERT_TRUE(Sync()) << Engine->LastError.toStdString();
    LoadDevice();
    EXPECT_EQ(ChildNames(*AlbumNamed(*Device.Index, "Trip")->GetAllGroup()),
              (QStringList{"Day2", "Day1", "Day3"}));
    const TCvGroup* day3 = AlbumNamed(*Device.Index, "Trip")->GetAllGroup()->Child(2);
    // The new sub-album and the picture's place in it arrive together; a second run is not needed
    // to link them.
    EXPECT_TRUE(Device.Index->GetPictList().GetPict(0)->IsInGroup(day3->GetId())) << "in one sync";
    EXPECT_FALSE(Compute().GetAnyMods()) << Changes(*Engine).toStdString();

    // A sub-album removed in the library goes from the device too.
    all->DeleteChild(all->Child(1));
    // Child 1 is Day1 after the move, so Day2 and Day3 remain. This is computed but not synced,
    // which leaves Day1 on the device for the next step.
    TDeviceIndexSync& removed = Compute(tsmLocalMaster);
    EXPECT_EQ(ChildNames(*AlbumNamed(*removed.DeviceMods, "Trip")->GetAllGroup()),
              (QStringList{"Day2", "Day3"}));

    // Two-way with a later device album: the device's tree comes to the library.
    LoadDevice();
    InDeviceLibrary([&](TCvDB& db) {
        TCvAlbum* album = AlbumNamed(*Device.Index, "Trip");
        album->GetAllGroup()->CreateChildGroup("Day0", 0);
        album->mod_dt = EncodeDate(2100, 1, 1);
        album->UpdateInDb(db);
    });
    TDeviceIndexSync& twoWay = Compute(tsm2Way);
    TCvAlbum* local = AlbumNamed(*twoWay.LocalMods, "Trip");
    EXPECT_EQ(local->MergeAction, kSyncUpdate);
    // Day0 was inserted at the front of the device's Day2, Day1, Day3, and the whole tree is taken
    // over, so Day1, which the library has deleted, comes back.
    EXPECT_EQ(ChildNames(*local->GetAllGroup()), (QStringList{"Day0", "Day2", "Day1", "Day3"}));
    EXPECT_EQ(AlbumNamed(*twoWay.DeviceMods, "Trip")->MergeAction, kSyncNone);
}

// The order of pictures in an album and of the albums themselves follows the later side.
TEST_F(SyncTest, AlbumOrderFollowsTheLaterSide) {
    MakeBackupDevice();
    TCvAlbum* trip = AddAlbum("Trip");
    AddAlbum("Zoo");
    TPict& a = AddPic("a.jpg", 1, trip);
    TPict& b = AddPic("b.jpg", 2, trip);
    TPict& c = AddPic("c.jpg", 3, trip);
    ASSERT_TRUE(Sync());

    // The library puts c first and is the later side.
    c.SetAlbumSeq(trip->AlbumId(), 0);
    trip->mod_dt = EncodeDate(2100, 1, 1);
    TDeviceIndexSync& library = Compute(tsm2Way);
    // c moving to the front shifts a and b by one, so three pictures need a new place.
    EXPECT_EQ(ActionCount(*library.DeviceMods, kSyncUpdate), 3);
    EXPECT_EQ(library.DeviceMods->GetPictList().GetPict(0)->MergeDescr(), "Position in album: Trip");
    ASSERT_TRUE(Sync(tsm2Way)) << Engine->LastError.toStdString();
    LoadDevice();
    EXPECT_EQ(MembersInOrder(*Device.Index, *AlbumNamed(*Device.Index, "Trip")),
              (QStringList{"c.jpg", "a.jpg", "b.jpg"}));
    // Positions written by the sync must read back as equal, or each run would reorder again.
    EXPECT_FALSE(Compute(tsm2Way).GetAnyMods()) << Changes(*Engine).toStdString();

    // The device puts b first later than the library changed anything.
    LoadDevice();
    InDeviceLibrary([&](TCvDB& db) {
        TCvAlbum* album = AlbumNamed(*Device.Index, "Trip");
        for (const auto& pict : Device.Index->GetPictList().Picts()) {
            if (pict->FileName().endsWith("b.jpg")) {
                // -1 sorts before the existing places, so c, a, b becomes b, c, a.
                pict->SetAlbumSeq(album->AlbumId(), -1);
                pict->MarkModified();
                pict->SaveToDb(db);
            }
        }
        // Has to be later than the 2100 given to the library's album above.
        album->mod_dt = EncodeDate(2200, 1, 1);
        album->UpdateInDb(db);
    });
    TDeviceIndexSync& device = Compute(tsm2Way);
    EXPECT_EQ(ActionCount(*device.LocalMods, kSyncUpdate), 3);
    ASSERT_TRUE(Sync(tsm2Way)) << Engine->LastError.toStdString();
    EXPECT_EQ(MembersInOrder(Library, *trip), (QStringList{"b.jpg", "c.jpg", "a.jpg"}));
    (void)a;
    (void)b;

    // The album list: the library moves Zoo first and is the later side.
    Library.GetAlbums().Move(Library.GetAlbums().IndexOf(AlbumNamed(Library, "Zoo")), 0);
    // The album list has a time of its own, apart from those of its albums; this one makes the
    // library the later side for the order.
    Library.GetAlbums().ModDt = EncodeDate(2300, 1, 1);
    TDeviceIndexSync& albums = Compute(tsm2Way);
    QStringList order;
    QStringList details;
    for (int i = 0; i < albums.DeviceMods->GetAlbums().GetCount(); ++i) {
        order << albums.DeviceMods->GetAlbums().GetAlbum(i)->album_name;
        details << albums.DeviceMods->GetAlbums().GetAlbum(i)->MergeDetail;
    }
    EXPECT_EQ(order, (QStringList{"Zoo", "Trip"}));
    EXPECT_TRUE(details.contains("Reorder")) << details.join("|").toStdString();
}
