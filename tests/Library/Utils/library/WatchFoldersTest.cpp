/*
 * Exercises the watch-folder list TPicDirs and its rows TPicDir: finding the folder that holds a
 * path, building where clauses, claiming scans, handing out ids, and keeping marker files and
 * database rows in step. Ownership hangs on the host field of a row: it names a computer, is empty
 * for a shared folder, or carries a "<DEL>_" mark once the folder is removed. Path and scan tests
 * work on the list in memory. Marker tests write real files in a temporary folder, and database
 * tests save rows to a test library and read them back with SQL.
 */
#include "Library/Utils/library/WatchFolders.h"

#include "Library/Utils/LibraryTestSupport.h"
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsSystem.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

using namespace librarytest;

namespace {

// Plays the second computer throughout, so the tests need it to differ from ComputerName.
const QString kWatchOther = QStringLiteral("OTHERBOX");

// Sets the path straight on the new row, so the trailing "/" is just what the caller typed. Tests
// go on using the returned pointer after adding further rows, so the list has to keep its rows at
// fixed addresses.
TPicDir* Add(TPicDirs& dirs, const QString& id, const QString& host, const QString& path) {
    TPicDir* dir = dirs.AddPicDir(id, host);
    dir->FPath = path;
    return dir;
}

// Turns a null row into readable text, so a lookup that finds nothing fails the comparison instead
// of crashing the test.
QString Id(const TPicDir* dir) {
    return dir ? dir->FPicDirId : QStringLiteral("<nil>");
}

TEST(WatchFoldersTest, PathPrecedenceThisComputerThenLastSharedThenPathless) {
    // With an empty computer name this computer's rows would look like shared ones, and the
    // precedence below could not be told apart.
    ASSERT_FALSE(ComputerName.isEmpty());
    TPicDirs dirs;
    Add(dirs, "P1", "", "/data/");                // shared, matches everything under /data
    Add(dirs, "P2", kWatchOther, "/data/pics/");  // another computer's
    // The lower-cased host shows that host names match in any letter case: the "/elsewhere" case
    // below must still reach this row.
    Add(dirs, "P3", ComputerName.toLower(), "");  // this computer's default (pathless)
    Add(dirs, "P4", ComputerName, "/data/pics/"); // this computer's, first
    Add(dirs, "P5", ComputerName, "/data/pics/"); // this computer's, later
    Add(dirs, "P6", "", "/data/pics/");           // shared, later
    Add(dirs, "P7", "", "/data/Shared/");

    // With prefix set the path may lie anywhere below a folder; without it the path must be the
    // folder itself.
    struct Case {
        QString path;
        bool prefix;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"/data/pics/2009/a.jpg", true, "P4"}, // this computer's before shared ones
        {"/data/other/a.jpg", true, "P1"},     // only a shared folder holds it
        {"/data/Shared/x/a.jpg", true, "P7"},  // the last matching shared folder
        {"/elsewhere/a.jpg", true, "P3"},      // outside: the pathless folder
        {"/data/pics", false, "P4"},           // exact, with or without the trailing delimiter
        {"/data/pics/", false, "P4"},
        {"/data/Pics/", false, "P3"},        // names differ in case: another folder
        {"/data/picsOld/a.jpg", true, "P1"}, // a prefix must end at a delimiter
        {"\\data\\pics\\a.jpg", true, "P4"}, // stored separators read as "/"
    };
    // Take "/data/pics/2009/a.jpg": P1, P4, P5 and P6 all hold it and P2 belongs to another host.
    // This computer's rows come before the shared ones and the first of them wins, which gives P4.
    // Among shared rows the last match wins, so "/data/Shared/x/a.jpg" gives P7 and not P1.
    for (const Case& c : cases) {
        EXPECT_EQ(Id(dirs.DeterminePicDirFromPath(c.path, UpperComputerName, c.prefix)), c.expected)
            << c.path.toStdString();
    }
    // The other computer sees its own folder first, and the shared ones; never ours.
    EXPECT_EQ(Id(dirs.DeterminePicDirFromPath("/data/pics/a.jpg", kWatchOther, true)), "P2");
    // With an empty host the shared folders are the host's own: the first match wins.
    EXPECT_EQ(Id(dirs.DeterminePicDirFromPath("/data/pics/a.jpg", "", true)), "P1");
    // No host is passed here, and the answer is still this computer's row rather than P1, P2 or
    // P6.
    EXPECT_EQ(dirs.LocateIdByPath("/data/pics"), "P4");
}

TEST(WatchFoldersTest, OutsideEveryFolderWithoutAPathlessFolderGivesNothing) {
    TPicDirs dirs;
    Add(dirs, "P1", ComputerName, "/data/");
    EXPECT_EQ(dirs.DeterminePicDirFromPath("/x/a.jpg", UpperComputerName, true), nullptr);
    // The id form of the lookup reports "no folder" as an empty string where the row form gives
    // null.
    EXPECT_EQ(dirs.DeterminePicDirIdFromPath("/x/a.jpg", UpperComputerName, true), "");
    // With one row only index 0 exists; the indexes on both sides of it give null instead of
    // raising.
    EXPECT_EQ(dirs.GetPicDir(-1), nullptr);
    EXPECT_EQ(dirs.GetPicDir(1), nullptr);
}

TEST(WatchFoldersTest, PathTestsCompareExactly) {
    TPicDirs dirs;
    TPicDir* dir = Add(dirs, "P1", ComputerName, "/data/Pics/");
    Add(dirs, "P2", kWatchOther, "/other/");
    EXPECT_TRUE(dirs.IsWatchFolderPath("/data/Pics"));
    EXPECT_FALSE(dirs.IsWatchFolderPath("/data/pics"));
    // P2 has this very path but belongs to the other computer, so it does not count here.
    EXPECT_FALSE(dirs.IsWatchFolderPath("/other/"));
    // This asks the reverse of IsPathWithinWatchFolders: whether a watch folder lies below the
    // given path. "/data" holds "/data/Pics/", while "/Data" differs in case and "/other" holds
    // only another computer's folder.
    EXPECT_TRUE(dirs.DoesPathContainWatchFolders("/data"));
    EXPECT_FALSE(dirs.DoesPathContainWatchFolders("/Data"));
    EXPECT_FALSE(dirs.DoesPathContainWatchFolders("/other"));
    EXPECT_TRUE(dirs.IsPathWithinWatchFolders("/data/Pics/a/b.jpg", false));
    // An offline folder drops out of the test unless the second argument asks for offline folders
    // too.
    dir->FOnline = false;
    EXPECT_FALSE(dirs.IsPathWithinWatchFolders("/data/Pics/a/b.jpg", false));
    EXPECT_TRUE(dirs.IsPathWithinWatchFolders("/data/Pics/a/b.jpg", true));
    EXPECT_FALSE(dirs.IsPathWithinWatchFolders("", true));
}

TEST(WatchFoldersTest, WhereClauseListsThisComputersAndSharedFolders) {
    TPicDirs none;
    Add(none, "P1", kWatchOther, "/a/");
    // With no folder of this computer and no shared one, both forms give a condition that is never
    // true. The negated form must not turn into "every picture".
    EXPECT_EQ(none.PicDirIdsAsWhereClause(true), " where 0 = 1 ");
    EXPECT_EQ(none.PicDirIdsAsWhereClause(false), " where 0 = 1 ");

    TPicDirs dirs;
    Add(dirs, "P1", ComputerName, "/a/");
    Add(dirs, "P2", kWatchOther, "/b/");
    Add(dirs, "P3", "", "/c/");
    // The marked host equals neither this computer's name nor the empty name of a shared folder,
    // so P4 stays out of both lists.
    Add(dirs, "P4", "<DEL>_" + ComputerName, "/d/");
    EXPECT_EQ(dirs.PicDirIdsAsWhereClause(true), " where picdir_id in ('P1','P3')");
    // The text is compared exactly, including the two blanks after "not".
    EXPECT_EQ(dirs.PicDirIdsAsWhereClause(false), " where picdir_id not  in ('P1','P3')");
}

TEST(WatchFoldersTest, ThisComputerClaimsTheScanningOfItsUnclaimedFolders) {
    TPicDirs dirs;
    TPicDir* mine = Add(dirs, "P1", ComputerName, "/a/");
    TPicDir* shared = Add(dirs, "P2", "", "/b/");
    TPicDir* claimed = Add(dirs, "P3", "", "/c/");
    claimed->FScanHost = kWatchOther;
    TPicDir* theirs = Add(dirs, "P4", kWatchOther, "/d/");
    TPicDir* pathless = Add(dirs, "P5", ComputerName, "");
    TPicDir* removed = Add(dirs, "P6", "<DEL>_" + ComputerName, "/f/");
    // A row is claimed only if it is this computer's or shared, has a path, and has no scan host
    // yet. The last four checks each show one reason for leaving a row alone: already claimed,
    // another host, no path, removed.
    dirs.ClaimUnclaimedScans();
    EXPECT_EQ(mine->FScanHost, ComputerName);
    EXPECT_EQ(shared->FScanHost, ComputerName);
    EXPECT_EQ(claimed->FScanHost, kWatchOther);
    EXPECT_EQ(theirs->FScanHost, "");
    EXPECT_EQ(pathless->FScanHost, "");
    EXPECT_EQ(removed->FScanHost, "");
}

TEST(WatchFoldersTest, DeletedFoldersBelongToNoComputerButAreFoundById) {
    TPicDirs dirs;
    TPicDir* deleted = Add(dirs, "P8", "<DEL>_" + ComputerName, "/gone/");
    EXPECT_TRUE(deleted->IsDeleted());
    EXPECT_FALSE(deleted->IsForThisHost());
    EXPECT_FALSE(deleted->IsForHost(ComputerName));
    // The lookup for this computer's rows passes over a removed folder; the three after it find
    // the row by id alone, by its mark, and by its full marked host written in lower case.
    EXPECT_EQ(dirs.LocateLocalPicDirById("P8"), nullptr);
    EXPECT_EQ(dirs.LocatePicDirByIdOnly("P8"), deleted);
    EXPECT_EQ(dirs.LocateDeletedPicDir("P8"), deleted);
    EXPECT_EQ(dirs.LocatePicDirById("P8", ("<del>_" + ComputerName)), deleted);

    Add(dirs, "P9", ComputerName, "/on/");
    Add(dirs, "P10", "", "/shared/");
    Add(dirs, "P11", kWatchOther, "/theirs/");
    // P9 and the shared P10 make two; the removed P8 and the other computer's P11 do not count.
    // For the other host it is P11 and P10, and its name matches in lower case as well.
    EXPECT_EQ(dirs.OnlinePicDirCount(ComputerName), 2);
    EXPECT_EQ(dirs.OnlinePicDirCount(kWatchOther.toLower()), 2);
}

TEST(WatchFoldersTest, MarkerFilesAreWrittenAndOnlyWellFormedIdsRead) {
    dbtest::TempFolder folder;
    TPicDirs dirs;
    TPicDir* dir = Add(dirs, "P42", ComputerName, folder.Path() + "/");
    dir->WriteIdFile();
    const QString marker = folder.File("AmPicDir.fif");
    QFile file(marker);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray line = file.readAll();
    file.close();
    EXPECT_TRUE(line.startsWith("<AMPRO_ID PicDirID=\"P42\" Created=\"")) << line.toStdString();
    EXPECT_TRUE(line.endsWith("\">\r\n"));
    // Written now, as month, day, year, hour and minute with the locale's separators.
    const TFormatSettings local = LocaleFormatSettings();
    // Cutting the line at its quotes gives the tag start, P42, the Created name and then the date,
    // so field 3 is the date text.
    const QString created = QString::fromLatin1(line).section('"', 3, 3);
    const QDateTime now = DateTimeToQDateTime(NowLocal());
    const QString sep(local.DateSeparator);
    // Day and month are padded to two digits: 7 March 2024 with "/" as separator reads "03/07/2024
    // ".
    const QString expectedDay = QString("%1" + sep + "%2" + sep + "%3 ")
                                    .arg(now.date().month(), 2, 10, QChar('0'))
                                    .arg(now.date().day(), 2, 10, QChar('0'))
                                    .arg(now.date().year());
    EXPECT_TRUE(created.startsWith(expectedDay)) << created.toStdString();
    // Separators match as any non-digit, since they follow the locale; the pattern also shows that
    // no seconds are written.
    EXPECT_TRUE(QRegularExpression("^\\d\\d\\D\\d\\d\\D\\d{4} \\d\\d\\D\\d\\d$").match(created).hasMatch())
        << created.toStdString();
    EXPECT_EQ(GetPicDirIdFromFile(marker), "P42");

    struct Case {
        QByteArray content;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"<AMPRO_ID PicDirID=\"p7\" Created=\"x\">", "P7"}, // read back upper-cased
        {"<AMPRO_ID PicDirID=\"P7", ""},                    // no closing quote
        {"<AMPRO_ID PicDirID=\"P07\">", ""},                // leading zero
        {"<AMPRO_ID PicDirID=\"P10000\">", ""},             // five digits
        {"<AMPRO_ID PicDirID=\"../../etc\">", ""},          // a path part
        {"<AMPRO_ID PicDirID=\"P1' or 1=1 --\">", ""},      // SQL
        {"<AMPRO_ID PICDIRID=\"P0\">", "P0"},
        {QByteArray(8192, 'x') + "<AMPRO_ID PicDirID=\"P5\">", ""}, // beyond what a marker holds
        {"no marker here", ""},
    };
    for (const Case& c : cases) {
        // Each case replaces the whole file, so nothing of a longer case before it can be read.
        // Closing it flushes the bytes before the marker is opened by name.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        EXPECT_EQ(GetPicDirIdFromFile(marker), c.expected) << c.content.left(60).toStdString();
    }
    EXPECT_EQ(GetPicDirIdFromFile(folder.File("missing.fif")), "");

    TPicDir* pathless = Add(dirs, "P43", ComputerName, "");
    pathless->WriteIdFile(); // nothing to write into, and no failure
    TPicDir* unreachable = Add(dirs, "P44", ComputerName, folder.File("no/such/folder/"));
    unreachable->WriteIdFile();
    // A missing folder is not created just to hold a marker.
    EXPECT_FALSE(QFile::exists(folder.File("no/such/folder/AmPicDir.fif")));
}

TEST(WatchFoldersTest, NewIdsAndAdoptedMarkerIdsNeverCollideWithAnyComputersRows) {
    TPicDirs dirs;
    // Fills P0 to P9998 and spreads them over the other computer, its removed rows and this
    // computer: 4 % 3 is 1, so P4 is a removed row of the other one. Only P9999 is left, whoever
    // holds the rest.
    for (int i = 0; i < 9999; ++i) {
        const QString host = i % 3 == 0 ? kWatchOther : i % 3 == 1 ? "<DEL>_" + kWatchOther : ComputerName;
        dirs.AddPicDir("P" + QString::number(i), host);
    }
    TPicDir* added = dirs.AddPicDir("", ComputerName);
    added->AssignId();
    EXPECT_EQ(added->FPicDirId, "P9999");
    // Now all ids with up to four digits are taken, so AssignId has to fail with its own message
    // rather than hand out a duplicate.
    TPicDir* full = dirs.AddPicDir("", ComputerName);
    EXPECT_TRUE(dbtest::Message([&] { full->AssignId(); }).startsWith("AssignId: "));

    // A marker naming another computer's id is not taken over; a free id is.
    dbtest::TempFolder folder;
    TPicDirs few;
    Add(few, "P1", kWatchOther, "/theirs/");
    TPicDir* mine = Add(few, "P2", ComputerName, folder.Path() + "/");
    // The first check finds the folder but no marker: it sets the row online, claims the scan and
    // writes the marker with the row's own id.
    mine->CheckFolderAndMarker();
    EXPECT_TRUE(mine->FOnline);
    EXPECT_EQ(mine->FScanHost, ComputerName);
    EXPECT_EQ(GetPicDirIdFromFile(mine->IdFilename()), "P2"); // missing marker written

    // This row is never added to the list; it only serves to put foreign ids into the marker file
    // of the same folder.
    TPicDir other(&few);
    other.FPicDirId = "P1";
    other.FPath = mine->FPath;
    other.WriteIdFile();
    mine->CheckFolderAndMarker();
    EXPECT_FALSE(mine->FIdChanged);
    other.FPicDirId = "P77";
    other.WriteIdFile();
    mine->CheckFolderAndMarker();
    // The check only reports the new id through these two fields. P77 stays free in the list,
    // which is why the next row can still adopt it.
    EXPECT_TRUE(mine->FIdChanged);
    EXPECT_EQ(mine->FMarkerPicDirId, "P77");

    // Registering the folder again: its free marker id is reused, a taken one is not.
    TPicDir* again = Add(few, "", ComputerName, folder.Path() + "/");
    again->AdoptMarkerOrAssignId();
    EXPECT_EQ(again->FPicDirId, "P77");
    // The marker still says P77, but the row above now holds that id, so a fresh one is assigned.
    TPicDir* twice = Add(few, "", ComputerName, folder.Path() + "/");
    twice->AdoptMarkerOrAssignId();
    EXPECT_NE(twice->FPicDirId, "P77");
    EXPECT_TRUE(IsValidPicDirId(twice->FPicDirId));

    TPicDir* offline = Add(few, "P3", ComputerName, folder.File("gone/"));
    offline->CheckFolderAndMarker();
    EXPECT_FALSE(offline->FOnline);
}

TEST(WatchFoldersTest, GivenTheDatabaseIdsOfRowsAddedSinceTheListWasReadAreRefusedToo) {
    TTestLibrary library;
    dbtest::TempFolder folder;
    TPicDirs dirs;
    // Every id but P5 and P6 is taken in the list; another computer has since added P5.
    for (int i = 0; i < 10000; ++i) {
        if (i != 5 && i != 6) {
            dirs.AddPicDir("P" + QString::number(i), kWatchOther);
        }
    }
    // Goes past the list straight into the table. The host is marked as removed, which shows that
    // removed rows keep their ids reserved too.
    library.Ndx().ExecSQL("insert into picture_dirs (picdir_id, hostname) values ('P5', '<DEL>_LATE')");
    TPicDir* added = Add(dirs, "", ComputerName, folder.Path() + "/");
    // P5 is free in the list but taken in the table, so the search moves on to P6.
    added->AssignId(&library.Ndx());
    EXPECT_EQ(added->FPicDirId, "P6");

    // Writing a marker works without an owning list.
    TPicDir marker(nullptr);
    marker.FPicDirId = "P5";
    marker.FPath = added->FPath;
    marker.WriteIdFile();
    // Gives P6 back, so that it is free again when the marker's P5 is refused.
    added->FPicDirId.clear();
    added->AdoptMarkerOrAssignId(&library.Ndx());
    EXPECT_EQ(added->FPicDirId, "P6");
    added->AdoptMarkerOrAssignId();
    EXPECT_EQ(added->FPicDirId, "P5"); // without the database only the list is known
}

TEST(WatchFoldersTest, RowsAreWrittenAndAnUpdateTouchesOnlyItsOwnHostsRow) {
    TTestLibrary library;
    TPicDirs dirs;
    // The apostrophe in the path must survive the trip through SQL.
    TPicDir* mine = Add(dirs, "P1", ComputerName, "/mine/it's/");
    mine->FAutoScan = true;
    // Three rows share the id P1 and differ only in their host, so an update by id alone would
    // overwrite all of them.
    Add(dirs, "P1", kWatchOther, "/theirs/");
    Add(dirs, "P1", "<DEL>_" + ComputerName, "/old/");
    Add(dirs, "P2", "", "");
    dirs.SaveToDb(library.Ndx());
    EXPECT_EQ(Rows(library.Ndx(), "select picdir_id, hostname, picdir_path, autoscan_sw, save_orig from "
                                  "picture_dirs order by rowid"),
              QStringList({"P1|" + ComputerName + "|/mine/it's/|1|1", "P1|" + kWatchOther + "|/theirs/|0|1",
                           "P1|<DEL>_" + ComputerName + "|/old/|0|1", "P2|||0|1"}));

    mine->FPath = "/moved/";
    mine->UpdateInDb(library.Ndx());
    // The update has to find the row by the host it was stored under. Searching by the new marked
    // host would hit the "/old/" row, which has the same id and mark, and that row must stay as it
    // is.
    mine->FHostName = "<DEL>_" + ComputerName; // removed: the row keeps its id, gets the mark
    mine->UpdateInDb(library.Ndx());
    EXPECT_EQ(Rows(library.Ndx(), "select hostname, picdir_path from picture_dirs order by rowid"),
              QStringList({"<DEL>_" + ComputerName + "|/moved/", kWatchOther + "|/theirs/",
                           "<DEL>_" + ComputerName + "|/old/", "|"}));

    TCvGroup* year = mine->FFolderAlbum->AddRootGroup("2009", gtUserGrp, -1);
    year->CreateChildGroup("June", -1);

    TPicDirs copy;
    copy.Assign(dirs);
    ASSERT_EQ(copy.GetCount(), 4);
    EXPECT_EQ(copy.GetPicDir(0)->FPath, "/moved/");
    // A copied row must point to its new list, since the old one may be gone first.
    EXPECT_EQ(copy.GetPicDir(0)->FOwner, &copy);
    EXPECT_TRUE(copy.GetPicDir(0)->FAutoScan);
    // The copy has its own group tree; groups are found by GUID in the folders' albums.
    ASSERT_EQ(copy.GetPicDir(0)->FFolderAlbum->RootGroups().size(), 1u);
    const TCvGroup* copied = copy.GetPicDir(0)->FFolderAlbum->RootGroups()[0].get();
    EXPECT_NE(copied, year);
    EXPECT_EQ(copied->Name, "2009");
    const TGUID june = year->Child(0)->Id;
    // The search reaches nested groups too: "June" sits below the root group "2009".
    EXPECT_EQ(dirs.FindGroupById(june), year->Child(0));
    EXPECT_EQ(dirs.FindGroupById(TGUID{}), nullptr);
}

TEST(WatchFoldersTest, SharesAndPseudoFileSystemsBelongToEveryComputer) {
    // An empty host is what marks a folder as shared, so these paths belong to no single computer.
    // Shares are recognised with either kind of separator.
    EXPECT_EQ(GetHostnameForPath("//server/share/pics"), "");
    EXPECT_EQ(GetHostnameForPath("\\\\server\\share"), "");
    EXPECT_EQ(GetHostnameForPath("/proc/self"), "");
    EXPECT_EQ(GetHostnameForPath(""), "");
}

TEST(WatchFoldersTest, ScanOrderSkipsPathlessAndTakenFolders) {
    TPicDirs dirs;
    Add(dirs, "P1", ComputerName, "");
    TPicDir* a = Add(dirs, "P2", ComputerName, "/a/");
    TPicDir* b = Add(dirs, "P3", "", "/b/");
    // P2 and P3 count; the pathless P1 does not. Setting the taken flag is enough to move the
    // order on from one folder to the next, and null marks its end.
    EXPECT_EQ(dirs.CountToScan(), 2);
    EXPECT_EQ(dirs.NextToScan(), a);
    a->FScanTaken = true;
    EXPECT_EQ(dirs.NextToScan(), b);
    b->FScanTaken = true;
    EXPECT_EQ(dirs.CountToScan(), 0);
    EXPECT_EQ(dirs.NextToScan(), nullptr);
}

} // namespace
