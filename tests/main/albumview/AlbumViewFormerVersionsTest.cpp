// Taking over a former version's per-folder files and the clean-up after a schema upgrade.
#include "main/albumview/AlbumViewFormerVersions.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/LibSQLite.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "QueryRows.h"
#include "common/TestSupport.h"
#include "platform/registry/RegistryStore.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

// Exercises the take-over of a former version's library: finding its index and thumbnail files,
// joining its albums and pictures into the current index, copying its thumbnails into the
// database, and the clean-up steps chosen by the former schema version. The fixture keeps the
// registry files and one online watch folder, P1, inside a temporary directory and gives each test
// an empty index. Tests that need a database open it themselves, through OpenDb or as a local
// TAmDB; the others work on indexes in memory and files on disk.
class FormerVersionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegistryStore::SetDefaultFiles(Dir.path() + "/user.ini", Dir.path() + "/machine.ini");
        // The trailing slash is part of the value: the tests build and compare file names as Pics
        // + name.
        Pics = Dir.path() + "/pics/";
        QDir().mkpath(Pics);
        TPicDir* dir = Index.GetPicDirs().AddPicDir("P1", ComputerName);
        dir->FPath = Pics;
        dir->FOnline = true;
    }
    // Runs before the members are destroyed, so the default registry files are reset while Dir
    // still exists.
    void TearDown() override { RegistryStore::SetDefaultFiles({}, {}); }

    // The fixture owns the database. A second call in the same test would destroy the first one
    // and leave references to it dangling.
    TAmDB& OpenDb() {
        Db = std::make_unique<TAmDB>(dbSQLite);
        Db->ConnectToDatabases(Dir.path() + "/Library", false);
        return *Db;
    }
    // The path is relative to Dir and not to Pics, so a test can also create files outside the
    // watch folder. The content is a single byte, enough for checks that a file exists but not for
    // decoding a picture.
    QString Touch(const QString& relative) {
        const QString file = Dir.path() + "/" + relative;
        EXPECT_TRUE(testsupport::writeFile(file, "x"));
        return file;
    }
    static TPict* AddPicture(TCvIndexFileBC& index, const QString& file) {
        return index.AddNewPic(TPict::CreateWithInit(file), false);
    }
    // The root group bears the album's name and is what the tests later reach through GetAllGroup,
    // to hang sub-albums or audio on it.
    static TCvAlbum* AddAlbum(TCvIndexFileBC& index, const QString& name, bool smart = false) {
        TCvAlbum* album = index.GetAlbums().Add();
        album->SetName(name);
        album->is_smart = smart;
        album->AddRootGroup(name, gtAll, -1);
        return album;
    }

    // Members are destroyed in reverse order: Db goes first, then Index, and the directory is
    // removed last, after the database in it has been let go.
    QTemporaryDir Dir;
    QString Pics;
    TCvIndexFile Index;
    std::unique_ptr<TAmDB> Db;
};

TEST_F(FormerVersionsTest, FindOldNdxFileIgnoresTheCaseOfNamesWrittenOnWindows) {
    struct Case {
        const char* Name;
        QStringList Files;
        const char* Expected;
    };
    const Case cases[] = {
        {"binary", {"Ndx/corvane.cnx"}, "Ndx/corvane.cnx"},
        {"xml in other case", {"NDX/Corvane.XML"}, "NDX/Corvane.XML"},
        {"binary before xml", {"ndx/CORVANE.cnx", "ndx/corvane.xml"}, "ndx/CORVANE.cnx"},
        {"none", {"Ndx/other.cnx"}, ""},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so that a file of an earlier case cannot be found by a later
        // one.
        QTemporaryDir folder;
        for (const QString& file : c.Files) {
            ASSERT_TRUE(testsupport::writeFile(folder.path() + "/" + file, "x"));
        }
        // An empty Expected means that nothing is found: the result must then be an empty string,
        // not the folder path with a slash. Otherwise the name must come back in the letter case
        // it has on disk.
        const QString expected = *c.Expected ? folder.path() + "/" + c.Expected : QString();
        EXPECT_EQ(FindOldNdxFile(folder.path()), expected) << c.Name;
    }
    EXPECT_EQ(FindOldNdxFile(QString()), QString());
    QTemporaryDir folder;
    ASSERT_TRUE(testsupport::writeFile(folder.path() + "/nDx/AmThumbs.CVD", "TTU"));
    EXPECT_EQ(FindOldThumbnailFile(folder.path()), folder.path() + "/nDx/AmThumbs.CVD");
}

TEST_F(FormerVersionsTest, OldSystemAndSampleAlbumsAreRecognisedByKindAndName) {
    struct Case {
        const char* Name;
        bool Smart;
        bool WithCriteria;
        TPictAttrType GroupBy;
        bool OldSystem;
        bool Sample;
    };
    const Case cases[] = {
        {"Pictures not in albums", true, true, atNone, true, false},
        {"Trips", true, true, atPicDate, false, false},
        {"All by Date", true, false, atPicDate, true, true},
        {"All by Rating", true, false, atRating, true, true},
        {"ALL BY KEYWORDS", true, false, atKeyword, true, true},
        {"By camera", true, false, atCameraModel, false, false},
        {"All by Date", false, false, atNone, false, false},
    };
    for (const Case& c : cases) {
        TCvAlbum* album = AddAlbum(Index, c.Name, c.Smart);
        album->smart_grp_by = c.GroupBy;
        // Every album gets a filter object, so a case without criteria has an empty filter and not
        // a null one.
        album->FSmartFilter = std::make_unique<TPicFilter>();
        if (c.WithCriteria) {
            album->FSmartFilter->AddCriteria(fdcRating, fdoIs, "3");
        }
        EXPECT_EQ(IsAlbumOldSystemAlbum(*album), c.OldSystem) << c.Name;
    }
    // All seven albums of the loop are still in Index. The three smart ones grouped by date,
    // rating and keyword go; "Pictures not in albums" stays although it counts as an old system
    // album, and the second "All by Date" stays because it is not smart.
    RemoveOldSmapleSmartAlbums(Index);
    QStringList left;
    for (int i = 0; i < Index.GetAlbums().GetCount(); ++i) {
        left << Index.GetAlbums().GetAlbum(i)->album_name;
    }
    EXPECT_EQ(left, QStringList({"Pictures not in albums", "Trips", "By camera", "All by Date"}));
}

TEST_F(FormerVersionsTest, FixOlderNdxDataGivesSmartFiltersNewIdsAndMarksThemChanged) {
    TCvAlbum* smart = AddAlbum(Index, "Best", true);
    smart->FSmartFilter = std::make_unique<TPicFilter>();
    const TGUID oldId = smart->FSmartFilter->GetFiltId();
    // The marks are cleared after the set-up, so that a mark seen below can only come from
    // FixOlderNdxData.
    smart->FSmartFilter->SetModified(false);
    smart->SetModified(false);
    TCvAlbum* plain = AddAlbum(Index, "Plain");
    plain->SetModified(false);

    FixOlderNdxData(Index);
    EXPECT_NE(smart->FSmartFilter->GetFiltId(), oldId);
    // A cleared id would also differ from the old one, hence the separate check for null.
    EXPECT_FALSE(IsNullGuid(smart->FSmartFilter->GetFiltId()));
    EXPECT_TRUE(smart->FSmartFilter->GetModified());
    EXPECT_TRUE(smart->GetModified());
    EXPECT_FALSE(plain->GetModified());
}

// A library with "Trips" (sub-album "Rome") and a legacy index with its own "Trips" (other GUID,
// sub-album "Rome"), a new album and an old system album.
TEST_F(FormerVersionsTest, MergeJoinsAlbumsByNameAndTakesOnlyExistingPicturesOfWatchFolders) {
    TCvAlbum* trips = AddAlbum(Index, "Trips");
    TCvGroup* rome = trips->GetAllGroup()->CreateChildGroup("Rome", -1);
    TPict* known = AddPicture(Index, Touch("pics/known.jpg"));

    TCvIndexFile old;
    TCvAlbum* oldTrips = AddAlbum(old, "Trips");
    TCvGroup* oldRome = oldTrips->GetAllGroup()->CreateChildGroup("Rome", -1);
    TCvAlbum* family = AddAlbum(old, "Family");
    TCvAlbum* bySystem = AddAlbum(old, "All by Date", true);
    bySystem->smart_grp_by = atPicDate;
    // Each legacy picture is put into both albums and the sub-album, so one picture shows both
    // outcomes: ids of "Trips" and "Rome" must be translated to those of the current library,
    // while those of "Family" can stay.
    const auto oldPicture = [&](const QString& file) {
        TPict* pict = old.GetPictList().AddPictToLists(TPict::CreateWithInit(file));
        pict->AddToAlbum(oldTrips->AlbumId(), 1);
        pict->AddToGroup(oldRome->Id);
        pict->AddToAlbum(family->AlbumId(), 2);
        pict->SetCaption("old caption");
        return pict;
    };
    // The same file is already in Index, so this record has to be joined to the existing one
    // instead of adding a second.
    oldPicture(known->FileName());
    oldPicture(Touch("pics/new.jpg"));
    // This file is never created, the next one exists but is marked deleted, and the last one
    // exists outside the watch folder; none of the three may be taken.
    oldPicture(Pics + "gone.jpg");
    oldPicture(Touch("pics/deleted.jpg"))->SetDeleted(true);
    oldPicture(Touch("elsewhere/outside.jpg"));
    // Recorded on Windows under another folder; the files now lie beside the legacy index.
    old.FPicDir = "C:\\Photos\\";
    // The part equal to FPicDir is exchanged for the folder given to MergeOldIndex:
    // C:\Photos\moved.jpg becomes Pics + "moved.jpg", which the next line creates.
    oldPicture("C:\\Photos\\moved.jpg");
    Touch("pics/moved.jpg");

    MergeOldIndex(Index, old, Pics);

    TCvAlbums& albums = Index.GetAlbums();
    ASSERT_EQ(albums.GetCount(), 2) << "Trips is there already; the old system album stays behind";
    TCvAlbum* copied = albums.FindAlbumByName("Family");
    ASSERT_NE(copied, nullptr);
    // The copied album keeps its GUID, so the memberships recorded in the legacy pictures still
    // point to it.
    EXPECT_EQ(copied->AlbumId(), family->AlbumId());

    TPictList& pictures = Index.GetPictList();
    // Of six legacy pictures, known.jpg joins its existing record and new.jpg and moved.jpg are
    // added: three in all.
    ASSERT_EQ(pictures.Count(), 3);
    EXPECT_NE(pictures.LocatePicByName(Pics + "moved.jpg"), nullptr);
    TPict* added = pictures.LocatePicByName(Pics + "new.jpg");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->caption, "old caption");
    EXPECT_TRUE(added->rebuild_sw) << "its thumbnail is built again";
    for (TPict* pict : {known, added}) {
        EXPECT_TRUE(pict->IsInAlbum(trips->AlbumId())) << pict->FileName().toStdString();
        // The legacy id of "Trips" belongs to no album of this index; a membership left under it
        // would lead nowhere.
        EXPECT_FALSE(pict->IsInAlbum(oldTrips->AlbumId())) << pict->FileName().toStdString();
        EXPECT_TRUE(pict->IsInGroup(rome->Id)) << pict->FileName().toStdString();
        EXPECT_TRUE(pict->IsInAlbum(family->AlbumId())) << pict->FileName().toStdString();
    }
}

// The legacy thumbnail file: "TTU", then records "TS0", a little-endian length and the bitmap.
TEST_F(FormerVersionsTest, CopyOldThumbnailsKeepsWhatWasCopiedWhenSkipped) {
    TAmDB& db = OpenDb();
    QByteArray file("TTU");
    for (int i = 0; i < 3; ++i) {
        TPict* pict = AddPicture(Index, Touch(QString("pics/%1.jpg").arg(i)));
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
        // The position is taken before the record is appended, so it points at the "TS0" tag. The
        // first is 3, just after "TTU"; with a bitmap of n bytes the second is 3 + 3 + 4 + n.
        pict->SetThumbPos(file.size());
        file += "TS0";
        // The length counts the bitmap alone, without the tag and the four length bytes.
        const qint32 length = qToLittleEndian(qint32(bytes.size()));
        file += QByteArray(reinterpret_cast<const char*>(&length), 4) + bytes;
    }
    const QString thumbFile = Pics + "Ndx/amthumbs.cvd";
    ASSERT_TRUE(testsupport::writeFile(thumbFile, file));

    QStringList tasks;
    int position = 0;
    TUpgradeProgress progress;
    progress.SetTask = [&](const QString& task) { tasks << task; };
    progress.SetPosition = [&](int p) { position = p; };
    // Asks to skip once position 2 has been reported, which leaves the third picture uncopied.
    progress.Aborted = [&] { return position == 2; };
    EXPECT_EQ(CopyOldThumbnails(Index, thumbFile, *db.ThumbsDb, progress), 2);
    // The finishing step is announced after a skip as well, since the two copied thumbnails still
    // have to be committed.
    EXPECT_EQ(tasks,
              QStringList({"Copying thumbnails.  Please wait...", "Finishing upgrade.  Please wait..."}));
    EXPECT_FALSE(db.ThumbsDb->InTransaction()) << "committed";
    EXPECT_EQ(QueryRows(*db.ThumbsDb, "select count(*) from thumbnails"), QStringList({"2"}));
    EXPECT_EQ(Index.GetPictList().ThumbnailCacheFile(), nullptr) << "the legacy file is closed";

    // A missing file gives 0, here with a progress object that has no callbacks set.
    EXPECT_EQ(CopyOldThumbnails(Index, Pics + "Ndx/none.cvd", *db.ThumbsDb, {}), 0);
}

// A former version's index as our own writer makes it, binary or XML, under a folder name in
// the letter case Windows left.
TEST_F(FormerVersionsTest, LegacyIndexOfOurWriterIsMergedWhateverItsFormAndCase) {
    struct Case {
        const char* Relative;
        // Handed to SaveIndexFile: 0 writes the binary form, 1 the XML form.
        int Mode;
    };
    for (const Case c : {Case{"Ndx/corvane.cnx", 0}, Case{"NDX/Corvane.xml", 1}}) {
        SCOPED_TRACE(c.Relative);
        QTemporaryDir folder;
        const QString base = folder.path() + "/";
        // The picture file has to exist, because the merge leaves out pictures whose file is gone.
        ASSERT_TRUE(testsupport::writeFile(base + "x.jpg", "x"));
        TCvIndexFile legacy;
        legacy.FPicDir = base;
        TCvAlbum* album = AddAlbum(legacy, "Family");
        TPict* pict = legacy.GetPictList().AddPictToLists(TPict::CreateWithInit(base + "x.jpg"));
        pict->AddToAlbum(album->AlbumId(), 1);
        pict->SetCaption("from the former version");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(base + c.Relative).path()));
        ASSERT_TRUE(legacy.SaveIndexFile(base + c.Relative, c.Mode));

        TCvIndexFile index;
        // The new index needs an online watch folder that covers the legacy pictures; those
        // outside one are not merged.
        TPicDir* dir = index.GetPicDirs().AddPicDir("P1", ComputerName);
        dir->FPath = base;
        dir->FOnline = true;
        const QString found = FindOldNdxFile(folder.path());
        ASSERT_EQ(found, base + c.Relative);
        MergeIndexFiles(index, found);
        TPict* merged = index.GetPictList().LocatePicByName(base + "x.jpg");
        ASSERT_NE(merged, nullptr);
        EXPECT_EQ(merged->caption, "from the former version");
        TCvAlbum* family = index.GetAlbums().FindAlbumByName("Family");
        ASSERT_NE(family, nullptr);
        EXPECT_TRUE(merged->IsInAlbum(family->AlbumId()));
    }
}

TEST_F(FormerVersionsTest, UpgradeCleanupRunsTheStepsOfTheFormerVersion) {
    struct Case {
        const char* From;
        bool ClearsGps;
        bool AddsLocations;
        bool DeletesPathless;
        bool RewritesRows;
    };
    const Case cases[] = {
        {"6.0", true, true, true, true},       {"6.0.1", false, true, true, true},
        {"6.0.2.1", false, false, true, true}, {"6.0.5.1", false, false, false, true},
        {"7.0.1", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.From);
        QTemporaryDir folder;
        TAmDB db(dbSQLite);
        db.ConnectToDatabases(folder.path(), false);
        TCvIndexFile index;
        TCvDB& ndx = *db.NdxDb;
        // A row without a watch folder and without a record in the index, which only the deletion
        // of such rows can remove.
        ndx.ExecSQL("insert into pictures (picture_id, picdir_id, filename) values "
                    "('{00000000-0000-0000-0000-0000000000AA}', '', 'lost.jpg')");
        TPict* far = index.GetPictList().AddPictToLists(TPict::CreateWithInit("/p/far.jpg"));
        // All three values at 4000 are what the GPS step resets. The other picture has 4000 only
        // in latitude and longitude, and its altitude of 100 must survive in every case.
        far->gps_latitude = far->gps_longitude = far->gps_altitude = 4000;
        TPict* high = index.GetPictList().AddPictToLists(TPict::CreateWithInit("/p/high.jpg"));
        // With a watch folder id these two rows are not caught by the deletion of pathless rows.
        far->picdir_id = high->picdir_id = "P1";
        high->gps_latitude = high->gps_longitude = 4000;
        high->gps_altitude = 100;
        for (TPict* pict : {far, high}) {
            ndx.ExecSQL(pict->GetSQLInsert(ndx), pict->GetMetadataStream());
            // Cleared so that GetModified below tells whether the clean-up itself changed the
            // picture.
            pict->SetModified(false);
        }
        const QString highRow = " where picture_id = " + ndx.QuotedString(high->GetIdStr());
        // Only the row gets this caption; the record in memory keeps its empty one. A rewrite from
        // memory therefore turns "stale" into "", even for a picture that is not marked changed.
        ndx.ExecSQL("update pictures set caption = 'stale'" + highRow);
        bool locationsSaved = false;

        RunUpgradeCleanup(index, ndx, c.From, [&] { locationsSaved = true; });
        EXPECT_EQ(far->gps_altitude == 0, c.ClearsGps);
        EXPECT_EQ(far->GetModified(), c.ClearsGps);
        EXPECT_EQ(high->gps_altitude, 100);
        TCvAlbumTreeNode* node = index.GetAlbums().LocateAlbumTreeNodeByType(fntSystem);
        EXPECT_EQ(node != nullptr, c.AddsLocations);
        if (node) {
            EXPECT_EQ(node->name, "Locations");
            EXPECT_EQ(node->node_pos, 7);
            EXPECT_EQ(node->image_index, 39);
            EXPECT_EQ(node->smart_grp_by, atGPSLocation);
            // A second run from the same version must find the node and not add another; it also
            // passes an empty callback for saving the locations.
            RunUpgradeCleanup(index, ndx, c.From, {});
            EXPECT_EQ(index.GetAlbums().TreeNodeCount(), 1) << "added once";
        }
        EXPECT_EQ(QueryRows(ndx, "select count(*) from pictures where picdir_id = ''"),
                  QStringList(c.DeletesPathless ? "0" : "1"));
        EXPECT_EQ(QueryRows(ndx, "select caption from pictures" + highRow),
                  QStringList(c.RewritesRows ? "" : "stale"));
        EXPECT_EQ(locationsSaved, c.RewritesRows);
    }
}

TEST_F(FormerVersionsTest, RewriteAllRowsLeavesAReadOnlyLibraryAlone) {
    TAmDB& db = OpenDb();
    TPict* pict = AddPicture(Index, Touch("pics/a.jpg"));
    db.NdxDb->ExecSQL(pict->GetSQLInsert(*db.NdxDb), pict->GetMetadataStream());
    // The caption in memory stays empty, so a rewrite would show as a lost "kept".
    db.NdxDb->ExecSQL("update pictures set caption = 'kept'");
    // Set only after the row is prepared, since the statements above have to write.
    db.NdxDb->SetReadOnly(true);
    RewriteAllRows(Index, *db.NdxDb);
    EXPECT_EQ(QueryRows(*db.NdxDb, "select caption from pictures"), QStringList("kept"));
}

TEST_F(FormerVersionsTest, AudioFilesOfADiscMoveToItsMusicFolder) {
    TCvAlbum* album = AddAlbum(Index, "Show");
    // A path with backslashes, from which only song.mp3 may be kept, whatever separator the
    // running platform uses.
    album->GetAllGroup()->Show.Audio = "C:\\Users\\me\\Music\\song.mp3";
    TCvAlbum* silent = AddAlbum(Index, "Silent");
    MoveAlbumAudioToDisc(Index, "/media/disc/");
    EXPECT_EQ(album->GetAllGroup()->Show.Audio, "/media/disc/music/song.mp3");
    // An album without audio stays without it and does not end up with the bare music folder as
    // its file.
    EXPECT_EQ(silent->GetAllGroup()->Show.Audio, "");
}

} // namespace
