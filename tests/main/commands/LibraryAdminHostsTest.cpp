// The library and watch-folder windows in the running program: started by the real start-up
// routine on libraries the tests build, with the prompter answering from a script.
#include "main/commands/LibraryAdminHosts.h"

#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/LibRegistry.h"
#include "Library/Utils/system/PictureDirectory.h"
#include "LibraryFixtures.h"
#include "ScriptedPrompter.h"
#include "StartedProgram.h"
#include "admin/DbHistory.h"
#include "admin/FormAddLibrary.h"
#include "admin/FormEditPicDir.h"
#include "admin/FormManageDatabases.h"
#include "admin/FormManagePicDirs.h"
#include "common/PersonClick.h"
#include "common/TestSupport.h"
#include "main/albumview/AlbumTreeActions.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/MainActions.h"
#include "main/startup/MainProgram.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/QTest>

namespace {

// Acts on the modal dialog of class T as soon as one is open (polled from the event loop, so a
// dialog opened later by a timer is found too); one left open is cancelled. When which is given,
// only a dialog it accepts counts: a nested dialog of the same class must not be mistaken for
// the one still on top while the event loop turns before the nested one shows.
template <class T> void WhenModal(std::function<void(T&)> act, std::function<bool(T&)> which = {}) {
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act, which] {
        QPointer<T> dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog || (which && !which(*dialog))) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        act(*dialog);
        if (dialog && dialog->isVisible()) {
            dialog->reject();
        }
    });
    poll->start();
}

class LibraryAdminHostsTest : public StartedProgramTest {
protected:
    // The library in Dir/lib with one watch folder, Dir/pics, of the host named; stored as the
    // library's place.
    void BuildLibrary(const QString& host = ComputerName) {
        BuildLibraryWith({.saved = [&] {
            // Every folder of the new library, its default one too, then belongs to that host, at
            // a path this computer does not have (else this computer would claim it by its marker).
            if (host != ComputerName) {
                LibraryDb->NdxDb->ExecSQL(
                    "update picture_dirs set hostname = " + LibraryDb->NdxDb->QuotedString(host) +
                    ", picdir_path = '/nowhere/' || picdir_id || '/' where picdir_path <> ''");
            }
        }});
    }
    // Another library on disk, in the history.
    QString OtherLibrary(const QString& name, bool inHistory) {
        const QString folder = Dir.path() + "/" + name + "/";
        TAmDB db(dbSQLite);
        db.ConnectToDatabases(folder, false);
        db.CloseDatabases();
        if (inHistory) {
            AddToDbHistory(folder, "am_ndx", dbkFolder, "", "", "");
        }
        return folder;
    }
    QStringList HistoryFolders() {
        QStringList folders;
        for (const TDbHistoryEntry& entry : LoadDbHistory()) {
            folders << entry.Folder;
        }
        return folders;
    }
    static QStringList Rows(const TFormManageDatabases& form) {
        QStringList rows;
        for (int i = 0; i < form.lvDatabases->topLevelItemCount(); ++i) {
            rows << form.lvDatabases->topLevelItem(i)->text(0);
        }
        return rows;
    }
};

TEST_F(LibraryAdminHostsTest, TheListShowsTheOpenLibraryFirstAndDeletesAnOldOne) {
    BuildLibrary();
    const QString old = OtherLibrary("old", true);
    fixtures::WriteJpeg(old + "kept.jpg");
    TFormMainFrm& frm = Start();
    bool shown = false;
    WhenModal<TFormManageDatabases>([&](TFormManageDatabases& form) {
        shown = true;
        EXPECT_EQ(Rows(form), QStringList({Dir.path() + "/lib/", old}));
        EXPECT_EQ(form.CurrentRow(), 0);
        EXPECT_FALSE(form.BtnOpen->isEnabled() || form.BtnDelete->isEnabled());
        form.lvDatabases->setCurrentItem(form.lvDatabases->topLevelItem(1));
        EXPECT_TRUE(testsupport::clickOn(form.BtnDelete));
        EXPECT_EQ(Rows(form), QStringList({Dir.path() + "/lib/"}));
    });
    // Through the File menu's command, as the user reaches it.
    frm.MainActions->UpdateActions();
    ASSERT_TRUE(frm.MainActions->Action("ActionManageLibraries")->isEnabled());
    frm.MainActions->Action("ActionManageLibraries")->trigger();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(Prompter->Shown.filter("Are you sure you wish to delete the Photo Library: " + old).size() ==
                1);
    EXPECT_FALSE(QFileInfo::exists(old + "am_ndx.sq3"));
    EXPECT_TRUE(QFileInfo::exists(old + "kept.jpg"));
    EXPECT_TRUE(HistoryFolders().isEmpty());
}

TEST_F(LibraryAdminHostsTest, CreateNewMakesALibraryWithItsWatchFolderAndSwitchesToIt) {
    BuildLibrary();
    TFormMainFrm& frm = Start();
    const QString made = Dir.path() + "/made/New Library";
    const QString pics = Dir.path() + "/new pictures";
    WhenModal<TFormManageDatabases>([&](TFormManageDatabases& form) {
        WhenModal<TFormAddLibrary>([&](TFormAddLibrary& wizard) {
            EXPECT_FALSE(wizard.EditWatchFolder->isReadOnly());
            wizard.BtnAddClick();
            wizard.EditCatalogLoc->setText(made);
            wizard.EditWatchFolder->setText(pics);
            wizard.BtnAddClick();
            EXPECT_EQ(wizard.NoteLibrary->currentWidget(), wizard.tsFinish);
            wizard.BtnAddClick();
        });
        EXPECT_TRUE(testsupport::clickOn(form.BtnNew));
    });
    ManagePhotoLibraries(frm);
    ASSERT_TRUE(frm.IsLibraryOpen());
    EXPECT_EQ(LibraryDb->DbFolder, made + "/");
    EXPECT_TRUE(QFileInfo(made + "/am_ndx.sq3").isFile());
    EXPECT_TRUE(QFileInfo(pics).isDir());
    const TPicDirs& dirs = Program->AlbumView()->IndexFile()->GetPicDirs();
    EXPECT_TRUE(dirs.DeterminePicDirFromPath(pics + "/", ComputerName, false)) << "the initial watch folder";
    EXPECT_TRUE(HistoryFolders().contains(Dir.path() + "/lib/"));
    EXPECT_TRUE(HistoryFolders().contains(made + "/"));
}

// A new library is proposed as a full path to a free folder in the default place, a relative
// location is refused with a message, and the library is stored by its full path.
TEST_F(LibraryAdminHostsTest, CreateNewProposesAFreeDefaultFolderAndRefusesARelativeOne) {
    // The default place is below the user's documents: a home of the test's own.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", (Dir.path() + "/home").toLocal8Bit());
    const std::shared_ptr<void> restoreHome(nullptr, [home](void*) { qputenv("HOME", home); });
    ASSERT_TRUE(DefaultLibraryParent().startsWith(Dir.path() + "/home/"));
    BuildLibrary();
    QDir().mkpath(DefaultLibraryParent() + "My Photo Library");
    TFormMainFrm& frm = Start();
    const QString proposed = DefaultLibraryParent() + "My Photo Library #2";
    QString offered;
    // By name: the wizard is gone once it closes.
    QString pageAfterRelative;
    WhenModal<TFormManageDatabases>([&](TFormManageDatabases& form) {
        WhenModal<TFormAddLibrary>([&](TFormAddLibrary& wizard) {
            QTest::mouseClick(wizard.BtnAdd, Qt::LeftButton);
            offered = wizard.EditCatalogLoc->text();
            wizard.EditWatchFolder->setText(Dir.path() + "/new pictures");
            wizard.EditCatalogLoc->setText("My Photo Library #2");
            QTest::mouseClick(wizard.BtnAdd, Qt::LeftButton);
            pageAfterRelative = wizard.NoteLibrary->currentWidget()->objectName();
            wizard.EditCatalogLoc->setText(offered);
            QTest::mouseClick(wizard.BtnAdd, Qt::LeftButton);
            QTest::mouseClick(wizard.BtnAdd, Qt::LeftButton);
        });
        QTest::mouseClick(form.BtnNew, Qt::LeftButton);
    });
    ManagePhotoLibraries(frm);
    EXPECT_EQ(offered, proposed);
    EXPECT_EQ(Prompter->Shown.filter("The library location must be a full folder path").size(), 1)
        << Prompter->Shown.join("\n").toStdString();
    EXPECT_EQ(pageAfterRelative, "tsDefault");
    ASSERT_TRUE(frm.IsLibraryOpen());
    EXPECT_EQ(LibraryDb->DbFolder, proposed + "/");
    EXPECT_TRUE(QDir::isAbsolutePath(ReadRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "DbDir")));
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("My Photo Library #2")));
}

TEST_F(LibraryAdminHostsTest, OpenOtherOpensALibraryFolderOrMakesOneForAFormerVersionFolder) {
    BuildLibrary();
    const QString other = OtherLibrary("other", false);
    const QString former = Dir.path() + "/former";
    QDir().mkpath(former + "/Ndx");
    QFile xml(former + "/Ndx/corvane.xml");
    ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
    xml.close();
    TFormMainFrm& frm = Start();
    const auto openOther = [&](const QString& location, const std::function<void()>& nested) {
        WhenModal<TFormManageDatabases>([&](TFormManageDatabases& form) {
            WhenModal<TFormAddLibrary>([&](TFormAddLibrary& wizard) {
                wizard.BtnAddClick();
                wizard.EditOpenLocation->setText(location);
                if (nested) {
                    nested();
                }
                wizard.BtnAddClick();
            });
            EXPECT_TRUE(testsupport::clickOn(form.BtnLocate));
        });
        ManagePhotoLibraries(frm);
    };
    // The new empty library has no watch folder for this computer: after its warning the rescan
    // clock opens the watch-folder manager, also when the clock was resting.
    bool managed = false;
    WhenModal<TFormManagePicDirs>([&](TFormManagePicDirs& manager) {
        managed = true;
        EXPECT_TRUE(testsupport::clickOn(manager.Button3));
    });
    openOther(other, {});
    EXPECT_EQ(LibraryDb->DbFolder, other);
    EXPECT_TRUE(HistoryFolders().contains(Dir.path() + "/lib/"));
    ASSERT_TRUE(testsupport::waitFor([&] { return managed; }, 20000));

    const QString made = Dir.path() + "/from former";
    Prompter->Yes = false; // nothing to import from the empty former index
    openOther(former, [&] {
        WhenModal<TFormAddLibrary>(
            [&](TFormAddLibrary& create) {
                create.BtnAddClick();
                EXPECT_TRUE(create.EditWatchFolder->isReadOnly());
                EXPECT_EQ(create.EditWatchFolder->text(), former);
                create.EditCatalogLoc->setText(made);
                create.BtnAddClick();
                create.BtnAddClick();
            },
            [](TFormAddLibrary& dialog) { return dialog.windowTitle() == "Create Photo Library"; });
    });
    EXPECT_EQ(LibraryDb->DbFolder, made + "/");
    EXPECT_TRUE(Program->AlbumView()->IndexFile()->GetPicDirs().DeterminePicDirFromPath(former + "/",
                                                                                        ComputerName, false));
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "Imported50PDirs"), former + "/");
}

TEST_F(LibraryAdminHostsTest, ALibraryWithoutAWatchFolderHereOpensTheManagerAndScansWhatIsAdded) {
    BuildLibrary("OTHERPC");
    const QString added = Dir.path() + "/mine";
    QDir().mkpath(added);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        fixtures::WriteJpeg(added + "/" + name);
    }
    bool managed = false;
    WhenModal<TFormManagePicDirs>([&](TFormManagePicDirs& manager) {
        managed = true;
        const int others = manager.lvPicDirs->topLevelItemCount(); // the other computer's folders
        EXPECT_GE(others, 1);
        WhenModal<TFormEditPicDir>([&](TFormEditPicDir& edit) {
            EXPECT_EQ(edit.windowTitle(), "Add Watch Folder");
            edit.EditWatchDirPath->setText(added);
            EXPECT_TRUE(testsupport::clickOn(edit.BtnOk));
        });
        EXPECT_TRUE(testsupport::clickOn(manager.BtnAdd));
        EXPECT_EQ(manager.lvPicDirs->topLevelItemCount(), others + 1);
        EXPECT_TRUE(testsupport::clickOn(manager.Button3));
    });
    Start();
    ASSERT_TRUE(
        Prompter->Shown.value(0).contains("This photo library does not have any defined watch folders for "
                                          "this PC."))
        << Prompter->Shown.join('|').toStdString();
    ASSERT_TRUE(testsupport::waitFor([&] { return managed; }, 20000));
    TFormAlbumView& view = *Program->AlbumView();
    EXPECT_TRUE(
        testsupport::waitFor([&] { return view.IndexFile()->GetPictList().FilteredCount() == 3; }, 20000))
        << view.IndexFile()->GetPictList().FilteredCount();
}

TEST_F(LibraryAdminHostsTest, TheManageWatchFoldersCommandAndTheAlbumTreeItemOpenTheManager) {
    BuildLibrary();
    TFormMainFrm& frm = Start();
    QStringList seen;
    const auto expectManager = [&] {
        WhenModal<TFormManagePicDirs>([&](TFormManagePicDirs& manager) {
            seen << manager.LblDatabase->text();
            bool listed = false;
            for (int i = 0; i < manager.lvPicDirs->topLevelItemCount(); ++i) {
                listed |= manager.lvPicDirs->topLevelItem(i)->text(0) == Dir.path() + "/pics/";
            }
            EXPECT_TRUE(listed);
            EXPECT_TRUE(testsupport::clickOn(manager.Button3));
        });
    };
    expectManager();
    ManageWatchFolders(frm);
    expectManager();
    frm.AlbumTreeActions->ActionManagePicDirs->trigger();
    EXPECT_EQ(seen, QStringList({LibraryDb->DbFolder, LibraryDb->DbFolder}));
}

} // namespace

namespace {

TEST_F(LibraryAdminHostsTest, TheManagerCountsThePicturesOfAFolderJustScanned) {
    BuildLibraryWith({.autoScan = true});
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        fixtures::WriteJpeg(Dir.path() + "/pics/" + name);
    }
    TFormMainFrm& frm = Start();
    TFormAlbumView& view = *Program->AlbumView();
    ASSERT_TRUE(
        testsupport::waitFor([&] { return view.IndexFile()->GetPictList().FilteredCount() == 3; }, 20000));
    QStringList rows;
    WhenModal<TFormManagePicDirs>([&](TFormManagePicDirs& manager) {
        for (int i = 0; i < manager.lvPicDirs->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = manager.lvPicDirs->topLevelItem(i);
            rows << item->text(0) + " " + item->text(2);
        }
        EXPECT_TRUE(testsupport::clickOn(manager.Button3));
    });
    ManageWatchFolders(frm);
    EXPECT_TRUE(rows.contains(Dir.path() + "/pics/ 3")) << rows.join(" | ").toStdString();
}

} // namespace

namespace {

// A folder added in the manager is scanned while the manager stays open: its count follows.
// The count is waited for in the manager's own event loop, as a person waits, never inside a
// handler: a timer may fire while the album view turns the event loop in a scan's callback, and
// a wait there would hold the scan.
TEST_F(LibraryAdminHostsTest, TheManagerCountsThePicturesOfAFolderAddedWhileItIsOpen) {
    BuildLibrary();
    const QString added = Dir.path() + "/mine";
    QDir().mkpath(added);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        fixtures::WriteJpeg(added + "/" + name);
    }
    TFormMainFrm& frm = Start();
    const auto countOf = [&](const TFormManagePicDirs& manager) {
        for (int i = 0; i < manager.lvPicDirs->topLevelItemCount(); ++i) {
            if (manager.lvPicDirs->topLevelItem(i)->text(0) == added + "/") {
                return manager.lvPicDirs->topLevelItem(i)->text(2);
            }
        }
        return QString();
    };
    QString count;
    bool clickedAdd = false;
    const QDeadlineTimer deadline(20000);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* manager = qobject_cast<TFormManagePicDirs*>(QApplication::activeModalWidget());
        if (!manager) {
            return;
        }
        if (!clickedAdd) {
            clickedAdd = true;
            WhenModal<TFormEditPicDir>([&](TFormEditPicDir& edit) {
                edit.EditWatchDirPath->setText(added);
                EXPECT_TRUE(testsupport::clickOn(edit.BtnOk));
            });
            EXPECT_TRUE(testsupport::clickOn(manager->BtnAdd));
            return;
        }
        count = countOf(*manager);
        if (count == "3" || deadline.hasExpired()) {
            poll.stop();
            EXPECT_TRUE(testsupport::clickOn(manager->Button3));
        }
    });
    poll.start(20);
    ManageWatchFolders(frm);
    EXPECT_EQ(count, "3");
}

} // namespace
