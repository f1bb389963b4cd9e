// A library open on two computers: the rows of active_sessions, the masters of the shared watch
// folder and what a read-only library leaves alone. The other computer is played by rows the
// test writes; this computer's clock is set by the test. Last, two instances of the built
// program, named as two computers, share one library.
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/SavedLocations.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictRoutines.h"
#include "Library/Utils/pict/list/PictList.h"
#include "LibraryFixtures.h"
#include "QueryRows.h"
#include "StartedProgram.h"
#include "common/PackedField.h"
#include "controls/grid/ThumbView.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"

#include <QFileSystemWatcher>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

constexpr double kMinute = 1.0 / (24 * 60);
constexpr double kSecond = 1.0 / 86400;

class AlbumViewSharingTest : public StartedProgramTest {
protected:
    void SetUp() override {
        StartedProgramTest::SetUp();
        BuildLibraryWith({.pictures = [&](TCvIndexFile& index) {
            TPict* pict = index.AddNewPic(TPict::CreateWithInit(fixtures::WriteJpeg(Pics + "a.jpg")), false);
            TCvAlbum* album = index.GetAlbums().Add();
            album->SetName("Trips");
            album->AddRootGroup("Trips", gtAll, -1);
            pict->AddToAlbum(album->AlbumId(), 1);
        }});
        Start();
        Album().SessionClock = [this] { return Now; };
    }
    TFormAlbumView& Album() { return *Program->AlbumView(); }
    TCvDB& Db() { return *LibraryDb->NdxDb; }
    TPicDir& Watch() { return *Album().IndexFile()->GetPicDirs().LocatePicDirByIdOnly("P1"); }
    void OtherComputer(double ageDays, const QString& masterOf) {
        Db().ExecSQL("delete from active_sessions where hostname = 'OTHERPC'");
        Db().ExecSQL(
            "insert into active_sessions (hostname, ip_addr, last_ping_dt, master_for_picdirs) values "
            "('OTHERPC', '127.0.1.1', " +
            Db().DateForDbSQL(Now - ageDays) + ", " + Db().QuotedString(masterOf) + ")");
    }
    QStringList Hosts() { return QueryRows(Db(), "select hostname from active_sessions order by hostname"); }
    QString MyMasterList() {
        return QueryRows(Db(), "select master_for_picdirs from active_sessions where hostname = " +
                                   Db().QuotedString(ComputerName))
            .value(0);
    }

    TDateTime Now = NowLocal();
};

TEST_F(AlbumViewSharingTest, TheFirstComputerKeepsTheFolderWhileItsRowIsLiveForThreeMinutes) {
    // This computer renewed first: it is the master.
    EXPECT_EQ(Album().UpdateActiveSessions(), 1);
    EXPECT_EQ(Watch().FScanHost, ComputerName);
    EXPECT_TRUE(MyMasterList().split(',').contains("P1"));

    struct Case {
        double age;
        int live; // rows read live, this computer's own row removed before
        const char* master;
        QStringList hosts;
    };
    const QStringList both = QStringList{ComputerName, "OTHERPC"};
    const Case cases[] = {
        {0, 1, "OTHERPC", both},
        {3 * kMinute, 1, "OTHERPC", both},
        {3 * kMinute + kSecond, 0, nullptr, {ComputerName}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age / kSecond);
        // The other computer renewed first and claimed the folder.
        Db().ExecSQL("delete from active_sessions");
        OtherComputer(c.age, "P1");
        EXPECT_EQ(Album().UpdateActiveSessions(), c.live);
        EXPECT_EQ(Watch().FScanHost, c.master ? QString(c.master) : ComputerName);
        EXPECT_EQ(MyMasterList().split(',').contains("P1"), !c.master);
        QStringList hosts = c.hosts;
        hosts.sort();
        EXPECT_EQ(Hosts(), hosts);
    }
    // Shutting down removes this computer's row alone, though the other computer's address is
    // a loopback one as this computer's may be.
    OtherComputer(0, "");
    Album().RemoveCurrentSession();
    EXPECT_EQ(Hosts(), QStringList{"OTHERPC"});
}

TEST_F(AlbumViewSharingTest, AReadOnlyLibraryWritesNoRow) {
    Db().ExecSQL("delete from active_sessions");
    Album().IsReadOnly = [] { return true; };
    Album().UpdateActiveSessions();
    EXPECT_EQ(Hosts(), QStringList());
    OtherComputer(0, "");
    Album().RemoveCurrentSession();
    EXPECT_EQ(Hosts(), QStringList{"OTHERPC"});
}

TEST_F(AlbumViewSharingTest, AnAlbumRenamedByTheOtherComputerShowsAfterOneTickWithTheSelectionKept) {
    TFormAlbumView& album = Album();
    TPict* pict = album.IndexFile()->GetPictList().LocatePicByName(Pics + "a.jpg");
    ASSERT_TRUE(pict);
    const TGUID id = pict->Data.picture_id;
    album.AddToSelectedList(pict);
    Program->MainFrm().TimerUpdateActiveSessionsTimer(); // the stamps seen so far
    // The other computer renames the album and stamps the change.
    const TGUID albumId = album.IndexFile()->GetAlbums().FindAlbumByName("Trips")->AlbumId();
    Db().ExecSQL("update albums set album_name = 'Journeys' where album_id = " +
                 Db().QuotedString(GuidToString(albumId)));
    Db().ExecSQL("delete from last_mods where mod_type = 'Albums'");
    Db().ExecSQL("insert into last_mods (mod_type, mod_dt, hostname) values ('Albums', " +
                 Db().DateForDbSQL(NowLocal() + kMinute) + ", 'OTHERPC')");

    Program->MainFrm().TimerUpdateActiveSessionsTimer();
    EXPECT_TRUE(album.IndexFile()->GetAlbums().FindAlbumByName("Journeys"));
    EXPECT_FALSE(album.IndexFile()->GetAlbums().FindAlbumByName("Trips"));
    const std::vector<TPict*>* selected = album.GetSelectedList();
    ASSERT_EQ(selected->size(), 1u);
    EXPECT_EQ(Unpacked(selected->front()->Data.picture_id), id);
}

TEST_F(AlbumViewSharingTest, ALocationSavedByTheOtherComputerReachesTheTreeAfterOneTick) {
    TFormAlbumView& album = Album();
    const auto names = [&] {
        QStringList result;
        for (const TAlbumViewLocation& location : album.SavedLocations()) {
            result << location.Name;
        }
        return result;
    };
    ASSERT_EQ(names(), QStringList());
    Program->MainFrm().TimerUpdateActiveSessionsTimer(); // the stamps seen so far
    // The other computer saves a location through its own list and stamps the change.
    TSavedLocations other;
    TSavedLoc* harbour = other.AddLoc("Harbour");
    harbour->latitude = 54.32;
    harbour->longitude = 10.14;
    harbour->SaveToDb(Db());
    Db().ExecSQL("delete from last_mods where mod_type = 'SavedLocs'");
    Db().ExecSQL("insert into last_mods (mod_type, mod_dt, hostname) values ('SavedLocs', " +
                 Db().DateForDbSQL(NowLocal() + kMinute) + ", 'OTHERPC')");

    Program->MainFrm().TimerUpdateActiveSessionsTimer();
    EXPECT_EQ(names(), QStringList{"Harbour"});
}

TEST_F(AlbumViewSharingTest, AnotherComputersFolderIsTakenOverOnlyWhenItsMarkerHoldsItsId) {
    TPicDirs& dirs = Album().IndexFile()->GetPicDirs();
    const QString shared = Dir.path() + "/shared/";
    QDir().mkpath(shared);
    TPicDir* other = dirs.AddPicDir("P9", "OTHERPC");
    other->FPath = shared;
    struct Case {
        const char* marker; // nullptr: none
        bool taken;
    };
    const Case cases[] = {{nullptr, false}, {" PicDirId=\"P8\"", false}, {" PicDirId=\"P9\"", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker ? c.marker : "none");
        QFile::remove(GetPicDirIdFileName(shared));
        if (c.marker) {
            QFile file(GetPicDirIdFileName(shared));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.marker);
        }
        EXPECT_EQ(Album().AddSimilarPicDirs(), c.taken);
        TPicDir* mine = dirs.LocateLocalPicDirById("P9");
        EXPECT_EQ(mine != nullptr, c.taken);
        if (mine) {
            EXPECT_EQ(mine->FPath, shared);
            EXPECT_EQ(mine->FHostName, ComputerName);
            EXPECT_TRUE(mine->FOnline);
        }
    }
}

// On a library on this machine's disk the session timer keeps its 2-second beat only while
// another computer's session is live; alone, it wakes only to keep a row that another computer
// could otherwise take a folder over from, or not at all.
TEST_F(AlbumViewSharingTest, AloneTheSessionTimerWakesOnlyToKeepAFolderThatOthersCouldClaim) {
    TFormMainFrm& frame = Program->MainFrm();
    struct Case {
        const char* name;
        bool otherLive;
        bool folderOfAll;
        bool active;
        int interval;
    };
    const Case cases[] = {
        {"alone with a folder of this computer", false, false, false, 0},
        {"alone with a folder of all computers", false, true, true, 120000},
        {"beside a live computer", true, false, true, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Db().ExecSQL("delete from active_sessions");
        if (c.otherLive) {
            OtherComputer(0, "");
        }
        Watch().FHostName = c.folderOfAll ? QString() : ComputerName;
        frame.TimerUpdateActiveSessions->start(2000);
        frame.LastActiveSessionUpdate = 0;
        frame.TimerUpdateActiveSessionsTimer();
        EXPECT_EQ(frame.TimerUpdateActiveSessions->isActive(), c.active);
        if (c.active) {
            EXPECT_EQ(frame.TimerUpdateActiveSessions->interval(), c.interval);
        }
    }
}

// The resting timer is woken by the commit of another connection to the library, not by the
// program's own, and the tick it brings reloads what the other computer changed.
TEST_F(AlbumViewSharingTest, AnotherConnectionsCommitWakesTheRestingTimerAndIsReloaded) {
    TFormMainFrm& frame = Program->MainFrm();
    frame.LastActiveSessionUpdate = 0;
    frame.TimerUpdateActiveSessionsTimer();
    ASSERT_FALSE(frame.TimerUpdateActiveSessions->isActive());
    auto* watcher = frame.findChild<QFileSystemWatcher*>();
    ASSERT_TRUE(watcher);
    int seen = 0;
    QObject::connect(watcher, &QFileSystemWatcher::fileChanged, [&] { ++seen; });

    // The program's workers write through connections of their own, which do wake it: a round
    // that met one of their commits is tried again.
    bool rested = false;
    for (int round = 1; round <= 5 && !rested; ++round) {
        frame.TimerUpdateActiveSessions->stop();
        // The row is written only outside a transaction: a save of the program's own may hold one.
        ASSERT_TRUE(testsupport::waitFor([&] { return !Db().InTransaction(); }, 60000));
        // A later ping: SQLite leaves the file untouched by a commit that writes the same row again.
        Now += kSecond;
        const int before = seen;
        Album().UpdateActiveSessions(); // a commit of the program's own
        // The watcher's event ends the wait; the deadline only bounds a machine under load.
        ASSERT_TRUE(testsupport::waitFor([&] { return seen > before; }, 60000));
        rested = !frame.TimerUpdateActiveSessions->isActive();
    }
    EXPECT_TRUE(rested) << "the program's own commit woke the timer";

    // The other computer renames the album through its own connection and stamps the change.
    TCvDB other(dbSQLite);
    other.SetFilename(Db().GetFilename());
    other.SetConnected(true);
    const TGUID albumId = Album().IndexFile()->GetAlbums().FindAlbumByName("Trips")->AlbumId();
    other.StartTransaction();
    other.ExecSQL("update albums set album_name = 'Journeys' where album_id = " +
                  other.QuotedString(GuidToString(albumId)));
    other.ExecSQL("delete from last_mods where mod_type = 'Albums'");
    other.ExecSQL("insert into last_mods (mod_type, mod_dt, hostname) values ('Albums', " +
                  other.DateForDbSQL(NowLocal() + kMinute) + ", 'OTHERPC')");
    other.Commit();
    EXPECT_TRUE(testsupport::waitFor(
        [&] { return Album().IndexFile()->GetAlbums().FindAlbumByName("Journeys") != nullptr; }, 60000));
}

// Two instances of the program, named as two computers, on one library with a watch folder
// shared by all computers. The first claims the folder; pictures copied into it are added by that
// one alone, and the second shows them after its reload.
class TwoInstancesTest : public StartedProgramTest {
protected:
    void TearDown() override {
        for (QProcess* process : {&First, &Second}) {
            process->terminate();
            process->waitForFinished(30000);
        }
        StartedProgramTest::TearDown();
    }
    void Launch(QProcess& process, const QString& home, const QString& computer) {
        QProcessEnvironment env = testsupport::privateProgramEnvironment(home);
        env.insert("AMBRELIS_COMPUTER_NAME", computer);
        env.insert("AMBRELIS_STATE_REPORT", home + "/state.json");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.start(testsupport::binDir() + "/ambrelis", {});
        ASSERT_TRUE(process.waitForStarted());
    }
    // Read through a connection of the test's own, while the programs hold theirs; empty while
    // the file is busy.
    QStringList Rows(const QString& sql) {
        try {
            TCvDB db(dbSQLite);
            db.SetFilename(Dir.path() + "/lib/am_ndx.sq3");
            db.SetReadOnly(true);
            db.SetConnected(true);
            return QueryRows(db, sql);
        } catch (const std::exception&) {
            return {}; // asked again on the next turn of the wait
        }
    }
    int Shown(const QString& home) {
        const QJsonObject state =
            QJsonDocument::fromJson(testsupport::readFile(home + "/state.json")).object();
        return state["grid"]["pictures"].toInt(-1);
    }
    QTemporaryDir SecondHome;
    QProcess First, Second;
};

// A program started beside a whole test run can take a while to open the library.
constexpr int kStartWait = 60000;

TEST_F(TwoInstancesTest, OnlyTheMasterAddsTheSharedFolderAndTheOtherReloads) {
    BuildLibraryWith({.prefs = [](TAmPrefs& prefs) { prefs.AVSelectedPath = "Dates"; },
                      .saved = [] { LibraryDb->NdxDb->ExecSQL("update picture_dirs set hostname = ''"); },
                      .autoScan = true});
    const QString registry = "/.config/ambrelis/registry.ini";
    ASSERT_TRUE(
        testsupport::writeFile(SecondHome.path() + registry, testsupport::readFile(Dir.path() + registry)));

    Launch(First, Dir.path(), "PC-FIRST");
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            return Rows("select master_for_picdirs from active_sessions where hostname = 'PC-FIRST'") ==
                   QStringList{"P1"};
        },
        kStartWait));
    Launch(Second, SecondHome.path(), "PC-SECOND");
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            return Rows("select master_for_picdirs from active_sessions where hostname = 'PC-SECOND'") ==
                   QStringList{""};
        },
        kStartWait))
        << Rows("select hostname || ':' || ifnull(master_for_picdirs, '<null>') from active_sessions")
               .join(',')
               .toStdString();
    ASSERT_TRUE(testsupport::waitFor([&] { return Shown(SecondHome.path()) == 0; }));

    constexpr int kFiles = 12;
    for (int i = 0; i < kFiles; ++i) {
        fixtures::WriteJpeg(Pics + QString("p%1.jpg").arg(i), QColor::fromHsv(i * 30, 150, 220));
    }
    EXPECT_TRUE(testsupport::waitFor([&] { return Shown(SecondHome.path()) == kFiles; }, 60000))
        << Shown(SecondHome.path());
    // The programs may hold the file for a moment: a busy read is asked again.
    EXPECT_TRUE(testsupport::waitFor([&] {
        return Rows("select count(*) from pictures") == QStringList{QString::number(kFiles)};
    })) << Rows("select count(*) from pictures").join(',').toStdString();
    EXPECT_EQ(First.state(), QProcess::Running);
    EXPECT_EQ(Second.state(), QProcess::Running);
}

} // namespace
