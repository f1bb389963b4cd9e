// The default album tree of a new library, its starter and system albums, the container repair,
// the smart-album refresh and the photo-stream folder test.
#include "Library/Utils/library/LibraryContainer.h"

#include "Library/Utils/GroupShape.h"
#include "Library/Utils/LibraryTestSupport.h"
#include "Library/Utils/RegistryFixture.h"
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/AlbumTreeNode.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/db/LibSQLite.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/pict/storage/PhotoStream.h"
#include "platform/registry/RegistryFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace librarytest;

namespace {

// Each test works on an index held in memory and, beside it, a library database that is touched
// only when a test hands it over as Library.Ndx(). Comparing the two shows whether a method wrote
// rows or only changed memory.
class LibraryDefaultsTest : public RegistryFixture {
protected:
    // The base set-up runs first here and its tear-down runs last, so the registry fixture
    // encloses everything this class adds. One watch folder on this computer covers the pictures
    // that AddPicture makes.
    void SetUp() override {
        RegistryFixture::SetUp();
        Pics = Library.File("pics/");
        QDir().mkpath(Pics);
        TPicDir* dir = Index.FPicDirs->AddPicDir("P1", ComputerName);
        dir->FPath = Pics;
    }
    // The path of the photo-stream database comes from a static method that knows nothing of this
    // fixture, so a file left there could make the client look present to a later test. For tests
    // that installed no client the remove simply finds nothing.
    void TearDown() override {
        QFile::remove(TPhotoStream::GetLocalDbFilename());
        RegistryFixture::TearDown();
    }

    TCvAlbums& Albums() { return *Index.FAlbums; }

    // Keywords and rating are set after the picture has joined the index, so they take effect at
    // the next group refresh. The returned pointer is the index's own picture, which lets a test
    // change it between two refreshes.
    TPict* AddPicture(const QString& name, const QStringList& keywords, int rating = 0) {
        TPict* pict = Index.AddNewPic(TPict::CreateWithInit(Pics + name), false);
        pict->FKeywordList = keywords;
        pict->SetRating(rating);
        return pict;
    }

    // The gtAll root group is needed because a refresh hangs its groups below it and the tests
    // read them through GetAllGroup(). The album starts without criteria; a test that wants a
    // narrower album adds them to FSmartFilter.
    TCvAlbum* SmartAlbum(const QString& name, TPictAttrType by) {
        TCvAlbum* album = Albums().Add();
        album->SetName(name);
        album->is_smart = true;
        album->smart_grp_by = by;
        album->AddRootGroup(name, gtAll, -1);
        return album;
    }

    // With a null database the node exists in memory only; with one it gets a row in album_tree as
    // well. The fixed numbers are the same for every node, so tests tell nodes apart by name, type
    // and grouping.
    TCvAlbumTreeNode* Node(const QString& name, TCvNodeType type, TPictAttrType by, TCvDB* db = nullptr) {
        return Albums().AddStarterAlbumNode(db, name, nullptr, 0, 5, type, 9, by, fasManual, true);
    }

    // Names come in collection order, and an album made twice would be listed twice. Comparing the
    // whole list therefore checks creation order and the absence of duplicates together.
    QStringList SystemAlbumNames() {
        QStringList names;
        for (int i = 0; i < Albums().GetCount(); ++i) {
            if (Albums().GetAlbum(i)->IsSystemAlbum) {
                names << Albums().GetAlbum(i)->album_name;
            }
        }
        return names;
    }

    // The photo-stream client: installed, with its database saying enabled and the two folders.
    void InstallPhotoStream(bool enabled, const QString& download, const QString& upload) {
        RegistryFile machine;
        machine.SetValue("Software\\Apple Inc.\\Internet Services", "InstallDir",
                         RegistryValue::FromString(Library.File("client")));
        // A failed ASSERT leaves only this helper, not the test that called it, so the caller
        // would carry on with a half-installed client.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(MachineFile()).absolutePath()));
        QFile registry(MachineFile());
        ASSERT_TRUE(registry.open(QIODevice::WriteOnly | QIODevice::Truncate));
        registry.write(machine.Serialize());
        const QString file = TPhotoStream::GetLocalDbFilename();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        // Tests call this helper repeatedly with other settings. An existing file would still hold
        // the Library table, and "create table" would then fail.
        QFile::remove(file);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
        // Both folders go into one arg call, which fills %2 and %3 in a single pass, so a percent
        // sequence inside the download path is not taken for a placeholder.
        const QString sql =
            QString("create table Library (enabled INTEGER, downloadPath TEXT, uploadPath TEXT);"
                    "insert into Library values (%1, '%2', '%3');")
                .arg(enabled ? 1 : 0)
                .arg(download, upload);
        ASSERT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    // The host is a parameter because a watch folder belongs to a computer.
    void Watch(const QString& id, const QString& folder, const QString& host) {
        Index.FPicDirs->AddPicDir(id, host)->FPath = folder;
    }

    TTestLibrary Library;
    TCvIndexFileBC Index;
    QString Pics;
};

} // namespace

// ---- Default tree ---------------------------------------------------------------------------

TEST_F(LibraryDefaultsTest, SetupDefaultTreeWritesTheEightRootNodesAndASystemAlbumForEach) {
    Index.SetupDefaultTree(Library.Ndx());

    // Each row is joined with "|", so "Import Batches|6|36|0" means position 6, image 36 and
    // descending children. It is the one root node that does not sort its children in ascending
    // order.
    EXPECT_EQ(
        Rows(Library.Ndx(), "select name, node_pos, image_index, sort_children_asc from album_tree "
                            "order by node_pos"),
        QStringList({"Watch Folders|0|38|1", "Albums|1|37|1", "Smart Albums|2|11|1", "Dates|3|14|1",
                     "Ratings|4|16|1", "Keywords|5|18|1", "Import Batches|6|36|0", "Locations|7|39|1"}));
    EXPECT_EQ(SystemAlbumNames(), QStringList({"Watch Folders", "Albums", "Smart Albums", "Dates", "Ratings",
                                               "Keywords", "Import Batches", "Locations"}));
    // On an empty library the nodes are added in position order, so index 7 in memory is the node
    // with node_pos 7.
    const TCvAlbumTreeNode* locations = Albums().TreeNode(7);
    EXPECT_EQ(locations->sort_children_by, fasName);
    EXPECT_EQ(locations->smart_grp_by, atGPSLocation);
    const TCvAlbum* dates = Albums().LocateAlbumByNodeId(Albums().TreeNode(3)->node_id);
    ASSERT_NE(dates, nullptr);
    EXPECT_TRUE(dates->is_smart);
    EXPECT_EQ(dates->smart_grp_by, atPicDate);
    EXPECT_EQ(dates->ImageIndex, 14);
    EXPECT_EQ(dates->RootGroups().front()->Name, "Dates");
    // The set-up must close the transaction it works in, or later writes on this connection would
    // stay uncommitted.
    EXPECT_FALSE(Library.Ndx().InTransaction());
}

TEST_F(LibraryDefaultsTest, SetupDefaultTreeReusesANodeOfTheSameNameWhateverItsCase) {
    // The existing name differs from "Dates" by a leading blank as well as by case, so the match
    // must ignore both.
    const TGUID kept = Node(" dates", fntSystem, atPicDate, &Library.Ndx())->node_id;

    Index.SetupDefaultTree(Library.Ndx());

    // Seven new nodes and the kept one make eight; a missed match would give nine. The kept node
    // stays first, and its system album takes over its spelling, blank included.
    EXPECT_EQ(Albums().TreeNodeCount(), 8);
    EXPECT_EQ(Rows(Library.Ndx(), "select count(*) from album_tree"), QStringList({"8"}));
    EXPECT_EQ(Albums().TreeNode(0)->node_id, kept);
    EXPECT_EQ(Albums().LocateAlbumByNodeId(kept)->album_name, " dates");
}

// ---- Starter albums ---------------------------------------------------------------------------

TEST_F(LibraryDefaultsTest, StarterAlbumsAreMadeInMemoryAndWrittenByTheNextSave) {
    Index.LoadDEfaultAlbums();

    ASSERT_EQ(Albums().GetCount(), 3);
    TCvAlbum* family = Albums().GetAlbum(0);
    EXPECT_EQ(family->descr, "Pictures of my family.");
    // Shape lists the child groups separated by commas and puts grandchildren in brackets, as in
    // "2010[May]" further down.
    EXPECT_EQ(Shape(*family->GetAllGroup()), "Birthdays,Holidays");
    EXPECT_EQ(family->GetAllGroup()->Name, "Family");
    for (const auto& child : family->GetAllGroup()->Children()) {
        EXPECT_EQ(child->GroupType, gtUserGrp);
    }
    EXPECT_EQ(family->GetAllGroup()->Child(1)->Descr, "Pictures taken during holidays.");
    TCvAlbum* shared = Albums().GetAlbum(2);
    EXPECT_EQ(shared->album_name, "Shared Photos");
    EXPECT_EQ(shared->auto_publish_mode, 1);
    EXPECT_TRUE(shared->descr.startsWith("Pictures shared on http"));
    // No row exists yet although three albums are in memory, so the albums must be marked as new
    // for SaveChangesToDb to write them.
    EXPECT_EQ(Rows(Library.Ndx(), "select count(*) from albums"), QStringList({"0"}));

    Index.SaveChangesToDb(Library.Ndx());
    EXPECT_EQ(Rows(Library.Ndx(), "select album_name from albums order by album_name"),
              QStringList({"Family", "Shared Photos", "Vacations"}));
}

TEST_F(LibraryDefaultsTest, StarterAlbumsSkipNamesTheLibraryAlreadyHas) {
    // The lower-case name is enough to keep "Family" from being added. The second load then meets
    // all three names and must add nothing.
    Albums().Add()->SetName("family");
    Index.LoadDEfaultAlbums();
    Index.LoadDEfaultAlbums();

    QStringList names;
    for (int i = 0; i < Albums().GetCount(); ++i) {
        names << Albums().GetAlbum(i)->album_name;
    }
    EXPECT_EQ(names, QStringList({"family", "Vacations", "Shared Photos"}));
}

// ---- System albums and containers ---------------------------------------------------------------

TEST_F(LibraryDefaultsTest, SystemAlbumsForContainersOnlyOrForEveryNodeAndNeverTwice) {
    Node("Albums", fntAlbumsAll, atNone);
    Node("Smart Albums", fntSmartAlbumsAll, atNone);
    Node("Ratings", fntSystem, atRating);

    // With true, only the two container types get an album. The call with false then fills in
    // Ratings without repeating the containers, and its repetition changes nothing.
    Index.SetupSystemAlbums(true);
    EXPECT_EQ(SystemAlbumNames(), QStringList({"Albums", "Smart Albums"}));
    Index.SetupSystemAlbums(false);
    Index.SetupSystemAlbums(false);
    EXPECT_EQ(SystemAlbumNames(), QStringList({"Albums", "Smart Albums", "Ratings"}));
}

// The steps build on each other: the node and the watch folder stay in place while the client's
// state changes. Each refused step must leave no album behind, or the next check would fail.
TEST_F(LibraryDefaultsTest, PhotoStreamNodeGetsItsAlbumOnlyWhenTheClientIsOnAndBothFoldersAreWatched) {
    const QString down = Library.File("stream/Downloads/");
    const QString up = Library.File("stream/Uploads/");
    Node("Photo Stream", fntSystem, atPhotoStream);

    Index.SetupSystemAlbums(false); // client not installed
    EXPECT_TRUE(SystemAlbumNames().isEmpty());

    InstallPhotoStream(false, down, up);
    // Watching the parent folder covers Downloads and Uploads alike, so from here on only the
    // client's own settings decide.
    Watch("P7", Library.File("stream/"), ComputerName);
    Index.SetupSystemAlbums(false); // switched off
    EXPECT_TRUE(SystemAlbumNames().isEmpty());

    InstallPhotoStream(true, down, Library.File("elsewhere/Uploads/"));
    Index.SetupSystemAlbums(false); // the upload folder is not watched
    EXPECT_TRUE(SystemAlbumNames().isEmpty());

    InstallPhotoStream(true, down, up);
    Index.SetupSystemAlbums(false);
    EXPECT_EQ(SystemAlbumNames(), QStringList({"Photo Stream"}));
}

TEST_F(LibraryDefaultsTest, ContainerRepairMakesBothNodesInMemoryAndParentsEveryAlbum) {
    TCvAlbum* plain = Albums().Add();
    plain->SetName("Trips");
    TCvAlbum* smart = SmartAlbum("Best", atRating);

    // The second call must find the nodes and albums of the first one; otherwise the node count
    // would be four and the system albums would be doubled.
    Index.AddAndFixAlbumContainerNodes();
    Index.AddAndFixAlbumContainerNodes();

    ASSERT_EQ(Albums().TreeNodeCount(), 2);
    const TCvAlbumTreeNode* smartNode = Albums().LocateAlbumTreeNodeByType(fntSmartAlbumsAll);
    const TCvAlbumTreeNode* albumsNode = Albums().LocateAlbumTreeNodeByType(fntAlbumsAll);
    ASSERT_TRUE(smartNode && albumsNode);
    EXPECT_EQ(smartNode->node_pos, 2);
    EXPECT_EQ(albumsNode->node_pos, 2);
    // The repair leaves the database alone, so the new nodes exist in memory until something saves
    // them.
    EXPECT_EQ(Rows(Library.Ndx(), "select count(*) from album_tree"), QStringList({"0"}));
    EXPECT_EQ(plain->parent_node_id, albumsNode->node_id);
    EXPECT_EQ(smart->parent_node_id, smartNode->node_id);
    EXPECT_EQ(SystemAlbumNames(), QStringList({"Albums", "Smart Albums"}));
    const TCvAlbum* container = Albums().LocateAlbumByNodeId(smartNode->node_id);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->ImageIndex, 11);
    // The container of the smart albums is an ordinary album: it has no grouping of its own,
    // unlike the Dates album of the default tree.
    EXPECT_FALSE(container->is_smart);
    EXPECT_EQ(container->RootGroups().front()->Name, "Smart Albums");
}

// ---- Smart-album refresh ------------------------------------------------------------------------

TEST_F(LibraryDefaultsTest, KeywordAlbumHoldsOneGroupPerKeywordOfThePicturesPassingBothFilters) {
    TCvAlbum* keywords = SmartAlbum("Keywords", atKeyword);
    keywords->FSmartFilter->AddCriteria(fdcRating, fdoIs, "3");
    TPict* a = AddPicture("a.jpg", {"beach", "sun"}, 3);
    AddPicture("b.jpg", {"alps"}, 1);                    // fails the album's filter
    AddPicture("c.jpg", {"trash"}, 3)->Data.deleted = 1; // deleted
    TPict* d = AddPicture("d.jpg", {"rain"}, 3);
    d->Data.parsed_dt = 40000; // thumbnail made, no size

    // Only a.jpg counts: b.jpg has rating 1 where the filter wants 3, c.jpg is deleted, and d.jpg
    // is left out for its missing size although its rating fits. Hence "rain" is absent.
    Index.RefreshSmartAlbumGroups(nullptr);
    EXPECT_EQ(Shape(*keywords->GetAllGroup()), "beach,sun");

    a->FKeywordList = {"beach"};
    TPicFilter empty;
    // A filter without criteria lets the same pictures through as a null one. "sun" disappears
    // because no picture carries it any more, so a refresh also removes groups.
    Index.RefreshSmartAlbumGroups(&empty);
    EXPECT_EQ(Shape(*keywords->GetAllGroup()), "beach");
    ASSERT_EQ(keywords->RootGroups().size(), 1u);

    TPicFilter onlyOthers;
    onlyOthers.AddCriteria(fdcKeyword, fdoIs, "nothing");
    Index.RefreshSmartAlbumGroups(&onlyOthers);
    EXPECT_EQ(Shape(*keywords->GetAllGroup()), "");
    EXPECT_EQ(keywords->RootGroups().size(), 1u); // the All group stays
}

TEST_F(LibraryDefaultsTest, PublishedAndPhotoStreamAlbumsKeepGroupsNoPictureReached) {
    TCvAlbum* published = SmartAlbum("Published", atPublished);
    TCvAlbum* stream = SmartAlbum("Stream", atPhotoStream);
    TPict* a = AddPicture("a.jpg", {});

    Index.RefreshSmartAlbumGroups(nullptr);
    a->Data.published = 1;
    Index.RefreshSmartAlbumGroups(nullptr);

    // After the second refresh the only picture is published, yet the Unpublished group stays. The
    // stream groups are there although no picture came from a photo stream. A keyword album would
    // have dropped such groups.
    EXPECT_EQ(Shape(*published->GetAllGroup()), "Unpublished,Published Public");
    EXPECT_EQ(Shape(*stream->GetAllGroup()), "PhotoStream Downloads,PhotoStream Uploads");
}

TEST_F(LibraryDefaultsTest, CleanupFreesUnmetGroupsWithTheirChildrenAndKeepsMetOnes) {
    TCvAlbum* album = SmartAlbum("Dates", atPicDate);
    TCvGroup* all = album->GetAllGroup();
    TCvGroup* year = all->CreateChildGroup("2009", -1);
    year->CreateChildGroup("March", -1);
    TCvGroup* kept = all->CreateChildGroup("2010", -1);
    TCvGroup* keptMonth = kept->CreateChildGroup("May", -1);
    // Only 2010 is marked as met. 2009 has no mark and goes together with March, while May stays
    // under its kept parent even though it is marked "N".
    kept->Exists = "Y";
    keptMonth->Exists = "N";
    // The id is copied beforehand because the cleanup frees the group, and the pointer may not be
    // read afterwards.
    const TGUID yearId = year->Id;

    Index.CleanupRemovedGroups(*album);

    EXPECT_EQ(Shape(*all), "2010[May]");
    EXPECT_EQ(Albums().FindGroupById(yearId), nullptr);
}

// ---- Photo-stream folders -----------------------------------------------------------------------

TEST_F(LibraryDefaultsTest, UnwatchedPhotoStreamFoldersAreOfferedByWhatIsWatched) {
    const QString stream = Library.File("Stream/");
    struct Case {
        const char* Name;
        QString Download;
        QString Upload;
        QString Watched; // a watch folder, or empty
        // PSUPDN= names the common parent when both folders are unwatched and share one. Otherwise
        // each unwatched folder has its own entry, PSDNDIR= for downloads and PSUPDIR= for
        // uploads.
        QStringList Expected;
    };
    const QString down = stream + "Downloads/";
    const QString up = stream + "Uploads/";
    const QString otherUp = Library.File("Other/Uploads/");
    const std::vector<Case> cases = {
        {"both under one parent, keeping its case", down, up, "", {"PSUPDN=" + stream}},
        {"different parents", down, otherUp, "", {"PSDNDIR=" + down, "PSUPDIR=" + otherUp}},
        {"only the upload folder watched", down, up, up, {"PSDNDIR=" + down}},
        {"only the download folder watched", down, up, down, {"PSUPDIR=" + up}},
        {"both watched", down, up, stream, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new index for each case keeps the watch folder of one case from covering the folders
        // of the next.
        TCvIndexFileBC index;
        if (!c.Watched.isEmpty()) {
            index.FPicDirs->AddPicDir("P5", "OTHERBOX")->FPath = c.Watched;
        }
        // This folder covers both stream folders but belongs to a host marked as deleted, so it
        // must not count; if it did, every case would expect an empty list. The folder of OTHERBOX
        // does count, although it is another computer.
        index.FPicDirs->AddPicDir("P6", QString(kDeletedHostMark) + "_x")->FPath = stream;
        InstallPhotoStream(true, c.Download, c.Upload);
        // The old entry must be gone afterwards, which shows that the method empties the list
        // before filling it.
        QStringList list{"stale"};
        index.GetUnwatchedPhotoStreamDirs(list);
        EXPECT_EQ(list, c.Expected);
        EXPECT_EQ(index.ArePhotoStreamDirsWatched(), c.Expected.isEmpty());
    }
}

TEST_F(LibraryDefaultsTest, WithoutThePhotoStreamClientNothingIsWatchedOrOffered) {
    // Watching the root covers any path, so the negative answers below can come only from the
    // missing client.
    Watch("P5", "/", ComputerName);
    QStringList list{"stale"};
    Index.GetUnwatchedPhotoStreamDirs(list);
    EXPECT_TRUE(list.isEmpty());
    // Both flags start as true so that the test notices if the method leaves one of them
    // unwritten.
    bool downloads = true;
    bool uploads = true;
    Index.PhotoStreamDirsWatched(downloads, uploads);
    EXPECT_FALSE(downloads);
    EXPECT_FALSE(uploads);
}
