// Folder libraries seen from the library list: what a folder holds, the details read without
// creating anything, and deleting a library's databases without touching anything else.
#include "admin/LibraryFolders.h"

#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/pict/PictureModule.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Checks the folder-library functions against real files in temporary directories. Where only file
// names matter, Touch creates one-byte files together with their parent folders; where content
// matters, MakeLibrary builds a real database. The tests then compare directory listings, since
// leaving no extra file and removing no foreign one matter as much as the returned values.
void Touch(const QString& file) {
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// A real library in folder with its user and three watch folders, one of them removed.
void MakeLibrary(const QString& folder) {
    TAmDB db(dbSQLite);
    db.ConnectToDatabases(folder, false);
    db.NdxDb->ExecSQL(
        "insert into users (first_name, last_name, email_address) values ('Ann', 'Lee', 'ann@x.org')");
    db.NdxDb->ExecSQL(
        "insert into picture_dirs (picdir_id, hostname, picdir_path) values ('P1', 'PC1', '/pics/a/')");
    db.NdxDb->ExecSQL(
        "insert into picture_dirs (picdir_id, hostname, picdir_path) values ('P2', '', '/net/b/')");
    // The <DEL> prefix on the host name marks the removed folder, which is why the details test
    // expects two paths from three rows.
    db.NdxDb->ExecSQL(
        "insert into picture_dirs (picdir_id, hostname, picdir_path) values ('P3', '<DEL>_PC1', '/pics/c/')");
    // Closed here so that callers can rename the file and read it through a connection of their
    // own.
    db.CloseDatabases();
}

TEST(LibraryFoldersTest, TellsLibrariesAndFormerVersionFoldersApart) {
    QTemporaryDir dir;
    struct Case {
        QString name;
        QStringList files;
        bool library, former;
    };
    // Names must match whatever their case, as "Am_Ndx.sq3" and "NDX/Corvane.XML" show. An Ndx
    // folder alone does not mark a former version: "neither" has one, but with an unrelated file
    // in it.
    const std::vector<Case> cases = {
        {"empty", {}, false, false},
        {"neither", {"photo.jpg", "Ndx/other.txt"}, false, false},
        {"library", {"am_ndx.sq3"}, true, false},
        {"windows", {"Am_Ndx.sq3"}, true, false},
        {"former", {"Ndx/corvane.cnx"}, false, true},
        {"formerxml", {"NDX/Corvane.XML"}, false, true},
    };
    for (const Case& c : cases) {
        const QString folder = dir.path() + "/" + c.name;
        QDir().mkpath(folder);
        for (const QString& file : c.files) {
            Touch(folder + "/" + file);
        }
        EXPECT_EQ(IsPathADbDir(folder), c.library) << c.name.toStdString();
        EXPECT_EQ(IsPathAPicDir(folder), c.former) << c.name.toStdString();
    }
    // A folder that does not exist and a null path must give a plain false.
    EXPECT_FALSE(IsPathADbDir(dir.path() + "/missing"));
    EXPECT_FALSE(IsPathAPicDir(QString()));
}

TEST(LibraryFoldersTest, DetailsAreReadWithoutCreatingAFile) {
    TPictureModule module;
    QTemporaryDir dir;
    const QString folder = dir.path() + "/lib";
    MakeLibrary(folder);
    // As Windows names it.
    ASSERT_TRUE(QFile::rename(folder + "/am_ndx.sq3", folder + "/Am_Ndx.sq3"));
    // Taken after the rename. On a case-sensitive disk, opening "am_ndx.sq3" by its usual spelling
    // could create a second, empty database, and the listing compared below would show it.
    const QStringList before = QDir(folder).entryList(QDir::Files);
    const TLibraryQuickDetails details = ReadFolderLibraryDetails(folder);
    EXPECT_EQ(details.Account, "Ann Lee (ann@x.org)");
    EXPECT_EQ(details.WatchFolders, QStringList({"/pics/a/", "/net/b/"}));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), before);
    EXPECT_TRUE(FolderLibrarySizeText(folder).startsWith("Ndx="));
    // A size above zero proves that the renamed file was found despite its different case.
    EXPECT_FALSE(FolderLibrarySizeText(folder).startsWith("Ndx=0 bytes"));

    const QString empty = dir.path() + "/empty";
    QDir().mkpath(empty);
    EXPECT_TRUE(ReadFolderLibraryDetails(empty).Account.isEmpty());
    EXPECT_EQ(FolderLibrarySizeText(empty), "Ndx=0 bytes   Thumbnails=0 bytes");
    // Asking for details and sizes must not create a database where there was none.
    EXPECT_TRUE(QDir(empty).isEmpty());
}

TEST(LibraryFoldersTest, DeleteRemovesOnlyTheDatabasesAndAnEmptyFolder) {
    QTemporaryDir dir;
    const QString kept = dir.path() + "/kept";
    const QString gone = dir.path() + "/gone";
    for (const QString& folder : {kept, gone}) {
        // The journal and wal files are SQLite's companions to a database and have to go with it;
        // otherwise "gone" would not become empty and could not be removed.
        for (const char* name : {"Am_Ndx.sq3", "Am_Ndx.sq3-journal", "Am_Thumbs.sq3", "Am_Thumbs.sq3-wal"}) {
            Touch(folder + "/" + name);
        }
    }
    // This one foreign file is the only difference between the two folders, and it must keep its
    // folder alive.
    Touch(kept + "/holiday.jpg");
    DeleteFolderLibrary(kept);
    DeleteFolderLibrary(gone);
    EXPECT_EQ(QDir(kept).entryList(QDir::Files), QStringList({"holiday.jpg"}));
    EXPECT_FALSE(QFileInfo::exists(gone));
}

} // namespace
