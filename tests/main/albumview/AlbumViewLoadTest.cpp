// Loading, saving and closing the library in the album view, the caption and the shutdown.
#include "LibraryFixtures.h"
#include "main/albumview/AlbumView.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/LibSQLite.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/PictureDirectory.h"
#include "QueryRows.h"
#include "admin/AmPrefs.h"
#include "common/TestSupport.h"
#include "main/frame/FormMainFrm.h"
#include "main/windows/FormUpgradingIndex.h"
#include "main/work/ThumbViewThread.h"
#include "platform/registry/RegistryStore.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <future>
#include <iostream>
#include <random>
#include <thread>

#include <signal.h>

namespace {

// Opens the protected state the tests look at.
class TLoadTestAlbumView : public TFormAlbumView {
public:
    using TFormAlbumView::FNumGenerated;
    using TFormAlbumView::FThumbThread;
};

class AlbumViewLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::SetUpProgramState(Dir.path());
        LogFileName = Dir.path() + "/test.log";
        ShuttingDown = false;
        Library = Dir.path() + "/Library/";
        Pics = Dir.path() + "/pics/";
        QDir().mkpath(Pics);
    }
    void TearDown() override {
        View.reset();
        fixtures::TearDownProgramState();
    }

    void OpenDb() {
        LibraryDb = std::make_unique<TAmDB>(dbSQLite);
        LibraryDb->ConnectToDatabases(Library, false);
    }

    // A library with one watch folder of this computer, two pictures (and more) and an album
    // holding one.
    void BuildLibrary(int more = 0) {
        OpenDb();
        TCvIndexFile index;
        TPicDir* dir = index.GetPicDirs().AddPicDir("P1", ComputerName);
        dir->FPath = Pics;
        dir->AddToDb(*LibraryDb->NdxDb);
        QStringList names{"a.jpg", "b.jpg"};
        for (int i = 0; i < more; ++i) {
            names << QString("p%1.jpg").arg(i);
        }
        for (const QString& name : names) {
            ASSERT_TRUE(testsupport::writeFile(Pics + name, "x"));
            TPict* pict = index.AddNewPic(TPict::CreateWithInit(Pics + name), false);
            pict->Data.parsed_dt = 2;
        }
        TCvAlbum* album = index.GetAlbums().Add();
        album->SetName("Trips");
        album->AddRootGroup("Trips", gtAll, -1);
        index.GetPictList().GetPict(0)->AddToAlbum(album->AlbumId(), 1);
        index.SaveChangesToDb(*LibraryDb->NdxDb);
        LibraryDb.reset();
        OpenDb();
    }

    TLoadTestAlbumView& MakeView() {
        View = std::make_unique<TLoadTestAlbumView>();
        View->AskYesNo = [this](const QString&, const QString& title) {
            Asked << title;
            return AnswerYes;
        };
        View->ShowMessage = [this](const QString& text, const QString&, bool error) {
            (error ? Errors : Warnings) << text;
        };
        View->ReportSaveFailure = [this](const QString& text) { Reports << text; };
        View->SetMainCaption = [this](const QString& caption) { Caption = caption; };
        View->SetupWatchDirAvail = [] {};
        return *View;
    }
    // A new library gets the test's picture folder as its first watch folder.
    TLoadTestAlbumView& LoadedView() {
        MakeView().LoadAllNdxData(LibraryDb->NdxIsNew ? Pics : QString());
        EXPECT_EQ(Errors, QStringList());
        return *View;
    }
    TPict& Picture(const QString& name) {
        TPict* pict = View->IndexFile()->GetPictList().LocatePicByName(Pics + name);
        EXPECT_NE(pict, nullptr) << name.toStdString();
        return *pict;
    }
    QString StoredCaption(const QString& pictureName) {
        return QueryRows(*LibraryDb->NdxDb,
                         "select caption from pictures where filename like '%" + pictureName + "'")
            .value(0);
    }

    // Saves as a merge does, under its modal wizard: off the window thread. The save is held on
    // its worker before it commits while step runs on the window thread.
    void SaveHeldOffWindowThread(TLoadTestAlbumView& view, const std::function<void()>& step) {
        QDialog wizard;
        wizard.setWindowModality(Qt::ApplicationModal);
        wizard.show();
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        bool ran = false;
        view.HoldSaveOffWindowThread = [&, released] {
            QMetaObject::invokeMethod(
                &wizard,
                [&] {
                    const auto releaseSave = qScopeGuard([&] { release.set_value(); });
                    step();
                    ran = true;
                },
                Qt::QueuedConnection);
            released.wait();
        };
        view.RebuildAfterMerge();
        view.HoldSaveOffWindowThread = nullptr;
        EXPECT_TRUE(ran);
    }

    QTemporaryDir Dir;
    QString Library;
    QString Pics;
    std::unique_ptr<TLoadTestAlbumView> View;
    bool AnswerYes = true;
    QStringList Asked;
    QStringList Warnings;
    QStringList Errors;
    QStringList Reports;
    QString Caption;
};

TEST_F(AlbumViewLoadTest, LoadFillsTheIndexFromTheLibraryAndNamesItInTheCaption) {
    BuildLibrary();
    TLoadTestAlbumView& view = LoadedView();
    TCvIndexFile& index = *view.IndexFile();
    EXPECT_EQ(index.GetPictList().Count(), 2);
    TCvAlbum* trips = index.GetAlbums().FindAlbumByName("Trips");
    ASSERT_NE(trips, nullptr);
    EXPECT_TRUE(Picture("a.jpg").IsInAlbum(trips->AlbumId()));
    EXPECT_EQ(Warnings, QStringList()) << "the library has a watch folder for this computer";
    // The default record for pictures outside every watch folder is made and stored.
    EXPECT_EQ(QueryRows(*LibraryDb->NdxDb, "select count(*) from picture_dirs where picdir_path = ''"),
              QStringList("1"));
    EXPECT_EQ(Caption, "Ambrelis:   " + QDir::cleanPath(Library));
    EXPECT_EQ(view.TimerSaveChanges->interval(), 15000);
}

TEST_F(AlbumViewLoadTest, LibraryWithoutWatchFolderForThisComputerWarnsOnce) {
    OpenDb();
    LibraryDb->NdxDb->ExecSQL("insert into picture_dirs (picdir_id, picdir_path, hostname, autoscan_sw) "
                              "values ('P1', '/elsewhere/', 'OTHER-PC', 1)");
    LibraryDb.reset();
    OpenDb();
    LoadedView();
    EXPECT_EQ(Warnings.size(), 1);
    EXPECT_TRUE(Warnings.value(0).startsWith(
        "This photo library does not have any defined watch folders for this PC."));
}

TEST_F(AlbumViewLoadTest, QuietSaveWaitsForChangesAndPicturesAndResetsTheThumbnailCount) {
    BuildLibrary();
    TLoadTestAlbumView& view = LoadedView();
    view.TimerSaveChangesTimer(); // what loading added (system albums, positions)
    view.FNumGenerated = 7;
    view.TimerSaveChangesTimer();
    EXPECT_EQ(view.FNumGenerated, 7) << "nothing to save: no save ran";

    // An edit marks the library changed, as the editing windows do.
    Picture("a.jpg").SetCaption("quiet");
    view.IndexFile()->SetModified(true);
    view.FNumGenerated = 7;
    view.TimerSaveChangesTimer();
    EXPECT_EQ(StoredCaption("a.jpg"), "quiet");
    EXPECT_EQ(view.FNumGenerated, 0);
    EXPECT_FALSE(view.IndexFile()->GetModified());
}

// The purge and quiet-save clocks rest at rest; work arms them, their tick does it. The clocks
// are stepped: an interval of 0 fires on the next pass of the event loop, and the pass "about to
// sleep" is the dispatcher's own signal.
TEST_F(AlbumViewLoadTest, TheQuietClocksRunOnlyWhileTheyHaveWork) {
    BuildLibrary();
    TLoadTestAlbumView& view = MakeView();
    view.Initialize();
    ASSERT_EQ(Errors, QStringList());
    EXPECT_EQ(view.TimerPurgeThumbnails->interval(), 15000);
    view.TimerPurgeThumbnails->setInterval(0);
    view.TimerSaveChanges->setInterval(0);
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    const auto settle = [&] {
        for (int pass = 0; pass < 3; ++pass) {
            Q_EMIT dispatcher->aboutToBlock();
            QCoreApplication::processEvents();
        }
    };
    settle(); // the purge after loading, the save of what loading added
    Q_EMIT dispatcher->aboutToBlock();
    EXPECT_FALSE(view.TimerPurgeThumbnails->isActive()) << "at rest";
    EXPECT_FALSE(view.TimerSaveChanges->isActive()) << "at rest";

    Picture("a.jpg").SetCaption("quiet");
    Picture("a.jpg").SetModified(true);
    Q_EMIT dispatcher->aboutToBlock();
    EXPECT_TRUE(view.TimerSaveChanges->isActive()) << "the change arms the save";
    EXPECT_FALSE(view.TimerPurgeThumbnails->isActive());
    settle();
    EXPECT_EQ(StoredCaption("a.jpg"), "quiet");
    EXPECT_FALSE(view.TimerSaveChanges->isActive()) << "saved: the clock rests";

    view.IndexFile()->GetPictList().LoadThumbnailFromDb(Picture("b.jpg"));
    EXPECT_TRUE(view.TimerPurgeThumbnails->isActive()) << "a loaded thumbnail arms the purge";
    settle();
    EXPECT_FALSE(view.TimerPurgeThumbnails->isActive()) << "nothing over the budget: the clock rests";
    EXPECT_FALSE(view.TimerSaveChanges->isActive());
}

TEST_F(AlbumViewLoadTest, QuietSaveOfALibraryWithoutPicturesLeavesAlbumChangesToSaveChanges) {
    OpenDb();
    TLoadTestAlbumView& view = LoadedView();
    TCvAlbum* album = view.IndexFile()->GetAlbums().Add();
    album->SetName("Fresh");
    album->AddRootGroup("Fresh", gtAll, -1);
    const QString sql = "select count(*) from albums where album_name = 'Fresh'";
    view.SAveChangesQuietly();
    EXPECT_EQ(QueryRows(*LibraryDb->NdxDb, sql), QStringList("0"));
    view.SaveChanges();
    EXPECT_EQ(QueryRows(*LibraryDb->NdxDb, sql), QStringList("1"));
}

TEST_F(AlbumViewLoadTest, FailedSaveIsReportedOnceAndLeavesTheLibraryReadOnly) {
    BuildLibrary();
    TLoadTestAlbumView& view = LoadedView();
    // The table the save writes to is gone: every write of pictures fails.
    LibraryDb->NdxDb->ExecSQL("drop table pictures");
    Picture("a.jpg").SetCaption("first");
    view.IndexFile()->SetModified(true);
    view.TimerSaveChangesTimer();
    EXPECT_EQ(Reports,
              QStringList("Unable to save changes to database!\r\n(" + LibraryDb->GetNdxFilename() + ")"));
    EXPECT_TRUE(LibraryDb->IsReadOnly());
    EXPECT_TRUE(Caption.endsWith("(Read-Only)")) << Caption.toStdString();
    EXPECT_TRUE(testsupport::readFile(LogFileName).contains("Unable to save changes to database!"));

    Picture("b.jpg").SetCaption("second");
    view.IndexFile()->SetModified(true);
    view.SaveChanges();
    view.TimerSaveChangesTimer();
    EXPECT_EQ(Reports.size(), 1);
    EXPECT_EQ(Picture("b.jpg").caption, "second") << "the change stays in memory";
    view.Shutdown();
    EXPECT_TRUE(testsupport::readFile(LogFileName).contains("changes not saved, the library is read-only"));
}

// A quiet save's commit ends on a thread of its own; when it fails (here another program reads
// the library all along, so the commit never gets the file) the next save hears it before it
// writes: the first is rolled back and reported once, the library turns read-only, the second
// writes nothing and the changes stay in memory, as with a save that failed at once.
TEST_F(AlbumViewLoadTest, AQuietSaveWhoseLateCommitFailsIsReportedAndLeavesTheLibraryReadOnly) {
    BuildLibrary();
    TLoadTestAlbumView& view = LoadedView();
    TSQDB& own = *LibraryDb->NdxDb->SQDB;
    own.LockRetries = 3;
    own.LockWait = [](int) {};
    own.Settle();
    TSQDB reader;
    reader.FileName = own.FileName;
    reader.SetConnected(true);
    TSQQuery reading(&reader);
    reading.SQL << "select caption from pictures";
    reading.Open(); // its statement holds the file's shared lock until it is closed

    Picture("a.jpg").SetCaption("late");
    view.IndexFile()->SetModified(true);
    view.TimerSaveChangesTimer();
    EXPECT_TRUE(Reports.isEmpty()) << "the commit has not been waited for yet";
    EXPECT_FALSE(LibraryDb->NdxDb->InTransaction());
    // The next save hears of it first and writes nothing after it.
    Picture("b.jpg").SetCaption("after");
    view.IndexFile()->SetModified(true);
    view.TimerSaveChangesTimer();
    QCoreApplication::processEvents();
    reading.Close();
    EXPECT_EQ(StoredCaption("b.jpg"), "");
    EXPECT_EQ(Reports,
              QStringList("Unable to save changes to database!\r\n(" + LibraryDb->GetNdxFilename() + ")"));
    EXPECT_TRUE(LibraryDb->IsReadOnly());
    EXPECT_EQ(StoredCaption("a.jpg"), "") << "rolled back";
    EXPECT_EQ(Picture("a.jpg").caption, "late") << "the change stays in memory";
    EXPECT_TRUE(view.IndexFile()->GetModified());
    EXPECT_TRUE(testsupport::readFile(LogFileName).contains("Error committing transaction (Rolled back)"));
}

TEST_F(AlbumViewLoadTest, CloseWritesPendingChangesUnlessTheLibraryIsReadOnly) {
    BuildLibrary();
    TLoadTestAlbumView& view = LoadedView();
    Picture("a.jpg").SetCaption("at close");
    view.IndexFile()->SetModified(true);
    view.CloseDatabase();
    EXPECT_EQ(StoredCaption("a.jpg"), "at close");
    EXPECT_EQ(view.IndexFile()->GetPictList().Count(), 0);

    view.LoadAllNdxData(QString());
    Picture("b.jpg").SetCaption("never");
    LibraryDb->SetReadOnly(true);
    view.CloseDatabase();
    EXPECT_EQ(StoredCaption("b.jpg"), "");
}

// A library left by a release before 6.0.5.0 is read as 8-bit text while it is upgraded and
// loaded; what the run writes afterwards is UTF-8 and reads back as written, also after a reload.
TEST_F(AlbumViewLoadTest, UpgradedLibraryReadsBackTextWrittenInTheUpgradeRun) {
    BuildLibrary();
    LibraryDb.reset();
    {
        // The columns and tables later releases added, taken away again.
        TCvDB old(dbSQLite);
        old.SetFilename(Library + "am_ndx.sq3");
        old.SetConnected(true);
        for (const char* sql :
             {"alter table picture_dirs drop column save_orig",
              "alter table picture_dirs drop column ignore_hidden_folders",
              "alter table device_settings drop column twain_dpi",
              "alter table device_settings drop column twain_multi_page_transfers",
              "alter table device_settings drop column twain_alternate_mode", "drop table metadata_search",
              "alter table filter_criteria drop column name",
              "alter table filter_criteria drop column operation_group",
              "alter table pictures drop column exif_save_dt", "alter table pictures drop column metadata",
              "alter table pictures drop column image_crc",
              "update db_info set schema_version = '6.0.4.0'"}) {
            old.ExecSQL(QString::fromLatin1(sql));
        }
    }
    OpenDb();
    ASSERT_EQ(LibraryDb->PrevSchemaVersion, "6.0.4.0");
    TLoadTestAlbumView& view = LoadedView();
    const QString caption = QStringLiteral("Caf\u00e9 \u2013 Zo\u00eb");
    Picture("a.jpg").SetCaption(caption);
    view.IndexFile()->SetModified(true);
    view.SaveChanges();
    EXPECT_EQ(StoredCaption("a.jpg"), caption);
    view.ReloadLibraryData(false, true, false, false);
    EXPECT_EQ(Picture("a.jpg").caption, caption);
}

// A merge's save writes off the window thread, which keeps handling events meanwhile. A
// worker's result arriving then (a scan's end: it changes pictures and saves again) waits until
// the write ended; nothing fails and both changes reach the library.
TEST_F(AlbumViewLoadTest, WorkerResultsWaitUntilTheSaveOffTheWindowThreadEnded) {
    BuildLibrary();
    TLoadTestAlbumView& view = LoadedView();
    Picture("a.jpg").SetCaption("merged");
    view.IndexFile()->SetModified(true);
    // The merge runs under the wizard, which holds the input.
    QDialog wizard;
    wizard.setWindowModality(Qt::ApplicationModal);
    wizard.show();
    ASSERT_NE(QApplication::activeModalWidget(), nullptr);

    bool saving = false;
    bool ran = false;
    bool ranWhileSaving = false;
    std::thread scan;
    view.ShowStatusText = [&](const QString& text) {
        saving = !text.isEmpty();
        if (!saving || scan.joinable()) {
            return;
        }
        // The scan ends as the save begins: its result is queued to the window thread.
        scan = std::thread([&] {
            view.FThumbThread->Synchronize([&] {
                ran = true;
                ranWhileSaving = saving;
                Picture("b.jpg").SetCaption("scanned");
                view.IndexFile()->SetModified(true);
                view.TimerSaveChangesTimer();
            });
        });
    };
    view.RebuildAfterMerge();
    EXPECT_TRUE(testsupport::waitFor([&] { return ran; }));
    scan.join();
    EXPECT_FALSE(ranWhileSaving);
    EXPECT_EQ(Reports, QStringList());
    EXPECT_FALSE(LibraryDb->IsReadOnly());
    EXPECT_EQ(StoredCaption("a.jpg"), "merged");
    EXPECT_EQ(StoredCaption("b.jpg"), "scanned");
}

// A reload reads the database over the records in memory. While a merge's save is held open off
// the window thread, a picture is edited after the save staged its records and a reload is asked
// for: the reload waits for the save, saves the edit first, and the edit reaches the library.
TEST_F(AlbumViewLoadTest, AReloadAskedForDuringASaveOffTheWindowThreadLosesNoEdit) {
    BuildLibrary();
    TLoadTestAlbumView& view = LoadedView();
    ASSERT_FALSE(view.CheckForDBChanges()) << "the stamps as loaded are known";
    Picture("a.jpg").SetCaption("merged");
    view.IndexFile()->SetModified(true);
    SaveHeldOffWindowThread(view, [&] {
        Picture("b.jpg").SetCaption("edited");
        // Another computer changed pictures; the session timer's tick reloads them.
        LibraryDb->NdxDb->ExecSQL("update last_mods set mod_dt = mod_dt + 0.001, hostname = "
                                  "'PC-OTHER' where mod_type = 'Pictures'");
        ASSERT_TRUE(view.CheckForDBChanges());
        view.ReloadDbChanges();
        EXPECT_EQ(Picture("b.jpg").caption, "edited") << "nothing read over the edit";
    });
    // The reload that waited runs once the save returned, and saves the edit first.
    EXPECT_TRUE(testsupport::waitFor([&] { return StoredCaption("b.jpg") == "edited"; }));
    EXPECT_FALSE(view.CheckForDBChanges()) << "the waiting reload ran";
    EXPECT_EQ(Picture("b.jpg").caption, "edited");
    EXPECT_EQ(StoredCaption("a.jpg"), "merged");
    View.reset();
    LibraryDb.reset();
    OpenDb();
    EXPECT_EQ(StoredCaption("b.jpg"), "edited") << "after reopening";
}

// A merge's save is held open on its worker while a picture or an album is edited (as a viewer
// over the wizard or a pane's apply may do). What the save took is written; the edit keeps its
// marks and the next save writes it. The records were read and booked before the worker started:
// it holds nothing of them that the edit could change under it.
TEST_F(AlbumViewLoadTest, EditsDuringASaveOffTheWindowThreadReachTheLibraryWithTheSave) {
    struct Case {
        const char* name;
        std::function<void(TCvIndexFile&, TCvAlbum& trips)> edit;
        std::function<void(TCvIndexFile&)> check;
    };
    const std::vector<Case> cases{
        {"album renamed and sorted",
         [](TCvIndexFile&, TCvAlbum& trips) {
             trips.SetName("Journeys");
             trips.SetSortOrder(atFilename);
             trips.SetSortAscending(false);
         },
         [](TCvIndexFile& index) {
             TCvAlbum* journeys = index.GetAlbums().FindAlbumByName("Journeys");
             ASSERT_NE(journeys, nullptr);
             EXPECT_EQ(journeys->sort_order, atFilename);
             EXPECT_FALSE(journeys->sort_ascending);
         }},
        {"album added",
         [](TCvIndexFile& index, TCvAlbum&) {
             TCvAlbum* added = index.GetAlbums().Add();
             added->SetName("Added");
             added->AddRootGroup("Added", gtAll, -1);
         },
         [](TCvIndexFile& index) { EXPECT_NE(index.GetAlbums().FindAlbumByName("Added"), nullptr); }},
        {"picture added to the album and captioned",
         [this](TCvIndexFile& index, TCvAlbum& trips) {
             index.AddPicToAlbum(Picture("b.jpg"), trips, 0, 0, false);
             Picture("a.jpg").SetCaption("edited");
         },
         [this](TCvIndexFile& index) {
             EXPECT_TRUE(Picture("b.jpg").IsInAlbum(index.GetAlbums().FindAlbumByName("Trips")->AlbumId()));
             EXPECT_EQ(Picture("a.jpg").caption, "edited");
         }},
    };
    const QString root = Dir.path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Library = root + "/" + c.name + "/Library/";
        Pics = root + "/" + c.name + "/pics/";
        QDir().mkpath(Pics);
        BuildLibrary();
        TLoadTestAlbumView& view = LoadedView();
        Picture("a.jpg").SetCaption("merged");
        view.IndexFile()->SetModified(true);
        SaveHeldOffWindowThread(view, [&] {
            TCvIndexFile& index = *view.IndexFile();
            EXPECT_FALSE(index.GetModified()) << "the save's records were booked on this thread";
            c.edit(index, *index.GetAlbums().FindAlbumByName("Trips"));
        });
        EXPECT_EQ(StoredCaption("a.jpg"), "merged") << "the save wrote what it took";
        EXPECT_TRUE(view.IndexFile()->GetModified()) << "the edit waits for the next save";
        view.SaveChanges();
        View.reset();
        LibraryDb.reset();
        OpenDb();
        c.check(*LoadedView().IndexFile());
        View.reset();
        LibraryDb.reset();
    }
}

// A picture row fails to be written on the save's worker (here its table went while the save was
// held): the whole save is rolled back, nothing of it reaches the file, the failure is reported,
// the library turns read-only, and its mark keeps saying that edits are unsaved.
TEST_F(AlbumViewLoadTest, AWriteFailingOffTheWindowThreadLeavesTheEditsMarkedUnsaved) {
    BuildLibrary();
    TLoadTestAlbumView& view = LoadedView();
    const QString stored = StoredCaption("a.jpg");
    Picture("a.jpg").SetCaption("merged");
    view.IndexFile()->SetModified(true);
    SaveHeldOffWindowThread(view, [&] { LibraryDb->NdxDb->ExecSQL("drop table pictures"); });
    EXPECT_EQ(Reports.size(), 1);
    EXPECT_TRUE(LibraryDb->IsReadOnly());
    EXPECT_EQ(StoredCaption("a.jpg"), stored);
    EXPECT_TRUE(view.IndexFile()->GetModified());
    EXPECT_EQ(Picture("a.jpg").caption, "merged") << "the edit stays in memory";
    view.Shutdown();
    EXPECT_TRUE(testsupport::readFile(LogFileName).contains("changes not saved, the library is read-only"));
}

// What a kill during background saves may leave: the child below edits two fields of every
// picture to its next generation and saves off the window thread (as a merge does under its
// wizard), saying "save N" before and "saved N" once the save returned, until it is killed.
TEST_F(AlbumViewLoadTest, KillTestChildEditsAndSavesOffTheWindowThreadUntilKilled) {
    const QString shared = qEnvironmentVariable("AMBRELIS_KILLED_LIBRARY");
    if (shared.isEmpty()) {
        GTEST_SKIP() << "the child of KilledDuringBackgroundSaves...";
    }
    Library = shared + "/Library/";
    Pics = shared + "/pics/";
    OpenDb();
    TLoadTestAlbumView& view = LoadedView();
    QDialog wizard;
    wizard.setWindowModality(Qt::ApplicationModal);
    wizard.show();
    QTextStream out(stdout);
    int generation = Picture("a.jpg").caption.mid(4).toInt();
    for (;;) {
        const QString text = "gen " + QString::number(++generation);
        for (const auto& pict : view.IndexFile()->GetPictList().Picts()) {
            pict->SetCaption(text);
            pict->SetAuthor(text);
        }
        out << "save " << generation << Qt::endl;
        view.RebuildAfterMerge();
        ASSERT_FALSE(LibraryDb->IsReadOnly()) << "the save failed";
        out << "saved " << generation << Qt::endl;
    }
}

// Killed at any moment of its edits and background saves (on a line of the child's picked at
// random, so before, during or after a save), the program leaves a sound library: each save
// whole or absent, every record old or new, and no save it reported done lost.
TEST_F(AlbumViewLoadTest, KilledDuringBackgroundSavesTheLibraryKeepsEverySaveItReported) {
    BuildLibrary(300);
    const QString file = LibraryDb->GetNdxFilename();
    LibraryDb.reset();
    std::mt19937 random(20261216);
    int reported = 0;
    QStringList seen;
    for (int kill = 1; kill <= 20; ++kill) {
        SCOPED_TRACE(kill);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("AMBRELIS_KILLED_LIBRARY", Dir.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(env);
        child.start(
            QCoreApplication::applicationFilePath(),
            {"--gtest_filter=AlbumViewLoadTest.KillTestChildEditsAndSavesOffTheWindowThreadUntilKilled"});
        ASSERT_TRUE(child.waitForStarted());
        const int lines = 1 + int(random() % 6);
        int started = reported;
        const auto take = [&](const QString& line) {
            if (line.startsWith("save ")) {
                started = line.mid(5).toInt();
            } else if (line.startsWith("saved ")) {
                reported = line.mid(6).toInt();
            }
            return line.startsWith("save");
        };
        for (int read = 0; read < lines;) {
            if (!child.canReadLine()) {
                ASSERT_TRUE(child.waitForReadyRead(60000)) << child.readAllStandardError().toStdString();
                continue;
            }
            read += take(QString::fromUtf8(child.readLine()).trimmed()) ? 1 : 0;
        }
        // A moment later still: inside the save's transaction, between two saves, or in the edits.
        QThread::usleep(random() % 60000);
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished());
        // What it said after the line the kill was picked on.
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            take(QString::fromUtf8(line).trimmed());
        }
        TCvDB db(dbSQLite);
        db.SetFilename(file);
        db.SetConnected(true);
        EXPECT_EQ(QueryRows(db, "pragma integrity_check"), QStringList{"ok"});
        const QStringList states = QueryRows(db, "select distinct caption || '/' || author from pictures");
        ASSERT_EQ(states.size(), 1) << states.join(' ').toStdString();
        const QString text = states[0].section('/', 0, 0);
        EXPECT_EQ(states[0], text + "/" + text);
        const int stored = text.mid(4).toInt();
        EXPECT_GE(stored, reported) << "a save reported done is kept";
        EXPECT_LE(stored, started);
        // Where the kill fell: the generation reported saved, the one stored, the last one begun.
        seen << QString("%1/%2/%3").arg(reported).arg(stored).arg(started);
    }
    std::cout << "kills (reported/stored/begun): " << seen.join(' ').toStdString() << "\n";
}

// The worker is in the middle of an item when the program ends: shutdown waits its bounded time,
// logs a warning and leaves the thread to finish the item; nothing is killed.
TEST_F(AlbumViewLoadTest, ShutdownLetsTheWorkerFinishTheItemInHand) {
    BuildLibrary();
    TLoadTestAlbumView& view = LoadedView();
    TThumbViewThread& worker = *view.FThumbThread;
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> finished{false};
    worker.DecoderThreads = 1;
    worker.Ops.BuildThumbnail = [&](TPict&, int) {
        started.set_value();
        released.wait();
        finished = true;
    };
    worker.AddThumbnailRequest(Picture("a.jpg"), true);
    // The worker may first hand a scan result to this thread: keep taking its calls.
    std::future<void> building = started.get_future();
    while (building.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    view.WorkerStopWaitMs = 20;
    view.Shutdown();
    EXPECT_FALSE(finished) << "shutdown did not wait for the item";
    EXPECT_TRUE(worker.isRunning()) << "the thread was not ended by force";
    const QString log = testsupport::readFile(LogFileName);
    EXPECT_TRUE(log.contains("Warning: AlbumView.Background did not stop in time")) << log.toStdString();
    EXPECT_TRUE(log.contains("Building thumbnail for: " + Pics + "a.jpg")) << log.toStdString();
    release.set_value();
    worker.wait();
    EXPECT_TRUE(finished);
}

} // namespace

namespace {

// A new library whose picture folder holds a former version's index ("NDX/Corvane.xml", as
// Windows left it) and thumbnail file: the question is asked, and the take-over makes the old
// index the library with its thumbnails.
TEST_F(AlbumViewLoadTest, NewLibraryTakesOverTheFormerVersionsIndexAndThumbnails) {
    ASSERT_TRUE(testsupport::writeFile(Pics + "x.jpg", "x"));
    TCvIndexFile legacy;
    legacy.FPicDir = "C:\\My Pictures\\";
    TCvAlbum* album = legacy.GetAlbums().Add();
    album->SetName("Family");
    album->AddRootGroup("Family", gtAll, -1);
    TPict* old = legacy.GetPictList().AddPictToLists(TPict::CreateWithInit("C:\\My Pictures\\x.jpg"));
    old->AddToAlbum(album->AlbumId(), 1);
    old->SetCaption("kept");
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bitmap;
    QBuffer buffer(&bitmap);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    old->SetThumbPos(3);
    const qint32 length = qToLittleEndian(qint32(bitmap.size()));
    ASSERT_TRUE(
        testsupport::writeFile(Pics + "NDX/AMTHUMBS.CVD",
                               "TTUTS0" + QByteArray(reinterpret_cast<const char*>(&length), 4) + bitmap));
    ASSERT_TRUE(legacy.SaveIndexFile(Pics + "NDX/Corvane.xml", 1));

    OpenDb();
    AnswerYes = false;
    MakeView().LoadAllNdxData(Pics);
    EXPECT_EQ(Asked, QStringList("Import albums, captions and other picture data?"));

    ASSERT_TRUE(View->ImportOldPicDirData(Pics, true));
    auto* upgrading = View->findChild<TFormUpgradingIndex*>();
    ASSERT_NE(upgrading, nullptr);
    EXPECT_FALSE(upgrading->Busy) << "done: the window closes on its next tick";
    TCvIndexFile& index = *View->IndexFile();
    TPict& pict = Picture("x.jpg");
    EXPECT_EQ(pict.caption, "kept");
    TCvAlbum* family = index.GetAlbums().FindAlbumByName("Family");
    ASSERT_NE(family, nullptr);
    EXPECT_TRUE(pict.IsInAlbum(family->AlbumId()));
    EXPECT_NE(index.GetAlbums().GetAllAlbumsNode(), nullptr) << "the default tree is set up";
    EXPECT_EQ(QueryRows(*LibraryDb->ThumbsDb, "select count(*) from thumbnails where picture_id = " +
                                                  LibraryDb->ThumbsDb->QuotedString(pict.GetIdStr())),
              QStringList("1"));
    EXPECT_FALSE(View->ImportOldPicDirData(Dir.path() + "/nothing", true));
}

} // namespace
