/*
 * Checks how watch folders appear as groups in the album tree and how their folders are handled on
 * disk. A test writes a folder tree into a watch folder's folder album, SetupWatchFolderGroup
 * carries it into the branch album, and the groups there are read back as sorted paths. The same
 * fixture covers the rules for accepting a new watch folder and for choosing an import folder. The
 * remaining tests name, rename and remove real folders in a temporary directory. Several
 * expectations rest on paths that differ only in letter case being different folders.
 */
#include "main/albumview/WatchFolderGroups.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/library/WatchFolders.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

// A folder tree as the scan leaves it in a watch folder's folder album: "a", "a/b", "c".
void FillFolderTree(TPicDir& dir, const QStringList& folders) {
    // Clearing first lets a test call this again to stand for a later scan: the new tree replaces
    // the old one instead of adding to it.
    dir.FFolderAlbum->Clear();
    TCvGroup* root = dir.FFolderAlbum->AddRootGroup(dir.FPath, gtAll, 0);
    for (const QString& folder : folders) {
        TCvGroup* parent = root;
        for (const QString& part : folder.split('/')) {
            TCvGroup* child = nullptr;
            for (int i = 0; i < parent->ChildCount(); ++i) {
                // The exact comparison keeps "Raw" and "raw" apart, while a part that exists
                // already is reused: "2024/May" and "2024/June" would share one "2024" with two
                // children.
                if (parent->Child(i)->Name == part) {
                    child = parent->Child(i);
                }
            }
            if (!child) {
                child = parent->CreateChildGroup(part, -1);
                child->GroupType = gtSmartPath;
            }
            parent = child;
        }
    }
}

QStringList GroupPaths(TCvGroup& group) {
    std::vector<TCvGroup*> list;
    group.GenerateGroupList(list);
    QStringList paths;
    for (TCvGroup* g : list) {
        // The starting group is left out, so only the folders below it are compared.
        if (g != &group) {
            paths << FolderGroupPath(*g);
        }
    }
    // Sorting makes the result independent of the order in which groups were made. It goes by
    // character code, so "Raw" comes before "raw".
    paths.sort();
    return paths;
}

class WatchFolderGroupsTest : public ::testing::Test {
protected:
    TCvAlbums albums;
    TCvAlbum* branch = nullptr;
    TPicDirs dirs;

    void SetUp() override {
        branch = albums.Add();
        branch->album_name = "Watch Folders";
        branch->IsSystemAlbum = true;
        branch->is_smart = true;
        branch->smart_grp_by = atFilePath;
        // An ordinary album at index 1, used to see that the mirroring touches the branch alone.
        albums.Add()->album_name = "Holiday";
    }

    TPicDir& AddDir(const QString& id, const QString& path, const QString& host = ComputerName) {
        TPicDir* dir = dirs.AddPicDir(id, host);
        dir->FPath = path;
        return *dir;
    }
};

TEST_F(WatchFolderGroupsTest, BranchMirrorsTheWatchFolderAndItsFolderTree) {
    TPicDir& dir = AddDir("P1", "/pics/Camera/");
    // Three entries give four groups, because "2024" is made on the way to "2024/May".
    FillFolderTree(dir, {"2024/May", "Raw", "raw"});
    SetupWatchFolderGroup(albums, dir.FPath, &dir, true);

    TCvGroup* group = FindWatchFolderGroup(*branch, "/pics/Camera");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Name, "/pics/Camera");
    EXPECT_TRUE(IsWatchFolderRootGroup(*group));
    EXPECT_FALSE(group->Offline);
    // "Raw" and "raw" are two folders.
    EXPECT_EQ(GroupPaths(*group), (QStringList{"/pics/Camera/2024", "/pics/Camera/2024/May",
                                               "/pics/Camera/Raw", "/pics/Camera/raw"}));
    EXPECT_EQ(FindWatchFolderGroup(*branch, "/pics/camera"), nullptr);

    // A later scan without "Raw" drops that group with clean-up and keeps it without.
    FillFolderTree(dir, {"2024/May", "raw"});
    SetupWatchFolderGroup(albums, "/pics/Camera/", &dir, false);
    // "Raw" has left the folder tree, but the clean-up argument is false, so its group stays and
    // the count is still four.
    EXPECT_EQ(GroupPaths(*group).size(), 4);
    dir.FOnline = false;
    // One call does both things here: it drops the stale "Raw" and takes the offline state over
    // from the watch folder.
    SetupWatchFolderGroup(albums, "/pics/Camera/", &dir, true);
    EXPECT_EQ(GroupPaths(*group),
              (QStringList{"/pics/Camera/2024", "/pics/Camera/2024/May", "/pics/Camera/raw"}));
    EXPECT_TRUE(group->Offline);

    // Without a watch folder the group goes.
    SetupWatchFolderGroup(albums, "/pics/Camera", nullptr, false);
    EXPECT_EQ(FindWatchFolderGroup(*branch, "/pics/Camera"), nullptr);
    EXPECT_EQ(albums.GetAlbum(1)->GetAllGroup()->ChildCount(), 0);
}

TEST_F(WatchFolderGroupsTest, NewWatchFolderChecksInOrder) {
    QTemporaryDir tmp;
    const QString base = tmp.path();
    ASSERT_TRUE(QDir().mkpath(base + "/lib"));
    ASSERT_TRUE(QDir().mkpath(base + "/w/inner"));
    ASSERT_TRUE(QDir().mkpath(base + "/free"));
    AddDir("P1", base + "/w/");
    // The host is this computer's name behind a marker, which is how a removed watch folder is
    // told from a live one.
    AddDir("P2", base + "/gone/", "<DEL>_" + ComputerName);
    AddDir("P3", base + "/other/", "OTHER-HOST");
    const QString library = base + "/lib";

    struct Case {
        QString path;
        TNewWatchFolderCheck expected;
    };
    // The temporary folder itself holds both the library and the watch folder "w", so its result
    // shows that the library check comes first. "lib/.." must be resolved before it can be seen to
    // be that same folder.
    const Case cases[] = {
        {base + "/w", TNewWatchFolderCheck::nwcInsideWatchFolder},
        {base + "/w/inner", TNewWatchFolderCheck::nwcInsideWatchFolder},
        {base + "/W/inner", TNewWatchFolderCheck::nwcMissing}, // another folder on Linux
        {base, TNewWatchFolderCheck::nwcContainsLibrary},
        {base + "/lib/..", TNewWatchFolderCheck::nwcContainsLibrary},
        {base + "/free", TNewWatchFolderCheck::nwcOk},
        {base + "/gone", TNewWatchFolderCheck::nwcMissing},  // removed folders count for nothing
        {base + "/other", TNewWatchFolderCheck::nwcMissing}, // nor other computers' folders
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckNewWatchFolder(dirs, c.path, library), c.expected) << c.path.toStdString();
    }
    // With no library path the library check cannot match, and the same folder now fails for the
    // watch folder it contains.
    EXPECT_EQ(CheckNewWatchFolder(dirs, base, QString()), TNewWatchFolderCheck::nwcContainsWatchFolders);
    EXPECT_TRUE(IsInsideOtherWatchFolder(dirs, base + "/w/inner"));
    // A watch folder does not count as lying inside itself, even when written with a trailing
    // slash.
    EXPECT_FALSE(IsInsideOtherWatchFolder(dirs, base + "/w/"));
}

TEST_F(WatchFolderGroupsTest, ImportFolderMovesIntoTheFirstOnlineWatchFolder) {
    TPicDir& offline = AddDir("P1", "/offline/");
    offline.FOnline = false;
    AddDir("P2", "/online");
    // A path inside a watch folder is kept although that folder is offline; being online matters
    // only when a replacement is chosen.
    EXPECT_EQ(VerifiedImportFixedPart(dirs, "/offline/imports"), "/offline/imports");
    // P1 comes first but is offline, so P2 is taken. Its path was stored without a final slash,
    // and the result has one.
    EXPECT_EQ(VerifiedImportFixedPart(dirs, "/elsewhere"), "/online/");
    EXPECT_EQ(VerifiedImportFixedPart(dirs, "/Online/x"), "/online/");
    EXPECT_EQ(VerifiedImportFixedPart(dirs, ""), "/online/");
    dirs.Clear();
    // With no watch folder left there is nothing to fall back on, and the result is empty.
    EXPECT_EQ(VerifiedImportFixedPart(dirs, "/elsewhere"), "");
}

class FolderOnDiskTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString Path(const QString& relative) const { return tmp.path() + "/" + relative; }
};

TEST_F(FolderOnDiskTest, NewFolderTakesTheFirstFreeNumber) {
    EXPECT_EQ(NextNewFolderName(tmp.path()), "New Folder");
    ASSERT_TRUE(QDir().mkdir(Path("New Folder")));
    ASSERT_TRUE(testsupport::writeFile(Path("New Folder (2)"), "a file holds the name too"));
    EXPECT_EQ(NextNewFolderName(tmp.path()), "New Folder (3)");
    // The link points at nothing, so a plain existence test, which follows links, would call the
    // name free. It is still taken.
    ASSERT_TRUE(QFile::link(Path("nowhere"), Path("New Folder (3)")));
    EXPECT_EQ(NextNewFolderName(tmp.path() + "/"), "New Folder (4)");
}

TEST_F(FolderOnDiskTest, RenameRefusesHostileNamesAndNeverReplaces) {
    ASSERT_TRUE(QDir().mkpath(Path("w/old")));
    ASSERT_TRUE(QDir().mkpath(Path("w/taken")));
    ASSERT_TRUE(QDir().mkpath(Path("outside")));
    // The names cover an empty one, the two dot entries, both kinds of separator, a control
    // character and a sibling that exists. Had "../outside/x" been accepted, the folder would have
    // moved out of its parent.
    for (const QString& name : {QString(), QString("."), QString(".."), QString("../outside/x"),
                                QString("a/b"), QString("a\\b"), QString("tab\there"), QString("taken")}) {
        EXPECT_FALSE(RenameFolderInParent(Path("w/old"), name)) << name.toStdString();
        EXPECT_TRUE(QFileInfo(Path("w/old")).isDir());
    }
    EXPECT_TRUE(QDir(Path("outside")).isEmpty());
    // The trailing slash on the old path must not be read as an empty last part, and a name beyond
    // ASCII is allowed.
    EXPECT_TRUE(RenameFolderInParent(Path("w/old/"), "Ölen 2024"));
    EXPECT_TRUE(QFileInfo(Path("w/Ölen 2024")).isDir());
    EXPECT_FALSE(PathEntryExists(Path("w/old")));
}

TEST_F(FolderOnDiskTest, RemoveDeletesALinkInsideAndKeepsItsTarget) {
    ASSERT_TRUE(testsupport::writeFile(Path("target/keep.jpg"), "x"));
    ASSERT_TRUE(testsupport::writeFile(Path("w/sub/pic.jpg"), "x"));
    ASSERT_TRUE(QFile::link(Path("target"), Path("w/sub/link")));
    // The folder goes with its contents, but the link in it is removed as an entry and not
    // followed, or keep.jpg would be lost.
    EXPECT_TRUE(RemoveFolderFromDisk(Path("w/sub")));
    EXPECT_FALSE(PathEntryExists(Path("w/sub")));
    EXPECT_TRUE(QFileInfo(Path("target/keep.jpg")).isFile());

    // A node whose folder is itself a link loses the link alone.
    ASSERT_TRUE(QFile::link(Path("target"), Path("w/linked")));
    EXPECT_TRUE(RemoveFolderFromDisk(Path("w/linked")));
    EXPECT_TRUE(QFileInfo(Path("target/keep.jpg")).isFile());
    // An empty path is refused, so a node without a folder cannot lead to a deletion somewhere
    // else.
    EXPECT_FALSE(RemoveFolderFromDisk(QString()));
}

} // namespace
