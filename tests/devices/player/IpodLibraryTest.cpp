// The device operations on a player's photo store, on a fake player drive: updating it from a
// device index with merge actions, reading it back as an index, resetting it, and computing
// the changes a display sync hands to the update.
#include "PlayerFixtures.h"
#include "common/TestSupport.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "common/PackedField.h"
#include "devices/player/IpodDisplaySync.h"

#include <gtest/gtest.h>

#include <QDirIterator>

#include <csignal>
#include <sys/resource.h>

using namespace player;

namespace {

class IpodLibraryTest : public ::testing::Test {
protected:
    // Declared first, so the drive outlives the device and the index, which refer to files on it.
    TFakePlayer fake;
    TIpodDevice device;
    TCvIndexFile index;
    int seed = 0;

    void SetUp() override {
        // The device calls this while it updates. A device made separately for an update needs a
        // callback of its own, as the failure tests show.
        device.ProcessMessages = [] {};
    }

    // A library picture with a merge action, dated 1 July 2009 + day.
    TPict* Pict(const QString& name, quint8 action, int day = 0, const QString& dest = {}) {
        // Colours rotate so that neighbouring pictures differ in content; the sixth one is red
        // again.
        const QColor colors[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan};
        const QString file = fake.Picture(name, 640, 480, colors[seed++ % 5]);
        std::unique_ptr<TPict> made = TPict::CreateWithInit(file);
        made->SetFilesize(QFileInfo(file).size());
        made->SetPictDate(EncodeDate(2009, 7, 1 + day));
        // As the tests below use them, 1 adds a picture, 2 keeps it, 3 removes it, 5 renders it
        // again and 0 leaves it alone.
        made->Data.merge = action;
        // Without a destination name the picture is not copied at full resolution, even by an
        // update that makes copies.
        if (!dest.isEmpty()) {
            made->SetDestFilename(dest);
        }
        // The index takes ownership; the pointer handed back does not own the picture and is good
        // only while the picture stays in the list.
        return index.GetPictList().AddPictToLists(std::move(made));
    }
    TCvAlbum* Album(const QString& name, quint8 action, const std::vector<TPict*>& members) {
        TCvAlbum* album = index.GetAlbums().Add();
        album->SetName(name);
        album->AddRootGroup(name, gtAll, -1);
        album->MergeAction = action;
        // Members are numbered 1, 2, 3 in the order given, and the player's album is written in
        // that order, not by identifier.
        float seq = 1;
        for (TPict* pict : members) {
            pict->AddToAlbum(album->AlbumId(), seq++);
        }
        return album;
    }
    QString FullRes(const QString& date, const QString& name) const {
        return fake.Photos() + "Full Resolution/" + date + "/" + name;
    }
    // The player as a fresh reader sees it.
    std::unique_ptr<TIpodDevice> Reread() const {
        // A new device carries nothing over from the one that wrote, so what it shows must have
        // come from the drive.
        auto read = std::make_unique<TIpodDevice>();
        read->LoadIndex(fake.Root());
        return read;
    }
    static QStringList Names(const TIpodPlaylist& playlist) {
        QStringList ids;
        for (const TIpodImage* image : playlist.Images) {
            // Keeps the playlist's order, so a comparison also checks the sequence; a test that
            // does not care sorts the result first.
            ids << QString::number(image->Id);
        }
        return ids;
    }
};

TEST_F(IpodLibraryTest, AnUpdateWritesPicturesAlbumsRenderingsAndCopiesMasterFirst) {
    TPict* a = Pict("a.jpg", 1, 0, FullRes("2009/07/01", "a.jpg"));
    TPict* b = Pict("b.jpg", 1, 1);
    TPict* c = Pict("c.jpg", 1, 2, FullRes("2009/07/03", "c.jpg"));
    Pict("clip.avi", 1); // never sent: not a picture file
    Album("Trip", kMergeAdd, {c, a});
    // Taken before the update, because the update changes the picture's name to that of its
    // full-resolution file.
    const QString aSource = a->FileName();

    device.UpdateIpod(index, fake.Root(), true);

    EXPECT_EQ(index.FPicsAdded, 3);
    EXPECT_TRUE(QFile::exists(FullRes("2009/07/01", "a.jpg")));
    EXPECT_EQ(testsupport::readFile(FullRes("2009/07/01", "a.jpg")), testsupport::readFile(aSource));
    EXPECT_FALSE(QFile::exists(FullRes("2009/07/02", "b.jpg"))) << "no destination name: nothing copied";
    for (const char* format : {"F1019_1.ithmb", "F1015_1.ithmb", "F1024_1.ithmb", "F1036_1.ithmb"}) {
        EXPECT_GT(QFileInfo(fake.Thumbs() + format).size(), 0) << format;
    }
    EXPECT_EQ(a->FileName(), FullRes("2009/07/01", "a.jpg"));
    EXPECT_EQ(b->FileName(), FullRes("2009/07/02", "b.jpg"))
        << "the full-resolution name although not copied";

    const std::unique_ptr<TIpodDevice> read = Reread();
    ASSERT_EQ(read->Images.Count(), 3);
    EXPECT_EQ(read->GetIpodImage(0)->Id, 100);
    ASSERT_EQ(read->Playlists.size(), 2u);
    EXPECT_EQ(read->Playlists[0]->Name, "Ipod_Photos");
    QStringList master = Names(*read->Playlists[0]);
    // The master album is checked for its members only, not for their order.
    master.sort();
    EXPECT_EQ(master, QStringList({"100", "101", "102"}));
    EXPECT_EQ(read->Playlists[1]->Name, "Trip");
    // The pictures were numbered 100, 101 and 102 in list order, so the album made of c and a
    // reads 102, 100.
    EXPECT_EQ(Names(*read->Playlists[1]), QStringList({"102", "100"}));
    EXPECT_TRUE(read->GetIpodImage(0)->Pictures.Has(kFileTypeFullRes));
}

TEST_F(IpodLibraryTest, WithoutCopiesAPictureIsNamedAfterItsIdentifierAndIdsFollowTheLargest) {
    AddPlacedImage(device, 412, 0);
    device.SavePhotoDatabase(fake.Database());
    // Clearing and loading again makes the device learn identifier 412 from the database, so the
    // new picture's 413 rests on what was stored.
    device.Clear();
    device.LoadIndex(fake.Root());
    TPict* added = Pict("new.jpg", 1);
    device.UpdateIpod(index, fake.Root(), false);
    EXPECT_EQ(added->FileName(), fake.Photos() + "Full Resolution/NonExistent_413.jpg");
    EXPECT_FALSE(Reread()->Images.ById(413)->Pictures.Has(kFileTypeFullRes));
}

// A player holding two synced pictures with full-resolution copies, loaded as the device view
// loads it.
class IpodUpdateFailureTest : public IpodLibraryTest {
protected:
    TPict* kept = nullptr;
    TPict* removed = nullptr;
    QString copy;

    void SetUp() override {
        // Runs first because it sets the callback that the update below needs.
        IpodLibraryTest::SetUp();
        kept = Pict("kept.jpg", 1, 0, FullRes("2009/07/01", "kept.jpg"));
        removed = Pict("gone.jpg", 1, 1, FullRes("2009/07/02", "gone.jpg"));
        device.UpdateIpod(index, fake.Root(), true);
        copy = FullRes("2009/07/02", "gone.jpg");
        // A fatal failure here keeps the test body from running, so no test goes on without the
        // copy it expects to survive.
        ASSERT_TRUE(QFile::exists(copy));
        // Both pictures still carry the add action; left in place, it would have the next update
        // add them a second time.
        index.GetPictList().ClearMergeActionFlags();
        device.LoadIndex(fake.Root());
        TCvIndexFile shown;
        device.LoadNdxFromImages(shown);
        // The device index keeps the GUIDs the player's pictures were given.
        for (int i = 0; i < device.Images.Count(); ++i) {
            // The lookup by name works because the first update gave the library's pictures their
            // full-resolution names. The loop follows LoadNdxFromImages, after which the
            // identifiers are those of the shown index, and puts the library's back so that the
            // update can match its pictures with the player's.
            TIpodImage* image = device.GetIpodImage(i);
            image->PicId =
                index.GetPictList().LocatePicByName(image->FullResolutionFilename())->Data.picture_id;
        }
        // Set last, since clearing the merge flags above would wipe it.
        removed->Data.merge = 3;
    }
};

TEST_F(IpodUpdateFailureTest, AFailedWriteKeepsTheDatabaseAndTheCopiesOfRemovedPictures) {
    const QByteArray before = testsupport::readFile(fake.Database());
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    // Even the 132-byte head of an empty database does not fit into 64 bytes, so the write fails
    // whatever the content. Nothing is added or rendered in this update.
    limited.rlim_cur = 64; // the new database cannot be written
    setrlimit(RLIMIT_FSIZE, &limited);
    bool failed = false;
    try {
        device.UpdateIpod(index, fake.Root(), true);
    } catch (const std::exception& e) {
        // Checks the beginning of the message too, so an exception that did not come through
        // UpdateIpod's own reporting does not count.
        failed = QString::fromUtf8(e.what()).startsWith("TIpodDevice.UpdateIpod failed: ");
    }
    // Restored before the first check, so that neither the report nor the second update below runs
    // under the limit.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(failed);
    EXPECT_EQ(testsupport::readFile(fake.Database()), before);
    EXPECT_TRUE(QFile::exists(copy)) << "the old database still names it";

    // The same update once the player can be written deletes the copy after the database.
    const std::unique_ptr<TIpodDevice> again = Reread();
    TCvIndexFile shown;
    again->LoadNdxFromImages(shown);
    for (int i = 0; i < again->Images.Count(); ++i) {
        TIpodImage* image = again->GetIpodImage(i);
        image->PicId = index.GetPictList().LocatePicByName(image->FullResolutionFilename())->Data.picture_id;
    }
    again->ProcessMessages = [] {};
    again->UpdateIpod(index, fake.Root(), true);
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_TRUE(QFile::exists(FullRes("2009/07/01", "kept.jpg")));
    EXPECT_EQ(Reread()->Images.Count(), 1);
}

// In both passes the update has a picture to add and the one from the set-up to remove. Stopping
// at the addition must not let the removal reach the drive.
TEST_F(IpodUpdateFailureTest, AFailingPictureOrAnAbortLeavesTheDatabaseAndTheCopies) {
    for (const bool abort : {false, true}) {
        SCOPED_TRACE(abort ? "abort" : "corrupt picture");
        const QByteArray before = testsupport::readFile(fake.Database());
        TPict* broken = Pict(abort ? "second.jpg" : "broken.jpg", 1, 3);
        // The file is spoiled only now, after the picture was created from a readable one, so the
        // failure comes when the update renders it.
        if (!abort) {
            QFile file(broken->FileName());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("not a picture");
        }
        TIpodDevice& target = *Reread().release();
        // Takes over the device released on the line before, which keeps the reference valid to
        // the end of the pass.
        std::unique_ptr<TIpodDevice> owner(&target);
        TCvIndexFile shown;
        target.LoadNdxFromImages(shown);
        for (int i = 0; i < target.Images.Count(); ++i) {
            TIpodImage* image = target.GetIpodImage(i);
            image->PicId =
                index.GetPictList().LocatePicByName(image->FullResolutionFilename())->Data.picture_id;
        }
        // The abort comes from inside the running update, at its first call of this function, not
        // before it starts.
        target.ProcessMessages = [&] {
            if (abort) {
                target.Abort();
            }
        };
        // An abort makes the update return normally, while a corrupt picture makes it throw; the
        // drive has to look the same after either.
        if (abort) {
            target.UpdateIpod(index, fake.Root(), true);
        } else {
            EXPECT_THROW(target.UpdateIpod(index, fake.Root(), true), std::exception);
        }
        EXPECT_EQ(testsupport::readFile(fake.Database()), before);
        EXPECT_TRUE(QFile::exists(copy));
        // Takes this pass's picture out again, so the next pass does not meet the corrupt file.
        index.GetPictList().RemovePicFromList(broken);
    }
}

TEST_F(IpodLibraryTest, UpdatesKeepOrRenderAgainInTheSameSlotsAndLeaveOthersAlone) {
    TPict* same = Pict("same.jpg", 1);
    TPict* changed = Pict("changed.jpg", 1);
    device.UpdateIpod(index, fake.Root(), false);
    device.LoadIndex(fake.Root());
    for (TPict* pict : {same, changed}) {
        // The first update numbered the pictures 100 and 101. Reloading built the images anew from
        // the database, so each is tied to its library picture again by identifier.
        device.Images.ById(pict == same ? 100 : 101)->PicId = pict->Data.picture_id;
        // The update left the pictures with full-resolution names for which no file was copied.
        // Going back to the source path lets the second update find something to render.
        pict->SetFileName(fake.Root() + "/" + (pict == same ? "same.jpg" : "changed.jpg"));
    }
    const QByteArray thumbsBefore = testsupport::readFile(fake.Thumbs() + "F1015_1.ithmb");
    // Size and slot are noted before the second update: an unchanged slot and file length together
    // show that the new rendering went over the old one.
    const qint64 slotBefore =
        device.Images.ById(101)->Pictures.FindPictureByType(kFileTypeList)->GetAbsoluteSlot();
    same->Data.merge = 2;
    changed->Data.merge = 5;
    // Writes a white picture over the same source file, so a second rendering must change the
    // thumbnail bytes.
    fake.Picture("changed.jpg", 640, 480, Qt::white);
    // The picture carries the add action as well as the deleted mark, and the mark wins: the
    // player still ends up with two pictures.
    TPict* deleted = Pict("deleted.jpg", 1);
    deleted->SetDeleted(true);
    Pict("untouched.jpg", 0);

    device.UpdateIpod(index, fake.Root(), false);
    EXPECT_EQ(index.FPicsUpdated, 1);
    EXPECT_EQ(index.FPicsRefreshed, 1);
    const std::unique_ptr<TIpodDevice> read = Reread();
    EXPECT_EQ(read->Images.Count(), 2) << "deleted and unmarked pictures are left alone";
    EXPECT_EQ(read->Images.ById(101)->Pictures.FindPictureByType(kFileTypeList)->GetAbsoluteSlot(),
              slotBefore);
    EXPECT_EQ(QFileInfo(fake.Thumbs() + "F1015_1.ithmb").size(), thumbsBefore.size()) << "no slot appended";
    EXPECT_NE(testsupport::readFile(fake.Thumbs() + "F1015_1.ithmb"), thumbsBefore) << "rendered again";
}

TEST_F(IpodLibraryTest, AnAddedPictureTakesTheSlotOfOneRemovedInTheSameUpdate) {
    std::vector<TPict*> first = {Pict("a.jpg", 1), Pict("b.jpg", 1), Pict("c.jpg", 1)};
    device.UpdateIpod(index, fake.Root(), false);
    for (TPict* pict : first) {
        // Without this the pictures already sent would count as additions again in the second
        // update.
        pict->Data.merge = 0;
    }
    const auto slotOf = [](const TIpodDevice& d, qint32 id) {
        return d.Images.ById(id)->Pictures.FindPictureByType(kFileTypeList)->GetAbsoluteSlot();
    };
    // Picture b has identifier 101, in the middle of three, so its slot is not at the end of the
    // file and a reused slot cannot be mistaken for an appended one.
    const qint64 freed = slotOf(device, 101);
    const qint64 fileSize = QFileInfo(fake.Thumbs() + "F1015_1.ithmb").size();
    first[1]->Data.merge = 3;
    // Gets identifier 103, one past the largest in use, although 101 becomes free in the same
    // update: slots are reused, identifiers are not.
    Pict("d.jpg", 1);
    device.UpdateIpod(index, fake.Root(), false);
    const std::unique_ptr<TIpodDevice> read = Reread();
    EXPECT_FALSE(read->Images.ById(101));
    EXPECT_EQ(slotOf(*read, 103), freed);
    EXPECT_EQ(QFileInfo(fake.Thumbs() + "F1015_1.ithmb").size(), fileSize) << "nothing appended";
}

TEST_F(IpodLibraryTest, AFirstAlbumOfAnotherNameGetsTheMasterAlbumInFront) {
    for (const char* first : {"Holidays", "ipod_photos"}) {
        SCOPED_TRACE(first);
        // The device is shared by both passes, so the playlists of the first one have to go.
        device.Playlists.clear();
        device.Playlists.push_back(std::make_unique<TIpodPlaylist>());
        device.Playlists.back()->Name = first;
        device.SetupMasterPlaylist(index);
        // The name is compared without regard to case. "ipod_photos" is accepted as the master
        // album and only has its spelling set, while "Holidays" moves to second place behind a new
        // one.
        const bool master = QString(first).toUpper() == "IPOD_PHOTOS";
        ASSERT_EQ(device.Playlists.size(), master ? 1u : 2u);
        EXPECT_EQ(device.Playlists[0]->Name, "Ipod_Photos");
    }
}

TEST_F(IpodLibraryTest, ThePlayerBecomesADeviceIndexWithItsAlbums) {
    TPict* a = Pict("a.jpg", 1, 0, FullRes("2009/07/01", "a.jpg"));
    device.UpdateIpod(index, fake.Root(), true);
    device.LoadIndex(fake.Root());
    device.Images.ById(100)->PicId = a->Data.picture_id;
    // Picture a is on the player already, so it is left alone here but can still join the new
    // album.
    a->Data.merge = 0;
    TPict* b = Pict("b.jpg", 1, 1);
    Album("Trip", kMergeAdd, {b, a});
    device.UpdateIpod(index, fake.Root(), false);

    TCvIndexFile shown;
    const std::unique_ptr<TIpodDevice> read = Reread();
    read->LoadNdxFromImages(shown);
    TPictList& list = shown.GetPictList();
    ASSERT_EQ(list.Count(), 2);
    TPict* copy = list.LocatePicByName(FullRes("2009/07/01", "a.jpg"));
    TPict* thumbOnly = list.LocatePicByName(fake.Photos() + "Full Resolution/NonExistent_101.jpg");
    ASSERT_TRUE(copy && thumbOnly);
    // The kind tells the two apart: 99 for a picture with a full-resolution copy on the player, 98
    // for one with thumbnails only.
    EXPECT_EQ(copy->FDeviceKind, 99);
    EXPECT_EQ(thumbOnly->FDeviceKind, 98);
    // A picture just put into the index is marked N; when the second pass below finds it there by
    // name, the mark turns to Y.
    EXPECT_EQ(copy->exists, "N");
    EXPECT_TRUE(GuidsEqual(read->Images.ById(100)->PicId, copy->Data.picture_id));
    // Found in lower case although it was stored as "Trip", so the lookup ignores case.
    TCvAlbum* trip = shown.GetAlbums().FindAlbumByName("trip");
    ASSERT_TRUE(trip);
    // Sequence numbers read from the player go up in tens, so the album's first two members get 10
    // and 20 rather than the library's 1 and 2.
    EXPECT_EQ(thumbOnly->GetAlbumSeq(trip->AlbumId()), 10);
    EXPECT_EQ(copy->GetAlbumSeq(trip->AlbumId()), 20);
    read->LoadNdxFromImages(shown);
    EXPECT_EQ(list.Count(), 2) << "a second pass finds the pictures by name";
    EXPECT_EQ(copy->exists, "Y");
}

TEST_F(IpodLibraryTest, ResettingDeletesOnlyThePhotoStoreAndNeverFollowsLinks) {
    QTemporaryDir outside;
    QDir().mkpath(outside.path() + "/keep");
    testsupport::writeFile(outside.path() + "/keep/precious.jpg", "x");
    testsupport::writeFile(fake.Thumbs() + "F1019_1.ithmb", "thumbs");
    testsupport::writeFile(fake.Database(), "db");
    testsupport::writeFile(FullRes("2009/07/01", "a.jpg"), "copy");
    testsupport::writeFile(fake.Root() + "/iPod_Control/Music/F00/song.mp3", "music");
    // One link lies among the thumbnails and one among the copies, so both deletions come upon a
    // way out of the drive.
    ASSERT_TRUE(QFile::link(outside.path() + "/keep", fake.Thumbs() + "linked"));
    ASSERT_TRUE(QFile::link(outside.path() + "/keep", fake.Photos() + "Full Resolution/2009/linked"));

    struct Case {
        const char* name;
        bool sysInfo;
        bool deleteCopies;
        bool thumbsGone, databaseGone, copiesGone;
    };
    // The cases share one drive and build on each other: the first must delete nothing, the second
    // removes thumbnails and database, and the third has the copies left to remove. Their order
    // cannot change.
    const Case cases[] = {{"no system information: nothing", false, true, false, false, false},
                          {"copies kept", true, false, true, true, false},
                          {"everything", true, true, true, true, true}};
    const QString sysInfo = fake.Root() + "/iPod_Control/Device/SysInfo";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Renaming the system information hides it from the reset, and the next case puts it back.
        // In the third case no renamed file exists, so neither branch runs.
        if (!c.sysInfo) {
            QFile::rename(sysInfo, sysInfo + ".off");
        } else if (QFile::exists(sysInfo + ".off")) {
            QFile::rename(sysInfo + ".off", sysInfo);
        }
        TIpodDevice player;
        // Gives the device a picture in memory, so the count of 0 shows that its list is emptied
        // even when the drive is left alone.
        AddPlacedImage(player, 100, 0);
        player.CleanIpod(fake.Root(), c.deleteCopies);
        EXPECT_EQ(player.Images.Count(), 0);
        EXPECT_EQ(!QFile::exists(fake.Thumbs() + "F1019_1.ithmb"), c.thumbsGone);
        EXPECT_EQ(!QFile::exists(fake.Database()), c.databaseGone);
        EXPECT_EQ(!QFile::exists(FullRes("2009/07/01", "a.jpg")), c.copiesGone);
        // The folders themselves stay; only their contents are deleted.
        EXPECT_TRUE(QFileInfo(fake.Thumbs()).isDir());
        EXPECT_TRUE(QFileInfo(fake.Photos() + "Full Resolution").isDir());
        EXPECT_TRUE(QFile::exists(outside.path() + "/keep/precious.jpg"));
        EXPECT_TRUE(QFile::exists(fake.Root() + "/iPod_Control/Music/F00/song.mp3"));
    }
}

TEST_F(IpodLibraryTest, APhotoFolderThatIsALinkIsNeitherResetNorWritten) {
    QTemporaryDir outside;
    testsupport::writeFile(outside.path() + "/Photo Database", "theirs");
    // The real folder has to go first, since a link cannot be made under a name that is taken.
    QDir(fake.Photos()).removeRecursively();
    ASSERT_TRUE(QFile::link(outside.path(), fake.Root() + "/Photos"));
    // The reset returns without an exception here, while the update below throws. In both cases
    // the file behind the link must stay as it was.
    device.CleanIpod(fake.Root(), true);
    Pict("a.jpg", 1);
    EXPECT_THROW(device.UpdateIpod(index, fake.Root(), false), std::exception);
    EXPECT_EQ(testsupport::readFile(outside.path() + "/Photo Database"), "theirs");
}

// ---- The changes a display sync computes -------------------------------------------------------

TEST_F(IpodLibraryTest, SyncChangesAddRemoveReorderAndNameCopiesUniquely) {
    TCvIndexFile source;
    auto add = [&](const QString& folder, const QString& name, int day) {
        QDir().mkpath(fake.Root() + "/" + folder);
        const QString file = fake.Picture(folder + "/" + name, 64, 48);
        std::unique_ptr<TPict> made = TPict::CreateWithInit(file);
        made->SetFilesize(QFileInfo(file).size());
        made->SetPictDate(EncodeDate(2009, 7, 1 + day));
        return source.GetPictList().AddPictToLists(std::move(made));
    };
    // Two pictures with the same name and date from different folders would get the same
    // destination, which forces the second to take another name.
    TPict* a = add("one", "same.jpg", 0);
    TPict* b = add("two", "same.jpg", 0);
    TPict* c = add("one", "c.jpg", 1);
    add("one", "movie.avi", 1);
    TCvAlbum* trip = source.GetAlbums().Add();
    trip->SetName("Trip");
    trip->AddRootGroup("Trip", gtAll, -1);
    // The library's order is c before a, the reverse of their dates, so the order found later
    // shows which of the two was used.
    c->AddToAlbum(trip->AlbumId(), 1);
    a->AddToAlbum(trip->AlbumId(), 2);

    // Stands for what the player holds at first and also receives the computed changes, which is
    // why it goes to the update at the end.
    TCvIndexFile mods;
    // On the device already: the master album, a picture the library dropped, an old album.
    std::unique_ptr<TPict> stale =
        TPict::CreateWithInit(fake.Photos() + "Full Resolution/NonExistent_100.jpg");
    mods.GetPictList().AddPictToLists(std::move(stale));
    for (const char* name : {"Ipod_Photos", "Old"}) {
        TCvAlbum* album = mods.GetAlbums().Add();
        album->SetName(name);
        album->AddRootGroup(name, gtAll, -1);
    }
    // Sets the folders without loading anything. The destination names checked below lie under
    // them.
    device.SetPaths(fake.Root());
    TIpodSyncChanges changes{device, source, mods, atPicDate, true, false};
    ComputeIpodChanges(changes);

    // The picture already on the player plus the three from the library make four.
    ASSERT_EQ(mods.GetPictList().Count(), 4) << "the video is never sent";
    for (TPict* p : {a, b, c}) {
        ASSERT_TRUE(p->MergeMatch());
        // Library picture and its counterpart in the changes point at each other, so either can be
        // reached from the other.
        EXPECT_EQ(p->MergeMatch()->MergeMatch(), p);
        EXPECT_EQ(p->MergeMatch2(), p->MergeMatch());
        EXPECT_EQ(Unpacked(p->MergeMatch()->Data.merge), 1);
        EXPECT_EQ(p->MergeMatch()->exists, "N");
    }
    EXPECT_EQ(a->MergeMatch()->GetDestFilename(), FullRes("2009/07/01", "same.jpg"));
    // The first picture keeps the plain name and the second gets _01 before the extension.
    EXPECT_EQ(b->MergeMatch()->GetDestFilename(), FullRes("2009/07/01", "same_01.jpg"));
    // No library picture corresponds to this one, so it is marked for removal.
    EXPECT_EQ(Unpacked(mods.GetPictList()
                           .LocatePicByName(fake.Photos() + "Full Resolution/NonExistent_100.jpg")
                           ->Data.merge),
              3);
    TCvAlbum* shown = mods.GetAlbums().FindAlbumByName("Trip");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->MergeAction, kMergeAdd);
    // Picture a is dated 1 July and c 2 July, so a comes first although the library album has c in
    // front.
    EXPECT_EQ(a->MergeMatch()->GetAlbumSeq(shown->AlbumId()), 1) << "display order: by picture date";
    EXPECT_EQ(c->MergeMatch()->GetAlbumSeq(shown->AlbumId()), 2);
    EXPECT_EQ(mods.GetAlbums().FindAlbumByName("Old")->MergeAction, kMergeDelete);
    // The library has no album of this name either, but the master album is not deleted for that,
    // unlike "Old".
    EXPECT_NE(mods.GetAlbums().FindAlbumByName("Ipod_Photos")->MergeAction, kMergeDelete);

    // What the sync computed, the player writes.
    device.ProcessMessages = [] {};
    // The device has no pictures loaded, so the removal finds nothing to delete and the three
    // additions are all it writes. "Old" does not appear among the albums either.
    device.UpdateIpod(mods, fake.Root(), true);
    const std::unique_ptr<TIpodDevice> read = Reread();
    EXPECT_EQ(read->Images.Count(), 3);
    ASSERT_EQ(read->Playlists.size(), 2u);
    EXPECT_EQ(read->Playlists[1]->Name, "Trip");
    EXPECT_EQ(read->Playlists[1]->Images.size(), 2u);
    EXPECT_TRUE(QFile::exists(FullRes("2009/07/01", "same_01.jpg")));
}

} // namespace
