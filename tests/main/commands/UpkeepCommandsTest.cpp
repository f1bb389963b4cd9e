// The library upkeep commands in the running program: the backup made at close when one is due,
// and a restore chosen in the backups dialog that reloads the library from the backup.
#include "main/commands/UpkeepCommands.h"

#include "Library/Utils/albums/AlbumTreeView.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/db/SQLite3.h"
#include "Library/Utils/pict/list/PictList.h"
#include "ModalDialogs.h"
#include "StartedProgram.h"
#include "admin/Backups.h"
#include "admin/FormBackups.h"
#include "admin/FormDuplicates.h"
#include "admin/FormIndexMaint.h"
#include "admin/FormShareOrMoveDb.h"
#include "common/PersonClick.h"
#include "main/frame/MainActions.h"

#include <QAction>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTreeView>
#include <QTreeWidget>

namespace {

// Reads the file through its own read-only SQLite connection, so the count comes from what is on
// disk and not from the program's loaded library, and the check cannot change the file.
int CountRows(const QString& file, const char* sql) {
    const TSQLite3EntryPoints& api = SQLite3Api();
    sqlite3* db = nullptr;
    api.sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    // Stays -1 when the file cannot be opened or the query fails, which keeps a failure apart from
    // an empty table's 0.
    int rows = -1;
    if (api.Prepare(db, sql, -1, &stmt, nullptr) == SQLITE_OK && api.sqlite3_step(stmt) == SQLITE_ROW) {
        rows = api.sqlite3_column_int(stmt, 0);
    }
    // Both calls also run after a failure: finalizing a null statement does nothing, and SQLite
    // can hand back a connection that needs closing even when opening failed.
    api.sqlite3_finalize(stmt);
    api.sqlite3_close(db);
    return rows;
}

class UpkeepCommandsTest : public StartedProgramTest {
protected:
    void SetUp() override {
        StartedProgramTest::SetUp();
        // Fixes the clock at 15 March 2026, so the backup's name is known: month, day and year
        // give corvane_03152026.bak.
        ProgramBackups().Now = [] { return QDateTime(QDate(2026, 3, 15), QTime(9, 0)); };
    }
    // Two pictures are the base count: a backup of this library must hold 2 rows in pictures.
    void BuildTwoPictures() {
        BuildLibraryWith({[this](TCvIndexFile& index) {
            fixtures::AddPicture(index, Pics + "a.jpg", true);
            fixtures::AddPicture(index, Pics + "b.jpg", true);
        }});
    }
    // The fixed clock stays until the base class has taken the program down. The real one is then
    // put back, because ProgramBackups is shared with the tests that follow.
    void TearDown() override {
        StartedProgramTest::TearDown();
        ProgramBackups().Now = [] { return QDateTime::currentDateTime(); };
    }
    TFormAlbumView& Albums(TFormMainFrm& frm) { return *dynamic_cast<TFormAlbumView*>(frm.AlbumView()); }
    // Runs the backups command, acting on its dialog.
    void Backups(TFormMainFrm& frm, const std::function<void(TFormBackups&)>& act) {
        frm.MainActions->UpdateActions();
        QAction* action = frm.MainActions->Action("ActionIndexfileBackups");
        ASSERT_TRUE(action->isEnabled());
        EXPECT_EQ(modal::Count<TFormBackups>([&] { action->trigger(); }, act), 1);
    }
    // A backup made now, then restored from the same dialog opened again.
    void BackUpAndRestore(TFormMainFrm& frm) {
        Backups(frm, [](TFormBackups& form) {
            EXPECT_TRUE(testsupport::clickOn(form.BtnCreateNow));
            EXPECT_TRUE(testsupport::clickOn(form.BtnClose));
        });
        Backups(frm, [](TFormBackups& form) {
            // The first row is the backup just made, the only one in the tests that use this
            // helper.
            form.lvBackups->topLevelItem(0)->setSelected(true);
            EXPECT_TRUE(testsupport::clickOn(form.BtnRestore));
        });
    }
    QString BackupDir() const { return Dir.path() + "/lib/NdxBackups/"; }
};

TEST_F(UpkeepCommandsTest, ClosingWithABackupDueWritesTheDaysBackup) {
    BuildTwoPictures();
    TFormMainFrm& frm = Start();
    // No backup exists yet, so one is due, and closing the window is all it takes to write it.
    frm.close();
    const QString backup = BackupDir() + "corvane_03152026.bak";
    ASSERT_TRUE(QFileInfo::exists(backup));
    EXPECT_NO_THROW(VerifyLibraryDatabase(backup));
    EXPECT_EQ(CountRows(backup, "select count(*) from pictures"), 2);
    const QString live = TAmDB::GetNdxFilename(Dir.path() + "/lib");
    // The number of folders is compared with the live library instead of a fixed figure, because
    // it depends on how the library was built.
    EXPECT_EQ(CountRows(backup, "select count(*) from picture_dirs"),
              CountRows(live, "select count(*) from picture_dirs"));
    // The next close on the same day finds none due.
    Start().close();
    EXPECT_EQ(QDir(BackupDir()).entryList({"corvane_*"}, QDir::Files), QStringList({"corvane_03152026.bak"}));
}

TEST_F(UpkeepCommandsTest, RestoreReloadsTheLibraryFromTheBackup) {
    BuildTwoPictures();
    TFormMainFrm& frm = Start();
    Backups(frm, [](TFormBackups& form) {
        EXPECT_TRUE(testsupport::clickOn(form.BtnCreateNow));
        EXPECT_TRUE(testsupport::clickOn(form.BtnClose));
    });
    ASSERT_TRUE(QFileInfo::exists(BackupDir() + "corvane_03152026.bak"));
    // This picture is newer than the backup, and saving puts it into the live database: the
    // library now has 3 pictures and the backup 2.
    fixtures::AddPicture(*Albums(frm).IndexFile(), Pics + "c.jpg", true);
    Albums(frm).SaveChanges();
    ASSERT_EQ(Albums(frm).IndexFile()->GetPictList().Count(), 3);

    Backups(frm, [](TFormBackups& form) {
        form.lvBackups->topLevelItem(0)->setSelected(true);
        EXPECT_TRUE(testsupport::clickOn(form.BtnRestore));
    });
    EXPECT_TRUE(Prompter->Shown.filter("Restore from backup").size() == 1)
        << Prompter->Shown.join('\n').toStdString();
    // The index is asked for again after the restore, not kept from before, since the library has
    // been reloaded in between.
    EXPECT_EQ(Albums(frm).IndexFile()->GetPictList().Count(), 2);
    EXPECT_TRUE(Albums(frm).IndexFile()->GetPictList().LocatePicByName(Pics + "c.jpg") == nullptr);
    // The state that was replaced is kept in a backup of its own, with _R in the name. It holds 3
    // pictures, so it was taken after c.jpg was saved and before the restore.
    EXPECT_TRUE(QFileInfo::exists(BackupDir() + "corvane_03152026_R.bak"));
    EXPECT_EQ(CountRows(BackupDir() + "corvane_03152026_R.bak", "select count(*) from pictures"), 3);
}

// Every node of the album tree by its path, the tree expanded.
QStringList TreePaths(TFormAlbumView& view) {
    view.tvMain->expandAll();
    QStringList paths;
    // A std::function, so that the lambda can call itself by name. The walk starts at the
    // invisible root, which is not listed itself.
    std::function<void(const QStandardItem*)> walk = [&](const QStandardItem* parent) {
        for (int row = 0; row < parent->rowCount(); ++row) {
            paths << GetAlbumNodePath(parent->child(row), true);
            walk(parent->child(row));
        }
    };
    walk(static_cast<QStandardItemModel*>(view.tvMain->model())->invisibleRootItem());
    paths.sort();
    return paths;
}

// The pictures are real files: the scan at start-up would drop pictures whose files are missing.
TEST_F(UpkeepCommandsTest, RestoreBringsBackTheWholeTree) {
    BuildLibraryWith({.pictures =
                          [this](TCvIndexFile& index) {
                              // The sub-folder must exist before the JPEG can be written into it.
                              QDir().mkpath(Pics + "sub");
                              for (const char* name : {"a.jpg", "sub/b.jpg"}) {
                                  TPict& pict =
                                      fixtures::AddPicture(index, fixtures::WriteJpeg(Pics + name), true);
                                  // Keyword, rating and date give each of the three smart groups
                                  // something to hold, which the check for a complete tree relies
                                  // on.
                                  pict.FKeywordList = {"Snow"};
                                  pict.SetRating(4);
                                  pict.SetPictDate(EncodeDate(2021, 7, 4));
                              }
                          },
                      .autoScan = true});
    TFormMainFrm& frm = Start();
    // The scan at start-up adds the sub-folder's node; the smart groups follow it.
    const QString folder = "Watch Folders/" + Dir.path() + "/pics/sub";
    // The dot after the slash asks for at least one node below Dates and Ratings; the bare top
    // node is not enough.
    const auto complete = [&](const QStringList& paths) {
        return paths.contains(folder) && paths.contains("Keywords/Snow") &&
               !paths.filter(QRegularExpression("^Dates/.")).isEmpty() &&
               !paths.filter(QRegularExpression("^Ratings/.")).isEmpty();
    };
    ASSERT_TRUE(testsupport::waitFor([&] { return complete(TreePaths(Albums(frm))); }, 20000))
        << TreePaths(Albums(frm)).join('\n').toStdString();
    // Taken only once the tree is complete. A list taken earlier would lack nodes that the scan
    // adds later, and the comparison after the restore could then never match.
    const QStringList before = TreePaths(Albums(frm));
    BackUpAndRestore(frm);
    // Polled, because the tree fills up again in steps after the reload.
    EXPECT_TRUE(testsupport::waitFor([&] { return TreePaths(Albums(frm)) == before; }, 20000))
        << "before:\n"
        << before.join('\n').toStdString() << "\nafter:\n"
        << TreePaths(Albums(frm)).join('\n').toStdString();
}

// The paths of the nodes a person sees: the top nodes and those below open nodes.
QStringList ShownPaths(const QTreeView& tree) {
    const auto* model = static_cast<const QStandardItemModel*>(tree.model());
    QStringList paths;
    std::function<void(const QStandardItem*)> walk = [&](const QStandardItem* parent) {
        for (int row = 0; row < parent->rowCount(); ++row) {
            const QStandardItem* item = parent->child(row);
            paths << GetAlbumNodePath(item, true);
            if (tree.isExpanded(item->index())) {
                walk(item);
            }
        }
    };
    walk(model->invisibleRootItem());
    paths.sort();
    return paths;
}

// The reload after a restore makes new items and groups; the system albums' nodes the user had
// opened came back closed.
TEST_F(UpkeepCommandsTest, RestoreKeepsTheNodesTheUserHadOpen) {
    BuildLibraryWith({.pictures =
                          [this](TCvIndexFile& index) {
                              TPict& pict =
                                  fixtures::AddPicture(index, fixtures::WriteJpeg(Pics + "a.jpg"), true);
                              pict.FKeywordList = {"Snow"};
                              pict.SetPictDate(EncodeDate(2021, 7, 4));
                          },
                      .autoScan = true});
    TFormMainFrm& frm = Start();
    QTreeView& tree = *Albums(frm).tvMain;
    // Gives an invalid index until the node exists and has children, so it also serves as the test
    // for a filled group. It searches anew on each call, because an index kept from earlier may
    // not outlive a refill.
    const auto rowOf = [&](const QString& caption) {
        const auto* model = static_cast<const QStandardItemModel*>(tree.model());
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->item(row)->text() == caption && model->item(row)->hasChildren()) {
                return model->item(row)->index();
            }
        }
        return QModelIndex();
    };
    // The scan at start-up adds the folder nodes and fills the groups from the pictures.
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            return rowOf("Watch Folders").isValid() && rowOf("Dates").isValid() &&
                   rowOf("Keywords").isValid();
        },
        20000));
    // A double click opens a node.
    for (const QString group : {"Dates", "Keywords"}) {
        // visualRect gives a place inside the viewport only for a row that is scrolled into view,
        // and the double click needs one.
        tree.scrollTo(rowOf(group));
        ASSERT_TRUE(testsupport::doubleClickOn(tree.viewport(), tree.visualRect(rowOf(group)).center()));
        ASSERT_TRUE(tree.isExpanded(rowOf(group))) << group.toStdString();
    }
    const QStringList before = ShownPaths(tree);
    // Makes sure that an opened node is really in the list; otherwise two closed trees would
    // compare equal and prove nothing.
    ASSERT_TRUE(before.contains("Keywords/Snow")) << before.join('\n').toStdString();
    BackUpAndRestore(frm);
    // The reload has run; the groups filled from the pictures follow its scan.
    EXPECT_TRUE(testsupport::waitFor([&] { return ShownPaths(tree) == before; }, 20000))
        << "before:\n"
        << before.join('\n').toStdString() << "\nafter:\n"
        << ShownPaths(tree).join('\n').toStdString();
}

TEST_F(UpkeepCommandsTest, TheMaintenanceCommandsOpenTheirWindowsOnTheOpenLibrary) {
    BuildTwoPictures();
    TFormMainFrm& frm = Start();
    frm.MainActions->UpdateActions();
    // Takes the action's name and a function that runs the trigger and counts the windows of one
    // type. The type differs from call to call, so each caller supplies its own modal::Count.
    // Exactly one window must appear.
    const auto opens = [&](const char* action, const auto& count) {
        QAction* a = frm.MainActions->Action(action);
        ASSERT_TRUE(a->isEnabled()) << action;
        EXPECT_EQ(count([&] { a->trigger(); }), 1) << action;
    };
    opens("ActionShowDups", [&](const std::function<void()>& run) {
        // Which pictures count as online depends on the background check of their files; the
        // window's finding is tested on its own.
        return modal::Count<TFormDuplicates>(run, [](TFormDuplicates& form) { form.SetCriterion(3); });
    });
    opens("ActionIndexMaint", [&](const std::function<void()>& run) {
        return modal::Count<TFormIndexMaint>(run, [](TFormIndexMaint& form) {
            // Runs the maintenance on the open library; a log that is no longer empty shows that
            // it did some work.
            EXPECT_TRUE(testsupport::clickOn(form.BtnGo));
            EXPECT_FALSE(form.Log().isEmpty());
        });
    });
    opens("ActionSharedLibrary", [&](const std::function<void()>& run) {
        return modal::Count<TFormShareOrMoveDb>(run, [](TFormShareOrMoveDb& form) {
            // One step forward from the first page must lead to the page for setting up the
            // master; the test goes no further, so nothing is shared or moved.
            form.BtnNextClick();
            EXPECT_EQ(form.nbSharePhotoLibrary->currentWidget(), form.pcSetupMaster);
        });
    });
}

} // namespace
